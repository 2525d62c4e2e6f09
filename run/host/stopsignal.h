// Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), SIGTERM and SIGHUP (the terminal went
// away) while vktrun works: the handler only notes the signal and passes it
// on to the child that is running (the emulated program or nasm); vktrun
// then stops at its next step, removes its scratch directory and dies of the
// signal itself, as a shell expects.
#pragma once

#include <sys/types.h>

namespace vktrun {

void InstallStopHandlers();
// Puts the stop signals back to their defaults (in a forked child).
void ResetStopHandlers();
// The signal received, or 0.
int StopSignal();
// True for the signals that stop vktrun this way.
bool IsStopSignal(int sig);
// The child that receives a stop signal passed on; 0 for none.
void SetStoppableChild(pid_t pid);
// Ends the process by the signal received (nothing when there was none),
// without a core file for SIGQUIT: the work was stopped, nothing failed.
void DieOfStopSignal();

}  // namespace vktrun
