// The machine a DOS program runs on: one 64 KB segment of memory in the
// unicorn 8086 emulator, the processor loop that runs it, and the one small
// interface through which the DOS services read and write its registers and
// memory.  Each service is a row of a table (ServiceRow) in the file of its
// area; an interrupt goes to the table that serves it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "run/host/status.h"
#include "run/machine/clock.h"
#include "run/machine/faultsite.h"

struct uc_struct;  // the unicorn engine (uc_engine)

namespace vktrun {

// The memory: the program's one segment.
constexpr std::uint16_t kSegment = 0x1000;
constexpr std::uint64_t kBase = std::uint64_t{kSegment} << 4;
constexpr std::uint64_t kSize = 0x10000;
// A page left unmapped between the heap and the stack (the run-time
// library's heap ends at its start): a stack that grows into it is caught
// instead of silently overwriting the heap.
constexpr std::uint16_t kGuardStart = 0xD000;
constexpr std::uint16_t kGuardEnd = 0xE000;

constexpr std::uint64_t kDefaultInstructionLimit = 500000000;  // 0: no limit
// How often the processor loop looks at the clock for a timer tick.
constexpr std::uint64_t kTimerCheckInstructions = 1024;
// A DOS call is host work that the instruction count does not weigh (one
// write of 32 000 bytes is a few dozen instructions), so the emulator's
// process has limits of its own: CPU time and the size of any file it
// writes, its standard output included.  0: no limit.
constexpr std::uint64_t kDefaultCpuSeconds = 600;
constexpr std::uint64_t kDefaultFileBytes = std::uint64_t{1} << 30;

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
  // The clock starts at 1994-06-15 12:00:00 and advances with the
  // instructions executed instead of following the host's (clock.h).
  bool fixedClock = false;
  // An int 21h function that vktrun does not provide fails with "invalid
  // function" (carry set, AX = 1), as under DOS, with a note on standard
  // error, instead of ending the run.
  bool lenient = false;
};

// The 16-bit registers the services use.
enum class Reg { AX, BX, CX, DX, SP, IP, CS, DS, ES, SS };

class Machine;

// One service: the function number (AH for int 21h; the interrupt's number
// in a table of interrupts) and the handler that does its work on the
// machine.  Adding a service is adding a row and a handler.
struct ServiceRow {
  std::uint8_t function;
  void (*handler)(Machine&);
  const char* what;
};
using ServiceTable = std::span<const ServiceRow>;

class Machine {
 public:
  // Starts the emulator with the program's segment mapped; ok() false when
  // it cannot start.
  explicit Machine(const EmulatorOptions& options);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  bool ok() const { return uc_ != nullptr; }
  const EmulatorOptions& options() const { return options_; }

  // Registers.
  std::uint16_t Get(Reg reg) const;
  void Set(Reg reg, std::uint16_t value);
  void SetCarry(bool carry);

  // Memory.  Load puts bytes at an offset of the segment before the run.
  void Load(std::uint16_t offset, const unsigned char* data, std::size_t n);
  // The address of the buffer DS:DX of `count` bytes; false after a fault
  // when it does not lie inside the program's memory.
  bool BufferAddress(std::uint16_t count, std::uint64_t& address);
  // One byte at an address; false outside the program's memory.
  bool ReadByte(std::uint64_t address, unsigned char& byte) const;
  // Bytes of a buffer that BufferAddress gave.
  void Read(std::uint64_t address, unsigned char* data, std::size_t n) const;
  // Writes what a service gives the program into its memory (see there).
  void WriteProgramMemory(std::uint64_t address, const unsigned char* data, std::size_t n);

  // The program's standard output and error.  A write that the host
  // refuses ends the run.
  enum class Stream { Out, Err };
  void WriteOut(Stream stream, const unsigned char* data, std::size_t n);
  // The message for a write that the host refused with `error`.
  std::string Refused(const std::string& what, int error) const;

  // The end of the run.  A fault stops it with a status and the message
  // after "vktrun: "; `trap`: the instruction pointer has already passed
  // the instruction (an interrupt), so the place is looked up one byte
  // before it.
  void FaultAt(int status, const std::string& message, std::uint16_t ip);
  void Fault(int status, const std::string& message, bool trap = false);
  void Exit(int status);
  // The instruction pointer as CS:IP text.
  std::string Where() const;

  // Interrupts: an interrupt goes to the first table that has a row for
  // it; the processor's own (0 and 3) come first.
  void AddInterrupts(ServiceTable table);
  // Runs the row of `function` in `table`; false when it has none.
  bool Call(ServiceTable table, std::uint8_t function);
  // Stops the run for a service that no table has: "unsupported " +
  // `service` + the number in hexadecimal.
  void Unsupported(const std::string& service, unsigned number);
  // The interrupt vectors as DOS functions 25h and 35h set and read them
  // (segment << 16 | offset).  The machine's own traps still report a
  // division overflow, wherever the vector points: it can say where it
  // happened.
  std::uint32_t& Vector(std::uint8_t number) { return vectors_[number]; }

  // The clock (clock.h) and the instructions executed so far (counted
  // when there is an instruction limit, a fixed clock or a tick handler;
  // else it stays 0).
  std::uint64_t Instructions() const { return instructions_; }
  std::int64_t Now() const { return clock_.Now(instructions_); }
  void SetClock(std::int64_t now) { clock_.Set(now, instructions_); }

  // The timer: channel 0 of the PIT (ports.cpp) asks for interrupt 8 at
  // the rate it is programmed for (18.2 Hz as the BIOS sets it) while the
  // PIC does not mask it.  TimerTickDue is true once for each tick that has
  // come due since the last that it reported (ticks missed meanwhile are
  // dropped, as the PIC drops a request that is still pending).  The
  // processor loop asks every kTimerCheckInstructions instructions and
  // calls the tick handler, when there is one (set before Run), for a
  // tick that is due.
  bool TimerTickDue();
  void SetTickHandler(void (*handler)(Machine&)) { tickHandler_ = handler; }

  // What a service area keeps of its own for the run beyond the program's
  // memory (the DOS handle table and its host files): made from the
  // machine on first use, dropped with it.
  struct AreaState {
    virtual ~AreaState() = default;
  };
  template <class State>
  State& Area() {
    std::unique_ptr<AreaState>& slot = areas_[std::type_index(typeid(State))];
    if (!slot) slot = std::make_unique<State>(*this);
    return static_cast<State&>(*slot);
  }

  // Runs the program from `entry` to its end; the code lies from `entry`
  // to `codeEnd`.  Returns the exit status: the program's, or one of the
  // kStatus values after a message.
  int Run(std::uint16_t entry, std::uint16_t codeEnd);

 private:
  static void OnInterrupt(uc_struct* uc, std::uint32_t intno, void* user);
  static void OnInstruction(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static std::uint32_t OnIn(uc_struct* uc, std::uint32_t port, int size, void* user);
  static void OnOut(uc_struct* uc, std::uint32_t port, int size, std::uint32_t value, void* user);
  void Checkpoint();
  void StartPorts();
  static void OnStrayCode(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static void OnFrameAllocation(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  void Report(std::uint16_t ip, std::uint16_t sp, const std::string& message) const;

  uc_struct* uc_ = nullptr;
  const EmulatorOptions& options_;
  std::vector<ServiceTable> interrupts_;
  std::uint32_t vectors_[256] = {};
  Clock clock_;
  std::uint64_t instructions_ = 0;
  std::uint64_t nextCheckpoint_ = 0;  // instructions_ at which Checkpoint runs
  bool limitReached_ = false;
  void (*tickHandler_)(Machine&) = nullptr;
  bool exited_ = false;
  int status_ = 0;
  bool faulted_ = false;
  std::string fault_;  // message after "vktrun: "
  int faultStatus_ = 0;
  std::uint16_t faultIp_ = 0, faultSp_ = 0;  // where, for naming the place
  std::unordered_map<std::type_index, std::unique_ptr<AreaState>> areas_;
};

// A number in `digits` hexadecimal digits, upper case.
std::string Hex(unsigned value, int digits);

// The limits of a process that runs the machine (see EmulatorOptions): at
// the CPU time limit the emulation stops and names the place.
void LimitEmulatorProcess(const EmulatorOptions& options);

}  // namespace vktrun
