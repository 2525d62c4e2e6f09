/*
 * Hashes a name from its first word and length, then from each further eight bytes, and keeps the
 * entries' index-plus-one in an open-addressed slot array searched by linear probing. Entries live
 * in chunks of 1024 that never move, so pointers handed out stay valid as the table grows.
 * EnterHashed grows the table before it passes half full, so Slot always meets an empty slot and
 * its loop ends.
 */
#include "base/nameindex.h"

#include <cstring>

#include "base/work.h"


namespace {

// Eight bytes at a time: names are short, and most differ in their first
// word, which is already at hand.
inline std::uint32_t Hash(std::string_view text, std::uint64_t head) {
  std::uint64_t h = (0x9E3779B97F4A7C15ull ^ text.size() ^ head) * 0xFF51AFD7ED558CCDull;
  // Texts of up to eight bytes are covered by the head alone; longer ones mix in each further full
  // word, then the zero-padded tail of 0 to 7 bytes.
  if (text.size() > 8) {
    const char* p = text.data() + 8;
    std::size_t n = text.size() - 8;
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ (h >> 32) ^ w) * 0xFF51AFD7ED558CCDull;
    }
    h = (h ^ (h >> 32) ^ name_index::ShortWord(p, n)) * 0xC4CEB9FE1A85EC53ull;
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
  // The probe starts at the hash's low bits and wraps through the mask; the head already compares
  // the first eight bytes, so memcmp covers only the rest, e.g. bytes 8 to 11 of a 12-byte name.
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
  // Starts at 256 slots and doubles, keeping the size a power of two for the mask; reinsertion
  // uses each entry's stored hash and needs no comparison, since the entries are distinct.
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
  // Before the first Enter there are no slots, and the mask would wrap to all ones.
  if (slots_.empty()) return nullptr;
  std::uint64_t head = name_index::Head(text);
  std::uint32_t e = slots_[Slot(text, head, Hash(text, head))];
  return e == 0 ? nullptr : &At(e - 1);
}

TNameIndex::TEntry* TNameIndex::EnterSlow(std::string_view text, std::uint64_t head, TEntry** recent) {
  // The recent cache is pointed at the entry whether it was found or made, so the next identical
  // short text hits inline.
  TEntry* e = EnterHashed(text, head);
  if (recent != nullptr) *recent = e;
  return e;
}

TNameIndex::TEntry* TNameIndex::EnterHashed(std::string_view text, std::uint64_t head) {
  // Grows when one more entry would pass half the slots: 128 entries fit in 256, and the 129th
  // doubles the table to 512.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  std::uint32_t hash = Hash(text, head);
  std::size_t i = Slot(text, head, hash);
  if (slots_[i] != 0) return &At(slots_[i] - 1);
  // A new chunk is taken whenever the count reaches a multiple of kChunk, zero included; its
  // entries stay uncleared until filled.
  if (count_ % kChunk == 0) chunks_.push_back(std::make_unique_for_overwrite<TEntry[]>(kChunk));
  TEntry& entry = At(static_cast<std::uint32_t>(count_));
  entry = TEntry{pool_.Store(text), head, hash, -1, -1, 0};
  ++count_;
  // The slot holds the index plus one, so that zero still marks an empty slot.
  slots_[i] = static_cast<std::uint32_t>(count_);
  return &entry;
}
