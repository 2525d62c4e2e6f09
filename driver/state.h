// Every subsystem keeps its tables and stacks in globals; each offers one
// routine that sets them back to their start, so that a process can run
// many compilations.
#pragma once

void ResetDiagState();
void ResetFrontendState();
void ResetExprState();
void ResetStmtState();
void ResetDeclState();
