// Checks vktrun against a real DOS: every program is built with `vktrun -o`
// into a .COM file and into a .EXE file, all of them run in one headless
// DOSBox session, each with the standard input and arguments its comment
// lines give (rundirectives.h), and each one's standard output and exit
// status must be what vktrun gives; one with SCREEN lines leaves its text
// screen too, which a small .COM (SCREEN.COM) run right after it copies
// from B800h to a file, to be the same as vktrun's --screen and
// --screen-attrs files.  A program that vktrun refuses as a .COM
// (it does not fit in one segment) and whose EXE-STDOUT and EXE-EXIT lines
// say what its .EXE form gives runs as .EXE alone, against those; one with a
// NOT-AS-EXE line (it needs CS = DS) runs as .COM alone.  One with a
// HOST-CLOCK line runs on the host's clock under vktrun too (without
// --fixed-clock): each date and time it prints (Y-M-D H:M:S) must lie
// within a minute of the host's clock while it ran, under vktrun and under
// DOS, and the rest of its output be the same.
//
// Programs that vktrun ends with one of its own diagnostics (248-250,
// 252-254) are skipped: under DOS they hang or go on.  So are programs that do not
// build (status 1 or 2).  A division by zero is compared: the start-up's
// handler gives 251 under DOS too.
//
// argv[0] is the one intended difference: DOS reports the path of the
// file it ran (C:\P001.COM, C:\P001.EXE), vktrun the path of a file
// named as the program (C:\WORDCOUNT.COM, or .EXE for the form it ran);
// DOS's is put back to vktrun's
// before the outputs are compared.
//
// doscheck [--timeout=SECONDS] VKTRUN DEPS-SCRIPT PROGRAM...
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/cp866.h"
#include "tests/rundirectives.h"

extern "C" char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kSkipped = 77;  // CTest's mark for a test that could not run

std::string ReadFile(const fs::path& p) { return testfile::ReadFile(p.string()); }

bool WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return cp866::ToUtf8(out);
}

struct Spawn {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // empty: ours
  std::string in = "/dev/null", out = "/dev/null", err = "/dev/null";
};

pid_t Start(const Spawn& s) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, s.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = s.argv, env = s.env;
  std::vector<char*> cargv, cenv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), env.empty() ? environ : cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit status, 128 + signal when killed, -1 when it could not start.
int Wait(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Run(const Spawn& s) { return Wait(Start(s)); }

// Where a program of that name would be found on PATH, or "".
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// The program's path as vktrun gives it in argv[0]: a file of the form it
// runs (COM, EXE).
std::string VktrunPath(const fs::path& file, const std::string& extension) {
  std::string last = file.filename().string();
  std::string name = last.substr(0, last.find('.'));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "C:\\" + name + "." + extension;
}

// The command tail as vktrun builds it, for a batch file line: `%` doubled.
// False when DOS's command line cannot carry the arguments.
bool BatchArguments(const std::vector<std::string>& args, std::string& line) {
  for (const auto& a : args) {
    if (a.find_first_of("\"<>|\r\n") != std::string::npos) return false;
    line += ' ';
    std::string text;
    for (char c : a) text += c == '%' ? std::string("%%") : std::string(1, c);
    line += a.empty() || a.find_first_of(" \t") != std::string::npos ? '"' + text + '"' : text;
  }
  return true;
}

// One DOS program built from a source: its .COM or its .EXE form.
struct Form {
  std::string extension;  // COM, EXE
  std::string key;        // the name of its status and output: P001, P001E
  int status = 0;         // what it must give
  std::string out;
};

struct Program {
  fs::path file;
  std::string name;  // P001 ...
  RunDirectives d;
  std::string skip;  // why it is not run under DOS
  int status = 0;    // vktrun's
  std::string out;   // vktrun's
  std::string screen, attrs;  // vktrun's final screen, for SCREEN lines
  std::vector<Form> forms;
  bool exeOnly = false;  // too big for the .COM form: vktrun ran it as .EXE
  time_t ranFrom = 0, ranTo = 0;  // when vktrun ran it, for HOST-CLOCK
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// HOST-CLOCK: replaces each date and time stamp (Y-M-D H:M:S) of `out`
// with <clock>, and says in `problems` of each one that is not within a
// minute of the host's local clock between `from` and `to`.
std::string ClockStamps(const std::string& out, time_t from, time_t to, const std::string& who,
                        std::vector<std::string>& problems) {
  static const std::regex kStamp(R"((\d{4})-(\d{1,2})-(\d{1,2}) (\d{1,2}):(\d{1,2}):(\d{1,2}))");
  std::string rest;
  auto last = out.cbegin();
  for (std::sregex_iterator it(out.begin(), out.end(), kStamp), end; it != end; ++it) {
    const std::smatch& m = *it;
    struct tm t {};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    t.tm_isdst = -1;
    time_t when = mktime(&t);
    if (when < from - 60 || when > to + 60)
      problems.push_back(who + " says " + m.str() + ", not within a minute of the host's clock while it ran");
    rest.append(last, m[0].first);
    rest += "<clock>";
    last = m[0].second;
  }
  rest.append(last, out.cend());
  return rest;
}

}  // namespace

int main(int argc, char** argv) {
  int timeout = 90;
  int first = 1;
  if (argc > 1 && std::strncmp(argv[1], "--timeout=", 10) == 0) {
    timeout = std::atoi(argv[1] + 10);
    first = 2;
  }
  if (argc - first < 3 || timeout <= 0) {
    std::cerr << "usage: doscheck [--timeout=SECONDS] VKTRUN DEPS-SCRIPT PROGRAM...\n";
    return 2;
  }
  std::string vktrun = fs::absolute(argv[first]).string();
  std::string deps = argv[first + 1];

  std::string dosbox = FindOnPath("dosbox");
  if (dosbox.empty()) {
    std::cerr << "doscheck: DOSBox is missing; asking the dependency script for it\n";
    Run({{"bash", deps, "dosbox"}, {}, "/dev/null", "/dev/stderr", "/dev/stderr"});
    dosbox = FindOnPath("dosbox");
    if (dosbox.empty()) {
      std::cerr << "doscheck: DOSBox is not installed (Debian package dosbox); the check did not run\n";
      return kSkipped;
    }
  }

  char dirTemplate[] = "/tmp/doscheck-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    std::perror("doscheck: mkdtemp");
    return 2;
  }
  fs::path dir = dirTemplate, drive = dir / "c", work = dir / "work";
  fs::create_directories(drive);
  fs::create_directories(work);
  fs::create_directories(dir / "home");
  // vktrun keeps its scratch files after a failed build; they go with ours.
  std::vector<std::string> env = {"TMPDIR=" + work.string()};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);

  std::vector<Program> programs;
  std::string batch = "@echo off\r\n";
  for (int i = first + 2; i < argc; ++i) {
    Program p;
    p.file = fs::absolute(argv[i]);
    char name[16];
    std::snprintf(name, sizeof name, "P%03d", static_cast<int>(programs.size()) + 1);
    p.name = name;
    p.d = ReadRunDirectives(p.file);
    fs::path in = work / (p.name + ".in"), out = work / (p.name + ".out");
    WriteFile(in, p.d.input);

    std::vector<std::string> cmd = {vktrun}, build = {vktrun};
    for (auto& o : p.d.options) {
      if (p.d.hostClock && o == "--fixed-clock") continue;
      cmd.push_back(o);
      if (o.rfind("--limit", 0) != 0) build.push_back(o);
    }
    if (p.d.isAsm) {
      cmd.push_back("--asm");
      build.push_back("--asm");
    }
    fs::path screenFile = work / (p.name + ".scr"), attrsFile = work / (p.name + ".atr");
    if (p.d.screen) {
      cmd.push_back("--screen=" + screenFile.string());
      cmd.push_back("--screen-attrs=" + attrsFile.string());
    }
    cmd.push_back(p.file.string());
    for (auto& a : p.d.args) cmd.push_back(a);
    // A program with fixtures runs in a directory of its own that holds
    // them, under vktrun as under DOS (a drive of its own for each form).
    fs::path runDir = work / (p.name + ".run");
    std::string fixtureError;
    p.ranFrom = time(nullptr);
    if (!p.d.fixtures.empty()) {
      std::error_code ec;
      fs::path back = fs::current_path(ec);
      fs::create_directories(runDir, ec);
      if (!MakeFixtures(runDir, p.d.fixtures, fixtureError) || chdir(runDir.c_str()) != 0) {
        std::cout << "FAIL " << p.file.string() << ": " << fixtureError << "\n";
        p.skip = "-";
        programs.push_back(p);
        continue;
      }
      p.status = Run({cmd, env, in.string(), out.string(), "/dev/null"});
      if (chdir(back.c_str()) != 0) std::perror("doscheck: chdir");
    } else {
      p.status = Run({cmd, env, in.string(), out.string(), "/dev/null"});
    }
    p.ranTo = time(nullptr);
    p.out = ReadFile(out);
    p.screen = ReadFile(screenFile);
    p.attrs = ReadFile(attrsFile);

    std::string tail;
    bool exeOnly = p.d.exeExpected && p.status == 2;
    if (p.d.exeExpected && !exeOnly) {
      // The EXE lines stand for what vktrun cannot show; once it runs the
      // program they are stale.
      std::cout << "FAIL " << p.file.string() << ": has EXE-STDOUT or EXE-EXIT lines, but vktrun runs it (status "
                << p.status << "); its STDOUT and EXIT lines say what it gives\n";
      p.skip = "-";
    } else if (!p.d.notUnderDos.empty()) {
      p.skip = "vktrun only: " + p.d.notUnderDos;
    } else if ((p.status == 1 || p.status == 2) && !exeOnly) {
      p.skip = "does not build (vktrun status " + std::to_string(p.status) + ")";
    } else if (p.status == 248 || p.status == 249 || p.status == 250 || (p.status >= 252 && p.status <= 254)) {
      p.skip = "vktrun's own diagnostic " + std::to_string(p.status) + " (under DOS it hangs or goes on)";
    } else if (!BatchArguments(p.d.args, tail)) {
      p.skip = "its arguments do not fit on a DOS command line";
    } else if (exeOnly) {
      p.forms.push_back({"EXE", p.name + "E", p.d.exeExit, p.d.exeOut});
    } else {
      p.forms.push_back({"COM", p.name, p.status, p.out});
      if (p.d.notAsExe.empty()) p.forms.push_back({"EXE", p.name + "E", p.status, p.out});
    }
    // The forms are built side by side.
    std::vector<pid_t> builds;
    for (const Form& f : p.forms) {
      std::vector<std::string> form = build;
      form.push_back("-o");
      form.push_back((drive / (p.name + "." + f.extension)).string());
      form.push_back(p.file.string());
      builds.push_back(Start({form, env, "/dev/null", "/dev/null", (work / (f.key + ".build")).string()}));
    }
    std::vector<Form> built;
    for (std::size_t k = 0; k < p.forms.size(); ++k) {
      const Form& f = p.forms[k];
      int rc = Wait(builds[k]);
      std::string log = ReadFile(work / (f.key + ".build"));
      // A program that does not fit in one segment has no .COM form:
      // vktrun ran its .EXE form.
      if (rc == 2 && f.extension == "COM" && p.forms.size() == 2 &&
          log.find("do not fit in 64 KB") != std::string::npos) {
        p.exeOnly = true;
        continue;
      }
      built.push_back(f);
      if (rc != 0) {
        std::cout << "FAIL " << p.file.string() << ": vktrun -o " << p.name << "." << f.extension << " ended with "
                  << rc << ":\n"
                  << log;
        p.skip = "-";
      }
    }
    p.forms = built;
    if (p.skip.empty()) {
      WriteFile(drive / (p.name + ".IN"), p.d.input);
      for (const Form& f : p.forms) {
        std::string run = p.name + "." + f.extension + tail + " <" + p.name + ".IN >" + f.key + ".OUT\r\n";
        if (!p.d.fixtures.empty()) {
          fs::path own = dir / ("d" + f.key);
          std::error_code ec;
          fs::create_directories(own, ec);
          std::string fixtureError;
          if (!MakeFixtures(own, p.d.fixtures, fixtureError)) std::cout << "doscheck: " << fixtureError << "\n";
          batch += "mount d \"" + own.string() + "\"\r\nd:\r\nC:\\" + p.name + "." + f.extension + tail + " <C:\\" +
                   p.name + ".IN >C:\\" + f.key + ".OUT\r\n";
        } else {
          batch += run;
        }
        // IF ERRORLEVEL n holds for every status from n on, so the last
        // true one of the chain is the status.
        batch += "set S=0\r\n";
        for (int s = 1; s <= 255; ++s)
          batch += "if errorlevel " + std::to_string(s) + " set S=" + std::to_string(s) + "\r\n";
        // The screen the program left, before anything else writes on it.
        if (p.d.screen) batch += "C:\\SCREEN.COM >C:\\" + f.key + ".SCR\r\n";
        if (!p.d.fixtures.empty()) batch += "c:\r\nmount -u d\r\n";
        batch += "echo " + f.key + " %S%>>STATUS.TXT\r\n";
      }
    }
    programs.push_back(p);
  }
  WriteFile(drive / "RUN.BAT", batch);
  // SCREEN.COM writes the 80x25 text screen, video memory from B800:0000,
  // to its standard output.
  WriteFile(work / "screen.asm",
            "org 100h\n"
            "push ds\nmov ax,0b800h\nmov ds,ax\nmov ah,40h\nmov bx,1\nmov cx,4000\nxor dx,dx\nint 21h\n"
            "pop ds\nmov ax,4c00h\nint 21h\n");
  if (Run({{"nasm", "-f", "bin", "-o", (drive / "SCREEN.COM").string(), (work / "screen.asm").string()}, {}, "/dev/null",
           (work / "screen.log").string(), (work / "screen.log").string()}) != 0) {
    std::cerr << "doscheck: cannot assemble the screen dump with nasm:\n" << ReadFile(work / "screen.log");
    fs::remove_all(dir);
    return 2;
  }
  std::string conf =
      "[sdl]\noutput=surface\n"
      "[dosbox]\nmemsize=16\n"
      "[cpu]\ncore=auto\ncycles=max\n"
      "[mixer]\nnosound=true\n"
      "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
      "[midi]\nmpu401=none\nmididevice=none\n"
      "[autoexec]\n"
      "mount c \"" + drive.string() + "\"\n"
      "c:\ncall RUN.BAT\nexit\n";
  WriteFile(dir / "dosbox.conf", conf);

  // Headless: SDL's dummy drivers; HOME is ours, so DOSBox writes its
  // settings there and not into the user's.
  std::vector<std::string> dosEnv = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + (dir / "home").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    if (v.rfind("SDL_VIDEODRIVER=", 0) != 0 && v.rfind("SDL_AUDIODRIVER=", 0) != 0 && v.rfind("HOME=", 0) != 0)
      dosEnv.push_back(v);
  }
  std::string log = (dir / "dosbox.log").string();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  time_t dosFrom = time(nullptr);
  pid_t pid = Start({{dosbox, "-conf", (dir / "dosbox.conf").string(), "-exit"}, dosEnv, "/dev/null", log, log});
  if (pid < 0) {
    std::cerr << "doscheck: cannot start " << dosbox << "\n";
    fs::remove_all(dir);
    return 2;
  }
  // DOSBox's own status is always 0; what counts is STATUS.TXT.  A session
  // that hangs is stopped with SIGTERM, which keeps what was written so far;
  // one that does not stop then is killed.
  bool stopped = false;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      if (stopped) {
        kill(pid, SIGKILL);
        Wait(pid);
        break;
      }
      kill(pid, SIGTERM);
      stopped = true;
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  time_t dosTo = time(nullptr);
  if (stopped) std::cerr << "doscheck: DOSBox did not finish within " << timeout << " seconds and was stopped\n";

  std::map<std::string, int> dosStatus;
  {
    std::istringstream in(ReadFile(drive / "STATUS.TXT"));
    std::string n;
    int s;
    while (in >> n >> s) dosStatus[n] = s;
  }

  int passed = 0, failed = 0, skipped = 0;
  for (const auto& p : programs) {
    std::error_code ec;
    std::string shown = fs::relative(p.file, fs::current_path(ec), ec).string();
    if (ec || shown.empty()) shown = p.file.string();
    if (p.skip == "-") {
      ++failed;
      continue;
    }
    if (!p.skip.empty()) {
      std::cout << "SKIP " << shown << ": " << p.skip << "\n";
      ++skipped;
      continue;
    }
    for (const Form& f : p.forms) {
      std::vector<std::string> problems;
      // What the program must give: vktrun's, or for a .EXE form alone the
      // file's EXE lines.
      std::string whose = f.key == p.name || p.status != 2 ? "vktrun" : "its EXE lines";
      std::string program = p.name + "." + f.extension;
      auto it = dosStatus.find(f.key);
      if (it == dosStatus.end()) {
        problems.push_back(stopped ? "no exit status from DOS: DOSBox was stopped before the program ended"
                                   : "no exit status from DOS: the session ended without it");
      } else {
        std::string ran = f.extension == "EXE" && (p.exeOnly || p.status == 2) ? "EXE" : "COM";
        std::string out = Replace(ReadFile(drive / (f.key + ".OUT")), "C:\\" + program, VktrunPath(p.file, ran));
        std::string expected = f.out;
        if (p.d.hostClock) {
          out = ClockStamps(out, dosFrom, dosTo, "DOS", problems);
          expected = ClockStamps(expected, p.ranFrom, p.ranTo, whose, problems);
        }
        if (it->second != f.status)
          problems.push_back("exit status " + std::to_string(it->second) + " under DOS, " + std::to_string(f.status) +
                             " by " + whose);
        if (out != expected)
          problems.push_back("standard output differs\n--- " + whose + ":\n" + Visible(expected) + "\n--- DOS:\n" +
                             Visible(out));
        // The final screen, as vktrun's --screen and --screen-attrs give it.
        if (p.d.screen) {
          std::string text, attrs;
          ScreenFiles(ReadFile(drive / (f.key + ".SCR")), 80, text, attrs);
          if (text != p.screen)
            problems.push_back("the screen differs\n--- vktrun:\n" + cp866::ToUtf8(p.screen) + "--- DOS:\n" +
                               cp866::ToUtf8(text));
          if (attrs != p.attrs)
            problems.push_back("the screen's attributes differ\n--- vktrun:\n" + p.attrs + "--- DOS:\n" + attrs);
        }
        // The files the program left: the same names (DOS shows them in
        // upper case) with the same contents.
        if (!p.d.fixtures.empty()) {
          fs::path mine = work / (p.name + ".run"), own = dir / ("d" + f.key);
          std::set<std::string> a = TreeOf(mine, true), b = TreeOf(own, true);
          if (a != b) {
            std::string m = "the files left differ\n--- vktrun:";
            for (auto& x : a) m += " " + x;
            m += "\n--- DOS:";
            for (auto& x : b) m += " " + x;
            problems.push_back(m);
          } else {
            std::map<std::string, std::string> contents;
            for (const auto& e : fs::recursive_directory_iterator(mine)) {
              if (!e.is_regular_file()) continue;
              std::string rel = e.path().lexically_relative(mine).generic_string();
              for (char& c : rel) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
              contents[rel] = ReadFile(e.path());
            }
            for (const auto& e : fs::recursive_directory_iterator(own)) {
              if (!e.is_regular_file()) continue;
              std::string rel = e.path().lexically_relative(own).generic_string();
              for (char& c : rel) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
              if (contents[rel] != ReadFile(e.path())) problems.push_back("the file " + rel + " differs");
            }
          }
        }
      }
      if (problems.empty()) {
        ++passed;
        continue;
      }
      ++failed;
      std::cout << "FAIL " << shown << " (" << program << "):\n";
      for (auto& m : problems) std::cout << "  " << m << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
  if (failed) {
    std::cout << "--- DOSBox's messages:\n" << ReadFile(log);
    std::cout << "the DOS drive is kept in " << drive.string() << "\n";
  } else {
    fs::remove_all(dir);
  }
  return failed ? 1 : 0;
}
