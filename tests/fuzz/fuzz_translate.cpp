// libFuzzer target: vktrun's assembler path (--asm).  The input is an
// assembler file; it is translated to NASM as the main module, with an
// anchor before every line (each line of an assembler file is its own
// place), and a translation that succeeds has its shared names checked
// against the run-time library, as vktrun does before it assembles.
//
// Besides a crash, a hang or a sanitizer report, a failure is a result that
// contradicts itself: a refusal that names no line of the input or gives no
// reason, or a success that does not account for every input line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run/build/link.h"
#include "run/build/translate.h"
#include "run/build/library.h"

namespace {

const std::set<std::string>* Runtime = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "translation: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Runtime = new std::set<std::string>(vktrun::RuntimeExports(vktrun::LibraryText()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Lines as vktrun counts them for its messages: a last line needs no
  // line feed.
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size(); ++lines) {
    std::size_t e = text.find('\n', start);
    if (e == std::string_view::npos) e = text.size();
    start = e + 1;
  }
  std::vector<bool> anchors(lines, true);
  vktrun::TranslateResult t = vktrun::TranslateToNasm(text, "prog.asm", vktrun::ModuleTag(0), anchors);
  if (!t.ok) {
    if (t.errorLine < 1 || static_cast<std::size_t>(t.errorLine) > lines) Fail("a refusal outside the input's lines");
    if (t.error.empty()) Fail("a refusal without a reason");
    return 0;
  }
  if (t.lines.size() != lines) Fail("a success that does not give every line's translation");
  std::vector<vktrun::LinkModule> modules = {{"prog.asm", std::move(t)}};
  vktrun::CheckLinks(modules, *Runtime);
  return 0;
}
