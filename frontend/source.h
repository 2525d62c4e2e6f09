// Pass 1: the two-character source window and include nesting.
//
// The lexer looks at CurChar and may peek at NextChar; both come from the
// file being read, through its own read buffer.  Two codes never come from
// a file and mark its state instead: kEndMarker once the file is exhausted,
// kFailMarker once a read failed or a byte 0 or 1 stood in the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/tstring.h"

// Directory part of the source-file argument (empty or ending in a
// separator); included files are found relative to it.
extern std::string SourceDirectory;

// Lines read in pass 1, for the summary; starts at 2.
extern std::uint16_t LineCount;

// The file being read in pass 1 (the driver opens the main file).
extern std::FILE* SourceFile;

constexpr unsigned char kFailMarker = 0;
constexpr unsigned char kEndMarker = 1;

extern unsigned char CurChar;
extern unsigned char NextChar;
// Set when a line feed has been read into NextChar: the line number goes up
// when that line feed becomes CurChar.
extern std::uint16_t PendingLine;

constexpr int kMaxIncludeDepth = 11;
extern std::uint16_t IncludeDepth;

// The next byte of the source file, with the markers.
unsigned char ReadChar();
// Moves the window one character on and returns the new CurChar; control
// characters other than the markers become blanks, and with `collapse` a run
// of blanks is shortened to its last blank.
unsigned char Advance(bool collapse = true);
// Moves the window without collapsing and without mapping control
// characters (line comments and inline assembler).
unsigned char AdvanceRaw();
bool AtEnd();
// The line record (and the debug copy under DebugLines) of the line that
// begins now.
void StartLine();
// Start of reading a file: line 1, the look-ahead, the first character.
void StartFile();

// Switches the window to an included file and back.  OpenInclude reports
// its own failure through FailPassOne.
bool OpenInclude(const std::string& name);
void CloseInclude();
// The include statement, with CurChar right after the keyword.
bool LexInclude();

// Stores the pass-1 failure "Ошибка " + SourceName + blank + line + detail
// and returns false, the stop result of the pass-1 routines.
bool FailAtLine(std::uint16_t line, const TString& detail);

// Closes the files of include frames still open (after a failed pass 1) and
// makes SourceFile the main file again.
void CloseIncludeFiles();

void ResetSourceState();
