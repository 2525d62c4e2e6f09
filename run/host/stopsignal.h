// Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), SIGTERM and SIGHUP (the terminal went
// away) while vktrun works: the handler only notes the signal and passes it
// on to the child that is running (nasm, or the emulated program, for
// which SIGINT is the program's Ctrl-C: see SetStoppableChild); vktrun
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
// `takesCtrlC`: the emulator, for which SIGINT is the program's Ctrl-C:
// vktrun then does not stop for it but waits for the run's end.
void SetStoppableChild(pid_t pid, bool takesCtrlC = false);
// Notes a stop signal that ended the child (the program's Ctrl-C), so
// that vktrun ends by it as well.
void NoteStopSignal(int sig);
// Ends the process by the signal received (nothing when there was none),
// without a core file for SIGQUIT: the work was stopped, nothing failed.
void DieOfStopSignal();

}  // namespace vktrun
