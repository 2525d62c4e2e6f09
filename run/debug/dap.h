// vktrun --dap: a debug adapter (the Debug Adapter Protocol, JSON messages
// with Content-Length headers on standard input and output) over the
// command-line debugger's machinery.  The adapter reads requests until the
// launch names the program; vktrun builds it as for --debug, and the
// adapter takes the debugger's place in the emulator's process: the
// session's requests are answered there, at the program's stops and, while
// it runs, at the processor loop's checkpoints (PauseWanted).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "run/debug/debugger.h"

namespace vktrun {

// What the launch request asks for.
struct DapLaunch {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::string input;  // the program's console input (a file); "": none
  bool stopOnEntry = false;
  // "integrated" or "external": the program runs on a terminal that the
  // client opens (runInTerminal), when it offers that; "": output events.
  std::string terminal;
};

// Answers the requests before the launch: true with the launch's
// configuration; false when the client left first.
bool DapAwaitLaunch(DapLaunch& launch);

// The launch cannot go on (`why`, and the builder's messages): its error
// response, then the requests until the client disconnects.  Returns
// `status`.
int DapLaunchFailed(const std::string& why, int status);

// The builder's messages (compiler, assembler) would land on the
// protocol's channel or be lost: between Begin and End they are kept, and
// the adapter passes them on as output.
void DapCaptureBegin();
void DapCaptureEnd();

// A stream whose text goes to the client as output events of `category`
// (a literal: "stdout", "stderr"), converted to UTF-8 by `convert` (null:
// as it is; one conversion for all the streams).
std::FILE* DapOutputStream(const char* category, std::string (*convert)(std::string_view));

// vktrun --dap-terminal FIFO PID: what the client runs in the terminal it
// opens for the program.  It names its terminal to the adapter through
// FIFO and stays while the adapter (PID) lives, so that the terminal does.
int DapTerminalHelper(const std::string& fifo, const std::string& adapterPid);

class DapAdapter : public Debugger {
 public:
  DapAdapter(const LineMap& lines, const DapLaunch& launch);

  int Session(const std::function<int(const EmulatorOptions&)>& run) override;
  bool Stopped(Machine& m, Stop why, const std::string& message) override;
  bool PauseWanted() override;

 protected:
  void Say(const std::string& text) override;

 private:
  enum class Phase { Configure, Stopped, Running, Ended };
  // What a variablesReference stands for while the program stands: a
  // frame's scope, or a value whose elements (an array's) or target (a
  // pointer's) the client may expand.
  struct Ref {
    enum class Kind { Locals, Arguments, Globals, Value } kind = Kind::Value;
    std::size_t frame = 0;
    DebugValue value;
    std::string expression;
  };
  // Answers requests until one sets the program going or ends the
  // session (its action).
  Action Serve(Phase phase);
  // One request; true when it decides the action.
  bool Handle(const nlohmann::json& request, Phase phase, Action& act);
  // The client's view of a value: its text, type, and a reference when it
  // has parts.
  nlohmann::json Variable(const std::string& name, const std::string& expression, const DebugValue& v, std::size_t frame);
  nlohmann::json Children(const Ref& ref);
  std::string SourcePath(const std::string& file) const;
  // Asks the client for a terminal: its descriptor, or -1 with the reason.
  int OpenTerminal(std::string& error);

  DapLaunch launch_;
  std::vector<Ref> refs_;
  std::string base_;  // the directory the program's file names start from
  bool pauseAsked_ = false;
  bool rehook_ = false;  // breakpoints set while the program runs
  Action runningAction_ = Action::Resume;
  unsigned polls_ = 0;
  pid_t helper_ = 0;  // the terminal's helper, ended with the session
  std::string fifoDir_;
};

}  // namespace vktrun
