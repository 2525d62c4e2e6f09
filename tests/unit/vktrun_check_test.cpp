// vktrun --check on the indexes into global arrays, each form the compiler
// writes: the translation checks an index where it is added to an array
// the module knows (a variable index, a constant one, a load and a store),
// and the guards beside the arrays show a store through a pointer that ran
// off one.  Correct accesses, an array's name given another block and an
// address one past the end (a loop's bound) pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/mox_run.h"

namespace {

struct CheckCase {
  const char* body;  // line 7 of the program
  int status;
  std::vector<const char*> stderrHas;
  const char* stdoutIs;
};

class VktrunCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(VktrunCheckTest, StopsAtTheIndexOrPasses) {
  const CheckCase& c = GetParam();
  ScratchDir dir;
  dir.Write("p.vkt", std::string("extern int printf(char *format, ...);\n"
                                 "int row[5];\n"
                                 "char name[4];\n"
                                 "int other[10];\n"
                                 "int main()\n"
                                 "{ int i; int *p;\n") +
                         c.body + "\nprintf(\"end\\n\"); return 0; }\n");
  DetachedResult r = RunProgramDetached(VKTRUN_EXE, {"--check", dir.path() + "/p.vkt"}, "");
  EXPECT_EQ(r.status, c.status) << c.body << "\n" << r.err;
  for (const char* text : c.stderrHas) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
  EXPECT_EQ(r.out, c.stdoutIs) << c.body;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, VktrunCheckTest,
    ::testing::Values(
        // A variable index: `add bx,row` checked before it.
        CheckCase{"i = 5; row[i] = 1;", 254,
                  {"p.vkt:7: in 'main': write outside an array's bounds (just past the end of the array 'row', at 1000:"},
                  ""},
        CheckCase{"i = 6; printf(\"%d\", name[i]);", 254,
                  {"p.vkt:7: in 'main': read outside an array's bounds (2 bytes past the end of the array 'name', at "},
                  ""},
        CheckCase{"i = 0 - 1; row[i] = 1;", 254,
                  {"p.vkt:7: in 'main': write outside an array's bounds (2 bytes before the start of the array 'row', "},
                  ""},
        // A constant index: the array's pointer plus a constant.
        CheckCase{"row[5] = 1;", 254,
                  {"p.vkt:7: in 'main': write outside an array's bounds (just past the end of the array 'row', at "}, ""},
        CheckCase{"name[0 - 1] = 1;", 254,
                  {"p.vkt:7: in 'main': write outside an array's bounds (1 byte before the start of the array 'name', "},
                  ""},
        // A constant index of a load: the pointer and then [bx+N].
        CheckCase{"i = row[7];", 254,
                  {"p.vkt:7: in 'main': read outside an array's bounds (4 bytes past the end of the array 'row', at "},
                  ""},
        // A store through a pointer that ran off the array changes the
        // guard after it, found before the next service: the place is
        // where it was found.
        CheckCase{"p = row; p[5] = 1;", 254,
                  {"p.vkt:8 in 'main': write outside an array's bounds (just past the end of the array "
                   "'row', at 1000:",
                   "a store through a pointer before it ran off the array (--check)"},
                  ""},
        // The last elements, an index computed from others, an address one
        // past the end that is only compared.
        CheckCase{"row[4] = 1; name[3] = 2; i = 4; row[i] = row[i] + name[i - 1]; p = row + 5; "
                  "printf(\"%d %d \", row[4], p - row);",
                  0, {}, "3 5 end\n"},
        // An array's name given another block: its indexes go unchecked.
        CheckCase{"row = other; i = 9; row[i] = 1; row[8] = 2; printf(\"%d \", other[i] + other[8]);", 0, {},
                  "3 end\n"}));

// The .EXE form (its code and data pass 64 KB), with an array longer than
// 32 KB: the last element passes, the one after it stops.
TEST(VktrunCheck, IndexOfTheExeForm) {
  ScratchDir dir;
  dir.Write("p.vkt",
            "extern int printf(char *format, ...);\n"
            "char big[51000];\n"
            "int main()\n"
            "{ int i;\n"
            "  asm { db 14000 dup (90h) };\n"
            "  i = 50999; big[i] = 3; big[50999] = 4;\n"
            "  printf(\"%d\\n\", big[i]);\n"
            "  i = 51000; big[i] = 5;\n"
            "  return 0; }\n");
  DetachedResult r = RunProgramDetached(VKTRUN_EXE, {"--check", dir.path() + "/p.vkt"}, "");
  EXPECT_EQ(r.status, 254) << r.err;
  EXPECT_EQ(r.out, "4\n");
  EXPECT_NE(r.err.find("p.vkt:8: in 'main': write outside an array's bounds (just past the end of the array 'big', "),
            std::string::npos)
      << r.err;
}

}  // namespace
