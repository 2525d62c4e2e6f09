// vktrun: compiles a VKT program with the compiler library, translates the
// assembler file to NASM, assembles it with the run-time library and runs
// it in the emulator.
#pragma once

#include <string>

namespace vktrun {

// The arguments after the program name in, the exit status out.
int VktrunMain(int argc, const char* const* argv);

// The run-time library's NASM sources, all of them, as one text.
std::string LibraryText();

}  // namespace vktrun
