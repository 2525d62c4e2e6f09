// lnkmsg: rewrites the console output of Turbo Link (standard input) into
// the compiler's message form.  Without the linker's banner on the first
// line the input is copied unchanged.  The exit status is always 0.
#include <string>
#include <string_view>

#include "filters/filterio.h"

namespace {

using namespace filterio;

constexpr std::string_view kBanner = "Turbo Link";
// Harmless for our programs, which set up their own stack.
constexpr std::string_view kNoStack = "Warning: No stack";
constexpr std::string_view kModule = "in module ";
constexpr std::string_view kTags[] = {"Fatal:", "Error:", "Warning:"};
constexpr std::size_t kWarningTag = 2;

// A line holding a tag: "Error: some text in module prog.obj" becomes
// "Ошибка PROG.OBJ : some text ".  The earliest tag decides the kind; the
// text R follows the tag's colon and keeps its blanks.
void Rewrite(std::string_view line, TTagHit tag) {
  std::string_view r = WithoutLineFeed(line.substr(tag.pos + kTags[tag.index].size()));
  bool warning = tag.index == kWarningTag;
  std::string out = warning ? kWarningPrefix : kErrorPrefix;
  std::size_t module = r.find(kModule);
  if (module != std::string_view::npos) {
    out.append(UpperAZ(r.substr(module + kModule.size())));
    r = r.substr(0, module);
  }
  out.append(" :");
  out.append(r);
  if (warning)
    WriteWarning(out);
  else
    WriteError(out);
}

}  // namespace

int RunLnkmsg(std::FILE* input) {
  ResetOutput();
  TLineReader in(input);
  if (!StartFiltering(in, kBanner)) {
    Finish(input);
    return 0;
  }
  std::string line;
  while (in.Read(line)) {
    if (FinishLongLine(in, line)) continue;
    // Only the whole line; a last line may lack its line feed.
    if (!in.Continues() && WithoutLineFeed(line) == kNoStack) continue;
    TTagHit tag = FindFirstTag(line, kTags);
    if (tag.pos != std::string::npos)
      Rewrite(line, tag);
    else
      Write(line);
  }
  Finish(input);
  return 0;
}
