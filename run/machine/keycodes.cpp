// The PC keyboard's key words (scan code and character) for characters,
// for a terminal's escape sequences (xterm, VT and the Linux console) and
// for the names that --keys writes in braces.
#include "run/machine/keycodes.h"

#include <cctype>
#include <cstdio>

namespace vktrun {
namespace {

constexpr unsigned char kEsc = 0x1B;

// Scan codes of the US layout for the characters 20h-7Eh.
constexpr unsigned char kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9 :;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z{|}~
};

// Packs a key word with the scan code in the high byte and the character in the low byte: 'A',
// scan 1Eh, gives 1E41h.
KeyWord Word(unsigned scan, unsigned char c) { return static_cast<KeyWord>(scan << 8 | c); }

// A key with modifiers, as the enhanced keyboard's BIOS reports it.
struct NamedKey {
  // Lowercase, as FindNamed compares it exactly and ParseKeys lowercases what --keys writes before
  // looking it up.
  const char* name;
  // The four key words the key gives plain and with each modifier, chosen by WithModifiers.
  KeyWord plain, shift, ctrl, alt;
};

// A character of 0 in a word (an arrow's 4800h, say) marks an extended key, which has only a scan
// code.
constexpr NamedKey kNamed[] = {
    {"up", 0x4800, 0x4800, 0x8D00, 0x9800},        {"down", 0x5000, 0x5000, 0x9100, 0xA000},
    {"left", 0x4B00, 0x4B00, 0x7300, 0x9B00},      {"right", 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"home", 0x4700, 0x4700, 0x7700, 0x9700},      {"end", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"pgup", 0x4900, 0x4900, 0x8400, 0x9900},      {"pgdn", 0x5100, 0x5100, 0x7600, 0xA100},
    {"ins", 0x5200, 0x5200, 0x9200, 0xA200},       {"del", 0x5300, 0x5300, 0x9300, 0xA300},
    {"f1", 0x3B00, 0x5400, 0x5E00, 0x6800},        {"f2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"f3", 0x3D00, 0x5600, 0x6000, 0x6A00},        {"f4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"f5", 0x3F00, 0x5800, 0x6200, 0x6C00},        {"f6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"f7", 0x4100, 0x5A00, 0x6400, 0x6E00},        {"f8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"f9", 0x4300, 0x5C00, 0x6600, 0x7000},        {"f10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"f11", 0x8500, 0x8700, 0x8900, 0x8B00},       {"f12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    {"esc", 0x011B, 0x011B, 0x011B, 0x0100},       {"enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"tab", 0x0F09, 0x0F00, 0x9400, 0xA500},       {"backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"space", 0x3920, 0x3920, 0x3920, 0x3920},
};

// A linear search by exact name; nullptr when no row has it.
const NamedKey* FindNamed(std::string_view name) {
  for (const NamedKey& k : kNamed)
    if (name == k.name) return &k;
  return nullptr;
}

// The modifiers of a key: 1 Shift, 2 Alt, 4 Ctrl (as a terminal's
// parameter counts them, less one).  Ctrl wins over Alt over Shift.
KeyWord WithModifiers(const NamedKey& k, unsigned mods) {
  // With Ctrl and Alt both given (mods 6), the Ctrl word is the one returned.
  if (mods & 4) return k.ctrl;
  if (mods & 2) return k.alt;
  if (mods & 1) return k.shift;
  return k.plain;
}

// Alt and a character key: the key's scan code and no character; the
// digits and - = have codes of their own.  0: Alt gives no key with it.
KeyWord AltKey(unsigned char c) {
  // The digits 1-9 take scan codes 78h-80h in order: '5' gives 78h + 4 = 7Ch, so the word 7C00h.
  if (c >= '1' && c <= '9') return Word(0x78 + (c - '1'), 0);
  if (c == '0') return Word(0x81, 0);
  if (c == '-') return Word(0x82, 0);
  if (c == '=') return Word(0x83, 0);
  // Space, the control codes, DEL and bytes above 7Eh have no Alt key; the range also keeps the
  // table index between 1 and 94.
  if (c < 0x21 || c > 0x7E) return 0;
  return Word(kPrintableScan[c - 0x20], 0);
}

// The named key of a terminal's CSI or SS3 sequence: its final byte and
// its first parameter (for ~).
const NamedKey* SequenceKey(char final, unsigned number) {
  // For a letter final the parameter is not used; only '~' goes on to look up its number.
  switch (final) {
    case 'A': return FindNamed("up");
    case 'B': return FindNamed("down");
    case 'C': return FindNamed("right");
    case 'D': return FindNamed("left");
    case 'H': return FindNamed("home");
    case 'F': return FindNamed("end");
    case 'P': return FindNamed("f1");
    case 'Q': return FindNamed("f2");
    case 'R': return FindNamed("f3");
    case 'S': return FindNamed("f4");
    case '~': break;
    default: return nullptr;
  }
  // Indexed by the sequence's first parameter: ESC [ 5 ~ is PgUp, ESC [ 1 7 ~ is F6; numbers with
  // nullptr have no key here.
  static const char* const kTilde[] = {
      nullptr, "home", "ins", "del", "end", "pgup", "pgdn", "home", "end", nullptr, nullptr,  // 0-10
      "f1", "f2", "f3", "f4", "f5", nullptr, "f6", "f7", "f8", "f9", "f10", nullptr, "f11", "f12"};
  // A number past the table or at a gap yields no named key, and the caller drops the sequence.
  if (number >= sizeof kTilde / sizeof kTilde[0] || kTilde[number] == nullptr) return nullptr;
  return FindNamed(kTilde[number]);
}

}  // namespace

KeyWord CharacterKey(unsigned char c) {
  switch (c) {
    case 0x00: return 0x0300;
    case 0x08: return 0x0E08;
    case 0x09: return 0x0F09;
    case 0x0A: return 0x1C0A;
    case 0x0D: return 0x1C0D;
    case 0x1B: return 0x011B;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    case 0x7F: return 0x0E7F;
    default: break;
  }
  // Other codes below 20h are Ctrl and a letter, taking the letter's scan code: 03h looks up 'c'
  // and gives 2E03h, the word keyboard.cpp treats as Ctrl-C.
  if (c < 0x20) return Word(kPrintableScan['a' - 1 + c - 0x20], c);
  if (c < 0x7F) return Word(kPrintableScan[c - 0x20], c);
  // Bytes 80h-FFh have no scan code: scan 0 and the byte as the character.
  return Word(0, c);
}

TerminalKey DecodeTerminalKey(std::string_view bytes, bool moreMayCome) {
  TerminalKey k;
  // Nothing to decode: the default TerminalKey goes back with nothing set.
  if (bytes.empty()) return k;
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  // Every path that sets nothing else consumes just the first byte.
  k.used = 1;
  if (first != kEsc) {
    // A terminal's Backspace key sends DEL.
    k.key = first == 0x7F ? 0x0E08 : CharacterKey(first);
    return k;
  }
  auto escKey = [&]() {
    TerminalKey esc;
    esc.used = 1;
    esc.key = 0x011B;
    return esc;
  };
  auto notYet = [&]() {
    TerminalKey wait;
    wait.incomplete = true;
    return wait;
  };
  // A lone ESC is reported incomplete while more may come, so the caller waits briefly; after that
  // it is the Esc key.
  if (bytes.size() == 1) return moreMayCome ? notYet() : escKey();
  unsigned char second = static_cast<unsigned char>(bytes[1]);
  if (second == 'O') {  // SS3: an arrow, Home, End or F1-F4 in application mode
    if (bytes.size() == 2) {
      if (moreMayCome) return notYet();
      // ESC O with nothing after it is Alt-O, 1800h, consuming both bytes.
      k.key = AltKey('O');
      k.used = 2;
      return k;
    }
    const NamedKey* named = SequenceKey(bytes[2], 0);
    // An unknown SS3 final is not consumed: ESC O reads as Alt-O and the third byte is decoded on
    // the next call.
    if (named == nullptr || bytes[2] == '~') {
      k.key = AltKey('O');
      k.used = 2;
      return k;
    }
    k.key = named->plain;
    k.used = 3;
    return k;
  }
  if (second == '[') {  // CSI: parameters, then a final byte
    std::size_t at = 2;
    // A final other than A-E consumes the four bytes and sets no key.
    if (at < bytes.size() && bytes[at] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
      if (at + 1 >= bytes.size()) return moreMayCome ? notYet() : escKey();
      char f = bytes[at + 1];
      k.used = at + 2;
      if (f >= 'A' && f <= 'E') k.key = FindNamed(std::string("f") + static_cast<char>('1' + (f - 'A')))->plain;
      return k;
    }
    // Only two parameters are kept; once a parameter reaches 1000 its further digits are ignored,
    // so a long digit run cannot overflow.
    unsigned params[2] = {0, 0};
    int index = 0;
    for (; at < bytes.size(); ++at) {
      unsigned char c = static_cast<unsigned char>(bytes[at]);
      if (c >= '0' && c <= '9') {
        if (index < 2 && params[index] < 1000) params[index] = params[index] * 10 + (c - '0');
      } else if (c == ';') {
        ++index;
      } else if (c >= 0x40 && c <= 0x7E) {
        break;
      } else if (c < 0x20 || c > 0x3F) {
        // Not a sequence after all: ESC was the Esc key.
        return escKey();
      }
    }
    // No final byte yet: wait for more, or give up and call ESC the Esc key, leaving the rest for
    // later calls.
    if (at >= bytes.size()) return moreMayCome ? notYet() : escKey();
    k.used = at + 1;
    const NamedKey* named = SequenceKey(bytes[at], params[0]);
    if (named == nullptr) return k;  // a key no PC keyboard has: dropped
    // The second parameter is one plus the modifier bits: ESC [ 1 ; 5 A has 5, mods 4, so Ctrl-Up,
    // 8D00h; a missing parameter or 1 means none.
    unsigned mods = index >= 1 && params[1] > 1 ? params[1] - 1 : 0;
    k.key = WithModifiers(*named, mods);
    return k;
  }
  // Only the first ESC is consumed; the second starts the next key.
  if (second == kEsc) return escKey();
  // ESC before a character: Alt and its key, as terminals send them.
  KeyWord alt = AltKey(second);
  // No Alt key for that byte: ESC alone is Esc and the byte is decoded next.
  if (alt == 0) return escKey();
  k.key = alt;
  k.used = 2;
  return k;
}

// Appends to `keys`; on an error it returns false with `error` set, and the keys appended before
// it stay.
bool ParseKeys(std::string_view text, std::vector<KeyWord>& keys, std::string& error) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      if (i + 1 >= text.size()) {
        error = "a backslash ends the keys; write \\\\ for one";
        return false;
      }
      char e = text[++i];
      switch (e) {
        case 'e': keys.push_back(0x011B); break;
        case 'r':
        // Both \r and \n type Enter, 1C0Dh.
        case 'n': keys.push_back(0x1C0D); break;
        case 't': keys.push_back(0x0F09); break;
        case 'b': keys.push_back(0x0E08); break;
        case '\\':
        case '{':
        case '}': keys.push_back(CharacterKey(static_cast<unsigned char>(e))); break;
        case 'x': {
          unsigned value = 0;
          int digits = 0;
          // At most two digits are read and exactly two are needed: \x41 gives 'A', 1E41h, and \x4
          // fails.
          for (; digits < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])); ++digits) {
            char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text[++i])));
            value = value * 16 + static_cast<unsigned>(d <= '9' ? d - '0' : d - 'a' + 10);
          }
          if (digits != 2) {
            error = "\\x needs two hexadecimal digits";
            return false;
          }
          keys.push_back(CharacterKey(static_cast<unsigned char>(value)));
          break;
        }
        default:
          error = std::string("unknown escape \\") + e + " (\\e \\r \\n \\t \\b \\\\ \\{ \\xHH, or {Name})";
          return false;
      }
      continue;
    }
    if (c != '{') {
      keys.push_back(CharacterKey(c));
      continue;
    }
    std::size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) {
      error = "a { has no } after it (write \\{ for the character)";
      return false;
    }
    // `written` keeps the letters' case for a single-character key; `name`, lowercased, is what is
    // matched.
    std::string written(text.substr(i + 1, close - i - 1));
    std::string name;
    for (char ch : written) name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    i = close;
    unsigned mods = 0;
    for (;;) {
      // A prefix test; the prefixes may come in any order and repeat, so {ctrl-shift-up} and
      // {shift-ctrl-up} are the same key.
      if (name.rfind("shift-", 0) == 0) {
        mods |= 1;
        name.erase(0, 6);
      } else if (name.rfind("alt-", 0) == 0) {
        mods |= 2;
        name.erase(0, 4);
      } else if (name.rfind("ctrl-", 0) == 0) {
        mods |= 4;
        name.erase(0, 5);
      } else {
        break;
      }
    }
    if (const NamedKey* named = FindNamed(name)) {
      keys.push_back(WithModifiers(*named, mods));
      continue;
    }
    if (name.size() == 1) {
      // A character key with a modifier: the letter as written.
      unsigned char ch = static_cast<unsigned char>(written.back());
      KeyWord key = 0;
      // Ctrl works only with letters, giving codes 01h-1Ah: {ctrl-c} is 03h, 2E03h; any other
      // character leaves key 0 and falls through to the error.
      if (mods & 4) {
        unsigned char lower = static_cast<unsigned char>(std::tolower(ch));
        if (lower >= 'a' && lower <= 'z') key = CharacterKey(static_cast<unsigned char>(lower - 'a' + 1));
      } else if (mods & 2) {
        key = AltKey(static_cast<unsigned char>(std::tolower(ch)));
      } else {
        // Shift just uppercases, so {shift-1} types '1', not '!'.
        key = CharacterKey(mods & 1 ? static_cast<unsigned char>(std::toupper(ch)) : ch);
      }
      if (key != 0) {
        keys.push_back(key);
        continue;
      }
    }
    // Reached as well when a single character has no key with its modifier, such as {alt- } or
    // {ctrl-1}.
    error = "no key is named {" + written + "}";
    return false;
  }
  return true;
}

}  // namespace vktrun
