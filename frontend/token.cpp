// The token stream: records appended in pass 1, read back in pass 2.
#include "frontend/token.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/work.h"
#include "frontend/messages.h"
#include "frontend/state.h"

using namespace frontend_msg;

namespace {

// The report goes out once; every later write fails silently, so that
// the token after a failed line record stops pass 1.
bool ReportWriteFailure() {
  Frontend().TokenWriteFailed = true;
  Frontend().TokenTail = nullptr;
  int err = errno;
  ConsoleWrite(std::string(kMsgTokenWriteConsole) + "\n\n");
  ConsoleWrite(std::string("*** ") + std::strerror(err));
  FailPassOne(kMsgTokenWriteFailed);
  return false;
}

// Writes the bytes of the last block that are not yet in the token file.
// Without `report` a failure is passed over (pass 1 has failed already).
bool WriteBlock(bool report = true) {
  TFrontendState& f = Frontend();
  if (f.TokenBlocks.empty()) return true;
  TTokenBlock& block = f.TokenBlocks.back();
  std::size_t n = block.used - f.TokenWritten;
  if (n == 0) return true;
  errno = 0;
  std::size_t done = std::fwrite(block.bytes + f.TokenWritten, 1, n, Diag().TokenFile);
  f.TokenWritten = block.used;
  if (report && (done != n || std::ferror(Diag().TokenFile))) return ReportWriteFailure();
  return true;
}

// Room for `n` more bytes of one record: a record never spans two blocks,
// so that the reader finds every record whole.  A full block goes to the
// token file before the next one begins.  False after a write failure.
unsigned char* Reserve(std::size_t n) {
  TFrontendState& f = Frontend();
  if (f.TokenWriteFailed) return nullptr;
  if (f.TokenBlocks.empty() || f.TokenBlocks.back().used + n > kTokenBlockSize) {
    bool ok = WriteBlock();
    f.TokenBlocks.push_back({f.TokenArena.Take(kTokenBlockSize), 0});
    f.TokenWritten = 0;
    if (!ok) return nullptr;
    f.TokenTail = &f.TokenBlocks.back();
  }
  TTokenBlock& block = f.TokenBlocks.back();
  unsigned char* at = block.bytes + block.used;
  block.used += n;
  return at;
}

}  // namespace

bool PutToken(std::uint8_t type, const void* data, int length) {
  unsigned char* at = Reserve(static_cast<std::size_t>(length) + 1);
  if (at == nullptr) return false;
  at[0] = type;
  std::memcpy(at + 1, data, static_cast<std::size_t>(length));
  return true;
}

bool PutWordSlow(std::uint8_t type, std::uint16_t value) {
  unsigned char* at = Reserve(kRecordHead);
  if (at == nullptr) return false;
  PutRecordHead(at, type, value);
  return true;
}

bool PutText(std::uint8_t type, const TString& text) {
  return PutToken(type, text.c_str(), text.Length() + 1);
}

bool FlushTokenFile() {
  if (Frontend().TokenWriteFailed || !WriteBlock()) return false;
  if (std::fflush(Diag().TokenFile) != 0 || std::ferror(Diag().TokenFile)) return ReportWriteFailure();
  return true;
}

void WriteTokensQuietly() {
  if (Frontend().TokenWriteFailed || Diag().TokenFile == nullptr) return;
  WriteBlock(false);
  std::fflush(Diag().TokenFile);
}

bool ReadRecord(TTokenRecord& record) {
  TFrontendState& f = Frontend();
  std::size_t& pos = f.TokenReadPos;
  while (f.TokenReadBlock < f.TokenBlocks.size() && pos == f.TokenBlocks[f.TokenReadBlock].used &&
         f.TokenReadBlock + 1 < f.TokenBlocks.size()) {
    ++f.TokenReadBlock;
    pos = 0;
  }
  if (f.TokenReadBlock >= f.TokenBlocks.size()) return false;
  const TTokenBlock& block = f.TokenBlocks[f.TokenReadBlock];
  const unsigned char* bytes = block.bytes;
  if (block.used - pos < kRecordHead) {
    pos = block.used;
    return false;
  }
  const unsigned char* head = bytes + pos;
  CountWork();
  record.type = RecordType(head);
  record.value = RecordValue(head);
  pos += kRecordHead;
  // The two padding blanks of a text record were read as the value.
  if (IsTextRecord(record.type)) {
    const unsigned char* text = bytes + pos;
    const void* nul = std::memchr(text, 0, block.used - pos);
    if (nul == nullptr) {
      pos = block.used;
      Error(kMsgTokenReadFailed);  // cut off before its NUL
    }
    std::size_t n = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - text);
    pos += n + 1;
    record.text = std::string_view(reinterpret_cast<const char*>(text), n);
    bool control = n > static_cast<std::size_t>(TString::kMax);
    for (std::size_t i = 0; i < n && !control; ++i) control = text[i] < ' ';
    if (control) {
      record.filtered = TString();
      for (std::size_t i = 0; i < n; ++i)
        if (text[i] >= ' ') record.filtered += static_cast<char>(text[i]);
      record.text = record.filtered.view();
    }
  }
  return true;
}
