// The operand stack: list operations and result replacement (where the
// values live is expr/places.h).
#include "expr/ostack.h"

#include "base/diag.h"
#include "base/pool.h"
#include "decl/symbols.h"
#include "expr/state.h"


// AddressSanitizer builds: GCC says so by __SANITIZE_ADDRESS__, clang by
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VKT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VKT_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VKT_ADDRESS_SANITIZER)
// Under AddressSanitizer every item is an allocation of its own, so that a
// use after free is still caught.
void* TStackItem::operator new(std::size_t size) { return ::operator new(size); }
void TStackItem::operator delete(void* p) { ::operator delete(p); }
void* OStack::operator new(std::size_t size) { return ::operator new(size); }
void OStack::operator delete(void* p) { ::operator delete(p); }
#else
// The compilation's slabs: a stack or item lives no longer than the
// compilation that made it.
void* TStackItem::operator new(std::size_t) { return Expr().ItemSlab.Take(); }
// Take is given no size, so each item is one slab slot.
void TStackItem::operator delete(void* p) { Expr().ItemSlab.Give(p); }
void* OStack::operator new(std::size_t) { return Expr().StackSlab.Take(); }
void OStack::operator delete(void* p) { Expr().StackSlab.Give(p); }
#endif

// Each argument stack is deleted with the list.
TArgList::~TArgList() {
  for (OStack* s : Stacks) delete s;
}

// Sub is freed only for ',' and Args only for a call; other operators and operands own neither.
void DeleteItem(TStackItem* item) {
  if (item->Op == ',') {
    delete item->Sub;
  } else if (item->Op == kOpCall) {
    delete item->Args;
  }
  delete item;
}

// Head is a sentinel holding no value; an empty stack has Tail and Cursor at Head.
OStack::OStack() : Head(new TStackItem), Tail(Head), Cursor(Head) {}

// The walk starts at Head, so the sentinel is freed with the rest.
OStack::~OStack() {
  TStackItem* item = Head;
  while (item != nullptr) {
    TStackItem* next = item->Next;
    DeleteItem(item);
    item = next;
  }
}

// A new operand starts as a word constant and goes right after Cursor, which does not move, so
// each further new operand lands before the previous one.
TStackItem* OStack::NewOperand() {
  TStackItem* item = new TStackItem;
  item->Who = tWord;
  item->Where = TPlace::Constant;
  item->Kind = kWord;
  InsertAfter(Cursor, item);
  return item;
}

void OStack::InsertAfter(TStackItem* at, TStackItem* item) {
  item->Prev = at;
  item->Next = at->Next;
  if (at->Next != nullptr) at->Next->Prev = item;
  at->Next = item;
  // Tail follows an item appended at the end.
  if (at == Tail) Tail = item;
}

void OStack::InsertBefore(TStackItem* at, TStackItem* item) {
  // Nothing may precede the sentinel, so inserting before Head means right after it.
  if (at == Head) {
    InsertAfter(Head, item);
    return;
  }
  InsertAfter(at->Prev, item);
}

void OStack::AppendStack(OStack* other) {
  // The items move as they are, relinked rather than copied.
  TStackItem* first = other->Head->Next;
  if (first == nullptr) return;
  TStackItem* last = other->Tail;
  last->Next = Cursor->Next;
  if (Cursor->Next != nullptr) Cursor->Next->Prev = last;
  if (Cursor == Tail) Tail = last;
  Cursor->Next = first;
  first->Prev = Cursor;
  other->Head->Next = nullptr;
  // other is left holding only its head, so deleting it later frees none of the moved items.
  other->Tail = other->Cursor = other->Head;
}

void OStack::Unlink(TStackItem* item) {
  item->Prev->Next = item->Next;
  if (item->Next != nullptr) item->Next->Prev = item->Prev;
  if (Tail == item) Tail = item->Prev;
  // A Cursor at the removed item falls back to Head.
  if (Cursor == item) Cursor = Head;
  item->Prev = item->Next = nullptr;
}

// Replaces count consecutive items from first by one new item at the same spot, as an operator and
// its two operands become one result item; count 0 keeps first, and the new item's fields are the
// caller's to set.
TStackItem* OStack::ChangeItems(TStackItem* first, int count) {
  if (first == nullptr) Error("Internal error. Can`t delete NULL item. 'OStack::ChangeItems'");
  if (first == Head) Error("Internal error. Can`t delete first item. 'OStack::ChangeItems'");
  if (count == 0) return first;
  TStackItem* last = first;
  for (int i = 1; i < count; ++i) {
    if (last->Next == nullptr) Error("Internal error. Can't delete items. 'OStack::ChangeItems'");
    last = last->Next;
  }
  TStackItem* before = first->Prev;
  TStackItem* after = last->Next;
  before->Next = after;
  if (after != nullptr) after->Prev = before;
  if (after == nullptr) Tail = before;
  last->Next = nullptr;

  TStackItem* item = new TStackItem;
  InsertAfter(before, item);
  for (TStackItem* dead = first; dead != nullptr;) {
    TStackItem* next = dead->Next;
    // A Cursor on a deleted item falls back to Head.
    if (dead == Cursor) Cursor = Head;
    DeleteItem(dead);
    dead = next;
  }
  return item;
}
