// The processor loop on unicorn: the program's segment, the hooks that
// watch the run (interrupts, code outside the program, frame allocations),
// the limits, and the report of how the run ended.
#include "run/machine/machine.h"

#include <unicorn/unicorn.h>
#include <capstone.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vktrun {
namespace {

// The emulation that runs in this process, for the CPU time limit's signal
// handler: it asks the emulator to stop (which only sets flags, as a signal
// handler may) and notes why.
uc_engine* volatile gRunning = nullptr;
volatile std::sig_atomic_t gCpuTimeUp = 0;

extern "C" void OnCpuTimeUp(int) {
  gCpuTimeUp = 1;
  uc_engine* uc = gRunning;
  if (uc != nullptr) uc_emu_stop(uc);
}

// Ctrl-C stops the emulation between two instructions; the processor loop
// then takes int 23h and goes on.
volatile std::sig_atomic_t gCtrlC = 0;
volatile std::sig_atomic_t gCtrlCReceived = 0;
volatile std::sig_atomic_t gAttention = 0;
// A service runs: a stop asked for now could leave the emulator's
// instruction pointer behind the place the service returns to, so the
// service's end looks at gCtrlC instead (Machine::OnInterrupt).  (For the
// same reason a run without the instruction count takes timer ticks only
// there, not from a host timer that would stop it at any moment.)
volatile std::sig_atomic_t gInService = 0;

void AskToStop() {
  gAttention = 1;
  uc_engine* uc = gRunning;
  if (uc != nullptr && !gInService) uc_emu_stop(uc);
}

extern "C" void OnCtrlC(int) {
  gCtrlC = 1;
  gCtrlCReceived = 1;
  AskToStop();
}

// SIGTERM, SIGHUP or SIGQUIT (vktrun passes them on): the run stops at the
// next instruction boundary, or at the end of the service that runs, so
// that the output still buffered reaches its file or pipe before the
// process dies of the signal.  The handler is taken once: a second signal
// ends the process at once (a write that waits for a reader that does not
// read would otherwise keep it).
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnEmulatorStop(int sig) {
  gStopSignal = sig;
  AskToStop();
}


bool InRomCode(std::uint16_t cs, std::uint16_t ip) {
  std::uint64_t at = (std::uint64_t{cs} << 4) + ip;
  return at >= kStubBase && at < kRomCodeEnd;
}

// Sets a limit of this process, never above what it is: a tighter limit
// that vktrun was started under stays.  (RLIM_INFINITY is rlim_t's largest
// value.)
void LowerLimit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit now {};
  if (getrlimit(resource, &now) != 0) return;
  hard = std::min(hard, now.rlim_max);
  soft = std::min({soft, now.rlim_cur, hard});
  struct rlimit want = {soft, hard};
  setrlimit(resource, &want);
}

}  // namespace

// unicorn 2.1 keeps one small list per engine (made when the first memory
// is mapped) after uc_close; a sanitizer build that runs machines in its
// own process (the unit tests, the fuzzers) would report it at exit.  The
// library has no frame pointers, so the report's stack ends at the list's
// allocation (g_array_new, unicorn's own copy of glib's).
#if defined(__SANITIZE_ADDRESS__)
#define VKT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VKT_LEAK_CHECKED 1
#endif
#endif
#ifdef VKT_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:g_array_new\n"; }
#endif

Machine::Machine(const EmulatorOptions& options) : options_(options), clock_(options.fixedClock) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) return;
  // Conventional and video memory are a buffer of ours that the emulator
  // uses as its RAM: the services and the hooks read it directly instead of
  // through the emulator's memory lookup (several hundred instructions a
  // read), which a check at every function's entry would pay on each call.
  ram_ = static_cast<unsigned char*>(std::aligned_alloc(0x1000, kVideoEnd));
  if (ram_ == nullptr || uc_mem_map_ptr(uc, 0, kVideoEnd, UC_PROT_ALL, ram_) != UC_ERR_OK) {
    uc_close(uc);
    return;
  }
  uc_ = uc;
  uc_mem_map(uc, kVideoEnd, kMemoryEnd - kVideoEnd, UC_PROT_READ | UC_PROT_EXEC);
  // The machine's handlers, and every vector pointing at its own.
  std::vector<unsigned char> stubs;
  for (int n = 0; n < 256; ++n) stubs.insert(stubs.end(), {0xCA, 0x02, 0x00});
  uc_mem_write(uc, kStubBase, stubs.data(), stubs.size());
  for (unsigned n = 0; n < 256; ++n) SetVector(static_cast<std::uint8_t>(n), OwnVector(static_cast<std::uint8_t>(n)));
  WriteRomCode();
  // DOS starts a program with interrupts on.
  SetFlags(0x0202);
}

Machine::~Machine() {
  if (uc_ != nullptr) uc_close(uc_);
  CloseStackDecoder();
  std::free(ram_);
}

// The hooks and what each costs.  The emulator translates the program
// into blocks (straight runs of code up to a jump, at most a page) and
// calls a hook from the translated code only where one is asked for:
//   - UC_HOOK_BLOCK on all code (OnBlock): the count of instructions, the
//     instruction limit, the timer, Ctrl-C and the host's work.  One call
//     per block, about a tenth of a call per instruction; the block's
//     instruction count is the emulator's own, asked once per block.
//   - UC_HOOK_CODE on single addresses (frame allocations, the machine's
//     handlers, the Ctrl-C return) and on the ranges outside the program
//     (stray code), and under --check on the runs of the index checks'
//     stops (OnIndexStop), which only a bad index reaches: code elsewhere
//     runs without a call.
//   - UC_HOOK_INTR for every interrupt: the services.
//   - The debugger's UC_HOOK_CODE (WatchCode), only under --debug.
//   - Under --check the checks on locals and local arrays before each
//     block of the program's code (OnStackBlock, stackcheck.cpp, called
//     from OnBlock, or its own UC_HOOK_BLOCK when nothing is counted),
//     from each block's accesses to its frame decoded once.  While
//     no local is unwritten and no local array is live it only notes the
//     block.
//   - No memory hook on the hot path: the screen compares video memory at
//     the host's work instead of watching writes.  Under --check the null
//     pointer's page is write-protected instead (UC_HOOK_MEM_WRITE_PROT,
//     OnNullWrite, called only for stores into that page), which costs
//     the other pages nothing; the guards beside the global arrays hold a
//     pattern that the checkpoints and the services look at
//     (GuardsIntact), and an index into a known array is checked by the
//     translation's code at the access.  Any memory hook would send every
//     load and store, on any page, down the emulator's slow path (the
//     sieve at about a fifteenth of its speed), so --check has none: the
//     sieve runs at about 0.6 of its speed under it (tools/checkbench.sh).
// A hook that wants an instruction-exact stop (the debugger's) adds its
// own UC_HOOK_CODE on the addresses it needs; a count by blocks stops at
// a block's start.

// Before every block: the count that the clock and the instruction limit go
// by, the block's instructions counted as it starts.  (The emulator's own
// count is a hook on every instruction.)  The rest waits for the next
// checkpoint, which may stop the run before the block.
void Machine::OnBlock(uc_struct*, std::uint64_t address, std::uint32_t size, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  // (A loop's block follows itself: the last block's count is at hand.)
  std::uint32_t n = address == m.lastBlock_.address && size == m.lastBlock_.size ? m.lastBlock_.count
                                                                                  : m.BlockInstructions(address, size);
  if (m.instructions_ + n >= m.nextCheckpoint_ && m.Checkpoint(n)) return;
  m.instructions_ += n;
  // (--check) The stack's checks share this call: a second block hook
  // would cost a second call before every block.
  if (m.stackChecksHere_ && address >= m.layout_.codeStart && address < m.layout_.codeEnd)
    OnStackBlock(nullptr, address, size, user);
}

std::uint32_t Machine::BlockInstructions(std::uint64_t address, std::uint32_t size) {
  BlockCount& b = blockCounts_[(address ^ (address >> 12)) & (kBlockCounts - 1)];
  if (b.address != address || b.size != size) {
    uc_tb tb {};
    std::uint32_t count = 1;
    if (uc_ctl_request_cache(uc_, address, &tb) == UC_ERR_OK && tb.icount != 0) count = tb.icount;
    b = {address, size, count};
  }
  lastBlock_ = b;
  return b.count;
}

// The instruction limit (the block about to run would pass it: the run
// stops at the block's start, the same place every run), the stack (for
// code that moves it without a frame allocation that is watched), the
// timer and Ctrl-C.  An interrupt is taken by the processor loop (Run),
// which stops the emulation for it before this block.  True when the
// emulation stops before the block, which is then counted when it runs.
bool Machine::Checkpoint(std::uint32_t block) {
  std::uint64_t limit = options_.instructionLimit;
  if (limit != 0 && instructions_ + block > limit) {
    limitReached_ = true;
    uc_emu_stop(uc_);
    return true;
  }
  if (options_.heapTopAt != 0 && !StackAboveHeap(Get(Reg::SP), Get(Reg::IP))) return true;
  if (guardsArmed_ && !GuardsIntact()) return true;
  nextCheckpoint_ = instructions_ + block + kTimerCheckInstructions;
  if (limit != 0 && nextCheckpoint_ > limit) nextCheckpoint_ = limit;
  if (TimerTickDue()) {
    if (tickHandler_ != nullptr) tickHandler_(*this);
    tickRequested_ = true;
  }
  if ((tickRequested_ || gCtrlC) && InterruptWaiting()) {
    stoppedForInterrupt_ = true;
    uc_emu_stop(uc_);
    return true;
  }
  if (options_.debugger != nullptr && !InRomCode(Get(Reg::CS), Get(Reg::IP)) && options_.debugger->PauseWanted()) {
    debugStop_ = true;
    uc_emu_stop(uc_);
    return true;
  }
  HostWork(false);
  return faulted_ || exited_;
}

// Nothing is taken inside the machine's own code (a stub whose service
// has run but whose return has not).  Ctrl-C does not wait for the
// interrupt flag: DOS calls int 23h from its own code.  A tick that only
// the machine's handlers would see is counted here, without a frame on
// the program's stack.
bool Machine::InterruptWaiting() {
  if (InRomCode(Get(Reg::CS), Get(Reg::IP))) return false;
  if (gCtrlC) return true;
  if (!tickRequested_) return false;
  if (Vector(8) == OwnVector(8) && Vector(0x1C) == OwnVector(0x1C)) {
    tickRequested_ = false;
    for (auto before : beforeServices_) before(*this);
    for (ServiceTable table : interrupts_)
      if (Call(table, 8)) break;
    return false;
  }
  constexpr std::uint16_t kInterruptFlag = 0x0200;
  return (Flags() & kInterruptFlag) && !TimerInService();
}

void Machine::TakeInterrupt() {
  if (gCtrlC) {
    gCtrlC = 0;
    EnterHandler((std::uint32_t{kStubSegment} << 16) | kCtrlCCodeOffset);
    ctrlCSp_ = Get(Reg::SP);
    return;
  }
  tickRequested_ = false;
  SetTimerInService(true);
  EnterHandler(Vector(8));
}

// A console read that waits is broken off by Ctrl-C.  With the machine's
// own int 23h the run ends at once; with the program's the call starts
// again after its handler returns, when it came from an `int` instruction
// of the program (from a handler that passes it on, the place of the call
// is unknown, and the read goes on).
bool Machine::CtrlCBreaksCall() {
  if (!gCtrlC) return false;
  if (Vector(0x23) == OwnVector(0x23)) {
    gCtrlC = 0;
    EndByCtrlC();
    return true;
  }
  if (fromHandler_) return false;
  std::uint16_t ip = static_cast<std::uint16_t>(Get(Reg::IP) - 2);
  unsigned char opcode = 0;
  if (!ReadByte((std::uint64_t{Get(Reg::CS)} << 4) + ip, opcode) || opcode != 0xCD) return false;
  Set(Reg::IP, ip);
  return true;
}

// Called only for instructions outside the program's code.
void Machine::OnStrayCode(uc_struct*, std::uint64_t, std::uint32_t, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  m.Fault(kStatusJumpOutside, "jump outside the program: execution reached " + m.Where());
}

// Execution reached the machine's handler of an interrupt: a program's
// handler passes the call on (a far jump or call to the vector it found).
// The service runs with the registers the program gave and names the place
// of the return address in its messages; the handler's `retf 2` then
// returns with the flags the service left, as DOS's handlers do.  The
// interrupt flag comes back as it was before the interrupt.
void Machine::OnOwnHandler(uc_struct*, std::uint64_t address, std::uint32_t, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  std::uint8_t number = static_cast<std::uint8_t>((address - kStubBase) / kStubSize);
  std::uint16_t sp = m.Get(Reg::SP);
  std::uint64_t stack = std::uint64_t{m.Get(Reg::SS)} << 4;
  m.callerIp_ = m.Word(stack + sp);
  m.callerCs_ = m.Word(stack + static_cast<std::uint16_t>(sp + 2));
  std::uint16_t saved = m.Word(stack + static_cast<std::uint16_t>(sp + 4));
  constexpr std::uint16_t kInterruptFlag = 0x0200;
  // (The timer's handler goes on in its code, interrupts off, to its iret.)
  if (number != 8)
    m.SetFlags(static_cast<std::uint16_t>((m.Flags() & ~kInterruptFlag) | (saved & kInterruptFlag)));
  m.fromHandler_ = true;
  InService(true);
  m.Serve(number);
  InService(false);
  m.fromHandler_ = false;
}

// The stack and the heap share the program's segment (the .EXE form's
// DGROUP): the heap grows up from the end of the data, the stack down from
// FFFEh.  A stack pointer below the heap's top (the run-time library's
// word at heapTopAt) has run into the heap.
bool Machine::StackAboveHeap(std::uint16_t sp, std::uint16_t ip) {
  std::uint64_t stack = std::uint64_t{Get(Reg::SS)} << 4;
  std::uint16_t top = Word(stack + options_.heapTopAt);
  if (sp >= top) return true;
  // The stack has what the program, its data and the heap leave of the
  // segment's 64 KB; no option gives it more.
  FaultAt(kStatusCpuFault,
          "stack overflow (the stack ran into the heap at " + Hex(Get(Reg::SS), 4) + ":" + Hex(top, 4) + "; it had " +
              std::to_string(0x10000 - top) + " bytes, what the program, its data and the heap leave of 64 KB) at " +
              Hex(layout_.code, 4) + ":" + Hex(ip, 4),
          ip);
  return false;
}

// Before an instruction that allocates stack (`sub sp,N`, which NASM
// writes as 83 EC ib or 81 EC iw, or `push bp` at a function's entry, 55):
// the stack pointer it leaves must stay above the heap.
void Machine::OnFrameAllocation(uc_struct*, std::uint64_t address, std::uint32_t, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  unsigned char code[4] = {};
  m.Read(address, code, sizeof code);
  long size = 0;
  if (code[0] == 0x55)
    size = 2;
  else if (code[1] != 0xEC)
    return;
  else if (code[0] == 0x83 && code[2] < 0x80)
    size = code[2];
  else if (code[0] == 0x81)
    size = code[2] | (code[3] << 8);
  else
    return;
  long sp = long{m.Get(Reg::SP)} - size;
  if (!m.guardsArmed_) m.ArmGuards();
  if (!m.unwritten_.empty() && sp >= 0)
    m.MarkLocals(static_cast<std::uint16_t>(address - m.CodeBase()), static_cast<std::uint16_t>(sp), m.Get(Reg::SP));
  m.StackAboveHeap(static_cast<std::uint16_t>(sp < 0 ? 0 : sp), static_cast<std::uint16_t>(address - m.CodeBase()));
  // (--check) The block's frame accesses after the allocation, in the
  // frame it made.
  if (!m.stackBlocks_.empty() && address >= m.currentBlock_ && address < m.currentBlock_ + m.currentBlockSize_) {
    const StackBlock& b = m.DecodeStackBlock(m.currentBlock_, m.currentBlockSize_);
    auto ip = static_cast<std::uint16_t>(address - m.CodeBase());
    for (std::size_t i = 0; i < b.accesses.size(); ++i)
      if (b.accesses[i].kind == kStackAllocation && b.accesses[i].ip == ip) {
        m.WalkStack(b, i + 1, m.Get(Reg::BP));
        break;
      }
  }
}

// vktrun --check: the 4 KB page that holds the first bytes of the data's
// segment is write-protected, which costs the stores to the other pages
// nothing (a memory hook would send every load and store down the
// emulator's slow path).  The page holds the PSP and the start of the code
// in the .COM form and the PSP's copy in the .EXE form, which vktrun's
// translation gives the page to alone under --check: stores there are
// rare, and OnNullWrite makes each of them itself.
void Machine::WatchNullPage() {
  nullGuardSegment_ = Get(Reg::SS);
  std::uint64_t guard = std::uint64_t{nullGuardSegment_} << 4;
  std::uint64_t page = guard & ~std::uint64_t{0xFFF};
  uc_hook h;
  if (uc_mem_protect(uc_, page, 0x1000, UC_PROT_READ | UC_PROT_EXEC) == UC_ERR_OK)
    uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(OnNullWrite), this, page, page + 0xFFF);
}

// A store into the write-protected page of the null pointer's bytes
// (--check).  The emulator drops a store that the hook takes: one outside
// the first bytes of the data's segment is made here, and the translation
// of code it overwrites dropped.  One into them is a write through a null
// pointer, or an index just past it: the hook refuses it, and the emulator
// stops with the instruction pointer at the storing instruction (in this
// hook it still shows the start of the block), where Run reports it.
bool Machine::OnNullWrite(uc_struct* uc, int, std::uint64_t address, int size, std::int64_t value, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  std::uint64_t base = std::uint64_t{m.nullGuardSegment_} << 4;
  if (address < base || address - base >= kNullGuardBytes) {
    for (int i = 0; i < size && address + static_cast<unsigned>(i) < kVideoEnd; ++i)
      m.ram_[address + static_cast<unsigned>(i)] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> (8 * i));
    if (address + static_cast<unsigned>(size) > m.layout_.codeStart && address < m.layout_.codeEnd)
      uc_ctl_remove_cache(uc, address, address + static_cast<unsigned>(size));
    return true;
  }
  m.nullWrite_ = static_cast<int>(address - base);
  m.nullWriteAddress_ = address;
  return false;
}

std::string Machine::NullWriteMessage(std::uint16_t ip) const {
  return "write through a null pointer (to " + Hex(nullGuardSegment_, 4) + ":" + Hex(static_cast<unsigned>(nullWrite_), 4) +
         ", the first " + std::to_string(kNullGuardBytes) + " bytes of the data's segment) at " + Hex(Get(Reg::CS), 4) +
         ":" + Hex(ip, 4) + " (--check)";
}

// The instruction that stored to `address`: the emulator stops a refused
// store with the instruction pointer where it last brought it up to date
// (the start of the block, without a memory hook), and the registers as
// the storing instruction found them.  The store is the first instruction
// from there whose memory operand, with those registers, is written and
// lies at `address`.
std::uint16_t Machine::StoreAt(std::uint16_t from, std::uint64_t address) const {
  csh cs = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_16, &cs) != CS_ERR_OK) return from;
  cs_option(cs, CS_OPT_DETAIL, CS_OPT_ON);
  std::uint64_t code = std::uint64_t{Get(Reg::CS)} << 4;
  unsigned char bytes[256] = {};
  Read(code + from, bytes, sizeof bytes);
  auto reg = [this](unsigned r) -> long {
    switch (r) {
      case X86_REG_BX: return Get(Reg::BX);
      case X86_REG_BP: return Get(Reg::BP);
      case X86_REG_SI: return Get(Reg::SI);
      case X86_REG_DI: return Get(Reg::DI);
      case X86_REG_SP: return Get(Reg::SP);
      case X86_REG_ES: return Get(Reg::ES);
      case X86_REG_CS: return Get(Reg::CS);
      case X86_REG_SS: return Get(Reg::SS);
      case X86_REG_DS: return Get(Reg::DS);
      default: return 0;
    }
  };
  cs_insn* insn = nullptr;
  std::size_t n = cs_disasm(cs, bytes, sizeof bytes, from, 64, &insn);
  std::uint16_t at = from;
  bool found = false;
  for (std::size_t i = 0; i < n && !found; ++i) {
    const cs_x86& x = insn[i].detail->x86;
    for (unsigned k = 0; k < x.op_count; ++k) {
      const cs_x86_op& op = x.operands[k];
      if (op.type != X86_OP_MEM || !(op.access & CS_AC_WRITE)) continue;
      unsigned segment = op.mem.segment != X86_REG_INVALID ? op.mem.segment
                         : (op.mem.base == X86_REG_BP || op.mem.base == X86_REG_SP) ? X86_REG_SS
                                                                                     : X86_REG_DS;
      long offset = (reg(op.mem.base) + reg(op.mem.index) * (op.mem.scale > 0 ? op.mem.scale : 1) + op.mem.disp) & 0xFFFF;
      if ((static_cast<std::uint64_t>(reg(segment)) << 4) + static_cast<std::uint64_t>(offset) == address) {
        at = static_cast<std::uint16_t>(insn[i].address);
        found = true;
        break;
      }
    }
  }
  if (n > 0) cs_free(insn, n);
  cs_close(&cs);
  return at;
}

// A frame allocation (--check) from `from` up to `to` in the stack's
// segment: its locals' words are not written yet.  The records of the
// allocation are those of its function whose blocks are open there; a
// local outside the bytes allocated belongs to a later allocation.
void Machine::MarkLocals(std::uint16_t allocation, std::uint16_t from, std::uint16_t to) {
  const auto& locals = options_.checkedLocals;
  auto it = std::lower_bound(locals.begin(), locals.end(), allocation,
                             [](const EmulatorOptions::CheckedLocal& l, std::uint16_t a) { return l.allocation < a; });
  long bp = Get(Reg::BP);
  // The frames below the stack pointer before this one have ended.
  EndFrames(to);
  while (!liveArrays_.empty() && liveArrays_.back() * 2u < to) liveArrays_.pop_back();
  for (long w = from >> 1; w <= (long{to} - 1) >> 1; ++w) {
    arrayPointer_[static_cast<std::size_t>(w)] = 0;
    ClearUnwritten(static_cast<std::size_t>(w));
  }
  liveFrames_.emplace_back(from, to);
  std::size_t arrays = liveArrays_.size();
  for (; it != locals.end() && it->allocation == allocation; ++it) {
    long at = bp + it->offset;
    if (at < from || at >= to) continue;
    std::size_t word = static_cast<std::size_t>(at) >> 1;
    std::uint32_t index = static_cast<std::uint32_t>(it - locals.begin()) + 1;
    MarkUnwritten(word, index, it->offset);
    if (it->array) {
      arrayPointer_[word] = index;
      arrayPointerSet_[word] = 0;
      liveArrays_.push_back(static_cast<std::uint16_t>(word));
    }
  }
  // Deepest last, as the frames.
  std::sort(liveArrays_.begin() + static_cast<std::ptrdiff_t>(arrays), liveArrays_.end(), std::greater<>());
}

namespace {

constexpr unsigned char kGuardPattern = 0xCC;

std::string Bytes(long n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// "just past the end of the array 'row'", "3 bytes before the start of the
// array 'x'": a byte `into` bytes after the end of the array `before`, or
// `bytes - into` before the start of `after` (the guard between them is
// `bytes` long).
std::string OutsideArray(const std::string& before, const std::string& after, long into, long bytes) {
  if (!before.empty() && (into < bytes / 2 || after.empty()))
    return (into == 0 ? std::string("just") : Bytes(into)) + " past the end of the array '" + before + "'";
  if (!after.empty()) return Bytes(bytes - into) + " before the start of the array '" + after + "'";
  return "beside an array";
}

}  // namespace

// The guards beside the arrays (--check) hold a pattern from the program's
// first frame on (the start-up zeroes them with the rest of the data): a
// store through a pointer run off an array changes it, which the
// checkpoints and every service look for.  No memory hook watches them,
// which would cost every load and store; an index into a known array is
// checked where it is added (OnIndexStop), a read through a pointer goes
// unnoticed.
void Machine::ArmGuards() {
  guardsArmed_ = true;
  std::uint64_t base = std::uint64_t{stackSegment_} << 4;
  for (const EmulatorOptions::ArrayGuard& g : options_.arrayGuards)
    if (base + g.offset + g.size <= kVideoEnd) std::memset(ram_ + base + g.offset, kGuardPattern, g.size);
}

bool Machine::GuardsIntact() {
  if (!guardsArmed_) return true;
  std::uint64_t base = std::uint64_t{stackSegment_} << 4;
  for (const EmulatorOptions::ArrayGuard& g : options_.arrayGuards) {
    if (base + g.offset + g.size > kVideoEnd) continue;
    const unsigned char* guard = ram_ + base + g.offset;
    for (unsigned into = 0; into < g.size; ++into) {
      if (guard[into] == kGuardPattern) continue;
      std::uint16_t ip = fromHandler_ ? callerIp_ : Get(Reg::IP);
      FaultAt(kStatusCpuFault,
              "write outside an array's bounds (" + OutsideArray(g.before, g.after, into, g.size) + ", at " +
                  Hex(stackSegment_, 4) + ":" + Hex(static_cast<std::uint16_t>(g.offset + into), 4) +
                  "), found at " + Where() + ": a store through a pointer before it ran off the array (--check)",
              ip);
      return false;
    }
  }
  return true;
}

// The stops of the index checks (--check): one code hook on each run of
// them, which only an index outside its array reaches.
void Machine::WatchIndexStops() {
  const auto& checks = options_.indexChecks;
  uc_hook h;
  for (std::size_t i = 0, j = 0; i < checks.size(); i = ++j) {
    while (j + 1 < checks.size() && checks[j + 1].stop <= checks[j].stop + 1) ++j;
    uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnIndexStop), this, CodeBase() + checks[i].stop,
                CodeBase() + checks[j].stop);
  }
}

// An index outside its array (--check): the fault is the check's, at the
// source line of the access.
void Machine::OnIndexStop(uc_struct*, std::uint64_t address, std::uint32_t, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  const auto& checks = m.options_.indexChecks;
  std::uint64_t stop = address - m.CodeBase();
  auto it = std::lower_bound(checks.begin(), checks.end(), stop,
                             [](const EmulatorOptions::IndexCheck& c, std::uint64_t s) { return c.stop < s; });
  if (it == checks.end() || it->stop != stop) return;
  // An index past 7FFFh is taken for a negative one where the array is
  // shorter.
  long index = it->byRegister ? long{m.Get(Reg::BX)} : long{it->constant};
  if (index >= 0x8000 && it->bytes <= 0x8000) index -= 0x10000;
  std::string what = index < 0 ? Bytes(-index) + " before the start of the array '" + it->name + "'"
                               : OutsideArray(it->name, "", index - it->bytes, it->bytes);
  m.FaultAt(kStatusCpuFault,
            std::string(it->write ? "write" : "read") + " outside an array's bounds (" + what + ", at " +
                Hex(m.stackSegment_, 4) + ":" + Hex(static_cast<std::uint16_t>(it->block + index), 4) + ") at " +
                Hex(m.Get(Reg::CS), 4) + ":" + Hex(it->at, 4) + " (--check)",
            it->at);
}

// The fault message, after the place in the program when it is known.
void Machine::Report(std::uint16_t ip, std::uint16_t sp, const std::string& message) const {
  // vktrun's message starts a line of its own, even after a program's
  // unfinished line on standard error.
  if (errMidLine_) std::fputc('\n', options_.err);
  std::fprintf(options_.err, "vktrun: %s%s\n", FaultPlace(ip, sp).c_str(), message.c_str());
}

std::string Machine::FaultPlace(std::uint16_t ip, std::uint16_t sp) const {
  std::string place;
  if (options_.faultPlace) {
    FaultSite site;
    site.ip = ip;
    site.sp = sp;
    uc_engine* uc = uc_;
    std::uint64_t code = CodeBase(), stack = std::uint64_t{Get(Reg::SS)} << 4;
    site.readByte = [uc, code](std::uint16_t offset, std::uint8_t& byte) {
      return uc_mem_read(uc, code + offset, &byte, 1) == UC_ERR_OK;
    };
    site.readStackByte = [uc, stack](std::uint16_t offset, std::uint8_t& byte) {
      return uc_mem_read(uc, stack + offset, &byte, 1) == UC_ERR_OK;
    };
    place = options_.faultPlace(site);
  }
  return place;
}

void Machine::DebugFault(std::uint16_t ip, std::uint16_t sp, const std::string& message) {
  if (options_.debugger == nullptr || killed_) return;
  std::fflush(options_.out);
  options_.debugger->Stopped(*this, RunDebugger::Stop::Fault, FaultPlace(ip, sp) + message);
}

void Machine::OnDebugCode(uc_struct* uc, std::uint64_t address, std::uint32_t, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  // The instruction the program stopped before runs first on resuming,
  // passing each hook at its address once.
  if (address == m.debugSkip_ && m.debugSkipHooks_ > 0) {
    if (--m.debugSkipHooks_ == 0) m.debugSkip_ = ~std::uint64_t{0};
    return;
  }
  m.debugSkip_ = ~std::uint64_t{0};
  std::uint64_t cs = std::uint64_t{m.Get(Reg::CS)} << 4;
  if (address < cs || address - cs > 0xFFFF) return;
  if (m.options_.debugger->WantStop(m, static_cast<std::uint16_t>(address - cs))) {
    m.debugStop_ = true;
    uc_emu_stop(uc);
  }
}

// Before a block of the program's code: the counter takes the whole block
// (RunCounter).
void Machine::OnCountedBlock(uc_struct*, std::uint64_t address, std::uint32_t size, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  std::uint64_t code = m.CodeBase();
  if (address >= code && address - code <= 0xFFFF)
    m.options_.counter->Block(m, static_cast<std::uint16_t>(address - code), size);
}

void Machine::CountStop(std::uint16_t ip) {
  if (options_.counter != nullptr && Get(Reg::CS) == layout_.code) options_.counter->Stopped(ip);
}

// A hook's code is compiled into the blocks the emulator translates: the
// blocks already translated over a changed range are dropped.
void Machine::WatchCode(const std::vector<std::uint16_t>& offsets, bool everyInstruction) {
  for (std::size_t h : debugHooks_) uc_hook_del(uc_, h);
  debugHooks_.clear();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (std::uint16_t at : offsets) ranges.emplace_back(CodeStart() + at, CodeStart() + at);
  if (everyInstruction && layout_.codeStart < layout_.codeEnd) ranges.emplace_back(layout_.codeStart, layout_.codeEnd - 1);
  for (const auto& [begin, end] : ranges) {
    uc_hook h;
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnDebugCode), this, begin, end) == UC_ERR_OK)
      debugHooks_.push_back(h);
  }
  for (const auto& ranges2 : {debugHookRanges_, ranges})
    for (const auto& [begin, end] : ranges2) uc_ctl_remove_cache(uc_, begin, end + 1);
  debugHookRanges_ = ranges;
}

int Machine::Run(std::uint16_t entry, std::uint16_t codeEnd) {
  ProgramLayout layout;
  layout.ip = entry;
  layout.codeStart = kBase + entry;
  layout.codeEnd = kBase + codeEnd;
  return Run(layout);
}

int Machine::Run(const ProgramLayout& layout) {
  layout_ = layout;
  const std::uint64_t psp = std::uint64_t{layout.psp} << 4, code = CodeBase();
  uc_engine* uc = uc_;
  uc_hook h;
  // The count costs a call before every block: a run without an
  // instruction limit on the host's clock with no one to take timer ticks
  // goes without it.
  counting_ = options_.instructionLimit != 0 || options_.fixedClock || tickHandler_ != nullptr;
  if (counting_) {
    blockCounts_ = std::make_unique<BlockCount[]>(kBlockCounts);
    uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), this, 1, 0);
  }
  uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), this, 1, 0);
  uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnOwnHandler), this, kStubBase, kStubBase + 256 * kStubSize - 1);
  // Code runs only in the program, in the machine's handlers and at the
  // two places of the PSP that DOS programs call: int 20h at PSP:0000
  // (where a .COM's final `ret` goes) and int 21h; retf at PSP:0050.
  // (A hook's range whose end lies before its start would take every
  // address: empty ranges are left out.)
  const std::uint64_t kStray[][2] = {{0, psp},
                                     {psp + 2, psp + 0x50},
                                     {psp + 0x53, layout.codeStart},
                                     {layout.codeEnd, kStubBase},
                                     {kRomCodeEnd, kMemoryEnd}};
  for (const auto& range : kStray)
    if (range[0] < range[1])
      uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnStrayCode), this, range[0], range[1] - 1);
  if (options_.heapTopAt != 0) {
    for (std::uint16_t at : options_.frameAllocations)
      uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnFrameAllocation), this, code + at, code + at);
  }

  if (options_.checkNullWrites) WatchNullPage();
  stackSegment_ = Get(Reg::SS);
  if (!options_.arrayGuards.empty()) BeforeServices([](Machine& m) { m.GuardsIntact(); });
  WatchIndexStops();
  if (!options_.checkedLocals.empty() && options_.heapTopAt != 0) {
    unwritten_.assign(0x8000, 0);
    unwrittenBit_.assign(0x8000, 0);
    arrayPointer_.assign(0x8000, 0);
    arrayPointerSet_.assign(0x8000, 0);
    arrayPointerValue_.assign(0x8000, 0);
    stackBlocks_.resize(kStackBlocks);
    for (const EmulatorOptions::CheckedLocal& l : options_.checkedLocals)
      if (l.array) arrayBits_ |= OffsetBit(l.offset) | OffsetBit(l.offset + 1);
    stackChecksHere_ = counting_;
    if (!counting_ && layout.codeStart < layout.codeEnd)
      uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnStackBlock), this, layout.codeStart, layout.codeEnd - 1);
  }

  std::uint64_t ctrlCReturn = (std::uint64_t{kStubSegment} << 4) + kCtrlCReturnOffset;
  uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnCtrlCReturn), this, ctrlCReturn, ctrlCReturn);

  if (options_.counter != nullptr && layout.codeStart < layout.codeEnd)
    uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnCountedBlock), this, layout.codeStart, layout.codeEnd - 1);

  StartPorts();
  nextCheckpoint_ = 1;

  uc_err e = UC_ERR_OK;
  Set(Reg::CS, layout.code);
  Set(Reg::IP, layout.ip);
  RunDebugger* debugger = options_.debugger;
  // Under the debugger the program stands still before its first
  // instruction, and again wherever the debugger asks or Ctrl-C comes.
  auto debugStop = [&](RunDebugger::Stop why) {
    std::fflush(options_.out);
    if (!debugger->Stopped(*this, why, "")) killed_ = true;
    // A Ctrl-C at the debugger's prompt is not the program's.
    gCtrlC = 0;
    gAttention = 0;
    debugSkip_ = (std::uint64_t{Get(Reg::CS)} << 4) + Get(Reg::IP);
    debugSkipHooks_ = static_cast<int>(std::count_if(debugHookRanges_.begin(), debugHookRanges_.end(), [&](const auto& r) {
      return r.first <= debugSkip_ && debugSkip_ <= r.second;
    }));
  };
  if (debugger != nullptr) debugStop(RunDebugger::Stop::Start);
  for (std::uint64_t at = code + layout.ip; !killed_;) {
    gRunning = uc;
    if (!gStopSignal) e = uc_emu_start(uc, at, 0xFFFFF, 0, 0);
    gRunning = nullptr;
    CountStop(Get(Reg::IP));
    if (gStopSignal) break;
    if (e != UC_ERR_OK || faulted_ || exited_ || limitReached_ || gCpuTimeUp) break;
    if (debugTrap_) {
      // The program stands after its int 3.
      debugTrap_ = false;
      debugStop(RunDebugger::Stop::Trap);
      at = (std::uint64_t{Get(Reg::CS)} << 4) + Get(Reg::IP);
      continue;
    }
    if (debugger != nullptr && (debugStop_ || (gCtrlC && !InRomCode(Get(Reg::CS), Get(Reg::IP))))) {
      RunDebugger::Stop why = debugStop_ ? RunDebugger::Stop::Break : RunDebugger::Stop::Interrupt;
      if (!debugStop_) gCtrlC = 0;
      debugStop_ = stoppedForInterrupt_ = false;
      gAttention = 0;
      debugStop(why);
      at = (std::uint64_t{Get(Reg::CS)} << 4) + Get(Reg::IP);
      continue;
    }
    if (!stoppedForInterrupt_ && !gAttention) break;  // hlt
    stoppedForInterrupt_ = false;
    gAttention = 0;

    if (TimerTickDue()) tickRequested_ = true;
    if ((tickRequested_ || gCtrlC) && InterruptWaiting()) TakeInterrupt();
    if (exited_ || faulted_) break;
    at = (std::uint64_t{Get(Reg::CS)} << 4) + Get(Reg::IP);
  }
  for (auto end : atEnd_) end(*this);
  std::uint16_t ip = Get(Reg::IP), sp = Get(Reg::SP);
  if (killed_) return kStatusCtrlC;
  auto report = [&](std::uint16_t at, const std::string& message) {
    DebugFault(at, sp, message);
    Report(at, sp, message);
  };
  // Output still buffered may be refused only now, after the program's
  // last write: then the run ends as a refused write during it would have,
  // with no place (the program's writes were all taken).
  bool outRefused = std::fflush(options_.out) != 0 || std::ferror(options_.out);
  int outError = errno;
  std::clearerr(options_.out);
  if (faulted_) {
    DebugFault(faultIp_, faultSp_, fault_);
    Report(faultIp_, faultSp_, fault_);
    return faultStatus_;
  }
  if (gStopSignal) return 128 + gStopSignal;
  if (outRefused) {
    std::fprintf(options_.err, "vktrun: %s\n", Refused("standard output", outError).c_str());
    return kStatusHostLimit;
  }
  if (exited_) return status_;
  if (gCpuTimeUp) {
    report(ip, "CPU time limit of " + std::to_string(options_.cpuSeconds) + " s reached at " + Where() +
                   " (--cpu-limit)");
    return kStatusHostLimit;
  }
  if (limitReached_) {
    report(ip, "instruction limit of " + std::to_string(options_.instructionLimit) + " reached at " + Where() +
                   " (an endless loop? --limit=N raises the limit, --limit=0 lifts it)");
    return kStatusInstructionLimit;
  }
  switch (e) {
    case UC_ERR_OK: {
      // The emulator also stops after hlt; it leaves IP behind the F4 byte.
      unsigned char before = 0;
      if (ip > 0 && uc_mem_read(uc, (std::uint64_t{Get(Reg::CS)} << 4) + ip - 1u, &before, 1) == UC_ERR_OK && before == 0xF4) {
        report(static_cast<std::uint16_t>(ip - 1), "the program halted the processor (hlt) before " + Where());
        return kStatusCpuFault;
      }
      report(ip, "the emulator stopped at " + Where());
      return kStatusCpuFault;
    }
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
      report(ip, "jump outside the program: execution reached " + Where());
      return kStatusJumpOutside;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
      report(ip, "memory access outside the program's memory at " + Where());
      return kStatusCpuFault;
    case UC_ERR_WRITE_PROT:
      if (nullWrite_ >= 0) {
        std::uint16_t at = StoreAt(ip, nullWriteAddress_);
        report(at, NullWriteMessage(at));
        return kStatusCpuFault;
      }
      report(ip, "write to the ROM area at " + Where());
      return kStatusCpuFault;
    case UC_ERR_INSN_INVALID:
      report(ip, "invalid instruction at " + Where());
      return kStatusCpuFault;
    default:
      report(ip, "processor fault at " + Where() + ": " + uc_strerror(e));
      return kStatusCpuFault;
  }
}

// At the CPU time limit SIGXCPU stops the emulation so that the program's
// output is flushed and the place named; a second later SIGKILL ends a
// process that did not stop.  SIGXFSZ is ignored: a write past the file
// size limit then fails with EFBIG, which the DOS services report.  A core
// file of the emulator would be host work too.
void CatchCtrlC() {
  struct sigaction sa {};
  sa.sa_handler = OnCtrlC;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // a read that waits for the console is broken off
  sigaction(SIGINT, &sa, nullptr);
}

bool CtrlCReceived() { return gCtrlCReceived != 0; }

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnEmulatorStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;  // a read that waits for the console is broken off
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
}

int StopSignalReceived() { return gStopSignal; }

// A stop signal that came during the service stops the run at its end.
void Machine::InService(bool on) {
  gInService = on;
  if (!on && gStopSignal) AskToStop();
}

// At the end of an interrupt's service: a Ctrl-C that came during it and,
// in a run without the instruction count (whose checkpoints look at the
// clock), a timer tick that is due.  The interrupt is entered from here, as
// an `int` enters a program's handler.
void Machine::AttendAfterService() {
  if (exited_ || faulted_) return;
  HostWork(false);
  if (exited_ || faulted_) return;
  if (!counting_ && TimerTickDue()) tickRequested_ = true;
  if ((tickRequested_ || gCtrlC) && InterruptWaiting()) TakeInterrupt();
}

void LimitEmulatorProcess(const EmulatorOptions& options) {
  if (options.cpuSeconds != 0) {
    rlim_t soft = static_cast<rlim_t>(options.cpuSeconds);
    LowerLimit(RLIMIT_CPU, soft, soft + 1);
    struct sigaction sa {};
    sa.sa_handler = OnCpuTimeUp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGXCPU, &sa, nullptr);
  }
  if (options.fileBytes != 0) {
    rlim_t bytes = static_cast<rlim_t>(options.fileBytes);
    LowerLimit(RLIMIT_FSIZE, bytes, bytes);
  }
  std::signal(SIGXFSZ, SIG_IGN);
  LowerLimit(RLIMIT_CORE, 0, 0);
}

}  // namespace vktrun
