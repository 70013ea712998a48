// The debug switch and the debug log: one line per call in <TEMP>/<program>_debug.log,
// time-stamped, marked with the calling thread's kind and indented by a shared nesting level.
// While the switch is on, the translation call logs its lookups to <TEMP>/dgettext.log.
// Engine only: no toolkit.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace chromlet {

// On when one of the first three command-line arguments names a file "DEBUG" or "DEBUG.TXT".
extern std::atomic<bool> DebugMode;

// Callers test DebugMode before building their text, so logging costs nothing when off.
// Delta > 0 opens a nesting level after the line, Delta < 0 closes one before it.
void DebugLogAdd(const std::string& text, int delta = 0);

// The program name without its blanks; part of the log file's name.
void SetDebugLogProgramName(const std::string& name);

// Switches DebugMode on from parameters 1..3 of the command line; never switches it off.
void InitDebugModeFromCommandLine();
// The same test on a given parameter list (parameter 0 is the program).
bool CommandLineAsksForDebug(const std::vector<std::string>& params);

// The full name of the debug log for the current program name and TEMP folder.
std::string DebugLogFileName();

// "dgettext.log" in the TEMP folder: while DebugMode is on, the translation call (platform/
// Translation) appends a time-stamped line there for every lookup and language switch.
std::string TranslationLogFileName();

// The shared nesting level (tests and diagnostics).
int DebugLogNestingLevel();
void ResetDebugLogNestingLevel();

}  // namespace chromlet
