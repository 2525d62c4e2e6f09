#include "base/nameindex.h"

#include <cstring>

#include "base/work.h"


namespace {

// The bytes of a text shorter than eight as one word, zero-padded, read
// with loads of fixed sizes (which compile to single instructions).
inline std::uint64_t ShortWord(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    w = a | static_cast<std::uint64_t>(b) << ((n - 4) * 8);
  } else if (n >= 2) {
    std::uint16_t a, b;
    std::memcpy(&a, p, 2);
    std::memcpy(&b, p + n - 2, 2);
    w = a | static_cast<std::uint64_t>(b) << ((n - 2) * 8);
  } else if (n == 1) {
    w = static_cast<unsigned char>(p[0]);
  }
  return w;
}

// The first eight bytes of a text, zero-padded.
inline std::uint64_t Head(std::string_view text) {
  if (text.size() >= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data(), 8);
    return w;
  }
  return ShortWord(text.data(), text.size());
}

// Eight bytes at a time: names are short, and most differ in their first
// word, which is already at hand.
inline std::uint32_t Hash(std::string_view text, std::uint64_t head) {
  std::uint64_t h = (0x9E3779B97F4A7C15ull ^ text.size() ^ head) * 0xFF51AFD7ED558CCDull;
  if (text.size() > 8) {
    const char* p = text.data() + 8;
    std::size_t n = text.size() - 8;
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ (h >> 32) ^ w) * 0xFF51AFD7ED558CCDull;
    }
    h = (h ^ (h >> 32) ^ ShortWord(p, n)) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

}  // namespace

inline std::size_t TNameIndex::Slot(std::string_view text, std::uint64_t head, std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t probes = 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask, ++probes) {
    std::uint32_t e = slots_[i];
    if (e == 0) {
      CountWork(probes);
      return i;
    }
    const TEntry& entry = At(e - 1);
    if (entry.hash == hash && entry.head == head && entry.text.size() == text.size() &&
        (text.size() <= 8 || std::memcmp(entry.text.data() + 8, text.data() + 8, text.size() - 8) == 0)) {
      CountWork(probes);
      return i;
    }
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
  std::uint64_t head = Head(text);
  std::uint32_t e = slots_[Slot(text, head, Hash(text, head))];
  return e == 0 ? nullptr : &At(e - 1);
}

TNameIndex::TEntry* TNameIndex::Enter(std::string_view text) {
  std::uint64_t head = Head(text);
  TEntry** recent = nullptr;
  if (text.size() <= 8) {
    recent = &recent_[((head ^ text.size()) * 0x9E3779B97F4A7C15ull) >> 56];
    TEntry* e = *recent;
    if (e != nullptr && e->head == head && e->text.size() == text.size()) {
      CountWork();
      return e;
    }
  }
  TEntry* e = EnterHashed(text, head);
  if (recent != nullptr) *recent = e;
  return e;
}

TNameIndex::TEntry* TNameIndex::EnterHashed(std::string_view text, std::uint64_t head) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  std::uint32_t hash = Hash(text, head);
  std::size_t i = Slot(text, head, hash);
  if (slots_[i] != 0) return &At(slots_[i] - 1);
  if (count_ % kChunk == 0) chunks_.push_back(std::make_unique_for_overwrite<TEntry[]>(kChunk));
  TEntry& entry = At(static_cast<std::uint32_t>(count_));
  entry = TEntry{pool_.Store(text), head, hash, -1, -1, 0};
  ++count_;
  slots_[i] = static_cast<std::uint32_t>(count_);
  return &entry;
}
