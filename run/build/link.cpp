/*
 * Supports programs built from several modules. It collects the label names the run-time library's
 * assembler text defines, finds the .vkt source an `attach` names, and gives each module its name
 * tag. CheckLinks then checks the modules' `public` and `extrn` names against each other and
 * against the names RuntimeExports returned.
 */
#include "run/build/link.h"

#include <cctype>
#include <map>

namespace vktrun {

std::set<std::string> RuntimeExports(std::string_view source) {
  std::set<std::string> names;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    // A final line without a newline sets start past the end, which ends the loop.
    start = end + 1;
    // A label at the start of a line: name (NASM's '$' escape before it
    // allowed), then ':'.
    if (!line.empty() && line[0] == '$') line.remove_prefix(1);
    size_t n = 0;
    while (n < line.size() && (std::isalnum(static_cast<unsigned char>(line[n])) || line[n] == '_')) ++n;
    // Only a name that starts the line and is followed directly by ':' counts: "puts:" gives puts,
    // "$word:" gives word, and an indented "  mov ax,1" gives n == 0 and is skipped.
    if (n == 0 || n >= line.size() || line[n] != ':' || std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    std::string name(line.substr(0, n));
    if (name.rfind("__vkt_", 0) != 0) names.insert(name);
  }
  return names;
}

std::string AttachedSource(const std::string& attachingFile, const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';
  size_t slash = n.find_last_of('/');
  // The dot is searched only after the last slash, so a dot in a directory name stays:
  // "lib\strs.obj" becomes "lib/strs.vkt".
  size_t dot = n.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot != std::string::npos) n.erase(dot);
  n += ".vkt";
  if (!n.empty() && n[0] == '/') return n;
  std::string dir = attachingFile;
  for (char& c : dir)
    if (c == '\\') c = '/';
  size_t cut = dir.find_last_of('/');
  // Relative names take the attaching file's directory with its slash: "src/main.vkt" attaching
  // "strs.obj" gives "src/strs.vkt".
  return cut == std::string::npos ? n : dir.substr(0, cut + 1) + n;
}

// Index 0 gives "m1$", index 1 gives "m2$".
std::string ModuleTag(std::size_t index) { return "m" + std::to_string(index + 1) + "$"; }

std::string CheckLinks(const std::vector<LinkModule>& modules, const std::set<std::string>& runtime) {
  // The first error found is returned and checking stops there.
  std::map<std::string, std::size_t> owner;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const LinkModule& m = modules[i];
    for (const auto& name : m.t.publics) {
      if (!m.t.defined.count(name))
        return "symbol '" + name + "' is declared public in " + m.file + " but not defined there";
      if (runtime.count(name))
        return "symbol '" + name + "' is defined in both " + m.file + " and the run-time library";
      auto [it, fresh] = owner.emplace(name, i);
      if (!fresh) return "symbol '" + name + "' is defined in both " + modules[it->second].file + " and " + m.file;
    }
  }
  // This runs only after every module's publics are in owner; an extern that is declared but never
  // used is not reported.
  for (const auto& m : modules)
    for (const auto& name : m.t.externs)
      if (m.t.used.count(name) && !owner.count(name) && !runtime.count(name))
        return "symbol '" + name + "' is used in " + m.file + " but defined in no module";
  return "";
}

}  // namespace vktrun
