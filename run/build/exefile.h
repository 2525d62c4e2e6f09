// vktrun -o prog.exe: the built program as a DOS .EXE (MZ) file.
#pragma once

#include <string>

namespace vktrun {

// The .EXE file around NASM's image of the program's .EXE form (the run-time
// library assembled with __VKT_EXE): the code from offset 0, then DGROUP's
// initialised data from the paragraph that the image's word at offset 5
// names.  The header loads the code at CS:0000 and starts it there; SS is
// DGROUP with SP at the top of its 64 KB; the one relocation entry is that
// word, which the start-up loads into DS; the minimum allocation is what
// DGROUP needs beyond its initialised data (BSS, heap, stack), the maximum
// all there is.  Returns false (and leaves `exe` alone) when the image is
// not laid out so.
bool MakeExeFile(const std::string& image, std::string& exe);

}  // namespace vktrun
