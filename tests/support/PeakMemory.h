// Resident memory of this process as /proc/self/status tells it, for the hostile-file tests and
// benchmarks that bound what a loader may take.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace chromlet::testing {

// Kilobytes of a /proc/self/status line ("VmHWM", "VmRSS"), -1 when absent.
inline long StatusKB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(std::string(key) + ":", 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  return -1;
}

// Runs f and returns the growth of resident memory at its peak meanwhile, in MB; -1 when the
// kernel cannot reset the peak (f runs all the same).
template <class F>
double PeakGrowthMB(F&& f) {
  bool reset = false;
  {
    std::ofstream clear("/proc/self/clear_refs");
    reset = static_cast<bool>(clear << "5");
  }
  const long before = StatusKB("VmRSS");
  f();
  return reset ? double(StatusKB("VmHWM") - before) / 1024.0 : -1;
}

}  // namespace chromlet::testing
