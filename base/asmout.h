// The writer of the assembler file: generated lines are put together in an
// output buffer that goes to the file in large blocks.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/compilation.h"
#include "base/tstring.h"
#include "base/work.h"

// Assembler lines are put together in place at the end of the output
// buffer, piece after piece, with no text built on the way; a line is cut
// to 255 characters (TString::kMax) once, at its end, and followed by CR LF.
// The buffer goes to the assembler file in large blocks.
//
//   EmitLine("mov ", reg, ",", v->IntName);
//
// A piece is a C string, a TString, a string_view or a char.  A TString
// after the first piece counts up to its first NUL, like the right-hand
// side of TString's +.
template <typename... Pieces>
void EmitLine(const Pieces&... pieces);

// Writes the buffered lines to the assembler file; false when the write
// failed.
bool FlushAsmOutput();

namespace asm_out {
// Each piece as a view; a TString or a view after the first piece ends at
// its first NUL (see Write), as the right-hand side of TString's + always
// has.  A string literal's length is known where it is written: no strlen.
template <typename T>
inline std::string_view View(const T& piece) {
  if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) {
    assert(std::strlen(piece) == std::extent_v<T> - 1);
    return std::string_view(piece, std::extent_v<T> - 1);
  } else if constexpr (std::is_same_v<T, TString>) {
    return piece.view();
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string_view(&piece, 1);
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    return std::string_view(static_cast<const char*>(piece));
  } else {
    // Numbers are no pieces: NumStr says how one is written.
    static_assert(std::is_same_v<T, std::string_view>, "a piece is text or a char");
    return piece;
  }
}
template <typename T>
constexpr bool kEndsAtNul = std::is_same_v<T, TString> || std::is_same_v<T, std::string_view>;
template <typename T>
constexpr bool kIsLiteral = std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>;

// Room for `n` more bytes at the end of the buffer; where they go.
void MakeRoom(std::size_t n);
inline char* Room(std::size_t n) {
  TDiagState& d = Diag();
  if (static_cast<std::size_t>(d.AsmLimit - d.AsmEnd) < n) [[unlikely]]
    MakeRoom(n);
  return d.AsmEnd;
}

// The `n` bytes at `s` (at least one word, at most two) with a load and a
// store of a word at each end; the two overlap in the middle.
template <typename Word>
inline void CopyEnds(char* d, const char* s, std::size_t n) {
  Word a, b;
  std::memcpy(&a, s, sizeof a);
  std::memcpy(&b, s + n - sizeof b, sizeof b);
  std::memcpy(d, &a, sizeof a);
  std::memcpy(d + n - sizeof b, &b, sizeof b);
}

// Pieces are short: copied with loads and stores of fixed sizes, which
// overlap rather than loop, and never read outside the piece.
inline void CopyPiece(char* d, const char* s, std::size_t n) {
  if (n >= 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    CopyEnds<std::uint64_t>(d, s, n);
  } else if (n >= 4) {
    CopyEnds<std::uint32_t>(d, s, n);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

// Whether the `n` bytes at `s` hold a NUL, tested a word at a time: a
// piece that ends at a NUL seldom holds one.
inline bool HoldsNul(const char* s, std::size_t n) {
  auto zero8 = [](std::uint64_t v) { return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0; };
  auto zero4 = [](std::uint32_t v) { return ((v - 0x01010101u) & ~v & 0x80808080u) != 0; };
  if (n >= 8) {
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, s + i, 8);
      if (zero8(w)) return true;
    }
    std::memcpy(&w, s + n - 8, 8);
    return zero8(w);
  }
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    return zero4(a) || zero4(b);
  }
  return n > 0 && (s[0] == 0 || s[n / 2] == 0 || s[n - 1] == 0);
}

// Copies one piece to `p` and returns the end of the copy: a literal with
// its length fixed where it is written, anything else by its length, cut
// at its first NUL where that applies.
template <bool CutAtNul, typename T>
inline char* Put(char* p, std::string_view piece) {
  if constexpr (kIsLiteral<T>) {
    std::memcpy(p, piece.data(), std::extent_v<T> - 1);
    return p + (std::extent_v<T> - 1);
  } else {
    std::size_t n = piece.size();
    if constexpr (CutAtNul) {
      if (HoldsNul(piece.data(), n)) n = std::strlen(piece.data());
    }
    CopyPiece(p, piece.data(), n);
    return p + n;
  }
}

// The line from `start` to `end` is put together: cuts it, ends it with
// CR LF and hands it on.
void Finish(char* start, char* end);

// The buffer goes to the file once it holds this much.
constexpr std::size_t kAsmBlock = 1 << 16;
// Writes out a full buffer (Finish's last step).
void FlushFull();

// A line put together earlier, cut and ended with CR LF, put again as it
// is: the -v listing repeats every global's row in every function's table.
inline void PutLine(std::string_view line) {
  char* start = Room(line.size());
  std::memcpy(start, line.data(), line.size());
  TDiagState& d = Diag();
  if (d.LineObserver.call != nullptr) [[unlikely]] {
    Finish(start, start + line.size() - 2);
    return;
  }
  CountWork(line.size() - 1);
  d.AsmEnd = start + line.size();
  if (static_cast<std::size_t>(d.AsmEnd - d.AsmBuffer.get()) >= kAsmBlock) [[unlikely]]
    FlushFull();
}

template <std::size_t... I, typename... Pieces>
inline void Emit(std::index_sequence<I...>, const Pieces&... pieces) {
  const std::string_view views[] = {View(pieces)...};
  char* start = Room((views[I].size() + ... + 2));
  char* p = start;
  ((p = Put<I != 0 && kEndsAtNul<Pieces>, Pieces>(p, views[I])), ...);
  Finish(start, p);
}
}  // namespace asm_out

template <typename... Pieces>
void EmitLine(const Pieces&... pieces) {
  asm_out::Emit(std::index_sequence_for<Pieces...>{}, pieces...);
}

// Closes the assembler file, if open, after the lines written to it (the
// buffer is the caller's to flush first), and puts it under its name; false
// when closing failed.
bool CloseAsmFile();
// Closes the assembler file, if open, and drops it: its name keeps the file
// that it held (which the program turned out to read).
void DiscardAsmFile();

