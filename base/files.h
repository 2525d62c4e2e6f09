// File names as the user writes them, and opening source files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Splits a file argument as the command line does: directory part (up to
// and including the last backslash or slash), base name, and the extension
// after the first period of the last component (`defaultExt` when there is
// no period).
struct TFileParts {
  std::string dir, base, ext;
};
TFileParts SplitFileName(std::string_view arg, const char* defaultExt);

// Turns a name as the user wrote it into a host path (backslash acts as a
// directory separator here).
std::string HostPath(std::string_view name);

// Opens a source file for reading; nullptr when it cannot be opened or is
// not a regular file.  A directory, a device or a FIFO would make pass 1
// read without end or wait for a writer, so they are refused before the
// first byte is read (a FIFO is opened without waiting for one).
std::FILE* OpenSourceFile(const std::string& hostPath);

// Opens an output file for writing from its first byte, made when missing;
// its stream is unbuffered: the caller writes large blocks of its own, which
// a stream buffer would only split.  An existing file is rewritten in place
// and cut to its new length by CloseOutputFile, not emptied when opened:
// emptying it frees all its cached pages, which writing then allocates again
// (and some file systems start writing an emptied file out when it is
// closed), a large part of the cost of a big output.  nullptr when it cannot
// be opened.
std::FILE* OpenOutputFile(const std::string& hostPath);
// Flushes the file, cuts a regular file after the last byte written, and
// closes it; false when any of these failed.
bool CloseOutputFile(std::FILE* file);
// For a program that writes one output at a time (mox): a stop by a signal
// (interrupt, termination, hang-up, quit, broken pipe) cuts the output file
// being rewritten after the bytes written so far, as emptying it when it was
// opened would have left it, and then stops the program as the signal does.
void CutOutputOnStop();
