// The editor set-up that the user's guide gives reads mox's messages: the
// settings are taken from the guide itself, so that the guide cannot
// drift from what works.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "base/cp866.h"
#include "tests/unit/mox_run.h"

namespace {

namespace fs = std::filesystem;

// The first line of the guide that contains `marker`, from the marker on.
std::string GuideLine(const std::string& marker) {
  std::ifstream in(fs::path(VKT_SOURCE_DIR) / "docs" / "guide.md");
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(marker);
    if (at != std::string::npos) return line.substr(at);
  }
  return "";
}

// mox's message for a ';' missing at the end of line 3 (noticed in line 4).
std::string MoxMessage(const ScratchDir& dir) {
  dir.Write("q.vkt", "int main()\n{\n  int n\n  n = 1;\n  return n;\n}\n");
  MoxResult r = RunMoxExe(dir, {"-p", "q.vkt"});
  EXPECT_EQ(r.status, 1);
  return r.out;
}

TEST(GuideEditorSetup, VimErrorformatFindsFileLineAndText) {
  const char* vim = "/usr/bin/vim";
  if (!fs::exists(vim)) GTEST_SKIP() << "vim is not installed";
  std::string setting = GuideLine(":set errorformat=");
  ASSERT_FALSE(setting.empty()) << "the guide gives no errorformat";
  ScratchDir dir;
  dir.Write("errors.txt", MoxMessage(dir));
  MoxResult r = RunProgram(vim,
                           {"-es", "-N", "-u", "NONE", "-c", setting.substr(1), "-c", "cfile errors.txt", "-c",
                            "call writefile(map(getqflist(), {_, e -> bufname(e.bufnr) . ':' . e.lnum . ': ' . "
                            "e.text}), '/dev/stdout')",
                            "-c", "qa!"},
                           "", dir.path());
  EXPECT_EQ(r.out.rfind("q.vkt:4: " + cp866::FromUtf8("Пpопущена ';'"), 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST(GuideEditorSetup, EmacsRegexpFindsFileAndLine) {
  // The Lisp string as Emacs reads it, its \( \) groups as ECMAScript's.
  std::string lisp = GuideLine("'(mox \"");
  ASSERT_FALSE(lisp.empty()) << "the guide gives no Emacs regexp";
  size_t open = lisp.find('"'), close = lisp.rfind('"');
  ASSERT_LT(open, close);
  std::string text = lisp.substr(open + 1, close - open - 1), pattern;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      pattern += c == 'n' ? std::string("\n") : std::string(1, c);
    } else {
      pattern += text[i];
    }
  }
  pattern = std::regex_replace(pattern, std::regex(R"(\\\()"), "(");
  pattern = std::regex_replace(pattern, std::regex(R"(\\\))"), ")");
  ScratchDir dir;
  std::string message = MoxMessage(dir);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(message, m, std::regex(pattern, std::regex::multiline))) << pattern;
  EXPECT_EQ(m[1].str(), "q.vkt");
  EXPECT_EQ(m[2].str(), "4");
}

}  // namespace
