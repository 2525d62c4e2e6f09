// vktrun prog.com, vktrun prog.exe: ready DOS programs that no VKT source
// built, here small ones assembled with NASM (a .EXE with its MZ header
// written out by hand), and .EXE files whose headers do not hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/mox_run.h"

namespace {

std::string FindNasm() {
  std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string p = (dir.empty() ? "." : dir) + "/nasm";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// A .EXE in NASM: the header (one relocation entry, two paragraphs), then
// the load module, whose code loads DGROUP's segment (the relocated word)
// into DS; the stack is `min` paragraphs after the module.
std::string ExeSource(const std::string& code, const std::string& data, const char* min = "10h") {
  return "bits 16\n"
         "section head start=0\n"
         "db 'MZ'\n"
         "dw total % 512, (total + 511) / 512\n"
         "dw 1, 2, " + std::string(min) + ", 0FFFFh\n"
         "dw modparas, 100h\n"
         "dw 0, start, 0\n"
         "dw 1Ch, 0\n"
         "dw fix + 1, 0\n"
         "times 32 - ($ - $$) db 0\n"
         "section mod follows=head vstart=0\n"
         "start:\n"
         "fix: mov ax, datapara\n"
         "mov ds, ax\n" + code +
         "align 16, db 0\n"
         "datastart:\n" + data +
         "align 16, db 0\n"
         "modend:\n"
         "modparas equ (modend - start) / 16\n"
         "datapara equ (datastart - start) / 16\n"
         "total equ 32 + modend - start\n";
}

struct ReadyCase {
  const char* name;    // the file vktrun runs
  std::string source;  // NASM source, or "" for `bytes`
  std::string bytes;   // the file itself
  int status;
  const char* out;
  const char* err;  // contained in standard error
};

class ReadyProgramTest : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(ReadyProgramTest, RunsAsDosWould) {
  const ReadyCase& c = GetParam();
  ScratchDir dir;
  if (!c.source.empty()) {
    std::string nasm = FindNasm();
    ASSERT_FALSE(nasm.empty()) << "nasm is not installed";
    dir.Write("p.asm", c.source);
    ASSERT_EQ(RunProgram(nasm, {"-f", "bin", "-o", dir.path() + "/" + c.name, dir.path() + "/p.asm"}, "", dir.path())
                  .status,
              0)
        << c.source;
  } else {
    dir.Write(c.name, c.bytes);
  }
  DetachedResult r = RunProgramDetached(VKTRUN_EXE, {dir.path() + "/" + c.name}, "");
  EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
  EXPECT_EQ(r.out, c.out) << c.name;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
}

const char* kPrint = "mov ah, 9\nmov dx, msg - datastart\nint 21h\n";

INSTANTIATE_TEST_SUITE_P(
    Programs, ReadyProgramTest,
    ::testing::Values(
        // A .COM prints through int 21h 09h and ends with 4Ch; the name
        // is checked without regard to case.
        ReadyCase{"hello.COM",
                  "org 100h\nmov ah, 9\nmov dx, msg\nint 21h\nmov ax, 4C05h\nint 21h\nmsg: db 'ready com', 10, '$'\n",
                  "", 5, "ready com\n", ""},
        // The environment ends with the program's own path.
        ReadyCase{"Named.com",
                  "org 100h\nmov es, [2Ch]\nxor di, di\nfind: cmp word [es:di], 0\nje found\ninc di\njmp find\n"
                  "found: add di, 4\nprint: mov dl, [es:di]\ntest dl, dl\njz done\nmov ah, 2\nint 21h\ninc di\n"
                  "jmp print\ndone: mov ax, 4C00h\nint 21h\n",
                  "", 0, "C:\\NAMED.COM", ""},
        // A .EXE: its data in a segment the relocation names, its stack
        // where the header says (a call and return go through it).
        ReadyCase{"hello.exe",
                  ExeSource(std::string("call greet\nmov ax, 4C07h\nint 21h\ngreet: ") + kPrint + "ret\n",
                            "msg: db 'ready exe', 10, '$'\n"),
                  "", 7, "ready exe\n", ""},
        // Faults are named by address: CS:IP, the .EXE's code after the PSP.
        ReadyCase{"divide.com", "org 100h\nxor cx, cx\nmov ax, 1\ndiv cx\nint 20h\n", "", 251, "",
                  "vktrun: division overflow (division by zero or quotient too large) at 1000:0105"},
        ReadyCase{"divide.exe", ExeSource(std::string(kPrint) + "xor cx, cx\ndiv cx\nint 20h\n", "msg: db 'x$'\n"),
                  "", 251, "x", "vktrun: division overflow (division by zero or quotient too large) at 1010:000E"},
        // More memory than DOS has: the minimum allocation alone is a
        // megabyte.
        ReadyCase{"huge.exe", ExeSource("int 20h\n", "", "0FFFFh"), "", 2, "",
                  "vktrun: Program too big to fit in memory"},
        // Headers that do not hold.
        ReadyCase{"text.exe", "", "int main() {}\n", 2, "", "not a DOS .EXE program (no MZ signature)"},
        ReadyCase{"short.exe", "", std::string("MZ\x10\0\x01\0", 6), 2, "", "truncated .EXE header"},
        ReadyCase{"reloc.exe", "",
                  std::string("MZ\x20\0\x01\0\x09\0\x02\0\0\0\xFF\xFF\0\0\0\x01\0\0\0\0\0\0\x1C\0\0\0", 28) +
                      std::string(4, '\0'),
                  2, "", "relocation table past the end of the file"},
        ReadyCase{"cut.exe", "", std::string("MZ\x20\0\x04\0\0\0\x02\0\0\0\xFF\xFF\0\0\0\x01\0\0\0\0\0\0\x1C\0\0\0", 28) +
                                      std::string(4, '\0'),
                  2, "", "is truncated: its .EXE header gives 1568 bytes, the file has 32"}));

}  // namespace
