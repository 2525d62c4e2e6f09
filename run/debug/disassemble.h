// The debugger's view of machine code: 16-bit x86 instructions decoded by
// capstone, in Intel syntax.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vktrun {

struct Instruction {
  std::uint16_t address = 0;  // offset in the code's segment
  std::uint8_t size = 0;
  std::string text;           // "mov ax, word ptr [bp - 2]"
  bool call = false;          // a call: nexti goes over it
};

// Decodes the instructions in `bytes`, the code from offset `address` on,
// at most `count` of them (0: as many as the bytes hold).  A byte that
// begins no instruction ends the list there.
std::vector<Instruction> Disassemble(const std::vector<std::uint8_t>& bytes, std::uint16_t address,
                                     std::size_t count = 0);

}  // namespace vktrun
