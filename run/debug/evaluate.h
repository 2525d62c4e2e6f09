// The debugger's expressions: VKT's operators without side effects over
// the program's variables, computed as the compiled program computes them
// (16-bit, ints signed, pointer arithmetic by elements).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vktrun {

struct DebugValue {
  enum class Type { Int, Char, IntPtr, CharPtr };
  Type type = Type::Int;
  std::uint16_t value = 0;
  bool lvalue = false;         // it lives in memory, at `address`
  std::uint16_t address = 0;   // an offset in the data's segment
  std::uint16_t count = 0;     // an array's elements (its pointer's value is the block)
  bool pointer() const { return type == Type::IntPtr || type == Type::CharPtr; }
};

// What an expression reads: variables by name (an lvalue, with the value
// read) and bytes of the data's segment.
class ValueSource {
 public:
  virtual bool Lookup(const std::string& name, DebugValue& v) = 0;
  virtual bool ReadByte(std::uint16_t offset, std::uint8_t& byte) = 0;

 protected:
  ~ValueSource() = default;
};

struct EvalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value of `text`; throws EvalError with a message for the user.
DebugValue Evaluate(const std::string& text, ValueSource& source);

// The value read from memory at `address` as `type` (an lvalue).
DebugValue LoadValue(ValueSource& source, DebugValue::Type type, std::uint16_t address);

}  // namespace vktrun
