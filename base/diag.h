// The two error channels of the compiler and the writer of generated lines.
//
// Pass 1 stores its one failure with FailPassOne and unwinds by returning a
// stop result; the driver prints it.  From pass 2 on every problem goes
// through Error, which prints it with the current file and line and, for an
// error, unwinds to the entry function (MoxMain), which returns 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>
#include <string>
#include <string_view>

#include "base/compilation.h"
#include "base/tstring.h"

// Where console output goes: standard output, or a capture (tests, vktrun);
// the caller's choice for its thread, kept across compilations.
extern constinit thread_local std::FILE* ConsoleOut;
void ConsoleWrite(std::string_view text);

// Thrown by Error (never by anything else); caught only by MoxMain.
struct CompileAbort {
  int status;
};

// Prints the error line, closes the files, deletes the token file and
// unwinds to the entry function.  Never returns.
[[noreturn]] void Error(TString message);
// With warning nonzero prints the warning line and returns; with 0 it is
// the error above.
void Error(TString message, std::uint16_t warning);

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

// Called after every line EmitLine writes, with `EmitLineContext` and the
// line, so that a program built on the compiler (vktrun) can tell which
// source line each assembler line came from.  Null: nobody listens.  The
// caller's choice for its thread, like ConsoleOut.
using TEmitLineObserver = void (*)(void* context, std::string_view line);
extern constinit thread_local TEmitLineObserver EmitLineObserver;
extern constinit thread_local void* EmitLineContext;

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

// Puts the pieces together at the end of the buffer, cuts the line, ends it
// and hands it on.
void Write(const std::string_view* pieces, const bool* endsAtNul, std::size_t count);

template <std::size_t... I, typename... Pieces>
inline void Emit(std::index_sequence<I...>, const Pieces&... pieces) {
  const std::string_view views[] = {View(pieces)...};
  static constexpr bool endsAtNul[] = {(I != 0 && kEndsAtNul<Pieces>)...};
  Write(views, endsAtNul, sizeof...(Pieces));
}
}  // namespace asm_out

template <typename... Pieces>
void EmitLine(const Pieces&... pieces) {
  asm_out::Emit(std::index_sequence_for<Pieces...>{}, pieces...);
}

void FailPassOne(const TString& text);

// Closes the token and assembler files and deletes the token file.
void CloseFilesAfterError();

