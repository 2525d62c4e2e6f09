// Pass 2's token reader.
#include "decl/reader.h"

#include <vector>

#include "base/asmout.h"
#include "base/diag.h"
#include "base/options.h"
#include "decl/constants.h"
#include "decl/symbols.h"
#include "frontend/state.h"
#include "decl/blocks.h"
#include "decl/state.h"


namespace {

// Set after the keyword const: the name that follows it stays a name.

// Inline assembler lines read with a token, held back until the code
// before them is complete (see FlushAsmLines), and the source-line comments
// that follow them.

void HoldBack(const TString& line, std::uint16_t source) {
  Decl().PendingAsm.push_back(line);
  Decl().PendingAsmSource.push_back(source);
}

std::uint16_t NextAsmTextLine() {
  const std::vector<std::uint16_t>& lines = Frontend().AsmTextLines;
  return Decl().NextAsmText < lines.size() ? lines[Decl().NextAsmText++] : 0;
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
  TVariable* v = FindVariable(word.view(), Decl().CurLevel);
  return v != nullptr ? TString(v->IntName) : word;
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

TToken* ReadNextToken() {
  TDeclState& st = Decl();
  TTokenRecord record;
  for (;;) {
    if (!ReadRecord(record)) {
      st.Token = TToken{};
      break;
    }
    const std::uint16_t type = record.type, value = record.value;
    if (type == ttEndOfLine) {
      Diag().LineNo = value;
      continue;
    }
    if (IsTextRecord(type)) {
      std::string_view text = record.text;
      switch (type) {
        case ttFileName:
          Diag().SourceName = TString(text);
          break;
        case ttDebugInfo:
          if (Options().DebugLines) {
            // Behind held-back assembler lines, source lines wait too, so
            // that both keep their order.
            TString number = NumStr(Diag().LineNo);
            if (Decl().PendingAsm.empty()) {
              EmitLine("; #", number, "> ", text);
              if (!Options().OptNoTD) EmitLine("?debug\tL ", number);
            } else {
              TString comment = "; #" + number + "> " + text;
              TString lineRecord = "?debug\tL " + number;
              HoldBack(comment, 0);
              if (!Options().OptNoTD) HoldBack(lineRecord, 0);
            }
          }
          break;
        case ttAsmLine:
          HoldBack(AsmRewrite(TString(text)), NextAsmTextLine());
          break;
        default:
          HoldBack(TString(text), NextAsmTextLine());
          break;
      }
      continue;
    }
    st.Token.TokenType = type;
    st.Token.TokenValue = value;
    if (type == ttName && !st.AfterConst) SubstituteConstant(st.Token);
    st.AfterConst = type == ttKeyword && value == kwConst;
    break;
  }
  return &st.Token;
}

void FlushAsmLines() {
  if (Decl().PendingAsm.empty()) return;
  // The lines may address the locals declared so far: their stack must be
  // allocated first, or they would write below SP.
  if (Decl().CurLevel > 0) Decl().Blocks.AllocPending();
  TDeclState& st = Decl();
  for (std::size_t i = 0; i < st.PendingAsm.size(); ++i) {
    Diag().EmitSourceLine = st.PendingAsmSource[i];
    EmitLine(st.PendingAsm[i]);
  }
  Diag().EmitSourceLine = 0;
  st.PendingAsm.clear();
  st.PendingAsmSource.clear();
}

