#include "run/build/build.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/diag.h"
#include "driver/driver.h"
#include "run/build/compilermsg.h"
#include "run/build/exefile.h"
#include "run/build/library.h"
#include "run/build/link.h"
#include "run/build/nasm.h"
#include "run/build/translate.h"
#include "run/host/status.h"
#include "run/host/stopsignal.h"

namespace vktrun {
namespace {

namespace fs = std::filesystem;

// The scratch subdirectory that holds the header: the compiler looks there
// for an included file it does not find next to the program.
constexpr const char* kIncludeDir = "include";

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

// NASM text for the bytes of a file name (argv[0]).
std::string NameBytes(const std::string& name) {
  std::string out;
  for (unsigned char c : name) out += std::to_string(c) + ",";
  return out + "0";
}

MessageStyle StyleFor(const BuildOptions& o) {
  MessageStyle style;
  style.gnu = o.gnuErrors;
  style.utf8 = o.charset == Charset::Utf8 ||
               (o.charset == Charset::Auto && isatty(STDERR_FILENO) && LocaleIsUtf8());
  return style;
}

// Compiles `file` in-process into the scratch directory, recording the
// source place of every assembler line in `lines` when given.  What the
// compiler says goes to standard error, which is the place for messages
// here: standard output belongs to the program.  After a success only its
// warnings matter.
bool Compile(const BuildOptions& o, const std::string& file, const Scratch& scratch, const std::string& includeDir,
             TMoxResult& result, LineMap* lines, std::size_t module) {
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
  WarningListener warnings;
  int status = MoxMain({.args = args,
                        .outputDir = outDir.c_str(),
                        .includeDir = includeDir.c_str(),
                        .console = capture,
                        .lineObserver = lines != nullptr ? lines->Recorder(module) : TLineObserver{},
                        .debugObserver = lines != nullptr ? lines->VariableRecorder() : nullptr,
                        .decisionObserver = &warnings,
                        .result = &result});
  std::string said;
  std::rewind(capture);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0) said.append(buf, n);
  std::fclose(capture);
  MessageStyle style = StyleFor(o);
  std::string text = status != 0 ? FormatCompilerText(said, style) : CompilerWarnings(said, style);
  // vktrun's own warnings come before the compiler's text: a failure may
  // follow from what they name.
  int warned = 0;
  // The compiler's own warning (a goto's) counts for -Werror too.
  bool compilerWarned = status == 0 && !text.empty();
  text = warnings.Text(o.warnings, style, warned) + text;
  if (status == 0 && o.quietWarnings) text.clear();
  // -Werror: a warning fails the build as an error would.
  if (status == 0 && (warned > 0 || compilerWarned) && o.warnings.error) status = 1;
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return status == 0;
}

// The names under which NASM reports the trailer's size checks: the .COM
// form's one segment, the .EXE form's code segment and DGROUP.
constexpr const char* kSizeCheck = "vktrun-size-check";
constexpr const char* kCodeSizeCheck = "vktrun-code-size-check";
constexpr const char* kDataSizeCheck = "vktrun-data-size-check";

// The library's public functions are written $NAME (with the $ that keeps
// a name apart from NASM's own words).  For each such name the translated
// program refers to, "%define __vkt_want_NAME", so that the library
// assembles that function and leaves out the ones nothing calls; and for
// each name it defines itself (a line "$NAME:"), "%define __vkt_own_NAME"
// instead, so that the library leaves out its function NAME and the
// program's is used everywhere.
std::string LibraryDefinitions(const std::string& nasm) {
  std::set<std::string> own, named;
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = nasm.find('$'); at != std::string::npos; at = nasm.find('$', at + 1)) {
    if (at > 0 && (word(nasm[at - 1]) || nasm[at - 1] == '$' || nasm[at - 1] == '.')) continue;
    size_t end = at + 1;
    while (end < nasm.size() && word(nasm[end])) ++end;
    if (end == at + 1) continue;
    std::string name = nasm.substr(at + 1, end - at - 1);
    if (end < nasm.size() && nasm[end] == ':' && (at == 0 || nasm[at - 1] == '\n'))
      own.insert(name);
    else
      named.insert(name);
  }
  std::string out;
  for (const std::string& name : own) out += "%define __vkt_own_" + name + "\n";
  for (const std::string& name : named)
    if (!own.count(name)) out += "%define __vkt_want_" + name + "\n";
  return out;
}

// The label before the program's own code: what lies below it in the code
// is the run-time library.
constexpr const char* kProgramStart = "..@vkt_program_start";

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
std::string LinePlace(const LineMap& lines, const std::string& asmName, int line, std::size_t module) {
  const SourcePlace* p = lines.PlaceOfLine(line, module);
  return p != nullptr ? LineMap::FileLine(*p) : asmName + ":" + std::to_string(line);
}

// Compiles the main file and every module it attaches (and they attach, each
// once), translates each and checks their shared names; `program` receives
// the NASM text of all of them, `sources` their files and `readFiles` every
// file the build read (the modules' sources and what they include).
// Returns 0, or the exit status after a message.

int BuildModules(const BuildOptions& o, Scratch& scratch, std::string& program, bool& mainResult,
                 std::vector<std::string>& sources, std::vector<std::string>& readFiles,
                 std::vector<TCallSite>& calls, LineMap& lines, std::string& mainAsmName) {
  // The library's header goes where the compiler looks for an include it
  // does not find next to the program.
  fs::path includeDir = fs::path(scratch.path()) / kIncludeDir;
  if (!o.asmInput) {
    std::error_code ec;
    fs::create_directory(includeDir, ec);
    const LibraryFile& header = LibraryHeader();
    if (ec || !WriteFile(includeDir / header.name, std::string(header.text, header.size))) {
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
      // Every module's lines are mapped back to the source: faults,
      // messages and the debugger name them.
      if (!Compile(o, file, scratch, includeDir.string() + "/", compiled, &lines, i)) return 1;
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
    TranslateResult t = TranslateToNasm(asmText, asmName, ModuleTag(i), lines.Anchors(i), o.check);
    if (!t.ok) {
      std::string place = LinePlace(lines, asmName, t.errorLine, i);
      std::string asmLine = asmName + ":" + std::to_string(t.errorLine);
      std::fprintf(stderr, "%s%s: %scannot translate: %s%s\n  %s\n", o.gnuErrors ? "" : "vktrun: ", place.c_str(),
                   o.gnuErrors ? "error: " : "", t.error.c_str(),
                   place == asmLine ? "" : (" (" + asmLine + ")").c_str(), t.errorText.c_str());
      scratch.Keep();
      return kStatusBuildFailed;
    }
    lines.AddIndexChecks(t.indexChecks);
    if (i == 0) mainAsmName = asmName;
    if (i == 0 && !t.hasMain) {
      std::fprintf(stderr, "vktrun: %s defines no main: a library module cannot run on its own\n", asmName.c_str());
      return kStatusBuildFailed;
    }
    modules.push_back({file, std::move(t)});
  }
  std::set<std::string> runtime = RuntimeExports(LibraryText());
  if (ReportNotInLibrary(modules, runtime, calls, o.gnuErrors)) return kStatusBuildFailed;
  std::string problem = CheckLinks(modules, runtime);
  if (!problem.empty()) {
    std::fprintf(stderr, "vktrun: %s\n", problem.c_str());
    return kStatusBuildFailed;
  }
  for (std::size_t i = 0; i < modules.size(); ++i) program += modules[i].t.nasm;
  sources = files;
  readFiles = files;
  readFiles.insert(readFiles.end(), included.begin(), included.end());
  return 0;
}

}  // namespace

int BuildProgram(const BuildOptions& o, Scratch& scratch, BuiltProgram& built) {
  std::string base = BaseName(o.program);
  std::string program;
  bool mainResult = true;
  std::vector<TCallSite> calls;
  LineMap& lines = built.lines;
  std::string asmName;
  int status = BuildModules(o, scratch, program, mainResult, built.sources, built.readFiles, calls, lines, asmName);
  if (status != 0) return status;

  // The trailer also refuses a program whose code and data leave the stack
  // less than the heap's margin below FFFEh (with the PSP, the words of
  // alignment and the heap's sentinel), as the start-up checks again.  The
  // .EXE form's code has a segment of its own; there the data alone must
  // leave the stack its margin in DGROUP.
  //
  // The data begin 4 KB from the PSP's start, on a page of their own when
  // the PSP lies on a 4 KB boundary (as vktrun loads both forms; DOS gives
  // a .COM or .EXE any paragraph, and then the data are only 4 KB aligned
  // relative to it): the processor emulator takes a slow path for every
  // store into a 4 KB page that holds code it has translated, so written
  // data (globals, the library's records and buffers, the heap and the
  // stack, which all lie after the data) never share a page with code.
  // The code is padded with zeros after its end (__vkt_text_end stays
  // the end of the code), in the .COM form from offset 100h of the
  // segment, in the .EXE form from the load module's start, 100h after
  // the PSP's; a program that would no longer fit goes without the pad.
  std::string trailer =
      "\n; vktrun: the end of the program\n"
      "section .text\n__vkt_text_end:\n__vkt_text_size equ $ - $$\n"
      "section .data\n__vkt_progname: db " + NameBytes(base) + "\n__vkt_data_size equ $ - $$\n"
      "section .bss\nalignb 2\n__vkt_bss_end:\n__vkt_bss_size equ $ - $$\n"
      "__vkt_result_mask equ " + std::string(mainResult ? "0FFFFh" : "0") + "\n"
      "__vkt_code_pad equ (0F00h - __vkt_text_size) & 0FFFh\n"
      "section .text\n" +
      std::string(o.exe ? "times __vkt_code_pad * (__vkt_text_size + __vkt_code_pad <= 10000h) db 0\n"
                        : "times __vkt_code_pad * (__vkt_text_size + __vkt_code_pad + __vkt_data_size + "
                          "__vkt_bss_size <= 0FFFEh - 100h - HEAP_MARGIN - 6) db 0\n") +
      "__vkt_data_page:\n";
  if (o.exe) {
    trailer += "%line 1+0 " + std::string(kCodeSizeCheck) + "\n"
               "times -(__vkt_text_size > 10000h) db 0\n"
               "%line 1+0 " + std::string(kDataSizeCheck) + "\n"
               "times -((__vkt_data_size + __vkt_bss_size) > 0FFFEh - HEAP_MARGIN - 6) db 0\n";
  } else {
    trailer += "%line 1+0 " + std::string(kSizeCheck) + "\n"
               "times -((__vkt_text_size + __vkt_data_size + __vkt_bss_size) > 0FFFEh - 100h - HEAP_MARGIN - 6) db 0\n";
  }
  fs::path dir = scratch.path();
  std::string source = (dir / "program.nasm").string();
  std::string image = (dir / "program.com").string();
  std::string log = (dir / "nasm.log").string();
  // The library's functions that the program calls and does not define
  // itself; then the library, then the program.
  // The map of symbols gives the addresses of the anchors (and of the
  // run-time library's routines) for naming the place of a fault.
  std::string head = "[map symbols program.map]\n" + std::string(o.exe ? "%define __VKT_EXE\n" : "") +
                     std::string(o.check ? "%define __VKT_CHECK\n" : "") +
                     LibraryDefinitions(program);
  bool written = true;
  for (const LibraryFile& f : LibrarySources()) {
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
      built.tooBigForCom = true;
      if (o.quietWhenTooBig) return kStatusBuildFailed;
      std::fprintf(stderr, "vktrun: the program and its data do not fit in 64 KB\n");
      return kStatusBuildFailed;
    }
    if (messages.find(kCodeSizeCheck) != std::string::npos) {
      std::fprintf(stderr, "vktrun: the program's code does not fit in 64 KB, the .EXE form's code segment\n");
      return kStatusBuildFailed;
    }
    if (messages.find(kDataSizeCheck) != std::string::npos) {
      std::fprintf(stderr,
                   "vktrun: the program's data do not fit in the .EXE form's DGROUP: data and uninitialised data "
                   "must leave the stack at least 512 bytes of its 64 KB%s\n",
                   o.check ? " (--check keeps the first 4 KB of it for the null pointer's watch)" : "");
      return kStatusBuildFailed;
    }
    if (ReportMissing(messages, o.asmInput ? base + ".asm" : o.program, calls, o.gnuErrors)) return kStatusBuildFailed;
    std::fprintf(stderr, "vktrun: nasm rejected the translated program:\n");
    std::string placed = PlaceNasmMessages(messages, asmName, lines);
    std::fwrite(placed.data(), 1, placed.size(), stderr);
    scratch.Keep();
    return kStatusBuildFailed;
  }
  built.image = ReadFile(image, ok);
  if (!ok) {
    std::fprintf(stderr, "vktrun: nasm wrote no program image\n");
    return kStatusBuildFailed;
  }
  if (o.exe && !MakeExeFile(built.image, built.image)) {
    std::fprintf(stderr, "vktrun: the assembled .EXE form is not laid out as its header needs\n");
    scratch.Keep();
    return kStatusBuildFailed;
  }
  return 0;
}

void ReadProgramMap(const Scratch& scratch, BuiltProgram& built) {
  bool ok = false;
  fs::path dir = scratch.path();
  // Without the map a fault is still reported, by address only.
  if (!built.lines.ReadNasmMap(ReadFile(dir / "program.map", ok), kProgramStart,
                         "__vkt_text_end", "__vkt_heap_top"))
    built.lines = LineMap();
}

}  // namespace vktrun
