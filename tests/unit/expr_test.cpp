// The expression compiler: list operations of the operand stack, register
// spilling, and the messages of expressions that cannot be compiled.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "expr/codegen.h"
#include "expr/places.h"
#include "expr/ostack.h"
#include "expr/parser.h"
#include "decl/blocks.h"
#include "tests/unit/mox_run.h"
#include "driver/driver.h"
#include "decl/state.h"

namespace {

std::string U(const char* utf8) { return cp866::FromUtf8(utf8); }

// Captures the lines that the stack operations emit.
class OStackTest : public ::testing::Test {
 protected:
  TCompilationScope compilation;
  void SetUp() override {
    Diag().AsmFile = std::tmpfile();
    Expr().BXBusy = Expr().CXBusy = Expr().DIBusy = Expr().SIBusy = 0;
    Decl().Blocks.Current = TBlock{};
  }
  void TearDown() override {
    std::fclose(Diag().AsmFile);
    Diag().AsmFile = nullptr;
    Expr().BXBusy = Expr().CXBusy = Expr().DIBusy = Expr().SIBusy = 0;
    Decl().Blocks.Current = TBlock{};
  }
  std::string Emitted() {
    std::string out;
    FlushAsmOutput();
    std::rewind(Diag().AsmFile);
    int c;
    while ((c = std::fgetc(Diag().AsmFile)) != EOF) out += static_cast<char>(c);
    return out;
  }
  // Operand items with the given values, inserted after the cursor one by
  // one (so the first given ends up last in the list).
  static TStackItem* Operand(OStack& s, std::uint16_t value, TPlace where = TPlace::Constant) {
    TStackItem* item = s.NewOperand();
    item->Value = value;
    item->Where = where;
    return item;
  }
  // The list from the head on, as ops and values.
  static std::string Order(const OStack& s) {
    std::string out;
    for (TStackItem* i = s.Head->Next; i != nullptr; i = i->Next) {
      out += i->Op != 0 ? std::string(1, i->Op) : std::to_string(i->Value);
      out += ' ';
    }
    return out;
  }
};

TEST_F(OStackTest, ChangeItemsReplacesARunAndKeepsTheTail) {
  OStack s;
  TStackItem* a = Operand(s, 1);
  Operand(s, 2);
  Operand(s, 3);
  TStackItem* first = Operand(s, 4);
  EXPECT_EQ(Order(s), "4 3 2 1 ");
  EXPECT_EQ(s.ChangeItems(first, 0), first);  // count 0 changes nothing
  EXPECT_EQ(Order(s), "4 3 2 1 ");
  EXPECT_EQ(s.Tail, a);

  TStackItem* r = s.ChangeItems(first->Next, 3);
  r->Value = 9;
  EXPECT_EQ(Order(s), "4 9 ");
  EXPECT_EQ(s.Tail, r);
  EXPECT_EQ(r->Prev, first);
  EXPECT_EQ(r->Var, nullptr);
  EXPECT_EQ(r->Op, 0);
}

TEST_F(OStackTest, InsertBeforeTheHeadLinksAfterIt) {
  OStack s;
  Operand(s, 1);
  TStackItem* item = new TStackItem;
  item->Value = 7;
  s.InsertBefore(s.Head, item);
  EXPECT_EQ(s.Head->Next, item);
  EXPECT_EQ(Order(s), "7 1 ");
}

TEST_F(OStackTest, AppendStackKeepsOrderAndCursor) {
  // b + c appended after a '*' cursor: '+', c, b directly after the '*'.
  OStack sub;
  Operand(sub, 2);                 // b
  AddOperator(&sub, '+');
  Operand(sub, 3);                 // c
  TStackItem* comma = AddOperator(&sub, ',');
  OStack* owned = new OStack;      // the owned sub-stack moves with its item
  comma->Sub = owned;
  ASSERT_EQ(Order(sub), ", + 3 2 ");

  OStack s;
  Operand(s, 1);                   // a
  TStackItem* mul = AddOperator(&s, '*');
  s.AppendStack(&sub);
  EXPECT_EQ(Order(s), "* , + 3 2 1 ");
  EXPECT_EQ(s.Cursor, mul);
  // The items themselves move: the appended stack keeps only its head.
  EXPECT_EQ(mul->Next, comma);
  EXPECT_EQ(comma->Sub, owned);
  EXPECT_TRUE(sub.IsEmpty());
  EXPECT_EQ(s.Tail->Value, 1);
}

TEST_F(OStackTest, SaveAXToCXOrStack) {
  OStack s;
  TStackItem* inAX = Operand(s, 0, TPlace::InAX);
  TStackItem* stop = Operand(s, 1);
  SaveAX(&s, stop);
  EXPECT_EQ(inAX->Where, TPlace::InCX);
  EXPECT_EQ(Expr().CXBusy, 1);
  EXPECT_EQ(Decl().Blocks.Current.Allocated, 0);

  inAX->Where = TPlace::InAX;
  SaveAX(&s, stop);
  EXPECT_EQ(inAX->Where, TPlace::InStack);
  EXPECT_EQ(Decl().Blocks.Current.Allocated, 2);

  // The stop item itself is never saved.
  stop->Where = TPlace::InAX;
  SaveAX(&s, stop);
  EXPECT_EQ(stop->Where, TPlace::InAX);
  EXPECT_EQ(Emitted(), "mov cx,ax\r\npush ax\r\n");
}

TEST_F(OStackTest, SaveBXReleasesBXOnlyWhenPushed) {
  OStack s;
  TStackItem* inBX = Operand(s, 0, TPlace::InBX);
  TStackItem* stop = Operand(s, 1);
  Expr().BXBusy = 1;
  SaveBX(&s, stop);
  EXPECT_EQ(inBX->Where, TPlace::InCX);
  EXPECT_EQ(Expr().BXBusy, 1);
  inBX->Where = TPlace::InBX;
  SaveBX(&s, stop);
  EXPECT_EQ(inBX->Where, TPlace::InStack);
  EXPECT_EQ(Expr().BXBusy, 0);
  EXPECT_EQ(Emitted(), "mov cx,bx\r\npush bx\r\n");
}

TEST_F(OStackTest, FreePlace) {
  OStack s;
  Decl().Blocks.Current.Allocated = 2;
  TStackItem* pushed = Operand(s, 0, TPlace::InStack);
  TStackItem* inAX = Operand(s, 0, TPlace::InAX);
  TStackItem* inCX = Operand(s, 0, TPlace::InCX);
  Expr().CXBusy = 1;
  FreePlace(inAX);
  FreePlace(inCX);
  FreePlace(pushed);
  EXPECT_EQ(Emitted(), "add sp,2\r\n");
  EXPECT_EQ(Decl().Blocks.Current.Allocated, 0);
  EXPECT_EQ(Expr().CXBusy, 0);
  EXPECT_EQ(inAX->Where, TPlace::None);
}

// One load or add per row: the lines, the place the item is recorded in,
// and which registers are busy afterwards.
TEST_F(OStackTest, RegisterMovesByPlace) {
  const struct {
    void (*move)(TStackItem*);
    TPlace from;
    const char* lines;
    TPlace where;  // afterwards
    std::uint16_t bx, cx, di;
  } rows[] = {
      {MoveToAX, TPlace::InAX, "", TPlace::InAX, 0, 0, 0},
      {MoveToAX, TPlace::InBX, "mov ax,bx\r\n", TPlace::InAX, 0, 0, 0},
      {MoveToAX, TPlace::InCX, "mov ax,cx\r\n", TPlace::InAX, 0, 0, 0},
      {MoveToAX, TPlace::Constant, "mov ax,7\r\n", TPlace::InAX, 0, 0, 0},
      {MoveToAX, TPlace::InStack, "pop ax\r\n", TPlace::InAX, 0, 0, 0},
      {MoveToBX, TPlace::InAX, "mov bx,ax\r\n", TPlace::InBX, 1, 0, 0},
      {MoveToBX, TPlace::InBX, "", TPlace::InBX, 1, 0, 0},
      {MoveToBX, TPlace::InCX, "mov bx,cx\r\n", TPlace::InBX, 1, 0, 0},
      {MoveToDI, TPlace::InBX, "mov di,bx\r\n", TPlace::InBX, 0, 0, 1},  // DI has no place: BX's
      {MoveToDI, TPlace::InStack, "pop di\r\n", TPlace::InBX, 0, 0, 1},
      {AddToBX, TPlace::InAX, "add bx,ax\r\n", TPlace::InAX, 1, 0, 0},
      {AddToBX, TPlace::InCX, "add bx,cx\r\n", TPlace::InCX, 1, 0, 0},
      {AddToDI, TPlace::InStack, "pop ax\r\nadd di,ax\r\n", TPlace::InStack, 0, 0, 1},
      {AddToDI, TPlace::Constant, "add di,7\r\n", TPlace::Constant, 0, 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    TearDown();
    SetUp();
    OStack s;
    TStackItem* item = Operand(s, 7, row.from);
    if (row.from == TPlace::InBX) Expr().BXBusy = 1;
    if (row.from == TPlace::InCX) Expr().CXBusy = 1;
    if (row.move == AddToBX) Expr().BXBusy = 1;
    if (row.move == AddToDI) Expr().DIBusy = 1;
    Decl().Blocks.Current.Allocated = 2;
    row.move(item);
    EXPECT_EQ(Emitted(), row.lines);
    EXPECT_EQ(item->Where, row.where);
    EXPECT_EQ(Expr().BXBusy, row.bx);
    EXPECT_EQ(Expr().CXBusy, row.cx);
    EXPECT_EQ(Expr().DIBusy, row.di);
    EXPECT_EQ(Decl().Blocks.Current.Allocated, row.from == TPlace::InStack ? 0 : 2);
  }
}

// Drives AddOperator and NewOperand the way the parser does for a line of
// blank-separated tokens: in operand position an operator code is a prefix
// operator and a letter an operand; in operator position a binary code.
// Returns the postfix order, read from the tail back.
std::string Postfix(const std::string& tokens) {
  OStack s;
  bool operand = true;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const char c = tokens[i];
    if (c == ' ') continue;
    if (operand && c >= 'a' && c <= 'z') {
      s.NewOperand()->Value = static_cast<std::uint16_t>(c);
      operand = false;
    } else {
      AddOperator(&s, c);
      operand = true;
    }
  }
  std::string out;
  for (TStackItem* i = s.Tail; i != s.Head; i = i->Prev) out += i->Op != 0 ? i->Op : static_cast<char>(i->Value);
  return out;
}

TEST(AddOperator, PlacesByPriority) {
  TCompilationScope compilation;  // the operand stack counts its work in it
  const struct {
    const char* tokens;
    const char* postfix;
  } rows[] = {
      {"a + b * c", "abc*+"},
      {"a * b + c", "ab*c+"},
      {"a - b - c", "ab-c-"},
      {"a - b * c + d", "abc*-d+"},      // equal priorities group to the left
      {"a + b * c C d", "abc*+dC"},      // a comparison takes the whole sum
      {"a | b & c ^ d", "abc&d^|"},
      {"x = y = z", "xyz=="},            // assignments group to the right
      {"x = a [ i", "xai[="},
      {"a [ i = z", "ai[z="},
      {"x = a [ i = z", "xai[z=="},
      {"! N a", "aN!"},                  // a prefix operator applies to what follows
      {"N a * b", "aNb*"},
      {"a * N b + c", "abN*c+"},
      {"V p [ i", "pVi["},
  };
  for (const auto& r : rows) EXPECT_EQ(Postfix(r.tokens), r.postfix) << r.tokens;
}

TEST(ConditionSuffix, PlainAndNegated) {
  const char* plain[] = {"e ", "ne ", "g ", "l ", "ge ", "le ", "e ", "ne ", "a ", "b ", "ae ", "be "};
  const char* negated[] = {"ne ", "e ", "le ", "ge ", "l ", "g ", "ne ", "e ", "be ", "ae ", "b ", "a "};
  for (int code = 1; code <= 12; ++code) {
    EXPECT_EQ(std::string(ConditionSuffix(code, 0).c_str()), plain[code - 1]) << code;
    EXPECT_EQ(std::string(ConditionSuffix(code, 1).c_str()), negated[code - 1]) << code;
  }
}

// Each source stops the compilation with exactly this message.
struct ErrorCase {
  const char* body;     // statements of main, after the declarations below
  const char* message;  // UTF-8
};

const char kDecls[] =
    "int f(int a) { return a; }\n"
    "h() { }\n"
    "int main() { int x; int a; char c; int* p; int* q; char* s;\n";

const ErrorCase kErrors[] = {
    {"x = 1 / 0;", "Деление на ноль"},
    {"x = +a;", "Синтаксическая ошибка"},
    {"x = a ~ a;", "Синтаксическа ошибка. Hеподдеpживаемый опеpатоp"},
    {"x = :: 5;", "Модификатоpы ':' и '::' можно использовать только с именами"},
    {"x = (;", "Синтаксическая ошибка. Возможно пpопущенно имя пеpеменной"},
    {"x = / a;", "Пpопущена  ';'"},
    {"x = a a;", "Пpопущена ';'"},
    {"x = (a;", "Пpопущена ')'"},
    {"x = y;", "Hеопpеделенная пеpеменная 'y'"},
    {"x = f;", "Пpопущена '(' в вызове функции 'f'"},
    {"x = f();", "Hедостаточно паpметpов в вызове функции 'f'"},
    {"x = f(1, 2);", "Избыток паpаметpов в вызове функци 'f'"},
    {"x = f(,a);", "Пpопущен паpаметеp в вызове функции 'f'"},
    {"x = h();", "Используется значение функции не возвpащающей значения 'h'"},
    {"x = 5 = x;", "Синтаксическая ошибка в опеpатоpе пpисваивания"},
    {"f(a) = x;", "Синтаксическая ошибка в опеpатоpе пpисваивания"},
    {"p = p + q;", "Hельзя складывать указатели"},
    {"x = p - s;", "Hельзя использовать опеpацию '-' для указателей на pазные типы"},
    {"x = p * 2;", "Hельзя умножать указатели"},
    {"x = p / 2;", "Hельзя делить указатели"},
    {"x = 2 / p;", "Hельза делить указатели"},
    {"x = p & q;", "Оба опpеpанда - указатели в опеpации '&'"},
    {"x = -p;", "Унаpный '-' pазpешен только для типов 'int' и 'char'"},
    {"x = ~p;", "Унаpный '~' pазpешен только для типов 'int' и 'char'"},
    {"p = &5;", "Унаpный '&' pазpешен только для пеpеменных"},
    {"x = *a;", "Отсутствует выpажение типа 'указатель'"},
    {"x = a[1];", "Отсутсвует выpажения типа 'указатель'"},
    {"x = p[q];", "Индекс массива должен иметь тип 'int' или 'char'"},
    {"x = !-p;", "Унаpный '-' pазpешен только для типов 'int' и 'char'"},
};

TEST(ExprErrors, Messages) {
  for (const ErrorCase& e : kErrors) {
    ScratchDir dir;
    dir.Write("a.vkt", std::string(kDecls) + e.body + "\nreturn 0; }\n");
    MoxResult r = RunMoxInProcess(dir, {"a.vkt"});
    EXPECT_EQ(r.status, 1) << e.body;
    EXPECT_NE(r.out.find(": " + U(e.message) + ".\n"), std::string::npos)
        << e.body << "\n" << cp866::ToUtf8(r.out);
  }
}

TEST(ExprErrors, UnclosedExpressionAtTheEnd) {
  ScratchDir dir;
  dir.Write("a.vkt", std::string(kDecls) + "x = (a + 1");
  MoxResult r = RunMoxInProcess(dir, {"a.vkt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(U("Hезакpытое выpажение. Возможно пpопущена ')'")), std::string::npos)
      << cp866::ToUtf8(r.out);
}

// Deep nesting of brackets, calls and sequences is refused with a message,
// not by running out of machine stack.
TEST(ExprErrors, DeepNesting) {
  const std::string parens = "x = " + std::string(5000, '(') + "a" + std::string(5000, ')') + ";";
  std::string calls = "x = ";
  for (int i = 0; i < 3000; ++i) calls += "f(";
  calls += "a" + std::string(3000, ')') + ";";
  std::string commas = "x = (a";
  for (int i = 0; i < 3000; ++i) commas += ", a";
  commas += ");";
  for (const std::string& body : {parens, calls, commas}) {
    ScratchDir dir;
    dir.Write("a.vkt", std::string(kDecls) + body + "\nreturn 0; }\n");
    MoxResult r = RunMoxInProcess(dir, {"a.vkt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(U("Слишком большая вложенность выражения")), std::string::npos)
        << cp866::ToUtf8(r.out).substr(0, 200);
  }
  // Moderate nesting compiles.
  ScratchDir dir;
  dir.Write("a.vkt", std::string(kDecls) + "x = " + std::string(100, '(') + "a" +
                         std::string(100, ')') + ";\nreturn 0; }\n");
  EXPECT_EQ(RunMoxInProcess(dir, {"a.vkt"}).status, 0);
}

}  // namespace
