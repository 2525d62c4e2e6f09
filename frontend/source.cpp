// The source window, line counting and the include mechanism.
#include "frontend/source.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/options.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/token.h"

using namespace frontend_msg;

std::string SourceDirectory;
std::uint16_t LineCount = 2;
std::FILE* SourceFile = nullptr;
unsigned char CurChar = 0;
unsigned char NextChar = 0;
std::uint16_t PendingLine = 0;
std::uint16_t IncludeDepth = 0;

namespace {

constexpr std::size_t kReadBlock = 1 << 16;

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
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

TSourceReader Reader;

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

std::array<TIncludeFrame, kMaxIncludeDepth> IncludeStack;

void Attach(TSourceReader& r, std::FILE* file) {
  r = TSourceReader{};
  r.file = file;
  r.buf.resize(kReadBlock);
  struct stat st;
  if (file != nullptr && fstat(fileno(file), &st) == 0) {
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.known = true;
  }
}

// Reads more bytes behind those still unread; false when none came.
bool Fill(TSourceReader& r) {
  if (r.streamEnd || r.failed || r.file == nullptr) return false;
  if (r.pos == r.len) {
    r.pos = r.len = 0;
  } else if (r.len == r.buf.size()) {
    if (r.pos > 0) {
      std::copy(r.buf.begin() + static_cast<long>(r.pos), r.buf.begin() + static_cast<long>(r.len),
                r.buf.begin());
      r.len -= r.pos;
      r.pos = 0;
    } else {
      r.buf.resize(r.buf.size() * 2);
    }
  }
  std::size_t n = std::fread(r.buf.data() + r.len, 1, r.buf.size() - r.len, r.file);
  r.len += n;
  if (n == 0) {
    if (std::ferror(r.file))
      r.failed = true;
    else
      r.streamEnd = true;
    return false;
  }
  return true;
}

// The byte k places after the read position without consuming it; -1 at
// the end of the file.
int Peek(TSourceReader& r, std::size_t k) {
  while (r.pos + k >= r.len)
    if (!Fill(r)) return -1;
  return r.buf[r.pos + k];
}

// Moves the window one character on (shared by Advance and AdvanceRaw); the
// line number goes up when a line feed becomes the current character.
void Move() {
  CurChar = NextChar;
  if (PendingLine && !Reader.atEnd) {
    ++LineNo;
    ++LineCount;
    StartLine();
    PendingLine = 0;
  }
  NextChar = ReadChar();
  if (NextChar == '\n') PendingLine = 1;
}

void MapControl() {
  if (CurChar > kEndMarker && CurChar < ' ') CurChar = ' ';
}

}  // namespace

unsigned char ReadChar() {
  TSourceReader& r = Reader;
  if (r.atEnd) return kEndMarker;
  if (r.pos == r.len && !Fill(r)) {
    if (r.failed) return kFailMarker;
    // One blank after the last byte, then the end marker.
    r.atEnd = true;
    return ' ';
  }
  unsigned char c = r.buf[r.pos++];
  // The codes of the two markers cannot stand in a source text.  Read as
  // blanks they would silently change a string ("a\0b" printed "a b"), so
  // they stop pass 1 on their line; the reader then acts as after a failed
  // read, which every lexing routine already stops at.
  if (c <= kEndMarker) {
    FailAtLine(LineNo, TString(kMsgIllegalCode) + NumStr(c) + ".");
    r.failed = true;
    r.pos = r.len;
    return kFailMarker;
  }
  return c;
}

unsigned char Advance(bool collapse) {
  Move();
  MapControl();
  if (collapse) {
    while (CurChar == ' ' && NextChar >= 1 && NextChar <= ' ') {
      Move();
      MapControl();
    }
  }
  return CurChar;
}

unsigned char AdvanceRaw() {
  Move();
  return CurChar;
}

bool AtEnd() { return CurChar == kEndMarker; }

void StartLine() {
  // A failed write shows at the next token, which stops pass 1.
  PutWord(ttEndOfLine, LineNo);
  if (!DebugLines) return;
  TString text = "  ";
  // The copy ends at the line break; with LF line ends there is no carriage
  // return, and reading on to the next one would copy (and rescan) the
  // following lines.
  for (std::size_t k = 0; text.Length() < TString::kMax; ++k) {
    int b = Peek(Reader, k);
    if (b < 0 || b == '\r' || b == '\n') break;
    if (b >= ' ') text += static_cast<char>(b);
  }
  PutText(ttDebugInfo, text);
}

void StartFile() {
  // The main file is opened by the driver; included files by OpenInclude.
  if (IncludeDepth == 0) Attach(Reader, SourceFile);
  StartLine();
  PendingLine = 0;
  NextChar = ReadChar();
  Advance();
}

bool OpenInclude(const std::string& fullName) {
  if (IncludeDepth == kMaxIncludeDepth) return FailAtLine(LineNo, kMsgIncludeTooDeep);

  // The whole name is opened; messages show it cut at 255 characters.
  TString name = fullName.c_str();
  std::FILE* file = OpenSourceFile(HostPath(SourceDirectory + fullName));
  if (file == nullptr) {
    // Included names are relative to the main file's directory; the main
    // file's own name already holds it.
    TString where = IncludeDepth > 0 ? TString(SourceDirectory.c_str()) + SourceName : SourceName;
    FailPassOne(TString(kMsgIncludeFailedWord) + where + " " + NumStr(LineNo) + kMsgIncludeFailed +
                name);
    return false;
  }
  TSourceReader opened;
  Attach(opened, file);
  // A file that is still being read (the main file, or one whose include
  // has not returned yet) would include itself without end.
  auto same = [&](const TSourceReader& r) {
    return r.known && opened.known && r.device == opened.device && r.inode == opened.inode;
  };
  bool recursive = same(Reader);
  for (int i = 0; i < IncludeDepth; ++i) recursive = recursive || same(IncludeStack[i].file);
  if (recursive) {
    std::fclose(file);
    return FailAtLine(LineNo, TString(kMsgRecursiveInclude) + name + ".");
  }

  TIncludeFrame& frame = IncludeStack[IncludeDepth];
  frame.name = SourceName;
  frame.file = std::move(Reader);
  frame.line = LineNo;
  frame.debug = static_cast<std::uint8_t>(DebugLines);
  frame.lookAhead = NextChar;
  frame.pendingLine = static_cast<std::uint8_t>(PendingLine);
  // Header files get no source-line records.
  if (SplitFileName(fullName, "vkt").ext == "h") DebugLines = 0;
  Reader = std::move(opened);
  SourceFile = file;
  SourceName = name;
  LineNo = 1;
  ++IncludeDepth;
  return true;
}

void CloseInclude() {
  if (IncludeDepth == 0) return;
  --IncludeDepth;
  if (Reader.file != nullptr) std::fclose(Reader.file);
  TIncludeFrame& frame = IncludeStack[IncludeDepth];
  Reader = std::move(frame.file);
  SourceFile = Reader.file;
  LineNo = frame.line;
  SourceName = frame.name;
  NextChar = frame.lookAhead;
  DebugLines = frame.debug;
  PendingLine = frame.pendingLine;
  frame = TIncludeFrame{};
}

bool LexInclude() {
  if (CurChar != '(') return FailAtLine(LineNo, kMsgIncludeNoOpen);
  std::string name;
  Advance();
  while (CurChar > ' ' && CurChar != ')') {
    name += static_cast<char>(CurChar);
    Advance();
  }
  if (CurChar != ')') return FailAtLine(LineNo, kMsgIncludeNoClose);
  if (!OpenInclude(name)) return false;
  PutText(ttFileName, "  " + SourceName);
  LexLoop(true);
  CloseInclude();
  PutText(ttFileName, "  " + SourceName);
  Advance();
  return !PassOneFailed;
}

void CloseIncludeFiles() {
  while (IncludeDepth > 0) CloseInclude();
  Reader = TSourceReader{};
}

void ResetSourceState() {
  SourceDirectory.clear();
  LineCount = 2;
  SourceFile = nullptr;
  CurChar = NextChar = 0;
  PendingLine = 0;
  IncludeDepth = 0;
  Reader = TSourceReader{};
  for (TIncludeFrame& f : IncludeStack) f = TIncludeFrame{};
}
