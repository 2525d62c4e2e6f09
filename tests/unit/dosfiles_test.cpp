// vktrun's reading of DOS file names: host files found in any letter case,
// 8.3 names, and nothing outside the directory vktrun runs in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run/dosfiles.h"

namespace {

namespace fs = std::filesystem;
using vktrun::DosDevice;
using vktrun::DosPath;
using vktrun::ResolveDosName;

// A directory tree: root/ (the sandbox) and outside/ next to it.
class DosNames : public ::testing::Test {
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
    fs::create_symlink(root_ / "data.txt", root_ / "alias.txt");
    fs::create_symlink(top_ / "outside" / "nothing.txt", root_ / "dangle.txt");
  }
  void TearDown() override { fs::remove_all(top_); }

  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
  DosPath Resolve(const std::string& name) const { return ResolveDosName(root_.string(), name); }
  std::string Host(const std::string& rel) const { return (root_ / rel).string(); }

  fs::path top_, root_;
};

TEST_F(DosNames, FindsHostFilesInAnyLetterCase) {
  for (const char* name : {"data.txt", "DATA.TXT", "Data.Txt"}) {
    DosPath p = Resolve(name);
    EXPECT_EQ(p.error, 0) << name;
    EXPECT_TRUE(p.exists) << name;
    EXPECT_EQ(p.host, Host("data.txt")) << name;
    EXPECT_EQ(p.dosName, "DATA.TXT") << name;
  }
  EXPECT_EQ(Resolve("MIXED.TXT").host, Host("Mixed.Txt"));
  EXPECT_EQ(Resolve("sub\\INNER.DAT").host, Host("Sub/inner.dat"));
  EXPECT_EQ(Resolve("SUB/Deeper/X").host, Host("Sub/deeper/x"));
}

TEST_F(DosNames, PrefersTheUpperCaseSpellingWhenSeveralMatch) {
  EXPECT_EQ(Resolve("twice.txt").host, Host("TWICE.TXT"));
}

TEST_F(DosNames, NewFilesAreUpperCase) {
  DosPath p = Resolve("new.txt");
  EXPECT_EQ(p.error, 0);
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.host, Host("NEW.TXT"));
  EXPECT_EQ(Resolve("sub\\new").host, Host("Sub/NEW"));
}

TEST_F(DosNames, CutsLongComponentsTo83) {
  DosPath p = Resolve("longfilename.text");
  EXPECT_EQ(p.dosName, "LONGFILE.TEX");
  // The host's long name is not an 8.3 name: DOS does not see it as that.
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.host, Host("LONGFILE.TEX"));
  EXPECT_EQ(Resolve("subdirectory\\x").error, vktrun::kDosPathNotFound);
}

TEST_F(DosNames, DotsStayInside) {
  EXPECT_EQ(Resolve("sub\\..\\data.txt").host, Host("data.txt"));
  EXPECT_EQ(Resolve(".\\data.txt").host, Host("data.txt"));
  EXPECT_EQ(Resolve("nothere\\..\\data.txt").host, Host("data.txt"));
  EXPECT_EQ(Resolve("sub\\deeper\\..\\..\\sub\\inner.dat").host, Host("Sub/inner.dat"));
}

TEST_F(DosNames, RefusesEverythingThatLeaves) {
  for (const char* name : {"..\\outside\\secret.txt", "../outside/secret.txt", "sub\\..\\..\\x",
                           "\\data.txt", "/data.txt", "C:data.txt", "c:\\data.txt", "A:x",
                           "outlink\\secret.txt", "leak.txt", "dangle.txt", ".", "..", "sub\\.."}) {
    DosPath p = Resolve(name);
    EXPECT_EQ(p.error, vktrun::kDosAccessDenied) << name;
  }
  // A link that stays inside is followed.
  DosPath p = Resolve("alias.txt");
  EXPECT_EQ(p.error, 0);
  EXPECT_TRUE(p.exists);
}

TEST_F(DosNames, ReportsWhatDosReports) {
  EXPECT_EQ(Resolve("").error, vktrun::kDosFileNotFound);
  EXPECT_EQ(Resolve("a.b.c").error, vktrun::kDosFileNotFound);
  EXPECT_EQ(Resolve("a.b.c\\x").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve(".txt").error, vktrun::kDosFileNotFound);
  EXPECT_EQ(Resolve("a+b").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve("a?").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve("nodir\\x").error, vktrun::kDosPathNotFound);
  EXPECT_EQ(Resolve("data.txt\\x").error, vktrun::kDosPathNotFound);
  EXPECT_TRUE(Resolve("sub").directory);
  EXPECT_EQ(Resolve("d a t a . t x t").host, Host("data.txt"));
}

TEST_F(DosNames, KnowsTheDevices) {
  EXPECT_EQ(Resolve("CON").device, DosDevice::Console);
  EXPECT_EQ(Resolve("con.txt").device, DosDevice::Console);
  EXPECT_EQ(Resolve("sub\\nul").device, DosDevice::Null);
  for (const char* name : {"AUX", "prn.dat", "com1", "LPT2", "clock$"})
    EXPECT_EQ(Resolve(name).error, vktrun::kDosAccessDenied) << name;
}

}  // namespace
