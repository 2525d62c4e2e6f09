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

// Advance, inline for the usual case: the window moves by bytes of the
// buffer, control characters become blanks and a run of blanks is
// collapsed, all in locals.  A line feed about to become the current
// character (a new line begins), the buffer's end and the marker codes go
// to the general step, which picks up where this one stopped: at either
// point what is left to do is one move and the collapse.
inline void Step() {
  TFrontendState& f = Frontend();
  TSourceReader& r = f.Reader;
  const unsigned char* buf = r.buf.data();
  std::size_t pos = r.pos, len = r.len, start = pos;
  unsigned char cur = f.CurChar, next = f.NextChar;
  bool general = false;
  for (;;) {
    if (f.PendingLine || pos >= len || buf[pos] <= kEndMarker) {
      general = true;
      break;
    }
    cur = next;
    next = buf[pos++];
    if (next == '\n') f.PendingLine = 1;
    if (cur < ' ' && cur > kEndMarker) cur = ' ';
    if (cur != ' ' || next > ' ') break;
  }
  f.CurChar = cur;
  f.NextChar = next;
  r.pos = pos;
  CountWork(pos - start);
  if (general) Advance();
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
bool ConvertNumber(const std::string& text, bool lettersSeen, std::uint16_t& result) {
  std::uint32_t v = 0;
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
      v = (v * 16 + d) & 0xFFFF;
    }
  } else {
    if (lettersSeen) return false;
    unsigned base = text.size() > 1 && text[0] == '0' ? 8 : 10;
    for (char ch : text) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (!IsDigit(c) || static_cast<unsigned>(c - '0') >= base) return false;
      v = (v * base + (c - '0')) & 0xFFFF;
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

bool LexLoop(bool nested) {
  StartFile();
  bool go = true;
  TFrontendState& f = Frontend();
  while (go && f.CurChar != kEndMarker && f.CurChar != kFailMarker) {
    unsigned char c = f.CurChar;
    switch (kClasses.start[c]) {
      case skBlank: Step(); break;
      case skName: go = LexName(); break;
      case skSymbol: go = LexSymbol(); break;
      case skSlash:
        go = f.NextChar == '/' ? LineComment() : f.NextChar == '*' ? BlockComment() : LexOperator();
        break;
      case skDigit: go = LexNumber(); break;
      case skOperator: go = LexOperator(); break;
      case skString: go = LexString(); break;
      case skChar: go = LexChar(); break;
      case skOther:
        go = FailAtLine(Diag().LineNo, TString(kMsgIllegalChar) + static_cast<char>(c) + "'.");
        break;
    }
  }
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

bool LexName() {
  char text[TString::kMax];
  int length = 0;
  TFrontendState& f = Frontend();
  TSourceReader& r = f.Reader;
  // Inside a name the window moves by one byte of the buffer: no line
  // break, blank or control character can be in the way.  The window is
  // held in locals meanwhile; anything else (the buffer's end, a marker
  // code, the end of the name) goes back to the general step.
  unsigned char cur = f.CurChar, next = f.NextChar;
  while (IsIdentChar(cur)) {
    if (length == TString::kMax) return FailAtLine(Diag().LineNo, kMsgNameTooLong);
    text[length++] = static_cast<char>(cur);
    const unsigned char* buf = r.buf.data();
    std::size_t pos = r.pos, len = r.len, taken = 0;
    while (IsIdentChar(next) && pos < len && IsIdentChar(buf[pos]) && length < TString::kMax) {
      cur = next;
      next = buf[pos++];
      ++taken;
      text[length++] = static_cast<char>(cur);
    }
    f.CurChar = cur;
    f.NextChar = next;
    r.pos = pos;
    CountWork(taken);
    Step();
    cur = f.CurChar;
    next = f.NextChar;
  }
  std::string_view name(text, static_cast<std::size_t>(length));
  TNameEntry* entry = LookUpName(name);
  auto numberOf = [&](std::int32_t& n) {
    n = NameNumber(entry);
    if (n == kNameTableFull) return FailAtLine(Diag().LineNo, kMsgTooManyNames);
    if (n == kNameNoMemory) return FailAtLine(Diag().LineNo, kMsgNoMemoryForName);
    return true;
  };
  std::int32_t n;
  std::uint16_t kw = entry != nullptr ? KeywordOf(entry) : 0;
  // A name directly followed by a colon is a label; the colon follows as a
  // token of its own.  `default:` stays the keyword.
  if (Frontend().CurChar == ':' && kw != kwDefault) {
    if (!numberOf(n)) return false;
    return PutWord(ttLabel, static_cast<std::uint16_t>(n));
  }
  switch (kw) {
    case 0:
      if (!numberOf(n)) return false;
      return PutWord(ttName, static_cast<std::uint16_t>(n));
    case kwNull:
    case kwNULL:
      return PutWord(ttInteger, 0);
    case kwInclude:
      return LexInclude();
    case kw_asm:
      return AsmPassthrough();
    case kwAsm:
      return AsmBlock();
    default:
      return PutWord(ttKeyword, kw);
  }
}

bool LexSymbol() {
  unsigned char c = Frontend().CurChar;
  if (!PutWord(ttSymbol, c)) return false;
  Step();
  return true;
}

bool LexOperator() {
  std::uint16_t code = 0;
  bool eq = Frontend().NextChar == '=';
  switch (Frontend().CurChar) {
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
  Step();
  // A minus sign right after an operator and right before a digit is the
  // sign of a number.
  if (Frontend().CurChar == '-' && IsDigit(Frontend().NextChar)) return LexNumber();
  return true;
}

bool LexNumber() {
  std::string text;
  bool lettersSeen = false;
  bool hexSuffix = false;
  for (;;) {
    unsigned char c = Frontend().CurChar;
    if (IsDigit(c) || IsHexLetter(c)) {
      lettersSeen = lettersSeen || IsHexLetter(c);
    } else if (c == 'x') {
      if (text != "0" && text != "-0") return FailAtLine(Diag().LineNo, kMsgBadHexNumber);
    } else if (c == 'h') {
      bool hasX = (text.size() >= 2 && text[1] == 'x') || (text.size() >= 3 && text[2] == 'x');
      if (!hasX) {
        hexSuffix = true;
        Step();
        break;
      }
    } else if (!(c == '-' && text.empty())) {
      break;
    }
    text += static_cast<char>(c);
    Step();
  }
  // The sign is set aside before the hexadecimal tests, so that -0x1f and
  // -1fh are both -31.
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  if (hexSuffix) text = "0x" + text;
  std::uint16_t value;
  if (!ConvertNumber(text, lettersSeen, value)) return FailAtLine(Diag().LineNo, kMsgBadNumber);
  if (negative) value = static_cast<std::uint16_t>(0x10000u - value);
  return PutWord(ttInteger, value);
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

