// The source window, line counting and the include mechanism.
#include "frontend/source.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/asmout.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/options.h"
#include "base/work.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/token.h"
#include "frontend/state.h"

using namespace frontend_msg;


namespace {

constexpr std::size_t kReadBlock = 1 << 16;

void Attach(TSourceReader& r, std::FILE* file) {
  r = TSourceReader{};
  r.file = file;
  r.buf.resize(kReadBlock);
  r.id = FileIdOf(file);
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

// The next byte straight from the buffer when it holds one that is no
// marker code; everything else goes through ReadChar.
inline unsigned char NextByte(TFrontendState& f) {
  TSourceReader& r = f.Reader;
  if (r.pos < r.len) {
    unsigned char c = r.buf[r.pos];
    if (c > kEndMarker) {
      ++r.pos;
      CountWork();
      return c;
    }
  }
  return ReadChar();
}

// Moves the window one character on (shared by Advance and AdvanceRaw); the
// line number goes up when a line feed becomes the current character.
inline void Move(TFrontendState& f) {
  f.CurChar = f.NextChar;
  if (f.PendingLine && !f.Reader.atEnd) [[unlikely]] {
    ++Diag().LineNo;
    ++f.LineCount;
    StartLine();
    f.PendingLine = 0;
  }
  f.NextChar = NextByte(f);
  if (f.NextChar == '\n') f.PendingLine = 1;
}

inline void MapControl(TFrontendState& f) {
  if (f.CurChar > kEndMarker && f.CurChar < ' ') f.CurChar = ' ';
}

}  // namespace

unsigned char ReadChar() {
  TSourceReader& r = Frontend().Reader;
  if (r.atEnd) return kEndMarker;
  if (r.pos == r.len && !Fill(r)) {
    if (r.failed) return kFailMarker;
    // One blank after the last byte, then the end marker.
    r.atEnd = true;
    return ' ';
  }
  unsigned char c = r.buf[r.pos++];
  CountWork();
  // The codes of the two markers cannot stand in a source text.  Read as
  // blanks they would silently change a string ("a\0b" printed "a b"), so
  // they stop pass 1 on their line; the reader then acts as after a failed
  // read, which every lexing routine already stops at.
  if (c <= kEndMarker) {
    FailAtLine(Diag().LineNo, TString(kMsgIllegalCode) + NumStr(c) + ".");
    r.failed = true;
    r.pos = r.len;
    return kFailMarker;
  }
  return c;
}

unsigned char Advance(bool collapse) {
  TFrontendState& f = Frontend();
  Move(f);
  MapControl(f);
  if (collapse) {
    while (f.CurChar == ' ' && f.NextChar >= 1 && f.NextChar <= ' ') {
      Move(f);
      MapControl(f);
    }
  }
  return f.CurChar;
}

unsigned char AdvanceRaw() {
  TFrontendState& f = Frontend();
  Move(f);
  return f.CurChar;
}

bool AtEnd() { return Frontend().CurChar == kEndMarker; }

void StartLine() {
  // A failed write shows at the next token, which stops pass 1.
  PutWord(ttEndOfLine, Diag().LineNo);
  if (!Options().DebugLines) return;
  TString text = "  ";
  // The copy ends at the line break; with LF line ends there is no carriage
  // return, and reading on to the next one would copy (and rescan) the
  // following lines.
  for (std::size_t k = 0; text.Length() < TString::kMax; ++k) {
    int b = Peek(Frontend().Reader, k);
    if (b < 0 || b == '\r' || b == '\n') break;
    if (b >= ' ') text += static_cast<char>(b);
  }
  PutText(ttDebugInfo, text);
}

void StartFile() {
  // The main file is opened by the driver; included files by OpenInclude.
  if (Frontend().IncludeDepth == 0) Attach(Frontend().Reader, Frontend().SourceFile);
  StartLine();
  Frontend().PendingLine = 0;
  Frontend().NextChar = ReadChar();
  Advance();
}

bool OpenInclude(const std::string& fullName) {
  if (Frontend().IncludeDepth == kMaxIncludeDepth) return FailAtLine(Diag().LineNo, kMsgIncludeTooDeep);

  // The whole name is opened; messages show it cut at 255 characters.
  TString name = fullName.c_str();
  std::string path = HostPath(Frontend().SourceDirectory + fullName);
  std::FILE* file = OpenSourceFile(path);
  if (file == nullptr && !Frontend().LibraryIncludeDirectory.empty()) {
    path = Frontend().LibraryIncludeDirectory + HostPath(fullName);
    file = OpenSourceFile(path);
  }
  if (file == nullptr) {
    // Included names are relative to the main file's directory; the main
    // file's own name already holds it.
    TString where = Frontend().IncludeDepth > 0 ? TString(Frontend().SourceDirectory.c_str()) + Diag().SourceName : Diag().SourceName;
    FailPassOne(TString(kMsgIncludeFailedWord) + where + " " + NumStr(Diag().LineNo) + kMsgIncludeFailed +
                name);
    return false;
  }
  TSourceReader opened;
  Attach(opened, file);
  // A file that is still being read (the main file, or one whose include
  // has not returned yet) would include itself without end.
  auto same = [&](const TSourceReader& r) { return r.id == opened.id; };
  bool recursive = same(Frontend().Reader);
  for (int i = 0; i < Frontend().IncludeDepth; ++i) recursive = recursive || same(Frontend().IncludeStack[i].file);
  if (recursive) {
    std::fclose(file);
    return FailAtLine(Diag().LineNo, TString(kMsgRecursiveInclude) + name + ".");
  }
  // The token file is the compiler's own, deleted at the end.  The
  // assembler file would replace the included file when it is put in
  // place, even after this failure: it is dropped, and the name keeps the
  // file that the program includes.
  if (opened.id == FileIdOf(Diag().TokenFile)) {
    std::fclose(file);
    return FailAtLine(Diag().LineNo, TString(kMsgIncludeIsOutput) + name + kMsgIncludeIsTokenFile);
  }
  if (opened.id == Diag().AsmPlace.old) {
    std::fclose(file);
    DiscardAsmFile();
    return FailAtLine(Diag().LineNo, TString(kMsgIncludeIsOutput) + name + kMsgIncludeIsAsmFile);
  }
  Diag().ReadFiles.push_back(opened.id);

  Frontend().IncludedFiles.push_back(path);
  TIncludeFrame& frame = Frontend().IncludeStack[Frontend().IncludeDepth];
  frame.name = Diag().SourceName;
  frame.file = std::move(Frontend().Reader);
  frame.line = Diag().LineNo;
  frame.debug = static_cast<std::uint8_t>(Options().DebugLines);
  frame.lookAhead = Frontend().NextChar;
  frame.pendingLine = static_cast<std::uint8_t>(Frontend().PendingLine);
  // Header files get no source-line records.
  if (SplitFileName(fullName, "vkt").ext == "h") Options().DebugLines = 0;
  Frontend().Reader = std::move(opened);
  Frontend().SourceFile = file;
  Diag().SourceName = name;
  Diag().LineNo = 1;
  ++Frontend().IncludeDepth;
  return true;
}

void CloseInclude() {
  if (Frontend().IncludeDepth == 0) return;
  --Frontend().IncludeDepth;
  if (Frontend().Reader.file != nullptr) std::fclose(Frontend().Reader.file);
  TIncludeFrame& frame = Frontend().IncludeStack[Frontend().IncludeDepth];
  Frontend().Reader = std::move(frame.file);
  Frontend().SourceFile = Frontend().Reader.file;
  Diag().LineNo = frame.line;
  Diag().SourceName = frame.name;
  Frontend().NextChar = frame.lookAhead;
  Options().DebugLines = frame.debug;
  Frontend().PendingLine = frame.pendingLine;
  frame = TIncludeFrame{};
}

bool LexInclude() {
  if (Frontend().CurChar != '(') return FailAtLine(Diag().LineNo, kMsgIncludeNoOpen);
  std::string name;
  Advance();
  while (Frontend().CurChar > ' ' && Frontend().CurChar != ')') {
    name += static_cast<char>(Frontend().CurChar);
    Advance();
  }
  if (Frontend().CurChar != ')') return FailAtLine(Diag().LineNo, kMsgIncludeNoClose);
  if (!OpenInclude(name)) return false;
  PutText(ttFileName, "  " + Diag().SourceName);
  LexLoop(true);
  CloseInclude();
  PutText(ttFileName, "  " + Diag().SourceName);
  Advance();
  return !Diag().PassOneFailed;
}

void CloseIncludeFiles() {
  while (Frontend().IncludeDepth > 0) CloseInclude();
  Frontend().Reader = TSourceReader{};
}

