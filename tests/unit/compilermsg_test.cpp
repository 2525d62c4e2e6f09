// How vktrun rewrites the compiler's console text: the GNU form and UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"
#include "run/build/compilermsg.h"

namespace {

struct FormatCase {
  const char* in;    // UTF-8, given to the formatter as CP866
  bool gnu, utf8;
  const char* out;   // UTF-8; compared as CP866 unless utf8
};

class FormatCompilerTextTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatCompilerTextTest, Rewrites) {
  const FormatCase& c = GetParam();
  std::string got = vktrun::FormatCompilerText(cp866::FromUtf8(c.in), {c.gnu, c.utf8});
  EXPECT_EQ(got, c.utf8 ? std::string(c.out) : cp866::FromUtf8(c.out));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FormatCompilerTextTest,
    ::testing::Values(
        FormatCase{"Ошибка p.vkt 7: Пpопущена ';'.\n", true, false, "p.vkt:7: error: Пpопущена ';'\n"},
        FormatCase{"Пpедупpеждение p.vkt 12: Значения.\n", true, false, "p.vkt:12: warning: Значения\n"},
        // A file name with blanks and digits; the number is the one before ": ".
        FormatCase{"Ошибка my 2 files/p.vkt 3: Текст: 4.\n", true, false, "my 2 files/p.vkt:3: error: Текст: 4\n"},
        // Lines that are no diagnostic pass unchanged, the last one without
        // its line feed too; the progress line is left out.
        FormatCase{" Компилиpуется p.vkt\nHевозможно откpыть входной файл 'x.vkt'", true, false,
                   "Hевозможно откpыть входной файл 'x.vkt'"},
        FormatCase{" Компилиpуется p.vkt\n", false, false, " Компилиpуется p.vkt\n"},
        // The read failure and the include failure name their place too.
        FormatCase{"Ошибка чтения p.vkt 3\n", true, false, "p.vkt:3: error: Ошибка чтения\n"},
        FormatCase{"Error p.vkt 1: Ошибка подключения файла d.h\n", true, false,
                   "p.vkt:1: error: Ошибка подключения файла d.h\n"},
        FormatCase{"Error p.vkt 1: Ошибка подключения файла d.h\n", false, false,
                   "Error p.vkt 1: Ошибка подключения файла d.h\n"},
        FormatCase{"Ошибка p.vkt 3: Hедопустимый символ 'ё'.\n", false, true,
                   "Ошибка p.vkt 3: Hедопустимый символ 'ё'.\n"},
        FormatCase{"Ошибка p.vkt 3: ё.\n", true, true, "p.vkt:3: error: ё\n"}));

// Every CP866 byte has its character, the pseudo-graphics too.
TEST(Cp866ToUtf8, EveryByte) {
  EXPECT_EQ(cp866::ToUtf8("\x80\xaf\xb0\xce\xdf\xe0\xef\xf0\xf1\xfe\xff"), "Ап░╬▀ряЁё■\u00a0");
}

// A file name keeps its bytes when the text around it becomes UTF-8.
TEST(FormatCompilerText, FileNameStaysAsItIs) {
  std::string in = cp866::FromUtf8("Ошибка ") + "\xd0\xb6.vkt 2" + cp866::FromUtf8(": Текст.\n");
  EXPECT_EQ(vktrun::FormatCompilerText(in, {false, true}), "Ошибка \xd0\xb6.vkt 2: Текст.\n");
}

TEST(CompilerWarnings, KeepsOnlyTheWarnings) {
  std::string in = cp866::FromUtf8(" Компилиpуется p.vkt\nПpедупpеждение p.vkt 5: Значения.\n Ok.\n");
  EXPECT_EQ(vktrun::CompilerWarnings(in, {true, false}), "p.vkt:5: warning: " + cp866::FromUtf8("Значения") + "\n");
}

}  // namespace
