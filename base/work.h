// A count of the compilation's work: every loop whose length
// depends on the program adds its steps (source bytes read, token records,
// assembler bytes written, table probes, operand-stack items visited).  A
// test compares the counts of a program and of one ten times its size; the
// count does not depend on the machine or its load, as a clock would.
#pragma once

#include <cstdint>

#include "base/compilation.h"

inline void CountWork(std::uint64_t steps = 1) { CurrentCompilation->workSteps += steps; }
inline std::uint64_t WorkCount() { return CurrentCompilation->workSteps; }
