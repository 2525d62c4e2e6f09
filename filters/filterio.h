// What asmmsg and lnkmsg share: the line reader, the two output channels
// and the small text helpers.  Nothing here belongs to the compiler.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/cp866.h"

namespace filterio {

// Message prefixes in the compiler's own style (CP866).
inline constexpr const char* kErrorPrefix = "Ошибка "_cp866;
inline constexpr const char* kWarningPrefix = "Пpедупpеждение "_cp866;

// One read fills a 255-byte buffer: at most 254 characters, up to and
// including the first line feed.  A longer line arrives in several parts.
inline constexpr std::size_t kPartSize = 254;

// Standard input as a DOS text stream: a carriage return directly before a
// line feed is dropped, so captured DOS output and native output read alike.
class TLineReader {
 public:
  explicit TLineReader(std::FILE* in) : in_(in) {}
  // Reads the next part into `line`; false at the end of the input.
  bool Read(std::string& line);
  // The part last read continues a line whose earlier part had no line feed.
  bool Continues() const { return continues_; }

 private:
  int Get();
  std::FILE* in_;
  bool continues_ = false;
  bool at_line_start_ = true;
};

// Standard output, written unchanged (never as a format).
void Write(std::string_view text);
// The two rewritten messages first end a line of standard output that an
// unchanged part of a long line left open.
// A rewritten error: on standard output, on a line of its own.
void WriteError(std::string_view text);
// A rewritten warning: through direct console output (the controlling
// terminal, else standard error; never standard output), followed by "\n\r".
void WriteWarning(std::string_view text);

// Flushes standard output and tells on the console when the input could not
// be read or standard output not be written.  The filters still end with
// status 0.
void Finish(std::FILE* in);

// Sets the output state back to its start, for one more run in the same
// process; `console`, when given, takes the place of the terminal.
void ResetOutput(std::FILE* console = nullptr);

// A part that holds only the line feed of a long line ends that line: it is
// written when the line's earlier text went to standard output unchanged and
// dropped when that text was rewritten (the message already ended its own
// line).  Returns true when `line` was such a part.
bool FinishLongLine(const TLineReader& in, std::string_view line);

// Copies `first` and the rest of the input to standard output unchanged.
void CopyAll(TLineReader& in, std::string_view first);
// Reads the first line: true when it begins with the tool's banner (the
// line is consumed and the input is to be filtered); otherwise copies the
// whole input unchanged (nothing for an empty input) and returns false.
bool StartFiltering(TLineReader& in, std::string_view banner);
// Reads and drops the rest of the input.
void DropAll(TLineReader& in);

// Where the earliest of `tags` stands in `line`: its position (npos when the
// line holds none) and its index in `tags`.
struct TTagHit {
  std::size_t pos = std::string_view::npos;
  std::size_t index = 0;
};
TTagHit FindFirstTag(std::string_view line, std::span<const std::string_view> tags);

bool StartsWith(std::string_view text, std::string_view head);
std::string_view WithoutLineFeed(std::string_view line);
// Letters a to z made upper case; every other byte stays.
std::string UpperAZ(std::string_view text);

}  // namespace filterio

// The two filters: read the tool's console output from `in`, write to
// standard output and the console; the exit status (always 0).
int RunAsmmsg(std::FILE* in);
int RunLnkmsg(std::FILE* in);
