#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::FILE* OpenOutputFile(const std::string& hostPath) {
  std::FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool CloseOutputFile(std::FILE* file) {
  bool ok = std::fflush(file) == 0;
  return std::fclose(file) == 0 && ok;
}
