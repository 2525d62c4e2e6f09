/*
 * Evaluates debugger expressions by recursive descent over the text. Binary climbs the precedence
 * table one level at a time, then Prefix, Postfix, StarAmp and Primary take the unary operators,
 * indexing, dereference, address-of and leaves. Names come from the ValueSource, and each
 * dereference or index reads memory through LoadValue, which yields an lvalue. Arithmetic wraps to
 * 16 bits, and malformed text throws EvalError with a message for the user.
 */
#include "run/debug/evaluate.h"

#include <cctype>

namespace vktrun {
namespace {

using Type = DebugValue::Type;

// Keeps a reference to the text rather than a copy, so the string must outlive the parser; at_ is
// the only cursor and it only moves forward.
class Parser {
 public:
  Parser(const std::string& text, ValueSource& source) : s_(text), src_(source) {}

  // Parses from the weakest level, then requires that only blanks remain, so "1 2" fails at "2"
  // instead of giving 1.
  DebugValue Whole() {
    DebugValue v = Binary(0);
    Blanks();
    if (at_ < s_.size()) throw EvalError("unexpected '" + s_.substr(at_) + "' in the expression");
    return v;
  }

 private:
  void Blanks() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  // At the end of the text the compare sees an empty rest and fails, so no operator is taken past
  // the end.
  bool Take(const std::string& op) {
    Blanks();
    if (s_.compare(at_, op.size(), op) != 0) return false;
    at_ += op.size();
    return true;
  }
  bool Peek(const std::string& op) {
    Blanks();
    return s_.compare(at_, op.size(), op) == 0;
  }

  // VKT's binary operators from the weakest: | ^ & comparisons + - * /.
  DebugValue Binary(int level) {
    // Rows are padded with null pointers, which end the candidate scan. Two-character comparisons
    // come first so "<=" is not read as "<" then "=". Level 6 is past the table and hands over to
    // the unary operators. The loop folds left: 8-2-1 is (8-2)-1 = 5.
    static const char* const kLevels[][7] = {{"|"}, {"^"}, {"&"}, {"==", "!=", "<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/"}};
    if (level == 6) return Prefix();
    DebugValue left = Binary(level + 1);
    for (;;) {
      std::string op;
      for (const char* candidate : kLevels[level]) {
        if (candidate == nullptr) break;
        if (Peek(candidate)) {
          op = candidate;
          break;
        }
      }
      if (op.empty()) return left;
      at_ += op.size();
      DebugValue right = Binary(level + 1);
      left = Apply(op, left, right);
    }
  }

  static std::int16_t Signed(std::uint16_t v) { return static_cast<std::int16_t>(v); }

  DebugValue Apply(const std::string& op, const DebugValue& a, const DebugValue& b) {
    DebugValue r;
    auto size = [](const DebugValue& p) { return p.type == Type::IntPtr ? 2 : 1; };
    if (op == "+" || op == "-") {
      // Pointer minus pointer counts elements by the left pointer's size: IntPtr values 0x0108 and
      // 0x0100 give 8/2 = 4, as an Int.
      if (a.pointer() && b.pointer() && op == "-") {
        r.value = static_cast<std::uint16_t>(Signed(static_cast<std::uint16_t>(a.value - b.value)) / size(a));
      } else if (a.pointer() || (b.pointer() && op == "+")) {
        const DebugValue& p = a.pointer() ? a : b;
        const DebugValue& n = a.pointer() ? b : a;
        r.type = p.type;
        int step = size(p) * Signed(n.value);
        r.value = static_cast<std::uint16_t>(op == "+" ? p.value + step : p.value - step);
      } else {
        r.value = static_cast<std::uint16_t>(op == "+" ? a.value + b.value : a.value - b.value);
      }
      return r;
    }
    if (op == "*") {
      // Products wrap to 16 bits, which is the same for signed and unsigned operands: 300*300 =
      // 90000 gives 0x5F90.
      r.value = static_cast<std::uint16_t>(a.value * b.value);
    } else if (op == "/") {
      if (b.value == 0) throw EvalError("division by zero");
      // Division is signed and truncates toward zero: 0xFFF9 / 2 is -7/2 = -3, stored as 0xFFFD.
      int q = Signed(a.value) / Signed(b.value);
      r.value = static_cast<std::uint16_t>(q);
    } else if (op == "|") {
      r.value = a.value | b.value;
    } else if (op == "^") {
      r.value = a.value ^ b.value;
    } else if (op == "&") {
      r.value = a.value & b.value;
    } else {
      // A comparison with a pointer is unsigned, of ints signed.
      bool unsignedCompare = a.pointer() || b.pointer();
      int x = unsignedCompare ? a.value : Signed(a.value), y = unsignedCompare ? b.value : Signed(b.value);
      // Comparisons give Int 1 or 0; 0xFFFF < 1 holds between ints (-1 < 1) but not when either
      // side is a pointer.
      bool t = op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == ">" ? x > y : op == "<=" ? x <= y : x >= y;
      r.value = t ? 1 : 0;
    }
    return r;
  }

  // - ~ !! ! apply to an indexed operand.
  DebugValue Prefix() {
    // "!!" is tried before "!" so it is taken as one operator; both give Int 0 or 1 and drop the
    // operand's type.
    if (Take("!!")) {
      DebugValue v = Prefix();
      return Int(v.value != 0);
    }
    if (Take("!")) {
      DebugValue v = Prefix();
      return Int(v.value == 0);
    }
    if (Take("~")) return Int(static_cast<std::uint16_t>(~Prefix().value));
    // Checked before the single minus, so "--x" is refused instead of parsing as two negations.
    if (Peek("--") || Peek("++")) throw EvalError("an expression here cannot change the program's variables");
    // Negation and ~ wrap to 16 bits and give a plain Int: -1 gives 0xFFFF.
    if (Take("-")) return Int(static_cast<std::uint16_t>(-Prefix().value));
    return Postfix();
  }

  static DebugValue Int(std::uint16_t v) {
    DebugValue r;
    r.value = v;
    return r;
  }

  // a[i], where * and & bind tighter than the indexing.
  DebugValue Postfix() {
    // Indexes chain, but an element is an Int or Char lvalue, not a pointer, so a second index
    // throws. iptr(0x100)[2] reads the word at 0x104.
    DebugValue v = StarAmp();
    while (Take("[")) {
      DebugValue i = Binary(0);
      if (!Take("]")) throw EvalError("missing ']'");
      if (!v.pointer()) throw EvalError("only a pointer or an array can be indexed");
      int step = (v.type == Type::IntPtr ? 2 : 1) * Signed(i.value);
      v = LoadValue(src_, v.type == Type::IntPtr ? Type::Int : Type::Char, static_cast<std::uint16_t>(v.value + step));
    }
    return v;
  }

  DebugValue StarAmp() {
    // "*" reads an lvalue of the element type. "&" gives the lvalue's address as a pointer: a Char
    // or CharPtr operand gives CharPtr, any other IntPtr.
    if (Take("*")) {
      DebugValue p = StarAmp();
      if (!p.pointer()) throw EvalError("'*' needs a pointer");
      return LoadValue(src_, p.type == Type::IntPtr ? Type::Int : Type::Char, p.value);
    }
    if (Take("&")) {
      DebugValue x = StarAmp();
      if (!x.lvalue) throw EvalError("'&' needs a variable");
      DebugValue r;
      r.type = x.type == Type::Char || x.type == Type::CharPtr ? Type::CharPtr : Type::IntPtr;
      r.value = x.address;
      return r;
    }
    return Primary();
  }

  DebugValue Primary() {
    Blanks();
    if (at_ >= s_.size()) throw EvalError("an expression is missing");
    char c = s_[at_];
    if (Take("(")) {
      DebugValue v = Binary(0);
      if (!Take(")")) throw EvalError("missing ')'");
      return v;
    }
    if (c == '\'') {
      // A character constant is exactly quote, one character, quote, with no escapes: 'A' gives
      // Int 65.
      if (at_ + 2 < s_.size() && s_[at_ + 2] == '\'') {
        DebugValue v = Int(static_cast<unsigned char>(s_[at_ + 1]));
        at_ += 3;
        return v;
      }
      throw EvalError("a character constant is one character between quotes");
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return Number();
    if (c == '$') {
      // The debugger's own names: $N, $, $$ (print's values), $ax (a register).
      std::size_t start = at_++;
      // "$$" stops after the second dollar sign; otherwise letters and digits follow, so "$" alone
      // is the name "$" and $12 is "$12". The source decides which of these exist.
      if (at_ < s_.size() && s_[at_] == '$') ++at_;
      else
        while (at_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[at_]))) ++at_;
      std::string name = s_.substr(start, at_ - start);
      DebugValue v;
      if (!src_.Lookup(name, v)) throw EvalError("no value '" + name + "' here");
      return v;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t start = at_;
      while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) ++at_;
      std::string name = s_.substr(start, at_ - start);
      // iptr(...) and cptr(...) retype a value as a non-lvalue pointer; without a following
      // parenthesis these names are looked up as variables.
      if ((name == "iptr" || name == "cptr") && Take("(")) {
        DebugValue v = Binary(0);
        if (!Take(")")) throw EvalError("missing ')'");
        DebugValue r;
        r.type = name == "iptr" ? Type::IntPtr : Type::CharPtr;
        r.value = v.value;
        return r;
      }
      DebugValue v;
      if (!src_.Lookup(name, v)) throw EvalError("no variable '" + name + "' here");
      return v;
    }
    throw EvalError("unexpected '" + s_.substr(at_) + "' in the expression");
  }

  // Decimal, 0x hexadecimal, 0 octal, or hexadecimal with h after it.
  DebugValue Number() {
    std::size_t start = at_;
    while (at_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[at_]))) ++at_;
    std::string t = s_.substr(start, at_ - start);
    int base = 10;
    std::string digits = t;
    // The h suffix is checked before the octal prefix, so 0ffh is hexadecimal 255 while 0ff fails
    // as octal.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      base = 16;
      digits = t.substr(2);
    } else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) {
      base = 16;
      digits = t.substr(0, t.size() - 1);
    } else if (t.size() > 1 && t[0] == '0') {
      base = 8;
    }
    unsigned long n = 0;
    for (char d : digits) {
      // A non-digit that is not a hex letter maps to 99, above every base, so it throws. The bound
      // check after each digit stops overflow: 0xFFFF passes, 65536 fails.
      int x = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
              : std::isxdigit(static_cast<unsigned char>(d)) ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                                                              : 99;
      if (x >= base) throw EvalError("bad number '" + t + "'");
      n = n * static_cast<unsigned>(base) + static_cast<unsigned>(x);
      if (n > 0xFFFF) throw EvalError("the number " + t + " does not fit in 16 bits");
    }
    return Int(static_cast<std::uint16_t>(n));
  }

  const std::string& s_;
  ValueSource& src_;
  std::size_t at_ = 0;
};

}  // namespace

DebugValue LoadValue(ValueSource& source, DebugValue::Type type, std::uint16_t address) {
  DebugValue v;
  v.type = type;
  v.lvalue = true;
  v.address = address;
  std::uint8_t lo = 0, hi = 0;
  // Char reads one byte and leaves the high byte zero, so chars load unsigned (0..255). Pointers
  // and ints read two bytes, low first, and the second offset wraps from 0xFFFF to 0.
  bool word = type != Type::Char;
  if (!source.ReadByte(address, lo) || (word && !source.ReadByte(static_cast<std::uint16_t>(address + 1), hi)))
    throw EvalError("cannot read memory at " + std::to_string(address));
  v.value = static_cast<std::uint16_t>(lo | (hi << 8));
  return v;
}

DebugValue Evaluate(const std::string& text, ValueSource& source) { return Parser(text, source).Whole(); }

}  // namespace vktrun
