#include "run/vktrun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "run/build/build.h"
#include "run/build/comfile.h"
#include "run/debug/checks.h"
#include "run/debug/counter.h"
#include "run/debug/dap.h"
#include "run/debug/debugger.h"
#include "run/host/scratch.h"
#include "run/host/status.h"
#include "run/host/stopsignal.h"
#include "run/loader/loader.h"
#include "run/machine/keycodes.h"

namespace vktrun {
namespace {

constexpr const char* kUsageLine =
    "usage: vktrun [options] [mox options] program.vkt [program arguments]\n"
    "       vktrun [options] program.com|program.exe [program arguments]\n"
    "       vktrun [options] --dap   (a debug adapter for an editor)\n";

void Usage(std::FILE* f) {
  std::fputs(kUsageLine, f);
  std::fputs(
      "Compiles a VKT program, assembles it with NASM and the VKT run-time\n"
      "library and runs it in an 8086 emulator, as a .COM program, or as an .EXE\n"
      "program when it does not fit in one 64 KB segment.  A ready DOS program\n"
      "(a file ending in .com or .exe) runs as it is.\n"
      "  --limit=N      stop after N instructions (default 500000000; 0: no limit)\n"
      "  --cpu-limit=S  stop after S seconds of CPU time (default 600; 0: no limit)\n"
      "  --file-limit=B no file the program writes, standard output included,\n"
      "                 grows beyond B bytes (K, M, G: times 1024; default 1G;\n"
      "                 0: no limit)\n"
      "  --env NAME=VALUE  one more variable in the program's environment (or a\n"
      "                 new value for COMSPEC, PATH or PROMPT); may be repeated\n"
      "  --fixed-clock  the program's clock starts at 1994-06-15 12:00:00 and\n"
      "                 advances with the instructions executed (1 us each), so\n"
      "                 that a run that reads the time is reproducible\n"
      "  --root=DIR     the program's drive C: is DIR (default: the directory\n"
      "                 vktrun runs in); nothing outside it is reachable\n"
      "  --lenient      an int 21h function vktrun does not provide fails with\n"
      "                 error 1 (invalid function), as under DOS, with a note on\n"
      "                 standard error, instead of ending the run (status 252)\n"
      "  --screen=FILE  write the final text screen to FILE: its 25 lines with the\n"
      "                 trailing blanks removed (with --utf8 in UTF-8, else in the\n"
      "                 program's code page)\n"
      "  --screen-attrs=FILE  write the final screen's attribute bytes to FILE,\n"
      "                 two hexadecimal digits a cell, a line a row\n"
      "  --keys=TEXT    keys in the keyboard's buffer before the program starts,\n"
      "                 then those typed or redirected: characters as they are,\n"
      "                 \\e Esc, \\r Enter, \\t Tab, \\b Backspace, \\\\ \\{ \\xHH, and\n"
      "                 keys by name: {Up} {F1} {PgDn} {Alt-X} {Ctrl-Left} ...\n"
      "  --check        stop the program with a message at its source line when\n"
      "                 it writes through a null pointer (to the first 16 bytes\n"
      "                 of its data segment, DS:0000-000F), reads a local variable\n"
      "                 it never wrote, or indexes outside an array; status 254\n"
      "  --debug        run the program under the debugger: commands from standard\n"
      "                 input (help lists them); the guide's \"Debugging a program\"\n"
      "  --coverage     after the run, write PROG.vkt.gcov (and one for each file it\n"
      "                 includes) in gcov's format: each line's execution count\n"
      "  --coverage-append  the same, adding to the counts of the .gcov files\n"
      "                 already there (several runs of a program's tests)\n"
      "  --profile      after the run, a flat profile on standard error: each\n"
      "                 function's calls and instructions executed, on its own\n"
      "                 and with what it called; --profile=lines adds the ten\n"
      "                 hottest lines\n"
      "  --dap          a debug adapter for editors (the Debug Adapter Protocol on\n"
      "                 standard input and output); the client's launch request\n"
      "                 names the program (docs/dap.md)\n"
      "  --asm          the file is an assembler file as mox writes it\n"
      "  --verbose      say which form of the program runs\n"
      "  -o FILE        write the DOS program to FILE instead of running it: an\n"
      "                 .EXE program when FILE ends in .exe, else a .COM program\n"
      "  --keep         keep the scratch directory and name it\n"
      "  --gnu-errors   compiler messages as file:line: error: text\n"
      "  --utf8         compiler messages in UTF-8 (the default on a UTF-8 terminal)\n"
      "  --cp866        compiler messages in code page 866, as mox writes them\n"
      "  -Wall          warn where the compiler silently takes a decision the\n"
      "                 program may not mean (the default): stray-symbol,\n"
      "                 overflow, array-init, parentheses, duplicate-case,\n"
      "                 and-address\n"
      "  -Wno-NAME      no warning NAME (-WNAME: that warning again)\n"
      "  -Werror        a warning fails the build (status 1): nothing runs\n"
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

// vktrun's options: those of the build and those of the run.
struct Options : BuildOptions {
  std::uint64_t limit = kDefaultInstructionLimit;
  std::uint64_t cpuSeconds = kDefaultCpuSeconds;
  std::uint64_t fileBytes = kDefaultFileBytes;
  bool keep = false;
  bool fixedClock = false;
  bool lenient = false;
  bool verbose = false;
  bool debug = false;  // --debug
  bool dap = false;    // --dap
  bool coverage = false, coverageAppend = false;  // --coverage, --coverage-append
  CountOptions::Profile profile = CountOptions::Profile::None;  // --profile
  std::string root;  // --root: the directory that is the program's drive
  std::string output;  // -o: write the DOS program here instead of running it
  std::string screen, screenAttrs;  // --screen, --screen-attrs
  std::vector<std::uint16_t> keys;  // --keys
  std::vector<std::string> environment = EmulatorOptions().environment;
  std::vector<std::string> programArgs;
  DapLaunch dapLaunch;  // --dap: what the client's launch asks for
};

// As many arguments as the run-time library's start-up hands to main.
constexpr std::size_t kMaxProgramArgs = 32;

// A file name's extension (after the last period of the last component)
// in lower case, with the period; "" without one.
std::string Extension(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  std::size_t dot = last.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = last.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// An output name that asks for the .EXE form: its extension is .exe in any
// case.
bool IsExeName(const std::string& name) { return Extension(name) == ".exe"; }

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

// --env NAME=VALUE: the name as DOS's SET writes it, in upper case; a name
// already there gets the new value.
bool AddVariable(const std::string& text, std::vector<std::string>& environment) {
  std::size_t eq = text.find('=');
  if (eq == 0 || eq == std::string::npos || text.find_first_of("\r\n") != std::string::npos) return false;
  std::string var = text;
  for (std::size_t i = 0; i < eq; ++i) var[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(var[i])));
  for (std::string& old : environment) {
    if (old.compare(0, eq + 1, var, 0, eq + 1) == 0) {
      old = var;
      return true;
    }
  }
  environment.push_back(var);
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
    } else if (a == "--fixed-clock") {
      o.fixedClock = true;
    } else if (a == "--lenient") {
      o.lenient = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--debug") {
      o.debug = true;
    } else if (a == "--dap") {
      o.dap = true;
    } else if (a == "--coverage" || a == "--coverage-append") {
      o.coverage = true;
      o.coverageAppend = a == "--coverage-append";
    } else if (a == "--profile" || a == "--profile=functions") {
      o.profile = CountOptions::Profile::Functions;
    } else if (a == "--profile=lines") {
      o.profile = CountOptions::Profile::Lines;
    } else if (a.rfind("--profile=", 0) == 0) {
      return BadUsage("--profile takes =lines or nothing");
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
    } else if (OptionValue(a, "--root", argc, argv, i, value)) {
      struct stat st;
      if (value.empty() || stat(value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return BadUsage("--root needs a directory: " + value);
      o.root = value;
    } else if (OptionValue(a, "--screen", argc, argv, i, value)) {
      if (value.empty()) return BadUsage("--screen needs the name of a file");
      o.screen = value;
    } else if (OptionValue(a, "--screen-attrs", argc, argv, i, value)) {
      if (value.empty()) return BadUsage("--screen-attrs needs the name of a file");
      o.screenAttrs = value;
    } else if (OptionValue(a, "--keys", argc, argv, i, value)) {
      std::string error;
      if (!ParseKeys(value, o.keys, error)) return BadUsage("--keys: " + error);
    } else if (OptionValue(a, "--env", argc, argv, i, value)) {
      if (!AddVariable(value, o.environment)) return BadUsage("--env needs NAME=VALUE");
    } else if (a == "-o") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "vktrun: -o needs the name of the .COM or .EXE file to write\n");
        return kStatusBuildFailed;
      }
      o.output = argv[++i];
      o.exe = IsExeName(o.output);
    } else if (a.rfind("-W", 0) == 0) {
      if (!ParseWarningOption(a, o.warnings)) {
        std::string names;
        for (std::string_view n : WarningNames()) names += " " + std::string(n);
        return BadUsage("unknown warning option " + a + " (warnings:" + names + ")");
      }
    } else if (IsMoxOption(a)) {
      o.moxOptions.push_back(a);
    } else if ((a[0] == '-' && a.size() > 1) || (a[0] == '/' && a.size() == 2)) {
      return BadUsage("unknown option " + a);
    } else {
      break;
    }
  }
  if (o.dap) return i < argc ? BadUsage("--dap takes its program from the client's launch request") : -1;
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

// The program's full path as DOS gives it (after the environment, and so
// in argv[0]): the program runs as a file of its name in the root of drive
// C, with the extension of its form (`ext`, ".COM" or ".EXE").
std::string DosPath(const std::string& program, const std::string& ext) {
  std::string name = program.substr(program.find_last_of("/\\") + 1);
  name = name.substr(0, name.find('.'));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "C:\\" + name + ext;
}

// The options of the run that do not depend on how the program was made.
bool RunOptions(const Options& o, EmulatorOptions& eo) {
  eo.instructionLimit = o.limit;
  eo.cpuSeconds = o.cpuSeconds;
  eo.fileBytes = o.fileBytes;
  eo.fixedClock = o.fixedClock;
  eo.lenient = o.lenient;
  eo.fileRoot = o.root;
  eo.environment = o.environment;
  eo.screenFile = o.screen;
  eo.screenAttrsFile = o.screenAttrs;
  eo.keys = o.keys;
  if (o.charset == Charset::Utf8) eo.screenText = [](const std::string& line) { return cp866::ToUtf8(line); };
  if (o.charset != Charset::Cp866) eo.terminalText = [](const std::string& text) { return cp866::ToUtf8(text); };
  return CommandTail(o.programArgs, eo.commandTail);
}

// A ready DOS program (one that no VKT source built): DOS runs a file with
// the MZ signature as a .EXE program whatever its name says; a .exe file
// without it is refused by the loader.  Its faults are named by address.
int RunReady(const Options& o) {
  std::FILE* f = std::fopen(o.program.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "vktrun: cannot read %s: %s\n", o.program.c_str(), std::strerror(errno));
    return kStatusBuildFailed;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[4096];
  std::size_t n;
  // Nothing larger fits in conventional memory.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kConventionalEnd) bytes.insert(bytes.end(), buf, buf + n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    std::fprintf(stderr, "vktrun: cannot read %s\n", o.program.c_str());
    return kStatusBuildFailed;
  }
  if (bytes.size() > kConventionalEnd) {
    std::fprintf(stderr, "vktrun: Program too big to fit in memory (%s is larger than conventional memory)\n",
                 o.program.c_str());
    return kStatusBuildFailed;
  }
  bool mz = bytes.size() >= 2 && ((bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M'));
  bool exe = mz || Extension(o.program) == ".exe";
  EmulatorOptions eo;
  if (!RunOptions(o, eo)) return kStatusBuildFailed;
  eo.programPath = DosPath(o.program, Extension(o.program) == ".exe" ? ".EXE" : ".COM");
  if (o.verbose) std::fprintf(stderr, "vktrun: running the ready DOS program as %s\n", exe ? ".EXE" : ".COM");
  std::fflush(stdout);
  return RunImageIsolated(bytes, exe ? ImageKind::ReadyExe : ImageKind::ReadyCom, eo);
}

// The sizes of the .EXE form's code and initialised data (DGROUP's, from
// the paragraph that the image's word at offset 5 names), for --verbose.
void SayExeSizes(const std::string& exe) {
  std::size_t header = exe.size() >= 10 ? (static_cast<unsigned char>(exe[8]) | static_cast<unsigned char>(exe[9]) << 8) * 16u : 0;
  std::size_t code = 0, data = 0;
  if (exe.size() >= header + 7) {
    auto word = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(exe[header + at]) |
                                      static_cast<unsigned char>(exe[header + at + 1]) << 8);
    };
    code = word(3);
    std::size_t dataStart = word(5) * 16;
    data = exe.size() - header > dataStart ? exe.size() - header - dataStart : 0;
  }
  std::fprintf(stderr, "vktrun: running as .EXE (code %zu bytes, data %zu bytes)\n", code, data);
}

int Run(const Options& o) {
  RemoveAbandonedScratch(TempRoot());
  Scratch scratch;
  if (!scratch.ok()) {
    std::fprintf(stderr, "vktrun: cannot create a scratch directory: %s\n", std::strerror(errno));
    return kStatusBuildFailed;
  }
  if (o.keep) scratch.Keep();

  // A program that does not fit in the .COM form's one segment runs as
  // .EXE, its code in a segment of its own.
  BuiltProgram built;
  Options form = o;
  form.quietWhenTooBig = o.output.empty() && !o.exe;
  if (o.dap) DapCaptureBegin();
  int status = BuildProgram(form, scratch, built);
  if (status != 0 && built.tooBigForCom && form.quietWhenTooBig) {
    form.exe = true;
    form.quietWarnings = true;
    built = BuiltProgram();
    status = BuildProgram(form, scratch, built);
  }
  if (o.dap) DapCaptureEnd();
  if (status != 0 && o.dap) return DapLaunchFailed(o.program + " did not build", status);
  if (status != 0) return status;

  if (!o.output.empty()) return WriteComFile(o.output, built.image, built.readFiles);
  // Without the map a fault is still reported, by address only.
  ReadProgramMap(scratch, built);

  EmulatorOptions eo;
  if (!RunOptions(o, eo)) return kStatusBuildFailed;
  eo.faultPlace = [&built](const FaultSite& site) { return built.lines.Describe(site); };
  eo.frameAllocations = built.lines.FrameAllocations();
  eo.heapTopAt = built.lines.HeapTopWord();
  eo.checkNullWrites = o.check;
  if (o.check && eo.heapTopAt != 0 && built.lines.DataAddress("__vkt_bss_end", eo.stackFloor)) {
    eo.checkedLocals = CheckedLocals(built.lines);
  }
  if (o.check) eo.arrayGuards = ArrayGuards(built.lines);
  if (o.check) eo.indexChecks = IndexChecks(built.lines);
  eo.programPath = DosPath(o.program, form.exe ? ".EXE" : ".COM");
  if (o.verbose) {
    if (form.exe)
      SayExeSizes(built.image);
    else
      std::fprintf(stderr, "vktrun: running as .COM (%zu bytes)\n", built.image.size());
  }
  std::fflush(stdout);
  Debugger debugger(built.lines);
  if (o.debug) {
    debugger.SetOptions(eo);
    eo.debugger = &debugger;
  }
  std::optional<DapAdapter> adapter;
  if (o.dap) {
    // The protocol's text is UTF-8: the program's output is converted as
    // --utf8 converts its screen, unless --cp866 keeps its bytes.
    auto convert = o.charset == Charset::Utf8 ? &cp866::ToUtf8 : nullptr;
    eo.out = DapOutputStream("stdout", convert);
    eo.err = DapOutputStream("stderr", convert);
    if (eo.out == nullptr || eo.err == nullptr) return DapLaunchFailed("cannot pass the program's output on", kStatusHostLimit);
    // The adapter reads requests (pause) at the instruction count's
    // checkpoints: --limit=0 keeps the count, with no limit to reach.
    if (eo.instructionLimit == 0) eo.instructionLimit = std::numeric_limits<std::uint64_t>::max();
    adapter.emplace(built.lines, o.dapLaunch);
    adapter->SetOptions(eo);
    eo.debugger = &*adapter;
  }
  std::optional<CodeCounter> counter;
  if (o.coverage || o.profile != CountOptions::Profile::None) {
    CountOptions co;
    co.coverage = o.coverage;
    co.append = o.coverageAppend;
    co.profile = o.profile;
    co.program = o.program;
    counter.emplace(built.lines, co);
    eo.counter = &*counter;
  }
  return RunImageIsolated(std::vector<unsigned char>(built.image.begin(), built.image.end()),
                          form.exe ? ImageKind::VktExe : ImageKind::VktCom, eo);
}

// vktrun --dap: the client's launch request names the program, its
// arguments, directory and input; it is built and run as under --debug.
int RunDap(Options o) {
  if (!DapAwaitLaunch(o.dapLaunch)) return 0;
  const DapLaunch& l = o.dapLaunch;
  if (!l.cwd.empty() && chdir(l.cwd.c_str()) != 0)
    return DapLaunchFailed("cannot enter " + l.cwd + ": " + std::strerror(errno), kStatusBuildFailed);
  if (l.args.size() > kMaxProgramArgs)
    return DapLaunchFailed(std::to_string(l.args.size()) + " program arguments; a program takes at most " +
                               std::to_string(kMaxProgramArgs), kStatusBuildFailed);
  o.program = l.program;
  o.programArgs = l.args;
  if (o.charset == Charset::Auto) o.charset = Charset::Utf8;
  std::string ext = Extension(o.program);
  if (ext == ".com" || ext == ".exe")
    return DapLaunchFailed("the adapter runs a VKT program from its source (a .vkt file)", kStatusBuildFailed);
  InstallStopHandlers();
  int status = Run(o);
  DieOfStopSignal();
  return status;
}

}  // namespace

int VktrunMain(int argc, const char* const* argv) {
  if (argc == 3 && std::string(argv[0]) == "--dap-terminal") return DapTerminalHelper(argv[1], argv[2]);
  Options o;
  int early = ParseOptions(argc, argv, o);
  // A text longer than the stream's buffer meets a refusing output while
  // it is written: the stream's error, not the last flush, tells.
  if (early == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    std::fprintf(stderr, "vktrun: cannot write standard output: %s\n", std::strerror(errno));
    return kStatusHostLimit;
  }
  if (early >= 0) return early;
  if (o.dap && (o.debug || o.coverage || o.profile != CountOptions::Profile::None || o.asmInput || !o.output.empty())) {
    std::fprintf(stderr, "vktrun: --dap debugs a VKT program from its source; it cannot take --debug, --coverage, --profile, --asm or -o\n");
    return kStatusBuildFailed;
  }
  if (o.dap) return RunDap(o);
  if (!o.output.empty() && !o.programArgs.empty()) {
    std::fprintf(stderr, "vktrun: -o writes the program without running it; program arguments have no place\n");
    return kStatusBuildFailed;
  }
  bool ready = Extension(o.program) == ".com" || Extension(o.program) == ".exe";
  if (o.debug && (ready || o.asmInput || !o.output.empty())) {
    std::fprintf(stderr, "vktrun: --debug runs a VKT program from its source; it cannot take -o, --asm or a ready DOS program\n");
    return kStatusBuildFailed;
  }
  if (o.check && (ready || !o.output.empty())) {
    std::fprintf(stderr, "vktrun: --check runs the program it builds with the checks; it cannot take -o or a ready DOS program\n");
    return kStatusBuildFailed;
  }
  bool counting = o.coverage || o.profile != CountOptions::Profile::None;
  if (counting && (ready || o.debug || !o.output.empty())) {
    std::fprintf(stderr, "vktrun: --coverage and --profile count a VKT program's run from its source; they cannot take -o, --debug or a ready DOS program\n");
    return kStatusBuildFailed;
  }
  if (ready && (!o.output.empty() || o.asmInput || !o.moxOptions.empty())) {
    std::fprintf(stderr, "vktrun: %s is a ready DOS program: -o, --asm and mox options do not apply to it\n",
                 o.program.c_str());
    return kStatusBuildFailed;
  }
  InstallStopHandlers();
  int status = ready ? RunReady(o) : Run(o);
  // The scratch directory is gone by now; a stop signal ends vktrun as it
  // would have ended it without the handler.
  DieOfStopSignal();
  return status;
}

}  // namespace vktrun
