#include "base/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <utility>

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

TFileParts SplitFileName(std::string_view arg, const char* defaultExt) {
  TFileParts p;
  p.ext = defaultExt;
  std::size_t start = 0;
  for (std::size_t i = 0; i < arg.size(); ++i)
    if (IsSeparator(arg[i])) start = i + 1;
  p.dir = arg.substr(0, start);
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = start; i < arg.size() && dot == std::string_view::npos; ++i)
    if (arg[i] == '.') dot = i;
  p.base = arg.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
  if (dot != std::string_view::npos) p.ext = arg.substr(dot + 1);
  return p;
}

std::string HostPath(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::FILE* OpenSourceFile(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Reads of a regular file never wait; the flag only kept open() from
  // waiting for a FIFO's writer.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}

TFileId FileIdOf(std::FILE* file) {
  struct stat st;
  if (file == nullptr || fstat(fileno(file), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

TFileId FileIdOf(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

std::FILE* OpenRegularFile(const std::string& hostPath, bool readBack) {
  // Not emptied before it is known to be a regular file; a FIFO is opened
  // without waiting for its other end.
  int fd = open(hostPath.c_str(), (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, readBack ? "w+b" : "wb");
  if (f == nullptr) close(fd);
  return f;
}

namespace {
// The name of the temporary output being written, for the stop handler;
// nullptr when there is none or it is anonymous (the system deletes it).
std::atomic<const char*> TemporaryOutput{nullptr};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void DiscardAndStop(int signal) {
  // Only async-signal-safe calls here; a failure has nobody left to tell.
  const char* name = TemporaryOutput.load();
  if (name != nullptr) unlink(name);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Holds the stop signals back while a temporary's name comes or goes
// together with the handler's note of it: a stop in between would leave the
// name behind, or delete a file that is no longer the temporary.  A signal
// that came meanwhile is handled when they are let through again.
class TStopsHeld {
 public:
  TStopsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~TStopsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  TStopsHeld(const TStopsHeld&) = delete;
  TStopsHeld& operator=(const TStopsHeld&) = delete;

 private:
  sigset_t old_;
};

// Up to and including the last slash; empty for a name in the current
// directory.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that a name leads to: the name itself, or where its symbolic
// links lead (a link to a missing file leads to the name to be made there).
// False for a loop of links or a link that cannot be read.
bool FollowLinks(std::string path, std::string& target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = std::move(path);
      return true;
    }
    std::string link(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    // A link that grew since lstat is read on the next hop.
    if (n <= 0) return false;
    if (static_cast<std::size_t>(n) == link.size()) continue;
    link.resize(static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : DirectoryOf(path) + link;
  }
  return false;
}

// A new name beside `target` for its temporary: hidden, and unlikely to be
// taken (by the process, the compilation's place in memory, the time and
// the attempt; the caller creates it exclusively and tries again when it is
// taken); within the length of a name.
std::string TemporaryName(const TOutputPlace& place, int attempt) {
  const std::string& target = place.target;
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t mix = (static_cast<std::uint64_t>(getpid()) << 40) ^
                      (reinterpret_cast<std::uintptr_t>(&place) * 0x9E3779B97F4A7C15ull) ^
                      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                      (static_cast<std::uint64_t>(attempt) << 56);
  char suffix[18];
  std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(mix));
  std::string dir = DirectoryOf(target);
  std::string base = target.substr(dir.size()).substr(0, NAME_MAX - 1 - (sizeof suffix - 1));
  return dir + "." + base + suffix;
}

// Deletes the name of an output's temporary, if it has one, and forgets
// the output.
void DropTemporary(TOutputPlace& place) {
  if (!place.tempName.empty()) {
    TStopsHeld held;
    unlink(place.tempName.c_str());
    const char* mine = place.tempName.c_str();
    TemporaryOutput.compare_exchange_strong(mine, nullptr);
  }
  place = TOutputPlace{};
}

// The name by which an anonymous file open as `fd` can be linked in.
std::string OpenFileName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
}  // namespace

std::FILE* OpenOutputFile(const std::string& hostPath, TOutputPlace& place) {
  place = TOutputPlace{};
  if (!FollowLinks(hostPath, place.target)) return nullptr;
  struct stat st;
  if (stat(place.target.c_str(), &st) == 0) {
    // A file its owner made read-only stays as it is, as it did when the
    // output was written in place.
    if (!S_ISREG(st.st_mode) || access(place.target.c_str(), W_OK) != 0) return nullptr;
    place.old = {st.st_dev, st.st_ino, true};
  } else if (errno != ENOENT) {
    return nullptr;
  }
  std::string dir = DirectoryOf(place.target);
  // An anonymous file needs nothing deleted after a stop of any kind; it is
  // linked in when closed, through its name under /proc.
  int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0 && access(OpenFileName(fd).c_str(), F_OK) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    TStopsHeld held;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      place.tempName = TemporaryName(place, attempt);
      fd = open(place.tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      place = TOutputPlace{};
      return nullptr;
    }
    TemporaryOutput.store(place.tempName.c_str());
  }
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    close(fd);
    DropTemporary(place);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool CloseOutputFile(std::FILE* file, TOutputPlace& place) {
  bool ok = std::fflush(file) == 0 && !std::ferror(file);
  if (!place.target.empty()) {
    // The stop signals wait until the new file has its name: a stop during
    // the closing finds the old file or the new one there, and no
    // temporary.
    TStopsHeld held;
    if (place.tempName.empty()) {
      std::string self = OpenFileName(fileno(file));
      for (int attempt = 0; attempt < 100; ++attempt) {
        place.tempName = TemporaryName(place, attempt);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, place.tempName.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        bool taken = errno == EEXIST;
        place.tempName.clear();
        if (!taken) break;
      }
      if (place.tempName.empty()) ok = false;
    }
    if (!place.tempName.empty()) {
      if (std::rename(place.tempName.c_str(), place.target.c_str()) != 0) {
        ok = false;
        unlink(place.tempName.c_str());
      }
      const char* mine = place.tempName.c_str();
      TemporaryOutput.compare_exchange_strong(mine, nullptr);
    }
  }
  place = TOutputPlace{};
  return std::fclose(file) == 0 && ok;
}

void DiscardOutputFile(std::FILE* file, TOutputPlace& place) {
  DropTemporary(place);
  std::fclose(file);
}

void DiscardOutputOnStop() {
  for (int signal : kStopSignals) {
    struct sigaction action = {};
    action.sa_handler = DiscardAndStop;
    sigemptyset(&action.sa_mask);
    // A signal that the caller chose to ignore stays ignored.
    struct sigaction old = {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}
