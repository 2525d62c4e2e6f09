// The pieces of vktrun's linking of modules: where an attached module's
// source is, which names the run-time library offers, and the check of the
// names that modules share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/build/link.h"
#include "run/build/library.h"

namespace {

using vktrun::AttachedSource;

struct AttachCase {
  const char* attaching;
  const char* name;
  const char* source;
};

class AttachedSourceTest : public ::testing::TestWithParam<AttachCase> {};

TEST_P(AttachedSourceTest, IsTheVktFileBesideTheAttachingOne) {
  EXPECT_EQ(AttachedSource(GetParam().attaching, GetParam().name), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AttachedSourceTest,
    ::testing::Values(AttachCase{"main.vkt", "strs.obj", "strs.vkt"},
                      AttachCase{"src/main.vkt", "strs.obj", "src/strs.vkt"},
                      AttachCase{"src\\main.vkt", "lib\\strs.obj", "src/lib/strs.vkt"},
                      AttachCase{"/abs/main.vkt", "strs", "/abs/strs.vkt"},
                      // The extension starts at the first period of the last
                      // component; a period in a directory is no extension.
                      AttachCase{"main.vkt", "a.b.obj", "a.vkt"},
                      AttachCase{"main.vkt", "v1.2/strs.obj", "v1.2/strs.vkt"},
                      AttachCase{"main.vkt", "/lib/strs.obj", "/lib/strs.vkt"}));

TEST(RuntimeExportsTest, AreTheLibrarysEntriesNotItsHelpers) {
  auto names = vktrun::RuntimeExports(vktrun::LibraryText());
  for (const char* name : {"printf", "puts", "putchar", "getchar", "strlen", "open", "_exit", "_operator_new", "_operator_newi",
                           "_operator_delete", "__setargv__"})
    EXPECT_TRUE(names.count(name)) << name;
  for (const auto& n : names) EXPECT_NE(n.rfind("__vkt_", 0), 0u) << n;
  EXPECT_FALSE(names.count("main"));
}

// With a tag, the names a module does not share are renamed, its local
// labels with their procedure; what it exports or imports keeps its name.
TEST(TagTest, RenamesWhatTheModuleKeeps) {
  const char* text =
      "_TEXT segment byte public use16 'CODE'\n"
      "f proc near\n$$L1:\njmp $$L1\nf endp\n"
      "g proc near\n$$L1:\ncall f\nmov ax,x\nadd ax,y\ncall h\nretn\ng endp\n_TEXT ends\n"
      "_DATA segment word public use16 'DATA'\nx label word\nDW 1\n_DATA ends\n"
      "public g\nextrn y:word\nextrn h:near\nextrn unused:near\nend\n";
  vktrun::TranslateResult t = vktrun::TranslateToNasm(text, "a.asm", "m2$");
  ASSERT_TRUE(t.ok) << t.error;
  for (const char* line : {"$m2$f:", "$m2$f.$$L1:", "jmp $m2$f.$$L1", "$g:", "$g.$$L1:", "call $m2$f",
                           "mov ax,word [$m2$x]", "add ax,word [$y]", "call $h", "$m2$x:"})
    EXPECT_NE(t.nasm.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << t.nasm;
  EXPECT_EQ(t.publics, std::vector<std::string>{"g"});
  EXPECT_EQ(t.externs, (std::vector<std::string>{"y", "h", "unused"}));
  EXPECT_TRUE(t.defined.count("f") && t.defined.count("g") && t.defined.count("x"));
  EXPECT_FALSE(t.defined.count("y"));
  EXPECT_TRUE(t.used.count("y") && t.used.count("h"));
  EXPECT_FALSE(t.used.count("unused"));
  // main is reachable from the start-up only when it is public.
  EXPECT_FALSE(vktrun::TranslateToNasm("_TEXT segment byte public use16 'CODE'\nmain proc near\nretn\nmain endp\n"
                                       "_TEXT ends\nend\n", "a.asm", "m1$")
                   .hasMain);
}

// A module in hand-written assembler may declare a name public that it does
// not define (the compiler never does).
TEST(CheckLinksTest, PublicWithoutDefinition) {
  const char* text =
      "_TEXT segment byte public use16 'CODE'\nmain proc near\nretn\nmain endp\n_TEXT ends\n"
      "public main\npublic f\nend\n";
  vktrun::TranslateResult t = vktrun::TranslateToNasm(text, "a.asm", vktrun::ModuleTag(0));
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(vktrun::CheckLinks({{"a.asm", t}}, {}), "symbol 'f' is declared public in a.asm but not defined there");
}

}  // namespace
