// Two millisecond stopwatches for the debug log. They read a monotonic clock, so a
// measurement never goes negative (across midnight or a clock change).
#pragma once

#include <atomic>
#include <cstdint>

namespace chromlet {

// Milliseconds measured by the last lap of stopwatch 1.
extern std::atomic<int32_t> TimerLastLapMs;

void TimerStart();
void TimerLap();  // measures into TimerLastLapMs and restarts stopwatch 1
int32_t TimerElapsedMs();
void Timer2Start();
int32_t Timer2ElapsedMs();  // since the start or the last measurement; restarts stopwatch 2

}  // namespace chromlet
