// The statement dispatcher.
#pragma once

// Compiles one statement starting at the current token; returns with the
// first token after it as the current token.
void ProcessStatement();
// Reads the next token and compiles statements up to the '}', which stays
// the current token.
void ProcessBlockBody();
// The return statement.
void ProcessReturn();

// Sets the statement compiler's stacks and tables back to their start.
void ResetStmtState();
