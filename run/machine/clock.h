// The machine's clock: the date and time the program sees.  It is the
// host's local time, or with a fixed clock (--fixed-clock) a fixed start
// that advances with the instructions executed, so that a run that reads
// the time is the same every time.  The BIOS's tick count, its real-time
// clock and the timer's counters (ports.cpp) all read it.
#pragma once

#include <cstdint>

namespace vktrun {

// Nanoseconds per executed instruction on the fixed clock: a machine of
// one million instructions per second (an 8088 at 4.77 MHz did about a
// third of that, a 286 a little more).
constexpr std::int64_t kNsPerInstruction = 1000;
constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::int64_t kNsPerDay = 86400 * kNsPerSecond;

// Days since 1970-01-01 of a date of the Gregorian calendar, and back.
constexpr std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  std::int64_t y = month <= 2 ? year - 1 : year;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
struct CivilDate {
  int year;
  unsigned month, day;
};
constexpr CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// Where the fixed clock starts: 1994-06-15 12:00:00.
constexpr std::int64_t kFixedClockStart = (DaysFromCivil(1994, 6, 15) * 86400 + 12 * 3600) * kNsPerSecond;

class Clock {
 public:
  explicit Clock(bool fixed);
  // Local time as nanoseconds since 1970-01-01 00:00 (no time zone: the
  // date and time on the machine's clock) after `instructions`.
  std::int64_t Now(std::uint64_t instructions) const;
  // Sets the clock (int 1Ah 01h, 03h, 05h): from now on it reads `now`
  // plus the time that passes.
  void Set(std::int64_t now, std::uint64_t instructions) { offset_ += now - Now(instructions); }

 private:
  bool fixed_;
  std::int64_t zone_ = 0;    // host: seconds east of UTC, in ns
  std::int64_t offset_ = 0;  // what the program set, against the source
};

}  // namespace vktrun
