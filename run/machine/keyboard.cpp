// Standard input and the keyboard's queue (see keyboard.h).
#include "run/machine/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "run/host/rawkeys.h"

namespace vktrun {
namespace {

constexpr std::size_t kInputBlock = 65536;

// Waits until `fd` has bytes (or its end) to read: true; false when a stop
// signal or, with `breakable`, Ctrl-C broke the wait off.  The stop
// signals and Ctrl-C are held back from the look at their flags until the
// wait, which lets them in again (ppoll): one that comes just before the
// wait breaks it off instead of being missed, which would leave the run
// waiting for input that never comes.
bool WaitReadable(Machine& m, int fd, bool breakable) {
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  for (;;) {
    sigprocmask(SIG_BLOCK, &stops, &old);
    if (StopSignalReceived() != 0 || (breakable && m.CtrlCBreaksCall())) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      return false;
    }
    pollfd p = {fd, POLLIN, 0};
    int ready = ppoll(&p, 1, nullptr, &old);
    int error = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (ready < 0 && error == EINTR) continue;
    return true;
  }
}

// True when `fd` has bytes within `ms` milliseconds.  The wait goes on
// through the signals that come meanwhile (the host's timer).
bool Readable(int fd, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    int ready = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

// The BIOS data area's words of the keyboard buffer: its head and tail
// (offsets in segment 0040h), and where the buffer starts and ends.
constexpr std::uint64_t kData = 0x400;
constexpr std::uint64_t kHead = kData + 0x1A, kTail = kData + 0x1C;
constexpr std::uint64_t kStart = kData + 0x80, kEnd = kData + 0x82;

// The buffer as the program left the words that describe it.  Words that
// make no buffer (a program wrote over them) are set back to the BIOS's.
struct Queue {
  explicit Queue(Machine& m) : m(m) {
    start = m.Word(kStart);
    end = m.Word(kEnd);
    if (start < 0x1E || end > 0x100 || start + 4 > end || (end - start) % 2 != 0) {
      start = 0x1E;
      end = 0x3E;
      m.SetWord(kStart, start);
      m.SetWord(kEnd, end);
    }
    head = m.Word(kHead);
    tail = m.Word(kTail);
    if (!Inside(head) || !Inside(tail)) {
      head = tail = start;
      m.SetWord(kHead, head);
      m.SetWord(kTail, tail);
    }
  }
  bool Inside(std::uint16_t at) const { return at >= start && at < end && (at - start) % 2 == 0; }
  std::uint16_t Next(std::uint16_t at) const { return at + 2 >= end ? start : static_cast<std::uint16_t>(at + 2); }
  bool Empty() const { return head == tail; }
  bool Put(KeyWord key) {
    if (Next(tail) == head) return false;
    m.SetWord(kData + tail, key);
    tail = Next(tail);
    m.SetWord(kTail, tail);
    return true;
  }
  KeyWord First() const { return m.Word(kData + head); }
  void Take() {
    head = Next(head);
    m.SetWord(kHead, head);
  }
  void Clear() {
    head = tail;
    m.SetWord(kHead, head);
  }
  Machine& m;
  std::uint16_t start, end, head, tail;
};

struct Keyboard : Machine::AreaState {
  explicit Keyboard(Machine& m) : tty(isatty(m.options().inFd) != 0), scripted(!m.options().keys.empty()) {}
  bool tty;
  bool scripted;  // --keys gave keys
  bool ended = false;  // the terminal went away
  std::deque<KeyWord> backlog;
  std::string pending;  // bytes from the terminal not yet decoded
};

// Keys of the backlog into the buffer while there is room.
void Refill(Machine& m, Keyboard& k) {
  if (k.backlog.empty()) return;
  Queue q(m);
  while (!k.backlog.empty() && q.Put(k.backlog.front())) k.backlog.pop_front();
}

void ReadAvailable(int fd, Keyboard& k) {
  while (Readable(fd, 0)) {
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      k.ended = true;
      return;
    }
    k.pending.append(buf, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof buf) return;
  }
}

// How long the rest of an escape sequence may take to come after its ESC
// (over a slow line the terminal's bytes come in pieces); a key typed
// after Esc comes later than this.
constexpr int kSequenceWaitMs = 100;

// The terminal's bytes as keys at the backlog's end.  The rest of an
// escape sequence comes at once; when it does not, ESC was the Esc key.
// Ctrl-C comes as SIGINT (raw mode keeps the terminal's signal keys); a
// 03h byte that comes all the same (a terminal set up without them) is the
// program's Ctrl-C too: int 23h, as SIGINT makes it.
void DecodePending(int fd, Keyboard& k) {
  while (!k.pending.empty()) {
    TerminalKey t = DecodeTerminalKey(k.pending, true);
    if (t.incomplete) {
      std::size_t had = k.pending.size();
      if (Readable(fd, kSequenceWaitMs)) ReadAvailable(fd, k);
      if (k.pending.size() > had) continue;
      t = DecodeTerminalKey(k.pending, false);
    }
    k.pending.erase(0, t.used);
    if (t.key == 0x2E03)
      raise(SIGINT);
    else if (t.key != 0)
      k.backlog.push_back(t.key);
  }
}

// What the terminal has typed, into the buffer; with `wait`, after
// waiting for a key.  The terminal goes to raw mode at the first read of
// a key; a line read at it before (3Fh) may have left bytes, which come
// first.  False when the wait was broken off.
bool ReadTerminal(Machine& m, Keyboard& k, bool wait) {
  int fd = m.options().inFd;
  if (!InRawMode()) {
    m.BeforeWait();
    EnterRawMode(fd);
    StandardInput& in = m.Area<StandardInput>();
    k.pending.append(reinterpret_cast<const char*>(in.block.data() + in.at), in.end - in.at);
    in.at = in.end = 0;
  }
  if (wait && k.pending.empty()) {
    // The output goes out and the screen is drawn before the wait.
    m.BeforeWait();
    if (!WaitReadable(m, fd, true)) return false;
  }
  ReadAvailable(fd, k);
  DecodePending(fd, k);
  Refill(m, k);
  return true;
}

// Before each service: the backlog refills the buffer as the program
// empties it, and keys typed at a terminal in raw mode go in, so that a
// program that reads the buffer itself gets them too.
void BeforeService(Machine& m) {
  Keyboard& k = m.Area<Keyboard>();
  if (k.tty && InRawMode() && !k.ended) {
    int fd = m.options().inFd;
    ReadAvailable(fd, k);
    DecodePending(fd, k);
  }
  Refill(m, k);
}

// Redirected input's next byte as a key, a CR LF line end being one
// Enter.  `take` false: the byte stays.
int InputKey(Machine& m, bool wait, bool take) {
  StandardInput& in = m.Area<StandardInput>();
  for (;;) {
    std::size_t n = FillInput(m, wait && take);
    if (n == kInputBroken) return kKeyBroken;
    if (n == 0) return kNoKey;
    unsigned char c = in.block[in.at];
    if (c == '\n' && in.afterCr) {
      ++in.at;
      in.afterCr = false;
      continue;
    }
    if (!take) return CharacterKey(c == '\n' ? '\r' : c);
    return CharacterKey(static_cast<unsigned char>(NextInputByte(m, wait)));
  }
}

}  // namespace

StandardInput::StandardInput(Machine& m) : tty(isatty(m.options().inFd) != 0), block(kInputBlock) {}

std::size_t FillInput(Machine& m, bool wait, bool breakable) {
  StandardInput& in = m.Area<StandardInput>();
  if (in.at < in.end) return in.end - in.at;
  const EmulatorOptions& options = m.options();
  if (!wait && !Readable(options.inFd, 0)) return 0;
  // The output goes out (a reader at the other end may wait for it) and
  // the screen is drawn before the wait.
  m.BeforeWait();
  for (;;) {
    if (!WaitReadable(m, options.inFd, breakable)) return kInputBroken;
    ssize_t n = read(options.inFd, in.block.data(), in.block.size());
    if (n < 0 && errno == EINTR) continue;
    in.at = 0;
    in.end = n > 0 ? static_cast<std::size_t>(n) : 0;
    return in.end;
  }
}

int NextInputByte(Machine& m, bool wait) {
  StandardInput& in = m.Area<StandardInput>();
  std::size_t n = FillInput(m, wait);
  if (n == kInputBroken) return kKeyBroken;
  if (n == 0) return kNoKey;
  unsigned char c = in.block[in.at++];
  bool afterCr = in.afterCr;
  in.afterCr = c == '\r';
  return c == '\n' && !afterCr ? '\r' : c;
}

void StartKeyboard(Machine& m) {
  // No shift key is down, no lock is on (0040:0017h and 18h).
  m.SetWord(kData + 0x17, 0);
  Keyboard& k = m.Area<Keyboard>();
  k.backlog.assign(m.options().keys.begin(), m.options().keys.end());
  Refill(m, k);
  m.BeforeServices(BeforeService);
}

bool KeysFromKeyboard(Machine& m) {
  Keyboard& k = m.Area<Keyboard>();
  return k.tty || !k.backlog.empty() || !Queue(m).Empty();
}

bool KeysWaiting(Machine& m) {
  Keyboard& k = m.Area<Keyboard>();
  Refill(m, k);
  return !k.backlog.empty() || !Queue(m).Empty();
}

int NextKeyWord(Machine& m, bool wait, bool take) {
  Keyboard& k = m.Area<Keyboard>();
  for (;;) {
    Refill(m, k);
    if (k.tty && !k.ended && !ReadTerminal(m, k, false)) return kKeyBroken;
    Queue q(m);
    if (!q.Empty()) {
      KeyWord key = q.First();
      if (take) {
        q.Take();
        Refill(m, k);
      }
      return key;
    }
    if (!k.tty) return InputKey(m, wait, take);
    if (k.ended || !wait) return kNoKey;
    if (!ReadTerminal(m, k, true)) return kKeyBroken;
  }
}

bool PutKeyWord(Machine& m, KeyWord key) { return Queue(m).Put(key); }

void DropTypedAhead(Machine& m) {
  Keyboard& k = m.Area<Keyboard>();
  StandardInput& in = m.Area<StandardInput>();
  if (!k.tty || k.scripted) return;
  in.at = in.end = 0;
  k.pending.clear();
  Queue(m).Clear();
  tcflush(m.options().inFd, TCIFLUSH);
}

}  // namespace vktrun
