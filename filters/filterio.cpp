#include "filters/filterio.h"

namespace filterio {

int TLineReader::Get() {
  int c = std::getc(in_);
  if (c != '\r') return c;
  int next = std::getc(in_);
  if (next == '\n') return '\n';
  if (next != EOF) std::ungetc(next, in_);
  return '\r';
}

bool TLineReader::Read(std::string& line) {
  line.clear();
  int c = 0;
  while (line.size() < kPartSize && (c = Get()) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (line.empty()) return false;
  continues_ = !at_line_start_;
  at_line_start_ = line.back() == '\n';
  return true;
}

namespace {

// True while standard output stands inside a line (its last byte written
// is not a line feed).
bool out_mid_line = false;

// The controlling terminal, opened at the first warning; standard error
// when there is none or it fails.
std::FILE* console = nullptr;
bool console_tried = false;

void Put(std::FILE* f, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
}

}  // namespace

void Write(std::string_view text) {
  if (text.empty()) return;
  Put(stdout, text);
  out_mid_line = text.back() != '\n';
}

namespace {

void ToConsole(std::string_view text, std::string_view end) {
  if (!console_tried) {
    console_tried = true;
    console = std::fopen("/dev/tty", "w");
  }
  // Standard output first, so that the screen shows the messages in the
  // order of the input.
  std::fflush(stdout);
  if (console) {
    Put(console, text);
    Put(console, end);
    if (std::fflush(console) == 0 && !std::ferror(console)) return;
    std::fclose(console);
    console = nullptr;
  }
  Put(stderr, text);
  Put(stderr, end);
  std::fflush(stderr);
}

}  // namespace

// A rewritten part ends the unchanged text of its line written before it.
void WriteError(std::string_view text) {
  if (out_mid_line) Write("\n");
  Write(text);
  Write("\n");
}

void WriteWarning(std::string_view text) {
  if (out_mid_line) Write("\n");
  ToConsole(text, "\n\r");
}

void Finish(std::FILE* in) {
  if (std::ferror(in)) ToConsole("Ошибка чтения стандартного ввода"_cp866, "\n");
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    ToConsole("Ошибка записи в стандартный вывод"_cp866, "\n");
}

void ResetOutput(std::FILE* replacement) {
  out_mid_line = false;
  console = replacement;
  console_tried = replacement != nullptr;
}

bool FinishLongLine(const TLineReader& in, std::string_view line) {
  if (!in.Continues() || line != "\n") return false;
  if (out_mid_line) Write(line);
  return true;
}

void CopyAll(TLineReader& in, std::string_view first) {
  Write(first);
  std::string line;
  while (in.Read(line)) Write(line);
}

bool StartFiltering(TLineReader& in, std::string_view banner) {
  std::string line;
  if (!in.Read(line)) return false;
  if (StartsWith(line, banner)) return true;
  CopyAll(in, line);
  return false;
}

void DropAll(TLineReader& in) {
  std::string line;
  while (in.Read(line)) {
  }
}

TTagHit FindFirstTag(std::string_view line, std::span<const std::string_view> tags) {
  TTagHit hit;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::size_t pos = line.find(tags[i]);
    if (pos < hit.pos) hit = {pos, i};
  }
  return hit;
}

bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

std::string_view WithoutLineFeed(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

std::string UpperAZ(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace filterio
