// vktrun --debug: a source-level debugger on the command line.  It runs in
// the emulator's process (the whole session, commands included, lives in
// the child that RunImageIsolated starts), between the runs of the
// emulation: the machine stops where a breakpoint or a step wants, and the
// commands look at the stopped program through the line map and the
// compiler's record of the variables.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run/build/linemap.h"
#include "run/debug/evaluate.h"
#include "run/machine/machine.h"

namespace vktrun {

class Debugger : public RunDebugger {
 public:
  explicit Debugger(const LineMap& lines);
  virtual ~Debugger() = default;
  // The options of each run; the program's arguments may change by `run`.
  void SetOptions(const EmulatorOptions& options) { options_ = options; }

  int Session(const std::function<int(const EmulatorOptions&)>& run) override;
  bool WantStop(Machine& m, std::uint16_t ip) override;
  bool Stopped(Machine& m, Stop why, const std::string& message) override;

 protected:
  // What follows is shared with the debug adapter (dap.h), which drives
  // the same breakpoints, steps, frames and expressions by its requests.
  enum class Mode { Continue, Step, Next, Until, Finish, StepI, NextI };
  enum class Action { Resume, Kill, Quit, Restart };
  struct Breakpoint {
    int number = 0;
    std::vector<std::uint16_t> addresses;
    std::string where;  // file:line
    bool enabled = true, temporary = false;
    std::string condition;
    int hits = 0;
    // A watchpoint: the expression, the place of its value and the value
    // last seen.
    std::string watch;
    std::uint16_t address = 0;
    bool byte = false;
    std::uint16_t old = 0;
    // A watch on a frame's variable lasts while that frame does: the BP
    // of its frame (0: a global's, or memory's, for the whole run).
    std::uint16_t scopeBp = 0;
    // The adapter's: the request that set it (a source's path, or "" for
    // a function's), which its next setBreakpoints replaces.
    std::string origin;
  };
  struct Frame {
    std::uint16_t ip = 0, bp = 0;
    const SourcePlace* place = nullptr;
    int line = -1;  // assembler line
  };

  // The command loop; `live`: a program stands stopped.
  Action Commands(bool live);
  bool ReadCommand(std::string& line);
  // One command; true when it sets the program going (its action in `act`).
  bool Execute(const std::string& line, bool live, Action& act);
  // A message for the user: a line on the terminal, an output event of
  // the adapter.
  virtual void Say(const std::string& text);

  void Break(const std::string& where, bool temporary);
  // A breakpoint at TARGET (a line, FILE:LINE or a function): its number,
  // or 0 with the reason in `error`; `where` the place it stops at.
  int AddBreakpoint(const std::string& target, const std::string& condition, bool temporary, std::string& where,
                    std::string& error);
  // Sets the program going by next, step or until from the innermost frame.
  void StartStep(Mode mode);
  // At a stop: what the last run's step or finish asked for is over.
  void EndStep();
  // Sets it going until the selected frame returns; false in the outermost.
  bool StartFinish(std::string& error);
  // An expression's value in a frame; throws EvalError.
  DebugValue EvaluateIn(const Frame& f, const std::string& text);
  DebugValue Load(DebugValue::Type type, std::uint16_t address);
  // Writes `value` where the lvalue `target` lives.
  void Store(const DebugValue& target, std::uint16_t value);
  // The variables of a kind that a frame shows (parameters in their
  // order, locals innermost first), or the globals by name (f may be null).
  std::vector<const DebugVariable*> ScopeVariables(DebugVariable::Kind kind, const Frame* f);
  void Watch(const std::string& expression);
  void ShowDisplays();
  bool Locate(const std::string& where, std::vector<std::uint16_t>& addresses, std::string& place,
              std::string& error);
  void ApplyWatch(Machine& m);
  bool IsStatementStart(Machine& m, std::uint16_t ip) const;

  void BuildFrames(Machine& m);
  std::string FrameText(std::size_t index);
  void ShowStop(const std::string& head, bool withFrame);
  std::string SourceLine(const std::string& file, unsigned line);

  // The variables visible in a frame, innermost first.
  std::vector<const DebugVariable*> Visible(const Frame& f) const;
  bool ValueOf(const DebugVariable& v, const Frame& f, DebugValue& out);
  std::string Format(const DebugValue& v, char format);
  void Print(const std::string& args, char format, const std::string& label = "");
  // The lookup of an expression's names in a frame: variables, and the
  // value history ($, $N) of print.  `local` tells whether a name of the
  // frame's was used.
  std::function<bool(const std::string&, DebugValue&)> Names(const Frame& f, bool* local = nullptr);

  // The machine level.
  std::string CodeName(std::uint16_t address);
  std::vector<std::uint8_t> CodeBytes(std::uint16_t address, std::size_t n);
  void Examine(const std::string& args);
  void InfoRegisters(const std::string& args);
  void DisassembleCommand(const std::string& args);
  void ShowInstructionStop();
  void SetVar(const std::string& args);
  void InfoVariables(DebugVariable::Kind kind);

  const LineMap& lines_;
  std::vector<LineMap::Anchor> anchors_;
  std::map<std::uint16_t, std::size_t> anchorAt_;
  std::map<std::string, std::uint16_t> functionEntry_, functionBody_;
  std::string mainFile_;
  EmulatorOptions options_;
  std::FILE* in_ = stdin;
  bool tty_ = false;

  std::vector<Breakpoint> breakpoints_;
  int nextNumber_ = 1;
  Mode mode_ = Mode::Continue;
  SourcePlace stepPlace_;
  std::uint16_t stepBp_ = 0;
  std::uint16_t finishRet_ = 0, finishBp_ = 0;
  std::uint16_t nextiRet_ = 0, nextiSp_ = 0;  // nexti over a call: where it comes back
  bool instructionStop_ = false;              // the stop was stepi's or nexti's
  std::uint16_t scopeLeft_ = 0;               // the watchpoint whose frame returned
  std::vector<DebugValue> history_;           // print's values: $1, $2, ...
  int displayNumber_ = 0;
  std::string finishFunction_;
  int hit_ = 0;  // the breakpoint that stopped the program
  std::uint16_t watchOld_ = 0;  // a watchpoint's value before the change that stopped it
  std::vector<std::pair<int, std::string>> displays_;
  bool finished_ = false;

  Machine* machine_ = nullptr;
  std::vector<Frame> frames_;
  std::size_t frame_ = 0;
  bool faulted_ = false;
  Action pending_ = Action::Resume;
  std::vector<std::string> args_;
  std::string input_;  // run < FILE
  std::string lastCommand_;
  std::map<std::string, std::vector<std::string>> sources_;
  unsigned listLine_ = 0;
};

}  // namespace vktrun
