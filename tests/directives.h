// The expectations a test file carries in its comment lines, read the same
// way for case files (caserun) and run programs (runcheck).  tests/README.md
// lists the directives.
//
// A directive is a line whose first non-blank characters are the comment
// mark ("//" in a VKT source, ";" in an assembler file), then blanks, then a
// word of upper-case letters, digits and dashes (a letter first, two
// characters at least) directly followed by ':'.  Any such word that is not
// a directive of the file's kind is an error, so a misspelt one cannot pass
// unseen; every other comment is left alone.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testfile {

enum class Kind { Case, Run };

struct Directive {
  std::string key;
  std::string text;  // as written (UTF-8), one blank after ':' dropped
  int line;
};

struct Parsed {
  std::vector<Directive> directives;
  std::vector<std::string> errors;  // "line N: ...", the file is not run
};

Parsed Parse(const std::string& source, const std::string& commentMark, Kind kind);

// A directive's text as the program's bytes: "%s" becomes the file's name,
// "%b" the name without its extension, "%%" one '%' (any other '%' stands
// for itself); "\t" is a tab; UTF-8 becomes CP866.
std::string Expand(const std::string& text, const std::string& fileName);

// What the console must show and the exit status, gathered from STDOUT,
// STDOUT-NO-EOL, STDOUT-HAS, ERROR and EXIT.  An ERROR line stands for the
// whole console of a failed compilation: the banner, the message, status 1.
struct Console {
  bool exact = false;  // compare standard output whole
  std::string out;     // CP866
  std::vector<const Directive*> has;
  int exit = 0;
};
// Fills `console`; returns the errors of a misused ERROR line.
std::vector<std::string> GatherConsole(const std::vector<Directive>& dirs, const std::string& fileName,
                                       Console& console);

// Rewriting a file from what the program did (the runners' --update).
// The console directives (STDOUT, STDOUT-NO-EOL, ERROR, EXIT) are replaced
// by lines describing `out` and `status`, placed where the first of them
// stood (or after the last directive); the lines of `replace` (1-based) get
// new text.  Texts are written back with %s and \t.
std::string Rewrite(const std::string& source, const std::string& commentMark, const std::string& fileName,
                    bool writeConsole, const std::string& out, int status,
                    const std::map<int, std::string>& replace);
// How a line of program output (CP866) is written as a directive's text.
std::string Unexpand(const std::string& bytes, const std::string& fileName);

std::string ReadFile(const std::string& path);

}  // namespace testfile
