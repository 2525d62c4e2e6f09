// The token file: pass 1 writes binary records, pass 2 reads them back with
// GetToken, which consumes the housekeeping records itself.
#pragma once

#include <cstdint>

#include "driver/tstring.h"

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

extern TToken Token;

// Record layout: the type byte, then either the 16-bit value (little-endian)
// or, for the text types 13 to 16, two padding blanks (standing where the
// value would be), the text and a NUL.

// Pass 1: writes the type byte and `length` bytes of data.  Returns false
// after a write failure (which it has reported through FailPassOne).
bool PutToken(std::uint8_t type, const void* data, int length);
bool PutWord(std::uint8_t type, std::uint16_t value);
// A text record: `text` must start with the two padding blanks.
bool PutText(std::uint8_t type, const TString& text);

// End of pass 1: pushes the buffered records out; a write failure that
// shows only now is reported as PutToken reports it.  False after a failure.
bool FlushTokenFile();

// Pass 2: the next token for the parser (ttEnd at the end of the file).
// Consumes the housekeeping records: line numbers, file names, debug
// comments and inline assembler lines (emitted into the assembler file).
TToken* GetToken();

// Inline assembler lines are read together with the token after them, which
// may already lie behind the end of a loop body or an if branch.  GetToken
// keeps them back; the statement code writes them where they stand in the
// source: before the next statement, before the '}' of their block, before
// the next case of a switch or the jump over an else branch.
void FlushAsmLines();

void ResetTokenState();

// Tests of the current token.
inline bool IsSymbol(char c) {
  return Token.TokenType == ttSymbol && Token.TokenValue == static_cast<unsigned char>(c);
}
inline bool IsKeyword(std::uint16_t keyword) {
  return Token.TokenType == ttKeyword && Token.TokenValue == keyword;
}
inline bool IsOperator(std::uint16_t code) {
  return Token.TokenType == ttOperator && Token.TokenValue == code;
}
