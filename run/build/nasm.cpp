/*
 * Runs nasm as a child process and rewrites its messages so they name source lines. The child's
 * stdout and stderr both go to the log, its stdin is /dev/null, and it runs in the scratch
 * directory. A stop signal can reach the child while it runs.
 */
#include "run/build/nasm.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "run/host/stopsignal.h"

extern "C" char** environ;

namespace vktrun {

int RunNasm(const std::string& dir, const std::string& source, const std::string& image, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The dup2 must follow the open of descriptor 1, so that stderr also goes to the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The map file is named relative to the scratch directory.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // NASM prepends the -I text to include names as it stands, so the slash is needed.
  std::string include = dir + "/";
  std::vector<std::string> args = {"nasm", "-f", "bin", "-I", include, "-o", image, source};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, "nasm", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawnp returns its error instead of setting errno, so the error is copied into errno
    // for the caller.
    errno = rc;
    return -1;
  }
  SetStoppableChild(pid);
  // A stop signal that arrived before the child was registered is passed on here.
  if (StopSignal() != 0) kill(pid, StopSignal());
  int status = 0;
  // An interrupted wait is retried.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  SetStoppableChild(0);
  // A child killed by a signal counts as status 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::string PlaceNasmMessages(const std::string& messages, const std::string& asmName, const LineMap& lines) {
  std::string out;
  std::istringstream in(messages);
  std::string l;
  const std::string prefix = asmName + ":";
  while (std::getline(in, l)) {
    if (l.rfind(prefix, 0) == 0) {
      std::size_t e = prefix.size();
      while (e < l.size() && std::isdigit(static_cast<unsigned char>(l[e]))) ++e;
      const SourcePlace* p =
          e > prefix.size() && e < l.size() && l[e] == ':' ? lines.PlaceOfLine(std::atoi(l.c_str() + prefix.size()))
                                                            : nullptr;
      if (p != nullptr) l = LineMap::FileLine(*p) + l.substr(e) + " (" + l.substr(0, e) + ")";
    }
    out += l + "\n";
  }
  return out;
}

}  // namespace vktrun
