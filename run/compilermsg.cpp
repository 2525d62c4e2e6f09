/*
 * Reformats the compiler's own CP866 output for the terminal. Format splits the text into lines
 * and keeps those its predicate accepts. FormatLine parses each kept line with ParseDiagnostic and
 * rewrites it in the "file:line: error:" form or in the native word order, converting through
 * Cp866ToUtf8 when style.utf8 is set. LocaleIsUtf8 reads the environment variables that decide
 * that flag.
 */
#include "run/compilermsg.h"

#include <cctype>
#include <cstdlib>

#include "base/cp866.h"

namespace vktrun {
namespace {

// Holds the code point for each byte from 0x80 to 0xFF, indexed by the byte minus 0x80. Every
// entry is below 0x10000, so each character needs at most three UTF-8 bytes.
constexpr char16_t kHighHalf[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0
};

struct Diagnostic {
  bool warning = false;
  // These are views into the parsed line, valid only as long as it lives.
  std::string_view file, line, text;
};

// "Ошибка file line: text" (or the warning word): the number is the first
// blank-separated run of digits followed by ": ", so a file name may hold
// blanks.
bool ParseDiagnostic(std::string_view l, Diagnostic& d) {
  static const std::string error = std::string("Ошибка "_cp866), warning = std::string("Пpедупpеждение "_cp866);
  std::size_t start;
  if (l.substr(0, error.size()) == error) {
    start = error.size();
  } else if (l.substr(0, warning.size()) == warning) {
    start = warning.size();
    d.warning = true;
  } else {
    return false;
  }
  // Tries each blank in turn. In "file name 12: text", the blank before "name" is followed by no
  // digit and is skipped. The blank before "12" is followed by digits and then ": ", which gives
  // the file "file name" and the line "12". A blank right at `start` is rejected, so the file name
  // is never empty.
  for (std::size_t blank = l.find(' ', start); blank != std::string_view::npos; blank = l.find(' ', blank + 1)) {
    std::size_t e = blank + 1;
    while (e < l.size() && std::isdigit(static_cast<unsigned char>(l[e]))) ++e;
    if (e == blank + 1 || blank == start || l.substr(e, 2) != ": ") continue;
    d.file = l.substr(start, blank - start);
    d.line = l.substr(blank + 1, e - blank - 1);
    d.text = l.substr(e + 2);
    return true;
  }
  // A line with the warning word but no line number still returns false, so it is passed through
  // as plain text.
  return false;
}

std::string FormatLine(std::string_view l, const MessageStyle& style) {
  auto text = [&](std::string_view t) { return style.utf8 ? Cp866ToUtf8(t) : std::string(t); };
  Diagnostic d;
  if (!ParseDiagnostic(l, d)) return text(l);
  if (style.gnu) {
    std::string_view t = d.text;
    // In GNU form one trailing period is dropped, so "x." becomes "x".
    if (!t.empty() && t.back() == '.') t.remove_suffix(1);
    // The file name and line number are copied as bytes and are not converted.
    return std::string(d.file) + ":" + std::string(d.line) + (d.warning ? ": warning: " : ": error: ") + text(t);
  }
  std::string word = d.warning ? "Пpедупpеждение "_cp866 : "Ошибка "_cp866;
  return text(word) + std::string(d.file) + " " + std::string(d.line) + ": " + text(d.text);
}

template <typename Keep>
std::string Format(std::string_view text, const MessageStyle& style, Keep keep) {
  std::string out;
  std::size_t start = 0;
  // A final line without a newline gets none added. A trailing newline does not produce an extra
  // empty line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    bool eol = end != std::string_view::npos;
    if (!eol) end = text.size();
    std::string_view l = text.substr(start, end - start);
    if (keep(l)) out += FormatLine(l, style) + (eol ? "\n" : "");
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string Cp866ToUtf8(std::string_view text) {
  std::string out;
  for (unsigned char b : text) {
    // ASCII bytes map to themselves. Higher bytes go through the table.
    char32_t c = b < 0x80 ? b : kHighHalf[b - 0x80];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two-byte form: for example, code point 0x410 becomes 0xD0 0x90.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string FormatCompilerText(std::string_view text, const MessageStyle& style) {
  return Format(text, style, [](std::string_view) { return true; });
}

std::string CompilerWarnings(std::string_view text, const MessageStyle& style) {
  // Keeps only lines that parse as diagnostics and carry the warning word. Blank lines and errors
  // are dropped.
  return Format(text, style, [](std::string_view l) {
    Diagnostic d;
    return ParseDiagnostic(l, d) && d.warning;
  });
}

bool LocaleIsUtf8() {
  // The first of these that is set decides, as for the C library.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    // An empty value counts as unset, and the search moves on to the next variable.
    if (v == nullptr || *v == 0) continue;
    std::string lower;
    for (const char* p = v; *p; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    // The match ignores case, so "UTF-8" and "utf8" both count. If no variable is set, the result
    // is false.
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace vktrun
