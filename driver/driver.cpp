#include "driver/driver.h"

#include <cstdio>
#include <string>

#include "decl/constants.h"
#include "decl/symbols.h"
#include "driver/cp866.h"
#include "driver/diag.h"
#include "driver/state.h"
#include "frontend/lexer.h"
#include "stmt/layout.h"

std::uint16_t OptDebug = 0;
std::uint16_t OptNoTD = 0;
std::uint16_t OptBreakpoints = 0;
std::uint16_t OptVarInfo = 0;
std::uint16_t OptBatch = 0;
std::uint16_t DebugLines = 0;
std::uint16_t LineCount = 2;
TString SourceDirectory;
TString AsmFileName;
std::string LibraryIncludeDirectory;
std::vector<TCallSite> CallSites;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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
  if (argc == 0) {
    PrintUsage();
    return CommandLine::Stop;
  }
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-' || arg[0] == '/') {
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
    TFileParts parts = SplitFileName(TString(arg), "vkt");
    SourceDirectory = parts.dir;
    SourceName = parts.dir + parts.base + "." + parts.ext;
    TString outDir = outputDir != nullptr ? TString(outputDir) : parts.dir;
    AsmFileName = outDir + parts.base + ".asm";
    TokenFileName = outDir + parts.base + ".tmp";
  }
  return CommandLine::Compile;
}

std::FILE* OpenHost(const TString& name, const char* mode) {
  std::FILE* f = std::fopen(HostPath(name).c_str(), mode);
  if (f != nullptr) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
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
  if (SourceName.Empty()) {
    Say("Ошибка: Hеуказано имя входного файла.\n\n  Введите mox /? для получения спpавки."_cp866 +
        std::string("\n"));
    return 1;
  }
  if (!OptBatch) Say(" Компилиpуется "_cp866 + std::string(SourceName.view()) + "\n");
  ClearAttachTable();

  SourceFile = OpenHost(SourceName, "rb");
  if (SourceFile == nullptr) {
    Say("Hевозможно откpыть входной файл '"_cp866 + std::string(SourceName.view()) + "'\n");
    return 1;
  }
  LineNo = 1;
  TokenFile = OpenHost(TokenFileName, "w+b");
  if (TokenFile == nullptr) {
    Say("Hевозможно создать вpеменный файл '"_cp866 + std::string(TokenFileName.view()) + "'\n");
    return 1;
  }
  AsmFile = OpenHost(AsmFileName, "wb");
  if (AsmFile == nullptr) {
    Say("Hевозможно создать выохдной файл '"_cp866 + std::string(AsmFileName.view()) + "'\n");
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
        std::string(AsmFileName.view()) + "\n");
  }
  std::fclose(TokenFile);
  TokenFile = nullptr;
  std::fclose(AsmFile);
  AsmFile = nullptr;
  std::remove(HostPath(TokenFileName).c_str());
  WriteAttachList();
  return 0;
}

}  // namespace

TFileParts SplitFileName(const TString& arg, const char* defaultExt) {
  TFileParts p;
  p.ext = defaultExt;
  int lastSep = -1;
  for (int i = 0; i < arg.Length(); ++i)
    if (IsSeparator(static_cast<char>(arg[i]))) lastSep = i;
  for (int i = 0; i <= lastSep; ++i) p.dir += static_cast<char>(arg[i]);
  int i = lastSep + 1;
  for (; i < arg.Length() && arg[i] != '.'; ++i) p.base += static_cast<char>(arg[i]);
  if (i < arg.Length()) p.ext = TString(arg.c_str() + i + 1);
  return p;
}

TString HostPath(const TString& name) {
  TString path;
  for (int i = 0; i < name.Length(); ++i) path += name[i] == '\\' ? '/' : static_cast<char>(name[i]);
  return path;
}

void ResetCompilerState() {
  OptDebug = OptNoTD = OptBreakpoints = OptVarInfo = OptBatch = 0;
  DebugLines = 0;
  LineCount = 2;
  SourceDirectory = TString();
  AsmFileName = TString();
  TokenFileName = TString();
  LibraryIncludeDirectory.clear();
  CallSites.clear();
  ResetDiagState();
  ResetFrontendState();
  ResetExprState();
  ResetStmtState();
  ResetDeclState();
}

int MoxMain(int argc, const char* const* argv, const char* outputDir, const char* includeDir) {
  ResetCompilerState();
  if (includeDir != nullptr) LibraryIncludeDirectory = includeDir;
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
