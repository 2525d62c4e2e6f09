// A run in a child process of its own, with the machine's limits, so that
// an emulator that aborts or overruns takes only the child down.
#include "run/loader/loader.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstring>

#include "run/host/rawkeys.h"
#include "run/host/stopsignal.h"
#include "run/host/terminal.h"

namespace vktrun {

int RunImageIsolated(const std::vector<unsigned char>& image, ImageKind kind, const EmulatorOptions& options) {
  std::fflush(nullptr);
  // The emulator may put the terminal in raw mode for a program that reads
  // keys; it puts it back on its ways out, and so does vktrun once it is
  // gone, whatever killed it.
  SaveTerminal(options.inFd);
  if (isatty(fileno(options.out))) ShareTerminalState();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(options.err, "vktrun: cannot start the emulator: %s\n", std::strerror(errno));
    return kStatusBuildFailed;
  }
  if (pid == 0) {
    // The emulator must not outlive vktrun, however vktrun ends (SIGKILL
    // included): it would run on unseen, and with --limit=0 for ever.  The
    // parent may have died before the request took hold.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(128 + SIGKILL);
    ResetStopHandlers();
    if (StopSignal() != 0) _exit(128 + StopSignal());
    LimitEmulatorProcess(options);
    CatchCtrlC();
    CatchStopSignals();
    int status = options.debugger != nullptr
                     ? options.debugger->Session([&](const EmulatorOptions& o) { return RunImage(image, kind, o); })
                     : RunImage(image, kind, options);
    // The counts of the run are in this process only: they are written
    // here, after the program's own output.
    std::fflush(nullptr);
    if (options.counter != nullptr) options.counter->Finish();
    std::fflush(nullptr);
    LeaveRawMode();
    // Stopped by a signal: the output is out, and the emulator dies of it.
    if (int sig = StopSignalReceived()) {
      std::signal(sig, SIG_DFL);
      raise(sig);
    }
    // Ended by Ctrl-C: the emulator dies of SIGINT, as vktrun then does.
    if (status == kStatusCtrlC && CtrlCReceived()) {
      std::signal(SIGINT, SIG_DFL);
      raise(SIGINT);
    }
    _exit(status);
  }
  SetStoppableChild(pid, true);
  if (StopSignal() != 0) kill(pid, StopSignal());
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      SetStoppableChild(0);
      RestoreTerminal();
      std::fprintf(options.err, "vktrun: lost the emulator: %s\n", std::strerror(errno));
      return kStatusCpuFault;
    }
  }
  SetStoppableChild(0);
  RestoreTerminal();
  RestoreTerminalLeft(options.out);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A reader that went away (vktrun prog | head) ends the run as it would
  // end any other program; so does Ctrl-C or another stop signal.
  int sig = WTERMSIG(status);
  if (sig == SIGINT) NoteStopSignal(sig);
  if (sig == SIGPIPE || IsStopSignal(sig)) return 128 + sig;
  // The CPU time limit's own signals, when the emulation did not stop in
  // time to say so itself.
  std::uint64_t cpu = static_cast<std::uint64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec;
  if ((sig == SIGXCPU || sig == SIGKILL) && options.cpuSeconds != 0 && cpu >= options.cpuSeconds) {
    std::fprintf(options.err, "vktrun: CPU time limit of %" PRIu64 " s reached (--cpu-limit)\n",
                 options.cpuSeconds);
    return kStatusHostLimit;
  }
  std::fprintf(options.err, "vktrun: the emulator failed (signal %d): the program ran an instruction it cannot execute\n",
               sig);
  return kStatusCpuFault;
}

}  // namespace vktrun
