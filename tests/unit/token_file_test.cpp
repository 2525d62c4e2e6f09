// The token file when writing or reading it fails, and the speed of pass 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/diag.h"
#include "base/work.h"
#include "driver/driver.h"
#include "frontend/messages.h"
#include "decl/reader.h"
#include "tests/unit/mox_run.h"
#include "tests/unit/pass_one.h"

using namespace frontend_msg;

namespace {

using Runner = MoxResult (*)(const ScratchDir&, const std::vector<std::string>&);

class TokenFileWrite : public ::testing::TestWithParam<Runner> {};

// Test names say how mox ran: the same in every build, where the address
// of the runner is not.
std::string RunnerName(const ::testing::TestParamInfo<Runner>& info) {
  return info.param == &RunMoxInProcess ? "InProcess" : "Program";
}

// A token file that cannot be written on (here: beyond the limit of a
// file's size, as on a full disk): the failure is reported when pass 1
// writes (or, for a small program, when it pushes out the buffered records
// at its end), and compilation stops after pass 1.
TEST_P(TokenFileWrite, AWriteFailureStopsPassOne) {
  std::string report = std::string(kMsgTokenWriteConsole) + "\n\n*** " + std::strerror(EFBIG);
  std::string small = "int x;\r\n";
  for (int i = 0; i < 40; ++i) small += "int x" + std::to_string(i) + ";\r\n";
  std::string big;
  for (int i = 0; i < 30000; ++i) big += "x = 1;\r\n";
  for (const std::string& source : {small, big}) {
    ScratchDir dir;
    dir.Write("prog.vkt", source);
    // Room for the console lines (in-process, a file too), not the tokens.
    MoxResult res = RunWithFileSizeLimit(GetParam(), dir, {"prog.vkt"}, 256);
    EXPECT_EQ(res.status, 1);
    std::string head = " Компилиpуется prog.vkt\n"_cp866 + report;
    EXPECT_EQ(res.out.substr(0, head.size()), head) << cp866::ToUtf8(res.out);
    std::string tail = std::string(kMsgTokenWriteFailed) + "\n";
    ASSERT_GE(res.out.size(), tail.size());
    EXPECT_EQ(res.out.substr(res.out.size() - tail.size()), tail) << cp866::ToUtf8(res.out);
    if (source.size() < 1000) {
      EXPECT_EQ(res.out, head + tail);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mox, TokenFileWrite, ::testing::Values(&RunMoxInProcess, &RunMoxExe), RunnerName);

// GetToken on a token stream that ends early.
TEST(TokenFileRead, CutRecords) {
  struct Row {
    std::string bytes;
    std::vector<int> types;  // the tokens up to the first ttEnd
    bool error;              // the read failure is reported
  } rows[] = {
      {std::string("\x0c\x04\x00\x04\x01\x00\x07\x05", 8), {ttName, ttEnd}, false},
      {std::string("\x04\x01\x00\x0d  abc", 9), {ttName}, true},
      {std::string("\x0d  abc\0\x0c\x09\x00\x03;\x00", 13), {ttSymbol, ttEnd}, false},
  };
  for (const Row& r : rows) {
    TCompilationScope compilation;
    std::FILE* console = std::tmpfile();
    Diag().Console = console;
    Diag().SourceName = "prog.vkt";
    Diag().LineNo = 4;
    Diag().TokenFile = std::tmpfile();
    Diag().AsmFile = std::tmpfile();
    // The bytes as pass 1 would have appended them: one raw record.
    PutToken(static_cast<std::uint8_t>(r.bytes[0]), r.bytes.data() + 1, static_cast<int>(r.bytes.size()) - 1);
    std::vector<int> types;
    bool error = false;
    try {
      do types.push_back(GetToken()->TokenType);
      while (types.back() != ttEnd);
    } catch (const CompileAbort&) {
      error = true;
    }
    EXPECT_EQ(types, r.types);
    EXPECT_EQ(error, r.error);
    std::string out(256, '\0');
    std::rewind(console);
    out.resize(std::fread(out.data(), 1, out.size(), console));
    if (r.error) {
      EXPECT_EQ(out, std::string(kMsgError) + "prog.vkt 4: " + kMsgTokenReadFailed + ".\n");
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(GetToken()->TokenType, ttEnd);  // and again
    }
    if (r.types.size() == 2 && r.types[0] == ttSymbol) {
      EXPECT_EQ(Diag().SourceName, "abc");
      EXPECT_EQ(Diag().LineNo, 9);
    }
    Diag().Console = nullptr;
    std::fclose(console);
    for (std::FILE** f : {&Diag().TokenFile, &Diag().AsmFile})
      if (*f != nullptr) {
        std::fclose(*f);
        *f = nullptr;
      }
  }
}

// Pass 1 stays linear in the size of the source: a name costs no more with
// the name table full (65 536 names, the most it takes) than with 1 000.
TEST(PassOneSpeed, NameLookupDoesNotGrowWithTheTable) {
  auto source = [](int names) {
    std::string s;
    for (int i = 0; i < names; ++i) s += "name" + std::to_string(i) + (i % 10 == 9 ? ";\r\n" : " = ");
    return s;
  };
  // Counted steps, not time: a loaded machine cannot fail the test.
  auto perName = [&](int names) {
    std::string text = source(names);
    TPassOneRun run = RunPassOne(text);
    EXPECT_FALSE(run.failed);
    return static_cast<double>(run.workSteps) / names;
  };
  double small = perName(1000);
  double large = perName(65536);
  // A scan of the names read so far would make the large source about a
  // hundred times dearer per name.
  EXPECT_LT(large, small * 1.5) << "steps per name: " << small << " vs " << large;
}

}  // namespace
