// vktrun -o: the built program written as a DOS .COM or .EXE file.
#pragma once

#include <string>
#include <vector>

namespace vktrun {

// The bytes are the DOS program as it stands (a .COM image, or a .EXE file
// with its header).  It is written whole
// or not at all (a half-written program must not be left to run): into a
// temporary file beside the target, created exclusively under a name no one
// can guess (a link planted there would redirect the write), then renamed
// over the target.  Refused, with the target untouched: a file the build
// read (a slip such as `-o prog.vkt`, or an included header), anything but
// a regular file (renaming over a device or FIFO would replace it, as root
// `-o /dev/null` the device itself), and a read-only file (the rename would
// replace it where writing it is not allowed; root ignores the mode bits, so
// they are checked too).  A link to a regular file is written through.
// `read` names the files the build read.  Returns 0, or the exit status
// after a message.
int WriteComFile(const std::string& path, const std::string& bytes, const std::vector<std::string>& read);

}  // namespace vktrun
