#include "run/vktrun.h"

#include "decl/symbols.h"
#include "base/cp866.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "driver/driver.h"
#include "run/build/compilermsg.h"
#include "run/loader/loader.h"
#include "run/build/link.h"
#include "run/build/linemap.h"
#include "run/host/stopsignal.h"
#include "run/build/translate.h"

extern "C" char** environ;
extern const char kRuntimeSource[];
extern const std::size_t kRuntimeSourceSize;
extern const char kRuntime_stdio_asm[];
extern const std::size_t kRuntime_stdio_asmSize;
extern const char kRuntime_string_asm[];
extern const std::size_t kRuntime_string_asmSize;
extern const char kRuntime_stdlib_asm[];
extern const std::size_t kRuntime_stdlib_asmSize;
extern const char kRuntime_file_asm[];
extern const std::size_t kRuntime_file_asmSize;
extern const char kRuntime_vkt_h[];
extern const std::size_t kRuntime_vkt_hSize;

namespace vktrun {
namespace {

namespace fs = std::filesystem;

// The run-time library's files (runtime/), built into vktrun: the NASM
// sources in the order they are included before the program, and the
// header programs include.
struct LibraryFile {
  const char* name;
  const char* text;
  std::size_t size;
};
const LibraryFile kLibrarySources[] = {
    {"vktrt.asm", kRuntimeSource, kRuntimeSourceSize},
    {"stdio.asm", kRuntime_stdio_asm, kRuntime_stdio_asmSize},
    {"string.asm", kRuntime_string_asm, kRuntime_string_asmSize},
    {"stdlib.asm", kRuntime_stdlib_asm, kRuntime_stdlib_asmSize},
    {"file.asm", kRuntime_file_asm, kRuntime_file_asmSize},
};
const LibraryFile kLibraryHeader = {"vkt.h", kRuntime_vkt_h, kRuntime_vkt_hSize};
// The scratch subdirectory that holds the header: the compiler looks there
// for an included file it does not find next to the program.
constexpr const char* kIncludeDir = "include";


constexpr const char* kUsageLine =
    "usage: vktrun [options] [mox options] program.vkt [program arguments]\n";

void Usage(std::FILE* f) {
  std::fputs(kUsageLine, f);
  std::fputs(
      "Compiles a VKT program, assembles it with NASM and the VKT run-time\n"
      "library and runs it in an 8086 emulator.\n"
      "  --limit=N      stop after N instructions (default 500000000; 0: no limit)\n"
      "  --cpu-limit=S  stop after S seconds of CPU time (default 600; 0: no limit)\n"
      "  --file-limit=B no file the program writes, standard output included,\n"
      "                 grows beyond B bytes (K, M, G: times 1024; default 1G;\n"
      "                 0: no limit)\n"
      "  --asm          the file is an assembler file as mox writes it\n"
      "  --keep         keep the scratch directory and name it\n"
      "  --gnu-errors   compiler messages as file:line: error: text\n"
      "  --utf8         compiler messages in UTF-8 (the default on a UTF-8 terminal)\n"
      "  --cp866        compiler messages in code page 866, as mox writes them\n"
      "  --version      the version\n"
      "  -h, --help     this text\n"
      "mox options (-d -g -t -v -p) go to the compiler.  The program's own\n"
      "input and output are bytes, untouched.\n",
      f);
}

// A mistake on vktrun's command line: what is wrong, the usage line, status 2.
int BadUsage(const std::string& what) {
  std::fprintf(stderr, "vktrun: %s\n", what.c_str());
  std::fputs(kUsageLine, stderr);
  std::fputs("Try 'vktrun --help' for more information.\n", stderr);
  return kStatusBuildFailed;
}

std::string ReadFile(const fs::path& p, bool& ok) {
  std::ifstream in(p, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The base name of a file argument: the last component up to its first
// period, as mox names its output.
std::string BaseName(const std::string& arg) {
  size_t slash = arg.find_last_of("/\\");
  std::string last = slash == std::string::npos ? arg : arg.substr(slash + 1);
  return last.substr(0, last.find('.'));
}

// Scratch directories are named vktrun-<pid>-XXXXXX after the process that
// made them: a run killed by SIGKILL (or a crash) has no chance to remove
// its own, and a later run removes it once that process is gone.  A kept
// directory is renamed vktrun-kept-<pid>-XXXXXX, which no run removes.
constexpr const char* kScratchPrefix = "vktrun-";
constexpr const char* kKeptPrefix = "vktrun-kept-";

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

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

// Removes the scratch directories that runs of this user left behind when
// they were killed: only real directories (not links) owned by this user,
// whose process no longer exists.  Another user's, a live run's and a kept
// one stay.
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

// A scratch directory, removed on destruction unless kept.
class Scratch {
 public:
  Scratch() {
    std::string pattern = TempRoot() + "/" + kScratchPrefix + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~Scratch() {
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
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// Runs nasm on `source` into `image`; its messages go to `log`.  Returns
// 0 on success, -1 when nasm cannot be started, else nasm's status.
int RunNasm(const std::string& dir, const std::string& source, const std::string& image, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The map file is named relative to the scratch directory.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::string include = dir + "/";
  std::vector<std::string> args = {"nasm", "-f", "bin", "-I", include, "-o", image, source};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, "nasm", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  SetStoppableChild(pid);
  if (StopSignal() != 0) kill(pid, StopSignal());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  SetStoppableChild(0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// NASM text for the bytes of a file name (argv[0]).
std::string NameBytes(const std::string& name) {
  std::string out;
  for (unsigned char c : name) out += std::to_string(c) + ",";
  return out + "0";
}

enum class Charset { Auto, Utf8, Cp866 };

struct Options {
  std::uint64_t limit = kDefaultInstructionLimit;
  std::uint64_t cpuSeconds = kDefaultCpuSeconds;
  std::uint64_t fileBytes = kDefaultFileBytes;
  bool asmInput = false;
  bool keep = false;
  bool gnuErrors = false;
  Charset charset = Charset::Auto;
  std::string output;  // -o: write the DOS program here instead of running it
  std::vector<std::string> moxOptions;
  std::string program;
  std::vector<std::string> programArgs;
};

// As many arguments as the run-time library's start-up hands to main.
constexpr std::size_t kMaxProgramArgs = 32;

// A count in decimal digits; with `scaled`, K, M or G after it multiply by
// 1024 once, twice or thrice.
bool ParseLimit(std::string text, std::uint64_t& limit, bool scaled = false) {
  int shift = 0;
  if (scaled && !text.empty()) {
    const char* units = "KMG";
    const char* unit = std::strchr(units, std::toupper(static_cast<unsigned char>(text.back())));
    if (unit != nullptr && *unit != 0) {
      shift = 10 * static_cast<int>(unit - units + 1);
      text.pop_back();
    }
  }
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  std::uint64_t n = std::stoull(text);
  if (n > (UINT64_MAX >> shift)) return false;
  limit = n << shift;
  return true;
}

// An option with a value, as --name=VALUE or --name VALUE: true when `a` is
// that option, with `value` set (empty when missing).
bool OptionValue(const std::string& a, const std::string& name, int argc, const char* const* argv, int& i,
                 std::string& value) {
  if (a == name) {
    value = i + 1 < argc ? argv[++i] : "";
    return true;
  }
  if (a.rfind(name + "=", 0) != 0) return false;
  value = a.substr(name.size() + 1);
  return true;
}

// The options mox takes, in either of its two forms (-d, /d).
bool IsMoxOption(const std::string& a) {
  return a.size() == 2 && (a[0] == '-' || a[0] == '/') && std::strchr("dDgGtTvVpP", a[1]) != nullptr;
}

// Returns -1 to go on, else the exit status.
int ParseOptions(int argc, const char* const* argv, Options& o) {
  int i = 0;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") {
      Usage(stdout);
      return 0;
    }
    if (a == "--version") {
      std::fputs("vktrun 1.0 (VKT tool chain; compiler mox 3.1)\n", stdout);
      return 0;
    }
    if (a == "--asm") {
      o.asmInput = true;
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--gnu-errors") {
      o.gnuErrors = true;
    } else if (a == "--utf8") {
      o.charset = Charset::Utf8;
    } else if (a == "--cp866") {
      o.charset = Charset::Cp866;
    } else if (std::string value; OptionValue(a, "--limit", argc, argv, i, value)) {
      if (!ParseLimit(value, o.limit))
        return BadUsage("--limit needs a number of instructions (0: no limit)");
    } else if (OptionValue(a, "--cpu-limit", argc, argv, i, value)) {
      if (!ParseLimit(value, o.cpuSeconds))
        return BadUsage("--cpu-limit needs a number of seconds (0: no limit)");
    } else if (OptionValue(a, "--file-limit", argc, argv, i, value)) {
      if (!ParseLimit(value, o.fileBytes, true))
        return BadUsage("--file-limit needs a number of bytes, with K, M or G after it for 1024 times (0: no limit)");
    } else if (a == "-o") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "vktrun: -o needs the name of the .COM file to write\n");
        return kStatusBuildFailed;
      }
      o.output = argv[++i];
    } else if (IsMoxOption(a)) {
      o.moxOptions.push_back(a);
    } else if ((a[0] == '-' && a.size() > 1) || (a[0] == '/' && a.size() == 2)) {
      return BadUsage("unknown option " + a);
    } else {
      break;
    }
  }
  if (i >= argc) return BadUsage("no program named");
  o.program = argv[i++];
  for (; i < argc; ++i) o.programArgs.emplace_back(argv[i]);
  if (o.programArgs.size() > kMaxProgramArgs) {
    std::fprintf(stderr, "vktrun: %zu program arguments; a program takes at most %zu\n", o.programArgs.size(),
                 kMaxProgramArgs);
    return kStatusBuildFailed;
  }
  return -1;
}

MessageStyle StyleFor(const Options& o) {
  MessageStyle style;
  style.gnu = o.gnuErrors;
  style.utf8 = o.charset == Charset::Utf8 ||
               (o.charset == Charset::Auto && isatty(STDERR_FILENO) && LocaleIsUtf8());
  return style;
}

// The DOS command tail: each argument after a blank, in double quotes when
// it holds a blank or a tab.
bool CommandTail(const std::vector<std::string>& args, std::string& tail) {
  for (const auto& a : args) {
    if (a.find_first_of("\"\r\n") != std::string::npos) {
      std::fprintf(stderr, "vktrun: a program argument cannot hold a double quote or a line break\n");
      return false;
    }
    tail += ' ';
    if (a.empty() || a.find_first_of(" \t") != std::string::npos)
      tail += '"' + a + '"';
    else
      tail += a;
  }
  if (tail.size() > 126) {
    std::fprintf(stderr, "vktrun: the program's arguments are longer than the 126 characters DOS passes\n");
    return false;
  }
  return true;
}

// Compiles `file` in-process into the scratch directory, recording the
// source place of every assembler line in `lines` when given.  What the
// compiler says goes to standard error, which is the place for messages
// here: standard output belongs to the program.  After a success only its
// warnings matter.
bool Compile(const Options& o, const std::string& file, const Scratch& scratch, const std::string& includeDir,
             TMoxResult& result, LineMap* lines) {
  std::FILE* capture = std::tmpfile();
  if (capture == nullptr) {
    std::fprintf(stderr, "vktrun: cannot create a temporary file\n");
    return false;
  }
  std::vector<const char*> args;
  for (const auto& m : o.moxOptions) args.push_back(m.c_str());
  // Source-line comments: each statement's code is then marked with its
  // line in the kept .asm; they change no instruction.
  args.push_back("-d");
  // mox reads every argument that starts with '/' as an option (the DOS
  // rule), so an absolute path is handed over relative to here.
  std::string program = file;
  if (!program.empty() && program[0] == '/') {
    std::error_code ec;
    fs::path rel = fs::relative(program, fs::current_path(ec), ec);
    if (!ec && !rel.empty()) program = rel.string();
  }
  if (!program.empty()) args.push_back(program.c_str());
  std::string outDir = scratch.path() + "/";
  std::FILE* saved = ConsoleOut;
  ConsoleOut = capture;
  if (lines != nullptr) lines->StartRecording();
  int status = MoxMain(static_cast<int>(args.size()), args.data(), outDir.c_str(), &result,
                       includeDir.c_str());
  if (lines != nullptr) lines->StopRecording();
  ConsoleOut = saved;
  std::string said;
  std::rewind(capture);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0) said.append(buf, n);
  std::fclose(capture);
  MessageStyle style = StyleFor(o);
  std::string text = status != 0 ? FormatCompilerText(said, style) : CompilerWarnings(said, style);
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return status == 0;
}

// Lines of NASM's messages that name a line of the translated file name
// the source line it came from instead.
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

// -o: the image is a DOS .COM program as it stands.  It is written whole
// or not at all (a half-written program must not be left to run): into a
// temporary file beside the target, created exclusively under a name no one
// can guess (a link planted there would redirect the write), then renamed
// over the target.  Refused, with the target untouched: a file the build
// read (a slip such as `-o prog.vkt`, or an included header), anything but
// a regular file (renaming over a device or FIFO would replace it, as root
// `-o /dev/null` the device itself), and a read-only file (the rename would
// replace it where writing it is not allowed; root ignores the mode bits, so
// they are checked too).  A link to a regular file is written through.
int WriteComFile(const std::string& path, const std::string& bytes, const std::vector<std::string>& read) {
  auto refuse = [&path](const std::string& why) {
    std::fprintf(stderr, "vktrun: -o %s: %s\n", path.c_str(), why.c_str());
    return kStatusBuildFailed;
  };
  std::string target = path;
  struct stat existing;
  bool exists = stat(path.c_str(), &existing) == 0;
  if (exists) {
    for (const auto& file : read) {
      struct stat st;
      if (stat(file.c_str(), &st) == 0 && st.st_dev == existing.st_dev && st.st_ino == existing.st_ino)
        return refuse("that is " + file + ", which the program is built from; name another file");
    }
    if (!S_ISREG(existing.st_mode))
      return refuse("exists and is not a regular file (a directory, a device or a FIFO); name another file");
    if ((existing.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
      return refuse("the file is read-only; make it writable (chmod u+w) or name another file");
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  fs::path where = fs::path(target).parent_path();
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
    for (std::size_t put = 0; ok && put < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) put += static_cast<std::size_t>(n);
    }
    if (!ok) err = errno;
    if (close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (ok && std::rename(temp.data(), target.c_str()) != 0) {
      ok = false;
      err = errno;
    }
    if (!ok) unlink(temp.data());
  }
  if (!ok) {
    std::fprintf(stderr, "vktrun: cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return kStatusBuildFailed;
  }
  return 0;
}

}  // namespace

// The name under which NASM reports the trailer's size check.
constexpr const char* kSizeCheck = "vktrun-size-check";

namespace {

// "%define __vkt_own_NAME" for each name the translated program defines
// (a line "$NAME:"), so that the library leaves out its function NAME.
std::string OwnDefinitions(const std::string& nasm) {
  std::string out;
  std::istringstream in(nasm);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 3 || line[0] != '$') continue;
    size_t end = 1;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
    if (end == 1 || end >= line.size() || line[end] != ':') continue;
    out += "%define __vkt_own_" + line.substr(1, end - 1) + "\n";
  }
  return out;
}

// A name as NASM spells it in its messages: bytes above 127 as ?HH.
std::string NasmSpelling(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c >= 128) {
      out += '?';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Where a call of `name` stands in the source ("prog.vkt:7"), or `fallback`.
std::string CallPlace(const std::vector<TCallSite>& calls, const std::string& name, const std::string& fallback) {
  for (const auto& call : calls)
    if (call.name == name || NasmSpelling(call.name) == name) return call.file + ":" + std::to_string(call.line);
  return fallback;
}

void SayNotInLibrary(const std::string& where, const std::string& name) {
  std::fprintf(stderr, "vktrun: %s: '%s' is not in the run-time library (docs/runtime.md lists what it has)\n",
               where.c_str(), name.c_str());
}

// A program of one module that uses a name nothing defines: the name must
// have been meant for the run-time library, so it is named as missing
// there, with the source line of its first call.  True after a message.
bool ReportNotInLibrary(const std::vector<LinkModule>& modules, const std::set<std::string>& runtime,
                        const std::vector<TCallSite>& calls) {
  if (modules.size() != 1) return false;
  const LinkModule& m = modules[0];
  bool said = false;
  for (const auto& name : m.t.externs) {
    if (!m.t.used.count(name) || runtime.count(name)) continue;
    SayNotInLibrary(CallPlace(calls, name, m.file), name);
    said = true;
  }
  return said;
}

// When NASM's only complaints are names that nothing defines, says for each
// that the run-time library does not have it, with the source line of its
// first call (for a VKT program; the assembler line for --asm), and returns
// true.  `program` names the file when no line is known.
bool ReportMissing(const std::string& messages, const std::string& program,
                   const std::vector<TCallSite>& calls) {
  struct Missing {
    std::string name, where;
  };
  std::vector<Missing> missing;
  std::istringstream in(messages);
  std::string line;
  const std::string marker = ": error: symbol `";
  while (std::getline(in, line)) {
    if (line.find("error:") == std::string::npos) continue;
    size_t at = line.find(marker);
    size_t quote = at == std::string::npos ? at : line.find('\'', at + marker.size());
    if (quote == std::string::npos || line.compare(quote, 13, "' not defined") != 0) return false;
    std::string name = line.substr(at + marker.size(), quote - at - marker.size());
    bool seen = false;
    for (const auto& m : missing) seen = seen || m.name == name;
    if (!seen) missing.push_back({name, line.substr(0, at)});
  }
  if (missing.empty()) return false;
  for (auto& m : missing) {
    bool asmInput = program.size() >= 4 && program.compare(program.size() - 4, 4, ".asm") == 0;
    // For --asm the assembler line NASM names.
    SayNotInLibrary(asmInput ? m.where : CallPlace(calls, m.name, program), m.name);
  }
  return true;
}

// The label before the program's own code: what lies below it in the code
// is the run-time library.
constexpr const char* kProgramStart = "..@vkt_program_start";
// The label after the main file's code, before the other modules' code.
constexpr const char* kMainCodeEnd = "..@vkt_main_code_end";

std::size_t CountLines(const std::string& text) {
  std::size_t n = 0, start = 0;
  while (start < text.size()) {
    std::size_t e = text.find('\n', start);
    ++n;
    if (e == std::string::npos) break;
    start = e + 1;
  }
  return n;
}

// Where a line of the assembler file came from, for a message: the source
// place, else the assembler file and line.
std::string LinePlace(const LineMap& lines, const std::string& asmName, int line) {
  const SourcePlace* p = lines.PlaceOfLine(line);
  return p != nullptr ? LineMap::FileLine(*p) : asmName + ":" + std::to_string(line);
}

// Compiles the main file and every module it attaches (and they attach, each
// once), translates each and checks their shared names; `program` receives
// the NASM text of all of them, `sources` their files and `readFiles` every
// file the build read (the modules' sources and what they include).
// Returns 0, or the exit status after a message.

int BuildModules(const Options& o, Scratch& scratch, std::string& program, bool& mainResult,
                 std::vector<std::string>& sources, std::vector<std::string>& readFiles,
                 std::vector<TCallSite>& calls, LineMap& lines, std::string& mainAsmName) {
  // The library's header goes where the compiler looks for an include it
  // does not find next to the program.
  fs::path includeDir = fs::path(scratch.path()) / kIncludeDir;
  if (!o.asmInput) {
    std::error_code ec;
    fs::create_directory(includeDir, ec);
    if (ec || !WriteFile(includeDir / kLibraryHeader.name, std::string(kLibraryHeader.text, kLibraryHeader.size))) {
      std::fprintf(stderr, "vktrun: cannot write to %s\n", scratch.path().c_str());
      return kStatusBuildFailed;
    }
  }
  std::vector<LinkModule> modules;
  std::vector<std::string> files = {o.program};
  std::vector<std::string> included;
  std::set<std::string> seen;
  auto key = [](const std::string& file) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(file, ec);
    return ec ? file : p.string();
  };
  seen.insert(key(o.program));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string file = files[i];  // a copy: files grows below
    std::string asmName = BaseName(file) + ".asm";
    std::string asmText;
    bool ok = false;
    if (o.asmInput) {
      asmText = ReadFile(file, ok);
      if (!ok) {
        std::fprintf(stderr, "vktrun: cannot read %s\n", file.c_str());
        return kStatusBuildFailed;
      }
      // Messages name the file as it was given.
      if (i == 0) {
        asmName = file;
        lines.UseAssemblerLines(asmName, CountLines(asmText));
      }
    } else {
      TMoxResult compiled;
      // The main file's lines are mapped back to the source: faults and
      // messages name them.
      if (!Compile(o, file, scratch, includeDir.string() + "/", compiled, i == 0 ? &lines : nullptr)) return 1;
      if (StopSignal() != 0) return kStatusBuildFailed;
      asmText = ReadFile(fs::path(scratch.path()) / asmName, ok);
      if (!ok) {
        std::fprintf(stderr, "vktrun: the compiler wrote no assembler file\n");
        return kStatusBuildFailed;
      }
      if (i == 0) mainResult = compiled.mainReturnsValue;
      calls.insert(calls.end(), compiled.callSites.begin(), compiled.callSites.end());
      included.insert(included.end(), compiled.includedFiles.begin(), compiled.includedFiles.end());
      for (const auto& name : compiled.attachedModules) {
        std::string source = AttachedSource(file, name);
        if (!seen.insert(key(source)).second) continue;
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
          std::fprintf(stderr, "vktrun: %s attaches '%s', but there is no module source %s\n", file.c_str(),
                       name.c_str(), source.c_str());
          return kStatusBuildFailed;
        }
        files.push_back(source);
      }
    }
    static const LineMap kNoLines;
    const LineMap& map = i == 0 ? lines : kNoLines;
    TranslateResult t = TranslateToNasm(asmText, asmName, ModuleTag(i), i == 0 ? lines.Anchors() : std::vector<bool>());
    if (!t.ok) {
      std::string place = LinePlace(map, asmName, t.errorLine);
      std::string asmLine = asmName + ":" + std::to_string(t.errorLine);
      std::fprintf(stderr, "vktrun: %s: cannot translate: %s%s\n  %s\n", place.c_str(), t.error.c_str(),
                   place == asmLine ? "" : (" (" + asmLine + ")").c_str(), t.errorText.c_str());
      scratch.Keep();
      return kStatusBuildFailed;
    }
    if (i == 0) mainAsmName = asmName;
    if (i == 0 && !t.hasMain) {
      std::fprintf(stderr, "vktrun: %s defines no main: a library module cannot run on its own\n", asmName.c_str());
      return kStatusBuildFailed;
    }
    modules.push_back({file, std::move(t)});
  }
  std::set<std::string> runtime = RuntimeExports(LibraryText());
  if (ReportNotInLibrary(modules, runtime, calls)) return kStatusBuildFailed;
  std::string problem = CheckLinks(modules, runtime);
  if (!problem.empty()) {
    std::fprintf(stderr, "vktrun: %s\n", problem.c_str());
    return kStatusBuildFailed;
  }
  // The main file's code ends where the other modules' begins: only its
  // lines are mapped back to the source.
  for (std::size_t i = 0; i < modules.size(); ++i) {
    program += modules[i].t.nasm;
    if (i == 0) program += "\nsection .text\n" + std::string(kMainCodeEnd) + ":\n";
  }
  sources = files;
  readFiles = files;
  readFiles.insert(readFiles.end(), included.begin(), included.end());
  return 0;
}

}  // namespace

std::string LibraryText() {
  std::string text;
  for (const LibraryFile& f : kLibrarySources) text.append(f.text, f.size).append("\n");
  return text;
}

namespace {

int Run(const Options& o) {
  RemoveAbandonedScratch(TempRoot());
  Scratch scratch;
  if (!scratch.ok()) {
    std::fprintf(stderr, "vktrun: cannot create a scratch directory: %s\n", std::strerror(errno));
    return kStatusBuildFailed;
  }
  if (o.keep) scratch.Keep();

  std::string base = BaseName(o.program);
  std::string program;
  bool mainResult = true;
  std::vector<std::string> sources, readFiles;
  std::vector<TCallSite> calls;
  LineMap lines;
  std::string asmName;
  int status = BuildModules(o, scratch, program, mainResult, sources, readFiles, calls, lines, asmName);
  if (status != 0) return status;

  // The trailer also refuses a program whose code and data pass the end of
  // the 64 KB segment (addresses would wrap around); the start-up code
  // checks the tighter bound below the stack.
  std::string trailer =
      "\n; vktrun: the end of the program\n"
      "section .text\n__vkt_text_end:\n__vkt_text_size equ $ - $$\n"
      "section .data\n__vkt_progname: db " + NameBytes(base) + "\n__vkt_data_size equ $ - $$\n"
      "section .bss\nalignb 2\n__vkt_bss_end:\n__vkt_bss_size equ $ - $$\n"
      "__vkt_result_mask equ " + std::string(mainResult ? "0FFFFh" : "0") + "\n"
      "section .text\n%line 1+0 " + std::string(kSizeCheck) + "\n"
      "times -((__vkt_text_size + __vkt_data_size + __vkt_bss_size) > 0FE00h) db 0\n";
  fs::path dir = scratch.path();
  std::string source = (dir / "program.nasm").string();
  std::string image = (dir / "program.com").string();
  std::string log = (dir / "nasm.log").string();
  // The program's own definitions replace the library's functions of the
  // same name; then the library, then the program.
  // The map of symbols gives the addresses of the anchors (and of the
  // run-time library's routines) for naming the place of a fault.
  std::string head = "[map symbols program.map]\n" + OwnDefinitions(program);
  bool written = true;
  for (const LibraryFile& f : kLibrarySources) {
    written = written && WriteFile(dir / f.name, std::string(f.text, f.size));
    head += "%include \"" + std::string(f.name) + "\"\n";
  }
  head += "section .text\n" + std::string(kProgramStart) + ":\n";
  if (!written || !WriteFile(source, head + program + trailer)) {
    std::fprintf(stderr, "vktrun: cannot write to %s\n", scratch.path().c_str());
    return kStatusBuildFailed;
  }
  bool ok = false;
  int rc = RunNasm(scratch.path(), source, image, log);
  if (StopSignal() != 0) return kStatusBuildFailed;
  if (rc < 0) {
    std::fprintf(stderr, "vktrun: cannot run nasm (%s); install it: apt-get install nasm\n", std::strerror(errno));
    return kStatusBuildFailed;
  }
  if (rc != 0) {
    std::string messages = ReadFile(log, ok);
    if (messages.find(kSizeCheck) != std::string::npos) {
      std::fprintf(stderr, "vktrun: the program and its data do not fit in 64 KB\n");
      return kStatusBuildFailed;
    }
    if (ReportMissing(messages, o.asmInput ? base + ".asm" : o.program, calls)) return kStatusBuildFailed;
    std::fprintf(stderr, "vktrun: nasm rejected the translated program:\n");
    std::string placed = PlaceNasmMessages(messages, asmName, lines);
    std::fwrite(placed.data(), 1, placed.size(), stderr);
    scratch.Keep();
    return kStatusBuildFailed;
  }
  std::string bytes = ReadFile(image, ok);
  if (!ok) {
    std::fprintf(stderr, "vktrun: nasm wrote no program image\n");
    return kStatusBuildFailed;
  }

  if (!o.output.empty()) return WriteComFile(o.output, bytes, readFiles);
  // Without the map a fault is still reported, by address only.
  if (!lines.ReadNasmMap(ReadFile(dir / "program.map", ok), kProgramStart,
                         sources.size() > 1 ? kMainCodeEnd : "__vkt_text_end"))
    lines = LineMap();

  EmulatorOptions eo;
  eo.instructionLimit = o.limit;
  eo.cpuSeconds = o.cpuSeconds;
  eo.fileBytes = o.fileBytes;
  eo.faultPlace = [&lines](const FaultSite& site) { return lines.Describe(site); };
  eo.frameAllocations = lines.FrameAllocations();
  if (!CommandTail(o.programArgs, eo.commandTail)) return kStatusBuildFailed;
  std::fflush(stdout);
  return RunComImageIsolated(std::vector<unsigned char>(bytes.begin(), bytes.end()), eo);
}

}  // namespace

int VktrunMain(int argc, const char* const* argv) {
  Options o;
  int early = ParseOptions(argc, argv, o);
  if (early == 0 && std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vktrun: cannot write standard output: %s\n", std::strerror(errno));
    return kStatusHostLimit;
  }
  if (early >= 0) return early;
  if (!o.output.empty() && !o.programArgs.empty()) {
    std::fprintf(stderr, "vktrun: -o writes the program without running it; program arguments have no place\n");
    return kStatusBuildFailed;
  }
  InstallStopHandlers();
  int status = Run(o);
  // The scratch directory is gone by now; a stop signal ends vktrun as it
  // would have ended it without the handler.
  DieOfStopSignal();
  return status;
}

}  // namespace vktrun
