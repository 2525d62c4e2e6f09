// The token file: records written in pass 1, read back in pass 2.
#include "frontend/token.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "frontend/asm.h"
#include "frontend/messages.h"

using namespace frontend_msg;

namespace {

bool ReportWriteFailure() {
  int err = errno;
  ConsoleWrite(std::string(kMsgTokenWriteConsole) + "\n\n");
  ConsoleWrite(std::string("*** ") + std::strerror(err));
  FailPassOne(kMsgTokenWriteFailed);
  return false;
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

bool ReadRecord(TTokenRecord& record) {
  unsigned char head[3];
  if (std::fread(head, 1, 3, TokenFile) != 3) {
    if (std::ferror(TokenFile)) Error(kMsgTokenReadFailed);
    return false;
  }
  record.type = head[0];
  record.value = static_cast<std::uint16_t>(head[1] | head[2] << 8);
  // The two padding blanks of a text record were read as the value.
  if (record.type >= ttFileName && record.type <= ttAsmPassthrough) record.text = ReadText();
  return true;
}

void ResetTokenState() { AsmTextLines.clear(); }
