// The machine a DOS program runs on: the first megabyte of a PC in the
// unicorn 8086 emulator, the processor loop that runs it, and the one small
// interface through which the DOS and BIOS services read and write its
// registers and memory.  Each service is a row of a table (ServiceRow) in
// the file of its area; an interrupt goes through the vector table to the
// table that serves it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "run/host/status.h"
#include "run/machine/clock.h"
#include "run/machine/faultsite.h"

struct uc_struct;  // the unicorn engine (uc_engine)

namespace vktrun {

// The memory: the first megabyte as a PC with a colour text display has
// it.  Conventional memory (the vector table, the BIOS data area, DOS and
// the program) up to A0000h, video memory up to C0000h, then the ROM area,
// which the program can read and run but not write.
constexpr std::uint64_t kConventionalEnd = 0xA0000;
constexpr std::uint64_t kVideoEnd = 0xC0000;
constexpr std::uint64_t kMemoryEnd = 0x100000;
// The program's segment (its PSP), and its 64 KB.
constexpr std::uint16_t kSegment = 0x1000;
constexpr std::uint64_t kBase = std::uint64_t{kSegment} << 4;
constexpr std::uint64_t kSize = 0x10000;
// The machine's interrupt handlers: a `retf 2` in the ROM for each vector
// (kStubSize bytes apart); the processor loop serves the interrupt when
// execution reaches it, and the return keeps the flags the service left.
// The vector table points at them at the start.
constexpr std::uint16_t kStubSegment = 0xF000;
constexpr std::uint16_t kStubOffset = 0x1000;
constexpr std::uint64_t kStubBase = (std::uint64_t{kStubSegment} << 4) + kStubOffset;
constexpr unsigned kStubSize = 3;
// After the stubs, the machine's handlers that are code: the timer's
// (int 8: the count, int 1Ch, the end of interrupt) and the call of int 23h
// for Ctrl-C, which looks at how the program's handler returned.
constexpr std::uint16_t kRomCodeOffset = kStubOffset + 256 * kStubSize;
constexpr std::uint16_t kTimerCodeOffset = kRomCodeOffset;
constexpr std::uint16_t kCtrlCCodeOffset = kRomCodeOffset + 9;
constexpr std::uint16_t kCtrlCReturnOffset = kCtrlCCodeOffset + 2;
constexpr std::uint64_t kRomCodeEnd = (std::uint64_t{kStubSegment} << 4) + kCtrlCReturnOffset + 1;
// The status of a run that Ctrl-C ended, as a shell reports a process
// that SIGINT ended.
constexpr int kStatusCtrlC = 130;

constexpr std::uint64_t kDefaultInstructionLimit = 500000000;  // 0: no limit
// How often the processor loop looks at the clock for a timer tick.
constexpr std::uint64_t kTimerCheckInstructions = 1024;
// Host work (Machine::HostWork): how often at most, and how long output
// waits unflushed at most while the program runs on.
constexpr std::int64_t kHostWorkNs = 20000000;
constexpr std::int64_t kFlushNs = 100000000;
// A DOS call is host work that the instruction count does not weigh (one
// write of 32 000 bytes is a few dozen instructions), so the emulator's
// process has limits of its own: CPU time and the size of any file it
// writes, its standard output included.  0: no limit.
constexpr std::uint64_t kDefaultCpuSeconds = 600;
constexpr std::uint64_t kDefaultFileBytes = std::uint64_t{1} << 30;

class Machine;
struct EmulatorOptions;

// The debugger's hold on a run (run/debug).  WantStop is asked from the
// emulator's code hooks, before the instruction at `ip` (an offset in the
// code's segment) runs: at the addresses given to Machine::WatchCode, or
// at every instruction of the program's code while it steps.  Stopped runs
// between two instructions, with the emulation at rest: at the start, after
// WantStop said yes, after Ctrl-C and at a fault (with its message); false
// ends the run (the program killed).  Session is the whole debugging
// session in the emulator's process: it calls `run` for each run of the
// program it starts and returns vktrun's exit status.
class RunDebugger {
 public:
  enum class Stop { Start, Break, Trap, Interrupt, Fault };
  virtual int Session(const std::function<int(const EmulatorOptions&)>& run) = 0;
  virtual bool WantStop(Machine& m, std::uint16_t ip) = 0;
  virtual bool Stopped(Machine& m, Stop why, const std::string& message) = 0;
  // Asked at the processor loop's checkpoints while the program runs: true
  // stops it there (Stopped with Stop::Break), as a pause that a debugger
  // reading requests during the run (vktrun --dap) asks for.
  virtual bool PauseWanted() { return false; }

 protected:
  ~RunDebugger() = default;
};

// Counts the program's code as it runs (vktrun --coverage and --profile,
// run/debug/counter.h), by the blocks the emulator translates rather than
// by instruction, so that counting costs a call per block.  Block is asked
// before a block of the program's code runs (the offset of its first byte
// in the code's segment and its length in bytes); Stopped when the
// emulation comes to rest before the instruction at `offset`, which tells
// a block cut short (by an interrupt taken between two of its
// instructions, or a fault) from one that ran whole; Finish once after the
// run, in the emulator's process, to write the counts out.
class RunCounter {
 public:
  virtual void Block(Machine& m, std::uint16_t offset, std::uint32_t size) = 0;
  virtual void Stopped(std::uint16_t offset) = 0;
  virtual void Finish() = 0;

 protected:
  ~RunCounter() = default;
};

struct EmulatorOptions {
  std::uint64_t instructionLimit = kDefaultInstructionLimit;
  // Limits of the process that RunComImageIsolated starts (0: none).
  std::uint64_t cpuSeconds = kDefaultCpuSeconds;
  std::uint64_t fileBytes = kDefaultFileBytes;
  // The DOS command tail (the text after the program name, at most 126
  // bytes), as the program sees it at PSP:81h.
  std::string commandTail;
  // The paragraph after the program's memory (PSP word 02h): DOS gives a
  // .COM program the largest free block, up to A000h.  It may give less
  // than the whole segment, and the start-up must notice.
  std::uint16_t memoryEnd = 0xA000;
  // The environment's variables (NAME=VALUE) and the program's full DOS
  // path, which DOS 3 and later write after them.
  std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "PROMPT=$P$G"};
  std::string programPath = "C:\\PROGRAM.COM";
  int inFd = 0;                 // standard input of the program
  // The directory whose files the program may use (int 21h 3Ch-42h): its
  // current directory.  Empty: the directory vktrun runs in.
  std::string fileRoot;
  std::FILE* out = stdout;      // its standard output
  std::FILE* err = stderr;      // its standard error and our fault messages
  // The offset, in the stack's segment, of the run-time library's word
  // that holds the heap's top (the heap grows up to it, the stack down
  // towards it); 0: unknown, a program without our library, and the stack
  // goes unchecked.
  std::uint16_t heapTopAt = 0;
  // Addresses of instructions that allocate stack (`sub sp,N` and a
  // function's `push bp`): before each runs, the stack pointer it leaves
  // must stay at or above the heap's top.  A large frame would otherwise
  // put its locals in the heap, and a recursion without end would run
  // through it; this reports a stack overflow at the allocation instead.
  // The processor loop's checkpoint looks at the stack pointer as well.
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
  // Files that get the final text screen when the run ends (bios/video.cpp):
  // its characters as lines of text and its attribute bytes in
  // hexadecimal; "": none.  `screenText` converts each line from the
  // program's code page (to UTF-8 for --utf8); unset: the bytes as they are.
  std::string screenFile, screenAttrsFile;
  std::function<std::string(const std::string&)> screenText;
  // Keys in the keyboard's buffer before the program starts (--keys), as
  // scan code and character words (keyboard.h).
  std::vector<std::uint16_t> keys;
  // The text each character code is shown as on a terminal (the screen
  // drawn there, bios/video.cpp); unset: the code page's bytes themselves.
  std::function<std::string(const std::string&)> terminalText;
  // A run under the debugger: it stops where the debugger wants and
  // Ctrl-C comes back to it instead of taking int 23h.
  RunDebugger* debugger = nullptr;
  // A run whose code is counted (RunCounter); null: none.
  RunCounter* counter = nullptr;
  // vktrun --check: a write to the first kNullGuardBytes of the data's
  // segment ends the run as a write through a null pointer (their 4 KB
  // page is write-protected).  The data's
  // segment is SS at the start: the PSP in the .COM form (int 20h and the
  // memory size, which no program writes), DGROUP in the .EXE form (a copy
  // of the PSP, whose first bytes the start-up leaves alone under --check).
  bool checkNullWrites = false;
  // vktrun --check: a read of a local variable that the program has not
  // written since its frame was allocated ends the run.  Each record names
  // a local that a frame allocation (an offset of frameAllocations) brings
  // into being, by its offset from BP there (`stackFloor`: the end of
  // the data's segment's fixed data).  A store to a byte of a local counts
  // for its whole word.
  struct CheckedLocal {
    std::uint16_t allocation = 0;
    std::int16_t offset = 0;
    std::string name;
    bool array = false;  // the pointer to a local array's block
  };
  std::vector<CheckedLocal> checkedLocals;  // ascending by allocation
  std::uint16_t stackFloor = 0;
  // vktrun --check: bytes of the data's segment around its arrays that no
  // valid access reaches (the translation's guards), filled with a pattern
  // from the program's first frame on; a store found to have changed one
  // ends the run as a pointer run off an array.  Ascending by offset, each
  // with the arrays that end at it and begin after it ("" for none).
  struct ArrayGuard {
    std::uint16_t offset = 0, size = 0;
    std::string before, after;
  };
  std::vector<ArrayGuard> arrayGuards;
  // vktrun --check: the indexes into arrays that the translation checks.
  // Each check (at `at` in the code's segment) jumps to its stop when the
  // index lies outside the array (its block at `block` in the data's
  // segment, `bytes` long); the index is BX or a constant.  Ascending by
  // stop.
  struct IndexCheck {
    std::uint16_t at = 0, stop = 0, block = 0, bytes = 0;
    std::string name;
    bool write = false, byRegister = false;
    std::uint16_t constant = 0;
  };
  std::vector<IndexCheck> indexChecks;
};

constexpr unsigned kNullGuardBytes = 16;

// The 16-bit registers the services use.
enum class Reg { AX, BX, CX, DX, SI, DI, BP, SP, IP, CS, DS, ES, SS };

class Machine;

// Where the program lies, for the processor loop: its PSP's segment, the
// segment of its code (CS at the start; the line map's offsets and the frame
// allocations count from it), the first instruction, and the linear
// addresses between which its code lies (code elsewhere is a jump outside
// the program, except the PSP's int 20h and int 21h entries and the
// machine's handlers).
struct ProgramLayout {
  std::uint16_t psp = kSegment;
  std::uint16_t code = kSegment;
  std::uint16_t ip = 0x100;
  std::uint64_t codeStart = 0, codeEnd = 0;
};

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
  void SetZero(bool zero);
  // The flags word (the debugger shows it).
  std::uint16_t Flags() const;

  // Memory.  Load puts bytes at an offset of the segment before the run.
  void Load(std::uint16_t offset, const unsigned char* data, std::size_t n);
  // The address of the buffer DS:DX of `count` bytes; false after a fault
  // when it does not lie in memory that a program may read and write
  // (conventional and video memory).
  bool BufferAddress(std::uint16_t count, std::uint64_t& address);
  // The same for a buffer at segment:offset (ES:DI, the DTA).
  bool BufferAt(std::uint16_t segment, std::uint16_t offset, std::uint16_t count, std::uint64_t& address);
  // One byte at an address; false outside the first megabyte.
  bool ReadByte(std::uint64_t address, unsigned char& byte) const;
  // A word at an address of the first megabyte, and one written there as a
  // service writes the program's memory.
  std::uint16_t Word(std::uint64_t address) const;
  void SetWord(std::uint64_t address, std::uint16_t value);
  // Calls `before` ahead of every interrupt the machine serves: memory
  // that the BIOS keeps current (the tick count) is brought up to date.
  // (The emulator's read hooks would do it on every read, but in 16-bit
  // mode they break far returns.)
  void BeforeServices(void (*before)(Machine&)) { beforeServices_.push_back(before); }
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
  // The interrupt vectors in the table at 0000:0000 (segment << 16 |
  // offset), as DOS functions 25h and 35h set and read them.  `int n` goes
  // through the table: to the program's handler when it set one, to the
  // service tables when the vector still points at the machine's handler
  // (also when a program's handler passes the call on to it).  The
  // processor's own traps (0 and 3) stay the machine's, wherever the
  // vector points: it can say where a division overflowed.
  std::uint32_t Vector(std::uint8_t number) const;
  void SetVector(std::uint8_t number, std::uint32_t vector);
  // The machine's own handler of interrupt `number`.
  static constexpr std::uint32_t OwnVector(std::uint8_t number) {
    return (std::uint32_t{kStubSegment} << 16) | (kStubOffset + kStubSize * number);
  }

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
  // The tick comes as interrupt 8 between two instructions, as the
  // processor takes it: when its interrupt flag is set, the PIC does not
  // mask the timer and no earlier tick waits for its end of interrupt (a
  // write of 20h to port 20h).  While vectors 8 and 1Ch are both the
  // machine's, nothing would see the interrupt but the count, which the
  // machine then keeps without it.  The PIC's in-service bit
  // (ports.cpp):
  bool TimerInService();
  void SetTimerInService(bool inService);

  // Ctrl-C: SIGINT (CatchCtrlC) asks for int 23h, which the machine calls
  // through the vector table at the next instruction boundary (a console
  // read that waits is broken off: CtrlCBreaksCall).  The machine's own
  // int 23h ends the run with kStatusCtrlC (EndByCtrlC); a program's
  // handler that returns with iret, or with retf and carry clear, lets the
  // program go on, one that returns with retf and carry set ends it, as
  // DOS does.
  void EndByCtrlC();
  // A service that waits for the console calls this when its wait was
  // interrupted: true when it must give up the call because Ctrl-C came
  // (the run ends, or the call starts again after the program's int 23h
  // handler, as DOS starts it again); false: go on waiting (int 23h comes
  // after the call).
  bool CtrlCBreaksCall();

  // Host work that goes by the host's clock, at the checkpoints and at the
  // end of each service, at most every kHostWorkNs: standard output is
  // flushed when something written has waited kFlushNs unflushed (a file
  // or pipe sees the output of a program that runs long), and each `work`
  // added runs (the screen drawn on a terminal, bios/video.cpp).  A service
  // about to wait for input calls BeforeWait, which does all of it at once
  // (`now` true).
  void AddHostWork(void (*work)(Machine&, bool now)) { hostWork_.push_back(work); }
  void HostWork(bool now);
  void BeforeWait() { HostWork(true); }
  // Runs `end` when the run ends, however it ends (exit, fault, limit,
  // signal), before the fault's message: the terminal is put back first.
  void AtRunEnd(void (*end)(Machine&)) { atEnd_.push_back(end); }
  // Takes the console output of WriteOut when it returns true (the screen
  // shown on the terminal writes it through the BIOS teletype).
  using ConsoleScreen = bool (*)(Machine&, Stream, const unsigned char*, std::size_t);
  void SetConsoleScreen(ConsoleScreen screen) { consoleScreen_ = screen; }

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
  int Run(const ProgramLayout& layout);

  // For the debugger, between two runs of the emulation: the code offsets
  // where WantStop is asked (replacing the last set), and whether it is
  // asked at every instruction of the program's code.  Without either the
  // program runs with no hook of the debugger's.
  void WatchCode(const std::vector<std::uint16_t>& offsets, bool everyInstruction);
  std::uint64_t CodeStart() const { return std::uint64_t{layout_.code} << 4; }
  // True when the run ended because the debugger killed the program.
  bool Killed() const { return killed_; }
  // The breakpoint interrupt (int 3, mox -t): under the debugger the
  // program stops after it.
  void DebugTrap() { debugTrap_ = options_.debugger != nullptr; }

 private:
  static void OnInterrupt(uc_struct* uc, std::uint32_t intno, void* user);
  void Interrupt(std::uint32_t intno);
  // While a service runs, a signal (Ctrl-C, the host's timer) does not
  // stop the emulation; the service's end takes what it asks for.
  static void InService(bool on);
  void AttendAfterService();
  static void OnBlock(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  std::uint32_t BlockInstructions(std::uint64_t address, std::uint32_t size);
  static std::uint32_t OnIn(uc_struct* uc, std::uint32_t port, int size, void* user);
  static void OnOut(uc_struct* uc, std::uint32_t port, int size, std::uint32_t value, void* user);
  bool Checkpoint(std::uint32_t block);
  // False, after a stack overflow fault at `ip`, when the stack pointer
  // `sp` lies below the heap's top.
  bool StackAboveHeap(std::uint16_t sp, std::uint16_t ip);
  void StartPorts();
  static void OnStrayCode(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static void OnFrameAllocation(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static void OnOwnHandler(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static void OnCtrlCReturn(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  // Interrupts from outside the program (the timer, Ctrl-C): true when one
  // waits and can be taken now; Take enters it.
  bool InterruptWaiting();
  void TakeInterrupt();
  // Enters the handler at `vector` as the processor does: flags, CS and
  // IP pushed, IF and TF cleared.
  void EnterHandler(std::uint32_t vector);
  void WriteRomCode();
  // Serves interrupt `number` with the tables (the machine's handler).
  void Serve(std::uint8_t number);
  void SetFlags(std::uint16_t flags);
  void Report(std::uint16_t ip, std::uint16_t sp, const std::string& message) const;
  static void OnDebugCode(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static void OnCountedBlock(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  // Tells the counter where the emulation came to rest (RunCounter::Stopped).
  void CountStop(std::uint16_t ip);
  // Shows the debugger a fault before it is reported.
  void DebugFault(std::uint16_t ip, std::uint16_t sp, const std::string& message);
  std::string FaultPlace(std::uint16_t ip, std::uint16_t sp) const;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> debugHookRanges_;
  std::vector<std::size_t> debugHooks_;
  bool debugStop_ = false, debugTrap_ = false, killed_ = false;
  // On resuming, the instruction the program stopped before runs first:
  // its address and how many of the debugger's hooks are yet to pass it.
  std::uint64_t debugSkip_ = ~std::uint64_t{0};
  int debugSkipHooks_ = 0;

  uc_struct* uc_ = nullptr;
  unsigned char* ram_ = nullptr;  // memory below kVideoEnd, the emulator's RAM
  const EmulatorOptions& options_;
  std::vector<ServiceTable> interrupts_;
  std::vector<void (*)(Machine&)> beforeServices_;
  // While a service runs from the machine's handler: the place it was
  // called from (the return address), which its messages name.
  bool fromHandler_ = false;
  std::uint16_t callerCs_ = 0, callerIp_ = 0;
  Clock clock_;
  std::uint64_t instructions_ = 0;
  std::uint64_t nextCheckpoint_ = 0;  // instructions_ at which Checkpoint runs
  // The instructions of each translated block, by its address and size
  // (the emulator's own count, asked once per block and kept here).
  struct BlockCount {
    std::uint64_t address = ~std::uint64_t{0};
    std::uint32_t size = 0, count = 0;
  };
  static constexpr std::size_t kBlockCounts = 4096;
  std::unique_ptr<BlockCount[]> blockCounts_;
  BlockCount lastBlock_;
  bool limitReached_ = false;
  void (*tickHandler_)(Machine&) = nullptr;
  bool counting_ = false;        // the instructions are counted (OnBlock)
  bool stackChecksHere_ = false;  // OnBlock also makes the stack's checks (--check)
  bool tickRequested_ = false;   // the timer's request, not yet taken
  bool stoppedForInterrupt_ = false;
  std::uint16_t ctrlCSp_ = 0;    // SP in the Ctrl-C frame, before int 23h
  bool exited_ = false;
  int status_ = 0;
  bool faulted_ = false;
  std::string fault_;  // message after "vktrun: "
  int faultStatus_ = 0;
  std::uint16_t faultIp_ = 0, faultSp_ = 0;  // where, for naming the place
  std::unordered_map<std::type_index, std::unique_ptr<AreaState>> areas_;
  ProgramLayout layout_;
  std::vector<void (*)(Machine&, bool)> hostWork_;
  std::vector<void (*)(Machine&)> atEnd_;
  void WatchNullPage();
  static bool OnNullWrite(uc_struct* uc, int type, std::uint64_t address, int size, std::int64_t value, void* user);
  std::uint16_t nullGuardSegment_ = 0;  // the data's segment under checkNullWrites
  int nullWrite_ = -1;                   // the offset a write through a null pointer stored to
  std::uint64_t nullWriteAddress_ = 0;
  std::string NullWriteMessage(std::uint16_t ip) const;
  std::uint16_t StoreAt(std::uint16_t from, std::uint64_t address) const;
  // The checked locals' words not written since their frame's allocation,
  // by word of the stack's segment: the index in checkedLocals plus one; 0
  // for every other word.
  std::vector<std::uint32_t> unwritten_;
  // The pointer words of the frames' local arrays, by word of the stack's
  // segment (the index in checkedLocals plus one; 0 for every other word),
  // the value last stored into each by the array's name and whether that
  // value is known yet (0: not yet, 1: stored by a block that ran, read at
  // the next block's start, 2: known).  Each array's block lies just below
  // its pointer: the pointer changed by another store is an index past the
  // block's end.  liveArrays_ holds the words of the live frames, deepest
  // last; pendingArrays_ the words whose value is read at the next block.
  std::vector<std::uint32_t> arrayPointer_;
  std::vector<std::uint8_t> arrayPointerSet_;
  std::vector<std::uint16_t> arrayPointerValue_;
  std::vector<std::uint16_t> liveArrays_, pendingArrays_;
  // The frame allocations that marked locals, from SP after to SP before,
  // deepest last: a frame's marks go when the stack pointer rises above it.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> liveFrames_;
  // The accesses of each translated block of the program's code to its
  // frame ([BP+n], decoded once per block, stackcheck.cpp), in order.  A
  // frame allocation or a change of BP ends the part walked at the block's
  // start; OnFrameAllocation walks the part after its allocation.
  struct StackAccess {
    std::uint16_t ip = 0;
    std::int16_t offset = 0;
    std::uint8_t size = 0;
    std::uint8_t kind = 0;  // kStackRead | kStackWrite | kStackAddress, or kStackStop or kStackAllocation alone
  };
  static constexpr std::uint8_t kStackRead = 1, kStackWrite = 2, kStackAddress = 4, kStackStop = 8,
                                  kStackAllocation = 16;
  struct StackBlock {
    std::uint64_t address = ~std::uint64_t{0};
    std::uint32_t size = 0;
    std::vector<StackAccess> accesses;
    // The words the block reads and writes (or takes the address of) below
    // BP, each as bit (-offset / 2) % 64 (OffsetBit); whether it writes an
    // array's pointer by its offset; whether it lets the stack pointer
    // rise (a frame may end).
    std::uint64_t reads = 0, writes = 0;
    bool arrayWrite = false, releases = false;
    bool changesBp = false;  // BP differs after the block
  };
  static std::uint64_t OffsetBit(long offset) { return std::uint64_t{1} << ((-offset >> 1) & 63); }
  // The bits of the unwritten locals' offsets, and of the local arrays'
  // pointers' (OffsetBit): a block that touches none of them changes
  // nothing and is not walked.
  std::uint64_t unwrittenBits_ = 0, arrayBits_ = 0;
  bool framesMayEnd_ = false;  // the last block walked let the stack pointer rise
  static constexpr std::size_t kStackBlocks = 4096;
  std::vector<StackBlock> stackBlocks_;
  static std::size_t StackBlockSlot(std::uint64_t address) { return (address ^ (address >> 12)) & (kStackBlocks - 1); }
  std::uint64_t currentBlock_ = ~std::uint64_t{0}, previousBlock_ = ~std::uint64_t{0};
  std::uint32_t currentBlockSize_ = 0, previousBlockSize_ = 0;
  // The words of unwritten_ that are not 0: with none and no live array a
  // block's accesses change nothing and are not walked.
  std::size_t unwrittenCount_ = 0;
  // Each unwritten word's bit in unwrittenBits_, and how many unwritten
  // words have each bit: a bit goes when its last word is written, so that
  // a local written early does not send every later block of its function
  // down the walk while another stays unwritten.
  std::vector<std::uint8_t> unwrittenBit_;
  std::uint32_t bitUsers_[64] = {};
  void MarkUnwritten(std::size_t word, std::uint32_t local, long offset) {
    ClearUnwritten(word);
    ++unwrittenCount_;
    unwritten_[word] = local;
    const auto bit = static_cast<std::uint8_t>((-offset >> 1) & 63);
    unwrittenBit_[word] = bit;
    if (bitUsers_[bit]++ == 0) unwrittenBits_ |= std::uint64_t{1} << bit;
  }
  void ClearUnwritten(std::size_t word) {
    if (unwritten_[word] != 0) {
      unwritten_[word] = 0;
      --unwrittenCount_;
      const std::uint8_t bit = unwrittenBit_[word];
      if (--bitUsers_[bit] == 0) unwrittenBits_ &= ~(std::uint64_t{1} << bit);
    }
  }
  // BP as the stack's checks last read it; BP changes only in the blocks
  // that write it (a frame's set-up and end) and through Set.
  long stackBp_ = 0;
  bool stackBpKnown_ = false;
  long StackBp() {
    if (!stackBpKnown_) {
      stackBp_ = Get(Reg::BP);
      stackBpKnown_ = true;
    }
    return stackBp_;
  }
  void EndFrames(std::uint16_t sp);
  std::size_t decoder_ = 0;  // capstone's handle, opened at the first block
  const StackBlock& DecodeStackBlock(std::uint64_t address, std::uint32_t size);
  void WalkStack(const StackBlock& block, std::size_t from, long bp);
  bool LocalStillUnwritten(std::uint32_t local, std::size_t word, long bp) const;
  void ArrayPointerChanged(std::size_t word, std::uint64_t blockStart);
  void CloseStackDecoder();
  static void OnStackBlock(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  std::uint16_t stackSegment_ = 0;  // SS at the start: the data's segment and the stack's
  // The guards beside the arrays are watched from the program's first
  // frame on: the start-up zeroes them with the rest of the data.
  bool guardsArmed_ = false;
  void MarkLocals(std::uint16_t allocation, std::uint16_t from, std::uint16_t to);
  void ArmGuards();
  bool GuardsIntact();  // false after the fault of a guard found changed
  void WatchIndexStops();
  static void OnIndexStop(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  ConsoleScreen consoleScreen_ = nullptr;
  bool outPending_ = false;        // written to standard output since its last flush
  bool errMidLine_ = false;        // the program's last byte on standard error ended no line
  std::int64_t lastFlushNs_ = 0;   // the host's monotonic clock then
  std::int64_t nextHostWorkNs_ = 0;
  std::uint64_t CodeBase() const { return std::uint64_t{layout_.code} << 4; }
};

// A number in `digits` hexadecimal digits, upper case.
std::string Hex(unsigned value, int digits);

// The limits of a process that runs the machine (see EmulatorOptions): at
// the CPU time limit the emulation stops and names the place.
void LimitEmulatorProcess(const EmulatorOptions& options);
// In the process that runs the machine: SIGINT becomes the program's
// Ctrl-C (see Machine::EndByCtrlC) instead of ending the process.
// CtrlCReceived: a Ctrl-C came during the run.
void CatchCtrlC();
bool CtrlCReceived();
// In the same process: SIGTERM, SIGHUP and SIGQUIT stop the run at the
// next instruction or at the end of the service that runs (a console read
// that waits is broken off); Run then returns 128 + the signal, with the
// program's output flushed, and StopSignalReceived names the signal (0:
// none came), by which the process should then die.
void CatchStopSignals();
int StopSignalReceived();

}  // namespace vktrun
