#include "run/debug/counter.h"

#include <capstone.h>

#include <algorithm>

namespace vktrun {

CodeCounter::CodeCounter(const LineMap& lines, const CountOptions& options)
    : lines_(lines), options_(options), blockAt_(0x10000, -1) {
  csh handle = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) == CS_ERR_OK) disassembler_ = handle;
  // Several places may begin at one address (those without code before
  // it): the last of them is the one whose code lies there.  A place
  // without a byte of code has nothing to count.
  std::vector<LineMap::Anchor> all = lines.AnchorList();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i + 1 < all.size() && all[i + 1].address == all[i].address) continue;
    if (lines.LineAt(all[i].address) < 0) continue;
    places_.push_back({all[i].address, all[i].place});
  }
  // A function's entry is the first address of its code; the call's
  // return address then lies on top of the stack.
  std::map<std::string, int> byName;
  for (const Place& p : places_) {
    const std::string& f = p.place->function;
    if (f.empty() || byName.count(f)) continue;
    byName[f] = static_cast<int>(functionNames_.size());
    entries_[p.address] = static_cast<int>(functionNames_.size());
    functionNames_.push_back(f);
  }
  callCount_.assign(functionNames_.size(), 0);
  inclusive_.assign(functionNames_.size(), 0);
  active_.assign(functionNames_.size(), 0);
}

CodeCounter::~CodeCounter() {
  if (disassembler_ != 0) {
    csh handle = disassembler_;
    cs_close(&handle);
  }
}

int CodeCounter::PlaceAt(std::uint16_t offset) const {
  if (lines_.LineAt(offset) < 0) return -1;
  auto it = std::upper_bound(places_.begin(), places_.end(), offset,
                             [](std::uint16_t a, const Place& p) { return a < p.address; });
  return it == places_.begin() ? -1 : static_cast<int>(std::prev(it) - places_.begin());
}

// The compiler writes some code of a statement only after it has read the
// next one, so that code begins the next place.  The end of a loop is the
// unconditional jump back to its test, with the test's conditional jump
// out of the loop leading just behind it: the code of the place where it
// lies, up to that jump, belongs to the loop's line (the place of the
// test).  The jump over an `else` branch, at the start of the else
// branch's place, belongs to the branch before it.  The place's own code
// begins behind such a jump.
void CodeCounter::Prepare(Machine& m) {
  prepared_ = true;
  if (disassembler_ == 0 || places_.empty()) return;
  std::uint32_t begin = places_.front().address, end = begin;
  while (end <= 0xFFFF && lines_.LineAt(static_cast<std::uint16_t>(end)) >= 0) ++end;
  std::vector<unsigned char> bytes(end - begin);
  m.Read(m.CodeStart() + begin, bytes.data(), bytes.size());
  struct Jump {
    std::uint32_t at, next;
    std::int64_t target;  // -1: no jump
    bool conditional;
  };
  std::vector<Jump> code;
  cs_insn* insn = cs_malloc(disassembler_);
  for (std::uint32_t at = begin; insn != nullptr && at < end;) {
    const std::uint8_t* p = bytes.data() + (at - begin);
    std::size_t left = end - at;
    std::uint64_t address = at;
    if (!cs_disasm_iter(disassembler_, &p, &left, &address, insn)) {
      ++at;  // not code: on to the next byte
      continue;
    }
    const std::uint8_t* b = insn->bytes;
    std::uint32_t next = static_cast<std::uint32_t>(address);
    Jump j{at, next, -1, false};
    if (b[0] == 0xEB || (b[0] >= 0x70 && b[0] <= 0x7F))
      j.target = static_cast<std::int64_t>(next) + static_cast<std::int8_t>(b[1]);
    else if (b[0] == 0xE9)
      j.target = static_cast<std::int64_t>(next) + static_cast<std::int16_t>(b[1] | (b[2] << 8));
    else if (b[0] == 0x0F && b[1] >= 0x80 && b[1] <= 0x8F)
      j.target = static_cast<std::int64_t>(next) + static_cast<std::int16_t>(b[2] | (b[3] << 8));
    j.conditional = b[0] != 0xEB && b[0] != 0xE9;
    code.push_back(j);
    at = next;
  }
  if (insn != nullptr) cs_free(insn, 1);
  // Where a place's code is cut, and the place the code before the cut
  // belongs to.
  std::map<std::uint32_t, int> cuts;
  for (const Jump& j : code) {
    if (j.conditional || j.target < begin || j.target >= j.at) continue;
    auto first = std::lower_bound(code.begin(), code.end(), j.target,
                                  [](const Jump& x, std::int64_t a) { return x.at < a; });
    bool exits = std::any_of(first, code.begin() + (&j - code.data()),
                             [&](const Jump& x) { return x.conditional && x.target == j.next; });
    if (exits) cuts[j.next] = PlaceAt(static_cast<std::uint16_t>(j.target));
  }
  std::vector<Place> pieces;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    std::uint32_t start = places_[i].address;
    std::uint32_t stop = i + 1 < places_.size() ? places_[i + 1].address : end;
    auto first = std::lower_bound(code.begin(), code.end(), start, [](const Jump& x, std::uint32_t a) { return x.at < a; });
    if (!pieces.empty() && first != code.end() && first->at == start && !first->conditional && first->target > start &&
        first->next < stop && !cuts.count(first->next)) {
      pieces.push_back({static_cast<std::uint16_t>(start), pieces.back().place});
      start = first->next;
    }
    for (auto c = cuts.upper_bound(start); c != cuts.end() && c->first <= stop; ++c) {
      if (c->second >= 0) pieces.push_back({static_cast<std::uint16_t>(start), places_[c->second].place});
      start = c->first;
    }
    if (start < stop) pieces.push_back({static_cast<std::uint16_t>(start), places_[i].place});
  }
  places_ = std::move(pieces);
}

// The instructions of a block, each with its place, and the runs of one
// place's instructions that the count adds at once.
int CodeCounter::Decode(Machine& m, std::uint16_t offset, std::uint32_t size) {
  Decoded d;
  d.size = size;
  std::vector<unsigned char> bytes(size);
  m.Read(m.CodeStart() + offset, bytes.data(), bytes.size());
  if (disassembler_ != 0) {
    cs_insn* insn = cs_malloc(disassembler_);
    const std::uint8_t* code = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t address = offset;
    std::uint16_t at = offset;
    while (insn != nullptr && left > 0 && cs_disasm_iter(disassembler_, &code, &left, &address, insn)) {
      int place = PlaceAt(at);
      bool starts = place >= 0 && places_[place].address == at;
      d.each.push_back({at, place, starts});
      if (d.pieces.empty() || d.pieces.back().place != place || starts)
        d.pieces.push_back({place, 0, starts});
      ++d.pieces.back().instructions;
      d.returns = insn->id == X86_INS_RET || insn->id == X86_INS_RETF || insn->id == X86_INS_IRET;
      at = static_cast<std::uint16_t>(address);
    }
    if (insn != nullptr) cs_free(insn, 1);
  }
  d.instructions = static_cast<std::uint32_t>(d.each.size());
  auto entry = entries_.find(offset);
  if (entry != entries_.end()) d.entry = entry->second;
  decoded_.push_back(std::move(d));
  return static_cast<int>(decoded_.size()) - 1;
}

// The calls whose return address the stack pointer has passed have
// returned.  Only the outermost call of a function adds to its total, so
// that a recursion counts its instructions once.
void CodeCounter::Returned(std::uint16_t sp) {
  while (!calls_.empty() && calls_.back().sp < sp) {
    const Call& c = calls_.back();
    if (--active_[c.function] == 0) inclusive_[c.function] += total_ - c.start;
    calls_.pop_back();
  }
}

void CodeCounter::Block(Machine& m, std::uint16_t offset, std::uint32_t size) {
  if (!prepared_) Prepare(m);
  int index = blockAt_[offset];
  if (index < 0 || decoded_[index].size != size) {
    index = Decode(m, offset, size);
    blockAt_[offset] = index;
  }
  const Decoded& d = decoded_[index];
  bool profile = options_.profile != CountOptions::Profile::None;
  lastCalled_ = false;
  if (profile && (pendingReturn_ || d.entry >= 0)) {
    std::uint16_t sp = m.Get(Reg::SP);
    Returned(sp);
    if (d.entry >= 0) {
      calls_.push_back({d.entry, sp, total_});
      ++active_[d.entry];
      ++callCount_[d.entry];
      lastCalled_ = true;
    }
  }
  for (const Piece& p : d.pieces) {
    if (p.place < 0) {
      outside_ += p.instructions;
      continue;
    }
    places_[p.place].instructions += p.instructions;
    if (p.starts) ++places_[p.place].runs;
  }
  total_ += d.instructions;
  last_ = index;
  lastOffset_ = offset;
  lastEnd_ = offset + size;
  pendingReturn_ = d.returns;
}

// The emulation rests before `offset`: when that lies inside the last
// block, the block's instructions from there on did not run (they run, and
// are counted, when the program goes on there).
void CodeCounter::Stopped(std::uint16_t offset) {
  if (last_ < 0 || offset < lastOffset_ || offset >= lastEnd_) return;
  const Decoded& d = decoded_[last_];
  for (const Instruction& i : d.each) {
    if (i.offset < offset || i.offset >= lastEnd_) continue;
    --total_;
    if (i.place < 0) {
      --outside_;
      continue;
    }
    --places_[i.place].instructions;
    if (i.starts) --places_[i.place].runs;
  }
  // Its return did not run either; and a function entered by it was not
  // entered when nothing of it ran.
  pendingReturn_ = false;
  if (lastCalled_ && offset == lastOffset_) {
    const Call& c = calls_.back();
    --active_[c.function];
    --callCount_[c.function];
    calls_.pop_back();
    lastCalled_ = false;
  }
  lastEnd_ = offset;
}

std::vector<CodeCounter::Function> CodeCounter::Functions() const {
  std::vector<Function> out(functionNames_.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].name = functionNames_[i];
    out[i].calls = callCount_[i];
    out[i].total = inclusive_[i];
  }
  std::map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < out.size(); ++i) byName[out[i].name] = i;
  for (const Place& p : places_) {
    auto it = byName.find(p.place->function);
    if (it != byName.end()) out[it->second].self += p.instructions;
  }
  return out;
}

void CodeCounter::Finish() {
  // Calls that never returned (the program ended inside them) end here.
  while (!calls_.empty()) {
    const Call& c = calls_.back();
    if (--active_[c.function] == 0) inclusive_[c.function] += total_ - c.start;
    calls_.pop_back();
  }
  if (options_.coverage) WriteCoverage(*this, options_);
  if (options_.profile != CountOptions::Profile::None) WriteProfile(*this, options_);
}

}  // namespace vktrun
