#include "run/build/translate.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

namespace vktrun {
namespace {

// A line that cannot be translated; the reason is attached to the line by
// the caller.
struct LineError {
  std::string why;
};

enum class TokKind { Ident, Number, String, Punct };

struct Tok {
  TokKind kind;
  std::string text;  // for strings: the bytes between the quotes, undoubled
};

bool IsIdentStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c == '$' || c == '@' || c == '?' || c >= 128;
}
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || std::isdigit(c); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Printable form of a text for a message: bytes outside ASCII stay as they
// are (the file is CP866), control characters are dropped.
std::string Shown(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

// Splits a line into code and comment (';' outside quotes starts it).
std::string CodePart(std::string_view line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      return std::string(line.substr(0, i));
    }
  }
  return std::string(line);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<Tok> Tokenize(std::string_view code) {
  std::vector<Tok> toks;
  size_t i = 0;
  while (i < code.size()) {
    unsigned char c = static_cast<unsigned char>(code[i]);
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (std::isdigit(c)) {
      size_t b = i;
      while (i < code.size() && std::isalnum(static_cast<unsigned char>(code[i]))) ++i;
      toks.push_back({TokKind::Number, std::string(code.substr(b, i - b))});
    } else if (IsIdentStart(c)) {
      size_t b = i;
      while (i < code.size() && IsIdentChar(static_cast<unsigned char>(code[i]))) ++i;
      toks.push_back({TokKind::Ident, std::string(code.substr(b, i - b))});
    } else if (c == '\'' || c == '"') {
      std::string bytes;
      ++i;
      for (;;) {
        if (i >= code.size()) throw LineError{"unterminated string"};
        if (code[i] == static_cast<char>(c)) {
          if (i + 1 < code.size() && code[i + 1] == static_cast<char>(c)) {
            bytes += static_cast<char>(c);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        bytes += code[i++];
      }
      toks.push_back({TokKind::String, bytes});
    } else if (c < 32 || c == 127) {
      ++i;  // control characters other than tab carry nothing
    } else {
      toks.push_back({TokKind::Punct, std::string(1, static_cast<char>(c))});
      ++i;
    }
  }
  return toks;
}

bool IsPunct(const Tok& t, char c) { return t.kind == TokKind::Punct && t.text[0] == c; }
// Words of the assembler are told by their kind as well as their text: a
// string holds the same bytes ('?', 'dup', 'byte') and is data.
bool IsWord(const Tok& t, std::string_view w) { return t.kind == TokKind::Ident && Lower(t.text) == w; }
// "?" (no value) reads as a name character, so it comes as a name token.
bool IsQuery(const Tok& t) { return IsWord(t, "?"); }
// A word in lower case ("" for a string, number or sign): what a
// directive, type or keyword is compared with.
std::string LowerWord(const Tok& t) { return t.kind == TokKind::Ident ? Lower(t.text) : ""; }

const std::set<std::string>& Registers() {
  static const std::set<std::string> regs = {
      "ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "al", "ah", "bl", "bh", "cl", "ch", "dl",
      "dh", "cs", "ds", "es", "ss", "fs", "gs", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"};
  return regs;
}
bool IsRegister(const Tok& t) { return t.kind == TokKind::Ident && Registers().count(Lower(t.text)) != 0; }
bool IsSegRegister(const std::string& l) {
  return l == "cs" || l == "ds" || l == "es" || l == "ss" || l == "fs" || l == "gs";
}

// TASM numbers: decimal by default; suffix h (hex), b (binary), o or q
// (octal), d (decimal).
std::uint32_t ParseNumber(const std::string& text) {
  std::string t = Lower(text);
  int base = 10;
  std::string digits = t;
  char last = t.back();
  if (last == 'h') {
    base = 16;
  } else if (last == 'b') {
    base = 2;
  } else if (last == 'o' || last == 'q') {
    base = 8;
  } else if (last != 'd' && !std::isdigit(static_cast<unsigned char>(last))) {
    throw LineError{"bad number '" + text + "'"};
  }
  if (!std::isdigit(static_cast<unsigned char>(last))) digits.pop_back();
  if (digits.empty()) throw LineError{"bad number '" + text + "'"};
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
    if (d >= base) throw LineError{"bad number '" + text + "'"};
    v = v * base + d;
    if (v > 0xFFFFFFFFu) throw LineError{"number too large '" + text + "'"};
  }
  return static_cast<std::uint32_t>(v);
}

// Bytes as NASM data items: printable runs in quotes, the rest as numbers.
std::string NasmBytes(const std::string& bytes) {
  std::string out, run;
  auto flushRun = [&] {
    if (run.empty()) return;
    if (!out.empty()) out += ',';
    out += '\'' + run + '\'';
    run.clear();
  };
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 32 && c != '\'' && c != 127) {
      run += ch;
    } else {
      flushRun();
      if (!out.empty()) out += ',';
      out += std::to_string(c);
    }
  }
  flushRun();
  return out;
}

enum class SymKind { Code, Data, Const, Segment };
struct SymInfo {
  SymKind kind;
  int size;  // data: 1, 2 or 4
};

std::string SizeWord(int size) { return size == 1 ? "byte" : size == 4 ? "dword" : "word"; }

int SizeOfType(const std::string& lowerType) {
  if (lowerType == "byte") return 1;
  if (lowerType == "word") return 2;
  if (lowerType == "dword") return 4;
  return 0;
}

bool IsCodeType(const std::string& lowerType) {
  return lowerType == "near" || lowerType == "far" || lowerType == "proc";
}

struct Operand {
  std::string text;
  bool isMem = false;
  bool explicitSize = false;
  int symSize = 0;  // size of the data symbol that made it a memory operand
};

class Translator {
 public:
  Translator(std::string_view source, std::string_view fileName, std::string_view localTag,
             const std::vector<bool>& anchors, bool guards)
      : fileName_(fileName), tag_(localTag), anchors_(anchors), guards_(guards) {
    size_t start = 0;
    while (start < source.size()) {
      size_t e = source.find('\n', start);
      if (e == std::string_view::npos) e = source.size();
      std::string l(source.substr(start, e - start));
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines_.push_back(l);
      start = e + 1;
    }
  }

  TranslateResult Run() {
    TranslateResult r;
    CollectSymbols();
    ResetWalk();
    // "%line n+m" numbers the next line n+m and each one after it m more.
    r.nasm = "%line 0+1 " + fileName_ + "\n";
    int pendingAnchor = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      std::vector<std::string> out;
      lineIndex_ = i;
      try {
        std::string before = Section();
        out = TranslateLine(lines_[i]);
        // An anchor outside the code waits for the first line inside it.
        if (i < anchors_.size() && anchors_[i]) pendingAnchor = static_cast<int>(i) + 1;
        if (pendingAnchor != 0 && before == ".text" && Section() == ".text") {
          out.insert(out.begin(), AnchorLabel(tag_, pendingAnchor) + ":");
          pendingAnchor = 0;
        }
      } catch (const LineError& e) {
        r.errorLine = static_cast<int>(i) + 1;
        r.errorText = Shown(lines_[i]);
        r.error = e.why;
        return r;
      }
      std::string joined;
      for (const auto& l : out) joined += (joined.empty() ? "" : "\n") + l;
      r.lines.push_back(joined);
      if (out.size() == 1) {
        r.nasm += out[0] + "\n";
      } else if (out.empty()) {
        r.nasm += "\n";
      } else {
        r.nasm += "%line " + std::to_string(i + 1) + "+0 " + fileName_ + "\n" + joined + "\n";
        r.nasm += "%line " + std::to_string(i + 1) + "+1 " + fileName_ + "\n";
      }
    }
    if (!segments_.empty()) {
      r.errorLine = static_cast<int>(lines_.size());
      r.errorText = lines_.empty() ? "" : Shown(lines_.back());
      r.error = "segment " + segments_.back().name + " is not closed";
      return r;
    }
    // The index checks' stops, after the module's code (no code falls
    // through into them): each one an instruction the machine watches.
    if (!sites_.empty()) {
      r.nasm += "%line " + std::to_string(lines_.size()) + "+0 " + fileName_ + "\nsection .text\n";
      for (const IndexCheckSite& site : sites_) r.nasm += site.stop + ": hlt\n";
    }
    r.indexChecks = sites_;
    const SymInfo* main = Lookup("main");
    r.hasMain = main != nullptr && main->kind == SymKind::Code && (tag_.empty() || Shared("main"));
    r.publics = publics_;
    r.externs = externs_;
    r.defined = defined_;
    r.used = used_;
    r.ok = true;
    return r;
  }

 private:
  struct OpenSegment {
    std::string name, section;
  };

  void ResetWalk() {
    skipDepth_ = 0;
    ended_ = false;
    segments_.clear();
    proc_.clear();
    lastLabel_.clear();
  }

  // Conditional blocks: only `ifndef ??version` (the debugger block, which
  // the assembler skips because it defines ??version itself) is known.
  // Returns true when the line is consumed by skipping.
  bool Skipping(const std::vector<Tok>& t) {
    if (skipDepth_ > 0) {
      if (!t.empty() && t[0].kind == TokKind::Ident) {
        std::string l = Lower(t[0].text);
        if (l.rfind("if", 0) == 0 && (l == "if" || l == "ifdef" || l == "ifndef" || l == "if1" || l == "if2" ||
                                      l == "ife" || l == "ifb" || l == "ifnb"))
          ++skipDepth_;
        else if (l == "endif")
          --skipDepth_;
      }
      return true;
    }
    if (t.size() == 2 && IsWord(t[0], "ifndef") && IsWord(t[1], "??version")) {
      skipDepth_ = 1;
      return true;
    }
    return false;
  }

  static bool IsNamedDirective(const std::string& l) {
    return l == "proc" || l == "endp" || l == "label" || l == "db" || l == "dw" || l == "dd" || l == "equ" ||
           l == "segment" || l == "ends" || l == "group" || l == "macro";
  }

  void Define(const std::string& name, SymInfo info, bool here = true) {
    if (name.rfind("$$", 0) == 0) return;  // local labels are scoped, not global
    symbols_[name] = info;
    if (here) defined_.insert(name);
  }

  bool Shared(const std::string& name) const { return shared_.count(name) != 0; }

  void Share(std::vector<std::string>& list, const std::string& name) {
    shared_.insert(name);
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  }

  // Pass 1: the kind of every name, so that a bare name can be read the way
  // the original assembler reads it (a data name is a memory operand).
  void CollectSymbols() {
    ResetWalk();
    for (const auto& line : lines_) {
      std::vector<Tok> t;
      try {
        t = Tokenize(CodePart(line));
      } catch (const LineError&) {
        continue;  // reported in pass 2
      }
      if (Skipping(t)) continue;
      if (t.empty()) continue;
      if (IsWord(t[0], "end")) break;
      if (t.size() >= 2 && t[0].kind == TokKind::Ident && IsPunct(t[1], ':') && !IsRegister(t[0])) {
        Define(t[0].text, {SymKind::Code, 0});
        t.erase(t.begin(), t.begin() + 2);
        if (t.empty()) continue;
      }
      if (guards_) CollectArrays(t);
      std::string first = LowerWord(t[0]);
      if (first == "extrn" || first == "extern") {
        for (size_t i = 1; i + 2 < t.size(); ++i) {
          if (t[i].kind == TokKind::Ident && IsPunct(t[i + 1], ':') && t[i + 2].kind == TokKind::Ident) {
            std::string type = LowerWord(t[i + 2]);
            if (IsCodeType(type))
              Define(t[i].text, {SymKind::Code, 0}, false);
            else if (SizeOfType(type))
              Define(t[i].text, {SymKind::Data, SizeOfType(type)}, false);
            else if (type == "abs")
              Define(t[i].text, {SymKind::Const, 0}, false);
            Share(externs_, t[i].text);
            i += 2;
          }
        }
        continue;
      }
      if (first == "public" || first == "publicdll" || first == "global") {
        for (size_t i = 1; i < t.size(); ++i)
          if (t[i].kind == TokKind::Ident) Share(publics_, t[i].text);
        continue;
      }
      if (t.size() >= 2 && t[0].kind == TokKind::Ident && t[1].kind == TokKind::Ident) {
        std::string d = Lower(t[1].text);
        if (d == "proc") Define(t[0].text, {SymKind::Code, 0});
        if (d == "label" && t.size() >= 3) {
          std::string type = LowerWord(t[2]);
          if (IsCodeType(type))
            Define(t[0].text, {SymKind::Code, 0});
          else
            Define(t[0].text, {SymKind::Data, SizeOfType(type) ? SizeOfType(type) : 2});
        }
        if (d == "db") Define(t[0].text, {SymKind::Data, 1});
        if (d == "dw") Define(t[0].text, {SymKind::Data, 2});
        if (d == "dd") Define(t[0].text, {SymKind::Data, 4});
        if (d == "equ") Define(t[0].text, {SymKind::Const, 0});
        if (d == "segment" || d == "group") Define(t[0].text, {SymKind::Segment, 0});
      } else if (t.size() >= 2 && t[0].kind == TokKind::Ident && IsPunct(t[1], '=')) {
        Define(t[0].text, {SymKind::Const, 0});
      }
    }
  }

  // With guards (vktrun --check), what the index checks need to know of
  // the module, from the forms mox writes: each array's pointer variable
  // ("row label word" and then "DW Offset DGROUP:@array@row") and block
  // ("@array@row label word" and then "DB 10 dup (?)"), and the names
  // that some instruction stores into or takes the address of.  An array
  // whose pointer is never written by name still points to its own block
  // (a public one may be written by another module).
  void CollectArrays(const std::vector<Tok>& t) {
    std::string first = LowerWord(t[0]);
    std::vector<Tok> items = t;
    std::string labelled;
    if (t.size() >= 2 && t[0].kind == TokKind::Ident && t[1].kind == TokKind::Ident &&
        (IsWord(t[1], "label") || IsWord(t[1], "db") || IsWord(t[1], "dw"))) {
      labelled = t[0].text;
      first = LowerWord(t[1]);
      items.erase(items.begin());
    }
    if (first == "label") {
      pendingData_ = labelled;
      return;
    }
    std::string name = labelled.empty() ? pendingData_ : labelled;
    pendingData_.clear();
    if (first == "db" || first == "dw") {
      unsigned unit = first == "db" ? 1 : 2;
      if (name.rfind("@array@", 0) == 0 && items.size() == 6 && items[1].kind == TokKind::Number &&
          IsWord(items[2], "dup") && IsQuery(items[4]))
        blockBytes_[name] = ParseNumber(items[1].text) * unit;
      for (std::size_t i = 1; i < items.size(); ++i)
        if (items[i].kind == TokKind::Ident && items[i].text.rfind("@array@", 0) == 0 && unit == 2 && !name.empty())
          blockOf_[name] = items[i].text;
      return;
    }
    std::size_t comma = 1;
    while (comma < t.size() && !IsPunct(t[comma], ',')) ++comma;
    bool reads = first == "push" || first == "cmp" || first == "test";
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (t[i].kind != TokKind::Ident) continue;
      if ((i < comma && !reads) || (i > 0 && IsWord(t[i - 1], "offset"))) written_.insert(t[i].text);
      if (i + 2 < t.size() && IsWord(t[i], "offset") && IsPunct(t[i + 2], ':')) written_.insert(t[i + 3 < t.size() ? i + 3 : i].text);
    }
  }

  // The array whose block a pointer variable points to all the run, with
  // the block's size in bytes; null when the index checks do not know it.
  struct KnownArray {
    std::string block;
    std::uint32_t bytes = 0;
  };
  std::optional<KnownArray> ArrayOf(const std::string& pointer) const {
    auto b = blockOf_.find(pointer);
    if (b == blockOf_.end() || written_.count(pointer) || Shared(pointer)) return std::nullopt;
    auto size = blockBytes_.find(b->second);
    if (size == blockBytes_.end() || size->second == 0 || size->second > 0xFFFF) return std::nullopt;
    return KnownArray{b->second, size->second};
  }

  // Whether the instruction after line `at` loads or stores at [BX]
  // (mox adds an index to an array in BX, then loads or stores there; an
  // address computed for later, one past the end for a loop's bound, is no
  // access), and whether it stores there.
  bool NextAccess(std::size_t at, bool& stores) const {
    for (std::size_t i = at + 1; i < lines_.size(); ++i) {
      std::vector<Tok> t;
      try {
        t = Tokenize(CodePart(lines_[i]));
      } catch (const LineError&) {
        return false;
      }
      if (t.empty()) continue;
      std::string first = LowerWord(t[0]);
      bool access = false;
      stores = false;
      bool firstOperand = true;
      for (std::size_t k = 1; k < t.size(); ++k) {
        if (IsPunct(t[k], ',')) firstOperand = false;
        if (k + 2 < t.size() && IsPunct(t[k], '[') && IsWord(t[k + 1], "bx") && IsPunct(t[k + 2], ']')) {
          access = true;
          if (firstOperand && first != "push" && first != "cmp" && first != "test") stores = true;
        }
      }
      return access;
    }
    return false;
  }

  // A checked access to `array`: its site's and stop's labels, numbered in
  // the module.
  void AddSite(IndexCheckSite& site, const KnownArray& array) {
    int number = ++indexChecks_;
    site.at = IndexSiteLabel(tag_, number);
    site.stop = IndexStopLabel(tag_, number);
    site.block = Sym(array.block).substr(1);
    site.name = array.block.substr(7);
    site.bytes = array.bytes;
    sites_.push_back(site);
  }

  // vktrun --check: an index into an array whose size the module knows is
  // checked where mox adds the array to it, `add bx,row` (BX the index in
  // bytes: a compare before it, whose flags the add overwrites, jumps to a
  // stop of its own when the index is outside), and where it adds a
  // constant to the array's pointer, `mov bx,row` and then `add bx,N`
  // (only a constant outside the array is checked: whether BX still
  // points to the array's own block), or `mov bx,row` and then an access
  // at [bx+N] (the same, the flags kept).  The stops lie together after the
  // module's code; the machine takes execution reaching one for the
  // index's fault at the site.
  std::vector<std::string> IndexChecked(const std::vector<Tok>& t, std::string instruction) {
    std::string pointer = lastBxPointer_;
    lastBxPointer_.clear();
    bool addToBx = t.size() == 4 && IsWord(t[0], "add") && IsWord(t[1], "bx") && IsPunct(t[2], ',');
    if (t.size() >= 4 && IsWord(t[0], "mov") && IsWord(t[1], "bx") && IsPunct(t[2], ',') &&
        t.back().kind == TokKind::Ident && (t.size() == 4 || (t.size() == 6 && IsWord(t[4], "ptr"))))
      lastBxPointer_ = t.back().text;
    // `mov bx,row` and then an access at [bx+N].
    std::size_t bracket = 0;
    while (bracket + 4 < t.size() && !(IsPunct(t[bracket], '[') && IsWord(t[bracket + 1], "bx") &&
                                       IsPunct(t[bracket + 2], '+') && t[bracket + 3].kind == TokKind::Number &&
                                       IsPunct(t[bracket + 4], ']')))
      ++bracket;
    bool displaced = bracket + 4 < t.size();
    if (!addToBx && !displaced) return {instruction};
    IndexCheckSite site;
    std::optional<KnownArray> array;
    std::string compare, jump;
    if (displaced) {
      // The flags stay as they were: the access itself sets none.
      if (pointer.empty() || !(array = ArrayOf(pointer))) return {instruction};
      std::uint32_t n = ParseNumber(t[bracket + 3].text) & 0xFFFF;
      if (n < array->bytes) return {instruction};
      std::string first = LowerWord(t[0]);
      bool firstOperand = true;
      for (std::size_t k = 1; k < bracket; ++k)
        if (IsPunct(t[k], ',')) firstOperand = false;
      site.write = firstOperand && first != "push" && first != "cmp" && first != "test";
      site.constant = static_cast<std::uint16_t>(n);
      AddSite(site, *array);
      return {site.at + ":", "pushf", "cmp bx," + Sym(array->block), "je " + site.stop, "popf", instruction};
    }
    if (t[3].kind == TokKind::Ident && (array = ArrayOf(t[3].text))) {
      site.byRegister = true;
      compare = "cmp bx," + std::to_string(array->bytes);
      jump = "jae ";
    } else if (t[3].kind == TokKind::Number && !pointer.empty() && (array = ArrayOf(pointer))) {
      std::uint32_t n = ParseNumber(t[3].text) & 0xFFFF;
      if (n < array->bytes) return {instruction};
      site.constant = static_cast<std::uint16_t>(n);
      compare = "cmp bx," + Sym(array->block);
      jump = "je ";
    } else {
      return {instruction};
    }
    if (!NextAccess(lineIndex_, site.write)) return {instruction};
    AddSite(site, *array);
    std::vector<std::string> out = {site.at + ":", compare, jump + site.stop};
    out.push_back(instruction);
    return out;
  }

  // A name as NASM sees it: the leading '$' keeps it apart from NASM's
  // reserved words; bytes outside ASCII (CP866 letters) become ?HH; a local
  // "$$" label is qualified by its procedure.
  std::string Sym(const std::string& name) const {
    std::string base = name, owner = name;
    if (name.rfind("$$", 0) == 0) {
      owner = !proc_.empty() ? proc_ : !lastLabel_.empty() ? lastLabel_ : "__top";
      base = owner + "." + name;
    }
    std::string out = "$";
    if (!tag_.empty() && !Shared(owner)) out += tag_;
    static const char* hex = "0123456789ABCDEF";
    for (char ch : base) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c >= 128) {
        out += '?';
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += ch;
      }
    }
    return out;
  }

  const SymInfo* Lookup(const std::string& name) const {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : &it->second;
  }

  std::string Section() const { return segments_.empty() ? "" : segments_.back().section; }

  void NeedSegment() const {
    if (segments_.empty()) throw LineError{"code or data outside any segment"};
  }

  std::string DefineLabel(const std::string& name) {
    if (name.rfind("$$", 0) != 0 && proc_.empty()) lastLabel_ = name;
    return Sym(name) + ":";
  }

  std::vector<std::string> TranslateLine(const std::string& line) {
    std::vector<std::string> out;
    if (ended_) return out;
    std::string code = Trim(CodePart(line));
    std::vector<Tok> t = Tokenize(code);
    if (Skipping(t) || t.empty()) return out;

    if (code[0] == '.') return {ProcessorDirective(code)};

    if (t.size() >= 2 && t[0].kind == TokKind::Ident && IsPunct(t[1], ':') && !IsRegister(t[0])) {
      NeedSegment();
      out.push_back(DefineLabel(t[0].text));
      t.erase(t.begin(), t.begin() + 2);
      if (t.empty()) return out;
    }

    std::string first = LowerWord(t[0]);
    if (t.size() >= 2 && t[0].kind == TokKind::Ident && t[1].kind == TokKind::Ident &&
        IsNamedDirective(Lower(t[1].text))) {
      for (auto& l : NamedDirective(t)) out.push_back(l);
      return out;
    }
    if (t.size() >= 2 && t[0].kind == TokKind::Ident && IsPunct(t[1], '=')) {
      out.push_back(Sym(t[0].text) + " equ " + Expression({t.begin() + 2, t.end()}));
      return out;
    }
    if (t[0].kind != TokKind::Ident) throw LineError{"cannot translate this line"};
    if (first == "?debug" || first == "public" || first == "publicdll" || first == "extrn" || first == "extern" ||
        first == "assume" || first == "jumps" || first == "nojumps" || first == "locals" || first == "nolocals" ||
        first == "global") {
      return out;  // declarations only: everything lives in one source
    }
    if (first == "end") {
      ended_ = true;
      return out;
    }
    // In the uninitialised segment alignment reserves space, it emits none.
    std::string align = Section() == ".bss" ? "alignb " : "align ";
    if (first == "even" && t.size() == 1) {
      NeedSegment();
      out.push_back(align + "2");
      return out;
    }
    if (first == "align" && t.size() == 2 && t[1].kind == TokKind::Number) {
      NeedSegment();
      out.push_back(align + std::to_string(ParseNumber(t[1].text)));
      return out;
    }
    if (first == "db" || first == "dw" || first == "dd") {
      for (auto& l : Data("", first, {t.begin() + 1, t.end()})) out.push_back(l);
      return out;
    }
    if (first.rfind("if", 0) == 0 || first == "endif" || first == "else" || first == "macro" ||
        first == "endm" || first == "org" || first == "model" || first == "include" || first == "segment" ||
        first == "ends" || first == "proc" || first == "endp") {
      throw LineError{"the directive '" + Shown(t[0].text) + "' is not supported here"};
    }
    std::string instruction = Instruction(t);
    if (MovesStackDown(t)) out.push_back(FrameLabel(tag_, ++frames_) + ":");
    if (!guards_) {
      out.push_back(instruction);
      return out;
    }
    for (auto& l : IndexChecked(t, instruction)) out.push_back(l);
    return out;
  }

  // `sub sp,N` with a number N: a procedure's frame or locals are
  // allocated; `push bp`: a procedure is entered (what mox writes;
  // hand-written lines alike).
  static bool MovesStackDown(const std::vector<Tok>& t) {
    if (t.size() == 2) return IsWord(t[0], "push") && IsWord(t[1], "bp");
    return t.size() == 4 && IsWord(t[0], "sub") && IsWord(t[1], "sp") && IsPunct(t[2], ',') &&
           t[3].kind == TokKind::Number && ParseNumber(t[3].text) <= 0xFFFF;
  }

  std::string ProcessorDirective(const std::string& code) {
    std::string l = Lower(code);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
    if (!l.empty() && (l.back() == 'p' || l.back() == 'c')) l.pop_back();
    static const std::unordered_map<std::string, std::string> cpus = {
        {".8086", "8086"}, {".186", "186"}, {".286", "286"}, {".386", "386"}, {".486", "486"}, {".586", "586"}};
    auto it = cpus.find(l);
    if (it == cpus.end()) throw LineError{"the directive '" + Shown(code) + "' is not supported"};
    return "cpu " + it->second;
  }

  std::vector<std::string> NamedDirective(const std::vector<Tok>& t) {
    const std::string& name = t[0].text;
    std::string d = Lower(t[1].text);
    if (d == "segment") {
      std::string section;
      std::string n = Lower(name);
      if (n == "_text") section = ".text";
      if (n == "_data") section = ".data";
      if (n == "_bss") section = ".bss";
      for (size_t i = 2; section.empty() && i < t.size(); ++i) {
        if (t[i].kind != TokKind::String) continue;
        std::string cls = Lower(t[i].text);
        if (cls == "code") section = ".text";
        if (cls == "data") section = ".data";
        if (cls == "bss") section = ".bss";
      }
      if (section.empty()) throw LineError{"unknown segment '" + Shown(name) + "'"};
      segments_.push_back({name, section});
      return {"section " + section};
    }
    if (d == "ends") {
      if (segments_.empty() || Lower(segments_.back().name) != Lower(name))
        throw LineError{"'ends' of a segment that is not open"};
      std::vector<std::string> out = Guarded("", {});
      segments_.pop_back();
      if (segments_.empty()) return out;
      out.push_back("section " + segments_.back().section);
      return out;
    }
    if (d == "group") return {};
    if (d == "proc") {
      NeedSegment();
      if (!proc_.empty()) throw LineError{"procedure inside procedure '" + Shown(proc_) + "'"};
      if (t.size() > 3 || (t.size() == 3 && !IsWord(t[2], "near")))
        throw LineError{"only near procedures are supported"};
      std::string label = DefineLabel(name);
      proc_ = name;
      return {label};
    }
    if (d == "endp") {
      if (proc_ != name) throw LineError{"'endp' of a procedure that is not open"};
      proc_.clear();
      return {};
    }
    if (d == "label") {
      NeedSegment();
      if (t.size() != 3 || (!SizeOfType(LowerWord(t[2])) && !IsCodeType(LowerWord(t[2]))))
        throw LineError{"unknown label type"};
      return Guarded(name, {DefineLabel(name)});
    }
    if (d == "equ") return {Sym(name) + " equ " + Expression({t.begin() + 2, t.end()})};
    if (d == "db" || d == "dw" || d == "dd") return Guarded(name, Data(name, d, {t.begin() + 2, t.end()}));
    throw LineError{"the directive '" + Shown(t[1].text) + "' is not supported"};
  }

  // With guards (vktrun --check), every array block of the data (mox's
  // "@array@" labels) lies between two guards that no valid access
  // reaches: one before the block, one before whatever the segment holds
  // next (or at its end).  `name` is the data label the lines define, ""
  // at the segment's end.
  std::vector<std::string> Guarded(const std::string& name, std::vector<std::string> lines) {
    std::string section = Section();
    if (!guards_ || (section != ".data" && section != ".bss")) return lines;
    bool array = name.rfind("@array@", 0) == 0;
    if (array || afterArray_) {
      lines.insert(lines.begin(), GuardLabel(tag_, ++guardCount_) + ": " +
                                      (section == ".bss" ? "resb " : "times ") + std::to_string(kGuardBytes) +
                                      (section == ".bss" ? "" : " db 0"));
    }
    afterArray_ = array;
    return lines;
  }

  static std::vector<std::vector<Tok>> SplitCommas(const std::vector<Tok>& t) {
    std::vector<std::vector<Tok>> parts(1);
    int depth = 0;
    for (const Tok& k : t) {
      if (IsPunct(k, '(') || IsPunct(k, '[')) ++depth;
      if (IsPunct(k, ')') || IsPunct(k, ']')) --depth;
      if (depth == 0 && IsPunct(k, ',')) {
        parts.emplace_back();
        continue;
      }
      parts.back().push_back(k);
    }
    return parts;
  }

  // DB/DW/DD with their items: numbers, strings, "n dup (...)", "?" and
  // address expressions ("Offset DGROUP:name", or a bare name).
  std::vector<std::string> Data(const std::string& name, const std::string& dir, const std::vector<Tok>& t) {
    NeedSegment();
    int unit = dir == "db" ? 1 : dir == "dw" ? 2 : 4;
    bool bss = Section() == ".bss";
    std::vector<std::string> out;
    std::string pending;  // plain items gathered for one line
    auto flush = [&] {
      if (!pending.empty()) out.push_back(dir + " " + pending);
      pending.clear();
    };
    auto add = [&](const std::string& item) { pending += (pending.empty() ? "" : ",") + item; };
    if (t.empty()) throw LineError{"data directive without a value"};
    for (const auto& item : SplitCommas(t)) {
      if (item.empty()) throw LineError{"empty data item"};
      size_t dup = 0;
      while (dup < item.size() && !IsWord(item[dup], "dup")) ++dup;
      if (dup < item.size()) {
        if (dup != 1 || item[0].kind != TokKind::Number || item.size() < dup + 3 || !IsPunct(item[dup + 1], '(') ||
            !IsPunct(item.back(), ')'))
          throw LineError{"cannot translate this 'dup'"};
        std::uint32_t count = ParseNumber(item[0].text);
        std::vector<Tok> inner(item.begin() + dup + 2, item.end() - 1);
        flush();
        if (inner.size() == 1 && IsQuery(inner[0])) {
          out.push_back((bss ? std::string("res") + dir[1] + " " : "times " + std::to_string(count) + " " + dir + " ") +
                        (bss ? std::to_string(count) : "0"));
        } else {
          if (bss) throw LineError{"initialised data in the uninitialised segment"};
          std::string values;
          for (const auto& v : SplitCommas(inner)) values += (values.empty() ? "" : ",") + DataValue(v, unit);
          out.push_back("times " + std::to_string(count) + " " + dir + " " + values);
        }
        continue;
      }
      if (item.size() == 1 && IsQuery(item[0])) {
        if (bss) {
          flush();
          out.push_back(std::string("res") + dir[1] + " 1");
        } else {
          add("0");
        }
        continue;
      }
      if (bss) throw LineError{"initialised data in the uninitialised segment"};
      add(DataValue(item, unit));
    }
    flush();
    if (!name.empty()) {
      if (out.empty()) out.push_back("");
      out[0] = DefineLabel(name) + " " + out[0];
    }
    return out;
  }

  std::string DataValue(const std::vector<Tok>& v, int unit) {
    if (v.size() == 1 && v[0].kind == TokKind::String) {
      if (unit == 1) {
        if (v[0].text.empty()) throw LineError{"empty string"};
        return NasmBytes(v[0].text);
      }
      if (v[0].text.size() == 1) return std::to_string(static_cast<unsigned char>(v[0].text[0]));
      throw LineError{"a string longer than one character in DW or DD"};
    }
    return Expression(v);
  }

  // An immediate expression: numbers, names as addresses, + - * / ( ).
  std::string Expression(const std::vector<Tok>& t) {
    if (t.empty()) throw LineError{"missing value"};
    Operand op = TranslateOperand(t, true);
    if (op.isMem) throw LineError{"a memory operand where a value is needed"};
    return op.text;
  }

  // One operand of an instruction (or, with addressOnly, a value in data
  // or equ, where every name stands for its address).
  Operand TranslateOperand(const std::vector<Tok>& t, bool addressOnly) {
    Operand op;
    std::string size, jump;
    size_t i = 0;
    for (; i < t.size() && t[i].kind == TokKind::Ident; ++i) {
      std::string l = Lower(t[i].text);
      if (l == "byte" || l == "word" || l == "dword") {
        size = l;
      } else if (l == "near" || l == "far" || l == "short") {
        jump = l;
      } else {
        break;
      }
      if (i + 1 < t.size() && IsWord(t[i + 1], "ptr")) ++i;
    }
    if (i >= t.size()) throw LineError{"missing operand"};
    // "Word Ptr cx" names memory: a variable may be called like a register.
    auto sizedData = [&](const Tok& k) {
      const SymInfo* s = size.empty() ? nullptr : Lookup(k.text);
      return s != nullptr && s->kind == SymKind::Data;
    };
    if (i + 1 == t.size() && IsRegister(t[i]) && !sizedData(t[i])) {
      op.text = Lower(t[i].text);
      return op;
    }
    std::string expr, seg;
    bool offsetNext = false;
    int depth = 0;
    for (; i < t.size(); ++i) {
      const Tok& k = t[i];
      if (k.kind == TokKind::Ident) {
        std::string l = Lower(k.text);
        if (l == "offset") {
          offsetNext = true;
          continue;
        }
        if (i + 1 < t.size() && IsPunct(t[i + 1], ':')) {
          const SymInfo* s = Lookup(k.text);
          if (IsSegRegister(l) && !addressOnly) {
            seg = l;
            op.isMem = true;
          } else if (!(s && s->kind == SymKind::Segment)) {
            throw LineError{"cannot translate the prefix '" + Shown(k.text) + ":'"};
          }
          ++i;
          continue;
        }
        if (Registers().count(l) && !sizedData(k)) {
          if (addressOnly) throw LineError{"a register in a value"};
          expr += l;
          continue;
        }
        if (l == "$") {
          expr += "$";
          offsetNext = false;
          continue;
        }
        // An operator word of the assembler, unless the program names one of
        // its own things so (a VKT function may well be called length).
        if ((l == "ptr" || l == "dup" || l == "size" || l == "length" || l == "type" || l == "seg" ||
             l == "low" || l == "high" || l == "mod" || l == "shl" || l == "shr" || l == "and" ||
             l == "or" || l == "not" || l == "xor" || l == "this" || l == "?") &&
            Lookup(k.text) == nullptr)
          throw LineError{"cannot translate '" + Shown(k.text) + "'"};
        if (k.text.rfind("$$", 0) == 0) {
          expr += Sym(k.text);
          offsetNext = false;
          continue;
        }
        const SymInfo* s = Lookup(k.text);
        if (s == nullptr) throw LineError{"unknown name '" + Shown(k.text) + "'"};
        if (s->kind == SymKind::Segment) throw LineError{"cannot translate the segment name '" + Shown(k.text) + "'"};
        used_.insert(k.text);
        if (s->kind == SymKind::Data && !offsetNext && !addressOnly) {
          if (depth == 0) op.isMem = true;  // inside brackets it is already memory
          if (op.symSize == 0) op.symSize = s->size;
        }
        expr += Sym(k.text);
        offsetNext = false;
      } else if (k.kind == TokKind::Number) {
        expr += std::to_string(ParseNumber(k.text));
      } else if (k.kind == TokKind::String) {
        if (k.text.size() != 1) throw LineError{"a string where a value is needed"};
        expr += std::to_string(static_cast<unsigned char>(k.text[0]));
      } else {
        char c = k.text[0];
        if (c == '[') {
          if (addressOnly) throw LineError{"a memory operand where a value is needed"};
          op.isMem = true;
          if (!expr.empty() && std::string("+-*/(").find(expr.back()) == std::string::npos) expr += '+';
          ++depth;
        } else if (c == ']') {
          if (--depth < 0) throw LineError{"unbalanced ']'"};
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')') {
          expr += c;
        } else {
          throw LineError{"cannot translate '" + Shown(k.text) + "'"};
        }
      }
    }
    if (depth != 0) throw LineError{"unbalanced '['"};
    if (offsetNext) throw LineError{"'offset' without a name"};
    if (expr.empty()) throw LineError{"missing operand"};
    if (op.isMem) {
      op.explicitSize = !size.empty();
      op.text = (size.empty() ? "" : size + " ") + "[" + (seg.empty() ? "" : seg + ":") + expr + "]";
    } else {
      op.text = (jump.empty() ? "" : jump + " ") + (size.empty() ? "" : size + " ") + expr;
    }
    return op;
  }

  std::string Instruction(const std::vector<Tok>& t) {
    NeedSegment();
    std::string text;
    size_t i = 0;
    static const std::set<std::string> prefixes = {"rep", "repe", "repz", "repne", "repnz", "lock"};
    while (i < t.size() && t[i].kind == TokKind::Ident && prefixes.count(Lower(t[i].text))) {
      text += Lower(t[i].text) + " ";
      ++i;
    }
    if (i >= t.size()) return Trim(text);
    if (t[i].kind != TokKind::Ident) throw LineError{"cannot translate this line"};
    std::string mnemonic = Lower(t[i].text);
    if (mnemonic == "xlat") mnemonic = "xlatb";
    text += mnemonic;
    ++i;
    if (i >= t.size()) return text;
    std::vector<Tok> rest(t.begin() + i, t.end());
    // The size of a data name is what the original assembler uses to size
    // the instruction; an address needs no size.
    bool sized = mnemonic != "lea" && mnemonic != "lds" && mnemonic != "les" && mnemonic != "lfs" &&
                 mnemonic != "lgs" && mnemonic != "lss";
    std::string ops;
    for (const auto& part : SplitCommas(rest)) {
      Operand op = TranslateOperand(part, false);
      std::string o = op.text;
      if (op.isMem && !op.explicitSize && op.symSize && sized) o = SizeWord(op.symSize) + " " + o;
      ops += (ops.empty() ? "" : ",") + o;
    }
    return text + " " + ops;
  }

  std::string fileName_;
  std::string tag_;
  std::set<std::string> shared_, defined_, used_;
  std::vector<std::string> publics_, externs_;
  const std::vector<bool>& anchors_;
  bool guards_ = false;
  bool afterArray_ = false;  // the data defined last is an array block
  int guardCount_ = 0;
  std::vector<std::string> lines_;
  std::unordered_map<std::string, SymInfo> symbols_;
  int skipDepth_ = 0;
  bool ended_ = false;
  std::vector<OpenSegment> segments_;
  std::string proc_, lastLabel_;
  int frames_ = 0;  // frame labels written
  // The index checks (with guards): see CollectArrays and IndexChecked.
  std::size_t lineIndex_ = 0;  // the input line being translated
  std::string pendingData_;     // the name of a `label` line, for the data after it
  std::unordered_map<std::string, std::string> blockOf_;  // pointer variable -> "@array@" block
  std::unordered_map<std::string, std::uint32_t> blockBytes_;
  std::set<std::string> written_;
  std::string lastBxPointer_;  // the variable the last instruction loaded into BX
  int indexChecks_ = 0;
  std::vector<IndexCheckSite> sites_;
};

}  // namespace

TranslateResult TranslateToNasm(std::string_view source, std::string_view fileName, std::string_view localTag,
                                const std::vector<bool>& anchors, bool guards) {
  return Translator(source, fileName, localTag, anchors, guards).Run();
}

std::string GuardLabel(std::string_view localTag, int n) {
  return std::string(kGuardLabelPrefix) + std::string(localTag) + std::to_string(n);
}

std::string AnchorLabel(std::string_view localTag, int line) {
  return std::string(kAnchorLabelPrefix) + std::string(localTag) + std::to_string(line);
}

std::string IndexSiteLabel(std::string_view localTag, int n) {
  return std::string(kIndexSiteLabelPrefix) + std::string(localTag) + std::to_string(n);
}

std::string IndexStopLabel(std::string_view localTag, int n) {
  return std::string(kIndexStopLabelPrefix) + std::string(localTag) + std::to_string(n);
}

std::string FrameLabel(std::string_view localTag, int n) {
  return std::string(kFrameLabelPrefix) + std::string(localTag) + std::to_string(n);
}

}  // namespace vktrun
