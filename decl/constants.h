// Named constants.
#pragma once

#include <cstdint>

struct TConst {
  std::uint16_t NameIndex = 0;  // the name's number in the name table
  std::uint16_t Value = 0;      // the number, or the string constant's number
  std::uint8_t IsString = 0;
};

// The constant named by name number `nameIndex`, or nullptr.
const TConst* FindConst(std::uint16_t nameIndex);

