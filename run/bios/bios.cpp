// The BIOS's interrupts, area by area.
#include "run/bios/bios.h"
#include "run/machine/keyboard.h"

namespace vktrun {

void StartBios(Machine& m) {
  for (ServiceTable table : {kEquipmentInterrupts, kTimerInterrupts, kMouseInterrupts, kVideoInterrupts, kKeyboardInterrupts})
    m.AddInterrupts(table);
  StartKeyboard(m);
  ShowScreenOnTerminal(m);
}

}  // namespace vktrun
