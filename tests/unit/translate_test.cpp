// The translation of mox's assembler dialect to NASM, line by line.
#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"
#include "run/build/translate.h"

namespace {

using vktrun::TranslateResult;
using vktrun::TranslateToNasm;

// A procedure `f` inside _TEXT inside _DATA, as mox nests them, with data
// of every kind the instructions below refer to.
const char* const kBefore =
    "DGROUP group _DATA\r\n"
    "_DATA\tsegment word public use16 'DATA'\r\n"
    "x label word\r\n"
    "DW 5\r\n"
    "c label byte\r\n"
    "DB 65\r\n"
    "@Str0 label byte\r\n"
    "db 'a'\r\n"
    "db 0\r\n"
    "_TEXT\tsegment byte public use16 'CODE'\r\n"
    "f proc near\r\n";
const char* const kAfter =
    "f endp\r\n"
    "_TEXT ends\t;\r\n"
    "_DATA ends\r\n"
    "extrn printf:near\r\n"
    "end\r\n";
constexpr int kLineIndex = 11;  // the line under test, 0-based

std::string TranslateInProc(const std::string& line) {
  TranslateResult r = TranslateToNasm(std::string(kBefore) + line + "\r\n" + kAfter, "t.asm");
  if (!r.ok) return "error: " + r.error;
  return r.lines.at(kLineIndex);
}

struct LinePair {
  const char* mox;
  const char* nasm;
};

class InstructionTest : public ::testing::TestWithParam<LinePair> {};

TEST_P(InstructionTest, Translates) {
  EXPECT_EQ(TranslateInProc(cp866::FromUtf8(GetParam().mox)), GetParam().nasm) << GetParam().mox;
}

INSTANTIATE_TEST_SUITE_P(
    MoxForms, InstructionTest,
    ::testing::Values(
        // Frames and exits, comments dropped.
        LinePair{"push bp \t; Создание локального стека.", "..@vkt_frame_1:\npush bp"},
        LinePair{"mov bp,sp", "mov bp,sp"},
        LinePair{"mov sp,bp\t; Удаление локального стека.", "mov sp,bp"},
        LinePair{"retn\t   \t; Возвpат из пpоцедуpы.", "retn"},
        LinePair{"int 3\t; Точка останова дебаггеpа", "int 3"},
        // Stack allocated by a number, and a procedure's entry, get a label
        // for vktrun's stack check.
        LinePair{"PUSH BP", "..@vkt_frame_1:\npush bp"},
        LinePair{"push bx", "push bx"},
        LinePair{"sub sp,4", "..@vkt_frame_1:\nsub sp,4"},
        LinePair{"SUB SP,40002", "..@vkt_frame_1:\nsub sp,40002"},
        LinePair{"sub sp,bx", "sub sp,bx"},
        LinePair{"sub bp,4", "sub bp,4"},
        // Frame operands and explicit sizes.
        LinePair{"mov ax,Word Ptr [BP-2]", "mov ax,word [bp-2]"},
        LinePair{"mov ax,[BP+4]", "mov ax,[bp+4]"},
        LinePair{"cmp [BP-2],bx", "cmp [bp-2],bx"},
        LinePair{"lea dx,[BP-22]", "lea dx,[bp-22]"},
        LinePair{"mov [BP-2],dx", "mov [bp-2],dx"},
        LinePair{"inc Word Ptr [bx+di]", "inc word [bx+di]"},
        LinePair{"dec Byte Ptr [di]", "dec byte [di]"},
        LinePair{"mov bx,[bx+4]", "mov bx,[bx+4]"},
        LinePair{"mov Byte Ptr [bx],44", "mov byte [bx],44"},
        // A bare data name is a memory operand of the name's size; an
        // address (lea) has no size.
        LinePair{"mov ax,x\t; AX='x'", "mov ax,word [$x]"},
        LinePair{"mov al, Byte Ptr c\t; AL='c'", "mov al,byte [$c]"},
        LinePair{"mov al,c", "mov al,byte [$c]"},
        LinePair{"mov Word Ptr x,ax", "mov word [$x],ax"},
        LinePair{"mov Byte Ptr c,44", "mov byte [$c],44"},
        LinePair{"inc Word Ptr x", "inc word [$x]"},
        LinePair{"or Word Ptr x,0", "or word [$x],0"},
        LinePair{"idiv Word Ptr x", "idiv word [$x]"},
        LinePair{"idiv x", "idiv word [$x]"},
        LinePair{"add bx,x", "add bx,word [$x]"},
        LinePair{"shl x,cl", "shl word [$x],cl"},
        LinePair{"lea bx,x", "lea bx,[$x]"},
        LinePair{"mov ax,x[bx]", "mov ax,word [$x+bx]"},
        LinePair{"mov ax,x+2", "mov ax,word [$x+2]"},
        LinePair{"mov [bx+x],1", "mov word [bx+$x],1"},
        // Addresses of data are immediates.
        LinePair{"mov ax, Offset DGROUP:@Str0", "mov ax,$@Str0"},
        LinePair{"push Offset DGROUP:@Str0", "push $@Str0"},
        LinePair{"mov Word Ptr [bx], Offset DGROUP:@Str0", "mov word [bx],$@Str0"},
        LinePair{"add bx, Offset DGROUP:@Str0", "add bx,$@Str0"},
        LinePair{"mov bx,offset x", "mov bx,$x"},
        // Calls and the procedure's local labels.
        LinePair{"call printf", "call $printf"},
        LinePair{"call f", "call $f"},
        LinePair{"jge $$LoopEnd1", "jge $f.$$LoopEnd1"},
        LinePair{"jmp short $$again", "jmp short $f.$$again"},
        LinePair{"$$LoopCond0:", "$f.$$LoopCond0:"},
        LinePair{"$$L: inc ax", "$f.$$L:\ninc ax"},
        // Instructions that pass as they are; numbers and characters.
        LinePair{"setl bl", "setl bl"},
        LinePair{"cwd", "cwd"},
        LinePair{"sar ax,1", "sar ax,1"},
        LinePair{"xchg ax,bx", "xchg ax,bx"},
        LinePair{"mov ax,65531", "mov ax,65531"},
        LinePair{"mov ax,0FFh", "mov ax,255"},
        LinePair{"mov ax,101b", "mov ax,5"},
        LinePair{"mov ax,10D", "mov ax,10"},
        LinePair{"mov ax,-2", "mov ax,-2"},
        LinePair{"mov al,'A'", "mov al,65"},
        LinePair{"MOV AX,ES:[DI]", "mov ax,[es:di]"},
        LinePair{"rep movsb", "rep movsb"},
        LinePair{"xlat", "xlatb"}));

struct FilePair {
  const char* mox;   // a whole file, lines separated by '\n'
  int line;          // 1-based line to look at
  const char* nasm;  // what it became
};

class FileTest : public ::testing::TestWithParam<FilePair> {};

TEST_P(FileTest, Translates) {
  TranslateResult r = TranslateToNasm(cp866::FromUtf8(GetParam().mox), "t.asm");
  ASSERT_TRUE(r.ok) << r.error << " at line " << r.errorLine;
  EXPECT_EQ(r.lines.at(GetParam().line - 1), GetParam().nasm) << GetParam().mox;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, FileTest,
    ::testing::Values(
        // Segments: _TEXT opened inside _DATA returns to _DATA when it ends.
        FilePair{"_DATA\tsegment word public use16 'DATA'\n_DATA ends", 1, "section .data"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\n_TEXT\tsegment byte public use16 'CODE'\n"
                 "_TEXT ends\t;\n_DATA ends",
                 3, "section .data"},
        FilePair{"_BSS\tsegment word public use16 'BSS'\nb@\tlabel\tbyte\n_BSS\tends", 2, "$b@:"},
        FilePair{"_BSS\tsegment word public use16 'BSS'\n_BSS\tends", 2, ""},
        // Data lines.
        FilePair{"_DATA\tsegment word public use16 'DATA'\n @EmptyString label byte\n DB 0,0\n_DATA ends", 2,
                 "$@EmptyString:"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\n DB 0,0\n_DATA ends", 2, "db 0,0"},
        FilePair{"DGROUP group _DATA\n_DATA\tsegment word public use16 'DATA'\nDW Offset DGROUP:@array@a\n"
                 "_DATA ends\n_BSS\tsegment word public use16 'BSS'\n@array@a label word\n_BSS\tends",
                 3, "dw $@array@a"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb 'it'\n_DATA ends", 2, "db 'it'"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb 39D\n_DATA ends", 2, "db 39"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb 'it''s',10\n_DATA ends", 2, "db 'it',39,'s',10"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb 'Да'\n_DATA ends", 2, "db '\x84\xa0'"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\nmsg db 'hi$',0\n_DATA ends", 2, "$msg: db 'hi$',0"},
        FilePair{"_BSS\tsegment word public use16 'BSS'\nDB 20 dup (?)\n_BSS\tends", 2, "resb 20"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\nDB 20 dup (?)\n_DATA ends", 2, "times 20 db 0"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\neven\n_DATA ends", 2, "align 2"},
        FilePair{"_BSS\tsegment word public use16 'BSS'\neven\n_BSS\tends", 2, "alignb 2"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\nDW 1,3 dup (7),2\n_DATA ends", 2,
                 "dw 1\ntimes 3 dw 7\ndw 2"},
        // A quoted word of the assembler is data: '?' is no "no value",
        // 'dup' no repetition.
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb '?'\n_DATA ends", 2, "db '?'"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\nDW '?'\n_DATA ends", 2, "dw 63"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb 2 dup ('?')\n_DATA ends", 2, "times 2 db '?'"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb 'dup'\n_DATA ends", 2, "db 'dup'"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\ndb 'a','?',39D,'b'\n_DATA ends", 2,
                 "db 'a','?',39,'b'"},
        FilePair{"_DATA\tsegment word public use16 'DATA'\nq db '?'\n_DATA ends", 2, "$q: db '?'"},
        FilePair{"_BSS\tsegment word public use16 'BSS'\ndb ?\n_BSS\tends", 2, "resb 1"},
        // Directives with nothing to say in one flat NASM source.
        FilePair{".486p", 1, "cpu 486"},
        FilePair{"JUMPS\nLOCALS $$\nDGROUP group _DATA\n\tassume cs:_TEXT,ds:DGROUP", 4, ""},
        FilePair{"public main\nextrn __setargv__:far\n\t?debug\tL 7\n; #7> x = 1;", 3, ""},
        // The debugger block is skipped whole, as the assembler skips it.
        FilePair{"\tifndef\t??version\n?debug\tmacro\n\tendm\npublicdll macro name\n\tpublic\tname\n\tendm\n"
                 "\tendif\n.486p",
                 5, ""},
        FilePair{"\tifndef\t??version\n\tendif\n.486p", 3, "cpu 486"},
        // Nothing after "end" counts.
        FilePair{"end\nthis is no assembler", 2, ""},
        // Names in CP866 letters get a NASM spelling.
        FilePair{"_DATA\tsegment word public use16 'DATA'\nСчет label word\nDW 1\n_TEXT\tsegment byte public use16 "
                 "'CODE'\ninc Счет\n_TEXT ends\n_DATA ends",
                 5, "inc word [$?91?E7?A5?E2]"},
        // A procedure's local labels belong to it: two procedures may use
        // the same names.
        FilePair{"_TEXT\tsegment byte public use16 'CODE'\nf proc near\n$$L0:\nf endp\ng proc near\n$$L0:\n"
                 "jmp $$L0\ng endp\n_TEXT ends",
                 7, "jmp $g.$$L0"}));

struct Refusal {
  const char* mox;
  int line;
  const char* why;
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, NamesTheLine) {
  TranslateResult r = TranslateToNasm(GetParam().mox, "t.asm");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errorLine, GetParam().line) << GetParam().mox;
  EXPECT_NE(r.error.find(GetParam().why), std::string::npos) << r.error;
}

#define CODE_SEGMENT "_TEXT\tsegment byte public use16 'CODE'\n"
INSTANTIATE_TEST_SUITE_P(
    Unknown, RefusalTest,
    ::testing::Values(Refusal{CODE_SEGMENT "mov ax,SIZE x\n_TEXT ends", 2, "'SIZE'"},
                      Refusal{CODE_SEGMENT "mov ax,y\n_TEXT ends", 2, "unknown name 'y'"},
                      Refusal{CODE_SEGMENT "mov ax,'AB'\n_TEXT ends", 2, "string"},
                      Refusal{CODE_SEGMENT "mov ax,12G\n_TEXT ends", 2, "bad number"},
                      Refusal{CODE_SEGMENT "mov ax,[bx\n_TEXT ends", 2, "unbalanced"},
                      Refusal{CODE_SEGMENT "f proc far\n", 2, "near"},
                      Refusal{CODE_SEGMENT "f endp\n", 2, "endp"},
                      Refusal{"foo segment para 'STACK'\n", 1, "unknown segment"},
                      Refusal{"_TEXT ends\n", 1, "ends"},
                      Refusal{CODE_SEGMENT "\n", 2, "not closed"},
                      Refusal{"mov ax,1\n", 1, "outside any segment"},
                      Refusal{"_BSS\tsegment word public use16 'BSS'\nDB 5\n", 2, "initialised data"},
                      Refusal{"_DATA\tsegment word public use16 'DATA'\ndb 'abc\n", 2, "unterminated"},
                      Refusal{"ifdef DEBUG\n", 1, "not supported"},
                      Refusal{".model tiny\n", 1, "not supported"},
                      Refusal{"\tinclude x.inc\n", 1, "not supported"},
                      // A type in quotes is no type.
                      Refusal{CODE_SEGMENT "x label 'byte'\n", 2, "unknown label type"},
                      Refusal{CODE_SEGMENT "x label 'near'\n", 2, "unknown label type"}));

TEST(TranslateTest, KeepsNasmLinesInStepWithTheFile) {
  // NASM's messages must name the line of the original file: every input
  // line gives one output line, and a line that becomes several is framed
  // by %line records.
  TranslateResult r = TranslateToNasm(
      "_DATA\tsegment word public use16 'DATA'\nDW 1,3 dup (7)\nx label word\n_DATA ends\n", "p.asm");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.nasm,
            "%line 0+1 p.asm\n"
            "section .data\n"
            "%line 2+0 p.asm\ndw 1\ntimes 3 dw 7\n%line 2+1 p.asm\n"
            "$x:\n"
            "\n");
}

}  // namespace
