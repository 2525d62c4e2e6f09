// The terminal in raw mode for a program that reads keys: every key comes
// at once, unechoed, Ctrl-C and Ctrl-\ as bytes (the keyboard turns 03h
// into the program's Ctrl-C), output still with its line ends.  The mode
// the terminal had is put back on every way out of the run.
#pragma once

namespace vktrun {

// Notes the mode of the terminal at `fd` (nothing when it is none), so
// that RestoreTerminal can put it back; called before the emulator's
// process starts, which may change it and then die in any way.
void SaveTerminal(int fd);
void RestoreTerminal();
// Puts the terminal at `fd` in raw mode; false when it is none or refuses.
// LeaveRawMode puts back the mode it had (nothing when not raw).
bool EnterRawMode(int fd);
void LeaveRawMode();
bool InRawMode();

}  // namespace vktrun
