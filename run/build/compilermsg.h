// How vktrun passes the compiler's console text on: to standard error (the
// program's standard output is its own), in GNU form for editors and build
// tools if asked, and as UTF-8 for a UTF-8 terminal.
#pragma once

#include <string>
#include <string_view>

namespace vktrun {

struct MessageStyle {
  // "file:line: error: text" and "file:line: warning: text" in place of
  // the compiler's "Ошибка file line: text." and its warning form.
  bool gnu = false;
  // CP866 text becomes UTF-8; file names stay the bytes they are.
  bool utf8 = false;
};

// Rewrites the compiler's console text line by line.
std::string FormatCompilerText(std::string_view text, const MessageStyle& style);

// The lines of the compiler's text that are warnings, formatted as above.
std::string CompilerWarnings(std::string_view text, const MessageStyle& style);

// One of vktrun's warnings at `file` and `line` (`text` in CP866, without a
// final period), in the compiler's form or the GNU form, with its option
// (-Wname; -Werror=name and the error word when `error`); a line.
std::string FormatWarning(std::string_view file, int line, std::string_view text, std::string_view name, bool error,
                          const MessageStyle& style);

// Whether the locale the environment chooses encodes text as UTF-8.
bool LocaleIsUtf8();

}  // namespace vktrun
