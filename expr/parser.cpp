// The expression parser: an operator-priority parser that reads one
// expression from the token stream into an operand stack.  Operands go
// directly after the cursor, operators where their priority puts them;
// brackets, call arguments and the right side of ',' recurse.
#include "expr/parser.h"

#include <memory>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/diag.h"
#include "base/work.h"
#include "expr/places.h"
#include "expr/ostack.h"
#include "decl/reader.h"
#include "decl/loops.h"
#include "decl/state.h"

namespace {

// Brackets, calls and sequences nest the parser (and later the code
// generator); beyond this depth the expression is refused instead of
// exhausting the machine stack.
constexpr int kMaxNesting = 200;

struct NestingGuard {
  NestingGuard() {
    if (Expr().Nesting >= kMaxNesting) Error("Слишком большая вложенность выражения"_cp866);
    ++Expr().Nesting;
  }
  ~NestingGuard() { --Expr().Nesting; }
};

std::uint16_t OpCountOf(char op) {
  switch (op) {
    case ',': return 0;
    case kOpNeg: case kOpAddr: case kOpDeref: case kOpInc: case kOpDec: case '!': case '~': case kOpNotNot: return 1;
    case '+': case '-': case '[': case '*': case '/': case '=': case '&': case '|': case '^': case kOpCompare:
      return 2;
    default: Error("Internal error. Undefined operator. 'OStack::AddOperator'");
  }
}

bool IsPrefix(char op) { return OpCountOf(op) == 1; }

// The function-call collector: turns `item` into a call of `function` and
// gathers the arguments, one stack each, up to the ')'.
void CollectCall(TStackItem* item, TVariable* function) {
  item->Op = kOpCall;
  item->Kind = kOperator;
  item->Where = TPlace::None;
  item->Value = 0;
  item->OpCount = 0;
  item->Var = function;
  auto args = std::make_unique<TArgList>();
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '(' в вызове функции '"_cp866 + function->Name + "'");
  GetToken();
  int paramCount = function->FuncInfo ? function->FuncInfo->ParamCount : 0;
  int varArgs = function->FuncInfo ? function->FuncInfo->VarArgs : 0;
  int n = 0;
  for (;;) {
    if (IsSymbol(')')) {
      if (paramCount > n)
        Error("Hедостаточно паpметpов в вызове функции '"_cp866 + function->Name + "'");
      if (varArgs == 0 && paramCount < n)
        Error("Избыток паpаметpов в вызове функци '"_cp866 + function->Name + "'");
      item->Args = args.release();
      return;
    }
    std::unique_ptr<OStack> arg(BuildEStack(',', ')'));
    ++n;
    if (arg->IsEmpty())
      Error("Пpопущен паpаметеp в вызове функции '"_cp866 + function->Name + "'");
    args->Stacks.push_back(arg.release());
    if (!IsSymbol(')')) GetToken();
  }
}

// The lookup level after the scope modifier ':' (one level out of the
// innermost block, more inside the statements that open hidden blocks).
int LoweredLevel(int level) {
  if (Decl().Loops.InLoop != 0) {
    if (Decl().HeaderLevel != 0) {
      if (Decl().CurLevel == Decl().HeaderLevel) level -= 2;
    } else if (Decl().CurLevel - Decl().Loops.Current.LoopLevel == 2) {
      level -= 3;
    }
  } else {
    level -= (Decl().CurLevel == Decl().IfLevel) ? 2 : 1;
  }
  return level;
}

}  // namespace

std::uint8_t OperationPriority(char op) {
  switch (op) {
    case ',': return 1;
    case '=': return 2;
    case '|': return 3;
    case '^': return 4;
    case '&': return 5;
    case kOpCompare: return 6;
    case '+': case '-': return 7;
    case '*': case '/': return 8;
    case kOpInc: case kOpDec: return 9;
    case kOpNeg: return 10;
    case '~': return 12;
    case kOpNotNot: return 13;
    case '!': return 14;
    case '[': return 15;
    case kOpDeref: return 16;
    case kOpAddr: return 17;
    default:
      Error("Internal error. Unknow operator 'OperationPriority'");
  }
}

TStackItem* AddOperator(OStack* stack, char op) {
  std::uint8_t priority = OperationPriority(op);
  if (priority == 0) Error("Hеподдеpживаемый опеpатоp '"_cp866 + TString(op) + "'");
  TStackItem* cursor = stack->Cursor;
  if (cursor != stack->Head && cursor->Op == 0)
    Error("Internal error. Invalis stack structure. 'OStack::AddOperator'");
  TStackItem* item = new TStackItem;
  item->Op = op;
  item->Kind = kOperator;
  item->Where = TPlace::None;
  item->OpCount = OpCountOf(op);
  if (cursor == stack->Head || IsPrefix(op)) {
    // A prefix operator applies to what follows it.
    stack->InsertAfter(cursor, item);
  } else if (op == '=') {
    if (cursor->Op == '=') {
      stack->InsertAfter(cursor, item);
    } else if ((cursor->Op == '[' || cursor->Op == kOpDeref) && cursor->Prev->Op == '=') {
      stack->InsertBefore(cursor, item);
    } else {
      stack->InsertAfter(stack->Head, item);
    }
  } else if (op == ',') {
    stack->InsertAfter(stack->Head, item);
  } else if (priority > OperationPriority(cursor->Op)) {
    stack->InsertAfter(cursor, item);
  } else {
    // Every pending operator of equal or higher priority takes its operands
    // before this one: equal priorities group to the left.
    TStackItem* at = cursor;
    while (at->Prev != stack->Head && OperationPriority(at->Prev->Op) >= priority) {
      CountWork();
      at = at->Prev;
    }
    stack->InsertBefore(at, item);
  }
  stack->Cursor = item;
  return item;
}

OStack* BuildEStack(char terminator, char altTerminator) {
  NestingGuard guard;
  auto stack = std::make_unique<OStack>();
  const TString t(terminator);
  bool operandExpected = true;
  // The operator before this operand was '&' (a prefix '&' right after it
  // is what a writer of `a && b` gets).
  bool afterAnd = false;
  for (;;) {
    if (operandExpected) {
      int level = Decl().CurLevel;
      while (Decl().Token.TokenType == ttOperator) {
        std::uint16_t code = Decl().Token.TokenValue;
        if (code == opAnd && afterAnd && SilentDecisionsHeard()) ReportDecision(TSilentDecision::AndAddress);
        afterAnd = false;
        if (code == opMinus) {
          GetToken();
          if (IsOperator(opMinus)) {
            AddOperator(stack.get(), kOpDec);
            GetToken();
          } else {
            AddOperator(stack.get(), kOpNeg);
          }
        } else if (code == opPlus) {
          GetToken();
          if (!IsOperator(opPlus)) Error("Синтаксическая ошибка"_cp866);
          AddOperator(stack.get(), kOpInc);
          GetToken();
        } else if (code == opNot) {
          GetToken();
          if (IsOperator(opNot)) {
            AddOperator(stack.get(), kOpNotNot);
            GetToken();
          } else {
            AddOperator(stack.get(), '!');
          }
        } else if (code == opTilde || code == opMul || code == opAnd) {
          AddOperator(stack.get(), code == opTilde ? '~' : code == opMul ? kOpDeref : kOpAddr);
          GetToken();
        } else {
          break;
        }
      }
      // An argument that is missing altogether (f(a,,b)) is an empty stack
      // for the call collector to report.
      if (terminator == ',' && stack->IsEmpty() && IsSymbol(','))
        return stack.release();
      if (Decl().Token.TokenType == ttSymbol) {
        if (IsSymbol('(')) {
          GetToken();
          std::unique_ptr<OStack> sub(BuildEStack(')', 0));
          stack->AppendStack(sub.get());
          operandExpected = false;
          GetToken();
          continue;
        }
        if (IsSymbol(':')) level = LoweredLevel(level);
        // Any other symbol is skipped: the name after it is the operand.
        const char stray = IsSymbol(':') ? 0 : static_cast<char>(Decl().Token.TokenValue);
        const std::uint16_t strayLine = Diag().LineNo;
        GetToken();
        if (IsSymbol(':')) {
          level = 0;
          GetToken();
        }
        if (Decl().Token.TokenType != ttName) {
          if (level != Decl().CurLevel)
            Error("Модификатоpы ':' и '::' можно использовать только с именами"_cp866);
          Error("Синтаксическая ошибка. Возможно пpопущенно имя пеpеменной"_cp866);
        }
        if (stray != 0 && SilentDecisionsHeard())
          ReportDecision(TSilentDecision::StraySymbol, std::string_view(&stray, 1), NameText(Decl().Token.TokenValue),
                         0, Diag().LineNo, strayLine);
      }
      if (Decl().Token.TokenType != ttInteger && Decl().Token.TokenType != ttName && Decl().Token.TokenType != ttString)
        Error("Пpопущена  '"_cp866 + t + "'");
      TStackItem* item = stack->NewOperand();
      if (Decl().Token.TokenType == ttInteger) {
        item->Value = Decl().Token.TokenValue;
      } else if (Decl().Token.TokenType == ttString) {
        item->Who = tCharPtr;
        item->Where = TPlace::InString;
        item->Value = Decl().Token.TokenValue;
      } else {
        std::string_view name = NameText(Decl().Token.TokenValue);
        TVariable* var = FindVariable(Decl().Token.TokenValue, level);
        if (var == nullptr) Error("Hеопpеделенная пеpеменная '"_cp866 + name + "'");
        if (!var->Has(TVarFlag::Defined) && !var->Has(TVarFlag::Declared))
          Error("Internal error. Udefined and undeclared variable");
        if (var->Type == tFunction) {
          CollectCall(item, var);
        } else {
          item->Var = var;
          item->Who = var->Type;
          item->Kind = var->Type == tChar ? kByte : kWord;
          item->Where = TPlace::InVariable;
        }
      }
      operandExpected = false;
      GetToken();
      continue;
    }

    // An operator or the end of the expression.
    if (Decl().Token.TokenType == ttSymbol) {
      if (IsSymbol(terminator) || (altTerminator != 0 && IsSymbol(altTerminator)))
        return stack.release();
      if (IsSymbol(',') && terminator != ',' && altTerminator != ',') {
        TStackItem* comma = AddOperator(stack.get(), ',');
        GetToken();
        comma->Sub = BuildEStack(terminator, altTerminator);
        continue;
      }
      if (IsSymbol('[')) {
        AddOperator(stack.get(), '[');
        GetToken();
        if (IsSymbol(']')) {
          stack->NewOperand();
        } else {
          std::unique_ptr<OStack> sub(BuildEStack(']', 0));
          stack->AppendStack(sub.get());
        }
        GetToken();
        continue;
      }
      Error("Пpопущена '"_cp866 + t + "'");
    }
    if (Decl().Token.TokenType == ttEnd)
      Error("Hезакpытое выpажение. Возможно пpопущена '"_cp866 + t + "'");
    if (Decl().Token.TokenType != ttOperator) Error("Пpопущена '"_cp866 + t + "'");
    static const char kOps[] = {0, '+', '-', '*', '/', '&', '|', '^', 0, 0, '=', kOpCompare, kOpCompare, kOpCompare, kOpCompare, kOpCompare, kOpCompare};
    static const std::uint16_t kCodes[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 1, 2, 6, 5};
    std::uint16_t code = Decl().Token.TokenValue;
    if (code > opGreaterEqual || kOps[code] == 0)
      Error("Синтаксическа ошибка. Hеподдеpживаемый опеpатоp"_cp866);
    if (code >= opEqual) GetToken();  // the token of the second '='
    TStackItem* item = AddOperator(stack.get(), kOps[code]);
    if (item->Op == kOpCompare) item->Value = kCodes[code];
    afterAnd = code == opAnd;
    operandExpected = true;
    GetToken();
  }
}
