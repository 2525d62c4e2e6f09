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
// (Names, numbers, symbols and operators are read in the loop itself.)
bool LexString();
bool LexChar();
bool LineComment();
bool BlockComment();

