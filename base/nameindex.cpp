#include "base/nameindex.h"
#include "base/work.h"

#include <cstring>

#include "base/work.h"

std::string_view TTextPool::Store(std::string_view text) {
  if (text.empty()) return std::string_view();
  if (text.size() > kBlock / 4) {
    // A long text gets a block of its own, so that the current block
    // keeps its room.
    blocks_.insert(blocks_.begin(), std::make_unique_for_overwrite<char[]>(text.size()));
    std::memcpy(blocks_.front().get(), text.data(), text.size());
    return std::string_view(blocks_.front().get(), text.size());
  }
  if (used_ + text.size() > kBlock) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return std::string_view(at, text.size());
}

namespace {

// The bytes of a text shorter than eight as one word, read with loads of a
// fixed size (which compile to single instructions); overlapping reads
// make every byte count.
inline std::uint64_t ShortWord(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | static_cast<std::uint64_t>(b) << 32;
  }
  if (n == 0) return 0;
  return static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
         static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
}

inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// Eight bytes at a time: names are short, and most differ in their first
// word.
std::uint32_t TNameIndex::Hash(std::string_view text) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  h = (h ^ ShortWord(p, n)) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

std::size_t TNameIndex::Slot(std::string_view text, std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint32_t e = slots_[i];
    CountWork();
    if (e == 0) return i;
    const TEntry& entry = At(e - 1);
    if (entry.hash == hash && entry.text.size() == text.size() &&
        std::memcmp(entry.text.data(), text.data(), text.size()) == 0)
      return i;
  }
}

void TNameIndex::Grow() {
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 256 : old.size() * 2, 0);
  std::size_t mask = slots_.size() - 1;
  for (std::uint32_t e : old) {
    if (e == 0) continue;
    std::size_t i = At(e - 1).hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = e;
  }
}

TNameIndex::TEntry* TNameIndex::Find(std::string_view text) {
  if (slots_.empty()) return nullptr;
  std::uint32_t e = slots_[Slot(text, Hash(text))];
  return e == 0 ? nullptr : &At(e - 1);
}

TNameIndex::TEntry* TNameIndex::Enter(std::string_view text) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  std::uint32_t hash = Hash(text);
  std::size_t i = Slot(text, hash);
  if (slots_[i] != 0) return &At(slots_[i] - 1);
  if (count_ % kChunk == 0) chunks_.push_back(std::make_unique<TEntry[]>(kChunk));
  TEntry& entry = At(static_cast<std::uint32_t>(count_));
  entry.text = pool_.Store(text);
  entry.hash = hash;
  ++count_;
  slots_[i] = static_cast<std::uint32_t>(count_);
  return &entry;
}
