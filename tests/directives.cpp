/*
 * Reads the directives out of a test file's comment lines and checks each word against the table
 * of known words and the file's kind. It turns directive text into the program's CP866 bytes and
 * back again, gathers what the console must show, and rewrites a file from what a run produced.
 * Parse feeds its ordered Directive list to GatherConsole and to the runners. Expand and Unexpand
 * use the same escapes (%s, %b, %%, %xHH, \t), so text that Rewrite writes back through Unexpand
 * reads the same through Expand.
 */
#include "tests/directives.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/cp866.h"

namespace testfile {

namespace {

// One row of the directive table: the word, and whether case files (inCase) or run programs
// (inRun) may carry it.
struct Known {
  const char* key;
  bool inCase, inRun;
};

// Every directive, and the kinds of file that take it.
const Known kDirectives[] = {
    {"MOX-ARGS", true, false},       {"VKTRUN-OPTIONS", false, true}, {"PROGRAM-ARGS", false, true},
    {"STDIN", false, true},          {"STDIN-CRLF", false, true},     {"STDIN-NO-EOL", false, true},
    {"NOT-UNDER-DOS", false, true},  {"CHECK", true, false},          {"CHECK-NEXT", true, false},
    {"CHECK-EMPTY", true, false},    {"CHECK-NOT", true, false},      {"CHECK-ASM-GOLDEN", true, false},
    {"STDOUT", true, true},          {"STDOUT-NO-EOL", true, true},   {"STDOUT-HAS", true, false},
    {"STDERR-HAS", false, true},     {"ERROR", true, false},          {"EXIT", true, true},
    {"FILE", true, false},           {"NO-FILE", true, false},        {"EXE-STDOUT", false, true},
    {"EXE-EXIT", false, true},       {"NOT-AS-EXE", false, true},     {"FIXTURE-DIR", false, true},
    {"FIXTURE-FILE", false, true},   {"FIXTURE-LINK", false, true},   {"HOST-FILES", false, true},
    {"SCREEN", false, true},         {"SCREEN-ATTRS", false, true},   {"HOST-CLOCK", false, true},
    {"CHECK-LABEL", true, false},
    {"STDERR", false, true},
};

// The compiler's first line, and the start of its error lines (Latin p as
// the compiler writes it).
const char kBanner[] = " Компилиpуется ";
// The start of the compiler's one error line: GatherConsole builds an expected error from it, and
// Rewrite recognises one by it.
const char kErrorWord[] = "Ошибка ";

// The directives Rewrite drops and replaces with lines describing the new output; STDOUT-HAS
// checks only a part of the output, so it is left alone.
bool IsConsoleKey(const std::string& k) {
  return k == "STDOUT" || k == "STDOUT-NO-EOL" || k == "ERROR" || k == "EXIT";
}

// The directive word of a line and the rest after its ':', if the line is one.
bool Split(const std::string& raw, const std::string& mark, std::string& key, std::string& text) {
  std::string line = raw;
  // Lines of a CRLF file still end in '\r' here; without dropping it, every directive's text would
  // carry it.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t p = line.find_first_not_of(" \t");
  if (p == std::string::npos || line.compare(p, mark.size(), mark) != 0) return false;
  p = line.find_first_not_of(" \t", p + mark.size());
  // The word must begin with an upper-case letter, so an ordinary comment such as "// note: x" is
  // not taken for a directive.
  if (p == std::string::npos || !std::isupper(static_cast<unsigned char>(line[p]))) return false;
  size_t e = p;
  while (e < line.size() && (std::isupper(static_cast<unsigned char>(line[e])) ||
                             std::isdigit(static_cast<unsigned char>(line[e])) || line[e] == '-'))
    ++e;
  // A one-letter word ("// A: x") or a word not directly followed by ':' makes an ordinary
  // comment; e == line.size() means no colon was found.
  if (e - p < 2 || e == line.size() || line[e] != ':') return false;
  key = line.substr(p, e - p);
  text = line.substr(e + 1);
  // Only one blank is dropped, so "STDOUT:  x" keeps " x" and output with leading blanks can be
  // expected.
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return true;
}

// getline keeps a last line that has no break, adds no empty line after a final '\n', and leaves
// any '\r' on each line.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// "prog.vkt" gives "prog", "a.b.vkt" gives "a.b", and a name with no dot is returned whole.
std::string Stem(const std::string& fileName) {
  size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

}  // namespace

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Parsed Parse(const std::string& source, const std::string& commentMark, Kind kind) {
  Parsed out;
  // Every physical line is counted, directive or not, so the stored numbers are the file's 1-based
  // line numbers that Rewrite's replace map uses.
  int no = 0;
  for (const std::string& line : Lines(source)) {
    ++no;
    std::string key, text;
    if (!Split(line, commentMark, key, text)) continue;
    const Known* known = nullptr;
    for (const Known& k : kDirectives)
      if (key == k.key) known = &k;
    std::string where = "line " + std::to_string(no) + ": ";
    if (known == nullptr) {
      out.errors.push_back(where + "unknown directive " + key + ":");
    } else if (!(kind == Kind::Case ? known->inCase : known->inRun)) {
      out.errors.push_back(where + key + ": belongs to " +
                           (kind == Kind::Case ? "run programs, not to case files" : "case files, not to run programs"));
    } else {
      // Directives are kept in file order; the CHECK sequence and the joining of STDOUT lines
      // depend on it.
      out.directives.push_back({key, text, no});
    }
  }
  return out;
}

std::string Expand(const std::string& text, const std::string& fileName) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // next is '\0' at the end of the text, so a trailing lone '%' or '\' is copied as itself.
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '%' && next == 's') {
      out += fileName;
      ++i;
    } else if (text[i] == '%' && next == 'b') {
      out += Stem(fileName);
      ++i;
    } else if (text[i] == '%' && next == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%' && next == 'x' && i + 3 < text.size() && text[i + 2] >= '0' && text[i + 2] <= '7' &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      // The first digit must be 0 to 7, so the byte is below 0x80; for example, "%x0d" gives byte
      // 13. i moves past the x and both digits. A %x followed by other digits falls through to the
      // plain copy below.
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else if (text[i] == '\\' && next == 't') {
      out += '\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  // The escapes are all ASCII, so they are resolved first, and then the whole UTF-8 text becomes
  // CP866.
  return cp866::FromUtf8(out);
}

std::vector<std::string> GatherConsole(const std::vector<Directive>& dirs, const std::string& fileName,
                                       Console& console) {
  std::vector<std::string> errors;
  const Directive* error = nullptr;
  const Directive* noEol = nullptr;
  for (const Directive& d : dirs) {
    std::string where = "line " + std::to_string(d.line) + ": " + d.key + ": ";
    // Output after a STDOUT-NO-EOL line would need a line break that the directive says is absent.
    if (noEol != nullptr && (d.key == "STDOUT" || d.key == "STDOUT-NO-EOL"))
      errors.push_back(where + "follows STDOUT-NO-EOL, which must be the last line of the output");
    if (d.key == "STDOUT" || d.key == "STDOUT-NO-EOL") {
      console.exact = true;
      console.out += Expand(d.text, fileName);
      if (d.key == "STDOUT") console.out += "\n";
      else noEol = &d;
    } else if (d.key == "STDOUT-HAS") {
      console.has.push_back(&d);
    } else if (d.key == "EXIT") {
      // Only one to three digits are accepted; atoi still runs, but a returned error stops the
      // caller from running the file.
      if (d.text.empty() || d.text.size() > 3 || d.text.find_first_not_of("0123456789") != std::string::npos)
        errors.push_back(where + "wants a status, 0 to 255");
      console.exit = std::atoi(d.text.c_str());
    } else if (d.key == "ERROR") {
      // The later ERROR line is the one that is used.
      if (error != nullptr) errors.push_back(where + "a second ERROR line");
      error = &d;
    }
  }
  // Without an ERROR line, the STDOUT and EXIT lines stand as gathered.
  if (error == nullptr) return errors;
  std::string where = "line " + std::to_string(error->line) + ": ERROR: ";
  // ERROR already fixes the whole console and the status, so any STDOUT, STDOUT-NO-EOL or EXIT
  // line beside it conflicts.
  for (const Directive& d : dirs)
    if (d.key == "STDOUT" || d.key == "STDOUT-NO-EOL" || d.key == "EXIT")
      errors.push_back(where + "stands for the whole console and the exit status; line " + std::to_string(d.line) +
                       " has " + d.key + ": (write STDOUT lines instead)");
  // "LINE: message" in the file itself, or "FILE LINE: message".
  const std::string& t = error->text;
  size_t colon = t.find(':');
  std::string head = colon == std::string::npos ? std::string() : t.substr(0, colon);
  // The last blank before the colon splits file from number: "lib.vkt 7: bad" gives file "lib.vkt"
  // and number "7"; "12: bad" has no blank, so the number is "12".
  size_t blank = head.rfind(' ');
  std::string number = blank == std::string::npos ? head : head.substr(blank + 1);
  // With no file written, %s stands for the case file itself, which Expand below turns into its
  // name.
  std::string file = blank == std::string::npos ? std::string("%s") : head.substr(0, blank);
  // A text without ':' leaves head empty and lands here, as does a number with non-digits.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || file.empty()) {
    errors.push_back(where + "wants \"LINE: message\" or \"FILE LINE: message\"");
    return errors;
  }
  console.exact = true;
  // The banner with the file name on the first line, then the error word, the file, the number,
  // and everything from the colon on; for x.vkt, "12: bad" gives the banner plus "x.vkt", then the
  // error word plus "x.vkt 12: bad".
  console.out = cp866::FromUtf8(kBanner) + fileName + "\n" + cp866::FromUtf8(kErrorWord) + Expand(file, fileName) +
                " " + number + Expand(t.substr(colon), fileName) + "\n";
  // A failed compilation must end with status 1; this overrides any EXIT line, which was reported
  // above.
  console.exit = 1;
  return errors;
}

std::string Unexpand(const std::string& bytes, const std::string& fileName) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Only a '%' that Expand would read as an escape is doubled; Expand copies any other '%' as
    // itself.
    if (c == '%' && (next == 's' || next == 'b' || next == '%' || next == 'x')) {
      s += "%%";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      static const char kDigits[] = "0123456789abcdef";
      s += "%x";
      s += kDigits[c >> 4];
      s += kDigits[c & 15];
    } else {
      s += bytes[i];
    }
  }
  // This is done after escaping, so the %s inserted for the name is not doubled.
  ReplaceAll(s, fileName, "%s");
  return cp866::ToUtf8(s);
}

std::string Rewrite(const std::string& source, const std::string& commentMark, const std::string& fileName,
                    bool writeConsole, const std::string& out, int status,
                    const std::map<int, std::string>& replace) {
  std::vector<std::string> lines = Lines(source);
  // The first line alone decides CRLF, and only new or replaced lines are written with that
  // ending.
  bool crlf = !lines.empty() && !lines[0].empty() && lines[0].back() == '\r';
  std::string eol = crlf ? "\r\n" : "\n";
  std::string lead = commentMark + " ";

  std::vector<std::string> console;
  if (writeConsole) {
    std::string banner = cp866::FromUtf8(kBanner) + fileName + "\n";
    std::string errorWord = cp866::FromUtf8(kErrorWord);
    // Output that does not begin with the banner gives an empty rest and is written as STDOUT
    // lines.
    std::string rest = out.compare(0, banner.size(), banner) == 0 ? out.substr(banner.size()) : std::string();
    size_t colon = rest.find(':');
    // One ERROR line fits only status 1 with exactly one line after the banner, beginning with the
    // error word and holding a colon.
    bool oneError = status == 1 && !rest.empty() && rest.back() == '\n' &&
                    rest.find('\n') == rest.size() - 1 && rest.compare(0, errorWord.size(), errorWord) == 0 &&
                    colon != std::string::npos;
    std::string head = oneError ? rest.substr(errorWord.size(), colon - errorWord.size()) : std::string();
    size_t blank = head.rfind(' ');
    // The head must end in a blank and digits; "x.vkt 12" splits into file "x.vkt" and number
    // "12".
    oneError = oneError && blank != std::string::npos && blank + 1 < head.size() &&
               head.find_first_not_of("0123456789", blank + 1) == std::string::npos;
    if (oneError) {
      std::string file = head.substr(0, blank);
      // The case file's own name is left out, since GatherConsole takes "LINE: message" as %s; the
      // final '\n' is dropped.
      std::string text = (file == fileName ? std::string() : Unexpand(file, fileName) + " ") +
                         head.substr(blank + 1) + Unexpand(rest.substr(colon, rest.size() - colon - 1), fileName);
      console.push_back(lead + "ERROR: " + text);
    } else {
      std::vector<std::string> outLines = Lines(out);
      for (size_t i = 0; i < outLines.size(); ++i) {
        // Only a last line without a break becomes STDOUT-NO-EOL; empty output gives no lines, so
        // out.back() is not reached.
        bool last = i + 1 == outLines.size() && out.back() != '\n';
        console.push_back(lead + (last ? "STDOUT-NO-EOL: " : "STDOUT: ") + Unexpand(outLines[i], fileName));
      }
      // Status 0 is Console's default, so EXIT is written only for another status.
      if (status != 0) console.push_back(lead + "EXIT: " + std::to_string(status));
    }
  }

  std::string result;
  // When no console is written, nothing is inserted, so the insertion counts as already done.
  bool placed = !writeConsole;
  // Holds the 1-based number of the last directive line, after which the console lines go when the
  // file has no console directive.
  int lastDirective = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string key, text;
    if (Split(lines[i], commentMark, key, text)) lastDirective = static_cast<int>(i) + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    int no = static_cast<int>(i) + 1;
    std::string key, text;
    bool isDirective = Split(lines[i], commentMark, key, text);
    // The first console directive's place receives all the new console lines; it and every later
    // console directive are dropped.
    if (writeConsole && isDirective && IsConsoleKey(key)) {
      if (!placed)
        for (auto& c : console) result += c + eol;
      placed = true;
      continue;
    }
    auto r = replace.find(no);
    // Kept lines still carry their own '\r' from Lines, so only '\n' is added; a replacement has
    // none and gets the full eol.
    result += (r != replace.end() ? r->second + eol : lines[i] + "\n");
    if (!placed && no == lastDirective) {
      for (auto& c : console) result += c + eol;
      placed = true;
    }
  }
  // A file with no directive at all (lastDirective 0) gets the console lines at its end.
  if (!placed)
    for (auto& c : console) result += c + eol;
  // The last line keeps its missing line break, if it had none.
  if (!source.empty() && source.back() != '\n' && !result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

}  // namespace testfile
