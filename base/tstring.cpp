/*
 * Implements TString's constructors, comparisons and joins; every path that adds text cuts at kMax
 * (255) and rewrites the NUL after the last character. Each operator+ copies its left side and
 * appends the right with +=, so it cuts the same way.
 */
#include "base/tstring.h"

#include <cstring>

// strnlen stops at kMax, so a long C string is read no further than its first 255 bytes.
TString::TString(const char* s) : TString(std::string_view(s, strnlen(s, kMax))) {}

TString::TString(std::string_view s) {
  // A longer view is cut to 255 bytes, which keeps the length within a uint8_t: a 300-byte view
  // keeps 255.
  length_ = static_cast<std::uint8_t>(s.size() < kMax ? s.size() : kMax);
  if (length_ > 0) std::memcpy(text_, s.data(), length_);
  text_[length_] = 0;
}

TString::TString(char c) {
  text_[0] = c;
  text_[1] = 0;
  length_ = 1;
}

// Only the first length_ bytes are compared, so a NUL inside the text counts like any other byte.
bool TString::operator==(const TString& o) const {
  return length_ == o.length_ && std::memcmp(text_, o.text_, length_) == 0;
}

bool TString::operator==(const char* s) const {
  return std::strlen(s) == length_ && std::memcmp(text_, s, length_) == 0;
}

// Appends at most what still fits; the rest is dropped, so that a text
// always keeps its leftmost 255 characters.
void TString::Append(const char* s, int n) {
  // The count is clamped to the room left: with length_ 250 and n 10, five bytes are copied; when
  // the text is full, n is 0 and nothing is written.
  if (n > kMax - length_) n = kMax - length_;
  if (n <= 0) return;
  std::memcpy(text_ + length_, s, static_cast<std::size_t>(n));
  length_ = static_cast<std::uint8_t>(length_ + n);
  text_[length_] = 0;
}

TString TString::operator+(char c) const {
  TString r(*this);
  r += c;
  return r;
}

TString TString::operator+(const char* s) const {
  TString r(*this);
  r += s;
  return r;
}

TString TString::operator+(const TString& s) const {
  TString r(*this);
  r += s;
  return r;
}

TString operator+(const char* s, const TString& t) {
  TString r(s);
  r += t;
  return r;
}

TString operator+(const TString& t, std::string_view s) {
  TString r(t);
  r += s;
  return r;
}

TString operator+(const char* s, std::string_view t) {
  TString r(s);
  r += t;
  return r;
}

TString operator+(std::string_view s, const char* t) {
  TString r(s);
  r += t;
  return r;
}

TString operator+(std::string_view s, const TString& t) {
  TString r(s);
  r += t;
  return r;
}

const char* TString::operator+=(char c) {
  // A full text drops the character but still returns its C string.
  if (length_ < kMax) {
    text_[length_++] = c;
    text_[length_] = 0;
  }
  return text_;
}

const char* TString::operator+=(const char* s) {
  Append(s, static_cast<int>(strnlen(s, kMax)));
  return text_;
}

// The right-hand text counts up to its first NUL (a string constant may
// hold one), as it always has.
const char* TString::operator+=(const TString& s) {
  Append(s.text_, static_cast<int>(strnlen(s.text_, s.length_)));
  return text_;
}

const char* TString::operator+=(std::string_view s) {
  // Clamping to kMax keeps the size within an int; Append then clamps again to the room left.
  Append(s.data(), static_cast<int>(s.size() < kMax ? s.size() : kMax));
  return text_;
}

TString NumStr(std::uint16_t n) {
  // Digits fill five places from the right, enough for 65535; 407 leaves i at 2 and yields "407",
  // and the do-while gives "0" for zero.
  char buf[6] = {' ', ' ', ' ', ' ', ' ', 0};
  int i = 5;
  do {
    buf[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return TString(std::string_view(buf + i, static_cast<std::size_t>(5 - i)));
}
