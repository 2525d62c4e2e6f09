// Runs a tiny-model DOS program image (a .COM file) in the unicorn 8086
// emulator, with the DOS services that the VKT run-time library uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vktrun {

// Exit statuses of a run that does not end through DOS function 4Ch.  A
// program's own status is its exit code's low byte, so these may coincide
// with one; the message on standard error tells them apart.
constexpr int kStatusBuildFailed = 2;         // vktrun could not build the program
// The host refused the run's work: the CPU time or file size limit was
// reached, or standard output or error could not be written (a full disk).
constexpr int kStatusHostLimit = 249;
constexpr int kStatusInstructionLimit = 250;  // the instruction limit was reached
constexpr int kStatusDivideOverflow = 251;    // division by zero or quotient too large
constexpr int kStatusUnsupportedService = 252;  // an interrupt or DOS function we lack
constexpr int kStatusJumpOutside = 253;       // execution left the program's code
constexpr int kStatusCpuFault = 254;          // invalid instruction or memory access

constexpr std::uint64_t kDefaultInstructionLimit = 500000000;  // 0: no limit
// A DOS call is host work that the instruction count does not weigh (one
// write of 32 000 bytes is a few dozen instructions), so the emulator's
// process has limits of its own: CPU time and the size of any file it
// writes, its standard output included.  0: no limit.
constexpr std::uint64_t kDefaultCpuSeconds = 600;
constexpr std::uint64_t kDefaultFileBytes = std::uint64_t{1} << 30;

// What the emulator knows when a program faults.
struct FaultSite {
  std::uint16_t ip = 0;  // an address inside the instruction that faulted
  std::uint16_t sp = 0;
  // Reads one byte of the program's segment; false where nothing is mapped.
  std::function<bool(std::uint16_t offset, std::uint8_t& byte)> readByte;
};

struct EmulatorOptions {
  std::uint64_t instructionLimit = kDefaultInstructionLimit;
  // Limits of the process that RunComImageIsolated starts (0: none).
  std::uint64_t cpuSeconds = kDefaultCpuSeconds;
  std::uint64_t fileBytes = kDefaultFileBytes;
  // The DOS command tail (the text after the program name, at most 126
  // bytes), as the program sees it at PSP:81h.
  std::string commandTail;
  // The paragraph after the program's memory (PSP word 02h); DOS may give
  // a program less than the whole segment, and the start-up must notice.
  std::uint16_t memoryEnd = 0x2000;
  int inFd = 0;                 // standard input of the program
  // The directory whose files the program may use (int 21h 3Ch-42h): its
  // current directory.  Empty: the directory vktrun runs in.
  std::string fileRoot;
  std::FILE* out = stdout;      // its standard output
  std::FILE* err = stderr;      // its standard error and our fault messages
  // Addresses of instructions that allocate stack (`sub sp,N`): before
  // each runs, the stack pointer it leaves must stay above the guard page
  // between heap and stack.  A frame larger than the guard would jump over
  // it and put the locals in the heap; this reports a stack overflow at
  // the allocation instead.
  std::vector<std::uint16_t> frameAllocations;
  // Names the place of a fault in the program ("prog.vkt:12: in 'f': "),
  // written between "vktrun: " and the message; "" or unset: unknown.
  std::function<std::string(const FaultSite&)> faultPlace;
};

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
