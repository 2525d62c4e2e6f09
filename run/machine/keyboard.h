// Where a program's input comes from: standard input, read a block at a
// time, and the keyboard, whose queue is the BIOS's buffer at 0040:001Eh.
// The BIOS's int 16h (bios/keyboard.cpp) and DOS's console (dos/console.cpp)
// both read from here, so a program sees one stream of keys whichever it
// uses, and one that reads the buffer itself sees the same keys.
//
// The keys: first those of --keys (EmulatorOptions::keys), then those
// typed at the terminal when standard input is one (in raw mode from the
// first read of a key on: rawkeys.h), or else the bytes of redirected
// input, each as the key that types it.  The buffer holds 15 keys; more
// wait in a backlog of the host's and go in as the program takes keys out.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "run/machine/keycodes.h"
#include "run/machine/machine.h"

namespace vktrun {

// Standard input: 3Fh on the console and the keyboard functions on
// redirected input take their bytes from this one buffer, in order (a
// terminal gives a line per read).
struct StandardInput : Machine::AreaState {
  explicit StandardInput(Machine& m);
  bool tty;
  std::vector<unsigned char> block;
  std::size_t at = 0, end = 0;
  bool afterCr = false;  // the last byte taken was a CR
};

// The bytes the buffer holds, read when it is empty: 0 at the end of
// input (or, unless `wait`, when none has come yet), kInputBroken when a
// stop signal or Ctrl-C broke the wait off (Machine::CtrlCBreaksCall;
// `breakable` false: the call has taken bytes already, it goes on waiting
// and Ctrl-C comes after it).  The program's output is flushed before a
// read: a reader at the other end may wait for it.
constexpr std::size_t kInputBroken = static_cast<std::size_t>(-1);
std::size_t FillInput(Machine& m, bool wait, bool breakable = true);

// The next byte of standard input as the keyboard functions read it, or
// kNoKey at its end (unless `wait`: when none has come yet), or
// kKeyBroken.  A line feed that no CR comes before is the end of a line
// typed on the host, where DOS would see Enter: it reads as CR.
constexpr int kNoKey = -1;
constexpr int kKeyBroken = -2;
int NextInputByte(Machine& m, bool wait);

// Puts the keys of --keys in the buffer; called once the BIOS data area
// is filled.
void StartKeyboard(Machine& m);
// True when keys come from the keyboard now: some wait in the buffer or
// the backlog, or standard input is a terminal.  Else the key functions
// read redirected input.
bool KeysFromKeyboard(Machine& m);
// True when keys wait in the buffer or the backlog.
bool KeysWaiting(Machine& m);
// The next key word: from the buffer, else from the terminal or
// redirected input (a byte, as the key that types it).  kNoKey when none
// is there (without `wait`) or redirected input has ended; kKeyBroken.
// `take` false: the key stays (int 16h 01h).
int NextKeyWord(Machine& m, bool wait, bool take);
// Puts a key at the buffer's end (int 16h 05h); false when it is full.
bool PutKeyWord(Machine& m, KeyWord key);
// Drops the keys typed at the terminal ahead of a read (int 21h 0Ch).
// Those of --keys stay: they are the answers of a script, given ahead.
void DropTypedAhead(Machine& m);

}  // namespace vktrun
