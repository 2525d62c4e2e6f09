// vktrun's reading of DOS file names: host files found in any letter case,
// 8.3 names, and nothing outside the directory vktrun runs in, by the
// kernel's rule (openat2) and by the walk that stands in for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run/dos/names.h"

namespace {

namespace fs = std::filesystem;
using vktrun::DosDevice;
using vktrun::DosPath;
using vktrun::DosRoot;
using vktrun::ResolveDosName;

// A directory tree: root/ (the sandbox) and outside/ next to it.  The
// parameter: whether openat2's rule is used (else the component walk).
class DosNames : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/dosnames-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    top_ = fs::canonical(templ);
    root_ = top_ / "root";
    fs::create_directories(root_ / "Sub" / "deeper");
    fs::create_directories(top_ / "outside");
    Touch(root_ / "data.txt");
    Touch(root_ / "Mixed.Txt");
    Touch(root_ / "TWICE.TXT");
    Touch(root_ / "twice.txt");
    Touch(root_ / "Twice.Txt");
    Touch(root_ / "longfilename.txt");
    Touch(root_ / "Sub" / "inner.dat");
    Touch(root_ / "Sub" / "deeper" / "x");
    Touch(top_ / "outside" / "secret.txt");
    fs::create_symlink(top_ / "outside", root_ / "outlink");
    fs::create_symlink(top_ / "outside" / "secret.txt", root_ / "leak.txt");
    fs::create_symlink("data.txt", root_ / "alias.txt");
    fs::create_symlink(root_ / "data.txt", root_ / "absolute.txt");
    fs::create_symlink(top_ / "outside" / "nothing.txt", root_ / "dangle.txt");
    fs::create_symlink("../data.txt", root_ / "Sub" / "up.txt");
    fs::create_symlink("Sub", root_ / "sublink");
    ASSERT_TRUE(dosRoot_.Open(root_.string(), GetParam()));
  }
  void TearDown() override { fs::remove_all(top_); }

  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
  DosPath Resolve(const std::string& name) const { return ResolveDosName(dosRoot_, name); }
  // The entry a name resolves to, as a path below the root.
  std::string Host(const std::string& name) const { return Resolve(name).relative; }

  fs::path top_, root_;
  DosRoot dosRoot_;
};

TEST_P(DosNames, FindsHostFilesInAnyLetterCase) {
  for (const char* name : {"data.txt", "DATA.TXT", "Data.Txt"}) {
    DosPath p = Resolve(name);
    EXPECT_EQ(p.error, 0) << name;
    EXPECT_TRUE(p.exists) << name;
    EXPECT_EQ(p.relative, "data.txt") << name;
    EXPECT_EQ(p.entry, "data.txt") << name;
    EXPECT_EQ(p.dosName, "DATA.TXT") << name;
  }
  EXPECT_EQ(Host("MIXED.TXT"), "Mixed.Txt");
  EXPECT_EQ(Host("sub\\INNER.DAT"), "Sub/inner.dat");
  EXPECT_EQ(Host("SUB/Deeper/X"), "Sub/deeper/x");
}

TEST_P(DosNames, PrefersTheUpperCaseSpellingWhenSeveralMatch) {
  EXPECT_EQ(Host("twice.txt"), "TWICE.TXT");
  // The other spellings are there under aliases, in byte order.
  EXPECT_EQ(Host("TWICE~1.TXT"), "Twice.Txt");
  EXPECT_EQ(Host("TWICE~2.TXT"), "twice.txt");
}

TEST_P(DosNames, NewFilesAreLowerCase) {
  DosPath p = Resolve("NEW.TXT");
  EXPECT_EQ(p.error, 0);
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.relative, "new.txt");
  EXPECT_EQ(Host("sub\\New"), "Sub/new");
}

TEST_P(DosNames, CutsLongComponentsTo83) {
  DosPath p = Resolve("longfilename.text");
  EXPECT_EQ(p.dosName, "LONGFILE.TEX");
  // The host's long name is not an 8.3 name: DOS does not see it as that,
  // but under its alias.
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.relative, "longfile.tex");
  EXPECT_EQ(p.hostHint, "");
  DosPath alias = Resolve("longfi~1.txt");
  EXPECT_TRUE(alias.exists);
  EXPECT_EQ(alias.relative, "longfilename.txt");
  DosPath whole = Resolve("LongFileName.Txt");
  EXPECT_FALSE(whole.exists);
  EXPECT_EQ(whole.hostHint, "longfilename.txt");
  EXPECT_EQ(whole.dosHint, "LONGFI~1.TXT");
  EXPECT_EQ(Resolve("subdirectory\\x").error, vktrun::kDosPathNotFound);
}

TEST_P(DosNames, DotsStayInside) {
  EXPECT_EQ(Host("sub\\..\\data.txt"), "data.txt");
  EXPECT_EQ(Host(".\\data.txt"), "data.txt");
  EXPECT_EQ(Host("nothere\\..\\data.txt"), "data.txt");
  EXPECT_EQ(Host("sub\\deeper\\..\\..\\sub\\inner.dat"), "Sub/inner.dat");
}

TEST_P(DosNames, RefusesEverythingThatLeaves) {
  for (const char* name : {"..\\outside\\secret.txt", "../outside/secret.txt", "sub\\..\\..\\x",
                           "\\data.txt", "/data.txt", "C:data.txt", "c:\\data.txt", "A:x",
                           "outlink\\secret.txt", "leak.txt", "dangle.txt", ".", "..", "sub\\.."}) {
    DosPath p = Resolve(name);
    EXPECT_EQ(p.error, vktrun::kDosAccessDenied) << name;
  }
}

// A link that stays inside is followed by the kernel's rule (wherever it
// sits, judged from the root); the walk refuses every link.  An absolute
// link is refused by both, even one that names a file inside.
TEST_P(DosNames, FollowsLinksOnlyBeneathTheRoot) {
  EXPECT_EQ(Resolve("absolute.txt").error, vktrun::kDosAccessDenied);
  for (const char* name : {"alias.txt", "sub\\up.txt", "sublink\\inner.dat"}) {
    DosPath p = Resolve(name);
    if (GetParam()) {
      EXPECT_EQ(p.error, 0) << name;
      EXPECT_TRUE(p.exists) << name;
    } else {
      EXPECT_EQ(p.error, vktrun::kDosAccessDenied) << name;
    }
  }
}

// What the calls act on is decided when they act: a name resolved to a
// regular file and then made a link that leads out is refused by the open.
TEST_P(DosNames, TheOpenDecidesAgain) {
  for (bool create : {false, true}) {
    DosPath p = Resolve("data.txt");
    ASSERT_EQ(p.error, 0);
    fs::remove(root_ / "data.txt");
    fs::create_symlink(top_ / "outside" / "secret.txt", root_ / "data.txt");
    int fd = -1;
    EXPECT_EQ(vktrun::OpenDosFile(dosRoot_, p, create ? 2 : 0, create, fd), vktrun::kDosAccessDenied) << create;
    EXPECT_EQ(fd, -1);
    fs::remove(root_ / "data.txt");
    Touch(root_ / "data.txt");
  }
  std::ifstream in(top_ / "outside" / "secret.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "x");
  // A directory that becomes a link out between the look-up and the delete:
  // the entry goes from the directory that was opened, never from outside.
  DosPath p = Resolve("sub\\inner.dat");
  ASSERT_EQ(p.error, 0);
  fs::rename(root_ / "Sub", top_ / "moved");
  fs::create_symlink(top_ / "outside", root_ / "Sub");
  Touch(top_ / "outside" / "inner.dat");
  EXPECT_EQ(vktrun::DeleteDosFile(dosRoot_, p), vktrun::kDosAccessDenied);
  EXPECT_TRUE(fs::exists(top_ / "outside" / "inner.dat"));
}

TEST_P(DosNames, ReportsWhatDosReports) {
  EXPECT_EQ(Resolve("").error, vktrun::kDosFileNotFound);
  EXPECT_EQ(Resolve("a.b.c").error, vktrun::kDosFileNotFound);
  EXPECT_EQ(Resolve("a.b.c\\x").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve(".txt").error, vktrun::kDosFileNotFound);
  EXPECT_EQ(Resolve("a+b").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve("a?").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve("nodir\\x").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve("data.txt\\x").error, vktrun::kDosPathNotFound);
  EXPECT_TRUE(Resolve("sub").directory);
  EXPECT_EQ(Host("d a t a . t x t"), "data.txt");
}

TEST_P(DosNames, KnowsTheDevices) {
  EXPECT_EQ(Resolve("CON").device, DosDevice::Console);
  EXPECT_EQ(Resolve("con.txt").device, DosDevice::Console);
  EXPECT_EQ(Resolve("sub\\nul").device, DosDevice::Null);
  EXPECT_EQ(Resolve("AUX").device, DosDevice::Aux);
  EXPECT_EQ(Resolve("com1.txt").device, DosDevice::Aux);
  EXPECT_EQ(Resolve("prn.dat").device, DosDevice::Printer);
  EXPECT_EQ(Resolve("lpt1").device, DosDevice::Printer);
  for (const char* name : {"COM2", "LPT2", "clock$"})
    EXPECT_EQ(Resolve(name).error, vktrun::kDosAccessDenied) << name;
}

INSTANTIATE_TEST_SUITE_P(Rules, DosNames, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openat2" : "Walk";
                         });

}  // namespace

namespace {

// DOS's wildcards: both names spread to 8 + 3, `*` fills its part with
// `?`, and `?` matches any character or none.
TEST(DosWildcards, MatchAsDosMatches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README.TXT", true},   {"*.*", "MAKEFILE", true},   {"*", "MAKEFILE", true},
      {"*", "README.TXT", false},    {"*.TXT", "readme.txt", true}, {"?????.*", "PROG.C", true},
      {"????.*", "README.TXT", false}, {"R*ME.TXT", "RX.TXT", true}, {"R*ME.TXT", "README.DOC", false},
      {"A?.B", "A.B", true},         {"A?.B", "AB.B", true},      {"A?.B", "ABC.B", false},
      {"*.C*", "X.CPP", true},       {"*.", "MAKEFILE", true},    {"*.", "X.C", false},
      {"*.*", ".", true},            {"*.*", "..", true},         {"X.*", "..", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vktrun::DosNameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
