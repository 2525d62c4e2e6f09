/*
 * Converts text between UTF-8 and CP866 bytes at run time. FromUtf8 returns unconvertible input
 * unchanged, and ToUtf8 encodes each byte's code point in one to three UTF-8 bytes.
 */
#include "base/cp866.h"

namespace cp866 {

std::string FromUtf8(std::string_view utf8) {
  // Each character takes one CP866 byte, so the input size is always enough.
  std::string out(utf8.size(), '\0');
  long n = Convert(utf8.data(), utf8.size(), out.data());
  if (n < 0) return std::string(utf8);  // not convertible: leave the bytes alone
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char32_t c = ToCodePoint(b);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace cp866
