#include "driver/driver.h"

#include <cstdio>
#include <string>
#include <utility>

#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/options.h"
#include "base/work.h"
#include "stmt/attach.h"
#include "decl/symbols.h"
#include "decl/state.h"
#include "expr/ostack.h"
#include "expr/state.h"
#include "frontend/state.h"
#include "stmt/state.h"
#include "frontend/lexer.h"
#include "stmt/layout.h"
#include "stmt/statement.h"


namespace {

// The files of one compilation, whole (SourceName is the source's name as
// messages show it, cut at 255 characters).
struct TFileNames {
  std::string source;     // as it is opened
  std::string asmFile;
  std::string outputDir;  // given for the outputs (ending in a separator), or empty
};

void Say(const std::string& text) { ConsoleWrite(text); }

void PrintUsage() {
  Say("  mox - "_cp866 + std::string("компилятор языка VKT"_cp866) + "\n");
  Say(" "_cp866 + std::string("Компилятор языка VKT, версия 3.1 (финальная, русская редакция)"_cp866) + "\n");
  for (const char* line : {" Использование:"_cp866,
                           "  mox.exe [-d] [-t] [-v] <имя файла>"_cp866,
                           "  Паpаметpы командной стpоки:"_cp866,
                           "  -d Добавлять отладочную инфоpмацию"_cp866,
                           "  -g Hе добавлять отладочную инфоpмацию для TD"_cp866,
                           "  -t Добавлять точки останова"_cp866,
                           "  -v Добавлять инфоpмацию о пеpеменных"_cp866,
                           "  -p Пакетный pежим"_cp866}) {
    Say(std::string(line) + "\n");
  }
}

// Outcome of reading the command line: go on compiling, or stop with 1.
enum class CommandLine { Compile, Stop };

CommandLine ReadCommandLine(int argc, const char* const* argv, const char* outputDir, TFileNames& names) {
  if (outputDir != nullptr) names.outputDir = outputDir;
  if (argc == 0) {
    PrintUsage();
    return CommandLine::Stop;
  }
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    // A path here starts with '/': only '/' with one letter after it (/?,
    // /d) is an option; a longer argument is a file name.
    bool slashOption = arg[0] == '/' && (arg[1] == 0 || arg[2] == 0);
    if (arg[0] == '-' || slashOption) {
      const char* rest = arg + 1;
      char letter = (rest[0] != 0 && rest[1] == 0) ? rest[0] : 0;
      switch (letter) {
        case '?':
        case 'h':
          PrintUsage();
          return CommandLine::Stop;
        case 'd': case 'D': Options().OptDebug = 1; break;
        case 'g': case 'G': Options().OptNoTD = 1; break;
        case 'v': case 'V': Options().OptVarInfo = 1; break;
        case 't': case 'T': Options().OptBreakpoints = 1; break;
        case 'p': case 'P': Options().OptBatch = 1; break;
        default:
          Say("Hевеpный паpаметp коммандной стpоки "_cp866 + std::string(rest));
          return CommandLine::Stop;
      }
      continue;
    }
    TFileParts parts = SplitFileName(arg, "vkt");
    Frontend().SourceDirectory = parts.dir;
    names.source = parts.dir + parts.base + "." + parts.ext;
    Diag().SourceName = names.source.c_str();
    std::string outDir = outputDir != nullptr ? std::string(outputDir) : parts.dir;
    names.asmFile = outDir + parts.base + ".asm";
    Diag().TokenFileName = outDir + parts.base + ".tmp";
  }
  return CommandLine::Compile;
}

// attach.lst goes where the outputs go: the current directory, or the
// directory that the caller chose for them.
std::string AttachListName(const TFileNames& names) { return names.outputDir + "attach.lst"; }

std::string OutputIsInput(const std::string& name) {
  return "Выходной файл '"_cp866 + name + "' является входным файлом\n"_cp866;
}

std::FILE* Buffered(std::FILE* f) {
  if (f != nullptr) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

// True when `name` already names the file open as `file` (the same device
// and inode): writing it would destroy what is being read.  Hard and
// symbolic links and other spellings of the path are caught too.
bool IsSameFile(std::FILE* file, const std::string& name) {
  return FileIdOf(file) == FileIdOf(HostPath(name));
}

// True when `name` names a file that the compilation has read (the source,
// or an include): an output written there would destroy the program.
bool WasRead(const std::string& name) {
  TFileId id = FileIdOf(HostPath(name));
  for (const TFileId& read : Diag().ReadFiles)
    if (read == id) return true;
  return false;
}

// Closes whatever a compilation left open; deletes nothing.
void CloseLeftOpen() {
  CloseIncludeFiles();
  for (std::FILE** f : {&Frontend().SourceFile, &Diag().TokenFile}) {
    if (*f != nullptr) {
      std::fclose(*f);
      *f = nullptr;
    }
  }
  CloseAsmFile();
}

int Compile(int argc, const char* const* argv, const char* outputDir, TMoxResult* result) {
  TFileNames names;
  if (ReadCommandLine(argc, argv, outputDir, names) == CommandLine::Stop) return 1;
  if (names.source.empty()) {
    Say("Ошибка: Hеуказано имя входного файла.\n\n  Введите mox /? для получения спpавки."_cp866 +
        std::string("\n"));
    return 1;
  }
  if (!Options().OptBatch) Say(" Компилиpуется "_cp866 + names.source + "\n");
  ClearAttachTable();

  Frontend().SourceFile = Buffered(OpenSourceFile(HostPath(names.source)));
  if (Frontend().SourceFile == nullptr) {
    Say("Hевозможно откpыть входной файл '"_cp866 + names.source + "'\n");
    return 1;
  }
  Diag().ReadFiles.push_back(FileIdOf(Frontend().SourceFile));
  // `mox prog.asm`, `mox prog.tmp` or `mox -p attach.lst` would overwrite
  // or delete the source.
  if (WasRead(names.asmFile)) {
    Say(OutputIsInput(names.asmFile));
    return 1;
  }
  if (WasRead(Diag().TokenFileName)) {
    Say("Временный файл '"_cp866 + Diag().TokenFileName + "' является входным файлом\n"_cp866);
    return 1;
  }
  if (Options().OptBatch && WasRead(AttachListName(names))) {
    Say(OutputIsInput(AttachListName(names)));
    return 1;
  }
  Diag().TokenFile = Buffered(OpenRegularFile(HostPath(Diag().TokenFileName), true));
  if (Diag().TokenFile == nullptr) {
    Say("Hевозможно создать вpеменный файл '"_cp866 + Diag().TokenFileName + "'\n");
    return 1;
  }
  // An assembler file that is the token file (a link) would truncate the
  // tokens while they are written and read.
  if (IsSameFile(Diag().TokenFile, names.asmFile)) {
    Say("Выходной файл '"_cp866 + names.asmFile + "' является временным файлом\n"_cp866);
    return 1;
  }
  Diag().AsmFile = OpenOutputFile(HostPath(names.asmFile), Diag().AsmPlace);
  if (Diag().AsmFile == nullptr) {
    Say("Hевозможно создать выохдной файл '"_cp866 + names.asmFile + "'\n");
    return 1;
  }

  if (!PassOne()) {
    Say(std::string(Diag().PassOneMessage.view()) + "\n");
    return 1;
  }

  // Pass 2: token file to assembler file.
  WritePrologue();
  ProcessProgram();
  WriteEpilogue();
  if (Stmt().MainRequired && FindVariable("main", 0) == nullptr) Error("Hе опpеделена функция 'main'"_cp866);
  // Lines are buffered: a write failure may show only now.
  if (!FlushAsmOutput()) Error("Ошибка записи в выходной файл."_cp866);
  if (!CloseAsmFile()) Error("Ошибка записи в выходной файл."_cp866);

  if (!Options().OptBatch) {
    Say(" Ok.\n");
    Say(" "_cp866 + std::string(NumStr(Frontend().LineCount).view()) + " стpок откомпилиpовано в файл "_cp866 +
        names.asmFile + "\n");
  }
  std::fclose(Diag().TokenFile);
  Diag().TokenFile = nullptr;
  std::remove(HostPath(Diag().TokenFileName).c_str());
  // An include may have been attach.lst.
  if (Options().OptBatch && WasRead(AttachListName(names))) {
    Say(OutputIsInput(AttachListName(names)));
    return 1;
  }
  WriteAttachList(AttachListName(names));
  if (result != nullptr) {
    TVariable* m = FindVariable("main", 0);
    result->mainReturnsValue = m == nullptr || m->FuncInfo == nullptr || m->FuncInfo->RetType != tNone;
  }
  return 0;
}

}  // namespace

bool PassOne() {
  Diag().LineNo = 1;
  Options().DebugLines = Options().OptDebug;
  LexLoop(false);
  Options().DebugLines = Options().OptDebug;
  Diag().LineNo = 1;
  CloseIncludeFiles();
  std::fclose(Frontend().SourceFile);
  Frontend().SourceFile = nullptr;
  return Diag().PassOneFailed == 0;
}

TCompilationScope::TCompilationScope()
    : frontend_(std::make_unique<TFrontendState>()),
      expr_(std::make_unique<TExprState>()),
      stmt_(std::make_unique<TStmtState>()),
      decl_(std::make_unique<TDeclState>()),
      previous_(CurrentCompilation) {
  compilation_.frontend = frontend_.get();
  compilation_.expr = expr_.get();
  compilation_.stmt = stmt_.get();
  compilation_.decl = decl_.get();
  CurrentCompilation = &compilation_;
}

TCompilationScope::~TCompilationScope() { CurrentCompilation = previous_; }

int MoxMain(const TMoxCall& call) {
  TCompilationScope compilation;
  Diag().Console = call.console;
  Diag().LineObserver = call.lineObserver;
  if (call.lineObserver.call != nullptr) Diag().ProcName = &Decl().Blocks.ProcName;
  Decl().DebugObserver = call.debugObserver;
  Diag().Decisions = call.decisionObserver;
  if (call.includeDir != nullptr) Frontend().LibraryIncludeDirectory = call.includeDir;
  TMoxResult* result = call.result;
  Expr().RecordCallSites = result != nullptr;
  int status;
  try {
    status = Compile(static_cast<int>(call.args.size()), call.args.data(), call.outputDir, result);
  } catch (const CompileAbort& abort) {
    status = abort.status;
  }
  if (result != nullptr) {
    result->callSites = std::move(Expr().CallSites);
    result->attachedModules = AttachedModules();
    result->includedFiles = std::move(Frontend().IncludedFiles);
    result->workSteps = WorkCount();
    result->variableLookups = VariableLookupSteps();
  }
  CloseLeftOpen();
  std::fflush(call.console ? call.console : stdout);
  return status;
}
