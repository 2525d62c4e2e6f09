// Inline assembler: `_asm` lines and `asm { ... };` blocks.  Pass 1 stores
// their text as text records; pass 2 writes them into the assembler file.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tstring.h"

// Pass 1, with CurChar on the first character after the keyword.
bool AsmPassthrough();
bool AsmBlock();

// The source line of each text record pass 1 wrote for inline assembler, in
// order.  The records of a line are written once the reader has passed its
// line break, so the line numbers of the token file are one line late for
// them; the assembler lines themselves are written later still, when the
// statement code before them is out.  Kept for tools that map the assembler
// file back to the source; the compiler itself does not use it.
extern std::vector<std::uint16_t> AsmTextLines;
