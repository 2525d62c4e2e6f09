// vktrun --check on the stack without a memory hook: a read of a local
// never written, and a store past the end of a local array.
//
// A memory hook of the emulator sends every load and store of the whole
// memory down its slow path; the checks here cost a call before each block
// of the program's code instead.  The compiler addresses the frame's
// variables by fixed offsets from BP, so each block's accesses to its frame
// are known from its code alone: decoded once per translated block, then
// walked against the shadow of the stack's words each time the block
// starts, with BP's value then.  What goes through a pointer is not seen:
// a local whose address is taken counts as written from then on, and a
// local array's pointer word (which a store just past the array's end
// overwrites) is compared at each block's start with the value last stored
// into it by its name.
#include <capstone/capstone.h>

#include <algorithm>
#include <string>

#include "run/machine/machine.h"

namespace vktrun {

namespace {

// The instructions that allocate a frame as OnFrameAllocation reads them:
// `push bp` at a function's entry, `sub sp,N`.
bool AllocatesFrame(const std::uint8_t* code, std::size_t size) {
  if (size >= 1 && code[0] == 0x55) return true;
  if (size < 3 || code[1] != 0xEC) return false;
  return (code[0] == 0x83 && code[2] < 0x80) || code[0] == 0x81;
}

bool IsBp(unsigned reg) { return reg == X86_REG_BP || reg == X86_REG_EBP; }

}  // namespace

void Machine::CloseStackDecoder() {
  if (decoder_ == 0) return;
  csh handle = decoder_;
  cs_close(&handle);
  decoder_ = 0;
}

const Machine::StackBlock& Machine::DecodeStackBlock(std::uint64_t address, std::uint32_t size) {
  StackBlock& b = stackBlocks_[StackBlockSlot(address)];
  if (b.address == address && b.size == size) return b;
  b.address = address;
  b.size = size;
  b.accesses.clear();
  b.reads = b.writes = 0;
  b.arrayWrite = b.releases = b.changesBp = false;
  if (decoder_ == 0) {
    csh handle = 0;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) != CS_ERR_OK) return b;
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    decoder_ = handle;
  }
  std::vector<std::uint8_t> bytes(size);
  Read(address, bytes.data(), size);
  const std::uint64_t code = CodeBase();
  cs_insn* insn = nullptr;
  std::size_t n = cs_disasm(decoder_, bytes.data(), bytes.size(), address - code, 0, &insn);
  const auto& allocations = options_.frameAllocations;
  for (std::size_t i = 0; i < n; ++i) {
    const cs_insn& in = insn[i];
    auto ip = static_cast<std::uint16_t>(in.address);
    if (AllocatesFrame(in.bytes, in.size) &&
        std::find(allocations.begin(), allocations.end(), ip) != allocations.end()) {
      b.accesses.push_back({ip, 0, 0, kStackAllocation});
      continue;
    }
    const cs_x86& x = in.detail->x86;
    for (std::uint8_t o = 0; o < x.op_count; ++o) {
      const cs_x86_op& op = x.operands[o];
      if (op.type != X86_OP_MEM || !IsBp(op.mem.base) || op.mem.index != X86_REG_INVALID) continue;
      if (op.mem.segment != X86_REG_INVALID && op.mem.segment != X86_REG_SS) continue;
      std::uint8_t kind = 0;
      if (in.id == X86_INS_LEA)
        kind = kStackAddress;
      else if (op.access == CS_AC_READ)
        kind = kStackRead;
      else if (op.access & CS_AC_WRITE)
        kind = static_cast<std::uint8_t>(op.access & CS_AC_READ ? kStackRead | kStackWrite : kStackWrite);
      else
        kind = kStackWrite;  // not known: counted as written, never a false alarm
      b.accesses.push_back({ip, static_cast<std::int16_t>(op.mem.disp), static_cast<std::uint8_t>(op.size), kind});
      if (op.mem.disp < 0) {
        std::uint64_t bits = OffsetBit(static_cast<long>(op.mem.disp)) |
                             OffsetBit(static_cast<long>(op.mem.disp) + (op.size > 1 ? op.size - 1 : 0));
        if (kind & kStackRead) b.reads |= bits;
        if (kind & (kStackWrite | kStackAddress)) b.writes |= bits;
        if ((kind & kStackWrite) && (bits & arrayBits_)) b.arrayWrite = true;
      }
    }
    // A pop, a return, `add sp,N`, `mov sp,bp`: a frame may end.
    if (in.id != X86_INS_PUSH && in.id != X86_INS_PUSHF && in.id != X86_INS_CALL && in.id != X86_INS_LCALL &&
        in.id != X86_INS_SUB && in.id != X86_INS_INT) {
      cs_regs r, w;
      std::uint8_t nr = 0, nw = 0;
      if (cs_regs_access(decoder_, &in, r, &nr, w, &nw) == CS_ERR_OK &&
          std::any_of(w, w + nw, [](std::uint16_t reg) { return reg == X86_REG_SP || reg == X86_REG_ESP; }))
        b.releases = true;
    }
    // After BP changes (a frame's set-up or its end) the offsets name
    // another frame: the rest waits for the next allocation.
    cs_regs read, written;
    std::uint8_t nread = 0, nwritten = 0;
    if (cs_regs_access(decoder_, &in, read, &nread, written, &nwritten) == CS_ERR_OK &&
        std::any_of(written, written + nwritten, [](std::uint16_t r) { return IsBp(r); })) {
      b.accesses.push_back({ip, 0, 0, kStackStop});
      b.changesBp = true;
    }
  }
  if (n != 0) cs_free(insn, n);
  return b;
}

bool Machine::LocalStillUnwritten(std::uint32_t local, std::size_t word, long bp) const {
  long at = bp + options_.checkedLocals[local - 1].offset;
  return at >= 0 && static_cast<std::size_t>(at >> 1) == word;
}

// The block's accesses from `from` on, up to its next frame allocation or
// change of BP, as if made now: the block's earlier instructions cannot
// have made output (calls and interrupts end a block), so a fault names
// the reading instruction itself.
void Machine::WalkStack(const StackBlock& block, std::size_t from, long bp) {
  for (std::size_t i = from; i < block.accesses.size(); ++i) {
    const StackAccess& a = block.accesses[i];
    if (a.kind & (kStackStop | kStackAllocation)) return;
    long at = bp + a.offset;
    if (at < 0 || at + a.size > 0x10000 || a.size == 0) continue;
    std::size_t first = static_cast<std::size_t>(at) >> 1, last = static_cast<std::size_t>(at + a.size - 1) >> 1;
    for (std::size_t w = first; w <= last; ++w) {
      if ((a.kind & kStackRead) && a.offset < 0 && unwritten_[w] != 0) {
        std::uint32_t local = unwritten_[w];
        if (LocalStillUnwritten(local, w, bp)) {
          FaultAt(kStatusCpuFault,
                  "read of the local variable '" + options_.checkedLocals[local - 1].name +
                      "', which was never written (at " + Hex(stackSegment_, 4) + ":" +
                      Hex(static_cast<unsigned>(w * 2), 4) + ") at " + Hex(Get(Reg::CS), 4) + ":" + Hex(a.ip, 4) +
                      " (--check)",
                  a.ip);
          return;
        }
      }
      if (a.kind & (kStackWrite | kStackAddress)) ClearUnwritten(w);
      if ((a.kind & kStackWrite) && arrayPointer_[w] != 0 && arrayPointerSet_[w] != 1) {
        arrayPointerSet_[w] = 1;
        pendingArrays_.push_back(static_cast<std::uint16_t>(w));
      }
    }
  }
}

// A local array's pointer word changed by no store by its name: a store
// ran past the array's end.  The words are compared at every block's start
// of the program's code, so the store was in the block before this one;
// the place named is that block's last store through a pointer, or this
// block's start when it has none (a service wrote the memory).
void Machine::ArrayPointerChanged(std::size_t word, std::uint64_t blockStart) {
  const std::uint64_t code = CodeBase();
  auto ip = static_cast<std::uint16_t>(blockStart - code);
  if (previousBlock_ != ~std::uint64_t{0} && decoder_ != 0) {
    std::vector<std::uint8_t> bytes(previousBlockSize_);
    Read(previousBlock_, bytes.data(), bytes.size());
    cs_insn* insn = nullptr;
    std::size_t n = cs_disasm(decoder_, bytes.data(), bytes.size(), previousBlock_ - code, 0, &insn);
    for (std::size_t i = 0; i < n; ++i) {
      const cs_x86& x = insn[i].detail->x86;
      if (insn[i].id == X86_INS_PUSH || insn[i].id == X86_INS_CALL) continue;
      for (std::uint8_t o = 0; o < x.op_count; ++o) {
        const cs_x86_op& op = x.operands[o];
        if (op.type == X86_OP_MEM && (op.access & CS_AC_WRITE) && !IsBp(op.mem.base) && op.mem.base != X86_REG_SP)
          ip = static_cast<std::uint16_t>(insn[i].address);
      }
    }
    if (n != 0) cs_free(insn, n);
  }
  FaultAt(kStatusCpuFault,
          "write outside an array's bounds (just past the end of the local array '" +
              options_.checkedLocals[arrayPointer_[word] - 1].name + "', at " + Hex(stackSegment_, 4) + ":" +
              Hex(static_cast<unsigned>(word * 2), 4) + ") at " + Hex(layout_.code, 4) + ":" + Hex(ip, 4) +
              " (--check)",
          ip);
}

// The frames that the stack pointer has risen above have ended: their
// words lose their marks.
void Machine::EndFrames(std::uint16_t sp) {
  while (!liveFrames_.empty() && liveFrames_.back().first < sp) {
    for (long w = liveFrames_.back().first >> 1; w <= (long{liveFrames_.back().second} - 1) >> 1; ++w) {
      ClearUnwritten(static_cast<std::size_t>(w));
      arrayPointer_[static_cast<std::size_t>(w)] = 0;
    }
    liveFrames_.pop_back();
  }
}

// Before every block of the program's code (--check): the frames that
// ended lose their marks, the array pointers stored by the last block are
// read, every live one is compared, and the block's frame accesses up to
// its first frame allocation are walked.  With no word unwritten and no
// local array live (a program past its set-up, mostly) the walk would
// change nothing: the block is only noted, for OnFrameAllocation.
void Machine::OnStackBlock(uc_struct*, std::uint64_t address, std::uint32_t size, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  m.previousBlock_ = m.currentBlock_;
  m.previousBlockSize_ = m.currentBlockSize_;
  m.currentBlock_ = address;
  m.currentBlockSize_ = size;
  if (m.unwrittenCount_ == 0 && m.liveArrays_.empty() && m.pendingArrays_.empty()) {
    m.stackBpKnown_ = false;  // this block may change it
    return;
  }
  if (m.framesMayEnd_) {
    const std::uint16_t sp = m.Get(Reg::SP);
    m.EndFrames(sp);
    while (!m.liveArrays_.empty() && (m.liveArrays_.back() * 2u < sp || m.arrayPointer_[m.liveArrays_.back()] == 0))
      m.liveArrays_.pop_back();
    m.framesMayEnd_ = false;
  }
  const std::uint64_t stack = std::uint64_t{m.stackSegment_} << 4;
  for (std::uint16_t w : m.pendingArrays_)
    if (m.arrayPointer_[w] != 0 && m.arrayPointerSet_[w] == 1) {
      m.arrayPointerValue_[w] = m.Word(stack + w * 2u);
      m.arrayPointerSet_[w] = 2;
    }
  m.pendingArrays_.clear();
  for (std::uint16_t w : m.liveArrays_)
    if (m.arrayPointerSet_[w] == 2 && m.arrayPointer_[w] != 0 && m.Word(stack + w * 2u) != m.arrayPointerValue_[w]) {
      m.ArrayPointerChanged(w, address);
      return;
    }
  const StackBlock& slot = m.stackBlocks_[StackBlockSlot(address)];
  const StackBlock* b = slot.address == address && slot.size == size ? &slot : &m.DecodeStackBlock(address, size);
  if (b->releases) m.framesMayEnd_ = true;
  if (((b->reads | b->writes) & m.unwrittenBits_) != 0 || (b->arrayWrite && !m.liveArrays_.empty()))
    m.WalkStack(*b, 0, m.StackBp());
  if (b->changesBp) m.stackBpKnown_ = false;
}

}  // namespace vktrun
