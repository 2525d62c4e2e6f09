// The console: character and string output, the keyboard functions, and
// the reading of standard input that they and the console's handles
// (files.cpp) share.
#include "run/dos/dos.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "run/host/rawkeys.h"
#include "run/machine/keyboard.h"

namespace vktrun {
namespace {

// Keys that the keyboard gives as two characters, as DOS reads them: a key
// without one (an arrow, F1) reads as 0, then its scan code.
struct ConsoleKeys : Machine::AreaState {
  explicit ConsoleKeys(Machine&) {}
  int scan = -1;  // the scan code still to come
  std::string line;  // what 3Fh has not yet returned of a line of keys
};

// The next character for the keyboard functions: from the keyboard's
// buffer when keys come from the keyboard (--keys, a terminal), else from
// redirected input (NextInputByte).  kNoKey at the end of input (unless
// `wait`: when none has come yet), or kKeyBroken.
int NextKey(Machine& m, bool wait) {
  ConsoleKeys& keys = m.Area<ConsoleKeys>();
  if (keys.scan >= 0) {
    int scan = keys.scan;
    keys.scan = -1;
    return scan;
  }
  if (!KeysFromKeyboard(m)) return NextInputByte(m, wait);
  int key = NextKeyWord(m, wait, true);
  if (key < 0) return key;
  if ((key & 0xFF) == 0 && (key >> 8) != 0) keys.scan = key >> 8;
  return key & 0xFF;
}

// A character is there for the keyboard functions (without waiting).
bool KeyReady(Machine& m, bool& broken) {
  broken = false;
  if (m.Area<ConsoleKeys>().scan >= 0) return true;
  if (KeysFromKeyboard(m)) {
    int key = NextKeyWord(m, false, false);
    broken = key == kKeyBroken;
    return key >= 0;
  }
  std::size_t n = FillInput(m, false);
  broken = n == kCallBroken;
  return !broken && n > 0;
}

// What DOS echoes of the input.  At a terminal in its own mode (not raw)
// the terminal has shown what was typed already.
void Echo(Machine& m, const std::string& text) {
  if (text.empty() || (m.Area<StandardInput>().tty && !InRawMode())) return;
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
// DOS echoes the line as it goes.  Keys without a character (DOS's
// editing keys F1-F6 and the arrows) are passed over.
// The line of at most `size` - 1 characters, edited; false when Ctrl-C
// broke the call off.
bool EditLine(Machine& m, std::size_t size, std::string& line) {
  std::string echo;
  for (;;) {
    // Shown before the wait for the next key: a typist sees the line grow.
    Echo(m, echo);
    echo.clear();
    bool keyboard = KeysFromKeyboard(m);
    int c = NextKey(m, true);
    if (c == kKeyBroken) return false;
    if (c == 0 && keyboard && m.Area<ConsoleKeys>().scan >= 0) {
      // DOS's editing keys (F1-F6, arrows) that this line editor lacks.
      m.Area<ConsoleKeys>().scan = -1;
      continue;
    }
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
  return true;
}

void BufferedInput(Machine& m) {
  std::uint64_t a;
  if (!m.BufferAddress(2, a)) return;
  unsigned char size = 0;
  m.ReadByte(a, size);
  if (size == 0) return;
  if (!m.BufferAddress(static_cast<std::uint16_t>(size + 2), a)) return;
  std::string line;
  if (!EditLine(m, size, line)) return;
  line += '\r';
  unsigned char count = static_cast<unsigned char>(line.size() - 1);
  m.WriteProgramMemory(a + 1, &count, 1);
  m.WriteProgramMemory(a + 2, reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

// 0Bh: AL = FFh when a character of standard input is there, 00h when not
// (none typed yet, or the end of input).
void InputStatus(Machine& m) {
  bool broken;
  bool ready = KeyReady(m, broken);
  if (broken) return;
  SetAl(m, ready ? 0xFF : 0x00);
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
  m.Area<ConsoleKeys>().scan = -1;
  DropTypedAhead(m);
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
  StandardInput& in = m.Area<StandardInput>();
  // Keys in the keyboard's buffer (--keys, or typed ahead in raw mode):
  // DOS reads the console as a line of them, edited as 0Ah edits it (128
  // characters at most), with CR LF after it.
  ConsoleKeys& keys = m.Area<ConsoleKeys>();
  if (keys.line.empty() && count > 0 && KeysWaiting(m)) {
    std::string line;
    if (!EditLine(m, 128, line)) return kCallBroken;
    Echo(m, "\n");
    keys.line = line + "\r\n";
  }
  if (!keys.line.empty()) {
    std::size_t take = std::min(count, keys.line.size());
    std::memcpy(buf, keys.line.data(), take);
    keys.line.erase(0, take);
    return take;
  }
  // A line read at the terminal is the terminal's to edit and echo.
  if (in.tty && InRawMode()) LeaveRawMode();
  std::size_t got = 0;
  while (got < count) {
    if (in.at == in.end) {
      if (got > 0 && in.tty) break;  // a console read returns what was typed
      std::size_t n = FillInput(m, true, got == 0);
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
