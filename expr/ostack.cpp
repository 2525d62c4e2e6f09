// The operand stack: list operations, result replacement, and the release
// and spilling of registers.
#include "expr/ostack.h"

#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "base/pool.h"
#include "base/work.h"
#include "expr/places.h"
#include "decl/blocks.h"
#include "decl/state.h"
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
void TStackItem::operator delete(void* p) { Expr().ItemSlab.Give(p); }
void* OStack::operator new(std::size_t) { return Expr().StackSlab.Take(); }
void OStack::operator delete(void* p) { Expr().StackSlab.Give(p); }
#endif

TArgList::~TArgList() {
  for (OStack* s : Stacks) delete s;
}

void DeleteItem(TStackItem* item) {
  delete item->Sub;
  delete item->Args;
  delete item;
}

OStack::OStack() : Head(new TStackItem), Tail(Head), Cursor(Head) {}

OStack::~OStack() {
  TStackItem* item = Head;
  while (item != nullptr) {
    TStackItem* next = item->Next;
    DeleteItem(item);
    item = next;
  }
}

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
  if (at == Tail) Tail = item;
}

void OStack::InsertBefore(TStackItem* at, TStackItem* item) {
  if (at == Head) {
    InsertAfter(Head, item);
    return;
  }
  InsertAfter(at->Prev, item);
}

void OStack::AppendStack(OStack* other) {
  for (TStackItem* src = other->Tail; src != other->Head; src = src->Prev) {
    TStackItem* copy = new TStackItem(*src);
    copy->Prev = copy->Next = nullptr;
    src->Sub = nullptr;
    src->Args = nullptr;
    InsertAfter(Cursor, copy);
  }
}

void OStack::Unlink(TStackItem* item) {
  item->Prev->Next = item->Next;
  if (item->Next != nullptr) item->Next->Prev = item->Prev;
  if (Tail == item) Tail = item->Prev;
  if (Cursor == item) Cursor = Head;
  item->Prev = item->Next = nullptr;
}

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
    if (dead == Cursor) Cursor = Head;
    DeleteItem(dead);
    dead = next;
  }
  return item;
}

void FreePlace(TStackItem* item) {
  if (item == nullptr || item->Kind == kOperator) return;
  switch (item->Where) {
    case TPlace::InStack:
      EmitLine("add sp,2");
      Decl().Blocks.Pop();
      break;
    default: ReleasePlace(item->Where); break;
  }
  item->Where = TPlace::None;
}

namespace {
// The first operand in `where`, walking from the tail back to `stop`.
TStackItem* FindLive(OStack* stack, TStackItem* stop, TPlace where) {
  for (TStackItem* item = stack->Tail; item != stop && item != stack->Head; item = item->Prev) {
    CountWork();
    if (item->Kind != kOperator && item->Op == 0 && item->Where == where) return item;
  }
  return nullptr;
}

// Whether `older` stands nearer the tail than `item`: it was computed
// earlier and is taken back later.
bool IsOlder(const TStackItem* older, const TStackItem* item) {
  for (const TStackItem* it = item->Next; it != nullptr; it = it->Next) {
    CountWork();
    if (it == older) return true;
  }
  return false;
}

void PushRegister(TStackItem* item) {
  const TRegister& r = *RegisterAt(item->Where);
  EmitLine("push ", r.Name);
  Release(r);
  Decl().Blocks.Push();
  item->Where = TPlace::InStack;
}

// Temporaries live on the machine stack in the order they were computed, so
// that each one is taken back from the top.  A value pushed while an older
// one still waits in the other work register would bury it: the older one
// goes first.
void Spill(OStack* stack, TStackItem* item) {
  TStackItem* other = FindLive(stack, nullptr, item->Where == TPlace::InAX ? TPlace::InBX : TPlace::InAX);
  if (other != nullptr && IsOlder(other, item)) PushRegister(other);
  PushRegister(item);
}

}  // namespace

void PushBeneath(std::string_view reg, const std::vector<TStackItem*>& lifted) {
  // The address operands of a store are taken back before its value: those
  // on the machine stack are lifted off through DX (and SI) and put back on
  // top of it.
  static const char* const kScratch[] = {"dx", "si"};
  if (lifted.size() > 2) Error("Internal error. Too many temporaries 'PushBeneath'");
  for (std::size_t i = 0; i < lifted.size(); ++i) EmitLine("pop ", kScratch[i]);
  EmitLine("push ", reg);
  for (std::size_t i = lifted.size(); i-- > 0;) EmitLine("push ", kScratch[i]);
  Decl().Blocks.Push();
}

bool IntoCX(TStackItem* item, const TRegister& from) {
  if (Expr().CXBusy != 0) return false;
  EmitLine("mov cx,", from.Name);
  item->Where = TPlace::InCX;
  Expr().CXBusy = 1;
  return true;
}

namespace {

// The register's flag stays as it is when the value moves on to CX: the
// caller is about to load the register again.
void SaveRegister(OStack* stack, TStackItem* stop, const TRegister& reg) {
  TStackItem* item = FindLive(stack, stop, reg.Place);
  if (item == nullptr) return;
  if (!IntoCX(item, reg)) Spill(stack, item);
}

}  // namespace

void SaveAX(OStack* stack, TStackItem* stop) { SaveRegister(stack, stop, Register(rAX)); }
void SaveBX(OStack* stack, TStackItem* stop) { SaveRegister(stack, stop, Register(rBX)); }
