#include "run/host/stopsignal.h"

#include <signal.h>
#include <sys/resource.h>

#include <csignal>

namespace vktrun {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t gSignal = 0;
volatile pid_t gChild = 0;
volatile std::sig_atomic_t gChildTakesCtrlC = 0;

// Ctrl-C at the terminal reaches the whole process group, the emulator
// too, which takes it as the program's Ctrl-C; a SIGINT sent to vktrun
// alone (si_code not from the kernel) is passed on to it.  Either way the
// emulator decides how the run ends (see NoteStopSignal).
extern "C" void OnStopSignal(int sig, siginfo_t* info, void*) {
  pid_t child = gChild;
  if (sig == SIGINT && child > 0 && gChildTakesCtrlC) {
    if (info == nullptr || info->si_code <= 0) kill(child, sig);
    return;
  }
  gSignal = sig;
  if (child > 0) kill(child, sig);
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_sigaction = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
}

void ResetStopHandlers() {
  for (int sig : kStopSignals) std::signal(sig, SIG_DFL);
}

int StopSignal() { return gSignal; }

bool IsStopSignal(int sig) {
  for (int s : kStopSignals)
    if (s == sig) return true;
  return false;
}

void SetStoppableChild(pid_t pid, bool takesCtrlC) {
  gChildTakesCtrlC = takesCtrlC;
  gChild = pid;
}

void NoteStopSignal(int sig) { gSignal = sig; }

void DieOfStopSignal() {
  int sig = gSignal;
  if (sig == 0) return;
  ResetStopHandlers();
  struct rlimit noCore {};
  setrlimit(RLIMIT_CORE, &noCore);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}  // namespace vktrun
