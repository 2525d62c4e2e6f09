// The date and time (2Ah-2Dh), read from the machine's clock
// (run/machine/clock.h): the host's local time, or the fixed clock.  A
// date or time the program sets is the machine's for the rest of the run;
// the host's clock stays as it is.
#include "run/dos/dos.h"

namespace vktrun {
namespace {

std::int64_t Day(std::int64_t now) { return now >= 0 ? now / kNsPerDay : (now - kNsPerDay + 1) / kNsPerDay; }

void SetAl(Machine& m, std::uint8_t al) { m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | al)); }

// 2Ah: CX the year, DH the month, DL the day, AL the day of the week (0
// Sunday).
void GetDate(Machine& m) {
  std::int64_t day = Day(m.Now());
  CivilDate d = CivilFromDays(day);
  m.Set(Reg::CX, static_cast<std::uint16_t>(d.year));
  m.Set(Reg::DX, static_cast<std::uint16_t>(d.month << 8 | d.day));
  SetAl(m, static_cast<std::uint8_t>(((day % 7) + 11) % 7));  // 1970-01-01 was a Thursday
}

// 2Bh: sets the date to CX-DH-DL (1980 to 2099); AL = 0, or FFh for a date
// that does not exist, which sets nothing.
void SetDate(Machine& m) {
  int year = m.Get(Reg::CX);
  unsigned month = m.Get(Reg::DX) >> 8, dayOfMonth = m.Get(Reg::DX) & 0xFF;
  bool valid = year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && dayOfMonth >= 1 && dayOfMonth <= 31 &&
               CivilFromDays(DaysFromCivil(year, month, dayOfMonth)).day == dayOfMonth;
  if (!valid) return SetAl(m, 0xFF);
  std::int64_t now = m.Now();
  m.SetClock(DaysFromCivil(year, month, dayOfMonth) * kNsPerDay + (now - Day(now) * kNsPerDay));
  SetAl(m, 0);
}

// 2Ch: CH hours, CL minutes, DH seconds, DL hundredths.
void GetTime(Machine& m) {
  std::int64_t now = m.Now();
  std::int64_t ns = now - Day(now) * kNsPerDay;
  std::int64_t s = ns / kNsPerSecond;
  m.Set(Reg::CX, static_cast<std::uint16_t>((s / 3600) << 8 | (s / 60 % 60)));
  m.Set(Reg::DX, static_cast<std::uint16_t>((s % 60) << 8 | (ns % kNsPerSecond) / (kNsPerSecond / 100)));
}

// 2Dh: sets the time from CH, CL, DH, DL; AL = 0, or FFh for a value that
// is no time, which sets nothing.
void SetTime(Machine& m) {
  int h = m.Get(Reg::CX) >> 8, min = m.Get(Reg::CX) & 0xFF, s = m.Get(Reg::DX) >> 8, cs = m.Get(Reg::DX) & 0xFF;
  if (h > 23 || min > 59 || s > 59 || cs > 99) return SetAl(m, 0xFF);
  m.SetClock(Day(m.Now()) * kNsPerDay + (std::int64_t{h} * 3600 + min * 60 + s) * kNsPerSecond +
             std::int64_t{cs} * (kNsPerSecond / 100));
  SetAl(m, 0);
}

const ServiceRow kRows[] = {
    {0x2A, GetDate, "get date"},
    {0x2B, SetDate, "set date"},
    {0x2C, GetTime, "get time"},
    {0x2D, SetTime, "set time"},
};

}  // namespace

constinit const ServiceTable kTimeServices = kRows;

}  // namespace vktrun
