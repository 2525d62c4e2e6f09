// Names that the assembler reads as registers, operators or directives are
// refused where the compiler writes them as they stand (globals, functions,
// externs, internal names), and allowed where they become operands of their
// own (locals, parameters, statics).
#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"
#include "tests/unit/mox_run.h"

namespace {

TEST(ReservedNames, RefusedWhereWrittenAsTheyStand) {
  struct Row {
    std::string source, name;
  } rows[] = {
      {"int ax;", "ax"},
      {"char Ch;", "Ch"},
      {"public int ES;", "ES"},
      {"extern char bp;", "bp"},
      {"int x, ptr;", "ptr"},
      {"int offset() { return 1; }", "offset"},
      {"declare int segment();", "segment"},
      {"extern int length();", "length"},
      {"public word() { }", "word"},
      {"extern int f() : \"dgroup\";", "dgroup"},
      {"extern int x: \"eax\";", "eax"},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    dir.Write("p.vkt", r.source + "\r\nmain() { }\r\n");
    MoxResult res = RunMoxInProcess(dir, {"-p", "p.vkt"});
    EXPECT_EQ(res.status, 1) << r.source;
    EXPECT_EQ(cp866::ToUtf8(res.out), "Ошибка p.vkt 1: Имя '" + r.name + "' зарезервировано ассемблером.\n")
        << r.source;
  }
}

TEST(ReservedNames, AllowedAsOperandsOfTheirOwn) {
  for (const char* source : {"main() { int ax; char cl; ax = 1; cl = 2; }",
                             "f(int size, char *dx) { } main() { }",
                             "main() { static int bx; static char al[4]; bx = 1; }",
                             "int axe; int sizes; int cxx; main() { }"}) {
    ScratchDir dir;
    dir.Write("p.vkt", source);
    MoxResult res = RunMoxInProcess(dir, {"-p", "p.vkt"});
    EXPECT_EQ(res.status, 0) << source << "\n" << cp866::ToUtf8(res.out);
  }
}

}  // namespace
