#include "run/dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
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
  // AUX is COM1 and PRN is LPT1, as in DOS.
  if (base == "AUX" || base == "COM1") {
    device = DosDevice::Aux;
    return true;
  }
  if (base == "PRN" || base == "LPT1") {
    device = DosDevice::Printer;
    return true;
  }
  static const char* const kOther[] = {"CLOCK$", "COM2", "COM3", "COM4", "LPT2", "LPT3"};
  for (const char* d : kOther) {
    if (base == d) {
      refused = true;
      return true;
    }
  }
  return false;
}

// The host names of the directory `dirFd`, "." and ".." left out, in byte
// order.  The directory is read through a descriptor of its own ("." of
// `dirFd`, never a path), so the listing is of the directory already opened
// beneath the root.
std::vector<std::string> HostEntries(int dirFd) {
  std::vector<std::string> names;
  int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return names;
  }
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A host name that DOS can show as it is: an 8.3 name in plain ASCII, any
// letter case.
bool ShownAsIs(const std::string& host) {
  std::string s = Upper(host);
  size_t dot = s.find('.');
  std::string base = s.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : base + ext)
    if (static_cast<unsigned char>(c) >= 128 || !DosNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// The characters of `s` that a short alias keeps.
std::string AliasChars(const std::string& s) {
  std::string out;
  for (char c : Upper(s)) {
    auto u = static_cast<unsigned char>(c);
    if (u < 128 && DosNameChar(u)) out += c;
  }
  return out;
}

// The short alias of a host name, as DOSBox makes them: the first
// characters DOS allows of the part before the first period, `~` and the
// lowest number that makes it unused, and the first three of the part after
// the last period (MONTHL~1.TXT, data.backup.txt DATA~1.TXT).  Periods at
// the start do not count (.profile is PROFILE~1).
std::string MakeAlias(const std::string& host, const std::set<std::string>& taken) {
  size_t from = host.find_first_not_of('.');
  std::string name = from == std::string::npos ? "" : host.substr(from);
  size_t first = name.find('.'), last = name.rfind('.');
  std::string base = AliasChars(name.substr(0, first));
  std::string ext = last == std::string::npos ? "" : AliasChars(name.substr(last + 1));
  if (ext.size() > 3) ext.resize(3);
  if (base.empty()) base = "_";
  for (unsigned n = 1;; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string name = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : "." + ext);
    if (!taken.count(name)) return name;
  }
}

// The host entry of `entries` that DOS finds under `component` (8.3, upper
// case); empty when there is none.
std::string FindEntry(const std::vector<DosEntry>& entries, const std::string& component) {
  for (const DosEntry& e : entries)
    if (e.dos == component) return e.host;
  return "";
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The DOS error for a failed host call that tried to reach a name.
std::uint16_t HostError(int error, std::uint16_t notFound) {
  switch (error) {
    case ENOENT: return notFound;
    case ENOTDIR: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EEXIST: return kDosFileExists;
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

std::vector<DosEntry> DosRoot::List(int dirFd, const std::string& relative) const {
  std::vector<std::string> hosts = HostEntries(dirFd);
  std::map<std::string, Known>& known = names_[relative];
  std::map<std::string, Known> names;
  std::set<std::string> taken;
  for (const std::string& h : hosts) {
    auto it = known.find(h);
    if (it != known.end() && taken.insert(it->second.dos).second) names[h] = it->second;
  }
  // New 8.3 names: the upper-case spelling first, then byte order.
  std::vector<std::string> fresh;
  for (const std::string& h : hosts)
    if (!names.count(h) && ShownAsIs(h)) fresh.push_back(h);
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const std::string& a, const std::string& b) { return a == Upper(a) && b != Upper(b); });
  std::vector<std::string> added;
  for (const std::string& h : fresh) {
    if (!taken.insert(Upper(h)).second) continue;
    names[h].dos = Upper(h);
    added.push_back(h);
  }
  for (const std::string& h : hosts) {
    if (names.count(h)) continue;
    std::string alias = MakeAlias(h, taken);
    taken.insert(alias);
    names[h].dos = alias;
    added.push_back(h);
  }
  // What is new comes after what was there, among itself in the order of
  // the DOS names.
  std::sort(added.begin(), added.end(),
            [&](const std::string& a, const std::string& b) { return names[a].dos < names[b].dos; });
  for (const std::string& h : added) names[h].order = nextOrder_++;
  known = names;
  std::vector<std::pair<std::uint64_t, DosEntry>> ordered;
  for (const auto& [host, k] : names) ordered.push_back({k.order, {host, k.dos}});
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DosEntry> entries;
  for (auto& o : ordered) entries.push_back(std::move(o.second));
  return entries;
}

void DosRoot::Created(const DosPath& p) const {
  if (!p.dir) return;
  size_t slash = p.relative.rfind('/');
  List(p.dir.get(), slash == std::string::npos ? "" : p.relative.substr(0, slash));
}

namespace {

// A name split into its components from the root: those of the current
// directory, then the name's, "." and ".." taken out as DOS does before it
// looks at the disk, each in 8.3 form except the last of a pattern.
struct ParsedName {
  std::uint16_t error = 0;
  std::vector<std::string> path;
  std::string rawLast;  // the last component as the program wrote it
  std::uint16_t lastError = 0;  // the last component is no DOS name (error 2)
};

ParsedName ParseDosName(const DosRoot& root, const std::string& name, const std::vector<std::string>& cwd,
                        bool pattern) {
  ParsedName r;
  // DOS drops blanks from names; '/' separates like '\'.
  std::string n;
  for (char c : name) {
    if (c == ' ') continue;
    n += c == '/' ? '\\' : c;
  }
  if (n.empty()) {
    r.error = kDosFileNotFound;
    return r;
  }
  // A drive letter or a name from the root of the drive leaves the
  // directory vktrun runs in.
  if ((n.size() >= 2 && n[1] == ':') || n[0] == '\\' || root.fd() < 0) {
    r.error = kDosAccessDenied;
    return r;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('\\', start);
    if (end == std::string::npos) end = n.size();
    if (end > start) parts.push_back(n.substr(start, end - start));
    start = end + 1;
  }
  r.path = cwd;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool last = i + 1 == parts.size();
    if (last) r.rawLast = p;
    if (last && pattern) {
      std::string u = Upper(p);
      for (char c : u) {
        auto b = static_cast<unsigned char>(c);
        if (!DosNameChar(b) && c != '*' && c != '?' && c != '.') {
          r.error = kDosPathNotFound;
          return r;
        }
      }
      r.path.push_back(u);
      break;
    }
    if (p == ".") continue;
    if (p == "..") {
      if (r.path.empty()) {  // climbs out of the root
        r.error = kDosAccessDenied;
        return r;
      }
      r.path.pop_back();
      continue;
    }
    std::string component;
    std::uint16_t error = 0;
    if (!Normalize(p, last, component, error)) {
      if (last && error == kDosFileNotFound) {
        r.lastError = error;
        break;
      }
      r.error = error;
      return r;
    }
    r.path.push_back(component);
  }
  return r;
}

// Opens the directories `path[0..count)` one after the other beneath the
// root; 0, or the DOS error.  `relative` is the last one's host path below
// the root ("" for the root itself).
std::uint16_t OpenDosDirs(const DosRoot& root, const std::vector<std::string>& path, size_t count, HostFd& dir,
                          std::string& relative) {
  relative.clear();
  dir = HostFd(openat(root.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return HostError(errno, kDosPathNotFound);
  // Each directory is opened beneath the root by its whole path from the
  // root, so a link among them is judged by the root's rule, not by the
  // directory it sits in.
  for (size_t i = 0; i < count; ++i) {
    std::string entry = FindEntry(root.List(dir.get(), relative), path[i]);
    if (entry.empty()) return kDosPathNotFound;
    relative += (relative.empty() ? "" : "/") + entry;
    dir = HostFd(root.OpenBeneath(relative, O_RDONLY | O_DIRECTORY));
    if (!dir) return HostError(errno, kDosPathNotFound);
  }
  return 0;
}

}  // namespace

DosPath ResolveDosName(const DosRoot& root, const std::string& name, const std::vector<std::string>& cwd) {
  DosPath result;
  auto fail = [&](std::uint16_t error) {
    result.error = error;
    result.dir.Reset();
    return std::move(result);
  };
  ParsedName parsed = ParseDosName(root, name, cwd, false);
  if (parsed.error != 0) return fail(parsed.error);
  std::vector<std::string>& path = parsed.path;
  bool lastBad = parsed.lastError != 0;
  if (path.empty() && !lastBad) {
    // The root directory itself.
    result.directory = true;
    result.exists = true;
    result.root = true;
    return fail(kDosAccessDenied);
  }
  for (size_t i = 0; i < path.size(); ++i) result.dosName += (i ? "\\" : "") + path[i];

  bool refused = false;
  if (!lastBad && DeviceName(path.back(), result.device, refused)) {
    if (refused) {
      result.device = DosDevice::None;
      return fail(kDosAccessDenied);
    }
    return result;
  }

  std::string relative;
  size_t dirs = lastBad ? path.size() : path.size() - 1;
  if (std::uint16_t error = OpenDosDirs(root, path, dirs, result.dir, relative)) return fail(error);
  std::vector<DosEntry> entries = root.List(result.dir.get(), relative);
  std::string entry = lastBad ? "" : FindEntry(entries, path.back());
  if (entry.empty()) {
    // The host may have the name under one DOS cannot write.
    std::string wanted = Upper(parsed.rawLast);
    for (const DosEntry& e : entries) {
      if (Upper(e.host) == wanted) {
        result.hostHint = e.host;
        result.dosHint = e.dos;
        break;
      }
    }
  }
  if (lastBad) return fail(parsed.lastError);
  result.exists = !entry.empty();
  result.entry = result.exists ? entry : Lower(path.back());
  result.relative = (relative.empty() ? "" : relative + "/") + result.entry;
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

DosSearchPath ResolveDosPattern(const DosRoot& root, const std::string& name, const std::vector<std::string>& cwd) {
  DosSearchPath result;
  ParsedName parsed = ParseDosName(root, name, cwd, true);
  if (parsed.error == 0 && parsed.path.size() == cwd.size() && parsed.rawLast.empty()) parsed.error = kDosFileNotFound;
  if (parsed.error != 0) {
    result.error = parsed.error;
    return result;
  }
  result.pattern = parsed.path.back();
  parsed.path.pop_back();
  result.dirs = parsed.path;
  result.error = OpenDosDirs(root, parsed.path, parsed.path.size(), result.dir, result.relative);
  return result;
}

namespace {

// A name in the 8 + 3 form that DOS compares.
std::string Spread(const std::string& name) {
  if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
  size_t dot = name.find('.');
  auto part = [](const std::string& s, size_t width) {
    std::string out;
    for (char c : s) {
      if (out.size() == width) break;
      if (c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out += c;
    }
    out.append(width - out.size(), ' ');
    return out;
  };
  return part(name.substr(0, dot), 8) + part(dot == std::string::npos ? "" : name.substr(dot + 1), 3);
}

}  // namespace

bool DosNameMatches(const std::string& pattern, const std::string& name) {
  std::string p = Spread(Upper(pattern)), n = Spread(Upper(name));
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::uint16_t OpenDosFile(const DosRoot& root, const DosPath& p, int access, bool create, int& fd, bool onlyNew) {
  fd = -1;
  if (p.directory) return kDosAccessDenied;
  if (onlyNew && p.exists) return kDosFileExists;
  if (!create && !p.exists) return kDosFileNotFound;
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // O_NONBLOCK: opening a FIFO waits for the other end without it (a
  // creat too: O_CREAT|O_TRUNC of an existing FIFO opens it); whatever is
  // not a regular file is refused below before anything waits on it.
  int flags = kFlags[access] | O_NONBLOCK | O_NOCTTY;
  if (p.exists && (access != 0 || create)) {
    // A read-only file (no write permission for its owner) is not opened
    // to write or emptied, whoever runs vktrun.
    HostFd target(root.OpenBeneath(p.relative, O_PATH));
    struct stat st;
    if (target && fstat(target.get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
      return kDosAccessDenied;
  }
  if (create) flags |= onlyNew ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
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
  // Read-only is the owner's write permission, also for a user whom the
  // host lets write anything (root), as DOS's read-only bit is for all.
  struct stat st;
  if (fstat(target.get(), &st) != 0) return HostError(errno, kDosFileNotFound);
  if ((st.st_mode & S_IWUSR) == 0) return kDosAccessDenied;
  // The name goes from the directory opened beneath the root; unlinkat
  // never follows the entry, and a directory swapped in fails (EISDIR).
  if (unlinkat(p.dir.get(), p.entry.c_str(), 0) != 0) return HostError(errno, kDosFileNotFound);
  return 0;
}

}  // namespace vktrun
