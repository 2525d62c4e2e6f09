// The console: character and string output, the keyboard functions, and
// the reading of standard input that they and the console's handles
// (files.cpp) share.
#include "run/dos/dos.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace vktrun {
namespace {

// Standard input is read a block at a time (a terminal gives a line per
// read): 3Fh on the console and the keyboard functions take their bytes
// from this one buffer, in order.
constexpr std::size_t kInputBlock = 65536;

struct ConsoleInput : Machine::AreaState {
  explicit ConsoleInput(Machine& m) : tty(isatty(m.options().inFd) != 0), block(kInputBlock) {}
  bool tty;
  std::vector<unsigned char> block;
  std::size_t at = 0, end = 0;
  bool afterCr = false;  // the last byte taken was a CR
};

// The bytes the buffer holds, read when it is empty: 0 at the end of
// input (or, unless `wait`, when none has come yet), kCallBroken when a
// stop signal or Ctrl-C broke the wait off (Machine::CtrlCBreaksCall;
// `breakable` false: the call has taken bytes already, it goes on waiting
// and Ctrl-C comes after it).  The program's output is flushed before a
// read: a reader at the other end may wait for it.
std::size_t Fill(Machine& m, ConsoleInput& in, bool wait, bool breakable = true) {
  if (in.at < in.end) return in.end - in.at;
  const EmulatorOptions& options = m.options();
  if (!wait) {
    pollfd p = {options.inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
  }
  // The output is flushed (a reader at the other end may wait for it)
  // and the screen drawn before the wait.
  m.BeforeWait();
  // The stop signals and Ctrl-C are held back from the look at their flags
  // until the wait, which lets them in again (ppoll): one that comes just
  // before the wait breaks it off instead of being missed, which would
  // leave the run waiting for input that never comes.
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  for (;;) {
    sigprocmask(SIG_BLOCK, &stops, &old);
    if (StopSignalReceived() != 0 || (breakable && m.CtrlCBreaksCall())) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      return kCallBroken;
    }
    pollfd p = {options.inFd, POLLIN, 0};
    int ready = ppoll(&p, 1, nullptr, &old);
    int error = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (ready < 0 && error == EINTR) continue;
    ssize_t n = read(options.inFd, in.block.data(), in.block.size());
    if (n < 0 && errno == EINTR) continue;
    in.at = 0;
    in.end = n > 0 ? static_cast<std::size_t>(n) : 0;
    return in.end;
  }
}

// The next byte for the keyboard functions, kNoKey at the end of input
// (unless `wait`: when none has come yet), or kKeyBroken.  A line feed that
// no CR comes before is the end of a line typed on the host, where DOS
// would see Enter: it reads as CR.  After a CR (a DOS text) it stays.
constexpr int kNoKey = -1;
constexpr int kKeyBroken = -2;

int NextKey(Machine& m, bool wait) {
  ConsoleInput& in = m.Area<ConsoleInput>();
  std::size_t n = Fill(m, in, wait);
  if (n == kCallBroken) return kKeyBroken;
  if (n == 0) return kNoKey;
  unsigned char c = in.block[in.at++];
  bool afterCr = in.afterCr;
  in.afterCr = c == '\r';
  return c == '\n' && !afterCr ? '\r' : c;
}

// What DOS echoes of the input.  At a terminal the terminal has shown
// what was typed already.
void Echo(Machine& m, const std::string& text) {
  if (text.empty() || m.Area<ConsoleInput>().tty) return;
  m.WriteOut(Machine::Stream::Out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void SetAl(Machine& m, std::uint8_t al) {
  m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | al));
}

// 01h, 07h, 08h: a character of standard input in AL, waiting for it; at
// the end of input AL = 1Ah (Ctrl-Z), as DOS reads the end of a file.
void ReadKey(Machine& m, bool echo) {
  int c = NextKey(m, true);
  if (c == kKeyBroken) return;
  if (c == kNoKey) return SetAl(m, 0x1A);
  if (echo) Echo(m, std::string(1, static_cast<char>(c)));
  SetAl(m, static_cast<std::uint8_t>(c));
}

void InputWithEcho(Machine& m) { ReadKey(m, true); }
void InputWithoutEcho(Machine& m) { ReadKey(m, false); }

// 02h: character output, DL.
void CharacterOutput(Machine& m) {
  unsigned char c = static_cast<unsigned char>(m.Get(Reg::DX));
  m.WriteOut(Machine::Stream::Out, &c, 1);
  SetAl(m, c);
}

// 06h: direct console input (DL = FFh: a character in AL with ZF clear, or
// ZF set and AL = 0 when none is there, without waiting) or output of DL.
void DirectConsole(Machine& m) {
  unsigned char dl = static_cast<unsigned char>(m.Get(Reg::DX));
  if (dl != 0xFF) return CharacterOutput(m);
  int c = NextKey(m, false);
  if (c == kKeyBroken) return;
  m.SetZero(c == kNoKey);
  SetAl(m, c == kNoKey ? 0 : static_cast<std::uint8_t>(c));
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

// 0Ah: buffered input of a line into DS:DX: byte 0 is its size (the CR
// included), byte 1 gets the count of characters, the line and a CR follow.
// As DOS edits it: backspace takes back the last character, a character
// that does not fit rings the bell instead, Enter (CR) ends the line and a
// line feed after it is passed over.  The end of input ends the line too.
// DOS echoes the line as it goes.
void BufferedInput(Machine& m) {
  std::uint64_t a;
  if (!m.BufferAddress(2, a)) return;
  unsigned char size = 0;
  m.ReadByte(a, size);
  if (size == 0) return;
  if (!m.BufferAddress(static_cast<std::uint16_t>(size + 2), a)) return;
  std::string line, echo;
  for (;;) {
    int c = NextKey(m, true);
    if (c == kKeyBroken) return;
    if (c == '\n') continue;
    if (c == kNoKey) c = '\r';
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        echo += "\b \b";
      }
      continue;
    }
    if (c != '\r' && line.size() + 1 >= size) {
      echo += '\a';
      continue;
    }
    echo += static_cast<char>(c);
    if (c == '\r') break;
    line += static_cast<char>(c);
  }
  Echo(m, echo);
  line += '\r';
  unsigned char count = static_cast<unsigned char>(line.size() - 1);
  m.WriteProgramMemory(a + 1, &count, 1);
  m.WriteProgramMemory(a + 2, reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

// 0Bh: AL = FFh when a character of standard input is there, 00h when not
// (none typed yet, or the end of input).
void InputStatus(Machine& m) {
  ConsoleInput& in = m.Area<ConsoleInput>();
  std::size_t n = Fill(m, in, false);
  if (n == kCallBroken) return;
  SetAl(m, n > 0 ? 0xFF : 0x00);
}

// 0Ch: drops what was typed ahead, then does the input function in AL
// (01h, 06h, 07h, 08h, 0Ah); other values: AL = 0.  Redirected input
// keeps its bytes, as DOS drops only the keyboard's.
void FlushAndInput(Machine& m) {
  std::uint8_t al = static_cast<std::uint8_t>(m.Get(Reg::AX));
  void (*then)(Machine&) = nullptr;
  switch (al) {
    case 0x01: then = InputWithEcho; break;
    case 0x06: then = DirectConsole; break;
    case 0x07:
    case 0x08: then = InputWithoutEcho; break;
    case 0x0A: then = BufferedInput; break;
    default: return SetAl(m, 0);
  }
  ConsoleInput& in = m.Area<ConsoleInput>();
  if (in.tty) {
    in.at = in.end = 0;
    tcflush(m.options().inFd, TCIFLUSH);
  }
  then(m);
}

const ServiceRow kRows[] = {
    {0x01, InputWithEcho, "character input with echo"},
    {0x02, CharacterOutput, "character output"},
    {0x06, DirectConsole, "direct console input and output"},
    {0x07, InputWithoutEcho, "direct character input without echo"},
    {0x08, InputWithoutEcho, "character input without echo"},
    {0x09, StringOutput, "string output"},
    {0x0A, BufferedInput, "buffered input"},
    {0x0B, InputStatus, "input status"},
    {0x0C, FlushAndInput, "flush the input and read"},
};

}  // namespace

constinit const ServiceTable kConsoleServices = kRows;

std::size_t ReadConsole(Machine& m, unsigned char* buf, std::size_t count) {
  ConsoleInput& in = m.Area<ConsoleInput>();
  std::size_t got = 0;
  while (got < count) {
    if (in.at == in.end) {
      if (got > 0 && in.tty) break;  // a console read returns what was typed
      std::size_t n = Fill(m, in, true, got == 0);
      if (n == kCallBroken) return got > 0 ? got : kCallBroken;
      if (n == 0) break;
    }
    std::size_t take = std::min(count - got, in.end - in.at);
    std::memcpy(buf + got, in.block.data() + in.at, take);
    in.at += take;
    got += take;
  }
  if (got > 0) in.afterCr = buf[got - 1] == '\r';
  return got;
}

}  // namespace vktrun
