// Interrupt dispatch: an interrupt goes to the first table with a row for
// its number; the processor's own come first.  A table of an interrupt's
// functions (int 21h) is looked up the same way by its handler.
#include "run/machine/machine.h"

namespace vktrun {
namespace {

void DivideOverflow(Machine& m) {
  m.Fault(kStatusDivideOverflow, "division overflow (division by zero or quotient too large) at " + m.Where(), true);
}

// A breakpoint (mox -t) has no debugger to stop in.
void Breakpoint(Machine&) {}

const ServiceRow kProcessorInterrupts[] = {
    {0x00, DivideOverflow, "division overflow"},
    {0x03, Breakpoint, "breakpoint"},
};

}  // namespace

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
  if (intno >= 256) {
    m.Unsupported("interrupt ", intno);
    return;
  }
  std::uint8_t number = static_cast<std::uint8_t>(intno);
  if (m.Call(kProcessorInterrupts, number)) return;
  std::uint32_t vector = m.Vector(number);
  if (vector == OwnVector(number)) {
    m.Serve(number);
    return;
  }
  std::uint16_t flags = m.Flags();
  std::uint64_t stack = std::uint64_t{m.Get(Reg::SS)} << 4;
  std::uint16_t sp = m.Get(Reg::SP);
  for (std::uint16_t word : {flags, m.Get(Reg::CS), m.Get(Reg::IP)}) {
    sp = static_cast<std::uint16_t>(sp - 2);
    m.SetWord(stack + sp, word);
  }
  m.Set(Reg::SP, sp);
  m.SetFlags(static_cast<std::uint16_t>(flags & ~0x0300));  // IF, TF
  m.Set(Reg::CS, static_cast<std::uint16_t>(vector >> 16));
  m.Set(Reg::IP, static_cast<std::uint16_t>(vector));
}

}  // namespace vktrun
