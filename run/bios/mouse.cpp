// int 33h with no mouse driver loaded: function 0 (reset and status)
// answers AX = 0, "no driver", and no buttons; the other functions return
// with the registers as they were, as a vector pointing at an iret does.
#include "run/bios/bios.h"

namespace vktrun {
namespace {

void Mouse(Machine& m) {
  if (m.Get(Reg::AX) == 0) m.Set(Reg::BX, 0);
}

const ServiceRow kRows[] = {
    {0x33, Mouse, "mouse driver"},
};

}  // namespace

constinit const ServiceTable kMouseInterrupts = kRows;

}  // namespace vktrun
