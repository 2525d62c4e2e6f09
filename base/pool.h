// Storage for one compilation: texts and records are carved out of large
// blocks rather than allocated one by one, so that a program of many names
// costs few allocations and little memory beyond its texts.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

// Large blocks of raw memory for one compilation, taken from the system in
// runs whose pages are mapped at once: a program's token stream fills
// megabytes, and a page fault for each of its pages costs more than the
// run's one call.  The first run is small (most programs are), later ones
// a megabyte.
class TBlockArena {
 public:
  TBlockArena() = default;
  // Every run `run` bytes (at most the first run's size) instead of growing
  // to a megabyte: for memory taken in blocks of that size, where a large
  // run would be mapped in full and partly unused.
  explicit TBlockArena(std::size_t run) : run_(run) {}
  TBlockArena(const TBlockArena&) = delete;
  TBlockArena& operator=(const TBlockArena&) = delete;
  ~TBlockArena();
  // `size` bytes (at most a run), valid until the arena goes.
  unsigned char* Take(std::size_t size);

  static constexpr std::size_t kFirstRun = 1 << 18;
  static constexpr std::size_t kRun = 1 << 20;

 private:
  std::size_t run_ = 0;  // 0: the first run kFirstRun, then kRun
  struct TRun {
    void* start;
    std::size_t size;
  };
  std::vector<TRun> runs_;
  std::size_t used_ = 0;
};

// Texts that stay put until the pool goes: the views it hands out remain
// valid for the pool's life.
class TTextPool {
 public:
  std::string_view Store(std::string_view text);

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlock;
};

// Records of one type, reused after Delete.  Records still live when the
// pool goes are not destroyed: their owner destroys them first.
template <typename T>
class TRecordPool {
 public:
  TRecordPool() = default;
  TRecordPool(const TRecordPool&) = delete;
  TRecordPool& operator=(const TRecordPool&) = delete;

  template <typename... Args>
  T* New(Args&&... args) {
    void* place;
    if (!free_.empty()) {
      place = free_.back();
      free_.pop_back();
    } else {
      if (block_ == nullptr || used_ == kPerBlock) {
        block_ = reinterpret_cast<Slot*>(arena_.Take(sizeof(Slot) * kPerBlock));
        used_ = 0;
      }
      place = &block_[used_++];
    }
    return new (place) T(std::forward<Args>(args)...);
  }

  void Delete(T* record) {
    record->~T();
    free_.push_back(record);
  }

 private:
  static constexpr std::size_t kPerBlock = 256;
  struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  TBlockArena arena_;  // pages mapped a run at a time
  Slot* block_ = nullptr;
  std::size_t used_ = 0;
  std::vector<void*> free_;
};

// Raw storage for objects of one size that are made and dropped by the
// thousand (operand-stack items): freed slots are reused at once, blocks
// come from a block arena (their pages mapped a run at a time: a long
// expression holds thousands of items at once, and a page fault for each
// page of them cost more than the rest of its compilation) and stay until
// the slab goes.  A class routes its operator new and delete here.
template <std::size_t Size, std::size_t Align>
class TSlab {
 public:
  void* Take() {
    if (free_ != nullptr) {
      Free* f = free_;
      free_ = f->next;
      return f;
    }
    if (block_ == nullptr || used_ == kPerBlock) {
      block_ = reinterpret_cast<Slot*>(arena_.Take(sizeof(Slot) * kPerBlock));
      used_ = 0;
    }
    return &block_[used_++];
  }
  void Give(void* p) {
    Free* f = static_cast<Free*>(p);
    f->next = free_;
    free_ = f;
  }

 private:
  struct Free {
    Free* next;
  };
  struct Slot {
    alignas(Align > alignof(Free) ? Align : alignof(Free)) unsigned char bytes[Size > sizeof(Free) ? Size : sizeof(Free)];
  };
  // A block fills one run of the arena, 64 KB: the slab holds at most that
  // much more than its objects need (a small program's peak memory).
  static constexpr std::size_t kBlockBytes = 1 << 16;
  static constexpr std::size_t kPerBlock = kBlockBytes / sizeof(Slot);
  TBlockArena arena_{kBlockBytes};
  Slot* block_ = nullptr;
  std::size_t used_ = 0;
  Free* free_ = nullptr;
};
