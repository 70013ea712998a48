/*
 * Starts programs with posix_spawn and collects their exit status. ExecAndWait waits in rounds of
 * up to one second through WaitRound and calls ExecWaitIdleProc between them; ExecNoWait leaves
 * the waiting to a detached thread. Both begin with Spawn, and a status of -1 stands for a wait
 * that failed.
 */
#include "connections/ExecWait.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace chromlet {

std::function<void()> ExecWaitIdleProc;

namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty()) return -1;
  std::vector<std::string> args;
  args.reserve(arguments.size() + 1);
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive and unchanged until the spawn call
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // A name without "/" is looked up in PATH; a path is taken as it is.
  const bool bare = program.find('/') == std::string::npos;
  const int rc = bare ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  return rc == 0 ? pid : -1;
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by signal 9 gives 137, the way shells report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits up to timeoutMs for the child; true with its status once it ended.
bool WaitRound(pid_t pid, int pidfd, int timeoutMs, int& status) {
  if (pidfd >= 0) {
    // The pidfd becomes readable when the child ends, so poll returns early then. waitpid is still
    // needed to fetch the status and reap the child.
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got < 0 && errno != EINTR) status = -1;
    return got == pid || status == -1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) {
      status = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int ExecAndWait(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t pid = Spawn(program, arguments);
  if (pid < 0) return -1;
#ifdef SYS_pidfd_open
  // When the kernel refuses the call the result is -1, and WaitRound falls back to asking every 10
  // ms.
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
#else
  const int pidfd = -1;
#endif
  int status = 0;
  while (!WaitRound(pid, pidfd, 1000, status)) {
    if (ExecWaitIdleProc)
      ExecWaitIdleProc();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (pidfd >= 0) ::close(pidfd);
  return status == -1 ? -1 : ExitCode(status);
}

bool ExecNoWait(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t pid = Spawn(program, arguments);
  if (pid < 0) return false;
  try {
    std::thread([pid] {
      int status = 0;
      // Repeated when a signal interrupts the wait, as the child would otherwise stay unreaped.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread: the child is reaped when the program ends.
  }
  return true;
}

}  // namespace chromlet
