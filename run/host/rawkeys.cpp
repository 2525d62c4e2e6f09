#include "run/host/rawkeys.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace vktrun {
namespace {

struct Saved {
  int fd = -1;
  termios mode{};
};

Saved gSaved;   // vktrun's, before the run
Saved gCooked;  // the emulator's, before raw mode

// tcsetattr is interrupted by a signal at times; the terminal must come
// back all the same.
void Put(const Saved& s) {
  if (s.fd < 0) return;
  for (int tries = 0; tries < 5; ++tries)
    if (tcsetattr(s.fd, TCSANOW, &s.mode) == 0) return;
}

}  // namespace

void SaveTerminal(int fd) {
  gSaved.fd = isatty(fd) && tcgetattr(fd, &gSaved.mode) == 0 ? fd : -1;
}

// Only a terminal whose mode changed is set: setting it from a job in the
// background would stop vktrun (SIGTTOU).
void RestoreTerminal() {
  termios now{};
  if (gSaved.fd < 0 || tcgetattr(gSaved.fd, &now) != 0) return;
  const termios& was = gSaved.mode;
  if (now.c_iflag == was.c_iflag && now.c_oflag == was.c_oflag && now.c_cflag == was.c_cflag &&
      now.c_lflag == was.c_lflag && std::memcmp(now.c_cc, was.c_cc, sizeof now.c_cc) == 0)
    return;
  Put(gSaved);
}

bool EnterRawMode(int fd) {
  if (gCooked.fd >= 0) return true;
  Saved cooked;
  if (!isatty(fd) || tcgetattr(fd, &cooked.mode) != 0) return false;
  termios raw = cooked.mode;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Ctrl-C stays the terminal's signal, so that it reaches the program's
  // int 23h at the next instruction even while the program does not read
  // keys (a busy loop); Ctrl-Z would leave the terminal raw under a
  // stopped vktrun, so it is a key like the others.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  cooked.fd = fd;
  gCooked = cooked;
  return true;
}

void LeaveRawMode() {
  Put(gCooked);
  gCooked.fd = -1;
}

bool InRawMode() { return gCooked.fd >= 0; }

}  // namespace vktrun
