// Pass 2's token reader.
#include "stmt/reader.h"

#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "decl/constants.h"
#include "decl/symbols.h"
#include "frontend/asm.h"
#include "stmt/blocks.h"

TToken Token;

namespace {

// Set after the keyword const: the name that follows it stays a name.
bool AfterConst = false;

// Inline assembler lines read with a token, held back until the code
// before them is complete (see FlushAsmLines), and the source-line comments
// that follow them.
std::vector<TString> PendingAsm;
// The source line of each pending line that is inline assembler text (from
// AsmTextLines), 0 for the others.
std::vector<std::uint16_t> PendingAsmSource;
std::size_t NextAsmText = 0;

void HoldBack(const TString& line, std::uint16_t source) {
  PendingAsm.push_back(line);
  PendingAsmSource.push_back(source);
}

std::uint16_t NextAsmTextLine() {
  return NextAsmText < AsmTextLines.size() ? AsmTextLines[NextAsmText++] : 0;
}

// Constant substitution: a name declared with const reaches the parser as
// its value (ttInteger or ttString).
void SubstituteConstant(TToken& token) {
  if (const TConst* c = FindConst(token.TokenValue)) {
    token.TokenType = c->IsString ? ttString : ttInteger;
    token.TokenValue = c->Value;
  }
}

bool IsAsmWordChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 175) ||
         (c >= 224 && c <= 239) || c == '_' || c == '$' || c == '#' || c == '@';
}

// A word that names a visible variable becomes the variable's operand.
TString Operand(const TString& word) {
  if (word.Empty()) return word;
  TVariable* v = FindVariable(word, CurLevel);
  return v != nullptr ? v->IntName : word;
}

}  // namespace

TString AsmRewrite(const TString& text) {
  TString result;
  int i = 0, n = text.Length();
  while (i < n) {
    TString word;
    while (i < n && IsAsmWordChar(text[i])) word += static_cast<char>(text[i++]);
    if (i == n) {
      result += Operand(word);
      break;
    }
    char c = static_cast<char>(text[i++]);
    bool quote = c == '\'' || c == '"';
    result += quote ? word : Operand(word);
    result += c;
    if (quote) {
      // Nothing inside quotes is a name.
      while (i < n) {
        char q = static_cast<char>(text[i++]);
        result += q;
        if (q == c) break;
      }
    }
  }
  return result;
}

TToken* GetToken() {
  TTokenRecord record;
  for (;;) {
    if (!ReadRecord(record)) {
      Token = TToken{};
      break;
    }
    std::uint16_t type = record.type;
    std::uint16_t value = record.value;
    if (type == ttEndOfLine) {
      LineNo = value;
      continue;
    }
    if (type >= ttFileName && type <= ttAsmPassthrough) {
      const TString& text = record.text;
      switch (type) {
        case ttFileName:
          SourceName = text;
          break;
        case ttDebugInfo:
          if (DebugLines) {
            // Behind held-back assembler lines, source lines wait too, so
            // that both keep their order.
            TString comment = "; #" + NumStr(LineNo) + "> " + text;
            TString lineRecord = "?debug\tL " + NumStr(LineNo);
            if (PendingAsm.empty()) {
              EmitLine(comment);
              if (!OptNoTD) EmitLine(lineRecord);
            } else {
              HoldBack(comment, 0);
              if (!OptNoTD) HoldBack(lineRecord, 0);
            }
          }
          break;
        case ttAsmLine:
          HoldBack(AsmRewrite(text), NextAsmTextLine());
          break;
        default:
          HoldBack(text, NextAsmTextLine());
          break;
      }
      continue;
    }
    Token.TokenType = type;
    Token.TokenValue = value;
    if (type == ttName && !AfterConst) SubstituteConstant(Token);
    AfterConst = type == ttKeyword && value == kwConst;
    break;
  }
  return &Token;
}

void FlushAsmLines() {
  if (PendingAsm.empty()) return;
  // The lines may address the locals declared so far: their stack must be
  // allocated first, or they would write below SP.
  if (CurLevel > 0) Blocks.AllocPending();
  for (std::size_t i = 0; i < PendingAsm.size(); ++i) {
    EmitSourceLine = PendingAsmSource[i];
    EmitLine(PendingAsm[i]);
  }
  EmitSourceLine = 0;
  PendingAsm.clear();
  PendingAsmSource.clear();
}

void ResetReaderState() {
  PendingAsm.clear();
  PendingAsmSource.clear();
  NextAsmText = 0;
  Token = TToken{};
  AfterConst = false;
}
