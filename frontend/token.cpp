// The token file: records written in pass 1, read back by GetToken.
#include "frontend/token.h"

#include "decl/constants.h"
#include "decl/symbols.h"
#include "stmt/blocks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/diag.h"
#include "driver/driver.h"
#include "frontend/asm.h"
#include "frontend/messages.h"

using namespace frontend_msg;

TToken Token;

namespace {

// Set after the keyword const: the name that follows it stays a name.
bool AfterConst = false;

bool ReportWriteFailure() {
  int err = errno;
  ConsoleWrite(std::string(kMsgTokenWriteConsole) + "\n\n");
  ConsoleWrite(std::string("*** ") + std::strerror(err));
  FailPassOne(kMsgTokenWriteFailed);
  return false;
}

// Constant substitution: a name declared with const reaches the parser as
// its value (ttInteger or ttString).
void SubstituteConstant(TToken& token) {
  if (const TConst* c = FindConst(token.TokenValue)) {
    token.TokenType = c->IsString ? ttString : ttInteger;
    token.TokenValue = c->Value;
  }
}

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

// The text of a text record after its padding, up to the NUL; control
// characters are dropped.
TString ReadText() {
  TString text;
  for (;;) {
    int c = std::getc(TokenFile);
    if (c == EOF) Error(kMsgTokenReadFailed);  // cut off before its NUL
    if (c == 0) return text;
    if (c >= ' ') text += static_cast<char>(c);
  }
}

}  // namespace

bool PutToken(std::uint8_t type, const void* data, int length) {
  std::fputc(type, TokenFile);
  std::fwrite(data, 1, static_cast<std::size_t>(length), TokenFile);
  if (std::ferror(TokenFile)) return ReportWriteFailure();
  return true;
}

bool PutWord(std::uint8_t type, std::uint16_t value) {
  unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                            static_cast<unsigned char>(value >> 8)};
  return PutToken(type, bytes, 2);
}

bool PutText(std::uint8_t type, const TString& text) {
  return PutToken(type, text.c_str(), text.Length() + 1);
}

bool FlushTokenFile() {
  if (std::fflush(TokenFile) != 0 || std::ferror(TokenFile)) return ReportWriteFailure();
  return true;
}

TToken* GetToken() {
  for (;;) {
    unsigned char head[3];
    if (std::fread(head, 1, 3, TokenFile) != 3) {
      // A word record cut off at the end counts as the end of the stream.
      Token = TToken{};
      break;
    }
    std::uint16_t type = head[0];
    std::uint16_t value = static_cast<std::uint16_t>(head[1] | head[2] << 8);
    if (type == ttEndOfLine) {
      LineNo = value;
      continue;
    }
    if (type >= ttFileName && type <= ttAsmPassthrough) {
      // The two padding blanks were read as the value.
      TString text = ReadText();
      switch (type) {
        case ttFileName:
          SourceName = text;
          break;
        case ttDebugInfo:
          if (DebugLines) {
            // Behind held-back assembler lines, source lines wait too, so
            // that both keep their order.
            TString comment = "; #" + NumStr(LineNo) + "> " + text;
            TString record = "?debug\tL " + NumStr(LineNo);
            if (PendingAsm.empty()) {
              EmitLine(comment);
              if (!OptNoTD) EmitLine(record);
            } else {
              HoldBack(comment, 0);
              if (!OptNoTD) HoldBack(record, 0);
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
  if (std::ferror(TokenFile)) Error(kMsgTokenReadFailed);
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

void ResetTokenState() {
  PendingAsm.clear();
  PendingAsmSource.clear();
  NextAsmText = 0;
  AsmTextLines.clear();
  Token = TToken{};
  AfterConst = false;
}
