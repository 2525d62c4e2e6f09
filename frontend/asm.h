// Inline assembler: `_asm` lines and `asm { ... };` blocks.  Pass 1 stores
// their text as text records; GetToken writes them into the assembler file.
#pragma once

#include "driver/tstring.h"

// Pass 1, with CurChar on the first character after the keyword.
bool AsmPassthrough();
bool AsmBlock();

// Pass 2: the line of an asm block as it goes into the assembler file.
TString AsmRewrite(const TString& text);
