#include "base/pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

TBlockArena::~TBlockArena() {
  // Runs mapped one after another usually lie side by side and the system
  // joins them into one mapping; unmapping that piece by piece costs far
  // more than once for each stretch of adjacent runs.
  std::sort(runs_.begin(), runs_.end(), [](const TRun& a, const TRun& b) { return a.start < b.start; });
  for (std::size_t i = 0; i < runs_.size();) {
    char* start = static_cast<char*>(runs_[i].start);
    std::size_t size = runs_[i].size;
    for (++i; i < runs_.size() && runs_[i].start == start + size; ++i) size += runs_[i].size;
    munmap(start, size);
  }
}

unsigned char* TBlockArena::Take(std::size_t size) {
  if (size > kFirstRun) throw std::bad_alloc();
  if (runs_.empty() || used_ + size > runs_.back().size) {
    std::size_t runSize = run_ != 0 ? run_ : runs_.empty() ? kFirstRun : kRun;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* run = mmap(nullptr, runSize, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (run == MAP_FAILED) throw std::bad_alloc();
    runs_.push_back({run, runSize});
    used_ = 0;
  }
  unsigned char* at = static_cast<unsigned char*>(runs_.back().start) + used_;
  used_ += size;
  return at;
}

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
