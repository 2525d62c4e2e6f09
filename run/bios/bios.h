// The BIOS of a PC with a colour text display, as far as a DOS program
// sees it: the data area at 0040:0000, the blank text screen at B800h and
// the identification at the end of the ROM.
#pragma once

#include <cstdint>

#include "run/machine/machine.h"

namespace vktrun {

// Fills the BIOS data area and the screen before the run.
void StartBios(Machine& m);

// The timer ticks since midnight (18.2 a second) by the host's clock, as
// the BIOS keeps them at 0040:006Ch.
std::uint32_t TicksSinceMidnight();

}  // namespace vktrun
