// File names as the user writes them, opening source files, and writing
// output files.
#pragma once

#include <sys/types.h>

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

// A file's identity, the same under every name it has (hard and symbolic
// links, other spellings of the path); `known` is false when there is no
// file to name.
struct TFileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
  bool operator==(const TFileId& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};
TFileId FileIdOf(std::FILE* file);
TFileId FileIdOf(const std::string& hostPath);  // follows symbolic links

// Opens a regular file for writing from its first byte, emptied, made when
// missing (mode 0666 less the umask).  nullptr when it cannot be opened or
// the name holds something else: a FIFO, a device or a directory is never
// opened in a way that waits, and never written.  `readBack`: open it for
// reading too (a scratch file that is read after it is written).
std::FILE* OpenRegularFile(const std::string& hostPath, bool readBack);

// An output file that is written beside its name and put in place whole,
// by a rename, when it is closed: until then the file that the name held
// (the last build's output) stays as it was, so a run that is stopped by
// a kill, a crash or a power loss leaves no file that looks complete but
// holds the new text in front of the old one's tail.
struct TOutputPlace {
  // The name the file is put under: the name given, or the file that a
  // symbolic link there leads to (the link stays, as when it was written
  // through).
  std::string target;
  // The temporary name of a file written under a name of its own (where an
  // anonymous one is refused); empty for an anonymous file, which the
  // system deletes when a stopped run leaves it.
  std::string tempName;
  // The file that the target named when the output was opened.
  TFileId old;
};
// Opens an output file for writing in the target's directory; its stream is
// unbuffered: the caller writes large blocks of its own, which a stream
// buffer would only split.  nullptr when it cannot be made there, or when
// the name holds something that is not a regular file (a FIFO, a device, a
// directory).  The mode is a new file's (0666 less the umask).
std::FILE* OpenOutputFile(const std::string& hostPath, TOutputPlace& place);
// Flushes and closes the file and puts it in place under its target's name
// (also after a failure: what was written replaces the old file); false
// when any of these failed.  A file with an empty target is only closed.
bool CloseOutputFile(std::FILE* file, TOutputPlace& place);
// Closes the file and deletes it: the target keeps what it held.
void DiscardOutputFile(std::FILE* file, TOutputPlace& place);
// For a program that writes one output at a time (mox): a stop by a signal
// (interrupt, termination, hang-up, quit, broken pipe) leaves the output
// file's name as it was, deletes the temporary that was being written, and
// then stops the program as the signal does.
void DiscardOutputOnStop();
