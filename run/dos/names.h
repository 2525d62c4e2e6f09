// DOS file names inside vktrun's sandbox.  A program run by vktrun sees the
// directory vktrun runs in (the "root") as its current directory, the way a
// DOS program sees the folder DOSBox mounts.  Names are read as DOS reads
// them (8.3 components, backslash or slash between them, any letter case,
// long components cut to 8.3) and found among the host's files whatever
// their case.  A name that would reach outside the root (an absolute name,
// a drive letter, ".." above the root, a symbolic link that leads out) is
// refused with DOS error 5, "access denied", and no host file is touched.
//
// The root is held open as a directory descriptor for the whole run, and
// every host call is made relative to it in one step (openat2 with
// RESOLVE_BENEATH, or the *at() calls on a directory opened beneath it), so
// another process that swaps a name for a symbolic link between our look-up
// and our open cannot lead the call outside: there is no host path that is
// checked first and opened later.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/dos/errors.h"

namespace vktrun {

// The devices a name can open: the console, nothing, and the serial port
// and printer, whose output goes to standard error.
enum class DosDevice { None, Console, Null, Aux, Printer };

struct DosPath;

// A host entry of a directory and the name DOS sees it under.
struct DosEntry {
  std::string host;
  std::string dos;
};

// A host file descriptor with one owner; closed with it.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HostFd& operator=(HostFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset();

 private:
  int fd_ = -1;
};

// The directory of the program's files, open for the whole run.  Where the
// kernel has openat2, names are resolved by the kernel's RESOLVE_BENEATH
// rule: a symbolic link is followed while it stays beneath the root, one
// that leads out (absolute, or ".." above the root) fails.  Elsewhere names
// are walked component by component with O_NOFOLLOW, and every symbolic
// link is refused.
class DosRoot {
 public:
  // Opens `dir`; false (and every name refused) when it cannot.  `kernelRule`
  // false walks the components even where openat2 exists.
  bool Open(const std::string& dir, bool kernelRule = true);
  int fd() const { return fd_.get(); }
  bool followsLinks() const { return openat2_; }
  // Opens `relative` (host entry names joined by '/', never "." or "..")
  // beneath the root in one step, O_CLOEXEC added; -1 with errno otherwise
  // (EXDEV or ELOOP for a way out of the root).
  int OpenBeneath(const std::string& relative, int flags, mode_t mode = 0) const;

  // The entries of the directory `dirFd` (opened beneath the root at
  // `relative`, "" for the root itself), "." and ".." left out, each with
  // its DOS name, in the order of the DOS names.  A host name that is an
  // 8.3 name is shown as it is, in upper case; any other gets an alias
  // (`monthly_report.txt` is MONTHL~1.TXT).  When two host names are the
  // same 8.3 name in different letter case, the upper-case spelling keeps
  // it, else the first in byte order, and the others get aliases.  A name
  // once given stays the entry's for the run.  The order is DOSBox's: the
  // entries there when the directory is first listed in the order of their
  // DOS names, then those that came later in the order they came.
  std::vector<DosEntry> List(int dirFd, const std::string& relative) const;
  // Notes that the entry `p` names has just been made (created, renamed
  // to), so that it comes after the entries made before it.
  void Created(const DosPath& p) const;

 private:
  HostFd fd_;
  bool openat2_ = false;
  // The DOS names given so far: directory below the root -> host name ->
  // DOS name and place in the directory.
  struct Known {
    std::string dos;
    std::uint64_t order = 0;
  };
  mutable std::map<std::string, std::map<std::string, Known>> names_;
  mutable std::uint64_t nextOrder_ = 0;
};

// A resolved name.  `dir` and `entry` are what the *at() calls take
// (unlinkat, renameat, mkdirat, fstatat with AT_SYMLINK_NOFOLLOW): they act
// on the entry itself in a directory already opened beneath the root.  An
// open of what the entry leads to goes through DosRoot::OpenBeneath with
// `relative`, so a link is followed under the root's rule.
struct DosPath {
  std::uint16_t error = 0;  // 0 when the name was resolved
  DosDevice device = DosDevice::None;  // CON, NUL, AUX, PRN (any directory, any extension)
  std::string dosName;  // the canonical DOS name, e.g. SUB\FILE.TXT
  HostFd dir;           // the directory that holds the entry, opened beneath the root
  std::string entry;    // the host name in `dir`: an existing entry, or the one to create
  std::string relative;  // the same entry below the root, e.g. Sub/file.txt
  bool exists = false;
  bool directory = false;
  bool root = false;  // the name is the root directory itself (refused with 5)
  // For a name DOS cannot reach although the host has it (a long name, two
  // periods): the host's name and the DOS name it is shown under.
  std::string hostHint, dosHint;
};

// Resolves `name`, the bytes the program passed (without the final 0),
// beneath `root`, from the current directory `cwd` (DOS names of the
// directories below the root).  Never touches a file outside the root;
// does not create anything.  A name that does not exist yet gets its host
// name in lower case.  What it finds is a look-up only: the calls below
// decide again, in one step, on what is there when they act.
DosPath ResolveDosName(const DosRoot& root, const std::string& name, const std::vector<std::string>& cwd = {});

// A directory and a file name pattern (`*` and `?` allowed in the last
// component), as find first (4Eh) takes them.  `dirs` is the directory's
// path from the root in DOS names; `pattern` the last component in upper
// case, not cut.
struct DosSearchPath {
  std::uint16_t error = 0;
  HostFd dir;
  std::string relative;  // the directory below the root, "" for the root
  std::vector<std::string> dirs;
  std::string pattern;
};
DosSearchPath ResolveDosPattern(const DosRoot& root, const std::string& name, const std::vector<std::string>& cwd);

// Whether the DOS name `name` matches `pattern` as DOS matches them: both
// spread to 8 + 3 characters, `*` filling its part with `?`, and a `?`
// standing for any character or none.
bool DosNameMatches(const std::string& pattern, const std::string& name);

// Opens the regular file `p` names (resolved, not a device or directory):
// `access` 0 read, 1 write, 2 both; `create` makes or empties it.  A FIFO,
// device or socket is refused with access denied at once, never waited on.
// `onlyNew` with `create` makes a file that is not there yet, else fails
// with 80 (file exists).  Returns 0 and the descriptor in `fd`, or the DOS
// error.
std::uint16_t OpenDosFile(const DosRoot& root, const DosPath& p, int access, bool create, int& fd,
                          bool onlyNew = false);

// Deletes the entry `p` names (never what a link leads to).  A file the host
// does not let us write counts as read-only, which DOS refuses to delete.
std::uint16_t DeleteDosFile(const DosRoot& root, const DosPath& p);

}  // namespace vktrun
