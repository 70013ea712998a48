// Runs tests/support/plugin_peer.py as the host plug-in: one command line in, one reply line
// out, each reply awaited at most a few seconds. Ended by its PID.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// Passed to posix_spawn below, so the child inherits the environment of the test process.
extern char** environ;

namespace chromlet::testing {

class PluginPeer {
 public:
  PluginPeer() {
    int in[2], out[2];
    // On failure pid_ and both stored ends stay -1: Running() is false and the destructor skips
    // each of its steps.
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep the parent's ends. Holding the write end of its own input, it would
    // never see end of file there.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string python = "/usr/bin/python3";
    std::string script = std::string(CHROMLET_TEST_DATA) + "/../support/plugin_peer.py";
    char* argv[] = {python.data(), script.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    // The parent then drops its copies of the child's ends. While it held out[1], read() could not
    // report end of file, and Ask() would run into its time limit instead of returning "peer
    // ended".
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
  }
  ~PluginPeer() {
    if (toPeer_ >= 0) {
      const std::string quit = "quit\n";
      (void)!::write(toPeer_, quit.data(), quit.size());
      ::close(toPeer_);
    }
    if (pid_ > 0) {
      // Lets the peer unlink its segments; killed when it does not end in time.
      for (int i = 0; i < 300; ++i) {
        int status = 0;
        // WNOHANG gives 0 while the child runs and its PID once it is reaped. Setting pid_ to -1
        // then keeps the kill below from hitting a reused PID. The loop waits about 3 s, 300 times
        // 10 ms.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        ::usleep(10000);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
      }
    }
    if (fromPeer_ >= 0) ::close(fromPeer_);
  }
  PluginPeer(const PluginPeer&) = delete;
  PluginPeer& operator=(const PluginPeer&) = delete;

  bool Running() const { return pid_ > 0; }

  // The reply line, "timeout" when none came in time.
  std::string Ask(const std::string& command, int timeoutMs = 10000) {
    const std::string line = command + "\n";
    if (::write(toPeer_, line.data(), line.size()) != ssize_t(line.size())) return "write failed";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Looks at buffered text before reading, since one read may bring more than a line: from
      // "ok\nnext" this returns "ok" and keeps "next" for later.
      if (const size_t eol = pending_.find('\n'); eol != std::string::npos) {
        std::string reply = pending_.substr(0, eol);
        pending_.erase(0, eol + 1);
        return reply;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return "timeout";
      pollfd p{fromPeer_, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) continue;
      char chunk[65536];
      const ssize_t got = ::read(fromPeer_, chunk, sizeof chunk);
      if (got <= 0) return "peer ended";
      pending_.append(chunk, size_t(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
  std::string pending_;
};

}  // namespace chromlet::testing
