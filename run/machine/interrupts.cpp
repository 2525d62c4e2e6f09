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

void Machine::OnInterrupt(uc_struct*, std::uint32_t intno, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  if (intno < 256) {
    if (m.Call(kProcessorInterrupts, static_cast<std::uint8_t>(intno))) return;
    for (ServiceTable table : m.interrupts_)
      if (m.Call(table, static_cast<std::uint8_t>(intno))) return;
  }
  m.Unsupported("interrupt ", intno);
}

}  // namespace vktrun
