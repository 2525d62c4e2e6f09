// Code page 866 texts.
//
// Every message and every generated assembler text is written in the sources
// as readable UTF-8 and turned into CP866 bytes while the compiler is being
// built: "Пpопущена ';'"_cp866 is a NUL-terminated array of CP866 bytes with
// static storage.  Lengths and cuts are then counted in CP866 bytes, which is
// what the 255-character rules of TString count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cp866 {

// The box-drawing and shading characters of bytes B0h to DFh.
inline constexpr char16_t kBoxDrawing[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};

// Maps one Unicode code point to its CP866 byte; -1 when CP866 has none.
constexpr int FromCodePoint(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x043F) return static_cast<int>(c - 0x0410 + 0x80);
  if (c >= 0x0440 && c <= 0x044F) return static_cast<int>(c - 0x0440 + 0xE0);
  switch (c) {
    case 0x0401: return 0xF0;  // Ё
    case 0x0451: return 0xF1;  // ё
    case 0x0404: return 0xF2;
    case 0x0454: return 0xF3;
    case 0x0407: return 0xF4;
    case 0x0457: return 0xF5;
    case 0x040E: return 0xF6;
    case 0x045E: return 0xF7;
    case 0x00B0: return 0xF8;
    case 0x2219: return 0xF9;
    case 0x00B7: return 0xFA;
    case 0x221A: return 0xFB;
    case 0x2116: return 0xFC;
    case 0x00A4: return 0xFD;
    case 0x25A0: return 0xFE;
    case 0x00A0: return 0xFF;
    default:
      for (int i = 0; i < 48; ++i)
        if (kBoxDrawing[i] == c) return 0xB0 + i;
      return -1;
  }
}

// Unicode code point of one CP866 byte; every byte has one.
constexpr char32_t ToCodePoint(unsigned char b) {
  if (b < 0x80) return b;
  if (b <= 0xAF) return 0x0410 + (b - 0x80);
  if (b <= 0xDF) return kBoxDrawing[b - 0xB0];
  if (b >= 0xE0 && b <= 0xEF) return 0x0440 + (b - 0xE0);
  for (char32_t c : {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E,
                     0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4,
                     0x25A0, 0x00A0})
    if (FromCodePoint(c) == b) return c;
  return 0xFFFD;
}

// Decodes UTF-8 from `in` (n bytes) into CP866 bytes in `out` (room for n
// bytes); returns the number written, or -1 for a text CP866 cannot hold or
// malformed UTF-8.  Usable both while building and at run time.
constexpr long Convert(const char* in, std::size_t n, char* out) {
  std::size_t i = 0;
  long o = 0;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    char32_t c;
    int extra;
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else return -1;
    if (extra && i + extra >= n) return -1;  // cut-off sequence
    for (int k = 1; k <= extra; ++k) {
      unsigned char cb = static_cast<unsigned char>(in[i + k]);
      if ((cb & 0xC0) != 0x80) return -1;
      c = (c << 6) | (cb & 0x3F);
    }
    i += extra + 1;
    int v = FromCodePoint(c);
    if (v < 0) return -1;
    out[o++] = static_cast<char>(v);
  }
  return o;
}

// A literal converted while building: N is the UTF-8 size with its NUL,
// always enough room for the CP866 text.
template <std::size_t N>
struct Literal {
  char text[N]{};
  std::size_t length = 0;
  consteval Literal(const char (&utf8)[N]) {
    long n = Convert(utf8, N - 1, text);
    if (n < 0) throw "text has a character that CP866 cannot hold";
    length = static_cast<std::size_t>(n);
    text[length] = 0;
  }
};

// Run-time conversions, for tests and for texts read from outside.
std::string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::string_view bytes);

}  // namespace cp866

template <cp866::Literal L>
consteval const char* operator""_cp866() {
  return L.text;
}
