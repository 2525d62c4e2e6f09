// Programs of several modules: the main file attaches modules (`attach`),
// which may attach further ones; each is compiled and translated on its own
// and the translations are assembled as one program.  Like a linker, this
// checks that every shared name is defined once: the names of a module's
// `public` lines are its exports, those of its `extrn` lines its imports,
// and every other name stays the module's own (the translator tags it).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run/build/translate.h"

namespace vktrun {

// The names that the run-time library defines for programs: its labels,
// except its own helpers (__vkt_...).
std::set<std::string> RuntimeExports(std::string_view runtimeSource);

// The source of the module that `attachingFile` attaches as `name`, as the
// `attach` statement writes it ("strs.obj", "lib\strs.obj"): the same name
// with the extension vkt, relative to the attaching file's directory.
std::string AttachedSource(const std::string& attachingFile, const std::string& name);

// The tag that keeps the names of module `index` (0 for the main file) apart.
std::string ModuleTag(std::size_t index);

struct LinkModule {
  std::string file;  // as messages name it
  TranslateResult t;
};

// "" when each shared name is defined by one module or the run-time library
// and each import that a module uses is defined; otherwise what is wrong.
std::string CheckLinks(const std::vector<LinkModule>& modules, const std::set<std::string>& runtime);

}  // namespace vktrun
