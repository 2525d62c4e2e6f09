// Pass 1: the source window, include nesting and the lexer.
#pragma once

#include <cstdio>

// The file being read in pass 1 (the driver opens the main file).
extern std::FILE* SourceFile;

// Runs the lexer over the file just opened; false when pass 1 must stop.
bool LexLoop(bool nested);

// Closes the files of include frames still open (after a failed pass 1).
void CloseIncludeFiles();
