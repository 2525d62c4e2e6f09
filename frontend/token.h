// The token stream: pass 1 appends binary records, pass 2 reads them back
// (GetToken, decl/reader.h, consumes the housekeeping records itself).  The
// stream stays in memory; the token file receives the same bytes in large
// blocks while pass 1 runs, and is removed at the end as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/tstring.h"

// Record and token types.
enum : std::uint16_t {
  ttEnd = 0,
  ttKeyword = 1,
  ttOperator = 2,
  ttSymbol = 3,
  ttName = 4,
  ttString = 6,
  ttInteger = 7,
  ttLabel = 11,
  ttEndOfLine = 12,
  ttFileName = 13,
  ttDebugInfo = 14,
  ttAsmLine = 15,
  ttAsmPassthrough = 16,
};

// Keyword numbers: the value of a ttKeyword token.
enum : std::uint16_t {
  kwInclude = 1, kwIf, kwElse, kwFor, kwContinue, kwBreak, kwWhile, kwSwitch,
  kwCase, kwDefault, kwStatic, kwInt, kwChar, kwReturn, kwGoto, kwDeclare,
  kwExtern, kwPublic, kw_asm, kwAsm, kwLibrary, kwAttach, kwNull, kwNULL, kwConst,
};

// Operator codes: the value of a ttOperator token.
enum : std::uint16_t {
  opPlus = 1, opMinus, opMul, opDiv, opAnd, opOr, opXor, opNot, opTilde,
  opAssign, opGreater, opLess, opEqual, opNotEqual, opLessEqual, opGreaterEqual,
};

struct TToken {
  std::uint16_t TokenType = 0;
  std::uint16_t TokenValue = 0;
};

// Record layout, the one definition that the writer (PutWord, PutToken) and
// the readers (GetToken, ReadRecord) share: the type byte, then either the
// 16-bit value (low byte first) or, for the text types (ttFileName to
// ttAsmPassthrough), two padding blanks standing where the value would be,
// the text and a NUL.  A reader takes the head of every record as a word
// record's; for a text record the value it reads is the padding.
constexpr std::size_t kRecordHead = 3;  // the type byte and the value
constexpr bool IsTextRecord(std::uint16_t type) { return type >= ttFileName && type <= ttAsmPassthrough; }
// Every type below the text types is a word record (a token or a line number).
constexpr bool IsWordRecord(std::uint16_t type) { return type < ttFileName; }
inline void PutRecordHead(unsigned char* at, std::uint8_t type, std::uint16_t value) {
  at[0] = type;
  at[1] = static_cast<unsigned char>(value & 0xFF);
  at[2] = static_cast<unsigned char>(value >> 8);
}
inline std::uint16_t RecordType(const unsigned char* at) { return at[0]; }
inline std::uint16_t RecordValue(const unsigned char* at) { return static_cast<std::uint16_t>(at[1] | at[2] << 8); }

// Pass 1: writes the type byte and `length` bytes of data.  Returns false
// after a write failure (which it has reported through FailPassOne).
bool PutToken(std::uint8_t type, const void* data, int length);
// PutWord (a type and a 16-bit value) is inline, in frontend/state.h.
// A text record: `text` must start with the two padding blanks.
bool PutText(std::uint8_t type, const TString& text);

// End of pass 1: writes the records not yet in the file; a write failure
// that shows only now is reported as PutToken reports it.  False after a
// failure.
bool FlushTokenFile();
// The same without a report, after pass 1 has failed.
void WriteTokensQuietly();

// Pass 2's view of the stream: the next record, with the text of a text
// record (its padding and control characters dropped; valid until the next
// call).  False at the end of the stream (a word record cut off at the end
// counts as the end).  A text record without its NUL is the read error.
struct TTokenRecord {
  std::uint16_t type = 0;
  std::uint16_t value = 0;
  std::string_view text;
  TString filtered;  // the text when control characters had to be dropped
};
bool ReadRecord(TTokenRecord& record);

