// The host's clock or the fixed one (clock.h).
#include "run/machine/clock.h"

#include <time.h>

namespace vktrun {

// The zone's offset is taken once: a change of daylight saving time during
// a run does not make the program's clock jump.
Clock::Clock(bool fixed) : fixed_(fixed) {
  if (fixed_) return;
  time_t t = time(nullptr);
  struct tm local {};
  if (localtime_r(&t, &local) != nullptr) zone_ = std::int64_t{local.tm_gmtoff} * kNsPerSecond;
}

std::int64_t Clock::Now(std::uint64_t instructions) const {
  if (fixed_) return kFixedClockStart + static_cast<std::int64_t>(instructions) * kNsPerInstruction + offset_;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec + zone_ + offset_;
}

}  // namespace vktrun
