#include "run/dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vktrun {
namespace {

// Characters DOS accepts in a name besides letters, digits and bytes
// above 127.
bool DosNameChar(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '$': case '#': case '&': case '@': case '!': case '%': case '(': case ')':
    case '-': case '{': case '}': case '\'': case '~': case '_': case '^': case '`':
      return true;
    default:
      return false;
  }
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One component in 8.3 form: upper case, the base cut to 8 characters and
// the extension to 3.  Returns false for a name DOS refuses; `error` tells
// which error (a second period: "file not found" for the last component,
// "path not found" for a directory; a character DOS does not allow in names:
// "path not found").
bool Normalize(const std::string& in, bool last, std::string& out, std::uint16_t& error) {
  std::string s = Upper(in);
  size_t dot = s.find('.');
  std::string base = s.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (ext.find('.') != std::string::npos) {
    error = last ? kDosFileNotFound : kDosPathNotFound;
    return false;
  }
  if (base.empty()) {
    error = last ? kDosFileNotFound : kDosPathNotFound;
    return false;
  }
  for (char c : base + ext) {
    if (!DosNameChar(static_cast<unsigned char>(c))) {
      error = kDosPathNotFound;
      return false;
    }
  }
  if (base.size() > 8) base.resize(8);
  if (ext.size() > 3) ext.resize(3);
  out = ext.empty() ? base : base + "." + ext;
  return true;
}

// The device a last component names, whatever its extension.
bool DeviceName(const std::string& component, DosDevice& device, bool& refused) {
  std::string base = component.substr(0, component.find('.'));
  refused = false;
  if (base == "CON") {
    device = DosDevice::Console;
    return true;
  }
  if (base == "NUL") {
    device = DosDevice::Null;
    return true;
  }
  static const char* const kOther[] = {"AUX", "PRN", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (const char* d : kOther) {
    if (base == d) {
      refused = true;
      return true;
    }
  }
  return false;
}

// The entry of the directory `dirFd` that DOS would find under `component`
// (8.3, upper case): a host name equal to it in any letter case, the exact
// spelling first.  Empty when there is none.  The directory is read through
// a descriptor of its own ("." of `dirFd`, never a path), so the listing is
// of the directory already opened beneath the root.
std::string FindEntry(int dirFd, const std::string& component) {
  int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return "";
  }
  std::vector<std::string> found;
  std::string exact;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == component) {
      exact = name;
      break;
    }
    if (Upper(name) == component) found.push_back(name);
  }
  closedir(d);
  if (!exact.empty()) return exact;
  if (found.empty()) return "";
  std::sort(found.begin(), found.end());
  return found.front();
}

// The DOS error for a failed host call that tried to reach a name.
std::uint16_t HostError(int error, std::uint16_t notFound) {
  switch (error) {
    case ENOENT: return notFound;
    case ENOTDIR: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    default: return kDosAccessDenied;  // EXDEV, ELOOP (a way out), EACCES, ENXIO...
  }
}

long Openat2(int dirFd, const char* path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  // EAGAIN: a rename elsewhere raced a ".." inside a link's target; the
  // kernel asks for another try rather than guess.
  int tries = 0;
  do {
    fd = syscall(SYS_openat2, dirFd, path, &how, sizeof how);
  } while (fd < 0 && (errno == EAGAIN || errno == EINTR) && ++tries < 100);
  return fd;
}

// -1 after a failed open in the walk, with errno ELOOP when the entry is a
// link (O_DIRECTORY with O_NOFOLLOW tells a link from a directory only as
// ENOTDIR), so that a link is told apart from a file where a directory was
// wanted.
int LinkRefused(int dirFd, const char* entry) {
  int error = errno;
  struct stat st;
  if (error == ENOTDIR && fstatat(dirFd, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    error = ELOOP;
  errno = error;
  return -1;
}

}  // namespace

void HostFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool DosRoot::Open(const std::string& dir, bool kernelRule) {
  fd_ = HostFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  openat2_ = false;
  if (!fd_) return false;
  if (kernelRule) {
    // A kernel before 5.6 lacks openat2 (ENOSYS); a container's system
    // call filter may refuse it (EPERM).  Either way the walk takes over.
    HostFd probe(static_cast<int>(Openat2(fd_.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0)));
    openat2_ = static_cast<bool>(probe);
  }
  return true;
}

int DosRoot::OpenBeneath(const std::string& relative, int flags, mode_t mode) const {
  flags |= O_CLOEXEC;
  if (!fd_) {
    errno = EXDEV;
    return -1;
  }
  if (openat2_) return static_cast<int>(Openat2(fd_.get(), relative.c_str(), flags, mode));
  // Component by component, each directory opened from the one before
  // without following a link, then the entry itself without following one.
  HostFd held;
  int at = fd_.get();
  size_t start = 0;
  for (;;) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    std::string component = relative.substr(start, slash - start);
    held = HostFd(openat(at, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held) return LinkRefused(at, component.c_str());
    at = held.get();
    start = slash + 1;
  }
  HostFd fd(openat(at, relative.c_str() + start, flags | O_NOFOLLOW, mode));
  if (!fd) return LinkRefused(at, relative.c_str() + start);
  // O_PATH with O_NOFOLLOW opens a link itself instead of failing on it.
  struct stat st;
  if ((flags & O_PATH) && (fstat(fd.get(), &st) != 0 || S_ISLNK(st.st_mode))) {
    errno = ELOOP;
    return -1;
  }
  return fd.Release();
}

DosPath ResolveDosName(const DosRoot& root, const std::string& name) {
  DosPath result;
  auto fail = [&](std::uint16_t error) {
    result.error = error;
    result.dir.Reset();
    return std::move(result);
  };
  // DOS drops blanks from names; '/' separates like '\'.
  std::string n;
  for (char c : name) {
    if (c == ' ') continue;
    n += c == '/' ? '\\' : c;
  }
  if (n.empty()) return fail(kDosFileNotFound);
  // A drive letter or a name from the root of the drive leaves the
  // directory vktrun runs in.
  if ((n.size() >= 2 && n[1] == ':') || n[0] == '\\') return fail(kDosAccessDenied);
  if (root.fd() < 0) return fail(kDosAccessDenied);

  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('\\', start);
    if (end == std::string::npos) end = n.size();
    if (end > start) parts.push_back(n.substr(start, end - start));
    start = end + 1;
  }
  // The components after "." and ".." are taken out, as DOS does before it
  // looks at the disk.
  std::vector<std::string> path;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool last = i + 1 == parts.size();
    if (p == ".") continue;
    if (p == "..") {
      if (path.empty()) return fail(kDosAccessDenied);  // climbs out of the root
      path.pop_back();
      continue;
    }
    std::string component;
    std::uint16_t error = 0;
    if (!Normalize(p, last, component, error)) return fail(error);
    path.push_back(component);
  }
  if (path.empty()) {
    // The root directory itself.
    result.directory = true;
    result.exists = true;
    return fail(kDosAccessDenied);
  }
  for (size_t i = 0; i < path.size(); ++i) result.dosName += (i ? "\\" : "") + path[i];

  bool refused = false;
  if (DeviceName(path.back(), result.device, refused)) {
    if (refused) {
      result.device = DosDevice::None;
      return fail(kDosAccessDenied);
    }
    return result;
  }

  // Each directory is opened beneath the root by its whole path from the
  // root, so a link among them is judged by the root's rule, not by the
  // directory it sits in.
  result.dir = HostFd(openat(root.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!result.dir) return fail(HostError(errno, kDosPathNotFound));
  std::string relative;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    std::string entry = FindEntry(result.dir.get(), path[i]);
    if (entry.empty()) return fail(kDosPathNotFound);
    relative += entry;
    result.dir = HostFd(root.OpenBeneath(relative, O_RDONLY | O_DIRECTORY));
    if (!result.dir) return fail(HostError(errno, kDosPathNotFound));
    relative += '/';
  }
  std::string entry = FindEntry(result.dir.get(), path.back());
  result.exists = !entry.empty();
  result.entry = result.exists ? entry : path.back();
  result.relative = relative + result.entry;
  if (!result.exists) return result;
  struct stat st;
  if (fstatat(result.dir.get(), result.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(HostError(errno, kDosFileNotFound));
  if (S_ISLNK(st.st_mode)) {
    // Where the link leads, under the root's rule; a dangling link is
    // refused too (creating through it would make a file it names).
    HostFd target(root.OpenBeneath(result.relative, O_PATH));
    if (!target || fstat(target.get(), &st) != 0) return fail(kDosAccessDenied);
  }
  result.directory = S_ISDIR(st.st_mode);
  return result;
}

std::uint16_t OpenDosFile(const DosRoot& root, const DosPath& p, int access, bool create, int& fd) {
  fd = -1;
  if (p.directory) return kDosAccessDenied;
  if (!create && !p.exists) return kDosFileNotFound;
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // O_NONBLOCK: opening a FIFO waits for the other end without it (a
  // creat too: O_CREAT|O_TRUNC of an existing FIFO opens it); whatever is
  // not a regular file is refused below before anything waits on it.
  int flags = kFlags[access] | O_NONBLOCK | O_NOCTTY;
  if (create) flags |= O_CREAT | O_TRUNC;
  HostFd file(root.OpenBeneath(p.relative, flags, 0666));
  if (!file) return HostError(errno, create ? kDosPathNotFound : kDosFileNotFound);
  struct stat st;
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kDosAccessDenied;
  int fl = fcntl(file.get(), F_GETFL);
  if (fl < 0 || fcntl(file.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return kDosAccessDenied;
  fd = file.Release();
  return 0;
}

std::uint16_t DeleteDosFile(const DosRoot& root, const DosPath& p) {
  if (p.device != DosDevice::None || p.directory) return kDosAccessDenied;
  if (!p.exists) return kDosFileNotFound;
  // Whether the file may be written is asked of what the entry is now,
  // reached beneath the root (a link only under the root's rule).
  HostFd target(root.OpenBeneath(p.relative, O_PATH));
  if (!target) return HostError(errno, kDosFileNotFound);
  if (faccessat(target.get(), "", W_OK, AT_EMPTY_PATH) != 0) {
    // A kernel without faccessat2 knows no AT_EMPTY_PATH there: ask of
    // the entry itself, without following it.
    if (errno != EINVAL && errno != ENOSYS) return HostError(errno, kDosFileNotFound);
    if (faccessat(p.dir.get(), p.entry.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0)
      return HostError(errno, kDosFileNotFound);
  }
  // The name goes from the directory opened beneath the root; unlinkat
  // never follows the entry, and a directory swapped in fails (EISDIR).
  if (unlinkat(p.dir.get(), p.entry.c_str(), 0) != 0) return HostError(errno, kDosFileNotFound);
  return 0;
}

}  // namespace vktrun
