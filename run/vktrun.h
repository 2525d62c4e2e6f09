// vktrun: compiles a VKT program with the compiler library, translates the
// assembler file to NASM, assembles it with the run-time library and runs
// it in the emulator.
#pragma once

#include <string>

namespace vktrun {

// The arguments after the program name in, the exit status out.
int VktrunMain(int argc, const char* const* argv);

// Whether the first declaration of `main` in a VKT source gives it a result
// type (int, char or a pointer).
// Whether the main of the program compiled last returns a value.
bool MainHasResult();

}  // namespace vktrun
