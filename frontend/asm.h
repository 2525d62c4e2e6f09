// Inline assembler: `_asm` lines and `asm { ... };` blocks.  Pass 1 stores
// their text as text records; pass 2 writes them into the assembler file.
#pragma once

#include "base/tstring.h"

// Pass 1, with CurChar on the first character after the keyword.
bool AsmPassthrough();
bool AsmBlock();

