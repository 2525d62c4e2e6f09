// What the machine knows when a program faults: the build's line map names
// the place in the source from it, without knowing the machine itself.
#pragma once

#include <cstdint>
#include <functional>

namespace vktrun {

struct FaultSite {
  std::uint16_t ip = 0;  // an address inside the instruction that faulted
  std::uint16_t sp = 0;
  // Reads one byte of the program's code segment (CS); false where nothing is mapped.
  std::function<bool(std::uint16_t offset, std::uint8_t& byte)> readByte;
  // The same for the stack's segment (SS; the code's in the .COM form).
  std::function<bool(std::uint16_t offset, std::uint8_t& byte)> readStackByte;
};

}  // namespace vktrun
