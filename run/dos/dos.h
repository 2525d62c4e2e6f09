// The DOS a program runs under: int 20h and the int 21h services, one table
// of rows per area (console.cpp, files.cpp, directories.cpp, fcb.cpp,
// datetime.cpp, memory.cpp, process.cpp), collected for
// int 21h in dos.cpp.  A service is a row and a handler that works on the
// machine through its interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/dos/errors.h"
#include "run/machine/keyboard.h"
#include "run/machine/machine.h"

namespace vktrun {

// int 20h and int 21h, for Machine::AddInterrupts.
extern const ServiceTable kDosInterrupts;

// The int 21h functions of each area.
extern const ServiceTable kConsoleServices;
extern const ServiceTable kFileServices;
extern const ServiceTable kDirectoryServices;
extern const ServiceTable kFcbServices;
extern const ServiceTable kTimeServices;
extern const ServiceTable kMemoryServices;
extern const ServiceTable kProcessServices;

// Sets up DOS's record of the run before it starts: the handle table with
// the console on 0 to 2, and the directory of the program's files.
void StartDos(Machine& m);

// The handle table's part of it (files.cpp).
void StartFiles(Machine& m);

// Lays out the chain of memory blocks (memory.cpp): DOS's area, the
// program's environment of `environmentSize` paragraphs just below its PSP
// (kSegment), and the program's block up to `memoryEnd`, named `name`.
// Returns the environment's segment.
std::uint16_t StartMemory(Machine& m, std::uint16_t environmentSize, std::uint16_t memoryEnd, const std::string& name);

// Ends a DOS call with carry set and a DOS error code in AX.  (A call that
// succeeds clears carry, AX as the call left it.)
void DosFail(Machine& m, std::uint16_t error);

// Keeps `error` as the last error, for 59h (process.cpp).
void NoteDosError(Machine& m, std::uint16_t error);

// The 0-terminated file name at DS:DX.  False after a fault (the name is
// not inside the program's memory) or a failed call (too long).
bool DosName(Machine& m, std::string& name);
// The same at segment:offset (ES:DI for 56h).
bool DosNameAt(Machine& m, std::uint16_t segment, std::uint16_t offset, std::string& name);

// Reads at most `count` bytes of the program's standard input (the
// console): what was typed, at a terminal.  The keyboard functions take
// their bytes from the same buffer.  Returns how many it read, or
// kCallBroken when Ctrl-C broke the call off (Machine::CtrlCBreaksCall):
// the service then returns leaving the registers as they are.
constexpr std::size_t kCallBroken = kInputBroken;
std::size_t ReadConsole(Machine& m, unsigned char* buf, std::size_t count);

}  // namespace vktrun
