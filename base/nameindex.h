// Name text to an entry of numbers, in an open-addressed hash table whose
// texts live in a pool of its own: a lookup hashes the text once and
// compares it with the few entries of the same hash, whatever the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/pool.h"
#include "base/work.h"

namespace name_index {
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

}  // namespace name_index

class TNameIndex {
 public:
  // The numbers are the users': number and link are -1, extra 0, until one
  // sets them.  (No member initializers: a chunk of entries is allocated
  // without being cleared, and Enter fills each entry as it is taken.)
  struct TEntry {
    std::string_view text;  // pooled: valid as long as the index
    std::uint64_t head;     // the first eight bytes (zero after a shorter text)
    std::uint32_t hash;
    std::int32_t number;
    std::int32_t link;
    std::uint32_t extra;
  };

  // The entry of `text`, or null.
  TEntry* Find(std::string_view text);
  // The entry of `text`, entered (with its text pooled) when new.  Entries
  // stay where they are.  May throw std::bad_alloc.  A short text seen
  // last under its first word is found inline.
  TEntry* Enter(std::string_view text) {
    std::uint64_t head = name_index::Head(text);
    TEntry** recent = nullptr;
    if (text.size() <= 8) {
      recent = &recent_[((head ^ text.size()) * 0x9E3779B97F4A7C15ull) >> 56];
      TEntry* e = *recent;
      if (e != nullptr && e->head == head && e->text.size() == text.size()) {
        CountWork();
        return e;
      }
    }
    return EnterSlow(text, head, recent);
  }
  std::size_t Count() const { return count_; }

 private:
  // The slot of `text`: its entry's, or the empty one where it would go.
  std::size_t Slot(std::string_view text, std::uint64_t head, std::uint32_t hash) const;
  TEntry& At(std::uint32_t index) const { return chunks_[index >> kChunkBits][index & (kChunk - 1)]; }
  void Grow();
  TEntry* EnterHashed(std::string_view text, std::uint64_t head);
  TEntry* EnterSlow(std::string_view text, std::uint64_t head, TEntry** recent);

  // The last entries of short texts by their first word: a program uses
  // the same few names again and again, and a hit costs no hashing.
  TEntry* recent_[256] = {};

  static constexpr unsigned kChunkBits = 10;
  static constexpr std::uint32_t kChunk = 1u << kChunkBits;
  // Indexes into the entries + 1; 0 is an empty slot.
  std::vector<std::uint32_t> slots_;
  std::vector<std::unique_ptr<TEntry[]>> chunks_;
  std::size_t count_ = 0;
  TTextPool pool_;
};
