// Name text to an entry of two numbers, in an open-addressed hash table
// whose texts live in a pool of its own: a lookup hashes the text once and
// compares it with the few entries of the same hash, whatever the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "base/pool.h"

class TNameIndex {
 public:
  struct TEntry {
    std::string_view text;  // pooled: valid as long as the index
    std::uint32_t hash = 0;
    std::int32_t number = -1;  // the user's numbers; -1 until given
    std::uint32_t extra = 0;
  };

  // The entry of `text`, or null.
  TEntry* Find(std::string_view text);
  // The entry of `text`, entered (with its text pooled) when new.  May
  // throw std::bad_alloc.
  TEntry* Enter(std::string_view text);
  std::size_t Count() const { return count_; }

 private:
  static std::uint32_t Hash(std::string_view text);
  std::size_t Slot(std::string_view text, std::uint32_t hash) const;
  void Grow();

  // Indexes into entries_ + 1; 0 is an empty slot.
  std::vector<std::uint32_t> slots_;
  std::deque<TEntry> entries_;  // a deque: entries stay where they are
  std::size_t count_ = 0;
  TTextPool pool_;
};
