// Control statements: if, while, for, switch, goto and labels.
#pragma once

#include <cstdint>

void ProcessIF();
void ProcessWhile();
void ProcessFOR();
void ProcessSwitch();
void ProcessGoto();
// Defines the label of name number `nameNo` at this point of the code.
void DefineLabel(std::uint16_t nameNo);
