/*
 * Catches SIGINT and SIGTERM, records which one came, and passes it on to the child set by
 * SetStoppableChild. DieOfStopSignal later ends this process with that same signal.
 */
#include "run/stopsignal.h"

#include <signal.h>

#include <csignal>

namespace vktrun {
namespace {

volatile std::sig_atomic_t gSignal = 0;
volatile pid_t gChild = 0;

extern "C" void OnStopSignal(int sig) {
  gSignal = sig;
  // One read of gChild, so the check and kill see the same pid.
  pid_t child = gChild;
  if (child > 0) kill(child, sig);
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void ResetStopHandlers() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

int StopSignal() { return gSignal; }

void SetStoppableChild(pid_t pid) { gChild = pid; }

void DieOfStopSignal() {
  int sig = gSignal;
  if (sig == 0) return;
  // With default handlers restored, raise ends the process instead of calling OnStopSignal again.
  ResetStopHandlers();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}  // namespace vktrun
