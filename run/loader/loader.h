// Loads a DOS program into the machine, with the DOS services that the VKT
// run-time library uses, and runs it: a .COM image (com.cpp) or a .EXE file
// (exe.cpp), each as vktrun builds it or as a ready DOS program.
#pragma once

#include <cstdint>
#include <vector>

#include "run/machine/machine.h"

namespace vktrun {

// What the bytes are.  A VKT build's image starts as the run-time library's
// start-up writes it (a near jump, then the word holding the end of the
// code), which the loader checks and uses to tell a jump outside the code;
// a ready program is any DOS program, whose faults are named by address.
enum class ImageKind { VktCom, VktExe, ReadyCom, ReadyExe };

// Loads `image` (a .COM file at offset 100h of one segment, a .EXE file as
// DOS loads one) and runs it.  Returns the exit status: the program's, or
// one of the kStatus values after a message.
int RunImage(const std::vector<unsigned char>& image, ImageKind kind, const EmulatorOptions& options);
inline int RunComImage(const std::vector<unsigned char>& image, const EmulatorOptions& options) {
  return RunImage(image, ImageKind::VktCom, options);
}

// The same in a child process: some invalid instructions make the emulator
// library abort the whole process; this turns that into a message and
// kStatusCpuFault.  The child has the CPU time and file size limits of
// `options` and dies with the calling process, however that ends.
int RunImageIsolated(const std::vector<unsigned char>& image, ImageKind kind, const EmulatorOptions& options);

// What the loaders share (com.cpp): the memory as DOS leaves it for a
// program it starts (the BIOS data area, the chain of memory blocks with
// the environment and the program's block up to `memoryEnd`, the PSP at
// kSegment with the command tail) and the DOS and BIOS services.  False
// after a message.
bool StartProcess(Machine& m, const EmulatorOptions& options, std::uint16_t memoryEnd);

// The .EXE file (exe.cpp).
int RunExeFile(const std::vector<unsigned char>& file, bool vkt, const EmulatorOptions& options);

}  // namespace vktrun
