// The operand stack of one expression: operands and operators in a doubly
// linked list whose order, read from the tail back, is the postfix order.
// Each item also records where its value lives now, so the stack doubles as
// the register-allocation state of the expression compiler.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tstring.h"

struct TVariable;
struct OStack;

// Operator codes of the stack items that are no operator character of the
// source (those stand as themselves: '+', '-', '*', '/', '&', '|', '^', '=',
// '!', '~', '[', ',').
constexpr char kOpDeref = 'V';    // *p
constexpr char kOpAddr = '@';     // &x
constexpr char kOpNeg = 'N';      // unary minus
constexpr char kOpNotNot = 'n';   // !!x
constexpr char kOpInc = 'I';      // ++
constexpr char kOpDec = 'D';      // --
constexpr char kOpCompare = 'C';  // a comparison; its condition code in Value
constexpr char kOpCall = 'F';     // a function call

// Where a value is.
enum class TPlace : std::uint16_t {
  None = 0,
  InStack = 1,
  InVariable = 2,
  Constant = 3,
  InAX = 4,
  InBX = 5,
  InCX = 6,
  InString = 7,
  InFlags = 8,
};

// Item kinds.
enum : std::uint16_t {
  kHead = 0,
  kWord = 2,
  kByte = 3,
  kOperator = 5,
  kCondition = 6,
};

// The arguments of a call, one operand stack each, in source order.
struct TArgList {
  std::vector<OStack*> Stacks;  // owned
  TArgList() = default;
  TArgList(const TArgList&) = delete;
  TArgList& operator=(const TArgList&) = delete;
  ~TArgList();
};

struct TStackItem {
  // The pointers first and the small fields packed after them: an item is
  // 56 bytes, and a long expression holds its items all at once.
  TVariable* Var = nullptr;  // operand variable; called function for kOpCall
  // What the item owns, told by Op (see DeleteItem).
  union {
    OStack* Sub = nullptr;  // ',' only: the expression to its right
    TArgList* Args;         // kOpCall only
  };
  // Set by BuildCalcCode before it generates code (see MarkConsumers): the
  // operator that takes this item's value, and what IsStoreTarget answers.
  TStackItem* Consumer = nullptr;
  TStackItem* Prev = nullptr;
  TStackItem* Next = nullptr;
  std::uint16_t Who = 0;    // type code of the value
  TPlace Where = TPlace::None;  // place of the value
  std::uint16_t Kind = 0;
  std::uint16_t Value = 0;   // constant, string number or condition code
  std::uint16_t OpCount = 0;
  char Op = 0;               // operator code, 0 for operands
  std::uint8_t StoreDirect = 0;
  std::uint8_t StoreAny = 0;

  // Items come from a per-thread slab: an expression makes and drops them
  // by the dozen.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);
};

struct OStack {
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

  TStackItem* Head;
  TStackItem* Tail;
  TStackItem* Cursor;
  OStack();
  ~OStack();
  OStack(const OStack&) = delete;
  OStack& operator=(const OStack&) = delete;

  // An int constant 0 linked directly after the cursor.
  TStackItem* NewOperand();
  void InsertAfter(TStackItem* at, TStackItem* item);
  // Before `at`; before the head means directly after it.
  void InsertBefore(TStackItem* at, TStackItem* item);
  // Moves the items of `other` (a bracketed sub-expression) directly after
  // the cursor, in their order; the cursor stays.  The caller deletes
  // `other` afterwards.
  void AppendStack(OStack* other);
  // Replaces `count` items starting at `first` by one new item and returns
  // it; count 0 returns `first` unchanged.
  TStackItem* ChangeItems(TStackItem* first, int count);
  // Takes `item` out of the list without freeing what it owns.
  void Unlink(TStackItem* item);
  // True when the stack holds no item besides the head.
  bool IsEmpty() const { return Head->Next == nullptr; }
};

// Frees an item together with the sub-stack and argument list it owns.
void DeleteItem(TStackItem* item);
