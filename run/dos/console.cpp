// The console: character and string output, and the reading of standard
// input that the console's handles (files.cpp) do.
#include "run/dos/dos.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vktrun {
namespace {

// 02h: character output, DL.
void CharacterOutput(Machine& m) {
  std::uint16_t ax = m.Get(Reg::AX);
  unsigned char c = static_cast<unsigned char>(m.Get(Reg::DX));
  m.WriteOut(Machine::Stream::Out, &c, 1);
  m.Set(Reg::AX, static_cast<std::uint16_t>((ax & 0xFF00) | c));
}

// 09h: string output up to '$' at DS:DX.
void StringOutput(Machine& m) {
  std::uint16_t ax = m.Get(Reg::AX);
  std::uint64_t a;
  if (!m.BufferAddress(1, a)) return;
  std::string text;
  unsigned char c = 0;
  while (m.ReadByte(a, c) && c != '$') {
    text += static_cast<char>(c);
    ++a;
  }
  if (c != '$') {
    m.Fault(kStatusCpuFault, "DOS function 09h: no '$' ends the string, at " + m.Where(), true);
    return;
  }
  m.WriteOut(Machine::Stream::Out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  m.Set(Reg::AX, static_cast<std::uint16_t>((ax & 0xFF00) | '$'));
}

const ServiceRow kRows[] = {
    {0x02, CharacterOutput, "character output"},
    {0x09, StringOutput, "string output"},
};

}  // namespace

constinit const ServiceTable kConsoleServices = kRows;

std::size_t ReadConsole(Machine& m, unsigned char* buf, std::size_t count) {
  const EmulatorOptions& options = m.options();
  std::fflush(options.out);
  bool tty = isatty(options.inFd);
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = read(options.inFd, buf + got, count - got);
    if (n < 0 && errno == EINTR) {
      if (m.CtrlCBreaksCall()) return kCallBroken;
      continue;
    }
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (tty) break;  // a console read returns what was typed
  }
  return got;
}

}  // namespace vktrun
