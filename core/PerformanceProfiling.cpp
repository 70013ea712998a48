/*
 * Keeps two stopwatches as atomic start times; every measurement goes through ElapsedMs, which
 * also restarts its stopwatch, so successive readings are laps and not a running total.
 */
#include "core/PerformanceProfiling.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace chromlet {

std::atomic<int32_t> TimerLastLapMs{0};

namespace {
using Clock = std::chrono::steady_clock;
std::atomic<int64_t> gStart1{0};  // nanoseconds of Clock
std::atomic<int64_t> gStart2{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int32_t ElapsedMs(std::atomic<int64_t>& start) {
  const int64_t now = NowNs();
  // The exchange reads the old start and sets the new one in one step, so no time is lost between
  // laps.
  const int64_t before = start.exchange(now);
  // Halves round to even by default: 2,500,000 ns gives 2.
  const double ms = std::nearbyint(static_cast<double>(now - before) / 1e6);
  if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms);
}
}  // namespace

void TimerStart() { gStart1 = NowNs(); }
void TimerLap() { TimerLastLapMs = ElapsedMs(gStart1); }
int32_t TimerElapsedMs() {
  TimerLap();
  return TimerLastLapMs;
}
void Timer2Start() { gStart2 = NowNs(); }
int32_t Timer2ElapsedMs() { return ElapsedMs(gStart2); }

}  // namespace chromlet
