// Conventional memory as DOS keeps it: a chain of memory control blocks
// (MCB) from DOS's own area up to A000h, each a paragraph before its block:
// 'M' (or 'Z' for the last), the owner's PSP (0: free), the size in
// paragraphs, and (DOS 4 and later) the owner's name at 8.  At the start
// the chain holds DOS's area, the program's environment and the program's
// block, which DOS makes as large as it can: a .COM program owns all the
// memory above it, and must shrink its block (4Ah) before it can allocate
// another (48h).
#include "run/dos/dos.h"

#include <algorithm>

namespace vktrun {
namespace {

// DOS's own area (its kernel, buffers and the command interpreter) begins
// with the first block of the chain.
constexpr std::uint16_t kFirstBlock = 0x0100;
constexpr std::uint16_t kOwnerDos = 0x0008;
constexpr std::uint16_t kTop = static_cast<std::uint16_t>(kConventionalEnd >> 4);

struct Block {
  std::uint16_t at;  // the MCB's paragraph; the block follows it
  unsigned char kind;
  std::uint16_t owner;
  std::uint16_t size;
};

std::uint64_t Address(std::uint16_t paragraph) { return std::uint64_t{paragraph} << 4; }

Block ReadBlock(Machine& m, std::uint16_t at) {
  unsigned char kind = 0;
  m.ReadByte(Address(at), kind);
  return {at, kind, m.Word(Address(at) + 1), m.Word(Address(at) + 3)};
}

void WriteBlock(Machine& m, const Block& b) {
  m.WriteProgramMemory(Address(b.at), &b.kind, 1);
  m.SetWord(Address(b.at) + 1, b.owner);
  m.SetWord(Address(b.at) + 3, b.size);
}

bool Valid(const Block& b) { return b.kind == 'M' || b.kind == 'Z'; }

// The paragraph of the MCB after `b`; false when `b` is the last one or the
// chain runs past the end of conventional memory.
bool Next(const Block& b, std::uint16_t& next) {
  std::uint32_t n = std::uint32_t{b.at} + b.size + 1;
  if (b.kind == 'Z' || n >= kTop) return false;
  next = static_cast<std::uint16_t>(n);
  return true;
}

// Joins the free blocks that follow the free block `b` to it, as DOS does
// while it walks the chain.  False when the chain is broken.
bool Merge(Machine& m, Block& b) {
  std::uint16_t at;
  while (b.kind == 'M' && Next(b, at)) {
    Block next = ReadBlock(m, at);
    if (!Valid(next)) return false;
    if (next.owner != 0) break;
    b.kind = next.kind;
    b.size = static_cast<std::uint16_t>(b.size + next.size + 1);
  }
  WriteBlock(m, b);
  return true;
}

// Gives the first `size` paragraphs of `b` to its owner and makes the rest
// a free block of its own.
void Split(Machine& m, Block& b, std::uint16_t size) {
  if (b.size > size) {
    Block rest{static_cast<std::uint16_t>(b.at + size + 1), b.kind, 0, static_cast<std::uint16_t>(b.size - size - 1)};
    WriteBlock(m, rest);
    b.kind = 'M';
    b.size = size;
  }
  WriteBlock(m, b);
}

// The block whose segment is in ES (its MCB just before it); false after
// error 9 (no block there).
bool BlockAtEs(Machine& m, Block& b) {
  std::uint16_t es = m.Get(Reg::ES);
  if (es <= kFirstBlock || es > kTop) {
    DosFail(m, kDosInvalidBlock);
    return false;
  }
  b = ReadBlock(m, static_cast<std::uint16_t>(es - 1));
  if (!Valid(b)) {
    DosFail(m, kDosInvalidBlock);
    return false;
  }
  return true;
}

// 48h: allocate BX paragraphs -> AX = the block's segment; the first free
// block large enough is taken.  Error 8 gives the largest free block in BX,
// error 7 a chain that is broken.
void Allocate(Machine& m) {
  std::uint16_t want = m.Get(Reg::BX);
  std::uint16_t largest = 0;
  std::uint16_t at = kFirstBlock;
  for (;;) {
    Block b = ReadBlock(m, at);
    if (!Valid(b) || (b.owner == 0 && !Merge(m, b))) {
      DosFail(m, kDosMemoryDestroyed);
      return;
    }
    if (b.owner == 0) {
      if (b.size >= want) {
        b.owner = kSegment;
        Split(m, b, want);
        m.Set(Reg::AX, static_cast<std::uint16_t>(b.at + 1));
        m.SetCarry(false);
        return;
      }
      largest = std::max(largest, b.size);
    }
    if (!Next(b, at)) break;
  }
  DosFail(m, kDosInsufficientMemory);
  m.Set(Reg::BX, largest);
}

// 49h: free the block at ES.
void Free(Machine& m) {
  Block b;
  if (!BlockAtEs(m, b)) return;
  b.owner = 0;
  WriteBlock(m, b);
  m.SetCarry(false);
}

// 4Ah: resize the block at ES to BX paragraphs.  It grows into the free
// blocks after it; when they are too small, error 8 gives in BX the most
// the block can have, and the block stays as it was.
void Resize(Machine& m) {
  Block b;
  if (!BlockAtEs(m, b)) return;
  std::uint16_t want = m.Get(Reg::BX);
  Block grown = b;
  std::uint16_t at;
  while (grown.kind == 'M' && Next(grown, at)) {
    Block next = ReadBlock(m, at);
    if (!Valid(next)) {
      DosFail(m, kDosMemoryDestroyed);
      return;
    }
    if (next.owner != 0) break;
    grown.kind = next.kind;
    grown.size = static_cast<std::uint16_t>(grown.size + next.size + 1);
  }
  if (want > grown.size) {
    DosFail(m, kDosInsufficientMemory);
    m.Set(Reg::BX, grown.size);
    return;
  }
  Split(m, grown, want);
  m.SetCarry(false);
}

const ServiceRow kRows[] = {
    {0x48, Allocate, "allocate memory"},
    {0x49, Free, "free memory"},
    {0x4A, Resize, "resize memory block"},
};

}  // namespace

constinit const ServiceTable kMemoryServices = kRows;

std::uint16_t StartMemory(Machine& m, std::uint16_t environmentSize, std::uint16_t memoryEnd, const std::string& name) {
  std::uint16_t environment = static_cast<std::uint16_t>(kSegment - 1 - environmentSize);
  WriteBlock(m, {kFirstBlock, 'M', kOwnerDos, static_cast<std::uint16_t>(environment - 1 - kFirstBlock - 1)});
  m.WriteProgramMemory(Address(kFirstBlock) + 8, reinterpret_cast<const unsigned char*>("SD"), 2);
  WriteBlock(m, {static_cast<std::uint16_t>(environment - 1), 'M', kSegment, environmentSize});
  // The program's block: up to memoryEnd (at least a paragraph, so that
  // the chain stays whole when the end given lies below the program).
  std::uint16_t end = std::clamp<std::uint16_t>(memoryEnd, kSegment + 1, kTop);
  Block program{static_cast<std::uint16_t>(kSegment - 1), static_cast<unsigned char>(end < kTop ? 'M' : 'Z'), kSegment,
                static_cast<std::uint16_t>(end - kSegment)};
  WriteBlock(m, program);
  unsigned char owner[8] = {};
  for (std::size_t i = 0; i < name.size() && i < 8; ++i) owner[i] = static_cast<unsigned char>(name[i]);
  m.WriteProgramMemory(Address(program.at) + 8, owner, 8);
  if (end < kTop) WriteBlock(m, {end, 'Z', 0, static_cast<std::uint16_t>(kTop - end - 1)});
  return environment;
}

}  // namespace vktrun
