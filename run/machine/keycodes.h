// The keys of a PC keyboard as its BIOS hands them to a program: a word
// with the key's scan code in the high byte and its character in the low
// byte (0 for a key without one: arrows, F1, Alt+letter).  What turns a
// character, a terminal's escape sequence or a --keys text into such words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vktrun {

using KeyWord = std::uint16_t;

// The word of a character typed on a US keyboard: its key's scan code and
// the character.  Control characters are the keys that give them (Enter
// 1C0Dh, Backspace 0E08h, Tab 0F09h, Esc 011Bh, Ctrl+letter); a character
// that no key of the US layout gives (code page bytes above 7Fh) has scan
// code 0.
KeyWord CharacterKey(unsigned char c);

// The key at the start of a terminal's input.  `used` bytes make it; `key`
// is 0 for a sequence that is read and dropped (one no PC key gives).
// `incomplete`: the bytes may be the start of a longer sequence (ESC, ESC
// [ 1 ...); with `moreMayCome` the caller waits a moment for the rest, and
// without it they are taken as they are (a lone ESC is the Esc key).
struct TerminalKey {
  KeyWord key = 0;
  std::size_t used = 0;
  bool incomplete = false;
};
TerminalKey DecodeTerminalKey(std::string_view bytes, bool moreMayCome);

// The keys that --keys names: characters as they are, and escapes for the
// others: \e (Esc), \r (Enter), \n (Enter), \t (Tab), \b (Backspace), \\,
// \{, \xHH (the character HH), and {Name} for a key by its name (Up, Down,
// Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1-F12, Esc, Enter, Tab,
// Backspace, Space) with Alt-, Ctrl- or Shift- before it (Alt-X, Ctrl-Left,
// Shift-F1), in any case.  False with `error` saying what is wrong.
bool ParseKeys(std::string_view text, std::vector<KeyWord>& keys, std::string& error);

}  // namespace vktrun
