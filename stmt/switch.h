// The switch statement.
#pragma once

#include <cstdint>

// CurLevel and Allocated at the start of the innermost switch being
// compiled; SwitchLevel is 0 outside any switch.
extern std::uint8_t SwitchLevel;
extern std::uint16_t SwitchAllocated;
