// The BIOS data area at 0040:0000 as the BIOS of a PC with a colour text
// display and 640 KB leaves it for DOS: the equipment word, the memory
// size, the keyboard buffer (empty), video mode 3 with 80 columns and 25
// rows on page 0, the cursor at the top left, and the tick count, which is brought up to date before every interrupt the
// machine serves.
#include "run/bios/bios.h"

namespace vktrun {
namespace {

constexpr std::uint64_t kData = 0x400;
constexpr std::uint64_t kTicks = kData + 0x6C;
constexpr std::uint64_t kScreen = 0xB8000;

void Byte(Machine& m, std::uint64_t offset, unsigned char value) { m.WriteProgramMemory(kData + offset, &value, 1); }

// 1 573 040 ticks (1800B0h) make a day.
void UpdateTicks(Machine& m) {
  std::uint32_t ticks = TicksSinceMidnight(m);
  m.SetWord(kTicks, static_cast<std::uint16_t>(ticks));
  m.SetWord(kTicks + 2, static_cast<std::uint16_t>(ticks >> 16));
}

}  // namespace

void FillBiosData(Machine& m) {
  // No serial or printer port (their words stay 0), as int 11h says.
  m.SetWord(kData + 0x10, kEquipmentWord);
  m.SetWord(kData + 0x13, kMemoryKb);
  // The keyboard buffer from 1Eh to 3Eh, empty: head = tail.
  m.SetWord(kData + 0x1A, 0x1E);
  m.SetWord(kData + 0x1C, 0x1E);
  m.SetWord(kData + 0x80, 0x1E);
  m.SetWord(kData + 0x82, 0x3E);
  Byte(m, 0x49, 3);                // video mode
  m.SetWord(kData + 0x4A, 80);     // columns
  m.SetWord(kData + 0x4C, 0x1000); // bytes of a page, as a VGA counts them
  m.SetWord(kData + 0x4E, 0);      // the page's start
  for (int page = 0; page < 8; ++page) m.SetWord(kData + 0x50 + 2 * page, 0);  // cursor: row, column
  m.SetWord(kData + 0x60, 0x0607); // cursor shape
  Byte(m, 0x62, 0);                // page shown
  m.SetWord(kData + 0x63, 0x3D4);  // the display controller's port
  Byte(m, 0x65, 0x29);
  Byte(m, 0x66, 0x30);
  Byte(m, 0x84, 24);               // rows - 1
  m.SetWord(kData + 0x85, 16);     // character height
  UpdateTicks(m);
  m.BeforeServices(UpdateTicks);

  // The screen: blanks, light grey on black.
  for (std::uint64_t at = kScreen; at < kScreen + 4000; at += 2) m.SetWord(at, 0x0720);

  // The end of the ROM: the date of the BIOS and the model byte of an AT.
  static const unsigned char kRomEnd[] = "01/01/92\0\xFC";
  std::uint64_t end = 0xFFFF5;
  m.WriteProgramMemory(end, kRomEnd, 10);
}

}  // namespace vktrun
