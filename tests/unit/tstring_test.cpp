/*
 * Tests TString, a length-capped string: input longer than 255 characters is cut, and appending to
 * a full string leaves it unchanged. They also cover its concatenation and comparison with C
 * strings, a string holding one NUL, NumStr's decimal text for 16-bit numbers, and the UTF-8 to
 * CP866 conversion the other tests use for Russian text.
 */
#include "base/tstring.h"

#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"

namespace {

TEST(TString, CutsAt255) {
  std::string s255(255, 'a'), s300(300, 'b');
  EXPECT_EQ(TString(s255.c_str()).Length(), 255);
  TString t(s300.c_str());
  EXPECT_EQ(t.Length(), 255);
  EXPECT_EQ(std::string(t.c_str()), std::string(255, 'b'));
  // Appending to a full string changes nothing, in place or with +.
  TString full(s255.c_str());
  EXPECT_EQ(full + 'x', full);
  full += 'x';
  full += "yz";
  full += TString("q");
  EXPECT_EQ(full.Length(), 255);
  EXPECT_EQ(full.c_str()[255], 0);
  // Only the first 252 of the 300 appended characters fit: 3 + 252 = 255.
  EXPECT_EQ(TString("abc") + s300.c_str(), TString((std::string("abc") + std::string(252, 'b')).c_str()));
}

TEST(TString, Concatenation) {
  TString ab("ab"), cd("cd");
  EXPECT_EQ("ab" + cd, "abcd");
  EXPECT_EQ(ab + "cd", "abcd");
  EXPECT_EQ(ab + cd, "abcd");
  EXPECT_EQ(ab + 'c', "abc");
  TString t = ab;
  t += cd;
  EXPECT_EQ(t, "abcd");
}

TEST(TString, Equality) {
  struct Row {
    const char* value;
    const char* other;
    bool equal;
  } rows[] = {{"abc", "abc", true}, {"abc", "ab", false}, {"ab", "abc", false}, {"", "", true}};
  for (const Row& r : rows) {
    EXPECT_EQ(TString(r.value) == r.other, r.equal) << r.value << " vs " << r.other;
    EXPECT_EQ(TString(r.value) == TString(r.other), r.equal) << r.value << " vs " << r.other;
  }
}

TEST(TString, SingleNul) {
  // A NUL character still counts toward Length, so this string equals neither the empty TString
  // nor "". Appending it to "ab" still compares equal to "ab".
  TString nul('\0');
  EXPECT_EQ(nul.Length(), 1);
  EXPECT_FALSE(nul == TString());
  EXPECT_FALSE(nul == "");
  TString t("ab");
  t += nul;
  EXPECT_EQ(t, "ab");
}

TEST(TString, NumStr) {
  struct Row {
    std::uint16_t n;
    const char* text;
  } rows[] = {{0, "0"}, {7, "7"}, {10, "10"}, {65535, "65535"}};
  // The rows cover zero, single and multiple digits, and 65535, the largest 16-bit value.
  for (const Row& r : rows) EXPECT_EQ(NumStr(r.n), r.text);
}

TEST(Cp866, ConvertsLettersIncludingLatinLookalikes) {
  // "Пpопущена" uses a Latin p: the bytes must keep it.
  std::string s = "Пpопущена"_cp866;
  ASSERT_EQ(s.size(), 9u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0x8F);
  EXPECT_EQ(s[1], 'p');
  EXPECT_EQ(static_cast<unsigned char>(std::string("яЁ"_cp866)[0]), 0xEF);
  EXPECT_EQ(cp866::ToUtf8(cp866::FromUtf8("Ошибка ё")), "Ошибка ё");
}

}  // namespace
