// Inline assembler: pass 1 stores the lines as text records.
#include "frontend/asm.h"

#include <cstdint>

#include "base/diag.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/token.h"
#include "frontend/state.h"

using namespace frontend_msg;

namespace {
// The line whose text `current` ends: a line feed as the current character
// has already counted the next line.
std::uint16_t LineEndedBy(unsigned char current) {
  std::uint16_t line = Diag().LineNo;
  return static_cast<std::uint16_t>(current == '\n' && line > 1 ? line - 1 : line);
}
}  // namespace

bool AsmPassthrough() {
  // The one separating character after the keyword is CurChar and is not
  // part of the text.
  TString text = "  ";
  for (;;) {
    unsigned char c = AdvanceRaw();
    if (c == '\n' || c == kEndMarker || c == kFailMarker) break;
    if (c != '\r') text += static_cast<char>(c);
  }
  if (Frontend().CurChar == kFailMarker) return false;
  Frontend().AsmTextLines.push_back(LineEndedBy(Frontend().CurChar));
  if (!PutText(ttAsmPassthrough, text)) return false;
  Advance();
  return true;
}

bool AsmBlock() {
  // At least one blank or line break separates the keyword from "{".
  for (;;) {
    Advance();
    if (Frontend().CurChar == '{') break;
    if (Frontend().CurChar == kFailMarker) return false;
    if (Frontend().CurChar != ' ') return FailAtLine(Diag().LineNo, kMsgAsmNoBrace);
  }
  TString line = "  ";
  // Lines end in CR LF; a line feed without its carriage return (a file
  // written on Linux) ends a line just the same.
  unsigned char prev = 0;
  for (;;) {
    unsigned char c = AdvanceRaw();
    if (c == '\'' || c == '"') {
      // Quoted text is taken whole, so that a "}" inside quotes does not
      // end the block; the closing quote is taken below.
      unsigned char quote = c;
      do {
        line += static_cast<char>(c);
        c = AdvanceRaw();
      } while (c != quote && c != '\r' && c != '\n' && c != kEndMarker && c != kFailMarker);
    }
    bool lineEnd = c == '\r' || (c == '\n' && prev != '\r');
    prev = c;
    if (c == kEndMarker || c == kFailMarker) return FailAtLine(Diag().LineNo, kMsgSyntaxError);
    if (lineEnd || c == '}') {
      Frontend().AsmTextLines.push_back(LineEndedBy(c));
      if (!PutText(ttAsmLine, line)) return false;
      if (c == '}') break;
      line = "  ";
    } else if (c != '\n') {
      line += static_cast<char>(c);
    }
  }
  std::uint16_t braceLine = Diag().LineNo;
  do {
    Advance();
  } while (Frontend().CurChar == ' ');
  if (Frontend().CurChar == kFailMarker) return false;
  if (Frontend().CurChar != ';') return FailAtLine(braceLine, kMsgAsmNoSemicolon);
  Advance();
  return true;
}
