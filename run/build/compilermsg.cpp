#include "run/build/compilermsg.h"

#include <cctype>
#include <cstdlib>

#include "base/cp866.h"

namespace vktrun {
namespace {

struct Diagnostic {
  bool warning = false;
  std::string_view file, line, text;
};

// "Ошибка file line: text" (or the warning word, or the include failure's
// "Error"): the number is the first blank-separated run of digits followed
// by ": ", so a file name may hold blanks.  The source's read failure,
// "Ошибка чтения file line", ends with its place; its text is its words.
bool ParseDiagnostic(std::string_view l, Diagnostic& d) {
  static const std::string error = std::string("Ошибка "_cp866), warning = std::string("Пpедупpеждение "_cp866),
                           include = "Error ", readFailed = std::string("Ошибка чтения "_cp866);
  if (l.substr(0, readFailed.size()) == readFailed) {
    std::size_t blank = l.rfind(' ');
    std::size_t e = blank + 1;
    while (e < l.size() && std::isdigit(static_cast<unsigned char>(l[e]))) ++e;
    if (blank > readFailed.size() && e == l.size() && e > blank + 1) {
      d.file = l.substr(readFailed.size(), blank - readFailed.size());
      d.line = l.substr(blank + 1);
      d.text = l.substr(0, readFailed.size() - 1);
      return true;
    }
  }
  std::size_t start;
  if (l.substr(0, error.size()) == error) {
    start = error.size();
  } else if (l.substr(0, include.size()) == include) {
    start = include.size();
  } else if (l.substr(0, warning.size()) == warning) {
    start = warning.size();
    d.warning = true;
  } else {
    return false;
  }
  for (std::size_t blank = l.find(' ', start); blank != std::string_view::npos; blank = l.find(' ', blank + 1)) {
    std::size_t e = blank + 1;
    while (e < l.size() && std::isdigit(static_cast<unsigned char>(l[e]))) ++e;
    if (e == blank + 1 || blank == start || l.substr(e, 2) != ": ") continue;
    d.file = l.substr(start, blank - start);
    d.line = l.substr(blank + 1, e - blank - 1);
    d.text = l.substr(e + 2);
    return true;
  }
  return false;
}

std::string FormatLine(std::string_view l, const MessageStyle& style) {
  auto text = [&](std::string_view t) { return style.utf8 ? cp866::ToUtf8(t) : std::string(t); };
  Diagnostic d;
  if (!ParseDiagnostic(l, d)) return text(l);
  // In the compiler's own form a line stays as it is; the file name keeps
  // its bytes.
  if (!style.gnu) {
    std::size_t at = static_cast<std::size_t>(d.file.data() - l.data());
    return text(l.substr(0, at)) + std::string(d.file) + text(l.substr(at + d.file.size()));
  }
  std::string_view t = d.text;
  if (!t.empty() && t.back() == '.') t.remove_suffix(1);
  return std::string(d.file) + ":" + std::string(d.line) + (d.warning ? ": warning: " : ": error: ") + text(t);
}

// The compiler's progress line, " Компилиpуется prog.vkt": no message of
// a GNU tool's kind.
bool IsBanner(std::string_view l) {
  static const std::string banner = std::string(" Компилиpуется "_cp866);
  return l.substr(0, banner.size()) == banner;
}

template <typename Keep>
std::string Format(std::string_view text, const MessageStyle& style, Keep keep) {
  std::string out;
  std::size_t start = 0;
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

std::string FormatCompilerText(std::string_view text, const MessageStyle& style) {
  return Format(text, style, [&style](std::string_view l) { return !style.gnu || !IsBanner(l); });
}

std::string CompilerWarnings(std::string_view text, const MessageStyle& style) {
  return Format(text, style, [](std::string_view l) {
    Diagnostic d;
    return ParseDiagnostic(l, d) && d.warning;
  });
}

std::string FormatWarning(std::string_view file, int line, std::string_view text, std::string_view name, bool error,
                          const MessageStyle& style) {
  std::string option = (error ? "[-Werror=" : "[-W") + std::string(name) + "]";
  std::string said = style.utf8 ? cp866::ToUtf8(text) : std::string(text);
  if (style.gnu)
    return std::string(file) + ":" + std::to_string(line) + (error ? ": error: " : ": warning: ") + said + " " +
           option + "\n";
  std::string word = error ? "Ошибка "_cp866 : "Пpедупpеждение "_cp866;
  if (style.utf8) word = cp866::ToUtf8(word);
  return word + std::string(file) + " " + std::to_string(line) + ": " + said + ". " + option + "\n";
}

bool LocaleIsUtf8() {
  // The first of these that is set decides, as for the C library.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == 0) continue;
    std::string lower;
    for (const char* p = v; *p; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace vktrun
