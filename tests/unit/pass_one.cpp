/*
 * Runs the compiler's pass 1 in-process on a source written into a scratch directory and turns the
 * token file into records for tests. RunPassOne sets up a new TCompilationScope, the options, the
 * console capture and the source and token files, then calls PassOne. Afterwards it reads the raw
 * token file. With readBack it replays the file through GetToken as pass 2 does, collecting tokens
 * and assembler lines. Tokens and Records render names and strings through the compilation's
 * tables. The scope is therefore kept in a static until the next run.
 */
#include "tests/unit/pass_one.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/asmout.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/options.h"
#include "base/work.h"
#include "driver/driver.h"
#include "frontend/tables.h"
#include "decl/reader.h"
#include "tests/unit/mox_run.h"
#include "frontend/state.h"

namespace fs = std::filesystem;

namespace {

// The rewind makes this read the whole file wherever its position was; the position is left at the
// end.
std::string ReadAll(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Each record starts with a kRecordHead-byte head. A text record continues with NUL-terminated
// text, while a word record is the head alone. A text "ab" thus moves i by kRecordHead + 3. A
// trailing partial head, or text without its NUL, ends decoding without error.
std::vector<TRecord> Decode(const std::string& bytes) {
  std::vector<TRecord> out;
  std::size_t i = 0;
  while (i + kRecordHead <= bytes.size()) {
    TRecord r;
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data() + i);
    r.type = RecordType(head);
    if (IsTextRecord(RecordType(head))) {
      std::size_t end = bytes.find('\0', i + kRecordHead);
      if (end == std::string::npos) break;
      r.text = bytes.substr(i + kRecordHead, end - i - kRecordHead);
      i = end + 1;
    } else {
      r.value = RecordValue(head);
      i += kRecordHead;
    }
    out.push_back(r);
  }
  return out;
}

void ReadBack(TPassOneRun& run) {
  // A temporary assembler file catches the lines GetToken emits; DebugLines follows the -d option
  // set by RunPassOne.
  Diag().AsmFile = std::tmpfile();
  Options().DebugLines = Options().OptDebug;
  try {
    for (;;) {
      TToken* t = GetToken();
      FlushAsmLines();  // as the statement code does before the next statement
      run.tokens.push_back({t->TokenType, t->TokenValue, Diag().LineNo, std::string(Diag().SourceName.view())});
      // Reading stops at ttEnd. A CompileAbort thrown by GetToken marks the run failed and keeps
      // the tokens read so far.
      if (t->TokenType == ttEnd) break;
    }
  } catch (const CompileAbort&) {
    run.failed = true;
  }
  if (Diag().AsmFile != nullptr) {
    FlushAsmOutput();
    std::string text = ReadAll(Diag().AsmFile);
    std::fclose(Diag().AsmFile);
    Diag().AsmFile = nullptr;
    // Lines are split at CRLF: "a\r\nb" gives {"a","b"}, and "a\r\n" gives {"a"} with no empty
    // last line.
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t e = text.find("\r\n", start);
      if (e == std::string::npos) e = text.size();
      run.asmLines.push_back(text.substr(start, e - start));
      start = e + 2;
    }
  }
}

}  // namespace

TPassOneRun RunPassOne(const TPassOneInput& input) {
  ScratchDir dir;
  // The main source and the further files are written before the directory switch, under names
  // relative to the scratch directory.
  dir.Write(input.mainName, input.source);
  for (const auto& [name, bytes] : input.files) dir.Write(name, bytes);
  fs::path old = fs::current_path();
  fs::current_path(dir.path());

  TPassOneRun run;
  // The tables stay readable after the run, until the next one.
  static std::unique_ptr<TCompilationScope> compilation;
  // Resetting first destroys the previous compilation's scope before the new one is created.
  compilation.reset();
  compilation = std::make_unique<TCompilationScope>();
  std::FILE* console = std::tmpfile();
  Diag().Console = console;
  Options().OptDebug = input.debug;
  Options().OptNoTD = input.noTD;
  TFileParts parts = SplitFileName(input.mainName.c_str(), "vkt");
  Frontend().SourceDirectory = parts.dir;
  // The source path and the token file name share the directory and base name from SplitFileName;
  // the token file takes ".tmp".
  std::string sourcePath = parts.dir + parts.base + "." + parts.ext;
  Diag().SourceName = sourcePath.c_str();
  Diag().TokenFileName = parts.dir + parts.base + ".tmp";
  Frontend().SourceFile = std::fopen(HostPath(sourcePath).c_str(), "rb");
  // Opened "w+b" so the same handle is written by pass 1 and then read back.
  Diag().TokenFile = std::fopen(HostPath(Diag().TokenFileName).c_str(), "w+b");
  PassOne();
  std::rewind(Diag().TokenFile);

  run.failed = Diag().PassOneFailed != 0;
  run.message = Diag().PassOneMessage.view();
  run.lineCount = Frontend().LineCount;
  run.tokenFile = ReadAll(Diag().TokenFile);
  run.records = Decode(run.tokenFile);
  // Pass 2 replays only a successful pass 1. ReadAll left the position at the end, so rewind
  // again.
  if (input.readBack && !run.failed) {
    std::rewind(Diag().TokenFile);
    ReadBack(run);
  }
  if (Diag().TokenFile != nullptr) std::fclose(Diag().TokenFile);
  Diag().TokenFile = nullptr;
  Diag().Console = nullptr;
  run.workSteps = WorkCount();
  run.console = ReadAll(console);
  std::fclose(console);
  // The scratch directory itself is deleted when `dir` goes out of scope on return.
  fs::current_path(old);
  return run;
}

TPassOneRun RunPassOne(const std::string& source) {
  TPassOneInput input;
  input.source = source;
  return RunPassOne(input);
}

namespace {
// Name, label and string records are indexes into the current compilation's tables, so rendering
// is valid only until the next RunPassOne. Integers print as signed 16-bit words, e.g. 65531 gives
// "int -5". Record types not listed are dropped.
std::string Render(const TPassOneRun& run, bool all) {
  std::string out;
  for (const TRecord& r : run.records) {
    std::string item;
    switch (r.type) {
      case ttEndOfLine: item = "eol " + std::to_string(r.value); break;
      case ttFileName: item = "file " + r.text; break;
      case ttDebugInfo: item = "debug " + r.text; break;
      case ttKeyword: item = "kw " + std::to_string(r.value); break;
      case ttOperator: item = "op " + std::to_string(r.value); break;
      case ttSymbol: item = "sym " + std::string(1, static_cast<char>(r.value)); break;
      case ttName: item = "name " + std::string(Frontend().NameTable.at(r.value)); break;
      case ttLabel: item = "label " + std::string(Frontend().NameTable.at(r.value)); break;
      case ttString: item = "str " + std::string(Frontend().StringTable.at(r.value).Text); break;
      case ttInteger: item = "int " + std::to_string(static_cast<std::int16_t>(r.value)); break;
      case ttAsmLine: item = "asm " + r.text; break;
      case ttAsmPassthrough: item = "pass " + r.text; break;
      default: continue;
    }
    // Housekeeping records are filtered after their text is built, and only when `all` is false.
    if (!all && (r.type == ttEndOfLine || r.type == ttFileName || r.type == ttDebugInfo)) continue;
    if (!out.empty()) out += "|";
    out += item;
  }
  return out;
}
}  // namespace

std::string Tokens(const TPassOneRun& run) { return Render(run, false); }
std::string Records(const TPassOneRun& run) { return Render(run, true); }
