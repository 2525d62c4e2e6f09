// DOS file names inside vktrun's sandbox.  A program run by vktrun sees the
// directory vktrun runs in (the "root") as its current directory, the way a
// DOS program sees the folder DOSBox mounts.  Names are read as DOS reads
// them (8.3 components, backslash or slash between them, any letter case,
// long components cut to 8.3) and found among the host's files whatever
// their case.  A name that would reach outside the root (an absolute name,
// a drive letter, ".." above the root, a symbolic link that leads out) is
// refused with DOS error 5, "access denied", and no host file is touched.
#pragma once

#include <cstdint>
#include <string>

namespace vktrun {

// DOS error codes (int 21h: carry set, the code in AX).
constexpr std::uint16_t kDosInvalidFunction = 1;
constexpr std::uint16_t kDosFileNotFound = 2;
constexpr std::uint16_t kDosPathNotFound = 3;
constexpr std::uint16_t kDosTooManyOpenFiles = 4;
constexpr std::uint16_t kDosAccessDenied = 5;
constexpr std::uint16_t kDosInvalidHandle = 6;
constexpr std::uint16_t kDosInvalidAccess = 12;

enum class DosDevice { None, Console, Null };

struct DosPath {
  std::uint16_t error = 0;  // 0 when the name was resolved
  DosDevice device = DosDevice::None;  // CON or NUL (any directory, any extension)
  std::string dosName;  // the canonical DOS name, e.g. SUB\FILE.TXT
  std::string host;     // the host file: an existing entry, or the one to create
  bool exists = false;
  bool directory = false;
};

// Resolves `name`, the bytes the program passed (without the final 0),
// against `root`, an absolute canonical directory.  Never touches a file
// outside the root; does not create anything.
DosPath ResolveDosName(const std::string& root, const std::string& name);

}  // namespace vktrun
