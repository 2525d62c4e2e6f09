// int 16h, the keyboard: the keys of the BIOS's buffer at 0040:001Eh,
// which --keys, the terminal or redirected input fill (machine/keyboard.h).
// The enhanced keyboard's functions (10h-12h) give the same words as the
// others: this keyboard has no second set of grey keys.
#include "run/bios/bios.h"
#include "run/machine/keyboard.h"

namespace vktrun {
namespace {

void SetAl(Machine& m, std::uint8_t al) {
  m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | al));
}

// 00h, 10h: the next key in AX (scan code in AH, character in AL),
// waiting for it.  A program that waits for a key after the end of its
// input would wait for ever: the run ends instead, and says so.
void ReadKey(Machine& m) {
  int key = NextKeyWord(m, true, true);
  if (key == kKeyBroken) return;
  if (key == kNoKey) {
    m.Fault(kStatusNoMoreKeys,
            "the program waits for a key (int 16h) after the end of its input, at " + m.Where() +
                " (--keys gives it keys)",
            true);
    return;
  }
  m.Set(Reg::AX, static_cast<std::uint16_t>(key));
}

// 01h, 11h: ZF clear and the next key in AX when one is there (it stays
// in the buffer), else ZF set.  Never waits.
void KeyStatus(Machine& m) {
  int key = NextKeyWord(m, false, false);
  if (key == kKeyBroken) return;
  m.SetZero(key < 0);
  if (key >= 0) m.Set(Reg::AX, static_cast<std::uint16_t>(key));
}

// 02h: the shift flags (0040:0017h) in AL; 12h: the extended ones
// (0040:0018h) in AH as well.
void ShiftFlags(Machine& m) {
  unsigned char flags = 0;
  m.ReadByte(0x417, flags);
  SetAl(m, flags);
}

void ExtendedShiftFlags(Machine& m) {
  unsigned char flags = 0, more = 0;
  m.ReadByte(0x417, flags);
  m.ReadByte(0x418, more);
  m.Set(Reg::AX, static_cast<std::uint16_t>(more << 8 | flags));
}

// 05h: puts the key CX at the buffer's end: AL = 0, or 1 when it is full.
void StoreKey(Machine& m) { SetAl(m, PutKeyWord(m, m.Get(Reg::CX)) ? 0 : 1); }

const ServiceRow kFunctions[] = {
    {0x00, ReadKey, "read a key"},
    {0x01, KeyStatus, "key status"},
    {0x02, ShiftFlags, "shift flags"},
    {0x05, StoreKey, "store a key"},
    {0x10, ReadKey, "read an enhanced key"},
    {0x11, KeyStatus, "enhanced key status"},
    {0x12, ExtendedShiftFlags, "extended shift flags"},
};

void Keyboard(Machine& m) {
  std::uint8_t ah = static_cast<std::uint8_t>(m.Get(Reg::AX) >> 8);
  if (!m.Call(kFunctions, ah)) m.Unsupported("BIOS service: int 16h function ", ah);
}

const ServiceRow kRows[] = {
    {0x16, Keyboard, "keyboard"},
};

}  // namespace

constinit const ServiceTable kKeyboardInterrupts = kRows;

}  // namespace vktrun
