// Runs pass 1 of the compiler in-process on a source text and reads back
// what it wrote: the token records, and (optionally) what GetToken makes of
// them in pass 2.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TRecord {
  int type = 0;
  int value = 0;     // word records
  std::string text;  // text records, without the padding blanks
  bool operator==(const TRecord&) const = default;
};

// One token as GetToken hands it over, with the position it set.
struct TReadToken {
  int type = 0;
  int value = 0;
  int line = 0;
  std::string file;
};

struct TPassOneRun {
  bool failed = false;
  std::string message;  // PassOneMessage (CP866)
  std::string console;  // what pass 1 printed itself
  std::string tokenFile;  // the raw bytes
  std::vector<TRecord> records;
  std::uint16_t lineCount = 0;
  std::uint64_t workSteps = 0;  // the compilation's count of its work
  // Pass 2 through GetToken (with `readBack`): the tokens up to ttEnd and
  // the lines it emitted into the assembler file.
  std::vector<TReadToken> tokens;
  std::vector<std::string> asmLines;
};

struct TPassOneInput {
  std::string source;                        // prog.vkt (CP866 bytes)
  std::map<std::string, std::string> files;  // further files, by path
  bool debug = false;                        // -d
  bool noTD = false;                         // -g
  bool readBack = false;
  std::string mainName = "prog.vkt";         // as given on the command line
};

TPassOneRun RunPassOne(const TPassOneInput& input);
// The common case: tokens only.
TPassOneRun RunPassOne(const std::string& source);

// The records as text, housekeeping records (line, file, debug) left out:
// "name x", "op 10", "int -5", "sym ;", "kw 2", "label if", "str a",
// "asm mov", "pass db 1"; joined with "|".
std::string Tokens(const TPassOneRun& run);
// Every record, the housekeeping ones as "eol 3", "file lib.vkt", "debug x".
std::string Records(const TPassOneRun& run);
