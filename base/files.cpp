#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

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

namespace {
// The output file open for rewriting, for the stop handler (-1: none).
std::atomic<int> RewrittenFile{-1};

void CutAndStop(int signal) {
  int fd = RewrittenFile.load();
  if (fd >= 0) {
    off_t end = lseek(fd, 0, SEEK_CUR);
    // A failure here has nobody left to tell.
    if (end >= 0 && ftruncate(fd, end) != 0) {
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
}  // namespace

std::FILE* OpenOutputFile(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    close(fd);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  RewrittenFile.store(fd);
  return f;
}

bool CloseOutputFile(std::FILE* file) {
  bool ok = std::fflush(file) == 0;
  int fd = fileno(file);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    off_t end = ftello(file);
    ok = end >= 0 && ftruncate(fd, end) == 0 && ok;
  }
  RewrittenFile.compare_exchange_strong(fd, -1);
  return std::fclose(file) == 0 && ok;
}

void CutOutputOnStop() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction action = {};
    action.sa_handler = CutAndStop;
    sigemptyset(&action.sa_mask);
    // A signal that the caller chose to ignore stays ignored.
    struct sigaction old = {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}
