// The pieces of vktrun's linking of modules: where an attached module's
// source is, which names the run-time library offers, and the check of the
// names that modules share.
#include <gtest/gtest.h>

#include <string>

#include "run/link.h"

extern const char kRuntimeSource[];
extern const std::size_t kRuntimeSourceSize;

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
  auto names = vktrun::RuntimeExports(std::string_view(kRuntimeSource, kRuntimeSourceSize));
  for (const char* name : {"printf", "puts", "putchar", "getchar", "_exit", "_operator_new", "_operator_newi",
                           "_operator_delete", "__setargv__"})
    EXPECT_TRUE(names.count(name)) << name;
  for (const auto& n : names) EXPECT_NE(n.rfind("__vkt_", 0), 0u) << n;
  EXPECT_FALSE(names.count("main"));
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
