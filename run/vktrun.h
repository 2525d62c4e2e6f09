// vktrun: compiles a VKT program with the compiler library, translates the
// assembler file to NASM, assembles it with the run-time library and runs
// it in the emulator.  The command line on top of build/ and loader/.
#pragma once

namespace vktrun {

// The arguments after the program name in, the exit status out.
int VktrunMain(int argc, const char* const* argv);

}  // namespace vktrun
