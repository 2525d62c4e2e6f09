#include "run/host/stopsignal.h"

#include <signal.h>
#include <sys/resource.h>

#include <csignal>

namespace vktrun {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t gSignal = 0;
volatile pid_t gChild = 0;

extern "C" void OnStopSignal(int sig) {
  gSignal = sig;
  pid_t child = gChild;
  if (child > 0) kill(child, sig);
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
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

void SetStoppableChild(pid_t pid) { gChild = pid; }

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
