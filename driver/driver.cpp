#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/cp866.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/options.h"
#include "decl/attach.h"
#include "decl/symbols.h"
#include "expr/ostack.h"
#include "frontend/lexer.h"
#include "stmt/layout.h"
#include "stmt/statement.h"

std::string AsmFileName;

namespace {

// The source file's name as it is opened; SourceName is the same text as
// messages show it.
std::string SourcePath;
// The directory given for the outputs (ending in a separator), or empty.
std::string OutputDir;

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

CommandLine ReadCommandLine(int argc, const char* const* argv, const char* outputDir) {
  if (outputDir != nullptr) OutputDir = outputDir;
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
        case 'd': case 'D': OptDebug = 1; break;
        case 'g': case 'G': OptNoTD = 1; break;
        case 'v': case 'V': OptVarInfo = 1; break;
        case 't': case 'T': OptBreakpoints = 1; break;
        case 'p': case 'P': OptBatch = 1; break;
        default:
          Say("Hевеpный паpаметp коммандной стpоки "_cp866 + std::string(rest));
          return CommandLine::Stop;
      }
      continue;
    }
    TFileParts parts = SplitFileName(arg, "vkt");
    SourceDirectory = parts.dir;
    SourcePath = parts.dir + parts.base + "." + parts.ext;
    SourceName = SourcePath.c_str();
    std::string outDir = outputDir != nullptr ? std::string(outputDir) : parts.dir;
    AsmFileName = outDir + parts.base + ".asm";
    TokenFileName = outDir + parts.base + ".tmp";
  }
  return CommandLine::Compile;
}

std::FILE* Buffered(std::FILE* f) {
  if (f != nullptr) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

std::FILE* OpenHost(const std::string& name, const char* mode) {
  return Buffered(std::fopen(HostPath(name).c_str(), mode));
}

// True when `name` already names the file open as `file` (the same device
// and inode): writing it would destroy what is being read.  Hard and
// symbolic links and other spellings of the path are caught too.
bool IsSameFile(std::FILE* file, const std::string& name) {
  struct stat open, other;
  if (fstat(fileno(file), &open) != 0) return false;
  if (stat(HostPath(name).c_str(), &other) != 0) return false;
  return open.st_dev == other.st_dev && open.st_ino == other.st_ino;
}

// Closes whatever a compilation left open; deletes nothing.
void CloseLeftOpen() {
  CloseIncludeFiles();
  for (std::FILE** f : {&SourceFile, &TokenFile, &AsmFile}) {
    if (*f != nullptr) {
      std::fclose(*f);
      *f = nullptr;
    }
  }
}

int Compile(int argc, const char* const* argv, const char* outputDir) {
  if (ReadCommandLine(argc, argv, outputDir) == CommandLine::Stop) return 1;
  if (SourcePath.empty()) {
    Say("Ошибка: Hеуказано имя входного файла.\n\n  Введите mox /? для получения спpавки."_cp866 +
        std::string("\n"));
    return 1;
  }
  if (!OptBatch) Say(" Компилиpуется "_cp866 + SourcePath + "\n");
  ClearAttachTable();

  SourceFile = Buffered(OpenSourceFile(HostPath(SourcePath)));
  if (SourceFile == nullptr) {
    Say("Hевозможно откpыть входной файл '"_cp866 + SourcePath + "'\n");
    return 1;
  }
  // `mox prog.asm` or `mox prog.tmp` would overwrite or delete the source.
  if (IsSameFile(SourceFile, AsmFileName)) {
    Say("Выходной файл '"_cp866 + AsmFileName + "' является входным файлом\n"_cp866);
    return 1;
  }
  if (IsSameFile(SourceFile, TokenFileName)) {
    Say("Временный файл '"_cp866 + TokenFileName + "' является входным файлом\n"_cp866);
    return 1;
  }
  LineNo = 1;
  TokenFile = OpenHost(TokenFileName, "w+b");
  if (TokenFile == nullptr) {
    Say("Hевозможно создать вpеменный файл '"_cp866 + TokenFileName + "'\n");
    return 1;
  }
  // An assembler file that is the token file (a link) would truncate the
  // tokens while they are written and read.
  if (IsSameFile(TokenFile, AsmFileName)) {
    Say("Выходной файл '"_cp866 + AsmFileName + "' является временным файлом\n"_cp866);
    return 1;
  }
  AsmFile = OpenHost(AsmFileName, "wb");
  if (AsmFile == nullptr) {
    Say("Hевозможно создать выохдной файл '"_cp866 + AsmFileName + "'\n");
    return 1;
  }

  // Pass 1: source text to token file.
  DebugLines = OptDebug;
  LexLoop(false);
  DebugLines = OptDebug;
  LineNo = 1;
  CloseIncludeFiles();
  std::fclose(SourceFile);
  SourceFile = nullptr;
  std::rewind(TokenFile);
  if (PassOneFailed) {
    Say(std::string(PassOneMessage.view()) + "\n");
    return 1;
  }

  // Pass 2: token file to assembler file.
  WritePrologue();
  ProcessProgram();
  WriteEpilogue();
  if (MainRequired && FindVariable("main", 0) == nullptr) Error("Hе опpеделена функция 'main'"_cp866);
  // Lines are buffered: a write failure may show only now.
  if (std::fflush(AsmFile) != 0 || std::ferror(AsmFile)) Error("Ошибка записи в выходной файл."_cp866);

  if (!OptBatch) {
    Say(" Ok.\n");
    Say(" "_cp866 + std::string(NumStr(LineCount).view()) + " стpок откомпилиpовано в файл "_cp866 +
        AsmFileName + "\n");
  }
  std::fclose(TokenFile);
  TokenFile = nullptr;
  std::fclose(AsmFile);
  AsmFile = nullptr;
  std::remove(HostPath(TokenFileName).c_str());
  // attach.lst goes where the outputs go: the current directory, or the
  // directory that the caller chose for them.
  WriteAttachList(OutputDir);
  return 0;
}

}  // namespace

void ResetCompilerState() {
  ResetOptions();
  SourcePath.clear();
  OutputDir.clear();
  AsmFileName.clear();
  TokenFileName.clear();
  ResetDiagState();
  ResetFrontendState();
  ResetExprState();
  ResetStmtState();
  ResetDeclState();
}

int MoxMain(int argc, const char* const* argv, const char* outputDir) {
  ResetCompilerState();
  int status;
  try {
    status = Compile(argc, argv, outputDir);
  } catch (const CompileAbort& abort) {
    status = abort.status;
  }
  CloseLeftOpen();
  std::fflush(ConsoleOut ? ConsoleOut : stdout);
  return status;
}
