/*
 * Speaks the Debug Adapter Protocol over stdin and stdout through one shared channel.
 * DapAwaitLaunch serves initialize and launch before any program is built. DapCaptureBegin and
 * DapCaptureEnd gather the builder's messages, which SendCaptured later forwards. If the build
 * fails, DapLaunchFailed reports it; otherwise DapAdapter::Session opens the program's input (a
 * file or a client terminal), answers the kept launch request, serves configuration and runs the
 * emulator with itself as the debugger. While the program runs, PauseWanted and Stopped hand
 * requests to Handle, whose answer depends on the phase: Configure, Running, Stopped or Ended.
 */
#include "run/debug/dap.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "run/debug/dapchannel.h"
#include "run/host/status.h"

namespace vktrun {
namespace {

using nlohmann::json;

// The channel lives through the fork: the emulator's process goes on
// with what the adapter had read before it.
DapChannel& Channel() {
  // Built on the first call, so every function here reads from the same position in the client's
  // message stream.
  static DapChannel channel(STDIN_FILENO, STDOUT_FILENO);
  return channel;
}

// The launch request that DapAwaitLaunch accepted is kept unanswered here, so that Session's
// success or DapLaunchFailed's error can answer that request.
json& LaunchRequest() {
  static json request;
  return request;
}

// The builder's messages, kept by DapCaptureBegin/End.
std::string gCaptured;
bool gClientRunsTerminals = false;  // initialize's supportsRunInTerminalRequest
// The temporary file and the saved stdout and stderr descriptors exist only between
// DapCaptureBegin and DapCaptureEnd; the file pointer is null outside that span.
std::FILE* gCaptureFile = nullptr;
int gSavedOut = -1, gSavedErr = -1;

// All captured text goes out as one stderr output event and is then cleared, so a second call
// sends nothing; an empty capture sends no event.
void SendCaptured() {
  if (!gCaptured.empty()) Channel().Event("output", {{"category", "stderr"}, {"output", gCaptured}});
  gCaptured.clear();
}

// What the adapter does, stated as it is: no restart, no step back, no
// data breakpoints, no hit counts or log points.
json Capabilities() {
  // exceptionBreakpointFilters is empty because setExceptionBreakpoints accepts any request and
  // changes nothing.
  return {{"supportsConfigurationDoneRequest", true},
          {"supportsFunctionBreakpoints", true},
          {"supportsConditionalBreakpoints", true},
          {"supportsHitConditionalBreakpoints", false},
          {"supportsEvaluateForHovers", true},
          {"supportsSetVariable", true},
          {"supportsTerminateRequest", true},
          {"supportsRestartRequest", false},
          {"supportsStepBack", false},
          {"supportsDataBreakpoints", false},
          {"supportsLogPoints", false},
          {"supportsStepInTargetsRequest", false},
          {"supportsDisassembleRequest", false},
          {"exceptionBreakpointFilters", json::array()}};
}

// The requests this adapter understands. A known request at the wrong time gets a reason for the
// refusal, any other gets "unknown request", so this list must match Handle's branches.
const char* const kRequests[] = {"initialize", "launch", "setBreakpoints", "setFunctionBreakpoints",
                                 "setExceptionBreakpoints", "configurationDone", "threads", "stackTrace",
                                 "scopes", "variables", "evaluate", "setVariable", "continue", "next",
                                 "stepIn", "stepOut", "pause", "disconnect", "terminate"};

bool Known(const std::string& command) {
  return std::any_of(std::begin(kRequests), std::end(kRequests), [&](const char* r) { return command == r; });
}

// A malformed message has no request to answer: the error response names
// none (request_seq 0), and the adapter goes on with the next message.
void Skipped(const std::string& problem) { Channel().Respond(json::object(), false, nullptr, "skipped " + problem); }

// The client's next request; a malformed message is answered and skipped,
// and what is not a request (a response to one of ours) passed over.
// Without waiting, None when no request is at hand.
enum class Incoming { Request, End, None };
// When wait is true, the loop runs until a request arrives or the channel ends. When wait is
// false, it stops as soon as Ready reports nothing at hand. Messages whose type is not "request",
// such as the client's responses, are dropped here; OpenTerminal reads runInTerminal's response on
// its own.
Incoming NextRequest(json& request, bool wait) {
  DapChannel& ch = Channel();
  while (wait || ch.Ready()) {
    DapChannel::Item item = ch.Next();
    if (item.got == DapChannel::Got::End) return Incoming::End;
    if (item.got == DapChannel::Got::Malformed) {
      Skipped(item.problem);
      continue;
    }
    if (JsonText(item.message, "type") != "request") continue;
    request = std::move(item.message);
    return Incoming::Request;
  }
  return Incoming::None;
}

// Accepts a non-empty run of letters, digits and underscores. Children uses it to decide whether
// an expression needs parentheses: "p" gives "p[0]", but "p+1" gives "(p+1)[0]".
bool IsName(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// An array shows its element count: IntPtr with count 5 is "int[5]", while count 0 is the pointer
// "int *".
std::string TypeName(const DebugValue& v) {
  std::string n = v.count != 0 ? "[" + std::to_string(v.count) + "]" : "";
  switch (v.type) {
    case DebugValue::Type::Int: return "int";
    case DebugValue::Type::Char: return "char";
    case DebugValue::Type::IntPtr: return n.empty() ? "int *" : "int" + n;
    case DebugValue::Type::CharPtr: return n.empty() ? "char *" : "char" + n;
  }
  return "";
}

// The program's text to UTF-8, or null: as it is.
std::string (*gConvertOutput)(std::string_view) = nullptr;

// The program's code page is one of single bytes: each piece converts on
// its own.
ssize_t WriteOutput(void* cookie, const char* data, std::size_t n) {
  // The cookie is the category string that DapOutputStream passed to fopencookie. Returning n
  // tells stdio that all bytes were taken.
  std::string text(data, n);
  Channel().Event("output", {{"category", static_cast<const char*>(cookie)},
                             {"output", gConvertOutput != nullptr ? gConvertOutput(text) : text}});
  return static_cast<ssize_t>(n);
}

}  // namespace

// Returns true with launch filled once a valid launch arrives, and false on disconnect or when the
// client's stream ends. Before launch, initialize is answered with the capabilities and any other
// known request is refused.
bool DapAwaitLaunch(DapLaunch& launch) {
  // A client that closes its end while a message is on its way must not
  // end the adapter by a signal: the write fails, and the end of its
  // requests follows.
  signal(SIGPIPE, SIG_IGN);
  DapChannel& ch = Channel();
  for (json r; NextRequest(r, true) == Incoming::Request;) {
    std::string command = JsonText(r, "command");
    if (command == "initialize") {
      const json& a = r.contains("arguments") ? r["arguments"] : json::object();
      // The value is checked to be a boolean first, because value() with a bool default throws on
      // a value of another kind.
      gClientRunsTerminals = a.is_object() && a.value("supportsRunInTerminalRequest", json(false)).is_boolean() &&
                             a.value("supportsRunInTerminalRequest", false);
      ch.Respond(r, true, Capabilities());
    } else if (command == "launch") {
      const json& a = r.contains("arguments") ? r["arguments"] : json::object();
      // Reset, so that fields of an earlier rejected launch do not carry over into this one.
      launch = DapLaunch();
      launch.program = JsonText(a, "program");
      launch.cwd = JsonText(a, "cwd");
      launch.input = JsonText(a, "input");
      launch.stopOnEntry = a.is_object() && a.value("stopOnEntry", json(false)).is_boolean() &&
                           a.value("stopOnEntry", false);
      std::string console = JsonText(a, "console");
      // A terminal is asked for only when the client said at initialize that it can run one;
      // otherwise the program reads from "input" or from /dev/null.
      if (gClientRunsTerminals && (console == "integratedTerminal" || console == "externalTerminal"))
        launch.terminal = console == "integratedTerminal" ? "integrated" : "external";
      bool argsOk = true;
      if (a.is_object() && a.contains("args")) {
        if (!a["args"].is_array()) argsOk = false;
        // A non-array "args" iterates over nothing but is still rejected; any non-string element
        // also rejects the whole launch.
        for (const json& x : a["args"].is_array() ? a["args"] : json::array()) {
          if (!x.is_string()) argsOk = false;
          else launch.args.push_back(x.get<std::string>());
        }
      }
      if (launch.program.empty() || !argsOk) {
        ch.Respond(r, false, nullptr,
                   launch.program.empty() ? "launch needs \"program\": the VKT program's source file"
                                          : "launch's \"args\" must be a list of strings");
        // After a rejected launch, the client may send a corrected one in the same loop.
        continue;
      }
      LaunchRequest() = r;
      return true;
    } else if (command == "disconnect") {
      ch.Respond(r, true);
      return false;
    } else if (Known(command)) {
      ch.Respond(r, false, nullptr, "no program has been launched");
    } else {
      ch.Respond(r, false, nullptr, "unknown request '" + command + "'");
    }
  }
  // The client's stream ended before any launch.
  return false;
}

// Answers the kept launch request with why, sends terminated, then refuses every request until
// disconnect. It returns status whether the client disconnects or simply goes away.
int DapLaunchFailed(const std::string& why, int status) {
  DapChannel& ch = Channel();
  // The builder's messages reach the client before the failure answer, so the reason for the
  // failure is visible first.
  SendCaptured();
  ch.Respond(LaunchRequest(), false, nullptr, why);
  ch.Event("terminated");
  for (json r; NextRequest(r, true) == Incoming::Request;) {
    std::string command = JsonText(r, "command");
    if (command == "disconnect") {
      ch.Respond(r, true);
      return status;
    }
    ch.Respond(r, false, nullptr, Known(command) ? "the program did not start" : "unknown request '" + command + "'");
  }
  return status;
}

void DapCaptureBegin() {
  // Flushing every stream first keeps text buffered earlier out of the capture file. If tmpfile
  // fails, nothing is redirected and DapCaptureEnd does nothing.
  std::fflush(nullptr);
  gCaptureFile = std::tmpfile();
  if (gCaptureFile == nullptr) return;
  gSavedOut = dup(STDOUT_FILENO);
  gSavedErr = dup(STDERR_FILENO);
  dup2(fileno(gCaptureFile), STDOUT_FILENO);
  dup2(fileno(gCaptureFile), STDERR_FILENO);
}

void DapCaptureEnd() {
  if (gCaptureFile == nullptr) return;
  // Flushing before the descriptors are restored makes buffered stdio text land in the file, not
  // on the restored stdout.
  std::fflush(nullptr);
  dup2(gSavedOut, STDOUT_FILENO);
  dup2(gSavedErr, STDERR_FILENO);
  close(gSavedOut);
  close(gSavedErr);
  std::rewind(gCaptureFile);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, gCaptureFile)) > 0 && gCaptured.size() < (1u << 20)) gCaptured.append(buf, n);
  std::fclose(gCaptureFile);
  gCaptureFile = nullptr;
}

// Each line written to the returned stream becomes an output event of this category, because the
// stream is line-buffered. The converter is a single global, so the last call's converter applies
// to every stream made here.
std::FILE* DapOutputStream(const char* category, std::string (*convert)(std::string_view)) {
  gConvertOutput = convert;
  cookie_io_functions_t io{nullptr, WriteOutput, nullptr, nullptr};
  // fopencookie takes a void pointer; WriteOutput only reads the category through it.
  std::FILE* f = fopencookie(const_cast<char*>(category), "w", io);
  if (f != nullptr) std::setvbuf(f, nullptr, _IOLBF, BUFSIZ);
  return f;
}

// ---- the adapter ----

DapAdapter::DapAdapter(const LineMap& lines, const DapLaunch& launch) : Debugger(lines), launch_(launch) {
  std::error_code ec;
  // On an error, current_path gives an empty path, and SourcePath then joins relative names to
  // nothing.
  base_ = std::filesystem::current_path(ec).string();
}

// Text from the debugger itself goes to the client's debug console, one line per call.
void DapAdapter::Say(const std::string& text) { Channel().Event("output", {{"category", "console"}, {"output", text + "\n"}}); }

// The client gets absolute paths: an included file's name may be written
// from the main file's directory.
std::string DapAdapter::SourcePath(const std::string& file) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(file);
  // Example with base_ "/w", program "demo/main.vkt" and file "lib/x.vkt": it tries
  // "/w/lib/x.vkt", then "/w/demo/lib/x.vkt". If neither exists, it falls back to the first.
  if (p.is_absolute()) return p.lexically_normal().string();
  fs::path here = fs::path(base_) / p;
  if (fs::exists(here, ec)) return here.lexically_normal().string();
  fs::path beside = fs::path(base_) / fs::path(launch_.program).parent_path() / p;
  if (fs::exists(beside, ec)) return beside.lexically_normal().string();
  return here.lexically_normal().string();
}

// Runs inside the client's terminal. It sends "tty pid" through the adapter's FIFO, then stays
// alive while the adapter process exists, which keeps the terminal open for the program.
int DapTerminalHelper(const std::string& fifo, const std::string& adapterPid) {
  const char* tty = ttyname(STDIN_FILENO);
  pid_t adapter = static_cast<pid_t>(std::atol(adapterPid.c_str()));
  if (tty == nullptr || adapter <= 1) {
    std::fprintf(stderr, "vktrun: --dap-terminal runs on the terminal that the debug adapter asks its client for\n");
    return kStatusBuildFailed;
  }
  // A nonblocking open for writing fails at once when nobody has the FIFO open for reading, so the
  // helper does not hang on an adapter that has given up.
  int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) {
    std::fprintf(stderr, "vktrun: cannot reach the debug adapter: %s\n", std::strerror(errno));
    return kStatusBuildFailed;
  }
  std::string line = std::string(tty) + " " + std::to_string(getpid()) + "\n";
  bool sent = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  if (!sent) return kStatusBuildFailed;
  // The adapter ends this with SIGTERM when the session ends.
  while (kill(adapter, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return 0;
}

// Makes a private directory holding a FIFO, asks the client to run this executable with
// --dap-terminal, waits for the helper's line, and opens the terminal it names. Returns that
// descriptor, or -1 with error set. fifoDir_ and helper_ stay set for Session's cleanup.
int DapAdapter::OpenTerminal(std::string& error) {
  char dir[] = "/tmp/vktrun-dap-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    error = std::string("cannot make a directory for the terminal's pipe: ") + std::strerror(errno);
    return -1;
  }
  fifoDir_ = dir;
  std::string fifo = fifoDir_ + "/tty";
  char exe[PATH_MAX];
  // readlink writes no terminating zero; one byte is left free for the zero written once n is
  // known to be positive.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // Opening the reading end without blocking avoids waiting for a writer, and it lets the helper's
  // nonblocking open succeed.
  int rd = mkfifo(fifo.c_str(), 0600) == 0 && n > 0 ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
  if (rd < 0) {
    error = std::string("cannot make the terminal's pipe: ") + std::strerror(errno);
    return -1;
  }
  exe[n] = 0;
  DapChannel& ch = Channel();
  ch.Send({{"type", "request"},
           {"command", "runInTerminal"},
           {"arguments",
            {{"kind", launch_.terminal},
             {"title", "vktrun " + launch_.program},
             {"cwd", base_},
             {"args", {exe, "--dap-terminal", fifo, std::to_string(getpid())}}}}});
  // The helper's line, within half a minute; the client may refuse first.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      error = "the client's terminal did not answer";
      break;
    }
    // While waiting, client messages are drained. A refusing runInTerminal response ends the wait,
    // and any request is refused until the launch is done. Other messages, such as a successful
    // response, are passed over.
    while (ch.Ready()) {
      DapChannel::Item item = ch.Next();
      if (item.got == DapChannel::Got::End) {
        error = "the client left";
        // This break leaves only the inner loop; the outer loop stops on the error check below.
        break;
      }
      if (item.got != DapChannel::Got::Message) continue;
      auto success = item.message.find("success");
      // A response without a boolean "success" counts as a refusal.
      bool refused = success == item.message.end() || !success->is_boolean() || !success->get<bool>();
      if (JsonText(item.message, "type") == "response" && JsonText(item.message, "command") == "runInTerminal" &&
          refused) {
        error = "the client cannot run a terminal: " + JsonText(item.message, "message");
        break;
      }
      if (JsonText(item.message, "type") == "request")
        ch.Respond(item.message, false, nullptr, "the launch is not done yet");
    }
    if (!error.empty()) break;
    pollfd p{rd, POLLIN, 0};
    // Waits up to 100 ms for the helper's data before trying the read.
    poll(&p, 1, 100);
    char buf[256];
    ssize_t got = read(rd, buf, sizeof buf);
    if (got > 0) line.append(buf, static_cast<std::size_t>(got));
    // (Before the helper opens the pipe, a read finds no writer: the end.)
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(rd);
  if (!error.empty()) return -1;
  std::size_t blank = line.find(' ');
  std::string tty = line.substr(0, blank);
  // Example: the line "/dev/pts/3 4242\n" gives tty "/dev/pts/3" and helper_ 4242.
  helper_ = static_cast<pid_t>(std::atol(line.c_str() + blank + 1));
  // O_NOCTTY keeps the client's terminal from becoming the adapter's controlling terminal.
  int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0 || !isatty(fd)) {
    error = "cannot open the terminal " + tty + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Returns the program's exit status. After the run, it keeps serving the client until disconnect
// unless the session was quit.
int DapAdapter::Session(const std::function<int(const EmulatorOptions&)>& run) {
  DapChannel& ch = Channel();
  SendCaptured();
  std::string input = launch_.input.empty() ? "/dev/null" : launch_.input;
  int fd = -1;
  std::FILE* terminal = nullptr;
  std::string error;
  // An "input" file takes precedence over a terminal: the terminal is opened only when no input
  // file is given.
  if (!launch_.terminal.empty() && launch_.input.empty()) {
    fd = OpenTerminal(error);
    // The stream gets its own descriptor, so fclose on the stream leaves fd, the program's input,
    // to be closed separately.
    if (fd >= 0) terminal = fdopen(dup(fd), "w");
    if (fd >= 0 && terminal == nullptr) {
      error = std::string("cannot write the terminal: ") + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  } else {
    fd = open(input.c_str(), O_RDONLY);
    if (fd < 0) error = "cannot read the input " + input + ": " + std::strerror(errno);
  }
  // Used both on a failed start and at the end. It stops the helper, which ends the client's
  // terminal command, and removes the FIFO and its directory.
  auto cleanUp = [&]() {
    if (helper_ > 0) kill(helper_, SIGTERM);
    if (!fifoDir_.empty()) {
      unlink((fifoDir_ + "/tty").c_str());
      rmdir(fifoDir_.c_str());
    }
  };
  if (fd < 0) {
    cleanUp();
    return DapLaunchFailed(error, kStatusBuildFailed);
  }
  if (terminal != nullptr) {
    // The program's console is the terminal, its screen drawn there.
    options_.out = terminal;
    options_.err = terminal;
  }
  // The launch is answered only now, once the input is ready. "initialized" then invites the
  // client to send its breakpoints before configurationDone.
  ch.Respond(LaunchRequest(), true);
  ch.Event("initialized");
  // Configure ends with Resume on configurationDone, Quit on disconnect or a lost client, and Kill
  // on terminate.
  Action act = Serve(Phase::Configure);
  int status = 0;
  if (act == Action::Resume) {
    EmulatorOptions o = options_;
    o.debugger = this;
    o.inFd = fd;
    // Starts as Resume; a stop's served action or a request taken while running replaces it.
    pending_ = Action::Resume;
    status = run(o);
    std::fflush(o.out);
    std::fflush(o.err);
    // The machine, frames and references belong to the finished run; clearing them keeps later
    // requests from reaching them.
    machine_ = nullptr;
    frames_.clear();
    refs_.clear();
    // The run ended either by Stopped choosing to stop (pending_) or by a request handled during
    // PauseWanted (runningAction_).
    act = pending_ != Action::Resume ? pending_ : runningAction_;
    // After a disconnect or a lost client there is nobody to tell, so no events are sent.
    if (act != Action::Quit) {
      ch.Event("exited", {{"exitCode", status}});
      ch.Event("terminated");
    }
  } else if (act == Action::Kill) {
    ch.Event("terminated");
  }
  close(fd);
  if (terminal != nullptr) std::fclose(terminal);
  cleanUp();
  // In the Ended phase, terminate is answered but does not end serving, so only disconnect or the
  // client's going away returns.
  if (act != Action::Quit) Serve(Phase::Ended);
  return status;
}

// Each request is handled in turn. Only one that Handle says ends this phase returns, with the
// action it set.
DapAdapter::Action DapAdapter::Serve(Phase phase) {
  for (json r; NextRequest(r, true) == Incoming::Request;) {
    Action act = Action::Resume;
    if (Handle(r, phase, act)) return act;
  }
  // The client gone: the session ends as by disconnect.
  return Action::Quit;
}

// Every 16th checkpoint (about 16 000 instructions) looks for requests.
bool DapAdapter::PauseWanted() {
  // The counter's low four bits make only every 16th call read the channel.
  if ((++polls_ & 15) != 0) return false;
  for (json r;;) {
    Incoming got = NextRequest(r, false);
    if (got == Incoming::None) return false;
    if (got == Incoming::End) {
      // The client left while the program ran: the run ends as if by disconnect.
      runningAction_ = Action::Quit;
      return true;
    }
    Action act = Action::Resume;
    if (Handle(r, Phase::Running, act)) {
      runningAction_ = act;
      return true;
    }
    // A pause request, or breakpoints changed while running, makes the emulator stop here. Stopped
    // then either reports a pause or takes the new breakpoints quietly.
    if (pauseAsked_ || rehook_) return true;
  }
}

bool DapAdapter::Stopped(Machine& m, Stop why, const std::string& message) {
  machine_ = &m;
  // A disconnect or terminate received while running is passed on to Session, and the program does
  // not go on.
  if (runningAction_ != Action::Resume) {
    pending_ = runningAction_;
    return false;
  }
  // Breakpoints changed while the program ran: the emulator takes them
  // here, between two blocks, and the program goes on unseen.
  bool rehook = rehook_;
  rehook_ = false;
  // No stopped event for the program's start without stopOnEntry, nor for a stop made only to take
  // changed breakpoints: not a breakpoint hit and no pause asked.
  if ((why == Stop::Start && !launch_.stopOnEntry) || (rehook && why == Stop::Break && hit_ == 0 && !pauseAsked_)) {
    ApplyWatch(m);
    return true;
  }
  BuildFrames(m);
  faulted_ = why == Stop::Fault;
  json body = {{"threadId", 1}, {"allThreadsStopped", true}};
  std::string reason = "step";
  if (why == Stop::Start) {
    reason = "entry";
  } else if (why == Stop::Fault) {
    reason = "exception";
    body["description"] = "Fault";
    body["text"] = message;
  } else if (why == Stop::Trap) {
    reason = "breakpoint";
    body["description"] = "breakpoint instruction (int 3)";
  } else if (why == Stop::Interrupt || pauseAsked_) {
    reason = "pause";
  } else if (hit_ != 0) {
    auto b = std::find_if(breakpoints_.begin(), breakpoints_.end(), [&](const Breakpoint& x) { return x.number == hit_; });
    // Source breakpoints carry their file in origin, set by setBreakpoints; an empty origin marks
    // one from setFunctionBreakpoints.
    reason = b != breakpoints_.end() && b->origin.empty() ? "function breakpoint" : "breakpoint";
    body["hitBreakpointIds"] = {hit_};
  }
  body["reason"] = reason;
  EndStep();
  pauseAsked_ = false;
  // The program's pending output is flushed first, so the client shows it before the stop.
  std::fflush(options_.out);
  Channel().Event("stopped", body);
  Action act = Serve(Phase::Stopped);
  // Variable references are valid only during one stop; after a resume, the client must ask again.
  refs_.clear();
  if (act != Action::Resume) {
    pending_ = act;
    return false;
  }
  ApplyWatch(m);
  return true;
}

// Builds a DAP variable. Arrays and non-null pointers get a nonzero variablesReference so the
// client can expand them; a formatting error shows as "<message>".
json DapAdapter::Variable(const std::string& name, const std::string& expression, const DebugValue& v, std::size_t frame) {
  std::string text;
  try {
    text = Format(v, 0);
  } catch (const EvalError& e) {
    text = std::string("<") + e.what() + ">";
  }
  long ref = 0;
  if (v.count != 0 || (v.pointer() && v.value != 0)) {
    Ref r;
    r.frame = frame;
    r.value = v;
    r.expression = expression;
    refs_.push_back(r);
    // The reference is the index in refs_ plus one, so 0 still means "no children".
    ref = static_cast<long>(refs_.size());
  }
  json j = {{"name", name}, {"value", text}, {"type", TypeName(v)}, {"variablesReference", ref}};
  if (!expression.empty()) j["evaluateName"] = expression;
  if (v.count != 0) j["indexedVariables"] = v.count;
  return j;
}

// An array's elements (the first thousand), or the value a pointer points to.
json DapAdapter::Children(const Ref& ref) {
  json out = json::array();
  const DebugValue& v = ref.value;
  DebugValue::Type element = v.type == DebugValue::Type::IntPtr ? DebugValue::Type::Int : DebugValue::Type::Char;
  unsigned size = element == DebugValue::Type::Int ? 2 : 1;
  std::string base = IsName(ref.expression) ? ref.expression : "(" + ref.expression + ")";
  auto one = [&](const std::string& name, const std::string& expression, std::uint16_t address) {
    try {
      out.push_back(Variable(name, expression, Load(element, address), ref.frame));
    } catch (const EvalError& e) {
      out.push_back({{"name", name}, {"value", std::string("<") + e.what() + ">"}, {"variablesReference", 0}});
    }
  };
  if (v.count != 0) {
    for (unsigned i = 0; i < v.count && i < 1000; ++i)
      one("[" + std::to_string(i) + "]", base + "[" + std::to_string(i) + "]", static_cast<std::uint16_t>(v.value + size * i));
  } else {
    one("*" + base, "*" + base, v.value);
  }
  return out;
}

// Returns true, with act set, only for a request that ends the current Serve. The order of
// branches matters: those before the Running check work in any phase, breakpoints may be set while
// running, and the rest need a stopped program.
bool DapAdapter::Handle(const json& r, Phase phase, Action& act) {
  DapChannel& ch = Channel();
  std::string command = JsonText(r, "command");
  // Missing or non-object arguments become an empty object, so the lookups below read defaults
  // instead of failing.
  const json a = r.contains("arguments") && r["arguments"].is_object() ? r["arguments"] : json::object();
  bool stopped = phase == Phase::Stopped;
  // frameAt returns null for any id outside frames_, negative ids included.
  auto frameAt = [&](long id) -> const Frame* {
    if (id < 0 || static_cast<std::size_t>(id) >= frames_.size()) return nullptr;
    return &frames_[static_cast<std::size_t>(id)];
  };
  try {
    if (command == "initialize" || command == "launch") {
      ch.Respond(r, false, nullptr, command + " came already");
    } else if (command == "threads") {
      ch.Respond(r, true, {{"threads", {{{"id", 1}, {"name", "main"}}}}});
    } else if (command == "disconnect" || command == "terminate") {
      ch.Respond(r, true);
      // Once the program has ended, terminate changes nothing; only disconnect ends the session.
      if (phase == Phase::Ended && command == "terminate") return false;
      act = command == "disconnect" ? Action::Quit : Action::Kill;
      return true;
    } else if (command == "pause") {
      if (phase == Phase::Running) {
        pauseAsked_ = true;
        ch.Respond(r, true);
      } else {
        // When stopped, pause succeeds because the program is already paused; in other phases it
        // fails.
        ch.Respond(r, stopped, nullptr, "the program is not running");
      }
    } else if (phase == Phase::Running && Known(command) && command != "setBreakpoints" &&
               command != "setFunctionBreakpoints" && command != "setExceptionBreakpoints") {
      ch.Respond(r, false, nullptr, "the program is running: pause it first");
    } else if (command == "setBreakpoints") {
      const json source = a.contains("source") && a["source"].is_object() ? a["source"] : json::object();
      std::string path = JsonText(source, "path");
      if (path.empty()) path = JsonText(source, "name");
      // DAP sends the full set for one source, so every earlier breakpoint whose origin is this
      // path is dropped first.
      breakpoints_.erase(std::remove_if(breakpoints_.begin(), breakpoints_.end(),
                                        [&](const Breakpoint& b) { return b.origin == path && !path.empty(); }),
                         breakpoints_.end());
      json out = json::array();
      const json wanted = a.contains("breakpoints") && a["breakpoints"].is_array() ? a["breakpoints"] : json::array();
      for (const json& w : wanted) {
        long line = JsonInt(w, "line", 0);
        std::string where, error;
        int number = line > 0 && !path.empty()
                         ? AddBreakpoint(path + ":" + std::to_string(line), JsonText(w, "condition"), false, where, error)
                         : 0;
        if (number == 0) {
          out.push_back({{"verified", false}, {"message", error.empty() ? "a breakpoint needs a source and a line" : error}});
          continue;
        }
        breakpoints_.back().origin = path;
        std::string placed = breakpoints_.back().where;
        // The line the breakpoint landed on, taken after the last colon of where: "main.vkt:12"
        // gives 12. It may differ from the line asked for.
        long at = std::atol(placed.substr(placed.rfind(':') + 1).c_str());
        out.push_back({{"id", number}, {"verified", true}, {"line", at}, {"source", {{"path", path}}}});
      }
      ch.Respond(r, true, {{"breakpoints", out}});
      // While running, rehook_ makes PauseWanted stop the program so the emulator takes the new
      // set in Stopped.
      rehook_ = phase == Phase::Running;
    } else if (command == "setFunctionBreakpoints") {
      // Function breakpoints are those with neither an origin nor a watch, so source breakpoints
      // and watches survive this request.
      breakpoints_.erase(std::remove_if(breakpoints_.begin(), breakpoints_.end(),
                                        [&](const Breakpoint& b) { return b.origin.empty() && b.watch.empty(); }),
                         breakpoints_.end());
      json out = json::array();
      const json wanted = a.contains("breakpoints") && a["breakpoints"].is_array() ? a["breakpoints"] : json::array();
      for (const json& w : wanted) {
        std::string name = JsonText(w, "name"), where, error;
        // A name only: Locate takes digits for a line of the current file.
        int number = IsName(name) && !std::isdigit(static_cast<unsigned char>(name[0]))
                         ? AddBreakpoint(name, JsonText(w, "condition"), false, where, error)
                         : 0;
        if (number == 0) {
          out.push_back({{"verified", false}, {"message", error.empty() ? "'" + name + "' is not a function's name" : error}});
          continue;
        }
        std::string placed = breakpoints_.back().where;
        std::size_t colon = placed.rfind(':');
        out.push_back({{"id", number},
                       {"verified", true},
                       {"line", std::atol(placed.substr(colon + 1).c_str())},
                       {"source", {{"path", SourcePath(placed.substr(0, colon))}}}});
      }
      ch.Respond(r, true, {{"breakpoints", out}});
      rehook_ = phase == Phase::Running;
    } else if (command == "setExceptionBreakpoints") {
      // A fault always stops the program: there is nothing to choose.
      ch.Respond(r, true, {{"breakpoints", json::array()}});
    } else if (command == "configurationDone") {
      ch.Respond(r, true);
      if (phase == Phase::Configure) {
        act = Action::Resume;
        return true;
      }
    } else if (!Known(command)) {
      ch.Respond(r, false, nullptr, "unknown request '" + command + "'");
    } else if (!stopped) {
      ch.Respond(r, false, nullptr, phase == Phase::Ended ? "the program has ended" : "the program has not started");
    } else if (command == "continue" || command == "next" || command == "stepIn" || command == "stepOut") {
      json body = nullptr;
      if (command == "continue") {
        mode_ = Mode::Continue;
        body = {{"allThreadsContinued", true}};
      } else if (command == "stepOut") {
        // Out of the outermost frame: on to the program's end.
        frame_ = 0;
        std::string error;
        // When StartFinish cannot finish the frame, the step out becomes a continue.
        if (!StartFinish(error)) mode_ = Mode::Continue;
      } else {
        StartStep(command == "next" ? Mode::Next : Mode::Step);
      }
      ch.Respond(r, true, body);
      act = Action::Resume;
      return true;
    } else if (command == "stackTrace") {
      // A levels value of 0 or less means all frames from startFrame. totalFrames lets the client
      // fetch the rest later.
      long start = std::max(0L, JsonInt(a, "startFrame", 0)), levels = JsonInt(a, "levels", 0);
      json out = json::array();
      for (std::size_t i = static_cast<std::size_t>(start); i < frames_.size(); ++i) {
        if (levels > 0 && static_cast<long>(i) >= start + levels) break;
        const Frame& f = frames_[i];
        std::string file = f.place->file;
        out.push_back({{"id", i},
                       {"name", f.place->function.empty() ? "??" : f.place->function},
                       {"line", f.place->line},
                       {"column", 1},
                       {"source", {{"name", std::filesystem::path(file).filename().string()}, {"path", SourcePath(file)}}}});
      }
      ch.Respond(r, true, {{"stackFrames", out}, {"totalFrames", frames_.size()}});
    } else if (command == "scopes") {
      long id = JsonInt(a, "frameId", -1);
      if (frameAt(id) == nullptr) {
        ch.Respond(r, false, nullptr, "no frame " + std::to_string(id));
        return false;
      }
      json out = json::array();
      // Each scopes request adds three references; refs_ grows until the next resume clears it.
      static const std::pair<Ref::Kind, const char*> kScopes[] = {
          {Ref::Kind::Locals, "Locals"}, {Ref::Kind::Arguments, "Arguments"}, {Ref::Kind::Globals, "Globals"}};
      for (const auto& [kind, name] : kScopes) {
        Ref ref;
        ref.kind = kind;
        ref.frame = static_cast<std::size_t>(id);
        refs_.push_back(ref);
        out.push_back({{"name", name},
                       {"variablesReference", refs_.size()},
                       {"expensive", false},
                       {"presentationHint", kind == Ref::Kind::Locals ? "locals" : kind == Ref::Kind::Arguments ? "arguments" : "globals"}});
      }
      ch.Respond(r, true, {{"scopes", out}});
    } else if (command == "variables" || command == "setVariable") {
      long id = JsonInt(a, "variablesReference", 0);
      if (id <= 0 || static_cast<std::size_t>(id) > refs_.size()) {
        ch.Respond(r, false, nullptr, "no variables under reference " + std::to_string(id));
        return false;
      }
      // Copied, because Variable pushes onto refs_ and could move the element a reference would
      // point to.
      Ref ref = refs_[static_cast<std::size_t>(id - 1)];
      Frame none;  // at the entry, before the program's first line
      const Frame& f = ref.frame < frames_.size() ? frames_[ref.frame] : none;
      DebugVariable::Kind kind = ref.kind == Ref::Kind::Locals      ? DebugVariable::Kind::Local
                                 : ref.kind == Ref::Kind::Arguments ? DebugVariable::Kind::Parameter
                                                                    : DebugVariable::Kind::Global;
      if (command == "variables") {
        json out = json::array();
        if (ref.kind == Ref::Kind::Value) {
          out = Children(ref);
        } else {
          for (const DebugVariable* v : ScopeVariables(kind, &f)) {
            DebugValue value;
            bool known = false;
            try {
              // A variable whose value cannot be found or evaluated is shown as "?", with no
              // children.
              known = ValueOf(*v, f, value);
            } catch (const EvalError&) {
            }
            if (known)
              out.push_back(Variable(v->name, v->name, value, ref.frame));
            else
              out.push_back({{"name", v->name}, {"value", "?"}, {"variablesReference", 0}});
          }
        }
        ch.Respond(r, true, {{"variables", out}});
        return false;
      }
      // setVariable: the place the name stands for in this container.
      std::string name = JsonText(a, "name");
      DebugValue target;
      bool found = false;
      if (ref.kind == Ref::Kind::Value) {
        const DebugValue& v = ref.value;
        DebugValue::Type element = v.type == DebugValue::Type::IntPtr ? DebugValue::Type::Int : DebugValue::Type::Char;
        unsigned size = element == DebugValue::Type::Int ? 2 : 1;
        // Accepts an element name like "[12]": only digits between the brackets, and fewer than 9
        // characters, so stoul stays within range.
        if (v.count != 0 && name.size() > 2 && name.front() == '[' && name.back() == ']' &&
            name.find_first_not_of("0123456789", 1) == name.size() - 1 && name.size() < 9) {
          unsigned i = static_cast<unsigned>(std::stoul(name.substr(1)));
          if (i < v.count) {
            target = Load(element, static_cast<std::uint16_t>(v.value + size * i));
            found = true;
          }
        } else if (v.count == 0 && !name.empty() && name[0] == '*') {
          target = Load(element, v.value);
          found = true;
        }
      } else {
        for (const DebugVariable* v : ScopeVariables(kind, &f))
          if (v->name == name) {
            found = ValueOf(*v, f, target);
            break;
          }
      }
      if (!found) throw EvalError("no variable '" + name + "' here");
      if (target.count != 0) throw EvalError("an array is set element by element");
      // The new value is evaluated in the container's frame. After the store, memory is read back
      // so the client sees what was actually written.
      DebugValue value = EvaluateIn(f, JsonText(a, "value"));
      Store(target, value.value);
      DebugValue now = Load(target.type, target.address);
      json v = Variable(name, "", now, ref.frame);
      ch.Respond(r, true, {{"value", v["value"]}, {"type", v["type"]}, {"variablesReference", v["variablesReference"]}});
    } else if (command == "evaluate") {
      std::string expression = JsonText(a, "expression");
      long id = JsonInt(a, "frameId", 0);
      Frame none;
      const Frame* f = frameAt(id);
      // With no frames, as at the entry, the expression is evaluated in an empty frame; once
      // frames exist, an unknown frame id is refused.
      if (f == nullptr && !frames_.empty()) {
        ch.Respond(r, false, nullptr, "no frame " + std::to_string(id));
        return false;
      }
      DebugValue v = EvaluateIn(f != nullptr ? *f : none, expression);
      json j = Variable("", expression, v, f != nullptr ? static_cast<std::size_t>(id) : 0);
      ch.Respond(r, true, {{"result", j["value"]}, {"type", j["type"]}, {"variablesReference", j["variablesReference"]}});
    } else {
      ch.Respond(r, false, nullptr, "'" + command + "' is not possible now");
    }
  } catch (const EvalError& e) {
    ch.Respond(r, false, nullptr, e.what());
  } catch (const json::exception& e) {
    ch.Respond(r, false, nullptr, std::string("a request with arguments of the wrong kind: ") + e.what());
  }
  return false;
}

}  // namespace vktrun
