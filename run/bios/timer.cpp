// int 1Ah, the time of day: the BIOS tick count (00h, 01h) and the
// real-time clock's time and date (02h-05h), all read from the machine's
// clock (run/machine/clock.h).  Setting any of them sets that clock, so
// the tick count and the real-time clock never disagree.
#include "run/bios/bios.h"

namespace vktrun {
namespace {

// The BIOS counts 1800B0h ticks a day (18.2065 a second).
constexpr std::int64_t kTicksPerDay = 0x1800B0;
constexpr std::int64_t kUsPerDay = kNsPerDay / 1000;

std::int64_t Day(std::int64_t now) { return now >= 0 ? now / kNsPerDay : (now - kNsPerDay + 1) / kNsPerDay; }

// Midnight has passed since the tick count was last read or set: the
// day then.
struct TimerState : Machine::AreaState {
  explicit TimerState(Machine& m) : day(Day(m.Now())) {}
  std::int64_t day;
};

std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// A BCD byte's value, or -1 when it is none.
int FromBcd(unsigned b) {
  if ((b >> 4) > 9 || (b & 15) > 9) return -1;
  return static_cast<int>((b >> 4) * 10 + (b & 15));
}

}  // namespace

std::uint32_t TicksSinceMidnight(Machine& m) {
  std::int64_t now = m.Now();
  return static_cast<std::uint32_t>((now - Day(now) * kNsPerDay) / 1000 * kTicksPerDay / kUsPerDay);
}

namespace {

// 00h: CX:DX the ticks since midnight, AL not 0 when midnight has passed
// since the last read.
void GetTicks(Machine& m) {
  std::int64_t now = m.Now();
  TimerState& t = m.Area<TimerState>();
  std::int64_t day = Day(now);
  std::int64_t ticks = TicksSinceMidnight(m);
  m.Set(Reg::CX, static_cast<std::uint16_t>(ticks >> 16));
  m.Set(Reg::DX, static_cast<std::uint16_t>(ticks));
  m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | (day != t.day ? 1 : 0)));
  t.day = day;
  const unsigned char notPassed = 0;
  m.WriteProgramMemory(0x470, &notPassed, 1);
}

// 01h: sets the ticks since midnight to CX:DX (of today).
void SetTicks(Machine& m) {
  std::int64_t ticks = (std::int64_t{m.Get(Reg::CX)} << 16 | m.Get(Reg::DX)) % kTicksPerDay;
  std::int64_t day = Day(m.Now());
  m.SetClock(day * kNsPerDay + ticks * kUsPerDay / kTicksPerDay * 1000);
  m.Area<TimerState>().day = day;
}

// 02h: the time in BCD: CH hours, CL minutes, DH seconds, DL 0 (no
// daylight saving time); carry clear (the clock runs).
void GetTime(Machine& m) {
  std::int64_t now = m.Now();
  std::int64_t s = (now - Day(now) * kNsPerDay) / kNsPerSecond;
  m.Set(Reg::CX, static_cast<std::uint16_t>(Bcd(static_cast<unsigned>(s / 3600)) << 8 |
                                            Bcd(static_cast<unsigned>(s / 60 % 60))));
  m.Set(Reg::DX, static_cast<std::uint16_t>(Bcd(static_cast<unsigned>(s % 60)) << 8));
  m.SetCarry(false);
}

// 03h: sets the time from CH, CL, DH (BCD) at the start of that second;
// the date stays.  A value that is no time sets nothing and returns carry
// set.
void SetTime(Machine& m) {
  int h = FromBcd(m.Get(Reg::CX) >> 8), min = FromBcd(m.Get(Reg::CX) & 0xFF), s = FromBcd(m.Get(Reg::DX) >> 8);
  if (h < 0 || h > 23 || min < 0 || min > 59 || s < 0 || s > 59) {
    m.SetCarry(true);
    return;
  }
  m.SetClock(Day(m.Now()) * kNsPerDay + (std::int64_t{h} * 3600 + min * 60 + s) * kNsPerSecond);
  m.SetCarry(false);
}

// 04h: the date in BCD: CH century, CL year, DH month, DL day.
void GetDate(Machine& m) {
  CivilDate d = CivilFromDays(Day(m.Now()));
  unsigned y = static_cast<unsigned>(d.year);
  m.Set(Reg::CX, static_cast<std::uint16_t>(Bcd(y / 100 % 100) << 8 | Bcd(y % 100)));
  m.Set(Reg::DX, static_cast<std::uint16_t>(Bcd(d.month) << 8 | Bcd(d.day)));
  m.SetCarry(false);
}

// 05h: sets the date from CH, CL, DH, DL (BCD); the time of day stays.
void SetDate(Machine& m) {
  int c = FromBcd(m.Get(Reg::CX) >> 8), y = FromBcd(m.Get(Reg::CX) & 0xFF);
  int mo = FromBcd(m.Get(Reg::DX) >> 8), d = FromBcd(m.Get(Reg::DX) & 0xFF);
  if (c < 0 || y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31) {
    m.SetCarry(true);
    return;
  }
  int year = c * 100 + y;
  CivilDate check = CivilFromDays(DaysFromCivil(year, static_cast<unsigned>(mo), static_cast<unsigned>(d)));
  if (check.day != static_cast<unsigned>(d)) {  // 31 June, 29 February of a common year
    m.SetCarry(true);
    return;
  }
  std::int64_t now = m.Now();
  std::int64_t timeOfDay = now - Day(now) * kNsPerDay;
  std::int64_t day = DaysFromCivil(year, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  m.SetClock(day * kNsPerDay + timeOfDay);
  m.Area<TimerState>().day = day;
  m.SetCarry(false);
}

const ServiceRow kFunctions[] = {
    {0x00, GetTicks, "get tick count"}, {0x01, SetTicks, "set tick count"},
    {0x02, GetTime, "get real-time clock time"}, {0x03, SetTime, "set real-time clock time"},
    {0x04, GetDate, "get real-time clock date"}, {0x05, SetDate, "set real-time clock date"},
};

// int 1Ah: the function in AH goes to its row.
void TimeOfDay(Machine& m) {
  std::uint8_t ah = static_cast<std::uint8_t>(m.Get(Reg::AX) >> 8);
  if (!m.Call(kFunctions, ah)) m.Unsupported("BIOS service: int 1Ah function ", ah);
}

// int 8, the timer's tick (the machine's handler then calls int 1Ch and
// ends the interrupt): the count at 0040:006Ch follows the clock (it is
// brought up to date before every service), so that it and int 1Ah 00h
// never disagree; the byte at 0040:0070h notes that midnight has passed,
// as int 1Ah 00h's AL does.
void TimerTick(Machine& m) {
  if (Day(m.Now()) == m.Area<TimerState>().day) return;
  const unsigned char passed = 1;
  m.WriteProgramMemory(0x470, &passed, 1);
}

// int 1Ch, the hook for programs that want each tick: nothing of its own.
void UserTick(Machine&) {}

const ServiceRow kRows[] = {
    {0x08, TimerTick, "timer tick"},
    {0x1A, TimeOfDay, "time of day"},
    {0x1C, UserTick, "user timer tick"},
};

}  // namespace

constinit const ServiceTable kTimerInterrupts = kRows;

}  // namespace vktrun
