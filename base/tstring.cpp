#include "base/tstring.h"

#include <cstring>

TString::TString(const char* s) {
  int n = 0;
  while (n < kMax && s[n] != 0) {
    text_[n] = s[n];
    ++n;
  }
  length_ = static_cast<std::uint8_t>(n);
}

TString::TString(char c) {
  text_[0] = c;
  length_ = 1;
}

bool TString::operator==(const TString& o) const {
  return length_ == o.length_ && std::memcmp(text_, o.text_, length_) == 0;
}

bool TString::operator==(const char* s) const {
  return std::strlen(s) == length_ && std::memcmp(text_, s, length_) == 0;
}

namespace {
// Builds left + right (right read as a C string) in a buffer while the total
// stays below 256, then cuts at 255 through the C-string constructor.
TString Concat(const char* left, int leftLen, const char* right) {
  char buf[257];
  int n = 0;
  for (int i = 0; i < leftLen && n < 256; ++i) buf[n++] = left[i];
  for (int i = 0; right[i] != 0 && n < 256; ++i) buf[n++] = right[i];
  buf[n] = 0;
  return TString(buf);
}
}  // namespace

TString TString::operator+(char c) const {
  TString r(*this);
  r += c;
  return r;
}

TString TString::operator+(const char* s) const { return Concat(text_, length_, s); }

TString TString::operator+(const TString& s) const { return Concat(text_, length_, s.text_); }

TString operator+(const char* s, const TString& t) {
  return Concat(s, static_cast<int>(std::strlen(s)), t.text_);
}

const char* TString::operator+=(char c) {
  if (length_ < kMax) {
    text_[length_++] = c;
    text_[length_] = 0;
  }
  return text_;
}

const char* TString::operator+=(const char* s) {
  while (*s != 0 && length_ < kMax) text_[length_++] = *s++;
  text_[length_] = 0;
  return text_;
}

const char* TString::operator+=(const TString& s) { return *this += s.text_; }

TString NumStr(std::uint16_t n) {
  char buf[6] = {' ', ' ', ' ', ' ', ' ', 0};
  int i = 5;
  do {
    buf[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return TString(buf + i);
}
