// The debug switch and the debug log: one line per call in <TEMP>/<program>_debug.log,
// time-stamped, marked with the calling thread's kind and indented by a shared nesting level.
#pragma once

#include <atomic>
#include <string>

namespace chromlet {

// On when one of the first three command-line arguments names a file "DEBUG" or "DEBUG.TXT".
extern std::atomic<bool> DebugMode;

// Callers test DebugMode before building their text, so logging costs nothing when off.
void DebugLogAdd(const std::string& text, int delta = 0);

}  // namespace chromlet
