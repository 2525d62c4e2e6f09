// Pass 2's token reader: the current token, read from the token file with
// the housekeeping records consumed on the way (line numbers, file names,
// source-line comments, inline assembler lines) and constants replaced by
// their values.
#pragma once

#include <cstdint>

#include "base/tstring.h"
#include "frontend/token.h"

extern TToken Token;

// The next token for the parser (ttEnd at the end of the file).
TToken* GetToken();

// Inline assembler lines are read together with the token after them, which
// may already lie behind the end of a loop body or an if branch.  GetToken
// keeps them back; the statement code writes them where they stand in the
// source: before the next statement, before the '}' of their block, before
// the next case of a switch or the jump over an else branch.
void FlushAsmLines();

// The line of an asm block as it goes into the assembler file: every word
// that names a visible variable becomes the variable's operand.
TString AsmRewrite(const TString& text);

void ResetReaderState();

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
