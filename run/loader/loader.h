// Loads a tiny-model DOS program image (a .COM file) into the machine, with
// the DOS services that the VKT run-time library uses, and runs it.
#pragma once

#include <vector>

#include "run/machine/machine.h"

namespace vktrun {

// Loads `image` at offset 100h of one segment and runs it.  The first bytes
// of the image are a near jump and the word holding the end of the code
// (the layout the run-time library's start-up writes).  Returns the exit
// status: the program's, or one of the kStatus values after a message.
int RunComImage(const std::vector<unsigned char>& image, const EmulatorOptions& options);

// The same in a child process: some invalid instructions make the emulator
// library abort the whole process; this turns that into a message and
// kStatusCpuFault.  The child has the CPU time and file size limits of
// `options` and dies with the calling process, however that ends.
int RunComImageIsolated(const std::vector<unsigned char>& image, const EmulatorOptions& options);

}  // namespace vktrun
