// The I/O ports a program finds on a PC: the timer (PIT 8253/8254, ports
// 40h-43h) whose counters move with the clock, port 61h (speaker gate,
// refresh toggle, channel 2's output), the CGA/VGA status port 3DAh whose
// retrace bits come and go so that a wait for the retrace ends, and the
// interrupt controller (PIC, 20h/21h), which takes end-of-interrupt
// commands and keeps its mask.  Every other port reads FFh, as a port with
// nothing behind it does, and takes what is written without effect.
#include <unicorn/unicorn.h>

#include "run/machine/machine.h"

namespace vktrun {
namespace {

constexpr std::int64_t kPitHz = 1193182;
// The CRT: 70 frames a second with the vertical retrace at the end of each;
// lines of 31.78 us with the horizontal blank in their last quarter.
constexpr std::int64_t kFrameNs = kNsPerSecond / 70;
constexpr std::int64_t kRetraceNs = kFrameNs / 20;
constexpr std::int64_t kLineNs = 31778;
// Port 61h bit 4 flips with each memory refresh cycle (15.085 us).
constexpr std::int64_t kRefreshNs = 15085;

struct PitChannel {
  std::uint32_t reload = 0x10000;  // 0 written means 65536
  std::uint8_t mode = 3, access = 3;
  std::int64_t start = 0;  // when the count was loaded
  std::uint16_t latch = 0;
  bool latched = false;
  std::uint8_t status = 0;
  bool statusLatched = false;
  bool readHigh = false, writeHigh = false;  // the lo/hi flip-flops
  std::uint8_t low = 0;                     // the low byte written first
  std::int64_t delivered = 0;               // channel 0: ticks reported
};

struct Ports : Machine::AreaState {
  explicit Ports(Machine& m) {
    std::int64_t now = m.Now();
    for (PitChannel& c : pit) c.start = now;
    pit[1].reload = 18;  // memory refresh, as the BIOS sets it
    pit[1].mode = 2;
  }
  PitChannel pit[3];
  std::uint8_t port61 = 0;
  // As a PC's BIOS leaves it: the timer, keyboard, cascade and diskette
  // lines open; the serial and parallel ports' and IRQ 5 masked.
  std::uint8_t picMask = 0xB8;
  bool timerInService = false;  // interrupt 8 taken, its end not yet sent
};

// PIT input clocks since the channel's count was loaded.
std::int64_t Elapsed(const PitChannel& c, std::int64_t now) {
  if (now <= c.start) return 0;
  return static_cast<std::int64_t>(static_cast<__int128>(now - c.start) * kPitHz / kNsPerSecond);
}

// The count as it reads: mode 2 counts from the reload value down to 1 and
// reloads, mode 3 (square wave) by twos, twice per period; the one-shot
// modes count on through 0 from FFFFh.
std::uint16_t Count(const PitChannel& c, std::int64_t now) {
  std::int64_t e = Elapsed(c, now);
  std::int64_t r = c.reload;
  switch (c.mode) {
    case 2: return static_cast<std::uint16_t>(r - e % r);
    case 3: return static_cast<std::uint16_t>((r - (2 * e) % r) & ~std::int64_t{1});
    default: return static_cast<std::uint16_t>(r - e);
  }
}

bool Output(const PitChannel& c, std::int64_t now) {
  std::int64_t e = Elapsed(c, now);
  if (c.mode == 3) return e % c.reload < c.reload / 2 + (c.reload & 1);
  if (c.mode == 2) return e % c.reload != c.reload - 1;
  return e >= c.reload;
}

std::uint8_t ReadPit(PitChannel& c, std::int64_t now) {
  if (c.statusLatched) {
    c.statusLatched = false;
    return c.status;
  }
  std::uint16_t v = c.latched ? c.latch : Count(c, now);
  std::uint8_t byte;
  if (c.access == 1) {
    byte = static_cast<std::uint8_t>(v);
  } else if (c.access == 2) {
    byte = static_cast<std::uint8_t>(v >> 8);
  } else {
    byte = static_cast<std::uint8_t>(c.readHigh ? v >> 8 : v);
    c.readHigh = !c.readHigh;
    if (c.readHigh) return byte;  // the latch holds until its high byte is read
  }
  c.latched = false;
  return byte;
}

void Load(PitChannel& c, std::uint32_t value, std::int64_t now) {
  c.reload = value == 0 ? 0x10000 : value;
  c.start = now;
  c.delivered = 0;
}

void WritePit(PitChannel& c, std::uint8_t value, std::int64_t now) {
  if (c.access == 1) {
    Load(c, value, now);
  } else if (c.access == 2) {
    Load(c, std::uint32_t{value} << 8, now);
  } else if (!c.writeHigh) {
    c.low = value;
    c.writeHigh = true;
  } else {
    c.writeHigh = false;
    Load(c, c.low | (std::uint32_t{value} << 8), now);
  }
}

void LatchCount(PitChannel& c, std::int64_t now) {
  if (c.latched) return;  // a second latch before the read keeps the first
  c.latch = Count(c, now);
  c.latched = true;
}

// 43h: the mode/command register.  Channel 3 is the 8254's read-back
// command (counts and status of the channels it names).
void Command(Ports& p, std::uint8_t value, std::int64_t now) {
  unsigned channel = value >> 6;
  if (channel == 3) {
    for (unsigned i = 0; i < 3; ++i) {
      if (!(value & (2u << i))) continue;
      PitChannel& c = p.pit[i];
      if (!(value & 0x10) && !c.statusLatched) {
        c.status = static_cast<std::uint8_t>((Output(c, now) ? 0x80 : 0) | (c.access << 4) | (c.mode << 1));
        c.statusLatched = true;
      }
      if (!(value & 0x20)) LatchCount(c, now);
    }
    return;
  }
  PitChannel& c = p.pit[channel];
  unsigned access = (value >> 4) & 3;
  if (access == 0) {
    LatchCount(c, now);
    return;
  }
  c.access = static_cast<std::uint8_t>(access);
  unsigned mode = (value >> 1) & 7;
  c.mode = static_cast<std::uint8_t>(mode > 5 ? mode - 4 : mode);  // 6, 7: 2, 3
  c.readHigh = c.writeHigh = false;
  c.latched = c.statusLatched = false;
}

std::uint8_t ReadPort(Ports& p, std::uint16_t port, std::int64_t now) {
  switch (port) {
    case 0x40:
    case 0x41:
    case 0x42: return ReadPit(p.pit[port - 0x40], now);
    case 0x61: {
      PitChannel& speaker = p.pit[2];
      bool out2 = (p.port61 & 1) ? Output(speaker, now) : true;
      return static_cast<std::uint8_t>((p.port61 & 0x0F) | ((now / kRefreshNs) & 1 ? 0x10 : 0) | (out2 ? 0x20 : 0));
    }
    case 0x3DA: {
      bool vertical = now % kFrameNs >= kFrameNs - kRetraceNs;
      bool blank = vertical || now % kLineNs >= kLineNs * 3 / 4;
      return static_cast<std::uint8_t>((vertical ? 0x08 : 0) | (blank ? 0x01 : 0));
    }
    case 0x20: return 0;  // nothing requested (IRR), nothing in service (ISR)
    case 0x21: return p.picMask;
    default: return 0xFF;
  }
}

void WritePort(Ports& p, std::uint16_t port, std::uint8_t value, std::int64_t now) {
  switch (port) {
    case 0x40:
    case 0x41:
    case 0x42: WritePit(p.pit[port - 0x40], value, now); break;
    case 0x43: Command(p, value, now); break;
    case 0x61: p.port61 = value; break;
    case 0x20:
      // An end of interrupt (OCW2: the non-specific one, or the specific
      // one of IRQ 0) ends the timer's service; OCW3 chooses between two
      // registers that both read 0; the initialization words leave the
      // PC's setting as it is.
      if (value == 0x20 || value == 0x60) p.timerInService = false;
      break;
    case 0x21: p.picMask = value; break;
    default: break;
  }
}

}  // namespace

void Machine::StartPorts() {
  Area<Ports>();
  uc_hook in, out;
  uc_hook_add(uc_, &in, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN);
  uc_hook_add(uc_, &out, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0, UC_X86_INS_OUT);
}

// A word goes to the port and the one after it, low byte first, as on
// the PC's 8-bit bus.
std::uint32_t Machine::OnIn(uc_struct*, std::uint32_t port, int size, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  Ports& p = m.Area<Ports>();
  std::int64_t now = m.Now();
  std::uint32_t value = ReadPort(p, static_cast<std::uint16_t>(port), now);
  if (size == 2) value |= std::uint32_t{ReadPort(p, static_cast<std::uint16_t>(port + 1), now)} << 8;
  return value;
}

void Machine::OnOut(uc_struct*, std::uint32_t port, int size, std::uint32_t value, void* user) {
  Machine& m = *static_cast<Machine*>(user);
  Ports& p = m.Area<Ports>();
  std::int64_t now = m.Now();
  WritePort(p, static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value), now);
  if (size == 2) WritePort(p, static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8), now);
}

bool Machine::TimerInService() { return Area<Ports>().timerInService; }
void Machine::SetTimerInService(bool inService) { Area<Ports>().timerInService = inService; }

bool Machine::TimerTickDue() {
  Ports& p = Area<Ports>();
  if (p.picMask & 1) return false;
  PitChannel& c = p.pit[0];
  std::int64_t ticks = Elapsed(c, Now()) / c.reload;
  if (ticks <= c.delivered) return false;
  c.delivered = ticks;
  return true;
}

}  // namespace vktrun
