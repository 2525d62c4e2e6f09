/*
 * Writes a built image to the path given with -o without ever leaving a half-written target. It
 * first refuses a target that is one of the files the build read, that is not a regular file, or
 * that is read-only. It then writes the bytes to a hidden temporary file beside the target, gives
 * it the target's mode, and renames it over the target.
 */
#include "run/build/comfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "run/host/status.h"

namespace vktrun {

namespace fs = std::filesystem;

int WriteComFile(const std::string& path, const std::string& bytes, const std::vector<std::string>& read) {
  auto refuse = [&path](const std::string& why) {
    std::fprintf(stderr, "vktrun: -o %s: %s\n", path.c_str(), why.c_str());
    return kStatusBuildFailed;
  };
  std::string target = path;
  struct stat existing;
  bool exists = stat(path.c_str(), &existing) == 0;
  if (exists) {
    TFileId id = FileIdOf(path);
    // The comparison is by file identity rather than by name, so another spelling of a source's
    // path is still refused.
    for (const auto& file : read)
      if (FileIdOf(file) == id)
        return refuse("that is " + file + ", which the program is built from; name another file");
    if (!S_ISREG(existing.st_mode))
      return refuse("exists and is not a regular file (a directory, a device or a FIFO); name another file");
    if ((existing.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
      return refuse("the file is read-only; make it writable (chmod u+w) or name another file");
    std::error_code ec;
    // With symbolic links resolved, the rename replaces the file a link points to and leaves the
    // link itself in place.
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  fs::path where = fs::path(target).parent_path();
  // For example, out/prog.com gets out/.prog.com.vktrun-XXXXXX. The same directory keeps the
  // rename on one file system.
  std::string pattern = (where.empty() ? std::string(".") : where.string()) + "/." +
                        fs::path(target).filename().string() + ".vktrun-XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back(0);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  int err = errno;
  bool ok = fd >= 0;
  if (ok) {
    // The mode the target has, or that a new file gets.
    mode_t mask = umask(0);
    umask(mask);
    ok = fchmod(fd, exists ? (existing.st_mode & 0777) : (0666 & ~mask)) == 0;
    // The write is retried on EINTR and resumes after a partial write.
    for (std::size_t put = 0; ok && put < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) put += static_cast<std::size_t>(n);
    }
    if (!ok) err = errno;
    // Close can report a write error that was deferred.
    if (close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (ok && std::rename(temp.data(), target.c_str()) != 0) {
      ok = false;
      err = errno;
    }
    // On any failure the temporary file is removed and the target stays as it was.
    if (!ok) unlink(temp.data());
  }
  if (!ok) {
    std::fprintf(stderr, "vktrun: cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return kStatusBuildFailed;
  }
  return 0;
}

}  // namespace vktrun
