// Pass 1: the lexer, which reads the source window (frontend/source.h) and
// writes token records (frontend/token.h).
#pragma once

#include <cstdint>

#include "base/tstring.h"
#include "frontend/source.h"

// Runs the lexer over the file just opened; false when pass 1 must stop.
bool LexLoop(bool nested);

// The token routines: each starts with CurChar on the first character of its
// token and returns false when pass 1 must stop.
bool LexName();
bool LexSymbol();
bool LexOperator();
bool LexNumber();
bool LexString();
bool LexChar();
bool LineComment();
bool BlockComment();


// Sets pass 1's window, tables and token writer back to their start.
void ResetFrontendState();
