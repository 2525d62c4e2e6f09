/*
 * Turns the compiler's silent decisions into warning text and reads the -W options that choose
 * which of them are shown. The listener's Decided copies each decision as it happens; Text runs
 * later, drops those whose name is in `WarningOptions::off`, orders the rest by file and line, and
 * formats each one. kKinds links each decision to its name, and NameOf and WarningNames read it.
 * ParseWarningOption accepts only a name that is in that table.
 */
#include "run/build/warnings.h"

#include <algorithm>
#include <cstdint>

#include "base/cp866.h"

namespace vktrun {
namespace {

// Each decision's warning and its name; decisions that share a name are
// one warning to -Wno-NAME.
struct Kind {
  TSilentDecision what;
  std::string_view name;
};
// WarningNames lists the names in the order of their first row here. A decision missing from this
// table gets an empty name, which no -Wno- option can switch off.
constexpr Kind kKinds[] = {
    {TSilentDecision::StraySymbol, "stray-symbol"},       {TSilentDecision::NumberCut, "overflow"},
    {TSilentDecision::CharCut, "overflow"},               {TSilentDecision::ArrayInitDropped, "array-init"},
    {TSilentDecision::AssignCondition, "parentheses"},    {TSilentDecision::RepeatedCase, "duplicate-case"},
    {TSilentDecision::AndAddress, "and-address"},
};

// Linear scan over the seven rows. A decision not found yields "".
std::string_view NameOf(TSilentDecision what) {
  for (const Kind& k : kKinds)
    if (k.what == what) return k.name;
  return "";
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The warnings' words, converted to CP866 once.  (Kept out of the
// expressions that join them: clang 14 crashes on a converted literal in
// the middle of a long + chain.)
constexpr const char* kSymbol = "символ "_cp866;
constexpr const char* kSkipped = " пропущен: операндом взято "_cp866;
constexpr const char* kFromLine = " со строки "_cp866;
constexpr const char* kNumber = "число "_cp866;
constexpr const char* kNot16Bits = " не умещается в 16 бит, взято "_cp866;
constexpr const char* kValue = "значение "_cp866;
constexpr const char* kNotChar = " не умещается в char "_cp866;
constexpr const char* kLowByte = ", взят младший байт "_cp866;
constexpr const char* kArrayInit = "инициализатор массива "_cp866;
constexpr const char* kNotUsed = " не используется"_cp866;
constexpr const char* kCondition = "условие "_cp866;
constexpr const char* kIsAssignment = " - присваивание; сравнение пишется '=='"_cp866;
constexpr const char* kCaseValue = "значение case "_cp866;
constexpr const char* kAlreadyAt = " уже было в строке "_cp866;
constexpr const char* kAndAddress = "'&&' - это '&' и адрес следующего операнда; логического И в языке нет"_cp866;

// The text of a warning, in CP866, without a final period.
std::string Describe(const WarningListener::Entry& e) {
  switch (e.what) {
    case TSilentDecision::StraySymbol: {
      std::string text = kSymbol + Quoted(e.subject) + kSkipped + Quoted(e.detail);
      // The source line is added only when the operand was taken from a line other than the
      // symbol's own.
      if (e.otherLine != e.line) text += kFromLine + std::to_string(e.otherLine);
      return text;
    }
    case TSilentDecision::NumberCut:
      // Shows the value the 16-bit cut keeps. For example, 40000 is shown as -25536.
      return kNumber + std::string(e.subject) + kNot16Bits + std::to_string(static_cast<std::int16_t>(e.number));
    case TSilentDecision::CharCut:
      // Shows the full value and then its low byte. For example, 300 gives 44, and -1 gives 255.
      return kValue + std::to_string(e.number) + kNotChar + Quoted(e.subject) + kLowByte +
             std::to_string(e.number & 0xFF);
    case TSilentDecision::ArrayInitDropped:
      return kArrayInit + Quoted(e.subject) + kNotUsed;
    case TSilentDecision::AssignCondition:
      return kCondition + Quoted(e.subject) + kIsAssignment;
    case TSilentDecision::RepeatedCase:
      return kCaseValue + std::to_string(e.number) + kAlreadyAt + std::to_string(e.otherLine);
    case TSilentDecision::AndAddress:
      return kAndAddress;
  }
  // Reached only for a value outside the listed cases. That warning then has empty text.
  return "";
}

}  // namespace

const std::vector<std::string_view>& WarningNames() {
  // Built once, on the first call. There are six names for seven kinds, because both overflow
  // decisions share "overflow".
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const Kind& k : kKinds)
      if (std::find(out.begin(), out.end(), k.name) == out.end()) out.push_back(k.name);
    return out;
  }();
  return names;
}

bool ParseWarningOption(std::string_view arg, WarningOptions& w) {
  // -Wall turns every warning back on but leaves `error` as it is. Options apply in order, so a
  // later -Wno-NAME still turns NAME off.
  if (arg == "-Wall") {
    w.off.clear();
    return true;
  }
  if (arg == "-Werror") {
    w.error = true;
    return true;
  }
  if (arg == "-Wno-error") {
    w.error = false;
    return true;
  }
  // "-Wno-overflow" gives the name "overflow" and turns it off. "-Woverflow" strips two characters
  // and turns it back on. "-Wno-error" never gets here, because it is handled above.
  bool off = arg.substr(0, 5) == "-Wno-";
  std::string_view name = arg.substr(off ? 5 : 2);
  const auto& names = WarningNames();
  // An unknown name leaves `w` unchanged and is reported to the caller.
  if (std::find(names.begin(), names.end(), name) == names.end()) return false;
  if (off)
    w.off.insert(std::string(name));
  else
    w.off.erase(std::string(name));
  return true;
}

void WarningListener::Decided(const TDecision& d) {
  entries_.push_back({d.what, std::string(d.file), d.line, std::string(d.subject), std::string(d.detail), d.number,
                      d.otherLine});
}

std::string WarningListener::Text(const WarningOptions& w, const MessageStyle& style, int& count) const {
  // Pass 1 reads the whole file before pass 2 starts: its decisions come
  // first; the user reads them in the order of the lines.
  std::vector<std::string> files;
  std::vector<const Entry*> shown;
  for (const Entry& e : entries_) {
    // Every entry is checked against `off`, so a warning turned off adds nothing to `files` or to
    // the count.
    if (w.off.count(std::string(NameOf(e.what)))) continue;
    if (std::find(files.begin(), files.end(), e.file) == files.end()) files.push_back(e.file);
    shown.push_back(&e);
  }
  // Ranks a file by its first appearance among the entries that are shown.
  auto fileIndex = [&](const Entry* e) { return std::find(files.begin(), files.end(), e->file) - files.begin(); };
  // A stable sort keeps the order in which decisions on the same file and line were reported.
  std::stable_sort(shown.begin(), shown.end(), [&](const Entry* a, const Entry* b) {
    auto fa = fileIndex(a), fb = fileIndex(b);
    return fa != fb ? fa < fb : a->line < b->line;
  });
  std::string out;
  for (const Entry* e : shown) out += FormatWarning(e->file, e->line, Describe(*e), NameOf(e->what), w.error, style);
  // Counts only the warnings that were formatted.
  count = static_cast<int>(shown.size());
  return out;
}

}  // namespace vktrun
