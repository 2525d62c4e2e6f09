// The lexer of pass 1: source text to token records.
#include "frontend/lexer.h"

#include <cstdint>
#include <string>

#include "base/diag.h"
#include "base/options.h"
#include "base/work.h"
#include "frontend/asm.h"
#include "frontend/messages.h"
#include "frontend/tables.h"
#include "frontend/token.h"
#include "frontend/state.h"

using namespace frontend_msg;

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexLetter(unsigned char c) { return c >= 'a' && c <= 'f'; }

constexpr bool IsPunctuation(unsigned char c) {
  switch (c) {
    case '{': case '}': case '(': case ')': case ':': case ';':
    case ',': case '[': case ']': case '#': case '.':
      return true;
    default:
      return false;
  }
}

constexpr bool IsOperatorChar(unsigned char c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '&': case '|': case '^':
    case '!': case '~': case '=': case '>': case '<':
      return true;
    default:
      return false;
  }
}

// What a character starts, for the lexer's loop.
enum TStartKind : unsigned char { skOther, skBlank, skName, skSymbol, skSlash, skDigit, skOperator, skString, skChar };

// Character classes by table: the lexer asks for every byte.
struct TCharClasses {
  bool identStart[256] = {};
  bool identChar[256] = {};
  TStartKind start[256] = {};
  constexpr TCharClasses() {
    for (int c = 0; c < 256; ++c) {
      identStart[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 175) ||
                      (c >= 224 && c <= 239) || c == '_';
      identChar[c] = identStart[c] || (c >= '0' && c <= '9');
      unsigned char u = static_cast<unsigned char>(c);
      start[c] = c == ' '               ? skBlank
                 : identStart[c]        ? skName
                 : IsPunctuation(u)     ? skSymbol
                 : c == '/'             ? skSlash
                 : c >= '0' && c <= '9' ? skDigit
                 : IsOperatorChar(u)    ? skOperator
                 : c == '"'             ? skString
                 : c == '\''            ? skChar
                                        : skOther;
    }
  }
};
constexpr TCharClasses kClasses;

// The source window in locals, for the lexer's loop and its usual tokens:
// while the window is held here, nothing else reads or moves it.  Store
// hands it back before any routine that works on the window itself (the
// general step, a string, an include), Load takes it again after.
class TWindow {
 public:
  explicit TWindow(TFrontendState& f) : f_(f) { Load(); }
  [[gnu::always_inline]] void Load() {
    cur = f_.CurChar;
    next = f_.NextChar;
    buf_ = f_.Reader.buf.data();
    pos_ = counted_ = f_.Reader.pos;
    len_ = f_.Reader.len;
  }
  [[gnu::always_inline]] void Store() {
    f_.CurChar = cur;
    f_.NextChar = next;
    f_.Reader.pos = pos_;
    CountWork(pos_ - counted_);
    counted_ = pos_;
  }

  // Advance, in locals for the usual case: the window moves by bytes of
  // the buffer, control characters become blanks, a run of blanks is
  // collapsed and a new line begins with its line record.  The buffer's
  // end, the marker codes and a line start that NewLine leaves alone go to
  // the general step, which picks up where this one stopped: at either
  // point what is left to do is one move and the collapse.
  [[gnu::always_inline]] void Step() {
    for (;;) {
      if (pos_ >= len_ || buf_[pos_] <= kEndMarker || (next == '\n' && !NewLine())) {
        Store();
        Advance();
        Load();
        return;
      }
      cur = next;
      next = buf_[pos_++];
      if (next == '\n') f_.PendingLine = 1;
      if (cur < ' ' && cur > kEndMarker) cur = ' ';
      if (cur != ' ' || next > ' ') return;
    }
  }

  // While the current character and the next one are name characters, the
  // window moves on with no step: no line break or blank is in the way.
  // Each character that leaves the window goes to `text`, up to `room`.
  template <typename Fits>
  [[gnu::always_inline]] void TakeWhile(Fits fits, char* text, int& length, int room) {
    while (fits(next) && pos_ < len_ && fits(buf_[pos_]) && length < room) {
      text[length++] = static_cast<char>(next);
      cur = next;
      next = buf_[pos_++];
    }
  }

  // The character `k` places from the current one without moving; -1
  // when it is not in the buffer yet.
  int Peek(std::size_t k) const {
    if (k == 0) return cur;
    if (k == 1) return next;
    return pos_ + k - 2 < len_ ? buf_[pos_ + k - 2] : -1;
  }

  unsigned char cur, next;

 private:
  // The line feed in `next` is about to become the current character: a
  // new line begins, with its line record.  False when the general step
  // must do it (the end of the file, a source-line copy under -d).
  [[gnu::always_inline]] bool NewLine() {
    if (!f_.PendingLine || f_.Reader.atEnd || Options().DebugLines) return false;
    std::uint16_t line = ++Diag().LineNo;
    ++f_.LineCount;
    PutWord(ttEndOfLine, line);
    f_.PendingLine = 0;
    return true;
  }

  TFrontendState& f_;
  const unsigned char* buf_;
  std::size_t pos_, len_, counted_;
};

// The step for the routines that work on the window in the state.
inline void Step() {
  TWindow w(Frontend());
  w.Step();
  w.Store();
}

bool IsIdentChar(unsigned char c) { return kClasses.identChar[c]; }

// Result of reading an escape after a backslash.
enum class Escape { Ok, AtEnd };

// Reads the escape whose backslash is CurChar and leaves CurChar on the
// character after it.  Character constants and strings read the same way,
// without collapsing blanks.
Escape ReadEscape(unsigned& value) {
  Advance(false);
  unsigned char c = Frontend().CurChar;
  if (c == kEndMarker) return Escape::AtEnd;
  if (c >= '0' && c <= '7') {
    // The digit and up to three further octal digits.
    unsigned v = c - '0';
    Advance(false);
    for (int i = 0; i < 3 && Frontend().CurChar >= '0' && Frontend().CurChar <= '7'; ++i) {
      v = v * 8 + (Frontend().CurChar - '0');
      Advance(false);
    }
    value = v & 0xFF;
    return Escape::Ok;
  }
  if (c == 'x') {
    // Every decimal digit is taken; a letter only while fewer than two
    // characters have been taken.
    unsigned v = 0;
    int taken = 0;
    Advance(false);
    for (;;) {
      unsigned char d = Frontend().CurChar;
      unsigned digit;
      if (IsDigit(d))
        digit = d - '0';
      else if (taken < 2 && IsHexLetter(d))
        digit = d - 'a' + 10;
      else if (taken < 2 && d >= 'A' && d <= 'F')
        digit = d - 'A' + 10;
      else
        break;
      v = (v * 16 + digit) & 0xFF;
      ++taken;
      Advance(false);
    }
    value = v;
    return Escape::Ok;
  }
  switch (c) {
    case 'r': value = 13; break;
    case 'b': value = 8; break;
    case 'f': value = 12; break;
    case 'n': value = 10; break;
    case 't': value = 9; break;
    case 'v': value = 11; break;
    default: value = c; break;
  }
  Advance(false);
  return Escape::Ok;
}

// Converts the digits of a number (sign set aside) into its low 16 bits;
// false when the text is not one number from its first character to its
// last.
bool ConvertNumber(const std::string& text, bool lettersSeen, std::uint16_t& result, bool& cut) {
  std::uint32_t v = 0;
  cut = false;
  if (text.size() >= 2 && text[1] == 'x') {
    if (text[0] != '0' || text.size() == 2) return false;
    for (std::size_t i = 2; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      unsigned d;
      if (IsDigit(c))
        d = c - '0';
      else if (IsHexLetter(c))
        d = c - 'a' + 10;
      else
        return false;
      v = v * 16 + d;
      if (v > 0xFFFF) cut = true;
      v &= 0xFFFF;
    }
  } else {
    if (lettersSeen) return false;
    unsigned base = text.size() > 1 && text[0] == '0' ? 8 : 10;
    for (char ch : text) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (!IsDigit(c) || static_cast<unsigned>(c - '0') >= base) return false;
      v = v * base + (c - '0');
      if (v > 0xFFFF) cut = true;
      v &= 0xFFFF;
    }
  }
  result = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

bool FailAtLine(std::uint16_t line, const TString& detail) {
  FailPassOne(TString(kMsgError) + Diag().SourceName + " " + NumStr(line) + detail);
  return false;
}

namespace {

// A routine that works on the window in the state.
template <typename Routine>
[[gnu::always_inline]] inline bool Outside(TWindow& w, Routine routine) {
  w.Store();
  bool go = routine();
  w.Load();
  return go;
}

// A number written beyond -32768..65535 keeps its low 16 bits; a listener
// hears of it (`text` as written).
[[gnu::noinline]] void NumberCut(std::string_view text, std::uint16_t value) {
  ReportDecision(TSilentDecision::NumberCut, text, {}, value);
}

bool LexNumber(TWindow& w) {
  // The usual number, decimal digits that do not begin with 0 and end
  // before a character that cannot go on with them, is seen whole in the
  // window and the buffer: its value is taken on the way, and the window
  // moves over it as the general reading below would.
  if (w.cur >= '1' && w.cur <= '9') {
    std::uint32_t v = 0;
    std::size_t k = 0;
    int c;
    bool cut = false;
    while ((c = w.Peek(k)) >= '0' && c <= '9') {
      v = v * 10 + static_cast<unsigned>(c - '0');
      if (v > 0xFFFF) [[unlikely]] {
        cut = true;
        v &= 0xFFFF;
      }
      ++k;
    }
    if (c >= 0 && !IsHexLetter(static_cast<unsigned char>(c)) && c != 'x' && c != 'h') {
      if (cut && SilentDecisionsHeard()) {
        std::string text;
        for (std::size_t i = 0; i < k; ++i) text += static_cast<char>(w.Peek(i));
        NumberCut(text, static_cast<std::uint16_t>(v));
      }
      for (; k > 0; --k) w.Step();
      return PutWord(ttInteger, static_cast<std::uint16_t>(v));
    }
  }
  std::string text;
  bool lettersSeen = false;
  bool hexSuffix = false;
  for (;;) {
    unsigned char c = w.cur;
    if (IsDigit(c) || IsHexLetter(c)) {
      lettersSeen = lettersSeen || IsHexLetter(c);
    } else if (c == 'x') {
      if (text != "0" && text != "-0") return FailAtLine(Diag().LineNo, kMsgBadHexNumber);
    } else if (c == 'h') {
      bool hasX = (text.size() >= 2 && text[1] == 'x') || (text.size() >= 3 && text[2] == 'x');
      if (!hasX) {
        hexSuffix = true;
        w.Step();
        break;
      }
    } else if (!(c == '-' && text.empty())) {
      break;
    }
    text += static_cast<char>(c);
    w.Step();
  }
  // The sign is set aside before the hexadecimal tests, so that -0x1f and
  // -1fh are both -31.
  const std::string written = SilentDecisionsHeard() ? (hexSuffix ? text + "h" : text) : std::string();
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  if (hexSuffix) text = "0x" + text;
  std::uint16_t value;
  bool cut;
  if (!ConvertNumber(text, lettersSeen, value, cut)) return FailAtLine(Diag().LineNo, kMsgBadNumber);
  if (negative) value = static_cast<std::uint16_t>(0x10000u - value);
  if ((cut || (negative && value != 0 && value < 0x8000)) && SilentDecisionsHeard())
    NumberCut(written, value);
  return PutWord(ttInteger, value);
}

// A number read in a window of its own: the loop hands its window over
// (Outside) rather than take in the number's general reading.
[[gnu::noinline]] bool LexNumberOutside() {
  TWindow w(Frontend());
  bool go = LexNumber(w);
  w.Store();
  return go;
}

[[gnu::always_inline]] inline bool LexName(TWindow& w) {
  char text[TString::kMax];
  int length = 0;
  while (IsIdentChar(w.cur)) {
    if (length == TString::kMax) return FailAtLine(Diag().LineNo, kMsgNameTooLong);
    text[length++] = static_cast<char>(w.cur);
    w.TakeWhile(IsIdentChar, text, length, TString::kMax);
    w.Step();
  }
  std::string_view name(text, static_cast<std::size_t>(length));
  TNameEntry* entry = LookUpName(name);
  std::uint16_t kw = entry != nullptr ? KeywordOf(entry) : 0;
  // A name directly followed by a colon is a label; the colon follows as a
  // token of its own.  `default:` stays the keyword.
  bool label = w.cur == ':' && kw != kwDefault;
  if (label || kw == 0) {
    std::int32_t n = NameNumber(entry);
    if (n == kNameTableFull) return FailAtLine(Diag().LineNo, kMsgTooManyNames);
    if (n == kNameNoMemory) return FailAtLine(Diag().LineNo, kMsgNoMemoryForName);
    return PutWord(label ? ttLabel : ttName, static_cast<std::uint16_t>(n));
  }
  switch (kw) {
    case kwNull:
    case kwNULL:
      return PutWord(ttInteger, 0);
    case kwInclude:
    case kw_asm:
    case kwAsm: {
      w.Store();
      bool go = kw == kwInclude ? LexInclude() : kw == kw_asm ? AsmPassthrough() : AsmBlock();
      w.Load();
      return go;
    }
    default:
      return PutWord(ttKeyword, kw);
  }
}

[[gnu::always_inline]] inline bool LexSymbol(TWindow& w) {
  if (!PutWord(ttSymbol, w.cur)) return false;
  w.Step();
  return true;
}

[[gnu::always_inline]] inline bool LexOperator(TWindow& w) {
  std::uint16_t code = 0;
  bool eq = w.next == '=';
  switch (w.cur) {
    case '+': code = opPlus; break;
    case '-': code = opMinus; break;
    case '*': code = opMul; break;
    case '/': code = opDiv; break;
    case '&': code = opAnd; break;
    case '|': code = opOr; break;
    case '^': code = opXor; break;
    case '~': code = opTilde; break;
    case '!': code = eq ? opNotEqual : opNot; break;
    case '=': code = eq ? opEqual : opAssign; break;
    case '>': code = eq ? opGreaterEqual : opGreater; break;
    case '<': code = eq ? opLessEqual : opLess; break;
  }
  if (!PutWord(ttOperator, code)) return false;
  // The second character of a two-character operator is read again as a
  // token of its own; pass 2 drops it.
  w.Step();
  // A minus sign right after an operator and right before a digit is the
  // sign of a number.
  if (w.cur == '-' && IsDigit(w.next)) return Outside(w, LexNumberOutside);
  return true;
}

}  // namespace

bool LexLoop(bool nested) {
  StartFile();
  bool go = true;
  TWindow w(Frontend());
  while (go && w.cur != kEndMarker && w.cur != kFailMarker) {
    unsigned char c = w.cur;
    switch (kClasses.start[c]) {
      case skBlank: w.Step(); break;
      case skName: go = LexName(w); break;
      case skSymbol: go = LexSymbol(w); break;
      case skSlash:
        go = w.next == '/'   ? Outside(w, LineComment)
             : w.next == '*' ? Outside(w, BlockComment)
                             : LexOperator(w);
        break;
      case skDigit: go = Outside(w, LexNumberOutside); break;
      case skOperator: go = LexOperator(w); break;
      case skString: go = Outside(w, LexString); break;
      case skChar: go = Outside(w, LexChar); break;
      case skOther:
        go = FailAtLine(Diag().LineNo, TString(kMsgIllegalChar) + static_cast<char>(c) + "'.");
        break;
    }
    // The blank after a token, as the next round would take it.
    if (go && w.cur == ' ') w.Step();
  }
  w.Store();
  // The routines stop without a message of their own at a failed read.
  if (Frontend().CurChar == kFailMarker && !Diag().PassOneFailed)
    FailPassOne(TString(kMsgReadFailed) + Diag().SourceName + " " + NumStr(Diag().LineNo));
  if (!nested) {
    // After a failure the records so far still go to the token file (it
    // stays behind), but a write failure then has nothing to add.
    if (!Diag().PassOneFailed) FlushTokenFile();
    else WriteTokensQuietly();
    FreezeTables();
  }
  return go && !Diag().PassOneFailed;
}

bool LexChar() {
  std::uint16_t line = Diag().LineNo;
  unsigned value = 0;
  Advance(false);
  if (Frontend().CurChar == '\\') {
    if (ReadEscape(value) == Escape::AtEnd) return FailAtLine(line, kMsgOpenCharConst);
  } else {
    value = Frontend().CurChar;
    Advance(false);
  }
  if (Frontend().CurChar == kFailMarker) return false;
  if (Frontend().CurChar != '\'') return FailAtLine(line, kMsgOpenCharConst);
  Step();
  return PutWord(ttInteger, static_cast<std::uint16_t>(value & 0xFF));
}

bool LexString() {
  std::uint16_t line = Diag().LineNo;
  TString text;
  Advance(false);
  for (;;) {
    unsigned value = 0;
    if (Frontend().CurChar == '"' && Frontend().NextChar == '"') {
      value = '"';
      Advance(false);
      Advance(false);
    } else if (Frontend().CurChar == '"') {
      if (!AddString(text.view())) return FailAtLine(line, kMsgTooManyStrings);
      Step();
      return true;
    } else if (Frontend().CurChar == '\\') {
      if (ReadEscape(value) == Escape::AtEnd) return FailAtLine(line, kMsgOpenString);
    } else if (Frontend().CurChar == kEndMarker) {
      return FailAtLine(line, kMsgOpenString);
    } else if (Frontend().CurChar == kFailMarker) {
      return false;
    } else {
      value = Frontend().CurChar;
      Advance(false);
    }
    if (text.Length() == TString::kMax) return FailAtLine(line, kMsgStringTooLong);
    text += static_cast<char>(value);
  }
}

bool LineComment() {
  while (Frontend().CurChar != kEndMarker && Frontend().CurChar != kFailMarker && Frontend().CurChar != '\r' && Frontend().CurChar != '\n')
    AdvanceRaw();
  if (Frontend().CurChar == kFailMarker) return false;
  Step();
  return true;
}

bool BlockComment() {
  std::uint16_t line = Diag().LineNo;
  Step();  // onto the asterisk, which may also close: /*/ is a comment
  for (;;) {
    if (AtEnd()) return FailAtLine(line, kMsgOpenComment);
    if (Frontend().CurChar == kFailMarker) return false;
    unsigned char previous = Frontend().CurChar;
    Step();
    if (previous == '*' && Frontend().CurChar == '/') {
      Step();
      return true;
    }
  }
}

