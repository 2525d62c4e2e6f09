// vktrun's exit statuses of its own.
#pragma once

namespace vktrun {

// Exit statuses of a run that does not end through DOS function 4Ch.  A
// program's own status is its exit code's low byte, so these may coincide
// with one; the message on standard error tells them apart.
constexpr int kStatusBuildFailed = 2;         // vktrun could not build the program
// The host refused the run's work: the CPU time or file size limit was
// reached, or standard output or error could not be written (a full disk).
constexpr int kStatusHostLimit = 249;
// The program waited for a key (int 16h) after the end of its input.
constexpr int kStatusNoMoreKeys = 248;
constexpr int kStatusInstructionLimit = 250;  // the instruction limit was reached
constexpr int kStatusDivideOverflow = 251;    // division by zero or quotient too large
constexpr int kStatusUnsupportedService = 252;  // an interrupt or DOS function we lack
constexpr int kStatusJumpOutside = 253;       // execution left the program's code
constexpr int kStatusCpuFault = 254;          // invalid instruction or memory access

}  // namespace vktrun
