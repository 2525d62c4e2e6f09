// The PC key words for a terminal's escape sequences and for --keys texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/machine/keycodes.h"

namespace {

using vktrun::DecodeTerminalKey;
using vktrun::KeyWord;
using vktrun::ParseKeys;
using vktrun::TerminalKey;

// One row of a decode check: the bytes a terminal sent, the key word they should give and how many
// bytes the decode takes; `used` stops at the key's end, so "1x" takes 1 and two arrow sequences
// back to back take 3.
struct SequenceCase {
  const char* bytes;
  KeyWord key;
  std::size_t used;
};

// What xterm, VT terminals and the Linux console send, with the rest of
// the input after the key left alone.
TEST(TerminalKeys, SequencesBecomePcKeys) {
  // A row with key 0 and used 5 is a sequence no key matches; it is still taken whole, so the
  // bytes after it are not read as keys. A second ESC right after the first ends it as a lone key
  // of one byte.
  const SequenceCase cases[] = {
      {"a", 0x1E61, 1},         {"A", 0x1E41, 1},         {"\r", 0x1C0D, 1},        {"\x7f", 0x0E08, 1},
      {"\b", 0x0E08, 1},        {"\t", 0x0F09, 1},        {"\x03", 0x2E03, 1},      {"1x", 0x0231, 1},
      {"\x1b[A", 0x4800, 3},    {"\x1b[B", 0x5000, 3},    {"\x1b[C", 0x4D00, 3},    {"\x1b[D", 0x4B00, 3},
      {"\x1bOA", 0x4800, 3},    {"\x1b[H", 0x4700, 3},    {"\x1b[F", 0x4F00, 3},    {"\x1bOH", 0x4700, 3},
      {"\x1b[1~", 0x4700, 4},   {"\x1b[2~", 0x5200, 4},   {"\x1b[3~", 0x5300, 4},   {"\x1b[4~", 0x4F00, 4},
      {"\x1b[5~", 0x4900, 4},   {"\x1b[6~", 0x5100, 4},   {"\x1bOP", 0x3B00, 3},    {"\x1bOS", 0x3E00, 3},
      {"\x1b[11~", 0x3B00, 5},  {"\x1b[15~", 0x3F00, 5},  {"\x1b[21~", 0x4400, 5},  {"\x1b[23~", 0x8500, 5},
      {"\x1b[24~", 0x8600, 5},  {"\x1b[[A", 0x3B00, 4},   {"\x1b[[E", 0x3F00, 4},   {"\x1b[1;5D", 0x7300, 6},
      {"\x1b[1;3A", 0x9800, 6}, {"\x1b[1;2P", 0x5400, 6}, {"\x1b[15;5~", 0x6200, 7}, {"\x1bx", 0x2D00, 2},
      {"\x1b" "1", 0x7800, 2},  {"\x1b\x1b[A", 0x011B, 1}, {"\x1b[99~", 0, 5},       {"\x1b[A\x1b[B", 0x4800, 3},
  };
  for (const SequenceCase& c : cases) {
    // With true more input may still arrive, so a prefix could come back incomplete; every row
    // here is a whole sequence, so none may.
    TerminalKey k = DecodeTerminalKey(c.bytes, true);
    // The failure messages print the bytes after the first, leaving out the leading ESC.
    EXPECT_FALSE(k.incomplete) << c.bytes + 1;
    EXPECT_EQ(k.key, c.key) << c.bytes + 1;
    EXPECT_EQ(k.used, c.used) << c.bytes + 1;
  }
}

// The start of a sequence waits for its rest; when none comes, ESC was
// the Esc key and what followed it is read as keys of its own.
TEST(TerminalKeys, StartOfASequenceWaitsThenIsEsc) {
  // Each prefix waits while input may still come (true); with false it must be decided and take at
  // least its first byte.
  for (const char* start : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1bO", "\x1b[["}) {
    EXPECT_TRUE(DecodeTerminalKey(start, true).incomplete) << start + 1;
    TerminalKey k = DecodeTerminalKey(start, false);
    EXPECT_FALSE(k.incomplete) << start + 1;
    EXPECT_GE(k.used, 1u);
  }
  TerminalKey esc = DecodeTerminalKey("\x1b", false);
  EXPECT_EQ(esc.key, 0x011B);
  EXPECT_EQ(esc.used, 1u);
  // ESC O with nothing after takes both bytes as one key, like ESC x in the first test.
  TerminalKey altO = DecodeTerminalKey("\x1bO", false);
  EXPECT_EQ(altO.key, 0x1800);
  EXPECT_EQ(altO.used, 2u);
}

// A --keys text and the key words it must give, in order.
struct KeysCase {
  const char* text;
  std::vector<KeyWord> keys;
};

TEST(KeysOption, TextBecomesKeys) {
  // Brace names ignore case ({Up}, {down}, {LEFT}); \r and \n give the same word; the empty text
  // succeeds with no keys.
  const KeysCase cases[] = {
      {"ab", {0x1E61, 0x3062}},
      {"\\e\\r\\n\\t\\b", {0x011B, 0x1C0D, 0x1C0D, 0x0F09, 0x0E08}},
      {"\\\\\\{\\}\\x41", {0x2B5C, 0x1A7B, 0x1B7D, 0x1E41}},
      {"{Up}{down}{LEFT}{Right}", {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"{Home}{End}{PgUp}{PgDn}{Ins}{Del}", {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
      {"{F1}{F10}{F11}{F12}", {0x3B00, 0x4400, 0x8500, 0x8600}},
      {"{Alt-X}{alt-x}{Alt-1}{Alt-0}", {0x2D00, 0x2D00, 0x7800, 0x8100}},
      {"{Ctrl-C}{Ctrl-Left}{Shift-F1}{Alt-F4}", {0x2E03, 0x7300, 0x5400, 0x6B00}},
      {"{Esc}{Enter}{Tab}{Backspace}{Space}{x}", {0x011B, 0x1C0D, 0x0F09, 0x0E08, 0x3920, 0x2D78}},
      {"", {}},
  };
  for (const KeysCase& c : cases) {
    std::vector<KeyWord> keys;
    std::string error;
    EXPECT_TRUE(ParseKeys(c.text, keys, error)) << c.text << ": " << error;
    EXPECT_EQ(keys, c.keys) << c.text;
  }
}

TEST(KeysOption, MistakesAreNamed) {
  // Each pair is a bad text and a part its error must contain; find lets the rest of the wording
  // change.
  const std::pair<const char*, const char*> cases[] = {
      {"a\\", "backslash ends"},   {"\\q", "unknown escape \\q"}, {"\\x4", "two hexadecimal"},
      {"{Up", "has no }"},         {"{Upp}", "{Upp}"},           {"{Alt-}", "{Alt-}"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<KeyWord> keys;
    std::string error;
    EXPECT_FALSE(ParseKeys(text, keys, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
  }
}

}  // namespace
