// The records that vktrun --check gives the machine, taken from the
// compiler's debug records and the line map of the program it built.
#pragma once

#include <vector>

#include "run/build/linemap.h"
#include "run/machine/machine.h"

namespace vktrun {

// The locals that each frame allocation brings into being (for the check
// on reads of a local never written), ascending by allocation.
std::vector<EmulatorOptions::CheckedLocal> CheckedLocals(const LineMap& lines);

// The guards around the data's arrays, ascending by offset.
std::vector<EmulatorOptions::ArrayGuard> ArrayGuards(const LineMap& lines);

// The indexes checked in the program's code, ascending by their stops.
std::vector<EmulatorOptions::IndexCheck> IndexChecks(const LineMap& lines);

}  // namespace vktrun
