// TString: the one string type of the compiler.  A fixed-size value of at
// most 255 bytes (CP866), never allocated, copied whole, always followed by a
// NUL so that its text can be handed to C functions as it is.  Every
// concatenation keeps the leftmost 255 characters and drops the rest.
#pragma once

#include <cstdint>
#include <string_view>

class TString {
 public:
  static constexpr int kMax = 255;

  TString() { text_[0] = 0; }
  TString(const TString& o) { CopyFrom(o); }
  TString& operator=(const TString& o) {
    CopyFrom(o);
    return *this;
  }
  TString(const char* s);  // NOLINT: implicit on purpose, like the C strings it replaces
  explicit TString(char c);
  // The leftmost 255 characters of `s`.
  TString(std::string_view s);  // NOLINT: pooled texts become TStrings where one is needed

  // The characters as a NUL-terminated C string.
  const char* c_str() const { return text_; }
  const char* text() const { return text_; }
  int Length() const { return length_; }
  unsigned char operator[](int i) const { return static_cast<unsigned char>(text_[i]); }
  std::string_view view() const { return std::string_view(text_, length_); }
  bool Empty() const { return length_ == 0; }

  bool operator==(const TString& o) const;
  bool operator==(const char* s) const;

  TString operator+(char c) const;
  TString operator+(const char* s) const;
  TString operator+(const TString& s) const;
  friend TString operator+(const char* s, const TString& t);

  const char* operator+=(char c);
  const char* operator+=(const char* s);
  const char* operator+=(const TString& s);
  const char* operator+=(std::string_view s);

 private:
  // Only the characters in use and their NUL are ever written or copied.
  void CopyFrom(const TString& o) {
    length_ = o.length_;
    __builtin_memcpy(text_, o.text_, static_cast<unsigned>(length_) + 1);
  }
  void Append(const char* s, int n);

  std::uint8_t length_ = 0;
  char text_[257];
};

// Pooled texts (string views) join TStrings with the same cut.
TString operator+(const TString& t, std::string_view s);
TString operator+(const char* s, std::string_view t);
TString operator+(std::string_view s, const char* t);
TString operator+(std::string_view s, const TString& t);

// The decimal digits of an unsigned 16-bit number: no sign, no padding.
TString NumStr(std::uint16_t n);
