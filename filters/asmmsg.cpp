// asmmsg: rewrites the console output of Turbo Assembler (standard input)
// into the compiler's message form.  Without the assembler's banner on the
// first line the input is copied unchanged.  The exit status is always 0.
#include <string>
#include <string_view>

#include "filters/filterio.h"

namespace {

using namespace filterio;

constexpr std::string_view kBanner = "Turbo Assembler";
constexpr std::string_view kEndOfMessages = "Error messages:";
constexpr std::string_view kTags[] = {"**Fatal**", "**Error**", "*Warning*"};
constexpr std::size_t kWarningTag = 2;

// A line holding a tag: "**Error** prog.asm(12) some text" becomes
// "Ошибка prog.asm 12: SOME TEXT".  The earliest tag decides the kind and the
// text proper starts after it and its blank; at the start of the line that
// is the eleventh character.
void Rewrite(std::string_view line, TTagHit tag) {
  std::string_view text = WithoutLineFeed(line.substr(tag.pos + kTags[tag.index].size()));
  if (StartsWith(text, " ")) text.remove_prefix(1);
  bool warning = tag.index == kWarningTag;
  std::string out = warning ? kWarningPrefix : kErrorPrefix;
  std::size_t open = text.find('(');
  std::size_t close = open == std::string_view::npos ? open : text.find(')', open + 1);
  if (close != std::string_view::npos) {
    // file(line) message: only the message is upper-cased.
    std::string_view message = text.substr(close + 1);
    if (StartsWith(message, " ")) message.remove_prefix(1);
    out.append(text.substr(0, open));
    out.push_back(' ');
    out.append(text.substr(open + 1, close - open - 1));
    out.append(": ");
    out.append(UpperAZ(message));
  } else {
    // Not in the file(line) form (also a "(" left open): the text as written.
    out.append(text);
  }
  if (warning)
    WriteWarning(out);
  else
    WriteError(out);
}

}  // namespace

int RunAsmmsg(std::FILE* input) {
  ResetOutput();
  TLineReader in(input);
  if (!StartFiltering(in, kBanner)) {
    Finish(input);
    return 0;
  }
  std::string line;
  // The banner and the two lines after it.
  for (int i = 0; i < 2 && in.Read(line); ++i) {
  }
  while (in.Read(line)) {
    if (FinishLongLine(in, line)) continue;
    if (WithoutLineFeed(line).empty()) continue;
    if (line.find(kEndOfMessages) != std::string::npos) {
      DropAll(in);
      break;
    }
    TTagHit tag = FindFirstTag(line, kTags);
    if (tag.pos != std::string::npos)
      Rewrite(line, tag);
    else
      Write(line);
  }
  Finish(input);
  return 0;
}
