// Runs mox on arguments inside a scratch directory, in-process through
// MoxMain or as the real program, and collects what a user would see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MoxResult {
  int status = -1;
  std::string out;  // console output, CP866
  // In-process runs: the records the variable lookups looked at.
  std::uint64_t variableLookups = 0;
};

// A fresh directory, removed with the object; it is the working directory
// while mox runs.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

MoxResult RunMoxInProcess(const ScratchDir& dir, const std::vector<std::string>& args);
// The same in the current directory.
MoxResult RunMoxHere(const std::vector<std::string>& args);
MoxResult RunMoxExe(const ScratchDir& dir, const std::vector<std::string>& args);
// Runs mox as `run` does, in a child process whose files cannot grow past
// `limit` bytes: a write beyond it fails (EFBIG) as one on a full disk
// does.  The console capture of the in-process run is such a file too.
MoxResult RunWithFileSizeLimit(MoxResult (*run)(const ScratchDir&, const std::vector<std::string>&),
                               const ScratchDir& dir, const std::vector<std::string>& args, long limit);
// Any program, with standard input given; standard error is left alone.
MoxResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& input, const std::string& cwd = ".");

// A program run in a session of its own, with standard error captured too.
// Without `tty` it has no controlling terminal, so /dev/tty cannot be opened;
// with `tty` a fresh pseudo-terminal is its controlling terminal and *tty
// receives what the program wrote there (status -1: no pseudo-terminal).
struct DetachedResult {
  int status = -1;
  std::string out;
  std::string err;
};
DetachedResult RunProgramDetached(const std::string& exe, const std::vector<std::string>& args,
                                  const std::string& input, std::string* tty = nullptr);
