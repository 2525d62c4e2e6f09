#include "run/host/scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vktrun {
namespace {

namespace fs = std::filesystem;

// Scratch directories are named vktrun-<pid>-XXXXXX after the process that
// made them: a run killed by SIGKILL (or a crash) has no chance to remove
// its own, and a later run removes it once that process is gone.  A kept
// directory is renamed vktrun-kept-<pid>-XXXXXX, which no run removes.
constexpr const char* kScratchPrefix = "vktrun-";
constexpr const char* kKeptPrefix = "vktrun-kept-";

// The process that made the scratch directory `name`, or 0 when the name
// is not one of ours ("vktrun-" digits "-" six letters or digits).
pid_t ScratchOwner(const std::string& name) {
  const std::size_t prefix = std::strlen(kScratchPrefix);
  if (name.rfind(kScratchPrefix, 0) != 0) return 0;
  std::size_t dash = name.find('-', prefix);
  if (dash == std::string::npos || dash == prefix || dash - prefix > 9 || name.size() != dash + 7) return 0;
  for (std::size_t i = prefix; i < dash; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
  for (std::size_t i = dash + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
  return static_cast<pid_t>(std::stol(name.substr(prefix, dash - prefix)));
}

}  // namespace

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

void RemoveAbandonedScratch(const std::string& root) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    std::string name = entry.path().filename().string();
    pid_t owner = ScratchOwner(name);
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

Scratch::Scratch() {
  std::string pattern = TempRoot() + "/" + kScratchPrefix + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

Scratch::~Scratch() {
  if (path_.empty()) return;
  if (keep_) {
    fs::path p = path_;
    std::string rest = p.filename().string().substr(std::strlen(kScratchPrefix));
    std::string kept = (p.parent_path() / (kKeptPrefix + rest)).string();
    if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) path_ = kept;
    std::fprintf(stderr, "vktrun: the files are kept in %s\n", path_.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

}  // namespace vktrun
