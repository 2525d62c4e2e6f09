/*
 * Holds the six option flags, zero until set; ResetOptions clears every one, DebugLines included.
 */
#include "base/options.h"

std::uint16_t OptDebug = 0;
std::uint16_t OptNoTD = 0;
std::uint16_t OptBreakpoints = 0;
std::uint16_t OptVarInfo = 0;
std::uint16_t OptBatch = 0;
std::uint16_t DebugLines = 0;

void ResetOptions() { OptDebug = OptNoTD = OptBreakpoints = OptVarInfo = OptBatch = DebugLines = 0; }
