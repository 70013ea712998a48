// The one installable message procedure through which every routine reports failures and
// notices, so engine code runs the same without an interface (console) and inside one.
// Depends on nothing but the standard library.
#pragma once

#include <string>

namespace chromlet {

using TShowMessageProc = void (*)(const std::string& text);

// Every report of the system goes through this variable. The program installs the thread-safe
// box at start-up; until then, and in tools and tests, the console procedure answers.
extern TShowMessageProc ShowMessageProc;

// The toolkit's modal message box. Core code that must show a box (not merely report) calls
// this; the gui part installs a Qt box that always shows on the main thread.
extern TShowMessageProc ShowMessage;

// Writes the text and a line break to standard output.
void ShowMessageConsole(const std::string& text);

// Passes the text to ShowMessageProc the first time this exact text is seen during the run.
void ShowMessageOnce(const std::string& text);

}  // namespace chromlet
