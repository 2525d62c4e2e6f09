// The BIOS's interrupts, area by area.
#include "run/bios/bios.h"

namespace vktrun {

void StartBios(Machine& m) {
  for (ServiceTable table : {kEquipmentInterrupts, kTimerInterrupts, kMouseInterrupts, kVideoInterrupts}) m.AddInterrupts(table);
  ShowScreenOnTerminal(m);
}

}  // namespace vktrun
