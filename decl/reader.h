// Pass 2's token reader: the current token, read from the token file with
// the housekeeping records consumed on the way (line numbers, file names,
// source-line comments, inline assembler lines) and constants replaced by
// their values.
#pragma once

#include <cstdint>

#include "base/diag.h"
#include "base/tstring.h"
#include "base/work.h"
#include "decl/state.h"
#include "frontend/state.h"
#include "frontend/token.h"

// The next token for the parser (ttEnd at the end of the file).  The usual
// records, line numbers and token words whole in the current block, are
// taken inline; everything else (text records, a name that may be a
// constant, the end of a block or of the stream) by ReadNextToken.
TToken* ReadNextToken();
inline TToken* GetToken() {
  TFrontendState& f = Frontend();
  if (f.TokenReadBlock < f.TokenBlocks.size()) {
    const TTokenBlock& block = f.TokenBlocks[f.TokenReadBlock];
    std::size_t pos = f.TokenReadPos;
    while (block.used - pos >= kRecordHead) {
      const unsigned char* head = block.bytes + pos;
      const std::uint16_t type = RecordType(head);
      const std::uint16_t value = RecordValue(head);
      if (!IsWordRecord(type)) break;
      if (type == ttEndOfLine) {
        Diag().LineNo = value;
        pos += kRecordHead;
        CountWork();
        continue;
      }
      TDeclState& st = Decl();
      if (type == ttName && !st.AfterConst && !Decl().Constants.empty()) break;
      f.TokenReadPos = pos + kRecordHead;
      CountWork();
      st.Token.TokenType = type;
      st.Token.TokenValue = value;
      st.AfterConst = type == ttKeyword && value == kwConst;
      return &st.Token;
    }
    f.TokenReadPos = pos;
  }
  return ReadNextToken();
}

// Inline assembler lines are read together with the token after them, which
// may already lie behind the end of a loop body or an if branch.  GetToken
// keeps them back; the statement code writes them where they stand in the
// source: before the next statement, before the '}' of their block, before
// the next case of a switch or the jump over an else branch.
void FlushAsmLines();

// The line of an asm block as it goes into the assembler file: every word
// that names a visible variable becomes the variable's operand.
TString AsmRewrite(const TString& text);


// Tests of the current token.
inline bool IsSymbol(char c) {
  return Decl().Token.TokenType == ttSymbol && Decl().Token.TokenValue == static_cast<unsigned char>(c);
}
inline bool IsKeyword(std::uint16_t keyword) {
  return Decl().Token.TokenType == ttKeyword && Decl().Token.TokenValue == keyword;
}
inline bool IsOperator(std::uint16_t code) {
  return Decl().Token.TokenType == ttOperator && Decl().Token.TokenValue == code;
}
