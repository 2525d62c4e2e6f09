// What pass 1 keeps for one compilation: the source window and the include
// frames, and the name and string tables (which pass 2 reads).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/compilation.h"
#include "base/files.h"
#include "base/pool.h"
#include "base/tstring.h"
#include "frontend/source.h"
#include "frontend/tables.h"
#include "frontend/token.h"

// One source file with its read buffer.  The debug copy of a line looks
// ahead in the buffer without moving the read position.
struct TSourceReader {
  std::FILE* file = nullptr;
  std::vector<unsigned char> buf;
  std::size_t pos = 0;  // next byte to read
  std::size_t len = 0;  // bytes in buf
  bool streamEnd = false;  // the stream has no more bytes
  bool failed = false;     // a read failed
  bool atEnd = false;      // ReadChar went past the last byte
  // Identity of the file, to recognise a file that is still being read.
  TFileId id;
};


// A block of the token stream: records, each whole, in `used` bytes.
constexpr std::size_t kTokenBlockSize = 1 << 16;
struct TTokenBlock {
  unsigned char* bytes;  // in TokenArena
  std::size_t used = 0;
};

struct TIncludeFrame {
  TString name;
  TSourceReader file;
  std::uint16_t line = 0;
  std::uint8_t debug = 0;
  std::uint8_t lookAhead = 0;
  // The outer file's pending line feed: with LF line ends the byte after
  // ")" may be the line feed, which must still count when reading resumes.
  std::uint8_t pendingLine = 0;
};

struct TFrontendState {
  // Directory part of the source-file argument (empty or ending in a
  // separator); included files are found relative to it.
  std::string SourceDirectory;
  // A host directory (ending in a separator) where an included file is
  // looked for when it is not found next to the main source file; vktrun
  // puts the run-time library's header (vkt.h) there.  Empty for mox.
  std::string LibraryIncludeDirectory;
  // The host path of every file that an include opened, in order (again
  // for a file included again): vktrun must not write its output over one.
  std::vector<std::string> IncludedFiles;
  std::uint16_t LineCount = 2;  // lines read, for the summary; starts at 2
  std::FILE* SourceFile = nullptr;  // the file being read
  unsigned char CurChar = 0;
  unsigned char NextChar = 0;
  // Set when a line feed has been read into NextChar: the line number goes
  // up when that line feed becomes CurChar.
  std::uint16_t PendingLine = 0;
  std::uint16_t IncludeDepth = 0;
  TSourceReader Reader;
  std::array<TIncludeFrame, kMaxIncludeDepth> IncludeStack;

  // The token records of the whole program (see frontend/token.h) in
  // blocks, how many bytes of the last block are in the token file, and
  // pass 2's read position.
  std::vector<TTokenBlock> TokenBlocks;
  // The block that records go to: the last one, null before the first and
  // after a write failure (see PutWord).
  TTokenBlock* TokenTail = nullptr;
  TBlockArena TokenArena;
  std::size_t TokenWritten = 0;
  bool TokenWriteFailed = false;
  std::size_t TokenReadBlock = 0;
  std::size_t TokenReadPos = 0;

  // Name text by name number, string constants by number; frozen (and the
  // counts set) at the end of pass 1.
  std::vector<std::string_view> NameTable;
  std::vector<TNameIndex::TEntry*> NameEntries;  // the same by entry
  std::size_t NameCount = 0;
  std::vector<TStringConst> StringTable;
  std::size_t StringCount = 0;
  // The source line of each text record pass 1 wrote for inline assembler, in
  // order.  The records of a line are written once the reader has passed its
  // line break, so the line numbers of the token file are one line late for
  // them; the assembler lines themselves are written later still, when the
  // statement code before them is out.  Kept for tools that map the assembler
  // file back to the source; the compiler itself does not use it.
  std::vector<std::uint16_t> AsmTextLines;

  // Keywords and names (see frontend/tables.h); it holds the texts that
  // NameTable shows.
  TNameIndex NameIndex;
  // The texts of the string constants.
  TTextPool TextPool;
};

inline TFrontendState& Frontend() { return *CurrentCompilation->frontend; }

// Pass 1 writes a word record for nearly every token: the usual case, room
// in the current block, is taken inline (see PutWord, frontend/token.h).
[[gnu::noinline, gnu::cold]] bool PutWordSlow(std::uint8_t type, std::uint16_t value);
[[gnu::always_inline]] inline bool PutWord(std::uint8_t type, std::uint16_t value) {
  TTokenBlock* block = Frontend().TokenTail;
  if (block != nullptr && block->used + kRecordHead <= kTokenBlockSize) {
    PutRecordHead(block->bytes + block->used, type, value);
    block->used += kRecordHead;
    return true;
  }
  return PutWordSlow(type, value);
}
