// vktrun's reading of main's result type, which decides whether main's AX
// is the exit status.
#include <gtest/gtest.h>

#include "run/vktrun.h"

namespace {

struct MainCase {
  const char* source;
  bool hasResult;
};

class MainResultTest : public ::testing::TestWithParam<MainCase> {};

TEST_P(MainResultTest, ReadsTheFirstDeclaration) {
  EXPECT_EQ(vktrun::MainHasResult(GetParam().source), GetParam().hasResult) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MainResultTest,
    ::testing::Values(MainCase{"int main() { return 0; }", true}, MainCase{"char main()\n{}", true},
                      MainCase{"int *main() {}", true}, MainCase{"public int main(int argc, int *argv) {}", true},
                      MainCase{"main() { }", false}, MainCase{"int x;\nmain() {}", false},
                      MainCase{"// int main()\nmain() {}", false}, MainCase{"/* int */ main() {}", false},
                      MainCase{"char *s = \"int main(\";\nmain() {}", false},
                      MainCase{"declare main();\nint main() {}", false},
                      MainCase{"int mainly() {}\nmain() {}", false}));

}  // namespace
