/*
 * Carries out the command-line debugger: it reads gdb-style commands (through readline on a
 * terminal, otherwise line by line from in_), keeps breakpoints, watchpoints and displays, and
 * answers commands at each stop of the emulated program. Session starts the program through the
 * caller's run function once per run or restart and sets itself as the options' debugger. At each
 * stop Stopped rebuilds the frame chain from BP, reports why it stopped, and reads commands until
 * one resumes, restarts, kills or quits. Before each resume ApplyWatch tells the machine which
 * code addresses to watch and whether to check every instruction, and WantStop then decides at
 * those checks whether to stop, from mode_ and the step's saved place and BP. Variables come from
 * the line map and are read through FrameSource, which puts offsets in SS.
 */
#include "run/debug/debugger.h"

#include <fcntl.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "run/debug/disassemble.h"
#include "run/host/status.h"

namespace vktrun {
namespace {

// Strips spaces, tabs, CR and LF at both ends; an all-blank string gives "".
std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// HexText(10) is "0x000a" and HexText(10, 2) is "0x0a"; a value wider than `digits` is not cut.
std::string HexText(unsigned v, int digits = 4) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, v);
  return buf;
}

bool SamePlace(const SourcePlace& a, const SourcePlace& b) {
  return a.line == b.line && a.file == b.file && a.function == b.function;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Either slash separates, so "src\a.vkt" and "x/a.vkt" both give "a.vkt"; Locate matches files by
// this base name.
std::string BaseOf(const std::string& file) {
  std::size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Every line-map type other than char and the two pointer types reads as a plain int.
DebugValue::Type TypeOf(std::uint16_t type) {
  switch (type) {
    case tChar: return DebugValue::Type::Char;
    case tWordPtr: return DebugValue::Type::IntPtr;
    case tCharPtr: return DebugValue::Type::CharPtr;
    default: return DebugValue::Type::Int;
  }
}

// The frame's view of memory and names for an expression.
class FrameSource : public ValueSource {
 public:
  FrameSource(Machine& m, std::function<bool(const std::string&, DebugValue&)> lookup)
      : m_(m), lookup_(std::move(lookup)) {}
  bool Lookup(const std::string& name, DebugValue& v) override { return lookup_(name, v); }
  // The offset lies in the stack segment: with SS 0x1000 and offset 0x20 the byte is read at
  // 0x10020.
  bool ReadByte(std::uint16_t offset, std::uint8_t& byte) override {
    unsigned char b = 0;
    if (!m_.ReadByte((std::uint64_t{m_.Get(Reg::SS)} << 4) + offset, b)) return false;
    byte = b;
    return true;
  }

 private:
  Machine& m_;
  std::function<bool(const std::string&, DebugValue&)> lookup_;
};

}  // namespace

// Indexes the line map: anchorAt_ maps each kept anchor's address to its index, functionEntry_
// holds each function's first address and functionBody_ the address where a breakpoint on the
// function stops.
Debugger::Debugger(const LineMap& lines) : lines_(lines) {
  // A place whose code is empty shares its address with the next: the
  // code there is the later place's.
  std::vector<LineMap::Anchor> all = lines.AnchorList();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i + 1 == all.size() || all[i + 1].address != all[i].address) anchors_.push_back(all[i]);
  for (std::size_t i = 0; i < anchors_.size(); ++i) {
    const LineMap::Anchor& a = anchors_[i];
    anchorAt_.emplace(a.address, i);
    // mainFile_ is the file of the first kept anchor; it is used for a bare line number when no
    // frame is selected.
    if (mainFile_.empty()) mainFile_ = a.place->file;
    const std::string& f = a.place->function;
    if (f.empty()) continue;
    // A function's first place is its head with the frame's set-up; its
    // body begins at the next line.
    auto entry = functionEntry_.find(f);
    if (entry == functionEntry_.end()) {
      functionEntry_[f] = a.address;
      functionBody_[f] = a.address;
    } else if (functionBody_[f] == entry->second && anchors_[anchorAt_[entry->second]].place->line != a.place->line) {
      functionBody_[f] = a.address;
    }
  }
  // A terminal on standard input selects readline, repetition on an empty line, and leaving the
  // program's input on the terminal.
  tty_ = isatty(STDIN_FILENO) != 0;
}

// Each message gets a newline and is flushed at once, so it comes out in order with what is
// written to stdout.
void Debugger::Say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// ---- the session ----

int Debugger::Session(const std::function<int(const EmulatorOptions&)>& run) {
  // rl_catch_signals = 0 keeps readline from installing its own signal handlers; its streams are
  // set to standard input and output.
  if (tty_) {
    rl_catch_signals = 0;
    rl_instream = stdin;
    rl_outstream = stdout;
  }
  int status = 0;
  bool ran = false;
  // With nothing running, run gives Resume; quit or the end of the commands gives Quit, which
  // skips the loop.
  Action act = Commands(false);
  while (act == Action::Resume || act == Action::Restart) {
    EmulatorOptions o = options_;
    o.debugger = this;
    // The program reads the terminal when the commands come from it;
    // otherwise what `run < FILE` names, or nothing.
    int fd = -1;
    // An input file that cannot be opened is forgotten, and commands are read again without
    // running.
    if (!input_.empty()) {
      fd = open(input_.c_str(), O_RDONLY);
      if (fd < 0) {
        Say("cannot read " + input_ + ": " + std::strerror(errno));
        input_.clear();
        act = Commands(false);
        continue;
      }
    } else if (!tty_) {
      // With neither a file nor a terminal, the program reads /dev/null in place of the debugger's
      // own input.
      fd = open("/dev/null", O_RDONLY);
    }
    if (fd >= 0) o.inFd = fd;
    // Arguments holding a space are quoted and the tail is cut to 126 bytes: {"a b", "c"} gives `
    // "a b" c`.
    if (!args_.empty() || act == Action::Restart) {
      std::string tail;
      for (const std::string& a : args_) tail += " " + (a.find(' ') != std::string::npos ? "\"" + a + "\"" : a);
      if (tail.size() > 126) tail.resize(126);
      o.commandTail = tail;
    }
    // Each run starts in Continue mode with no pending action and no fault; Stopped sets pending_
    // from the commands it reads.
    mode_ = Mode::Continue;
    pending_ = Action::Resume;
    faulted_ = false;
    status = run(o);
    ran = true;
    // The machine and its frames do not outlive the run; commands read after it see no program.
    machine_ = nullptr;
    frames_.clear();
    if (fd >= 0) close(fd);
    std::fflush(stdout);
    // quit during a run ends the session with the run's status; restart runs again without reading
    // commands first.
    if (pending_ == Action::Quit) return status;
    if (pending_ == Action::Restart) {
      act = Action::Restart;
      continue;
    }
    if (pending_ == Action::Kill)
      Say("[the program was killed]");
    else
      Say("[the program ended with status " + std::to_string(status) + "]");
    act = Commands(false);
  }
  // Quitting with no program running: the status of the last run.
  return ran ? status : 0;
}

// On a terminal readline prompts and keeps non-blank lines in its history; otherwise one line is
// read from in_ up to its newline. False only at the end of input with nothing read, so a last
// line without a newline still counts.
bool Debugger::ReadCommand(std::string& line) {
  if (tty_) {
    char* text = readline("(vdb) ");
    if (text == nullptr) return false;
    line = text;
    std::free(text);
    if (!Trim(line).empty()) add_history(line.c_str());
    return true;
  }
  line.clear();
  int c;
  while ((c = std::fgetc(in_)) != EOF && c != '\n') line += static_cast<char>(c);
  return c != EOF || !line.empty();
}

// live tells Execute whether a program is stopped; a command that sets the program going or ends
// it returns its action, any other loops for the next line.
Debugger::Action Debugger::Commands(bool live) {
  for (;;) {
    std::string line;
    if (!ReadCommand(line)) {
      // The end of the commands quits, as `quit` would.
      if (tty_) Say("quit");
      return Action::Quit;
    }
    line = Trim(line);
    // On the terminal an empty line repeats the last command.
    if (line.empty()) {
      // Off a terminal blank lines are ignored, and so is a blank line before any command.
      if (!tty_ || lastCommand_.empty()) continue;
      line = lastCommand_;
    }
    lastCommand_ = line;
    Action act = Action::Resume;
    if (Execute(line, live, act)) return act;
  }
}

// ---- breakpoints ----

bool Debugger::Locate(const std::string& where, std::vector<std::uint16_t>& addresses, std::string& place,
                      std::string& error) {
  std::string file, lineText = where;
  std::size_t colon = where.rfind(':');
  if (colon != std::string::npos) {
    file = where.substr(0, colon);
    lineText = where.substr(colon + 1);
  }
  // A non-numeric target with a colon is refused; without one it must name a function, whose body
  // address becomes the only address.
  if (!AllDigits(lineText)) {
    if (colon != std::string::npos) {
      error = "'" + where + "' is neither FILE:LINE nor a function";
      return false;
    }
    auto body = functionBody_.find(where);
    if (body == functionBody_.end()) {
      error = "no function '" + where + "' in the program";
      return false;
    }
    addresses.push_back(body->second);
    place = LineMap::FileLine(*anchors_[anchorAt_[body->second]].place);
    return true;
  }
  // With no file named, the selected frame's file is taken, else the main file.
  if (file.empty()) file = !frames_.empty() && frames_[frame_].place != nullptr ? frames_[frame_].place->file : mainFile_;
  // At most nine digits are read and the result capped at 2^30, so a long number cannot overflow:
  // "99999999999" reads as 999,999,999, then 1,073,741,824.
  unsigned line = static_cast<unsigned>(std::min<unsigned long>(std::stoul(lineText.substr(0, 9)), 1u << 30));
  bool fileKnown = false;
  unsigned best = 0;
  std::string bestFile;
  for (const LineMap::Anchor& a : anchors_) {
    if (a.place->file != file && BaseOf(a.place->file) != BaseOf(file)) continue;
    fileKnown = true;
    // A function's head line holds the frame's set-up: its body is where
    // a breakpoint stops.
    if (functionEntry_.count(a.place->function) && functionEntry_[a.place->function] == a.address) continue;
    if (a.place->line >= line && (best == 0 || a.place->line < best)) {
      best = a.place->line;
      bestFile = a.place->file;
    }
  }
  if (!fileKnown) {
    error = "no code of a file '" + file + "' in the program";
    return false;
  }
  if (best == 0) {
    error = "no code at or after line " + std::to_string(line) + " of " + file;
    return false;
  }
  // A line may have several anchors; each one other than a function's head adds an address.
  for (const LineMap::Anchor& a : anchors_)
    if (a.place->line == best && a.place->file == bestFile &&
        !(functionEntry_.count(a.place->function) && functionEntry_[a.place->function] == a.address))
      addresses.push_back(a.address);
  place = bestFile + ":" + std::to_string(best);
  // The note shows where the request moved; AddBreakpoint strips it from the stored place.
  if (best != line) place += " (line " + std::to_string(line) + " has no code)";
  return true;
}

void Debugger::Break(const std::string& where, bool temporary) {
  std::string error, target = Trim(where);
  std::string condition;
  // The condition follows the first " if ": "12 if n > 3" gives target "12" and condition "n > 3".
  std::size_t ifAt = target.find(" if ");
  if (ifAt != std::string::npos) {
    condition = Trim(target.substr(ifAt + 4));
    target = Trim(target.substr(0, ifAt));
  }
  // An empty target means the selected frame's own line.
  if (target.empty()) {
    if (frames_.empty() || frames_[frame_].place == nullptr) {
      Say("break needs a line, FILE:LINE or a function");
      return;
    }
    target = LineMap::FileLine(*frames_[frame_].place);
  }
  std::string placed;
  // 0 means the place could not be found, with the reason in error.
  int number = AddBreakpoint(target, condition, temporary, placed, error);
  if (number == 0) {
    Say(error);
    return;
  }
  Say(std::string(temporary ? "Temporary breakpoint " : "Breakpoint ") + std::to_string(number) + " at " + placed);
}

int Debugger::AddBreakpoint(const std::string& target, const std::string& condition, bool temporary, std::string& where,
                            std::string& error) {
  Breakpoint b;
  if (!Locate(target, b.addresses, b.where, error)) return 0;
  b.number = nextNumber_++;
  b.temporary = temporary;
  b.condition = condition;
  where = b.where;
  std::size_t paren = b.where.find(" (");
  if (paren != std::string::npos) b.where.resize(paren);
  breakpoints_.push_back(b);
  return b.number;
}

// A watchpoint looks at its value before every instruction of the
// program's code: a change made in the run-time library shows when control
// comes back.
void Debugger::ApplyWatch(Machine& m) {
  // Collects every enabled breakpoint's addresses and the return address that finish or nexti
  // waits for, and asks for a check at every instruction when a watchpoint is enabled or the mode
  // steps by line or by single instruction.
  std::vector<std::uint16_t> at;
  bool watching = false;
  for (const Breakpoint& b : breakpoints_) {
    if (b.enabled) at.insert(at.end(), b.addresses.begin(), b.addresses.end());
    watching = watching || (b.enabled && !b.watch.empty());
  }
  if (mode_ == Mode::Finish) at.push_back(finishRet_);
  if (mode_ == Mode::NextI && nextiRet_ != 0) at.push_back(nextiRet_);
  m.WatchCode(at, watching || mode_ == Mode::Step || mode_ == Mode::Next || mode_ == Mode::Until ||
                      mode_ == Mode::StepI || (mode_ == Mode::NextI && nextiRet_ == 0));
}

void Debugger::Watch(const std::string& expression) {
  if (machine_ == nullptr || frames_.empty()) {
    Say("The program is not running: watch needs its variables.");
    return;
  }
  const Frame& f = frames_[frame_];
  try {
    // local is set when the expression reaches a BP-relative variable; the watchpoint then records
    // the frame's BP and ends once that frame has returned.
    bool local = false;
    FrameSource src(*machine_, Names(f, &local));
    DebugValue v = Evaluate(expression, src);
    // Only an lvalue has an address to watch.
    if (!v.lvalue) throw EvalError("watch needs a variable, *p or a[i]");
    Breakpoint b;
    if (local) b.scopeBp = f.bp;
    b.number = nextNumber_++;
    b.watch = expression;
    b.where = expression;
    // The address is an offset in SS, as WantStop reads it; the old value is the current one, so
    // only a change from here on stops.
    b.address = v.address;
    // A char watch compares one byte, any other a 16-bit word.
    b.byte = v.type == DebugValue::Type::Char;
    b.old = v.value;
    breakpoints_.push_back(b);
    Say("Watchpoint " + std::to_string(b.number) + ": " + expression);
  } catch (const EvalError& e) {
    Say(e.what());
  }
}

void Debugger::ShowDisplays() {
  for (const auto& [number, expression] : displays_) Print(expression, 0, std::to_string(number) + ": ");
}

// The first instruction of a source line's code, other than a function's
// head (its frame is not set up yet) and a loop's closing jump back (it
// is written with the next line's place but belongs to the loop).
bool Debugger::IsStatementStart(Machine& m, std::uint16_t ip) const {
  auto it = anchorAt_.find(ip);
  if (it == anchorAt_.end()) return false;
  const SourcePlace* p = anchors_[it->second].place;
  auto entry = functionEntry_.find(p->function);
  if (entry != functionEntry_.end() && entry->second == ip) return false;
  unsigned char op = 0, lo = 0, hi = 0;
  std::uint64_t at = m.CodeStart() + ip;
  // A backward short jump (EB, 8-bit displacement) or near jump (E9, 16-bit) at the line's start
  // is a loop's closing jump: EB FA goes back 6 bytes and is not a start, while a forward jump
  // still is.
  if (m.ReadByte(at, op) && (op == 0xEB || op == 0xE9) && m.ReadByte(at + 1, lo) && m.ReadByte(at + 2, hi)) {
    int rel = op == 0xEB ? static_cast<std::int8_t>(lo) : static_cast<std::int16_t>(lo | (hi << 8));
    if (rel < 0) return false;
  }
  return true;
}

bool Debugger::WantStop(Machine& m, std::uint16_t ip) {
  std::uint16_t bp = m.Get(Reg::BP);
  // finish stops only at the caller's return address with the caller's BP, so a recursive call
  // returning to the same place in a deeper frame does not stop it.
  if (mode_ == Mode::Finish && ip == finishRet_ && bp == finishBp_) {
    finished_ = true;
    return true;
  }
  // stepi stops at the very next instruction checked.
  if (mode_ == Mode::StepI) return true;
  // nexti also needs SP as it was before the call, so reaching the same address from a deeper
  // recursive call does not stop it.
  if (mode_ == Mode::NextI && ip == nextiRet_ && m.Get(Reg::SP) == nextiSp_) return true;
  for (Breakpoint& b : breakpoints_) {
    if (!b.enabled || b.watch.empty()) continue;
    // The frame of a watched local has returned when SP has passed its
    // saved BP and return address.
    if (b.scopeBp != 0 && m.Get(Reg::SP) > b.scopeBp + 2u) {
      scopeLeft_ = static_cast<std::uint16_t>(b.number);
      return true;
    }
    // Watchpoints are checked before breakpoints and the first change found decides hit_; a byte
    // that cannot be read counts as 0.
    std::uint64_t at = (std::uint64_t{m.Get(Reg::SS)} << 4) + b.address;
    unsigned char lo = 0, hi = 0;
    m.ReadByte(at, lo);
    if (!b.byte) m.ReadByte(at + 1, hi);
    std::uint16_t now = static_cast<std::uint16_t>(lo | (hi << 8));
    // On a change the old value is kept for the report and the new one becomes the value to
    // compare with next.
    if (now == b.old) continue;
    watchOld_ = b.old;
    b.old = now;
    ++b.hits;
    hit_ = b.number;
    return true;
  }
  for (Breakpoint& b : breakpoints_) {
    if (!b.enabled || std::find(b.addresses.begin(), b.addresses.end(), ip) == b.addresses.end()) continue;
    // A condition is evaluated in the innermost frame, so frames_ must be built here, ahead of
    // Stopped; a result of 0 lets the program go on.
    if (!b.condition.empty()) {
      machine_ = &m;
      BuildFrames(m);
      DebugValue v;
      std::string problem;
      try {
        FrameSource src(m, Names(frames_[0]));
        v = Evaluate(b.condition, src);
      } catch (const EvalError& e) {
        // A condition that cannot be computed stops, with the reason.
        Say("the condition of breakpoint " + std::to_string(b.number) + " failed: " + e.what());
        v.value = 1;
      }
      if (v.value == 0) continue;
    }
    ++b.hits;
    hit_ = b.number;
    return true;
  }
  // Line steps stop only at a statement's start.
  if (mode_ != Mode::Step && mode_ != Mode::Next && mode_ != Mode::Until) return false;
  if (!IsStatementStart(m, ip)) return false;
  const SourcePlace& p = *anchors_[anchorAt_[ip]].place;
  switch (mode_) {
    // step stops at any other line or in any other frame; next only in an outer frame (larger BP)
    // or at another line of its own; until likewise but only at a later line, so a loop's jump
    // back to an earlier line does not stop it.
    case Mode::Step: return bp != stepBp_ || !SamePlace(p, stepPlace_);
    case Mode::Next: return bp > stepBp_ || (bp == stepBp_ && !SamePlace(p, stepPlace_));
    case Mode::Until: return bp > stepBp_ || (bp == stepBp_ && p.line > stepPlace_.line);
    default: return false;
  }
}

// ---- frames ----

// The chain of frames: each function's BP holds its caller's BP, and the
// word above it the return address (after a three-byte near call).
void Debugger::BuildFrames(Machine& m) {
  frames_.clear();
  frame_ = 0;
  std::uint64_t ss = std::uint64_t{m.Get(Reg::SS)} << 4;
  Frame f;
  f.ip = m.Get(Reg::IP);
  f.bp = m.Get(Reg::BP);
  // LineAt gives a negative line outside the program's code.
  f.line = lines_.LineAt(f.ip, &f.place);
  // The jump that closes a loop is written with the next line's place; the
  // loop's own line is where it leads.
  unsigned char op = 0, lo = 0, hi = 0;
  std::uint64_t at = m.CodeStart() + f.ip;
  if (f.line >= 0 && m.ReadByte(at, op) && (op == 0xEB || op == 0xE9) && m.ReadByte(at + 1, lo) && m.ReadByte(at + 2, hi)) {
    int rel = op == 0xEB ? static_cast<std::int8_t>(lo) : static_cast<std::int16_t>(lo | (hi << 8));
    // The target counts from the jump's end, 2 bytes for EB and 3 for E9: EB F0 at 0x120 leads to
    // 0x122 - 16 = 0x112.
    std::uint16_t to = static_cast<std::uint16_t>(f.ip + (op == 0xEB ? 2 : 3) + rel);
    const SourcePlace* target = nullptr;
    // The frame takes the target's line and place only for a backward jump whose target has a
    // line.
    if (rel < 0 && lines_.LineAt(to, &target) >= 0) f.line = lines_.LineAt(to, &f.place);
  }
  if (f.line < 0) {
    // In the run-time library (or the machine's code): the innermost call
    // from the program on the stack names the place.
    std::uint16_t sp = m.Get(Reg::SP);
    // Scans up to 256 words above SP for a return address whose three bytes before it hold a near
    // call (E8) at a place in the program; the first one found gives the frame's ip, the call
    // itself.
    for (std::uint32_t at = sp; at + 1 <= 0xFFFF && at < sp + 512u; at += 2) {
      std::uint16_t ret = m.Word(ss + at);
      unsigned char op = 0;
      if (ret < 3 || !m.ReadByte(m.CodeStart() + ret - 3, op) || op != 0xE8) continue;
      f.ip = static_cast<std::uint16_t>(ret - 3);
      f.line = lines_.LineAt(f.ip, &f.place);
      if (f.line >= 0) break;
    }
    // Nothing found: frames_ stays empty, which later commands report as outside the program's
    // code.
    if (f.line < 0) return;
  }
  // Between stepi's, the innermost function may not have its frame: at
  // its entry (push bp to come) and at its ret, BP is still (again) the
  // caller's and the return address lies at SP; after the push, the
  // caller's BP lies at SP and the return address above it.  The frame's
  // own BP is then where mov bp,sp puts (put) it.
  bool frameless = false;
  // Only when the frame stands at the real IP, not at a call found on the stack, can the innermost
  // function be in its prologue or at its ret.
  if (f.place != nullptr && f.ip == m.Get(Reg::IP)) {
    std::uint16_t sp = m.Get(Reg::SP);
    auto entry = functionEntry_.find(f.place->function);
    unsigned char here = 0, first = 0;
    m.ReadByte(m.CodeStart() + f.ip, here);
    if (entry != functionEntry_.end()) m.ReadByte(m.CodeStart() + entry->second, first);
    // 0x55 is push bp; 0xC3 and 0xC2 are ret and ret n.
    bool atEntry = entry != functionEntry_.end() && entry->second == f.ip && first == 0x55;
    bool afterPush = entry != functionEntry_.end() && entry->second + 1u == f.ip && first == 0x55;
    if (atEntry || here == 0xC3 || here == 0xC2) {
      // With the return address at SP, push bp and mov bp,sp give BP = SP - 2: SP 0xFFE0 gives
      // 0xFFDE.
      f.bp = static_cast<std::uint16_t>(sp - 2);
      frameless = true;
    } else if (afterPush) {
      f.bp = sp;
    }
  }
  frames_.push_back(f);
  // The caller of a frameless innermost function has the real BP, and its ip is the return address
  // at SP less the 3-byte call.
  if (frameless) {
    Frame caller;
    caller.bp = m.Get(Reg::BP);
    caller.ip = static_cast<std::uint16_t>(m.Word(ss + m.Get(Reg::SP)) - 3);
    caller.line = lines_.LineAt(caller.ip, &caller.place);
    if (caller.line < 0) return;
    frames_.push_back(caller);
  }
  // Follows saved BPs outward for at most 256 frames; the walk ends when BP would put the saved BP
  // and return address past the segment's end, when the chain does not move to higher BPs, or when
  // a return lies outside the program's code.
  for (int depth = 0; depth < 256; ++depth) {
    const Frame& inner = frames_.back();
    std::uint16_t bp = inner.bp;
    if (bp > 0xFFFB) break;
    Frame caller;
    caller.bp = m.Word(ss + bp);
    std::uint16_t ret = m.Word(ss + bp + 2u);
    caller.ip = static_cast<std::uint16_t>(ret - 3);
    caller.line = lines_.LineAt(caller.ip, &caller.place);
    if (caller.line < 0 || caller.bp <= bp) break;
    frames_.push_back(caller);
  }
}

std::vector<const DebugVariable*> Debugger::Visible(const Frame& f) const {
  std::vector<const DebugVariable*> out;
  if (f.place == nullptr) return out;
  for (const DebugVariable& v : lines_.Variables()) {
    if (v.kind == DebugVariable::Kind::Global || v.kind == DebugVariable::Kind::Function) continue;
    // A local is visible in its function from its firstLine up to, not including, its endLine.
    if (v.function == f.place->function && v.firstLine <= f.line && f.line < v.endLine) out.push_back(&v);
  }
  // The innermost (latest defined) first: it hides an outer one of its name.
  std::stable_sort(out.begin(), out.end(),
                   [](const DebugVariable* a, const DebugVariable* b) { return a->firstLine > b->firstLine; });
  // Then the globals: the frame's module's own first (a module-private
  // name hides another module's), then the other modules' definitions.
  std::size_t module = lines_.ModuleOfLine(f.line);
  for (const DebugVariable& v : lines_.Variables())
    if (v.kind == DebugVariable::Kind::Global && v.module == module) out.push_back(&v);
  for (const DebugVariable& v : lines_.Variables())
    if (v.kind == DebugVariable::Kind::Global && v.module != module && !v.isExtern) out.push_back(&v);
  return out;
}

bool Debugger::ValueOf(const DebugVariable& v, const Frame& f, DebugValue& out) {
  std::uint16_t address = 0;
  // A place such as "[BP-4]" or "[BP+6]" is relative to the frame's BP: with BP 0xFFD0, [BP-4] is
  // 0xFFCC. Any other place is looked up as a data address in the variable's module.
  if (v.place.rfind("[BP", 0) == 0 && v.place.size() > 5) {
    int n = std::atoi(v.place.c_str() + 4);
    address = static_cast<std::uint16_t>(v.place[3] == '-' ? f.bp - n : f.bp + n);
  } else if (!lines_.DataAddress(v.place, address, v.module)) {
    return false;
  }
  FrameSource src(*machine_, nullptr);
  // The count comes from the variable, so an array is shown element by element.
  out = LoadValue(src, TypeOf(v.type), address);
  out.count = v.count;
  return true;
}

// 'x' gives hex of 2 or 4 digits; 'd' gives words signed (0xFFFF is -1) and chars as 0..255; 'c'
// gives the low byte and its quoted character; no format goes by the type.
std::string Debugger::Format(const DebugValue& v, char format) {
  if (format == 'x') return HexText(v.value, v.type == DebugValue::Type::Char ? 2 : 4);
  if (format == 'd') return std::to_string(v.type == DebugValue::Type::Char ? v.value : static_cast<std::int16_t>(v.value));
  // Quotes a character as C does: backslash and quote escaped, \n for newline, octal for other
  // unprintable bytes, so 7 becomes '\007'.
  auto charText = [](unsigned c) {
    std::string s = "'";
    if (c == '\\' || c == '\'') s += "\\" + std::string(1, static_cast<char>(c));
    else if (c == '\n') s += "\\n";
    else if (c >= 32 && c < 127) s += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c & 0xFF);
      s += buf;
    }
    return s + "'";
  };
  if (format == 'c') return std::to_string(v.value & 0xFF) + " " + charText(v.value & 0xFF);
  FrameSource src(*machine_, nullptr);
  switch (v.type) {
    case DebugValue::Type::Int: return std::to_string(static_cast<std::int16_t>(v.value));
    case DebugValue::Type::Char: return std::to_string(v.value) + " " + charText(v.value);
    case DebugValue::Type::IntPtr: {
      // count 0 marks a plain pointer, shown as its address; an array shows at most 100 ints, 2
      // bytes apart from value.
      if (v.count == 0) return HexText(v.value);
      std::string s = "{";
      for (unsigned i = 0; i < v.count && i < 100; ++i) {
        DebugValue e = LoadValue(src, DebugValue::Type::Int, static_cast<std::uint16_t>(v.value + 2 * i));
        s += (i ? ", " : "") + std::to_string(static_cast<std::int16_t>(e.value));
      }
      return s + (v.count > 100 ? ", ...}" : "}");
    }
    case DebugValue::Type::CharPtr: {
      // An array shows its characters; a pointer its value too.
      std::string s = (v.count != 0 ? "" : HexText(v.value) + " ") + "\"";
      // An array stops at its count or a zero byte, a pointer at a zero byte or after 200
      // characters, when "..." follows.
      unsigned limit = v.count != 0 ? v.count : 200;
      for (unsigned i = 0; i < limit; ++i) {
        std::uint8_t c = 0;
        if (!src.ReadByte(static_cast<std::uint16_t>(v.value + i), c) || c == 0) break;
        std::string t = charText(c);
        // charText's quotes are removed; a double quote, which charText leaves as it is, is
        // escaped for the string.
        s += t == "'\"'" ? "\\\"" : t.substr(1, t.size() - 2);
        if (i + 1 == limit && v.count == 0) s += "...";
      }
      return s + "\"";
    }
  }
  return "";
}

// Builds "fn (a=1, b=2) at FILE:LINE" with the parameters in the order of their BP offsets; one
// that cannot be read shows "?".
std::string Debugger::FrameText(std::size_t index) {
  const Frame& f = frames_[index];
  std::string fn = f.place->function.empty() ? "??" : f.place->function;
  std::string args;
  std::vector<const DebugVariable*> params;
  for (const DebugVariable& v : lines_.Variables())
    if (v.kind == DebugVariable::Kind::Parameter && v.function == f.place->function) params.push_back(&v);
  std::stable_sort(params.begin(), params.end(), [](const DebugVariable* a, const DebugVariable* b) {
    // atoi at place + 4 reads the number after "[BP+": [BP+4] sorts before [BP+6].
    return std::atoi(a->place.c_str() + 4) < std::atoi(b->place.c_str() + 4);
  });
  for (const DebugVariable* p : params) {
    DebugValue v;
    std::string text = "?";
    try {
      if (ValueOf(*p, f, v)) text = Format(v, 0);
    } catch (const EvalError&) {
    }
    args += (args.empty() ? "" : ", ") + p->name + "=" + text;
  }
  return fn + " (" + args + ") at " + LineMap::FileLine(*f.place);
}

// Each file is read once and kept; a file that cannot be opened is kept with no lines, so each of
// its lines comes back as "".
std::string Debugger::SourceLine(const std::string& file, unsigned line) {
  auto it = sources_.find(file);
  if (it == sources_.end()) {
    std::vector<std::string> text;
    std::ifstream in(file, std::ios::binary);
    std::string l;
    while (std::getline(in, l)) {
      // The CR of a CRLF line end is dropped.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      text.push_back(l);
    }
    it = sources_.emplace(file, std::move(text)).first;
  }
  if (line == 0 || line > it->second.size()) return "";
  return it->second[line - 1];
}

// Prints the head and the frame when asked or when there is a head, then the source line, which
// becomes the centre of a later list.
void Debugger::ShowStop(const std::string& head, bool withFrame) {
  if (frames_.empty()) {
    Say(head + (head.empty() ? "" : ", ") + "outside the program's code");
    return;
  }
  const Frame& f = frames_[0];
  if (withFrame || !head.empty()) Say(head + (head.empty() ? "" : ", ") + FrameText(0));
  Say(std::to_string(f.place->line) + "\t" + SourceLine(f.place->file, f.place->line));
  listLine_ = f.place->line;
}

bool Debugger::Stopped(Machine& m, Stop why, const std::string& message) {
  machine_ = &m;
  // At the start there are no frames yet; only the watch settings are applied and the program
  // runs.
  if (why == Stop::Start) {
    ApplyWatch(m);
    return true;
  }
  // The function and BP before this stop let a plain step report the frame only when it has
  // changed.
  std::string before = frames_.empty() || frames_[0].place == nullptr ? "" : frames_[0].place->function;
  std::uint16_t beforeBp = frames_.empty() ? 0 : frames_[0].bp;
  BuildFrames(m);
  faulted_ = why == Stop::Fault;
  // The reasons are tried in order: a watch leaving its scope, an instruction step, a fault, int
  // 3, Ctrl-C, a breakpoint or watchpoint hit, a finished finish, then a line step.
  if (scopeLeft_ != 0 && why == Stop::Break) {
    Say("Watchpoint " + std::to_string(scopeLeft_) +
        " deleted because the program has left the block in which its expression is valid.");
    breakpoints_.erase(std::remove_if(breakpoints_.begin(), breakpoints_.end(),
                                      [&](const Breakpoint& b) { return b.number == scopeLeft_; }),
                       breakpoints_.end());
    ShowInstructionStop();
  } else if (instructionStop_ && why == Stop::Break && hit_ == 0) {
    ShowInstructionStop();
  } else if (why == Stop::Fault) {
    Say("The program stopped at a fault: " + message);
    ShowStop("", true);
  } else if (why == Stop::Trap) {
    ShowStop("Breakpoint instruction (int 3)", true);
  } else if (why == Stop::Interrupt) {
    ShowStop("Interrupted (Ctrl-C)", true);
  } else if (hit_ != 0) {
    auto b = std::find_if(breakpoints_.begin(), breakpoints_.end(), [&](const Breakpoint& x) { return x.number == hit_; });
    bool temporary = b != breakpoints_.end() && b->temporary;
    if (b != breakpoints_.end() && !b->watch.empty()) {
      DebugValue before, after;
      before.type = after.type = b->byte ? DebugValue::Type::Char : DebugValue::Type::Int;
      before.value = watchOld_;
      after.value = b->old;
      Say("Watchpoint " + std::to_string(hit_) + ": " + b->watch);
      Say("Old value = " + Format(before, 0));
      Say("New value = " + Format(after, 0));
      ShowStop("", true);
    } else {
      ShowStop(std::string(temporary ? "Temporary breakpoint " : "Breakpoint ") + std::to_string(hit_), true);
    }
    // A temporary breakpoint is deleted after its first report.
    if (temporary) breakpoints_.erase(b);
  } else if (finished_) {
    ShowStop("", true);
    auto fn = std::find_if(lines_.Variables().begin(), lines_.Variables().end(), [&](const DebugVariable& v) {
      return v.kind == DebugVariable::Kind::Function && v.name == finishFunction_;
    });
    if (fn != lines_.Variables().end() && fn->type != tNone) {
      DebugValue v;
      v.type = TypeOf(fn->type);
      // The returned value is in AX, its low byte for a char function.
      v.value = v.type == DebugValue::Type::Char ? (m.Get(Reg::AX) & 0xFF) : m.Get(Reg::AX);
      Say("Value returned: " + Format(v, 0));
    }
  } else {
    bool sameFrame = !frames_.empty() && frames_[0].place != nullptr && frames_[0].place->function == before &&
                     frames_[0].bp == beforeBp;
    ShowStop("", !sameFrame);
  }
  // A fault stop skips the displays.
  if (why != Stop::Fault) ShowDisplays();
  // The step's state is cleared before the commands, so each step command sets it anew.
  EndStep();
  Action act = Commands(true);
  pending_ = act;
  // Restart, kill and quit return false and leave the action in pending_, which Session acts on
  // after the run returns.
  if (act != Action::Resume) return false;
  ApplyWatch(m);
  return true;
}

// ---- looking ----

// print numbers its values as gdb does ("$3 = 42"), and later expressions
// name them $3, $ (the last) and $$ (the one before); a display shows
// "1: count = 3" and keeps no value.
void Debugger::Print(const std::string& args, char format, const std::string& label) {
  if (machine_ == nullptr || frames_.empty()) {
    Say("The program is not running.");
    return;
  }
  const Frame& f = frames_[frame_];
  std::string text = Trim(args);
  try {
    DebugValue v = EvaluateIn(f, text);
    std::string shown = Format(v, format);
    if (!label.empty()) {
      Say(label + text + " = " + shown);
      return;
    }
    // A history value is not an lvalue, so set var cannot assign through $N.
    v.lvalue = false;
    history_.push_back(v);
    Say("$" + std::to_string(history_.size()) + " = " + shown);
  } catch (const EvalError& e) {
    Say(e.what());
  }
}

std::function<bool(const std::string&, DebugValue&)> Debugger::Names(const Frame& f, bool* local) {
  // The lookup captures f by reference, so the frame must outlive the returned function; each
  // caller here uses it at once through FrameSource.
  return [this, &f, local](const std::string& name, DebugValue& out) {
    if (!name.empty() && name[0] == '$') {
      // $ and a register name read that register, fp and pc naming BP and IP.
      static const std::pair<const char*, Reg> kRegisters[] = {
          {"ax", Reg::AX}, {"bx", Reg::BX}, {"cx", Reg::CX}, {"dx", Reg::DX}, {"si", Reg::SI},
          {"di", Reg::DI}, {"bp", Reg::BP}, {"fp", Reg::BP}, {"sp", Reg::SP}, {"ip", Reg::IP},
          {"pc", Reg::IP}, {"cs", Reg::CS}, {"ds", Reg::DS}, {"es", Reg::ES}, {"ss", Reg::SS}};
      for (const auto& [reg, r] : kRegisters) {
        if (name.substr(1) != reg) continue;
        out = DebugValue();
        out.value = machine_->Get(r);
        return true;
      }
      // $ is the last value, $$ the one before, $N the Nth counted from 1: with three values, $$
      // is $2.
      std::size_t n = history_.size();
      if (name == "$$") {
        n = n >= 1 ? n - 1 : 0;
      } else if (name != "$") {
        // A $ name that is neither a register nor a number of up to six digits is unknown, so the
        // lookup gives false.
        if (!AllDigits(name.substr(1)) || name.size() > 7) return false;
        n = std::stoul(name.substr(1));
        if (n == 0 || n > history_.size()) throw EvalError("History has not yet reached " + name + ".");
      }
      if (n == 0) throw EvalError("History is empty.");
      out = history_[n - 1];
      return true;
    }
    // The first visible variable of the name wins, in Visible's order.
    for (const DebugVariable* var : Visible(f)) {
      if (var->name != name) continue;
      if (local != nullptr && var->place.rfind("[BP", 0) == 0) *local = true;
      return ValueOf(*var, f, out);
    }
    return false;
  };
}

void Debugger::SetVar(const std::string& args) {
  if (machine_ == nullptr || frames_.empty()) {
    Say("The program is not running.");
    return;
  }
  std::string text = Trim(args);
  // The assignment's = is the first single one: "==" pairs are skipped, so "x = y == 1" splits at
  // the first =, while !=, <= and >= are refused.
  std::size_t eq = text.find('=');
  while (eq != std::string::npos && eq + 1 < text.size() && text[eq + 1] == '=') eq = text.find('=', eq + 2);
  if (eq == std::string::npos || eq == 0 || std::strchr("!<>", text[eq - 1]) != nullptr) {
    Say("set var needs NAME = EXPRESSION");
    return;
  }
  const Frame& f = frames_[frame_];
  try {
    DebugValue target = EvaluateIn(f, text.substr(0, eq));
    DebugValue value = EvaluateIn(f, text.substr(eq + 1));
    if (!target.lvalue) throw EvalError("set var needs a variable, *p or a[i] on the left");
    // Store writes one byte for a char target and two otherwise, at SS*16 plus the target's
    // address.
    Store(target, value.value);
  } catch (const EvalError& e) {
    Say(e.what());
  }
}

DebugValue Debugger::EvaluateIn(const Frame& f, const std::string& text) {
  FrameSource src(*machine_, Names(f));
  return Evaluate(text, src);
}

DebugValue Debugger::Load(DebugValue::Type type, std::uint16_t address) {
  FrameSource src(*machine_, nullptr);
  return LoadValue(src, type, address);
}

void Debugger::Store(const DebugValue& target, std::uint16_t value) {
  // Little-endian: 0x1234 is written as 34 then 12.
  unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
  machine_->WriteProgramMemory((std::uint64_t{machine_->Get(Reg::SS)} << 4) + target.address, bytes,
                               target.type == DebugValue::Type::Char ? 1 : 2);
}

std::vector<const DebugVariable*> Debugger::ScopeVariables(DebugVariable::Kind kind, const Frame* f) {
  std::vector<const DebugVariable*> list;
  // Parameters or locals come from the frame's visible variables, statics counting as locals;
  // parameters are then ordered by BP offset, locals keep Visible's order.
  if (kind != DebugVariable::Kind::Global) {
    for (const DebugVariable* v : Visible(*f)) {
      bool wanted = kind == DebugVariable::Kind::Parameter
                        ? v->kind == DebugVariable::Kind::Parameter
                        : v->kind == DebugVariable::Kind::Local || v->kind == DebugVariable::Kind::Static;
      // Locals of outer blocks hidden by a name of an inner one are shown
      // too, after it, as their blocks nest.
      if (!wanted) continue;
      list.push_back(v);
    }
    if (kind == DebugVariable::Kind::Parameter)
      std::stable_sort(list.begin(), list.end(), [](const DebugVariable* a, const DebugVariable* b) {
        return std::atoi(a->place.c_str() + 4) < std::atoi(b->place.c_str() + 4);
      });
  } else {
    // Each name once, as an expression here would see it: the selected
    // frame's module's (the main file's without a program), then the ones
    // the other modules define.
    std::size_t module = f == nullptr ? 0 : lines_.ModuleOfLine(f->line);
    std::set<std::string> named;
    for (int pass = 0; pass < 2; ++pass)
      for (const DebugVariable& v : lines_.Variables())
        if (v.kind == DebugVariable::Kind::Global && (pass == 0 ? v.module == module : !v.isExtern) &&
            named.insert(v.name).second)
          list.push_back(&v);
    // The final list is ordered by name.
    std::stable_sort(list.begin(), list.end(),
                     [](const DebugVariable* a, const DebugVariable* b) { return a->name < b->name; });
  }
  return list;
}

void Debugger::InfoVariables(DebugVariable::Kind kind) {
  std::vector<const DebugVariable*> list;
  const Frame* f = nullptr;
  // Globals can be listed with no program running, by name alone, since their values need a
  // machine.
  if (kind != DebugVariable::Kind::Global) {
    if (machine_ == nullptr || frames_.empty()) {
      Say("The program is not running.");
      return;
    }
    f = &frames_[frame_];
    list = ScopeVariables(kind, f);
  } else {
    list = ScopeVariables(kind, frames_.empty() ? nullptr : &frames_[frame_]);
  }
  if (list.empty()) {
    Say(kind == DebugVariable::Kind::Parameter ? "No arguments." : kind == DebugVariable::Kind::Global ? "No globals." : "No locals.");
    return;
  }
  for (const DebugVariable* v : list) {
    if (machine_ == nullptr) {
      Say(v->name);
      continue;
    }
    // Globals are read with a default Frame, whose BP matters only for BP-relative places.
    Frame global;
    DebugValue value;
    std::string text = "?";
    try {
      if (ValueOf(*v, f != nullptr ? *f : global, value)) text = Format(value, 0);
    } catch (const EvalError&) {
    }
    Say(v->name + " = " + text);
  }
}

// ---- the machine level ----

std::vector<std::uint8_t> Debugger::CodeBytes(std::uint16_t address, std::size_t n) {
  std::vector<std::uint8_t> bytes;
  // Stops at the segment's end (offset 0xFFFF) or at the first byte that cannot be read, so fewer
  // than n bytes may come back.
  for (std::size_t i = 0; i < n && address + i <= 0xFFFF; ++i) {
    unsigned char b = 0;
    if (!machine_->ReadByte(machine_->CodeStart() + address + i, b)) break;
    bytes.push_back(b);
  }
  return bytes;
}

// "main+4" for a code offset in a VKT function or a routine of the
// run-time library; "" elsewhere.
std::string Debugger::CodeName(std::uint16_t address) {
  std::string name;
  std::uint16_t begin = 0, end = 0;
  if (!lines_.CodeRange(address, name, begin, end)) return "";
  // An address 4 bytes past main's start gives "main+4".
  return name + "+" + std::to_string(address - begin);
}

// After stepi or nexti: the source line when the instruction begins one,
// else the address before it (gdb's habit), and a new function's frame.
void Debugger::ShowInstructionStop() {
  std::uint16_t ip = machine_->Get(Reg::IP);
  const SourcePlace* place = nullptr;
  if (lines_.LineAt(ip, &place) < 0 || place == nullptr || frames_.empty()) {
    std::string name = CodeName(ip);
    Say(HexText(ip) + " in " + (name.empty() ? "??" : name.substr(0, name.find('+'))) + " ()");
    return;
  }
  // An address that starts a line shows the line alone; one inside a line's code shows its address
  // first.
  bool start = anchorAt_.count(ip) != 0;
  const Frame& f = frames_[0];
  // The frame line appears only when the function or BP differs from where the step began.
  if (stepPlace_.function != place->function || stepBp_ != f.bp)
    Say((start ? "" : HexText(ip) + " in ") + FrameText(0));
  Say((start ? "" : HexText(ip) + "\t") + std::to_string(place->line) + "\t" + SourceLine(place->file, place->line));
  listLine_ = place->line;
}

// x/NU ADDR: N units (b bytes, w 16-bit words, s strings) from ADDR, a VKT
// expression (an offset in the data's segment) or SEG:OFFSET, SEG a
// segment register or a number.
void Debugger::Examine(const std::string& args) {
  std::string text = args;
  unsigned count = 1;
  char unit = 'b';
  if (!text.empty() && text[0] == '/') {
    std::size_t at = 1;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // The count takes at most six digits and is capped at 4096: x/20w shows 20 words.
    if (at > 1) count = static_cast<unsigned>(std::min(std::stoul(text.substr(1, std::min<std::size_t>(at - 1, 6))), 4096ul));
    while (at < text.size() && text[at] != ' ') {
      if (std::strchr("bwhs", text[at]) == nullptr) {
        Say("x/Nb, x/Nw or x/Ns: bytes, 16-bit words or strings");
        return;
      }
      // h is taken as w: 16-bit words.
      unit = text[at] == 'h' ? 'w' : text[at];
      ++at;
    }
    text = Trim(text.substr(at));
  }
  if (text.empty()) {
    Say("x needs an address");
    return;
  }
  const Frame* f = frames_.empty() ? nullptr : &frames_[frame_];
  Frame none;
  // Without a segment the address is an offset in DS.
  std::uint16_t segment = machine_->Get(Reg::DS);
  std::string segmentText;
  try {
    std::size_t colon = text.find(':');
    FrameSource src(*machine_, Names(f != nullptr ? *f : none));
    if (colon != std::string::npos) {
      std::string seg = Trim(text.substr(0, colon));
      static const std::pair<const char*, Reg> kSegments[] = {{"cs", Reg::CS}, {"ds", Reg::DS}, {"es", Reg::ES}, {"ss", Reg::SS}};
      bool named = false;
      for (const auto& [name, reg] : kSegments) {
        if (seg != name) continue;
        segment = machine_->Get(reg);
        named = true;
      }
      // A segment other than cs, ds, es or ss is evaluated as an expression.
      if (!named) segment = Evaluate(seg, src).value;
      segmentText = seg + ":";
      text = text.substr(colon + 1);
    }
    std::uint16_t address = Evaluate(text, src).value;
    std::uint64_t base = std::uint64_t{segment} << 4;
    // Code names are shown only when the segment was written as cs and equals CS; data names when
    // the segment equals DS.
    bool code = segment == machine_->Get(Reg::CS) && segmentText.rfind("cs", 0) == 0;
    auto where = [&](std::uint16_t at) {
      std::string name = code ? CodeName(at) : segment == machine_->Get(Reg::DS) ? lines_.DataName(at) : "";
      return segmentText + HexText(at) + (name.empty() ? "" : " <" + name + ">") + ":";
    };
    auto byte = [&](std::uint16_t at) {
      unsigned char b = 0;
      if (!machine_->ReadByte(base + at, b)) throw EvalError("Cannot access memory at address " + HexText(at));
      return static_cast<unsigned>(b);
    };
    if (unit == 's') {
      for (unsigned n = 0; n < count; ++n) {
        std::string row = where(address) + "\t\"";
        // Each string ends at a zero byte or after 200 characters; after a zero byte the next
        // string starts just past it.
        for (unsigned i = 0; i < 200; ++i, ++address) {
          unsigned c = byte(address);
          if (c == 0) break;
          if (c == '"' || c == '\\') row += "\\" + std::string(1, static_cast<char>(c));
          else if (c == '\n') row += "\\n";
          else if (c >= 32 && c < 127) row += static_cast<char>(c);
          else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            row += buf;
          }
        }
        Say(row + "\"");
        address = static_cast<std::uint16_t>(address + 1);
      }
      return;
    }
    unsigned size = unit == 'w' ? 2 : 1;
    std::string row;
    // Eight units per row, each row headed by its address; words are little-endian, bytes 34 12
    // reading as 0x1234.
    for (unsigned n = 0; n < count; ++n) {
      if (n % 8 == 0) {
        if (!row.empty()) Say(row);
        row = where(address);
      }
      unsigned v = byte(address);
      if (size == 2) v |= byte(static_cast<std::uint16_t>(address + 1)) << 8;
      row += "\t" + HexText(v, size == 2 ? 4 : 2);
      address = static_cast<std::uint16_t>(address + size);
    }
    Say(row);
  } catch (const EvalError& e) {
    Say(e.what());
  }
}

void Debugger::InfoRegisters(const std::string& args) {
  static const std::pair<const char*, Reg> kAll[] = {
      {"ax", Reg::AX}, {"bx", Reg::BX}, {"cx", Reg::CX}, {"dx", Reg::DX}, {"si", Reg::SI}, {"di", Reg::DI},
      {"bp", Reg::BP}, {"sp", Reg::SP}, {"ip", Reg::IP}, {"cs", Reg::CS}, {"ds", Reg::DS}, {"es", Reg::ES},
      {"ss", Reg::SS}};
  std::vector<std::string> wanted;
  // Names are separated by spaces, each with or without $; any unknown name refuses the whole
  // command.
  for (std::size_t at = 0; at < args.size();) {
    std::size_t e = args.find(' ', at);
    if (e == std::string::npos) e = args.size();
    std::string name = args.substr(at, e - at);
    if (!name.empty() && name[0] == '$') name.erase(0, 1);
    if (!name.empty()) wanted.push_back(name);
    at = e + 1;
  }
  auto row = [&](const std::string& name, unsigned value, const std::string& natural) {
    char buf[64];
    // The name is padded to 8 columns, the value given as 4 hex digits, then its natural form.
    std::snprintf(buf, sizeof buf, "%-8s0x%04x      ", name.c_str(), value);
    Say(buf + natural);
  };
  for (const std::string& w : wanted) {
    bool known = w == "flags" || w == "eflags";
    for (const auto& [name, reg] : kAll) known = known || w == name;
    if (!known) {
      Say("Invalid register '" + w + "'");
      return;
    }
  }
  // flags are shown with all the registers, or when flags or eflags is named.
  bool flags = wanted.empty() || std::find(wanted.begin(), wanted.end(), "flags") != wanted.end() ||
               std::find(wanted.begin(), wanted.end(), "eflags") != wanted.end();
  auto showFlags = [&]() {
    static const std::pair<unsigned, const char*> kFlags[] = {{0x001, "CF"}, {0x004, "PF"}, {0x010, "AF"},
                                                              {0x040, "ZF"}, {0x080, "SF"}, {0x100, "TF"},
                                                              {0x200, "IF"}, {0x400, "DF"}, {0x800, "OF"}};
    std::uint16_t fl = machine_->Flags();
    std::string set = "[ ";
    for (const auto& [bit, flag] : kFlags)
      if (fl & bit) set += std::string(flag) + " ";
    row("flags", fl, set + "]");
  };
  for (const auto& [name, reg] : kAll) {
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end()) {
      std::uint16_t v = machine_->Get(reg);
      std::string natural = std::to_string(v);
      // ip shows with its code name, the pointer and segment registers in hex, the others in
      // decimal.
      if (reg == Reg::IP) {
        std::string where = CodeName(v);
        natural = HexText(v) + (where.empty() ? "" : " <" + where + ">");
      } else if (reg == Reg::SP || reg == Reg::BP || reg == Reg::CS || reg == Reg::DS || reg == Reg::ES ||
                 reg == Reg::SS) {
        natural = HexText(v);
      }
      row(name, v, natural);
    }
    // The flags come after ip, as gdb shows them.
    if (reg == Reg::IP && flags) showFlags();
  }
}

// disassemble: the selected frame's function (or run-time routine), or
// disassemble ADDR,+LEN / ADDR,END; "=>" marks the instruction the frame
// stands at.
void Debugger::DisassembleCommand(const std::string& args) {
  // The mark is the real IP in the innermost frame and the selected frame's ip (its call) in an
  // outer one.
  std::uint16_t mark = frames_.empty() || frame_ == 0 ? machine_->Get(Reg::IP) : frames_[frame_].ip;
  std::uint16_t begin = 0, end = 0;
  std::string name, head;
  bool relative = false;
  if (Trim(args).empty()) {
    if (!lines_.CodeRange(mark, name, begin, end)) {
      Say("No function contains the program counter for the selected frame.");
      return;
    }
    head = "Dump of assembler code for function " + name + ":";
    relative = true;
  } else {
    const Frame* f = frames_.empty() ? nullptr : &frames_[frame_];
    Frame none;
    try {
      FrameSource src(*machine_, Names(f != nullptr ? *f : none));
      std::size_t comma = args.find(',');
      std::string first = Trim(args.substr(0, comma));
      // A leading "cs:" is dropped: code addresses are offsets in CS.
      if (first.rfind("cs:", 0) == 0) first = first.substr(3);
      begin = Evaluate(first, src).value;
      if (comma == std::string::npos) {
        if (!lines_.CodeRange(begin, name, begin, end)) {
          Say("No function contains the address " + HexText(begin) + ".");
          return;
        }
        head = "Dump of assembler code for function " + name + ":";
        relative = true;
      } else {
        std::string second = Trim(args.substr(comma + 1));
        bool plus = !second.empty() && second[0] == '+';
        std::uint16_t n = Evaluate(plus ? second.substr(1) : second, src).value;
        // ADDR,+LEN ends at begin + LEN, capped at 0xFFFF; ADDR,END takes END as it is; an end not
        // after the start is refused.
        end = plus ? static_cast<std::uint16_t>(std::min<unsigned>(begin + n, 0xFFFF)) : n;
        if (end <= begin) {
          Say("the range's end must lie after its start");
          return;
        }
        head = "Dump of assembler code from " + HexText(begin) + " to " + HexText(end) + ":";
      }
    } catch (const EvalError& e) {
      Say(e.what());
      return;
    }
  }
  Say(head);
  // An instruction that begins inside the range may end after it.
  std::vector<Instruction> code = Disassemble(CodeBytes(begin, static_cast<std::size_t>(end - begin) + 15), begin);
  for (const Instruction& ins : code) {
    if (ins.address >= end) break;
    // Within a function each address shows as <+N> from its start; in a range, as its own code
    // name, if it has one.
    std::string where = relative ? "<+" + std::to_string(ins.address - begin) + ">" : "<" + CodeName(ins.address) + ">";
    if (where == "<>") where.clear();
    Say(std::string(ins.address == mark ? "=> " : "   ") + HexText(ins.address) + (where.empty() ? "" : " " + where) +
        ":\t" + ins.text);
  }
  Say("End of assembler dump.");
}

// Outside the program's code (before its first line) a step stops at the
// first line it comes to.
void Debugger::EndStep() {
  // Clears the markers of the last stop and returns to Continue; breakpoints and watchpoints stay.
  hit_ = 0;
  finished_ = false;
  scopeLeft_ = 0;
  instructionStop_ = false;
  nextiRet_ = 0;
  mode_ = Mode::Continue;
}

void Debugger::StartStep(Mode mode) {
  mode_ = mode;
  // WantStop compares against the innermost frame's place and BP; with no frames, an empty place
  // and BP 0.
  stepPlace_ = frames_.empty() ? SourcePlace{} : *frames_[0].place;
  stepBp_ = frames_.empty() ? 0 : frames_[0].bp;
}

bool Debugger::StartFinish(std::string& error) {
  // finish works on the selected frame and needs a caller: the return point is the caller's call
  // plus 3 (a call at 0x0200 returns to 0x0203), and the caller's BP must match there.
  if (frame_ + 1 >= frames_.size()) {
    error = "\"finish\" not meaningful in the outermost frame.";
    return false;
  }
  finishFunction_ = frames_[frame_].place->function;
  finishRet_ = static_cast<std::uint16_t>(frames_[frame_ + 1].ip + 3);
  finishBp_ = frames_[frame_ + 1].bp;
  mode_ = Mode::Finish;
  return true;
}

// ---- the commands ----

bool Debugger::Execute(const std::string& line, bool live, Action& act) {
  // The command word ends at a space, tab or slash, so "x/4w p" gives "x" and "/4w p".
  std::size_t end = line.find_first_of(" \t/");
  std::string cmd = line.substr(0, end);
  std::string args = end == std::string::npos ? "" : Trim(line.substr(end));
  // notRunning reports and returns true when no program is stopped.
  auto notRunning = [&]() {
    if (live) return false;
    Say("The program is not running.");
    return true;
  };
  auto toInt = [](const std::string& s, int& n) {
    // Only numbers of up to six digits are taken, so stoi cannot overflow.
    if (!AllDigits(s) || s.size() > 6) return false;
    n = std::stoi(s);
    return true;
  };
  if (cmd == "break" || cmd == "b" || cmd == "br") {
    Break(args, false);
  } else if (cmd == "tbreak" || cmd == "tb") {
    Break(args, true);
  } else if (cmd == "delete" || cmd == "d" || cmd == "disable" || cmd == "enable") {
    int n = 0;
    if (args.empty()) {
      // Without a number delete removes every breakpoint, and disable or enable applies to all of
      // them.
      if (cmd == "delete" || cmd == "d") breakpoints_.clear();
      for (Breakpoint& b : breakpoints_) b.enabled = cmd == "enable";
    } else if (!toInt(args, n)) {
      Say(cmd + " takes the number of a breakpoint");
    } else {
      auto b = std::find_if(breakpoints_.begin(), breakpoints_.end(), [&](const Breakpoint& x) { return x.number == n; });
      if (b == breakpoints_.end())
        Say("No breakpoint number " + args + ".");
      else if (cmd == "delete" || cmd == "d")
        breakpoints_.erase(b);
      else
        b->enabled = cmd == "enable";
    }
  } else if (cmd == "watch") {
    Watch(args);
  } else if (cmd == "display") {
    if (args.empty()) {
      ShowDisplays();
    } else {
      // A new display is numbered and, when the program is stopped, shown at once; undisplay
      // removes all of them.
      displays_.emplace_back(++displayNumber_, args);
      if (live) Print(args, 0, std::to_string(displayNumber_) + ": ");
    }
  } else if (cmd == "undisplay") {
    displays_.clear();
  } else if (cmd == "condition") {
    std::size_t sp = args.find(' ');
    int n = 0;
    auto b = breakpoints_.end();
    if (toInt(args.substr(0, sp), n))
      b = std::find_if(breakpoints_.begin(), breakpoints_.end(), [&](const Breakpoint& x) { return x.number == n; });
    if (b == breakpoints_.end()) {
      Say("condition needs the number of a breakpoint and an expression");
    } else {
      // condition N with no expression makes breakpoint N unconditional.
      b->condition = sp == std::string::npos ? "" : Trim(args.substr(sp));
      Say(b->condition.empty() ? "Breakpoint " + std::to_string(n) + " now stops unconditionally."
                               : "Breakpoint " + std::to_string(n) + " stops only if " + b->condition);
    }
  } else if (cmd == "info" || cmd == "i") {
    if (args == "breakpoints" || args == "b" || args == "break") {
      if (breakpoints_.empty()) {
        Say("No breakpoints.");
      } else {
        Say("Num  Type        Enb  Where");
        for (const Breakpoint& b : breakpoints_) {
          char row[64];
          std::snprintf(row, sizeof row, "%-4d %-11s %-4s ", b.number,
                        !b.watch.empty() ? "watchpoint" : b.temporary ? "tbreak" : "breakpoint",
                        b.enabled ? "y" : "n");
          Say(row + b.where);
          if (!b.condition.empty()) Say("\tstop only if " + b.condition);
          if (b.hits != 0) Say("\tbreakpoint already hit " + std::to_string(b.hits) + (b.hits == 1 ? " time" : " times"));
        }
      }
    } else if (args == "locals") {
      InfoVariables(DebugVariable::Kind::Local);
    } else if (args == "args") {
      InfoVariables(DebugVariable::Kind::Parameter);
    } else if (args == "globals") {
      InfoVariables(DebugVariable::Kind::Global);
    } else if (args == "registers" || args == "r" || args == "reg" || args.rfind("registers ", 0) == 0 ||
               args.rfind("r ", 0) == 0 || args.rfind("reg ", 0) == 0) {
      if (notRunning()) return false;
      // The register names follow the first space: "registers ax bx" passes "ax bx".
      InfoRegisters(Trim(args.substr(args.find(' ') == std::string::npos ? args.size() : args.find(' '))));
    } else {
      Say("info breakpoints, info locals, info args, info globals or info registers");
    }
  } else if (cmd == "run" || cmd == "r") {
    // run [ARGS] [< FILE]: the program's arguments and its input.
    std::string rest = args;
    // What follows < names the input; the rest, split at blanks with no quoting, replaces the
    // arguments, and an empty rest keeps the earlier ones.
    std::size_t lt = rest.find('<');
    if (lt != std::string::npos) {
      input_ = Trim(rest.substr(lt + 1));
      rest = Trim(rest.substr(0, lt));
    }
    if (!rest.empty()) {
      args_.clear();
      std::size_t at = 0;
      while (at < rest.size()) {
        std::size_t e = rest.find_first_of(" \t", at);
        if (e == std::string::npos) e = rest.size();
        if (e > at) args_.push_back(rest.substr(at, e - at));
        at = e + 1;
      }
    }
    // run while stopped restarts the program; otherwise it starts it.
    act = live ? Action::Restart : Action::Resume;
    return true;
  } else if (cmd == "continue" || cmd == "c") {
    if (notRunning()) return false;
    // continue after a fault still resumes, after this notice.
    if (faulted_) Say("The program cannot go on after a fault; it ends.");
    mode_ = Mode::Continue;
    act = Action::Resume;
    return true;
  } else if (cmd == "next" || cmd == "n" || cmd == "step" || cmd == "s" || cmd == "until" || cmd == "u") {
    if (notRunning()) return false;
    // Line steps need a frame: with none the program stands outside its code.
    if (frames_.empty()) {
      Say("The program is outside its code; use continue.");
      return false;
    }
    // The first letter picks the mode: n next, s step, u until.
    StartStep(cmd[0] == 'n' ? Mode::Next : cmd[0] == 's' ? Mode::Step : Mode::Until);
    act = Action::Resume;
    return true;
  } else if (cmd == "stepi" || cmd == "si" || cmd == "nexti" || cmd == "ni") {
    if (notRunning()) return false;
    // nexti goes over a call: it stops where the call comes back to, with
    // the stack as it is now.
    std::uint16_t ip = machine_->Get(Reg::IP);
    std::vector<Instruction> one = Disassemble(CodeBytes(ip, 15), ip, 1);
    mode_ = Mode::StepI;
    // Only a call makes nexti differ from stepi; it then waits at the instruction after the call.
    if (cmd[0] == 'n' && !one.empty() && one[0].call) {
      mode_ = Mode::NextI;
      nextiRet_ = static_cast<std::uint16_t>(ip + one[0].size);
      nextiSp_ = machine_->Get(Reg::SP);
    }
    instructionStop_ = true;
    stepPlace_ = frames_.empty() ? SourcePlace{} : *frames_[0].place;
    stepBp_ = frames_.empty() ? 0 : frames_[0].bp;
    act = Action::Resume;
    return true;
  } else if (cmd == "x") {
    if (notRunning()) return false;
    Examine(args);
  } else if (cmd == "disassemble" || cmd == "disas") {
    if (notRunning()) return false;
    DisassembleCommand(args);
  } else if (cmd == "finish" || cmd == "fin") {
    if (notRunning()) return false;
    std::string error;
    // The text of the frame being left is taken before StartFinish, for the message.
    std::string from = frame_ + 1 < frames_.size() ? FrameText(frame_) : "";
    if (!StartFinish(error)) {
      Say(error);
      return false;
    }
    Say("Run till exit from #" + std::to_string(frame_) + "  " + from);
    act = Action::Resume;
    return true;
  } else if (cmd == "kill" || cmd == "k") {
    if (notRunning()) return false;
    act = Action::Kill;
    return true;
  } else if (cmd == "quit" || cmd == "q") {
    act = Action::Quit;
    return true;
  } else if (cmd == "print" || cmd == "p" || cmd == "output") {
    char format = 0;
    if (!args.empty() && args[0] == '/') {
      // Only the letter after / is the format: "/x n" gives format x and expression "n".
      format = args.size() > 1 ? args[1] : 0;
      if (std::strchr("xdc", format) == nullptr || format == 0) {
        Say("print/x, print/d or print/c");
        return false;
      }
      args = Trim(args.substr(2));
    }
    Print(args, format);
  } else if (cmd == "set") {
    if (args.rfind("var ", 0) == 0 || args.rfind("variable ", 0) == 0)
      SetVar(args.substr(args.find(' ') + 1));
    else
      Say("set var NAME = EXPRESSION");
  } else if (cmd == "backtrace" || cmd == "bt" || cmd == "where") {
    if (notRunning()) return false;
    for (std::size_t i = 0; i < frames_.size(); ++i) Say("#" + std::to_string(i) + "  " + FrameText(i));
  } else if (cmd == "frame" || cmd == "f" || cmd == "up" || cmd == "down") {
    if (notRunning() || frames_.empty()) return false;
    // frame with no number shows the selected frame again; up and down move one frame by default,
    // up toward outer (higher-numbered) frames.
    int n = cmd == "frame" || cmd == "f" ? static_cast<int>(frame_) : 1;
    if (!args.empty() && !toInt(args, n)) {
      Say(cmd + " takes a number");
      return false;
    }
    // up 2 from frame 1 selects frame 3; a choice out of range changes nothing.
    long want = cmd == "up" ? static_cast<long>(frame_) + n : cmd == "down" ? static_cast<long>(frame_) - n : n;
    if (want < 0 || want >= static_cast<long>(frames_.size())) {
      Say(want < 0 ? "Bottom (innermost) frame selected; you cannot go down." : "Initial frame selected; you cannot go up.");
      return false;
    }
    frame_ = static_cast<std::size_t>(want);
    const Frame& f = frames_[frame_];
    Say("#" + std::to_string(frame_) + "  " + FrameText(frame_));
    Say(std::to_string(f.place->line) + "\t" + SourceLine(f.place->file, f.place->line));
    listLine_ = f.place->line;
  } else if (cmd == "list" || cmd == "l") {
    std::string file = !frames_.empty() ? frames_[frame_].place->file : mainFile_;
    int n = 0;
    unsigned center = listLine_ != 0 ? listLine_ : 1;
    if (!args.empty()) {
      if (!toInt(args, n)) {
        Say("list takes a line number");
        return false;
      }
      center = static_cast<unsigned>(n);
    }
    unsigned first = center > 5 ? center - 5 : 1;
    SourceLine(file, 1);
    if (first > sources_[file].size()) {
      Say("Line " + std::to_string(center) + " is beyond the end of " + file + ".");
      return false;
    }
    for (unsigned l = first; l < first + 10; ++l) {
      SourceLine(file, l);
      if (l > sources_[file].size()) break;
      Say(std::to_string(l) + "\t" + SourceLine(file, l));
    }
    // A later bare list goes on from here: centre first + 15 makes it start at first + 10, so
    // after 7-16 it shows 17-26.
    listLine_ = first + 15;
  } else if (cmd == "help" || cmd == "h") {
    Say("break LINE|FILE:LINE|FUNCTION [if EXPR], tbreak, delete [N], disable [N], enable [N],\n"
        "condition N EXPR, info breakpoints|locals|args|globals,\n"
        "run [ARGS] [< FILE], continue, next, step, finish, until, kill, quit,\n"
        "print[/x|/d|/c] EXPR, display [EXPR], undisplay, watch EXPR, set var NAME = EXPR,\n"
        "backtrace, frame N, up, down, list [LINE],\n"
        "stepi, nexti, x/Nb|/Nw|/Ns ADDR, info registers, disassemble [ADDR[,+LEN]]");
  } else {
    Say("unknown command '" + cmd + "'; try help");
  }
  return false;
}

}  // namespace vktrun
