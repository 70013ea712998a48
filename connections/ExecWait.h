// Starting other programs: always an argument vector through posix_spawn, never a shell line,
// so no name or path can change what runs. The program is a path, or a bare name looked up
// in PATH.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace chromlet {

// Called between the one-second waits of ExecAndWait; the gui part installs the toolkit's
// event processing. Without one, ExecAndWait only waits.
extern std::function<void()> ExecWaitIdleProc;

// Runs program with arguments (argv[0] is the program) and waits for it: the exit code, 128 +
// the signal number when a signal ended it, -1 when it cannot be started.
int ExecAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Starts program and returns at once; a detached thread reaps it. False when it cannot start.
bool ExecNoWait(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace chromlet
