// Interrupt dispatch: an interrupt goes to the first table with a row for
// its number; the processor's own come first.  A table of an interrupt's
// functions (int 21h) is looked up the same way by its handler.
#include "run/machine/machine.h"

#include <unicorn/unicorn.h>

namespace vktrun {
namespace {

void DivideOverflow(Machine& m) {
  m.Fault(kStatusDivideOverflow, "division overflow (division by zero or quotient too large) at " + m.Where(), true);
}

// A breakpoint (mox -t) stops under the debugger; without one it does
// nothing.
void Breakpoint(Machine& m) { m.DebugTrap(); }

const ServiceRow kProcessorInterrupts[] = {
    {0x00, DivideOverflow, "division overflow"},
    {0x03, Breakpoint, "breakpoint"},
};

}  // namespace

// The timer's handler: the count is kept by the service of the stub of
// vector 8, which jumps here; then int 1Ch through the vector table, the
// end of interrupt, iret.  Ctrl-C: int 23h through the table, then iret
// back to the program (OnCtrlCReturn looks at the return first).
void Machine::WriteRomCode() {
  constexpr std::uint16_t kStub8 = kStubOffset + 8 * kStubSize;
  constexpr std::uint16_t jump = kTimerCodeOffset - (kStub8 + 3);
  const unsigned char stub8[] = {0xE9, jump & 0xFF, jump >> 8};
  const unsigned char code[] = {
      0xCD, 0x1C,  // int 1Ch
      0x50,        // push ax
      0xB0, 0x20,  // mov al,20h
      0xE6, 0x20,  // out 20h,al
      0x58,        // pop ax
      0xCF,        // iret
      0xCD, 0x23,  // int 23h
      0xCF,        // iret
  };
  static_assert(sizeof code == kCtrlCReturnOffset + 1 - kTimerCodeOffset);
  std::uint64_t rom = std::uint64_t{kStubSegment} << 4;
  uc_mem_write(uc_, rom + kStub8, stub8, sizeof stub8);
  uc_mem_write(uc_, rom + kTimerCodeOffset, code, sizeof code);
}

void Machine::EnterHandler(std::uint32_t vector) {
  std::uint16_t flags = Flags();
  std::uint64_t stack = std::uint64_t{Get(Reg::SS)} << 4;
  std::uint16_t sp = Get(Reg::SP);
  for (std::uint16_t word : {flags, Get(Reg::CS), Get(Reg::IP)}) {
    sp = static_cast<std::uint16_t>(sp - 2);
    SetWord(stack + sp, word);
  }
  Set(Reg::SP, sp);
  SetFlags(static_cast<std::uint16_t>(flags & ~0x0300));  // IF, TF
  Set(Reg::CS, static_cast<std::uint16_t>(vector >> 16));
  Set(Reg::IP, static_cast<std::uint16_t>(vector));
}

// The program's int 23h handler returned to the machine's Ctrl-C code: an
// iret leaves the stack as it was; a retf leaves the flags word on it and
// says with the carry flag whether the program ends.
void Machine::OnCtrlCReturn(uc_struct*, std::uint64_t, std::uint32_t, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  std::uint16_t sp = m.Get(Reg::SP);
  if (sp != static_cast<std::uint16_t>(m.ctrlCSp_ - 2)) return;
  if (m.Flags() & 1) {
    m.EndByCtrlC();
    return;
  }
  m.Set(Reg::SP, m.ctrlCSp_);
}

void Machine::EndByCtrlC() { Exit(kStatusCtrlC); }

void Machine::AddInterrupts(ServiceTable table) { interrupts_.push_back(table); }

bool Machine::Call(ServiceTable table, std::uint8_t function) {
  for (const ServiceRow& row : table) {
    if (row.function == function) {
      row.handler(*this);
      return true;
    }
  }
  return false;
}

void Machine::Unsupported(const std::string& service, unsigned number) {
  Fault(kStatusUnsupportedService, "unsupported " + service + Hex(number, 2) + "h at " + Where(), true);
}

void Machine::Serve(std::uint8_t number) {
  for (auto before : beforeServices_) before(*this);
  if (faulted_) return;
  for (ServiceTable table : interrupts_)
    if (Call(table, number)) return;
  Unsupported("interrupt ", number);
}

// `int n` (the instruction pointer already behind it): the vector decides.
// While it points at the machine's own handler the service runs here, with
// no frame on the program's stack; a program's handler is entered as the
// processor enters it, flags and return address pushed.
void Machine::OnInterrupt(uc_struct*, std::uint32_t intno, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  InService(true);
  m.Interrupt(intno);
  InService(false);
  m.AttendAfterService();
  // The debugger takes a breakpoint interrupt between two instructions.
  if (m.debugTrap_) uc_emu_stop(m.uc_);
}

void Machine::Interrupt(std::uint32_t intno) {
  Machine& m = *this;
  if (intno >= 256) {
    m.Unsupported("interrupt ", intno);
    return;
  }
  std::uint8_t number = static_cast<std::uint8_t>(intno);
  if (m.Call(kProcessorInterrupts, number)) return;
  std::uint32_t vector = m.Vector(number);
  // The timer's own handler is code (it calls int 1Ch): it is entered.
  if (vector == OwnVector(number) && number != 8) {
    m.Serve(number);
    return;
  }
  m.EnterHandler(vector);
}

}  // namespace vktrun
