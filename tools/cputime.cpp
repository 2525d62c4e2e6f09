// One run of a command, measured for the benchmark (tools/bench.sh):
//
//   cputime LIMIT COMMAND...
//
// prints "SECONDS PEAK_KB STATUS": the command's CPU time (user + system, to
// the microsecond, where /usr/bin/time rounds to hundredths: coarse for a
// compilation of 0.08 s), its peak memory and its exit status; 124 when it
// ran over LIMIT seconds and was killed.  Its output is discarded.  A small
// program of its own, so that the peak is the command's and not that of a
// large parent it was forked from.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
volatile sig_atomic_t timedOut = 0;
pid_t child = -1;

void Stop(int) {
  timedOut = 1;
  if (child > 0) kill(child, SIGKILL);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cputime LIMIT COMMAND...\n");
    return 2;
  }
  double limit = std::atof(argv[1]);
  child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  struct sigaction sa = {};
  sa.sa_handler = Stop;
  sigaction(SIGALRM, &sa, nullptr);
  itimerval timer = {};
  timer.it_value.tv_sec = static_cast<time_t>(limit);
  timer.it_value.tv_usec = static_cast<suseconds_t>((limit - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
  setitimer(ITIMER_REAL, &timer, nullptr);
  int status = 0;
  rusage usage = {};
  while (wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 2;
  int code = timedOut ? 124 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.4f %ld %d\n", seconds, usage.ru_maxrss, code);
  return 0;
}
