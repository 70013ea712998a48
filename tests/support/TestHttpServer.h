// Test servers for the HTTP client tests: tests/support/http_test_server.py on 127.0.0.1 and
// a free port, answering from a list of replies and logging every request; ended by its PID.
// Also a self-signed certificate for 127.0.0.1 (openssl) and a port nothing listens on.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/core/TempFolder.h"

// The constructor writes the replies into its own temporary folder, spawns the Python script and
// waits for a port number to appear in a file there; the request log is later read from the same
// folder, so files carry the data both ways. Running() has to be true before Port(), Url() or the
// log mean anything. The destructor ends and reaps the child before the folder member goes. The
// free functions help tests to read logged requests, handle Base64 text and provoke refused or TLS
// connections.
extern char** environ;

namespace chromlet::testing {

struct TTestServerOptions {
  int Requests = 1000;   // exits after this many
  double Seconds = 60;   // or after this long
  std::string CertFile;  // TLS when set
  // Passed on only together with CertFile; alone it has no effect.
  std::string KeyFile;
};

class TestHttpServer {
 public:
  using TOptions = TTestServerOptions;

  explicit TestHttpServer(const nlohmann::json& replies) : TestHttpServer(replies, TOptions()) {}
  // A failed spawn or a port that never appears is not reported here: it leaves Running() false,
  // which the caller checks. The wait blocks for at most 1000 polls of 10 ms, about ten seconds.
  TestHttpServer(const nlohmann::json& replies, const TOptions& options) {
    std::ofstream(folder_.File("replies.json")) << replies.dump();
    const std::string script = std::string(CHROMLET_TEST_DATA) + "/../support/http_test_server.py";
    std::vector<std::string> args = {"/usr/bin/python3", script,
                                     "--replies", folder_.File("replies.json"),
                                     "--log", folder_.File("log.jsonl"),
                                     "--port-file", folder_.File("port"),
                                     "--requests", std::to_string(options.Requests),
                                     "--seconds", std::to_string(options.Seconds)};
    if (!options.CertFile.empty()) {
      tls_ = true;
      args.insert(args.end(), {"--cert", options.CertFile, "--key", options.KeyFile});
    }
    // The pointers lead into the strings of args, so args must not change until posix_spawn
    // returns. The null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      // The pid is unspecified after a failed spawn; -1 keeps the destructor from signalling some
      // other process.
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(folder_.File("port"));
      // A file that is absent or still empty fails the extraction, and 0 keeps the loop polling.
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~TestHttpServer() {
    // The guard matters: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      // Waiting reaps the child, so no zombie stays and it no longer uses the folder when that is
      // removed.
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  bool Running() const { return pid_ > 0 && port_ > 0; }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  // The requests logged so far, in arrival order.
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> out;
    // The whole log is read again on each call; with no file yet the list is empty.
    std::ifstream in(folder_.File("log.jsonl"));
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }
  bool WaitForRequests(size_t count, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The count is tested before the clock, so requests already logged give true even with a
    // timeout of 0.
    while (Requests().size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  TempFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

// The value of a request header (case-insensitive name), "" when absent.
inline std::string HeaderOf(const nlohmann::json& request, const std::string& name) {
  const auto lower = [](std::string s) {
    // tolower() is undefined for negative values, hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // The request must hold "headers" as a list of [name, value] pairs. With duplicate names the
  // first one wins.
  for (const auto& pair : request["headers"])
    if (lower(pair[0].get<std::string>()) == lower(name)) return pair[1].get<std::string>();
  return {};
}

// Collects 6 bits per character and emits a byte whenever 8 are there; characters outside the
// alphabet, such as '=' and line breaks, are skipped. "TWE=" gives 19, 22, 4: 'M' after 12 bits,
// 'a' after 6 more, and the last 2 bits are dropped.
inline std::string Base64Decoded(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;
    bits = (bits << 6) | unsigned(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

inline std::string Base64Encoded(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size so that inputs under three bytes cannot wrap the unsigned size.
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts stop bytes from 0x80 up from being sign-extended over their neighbours.
    const unsigned v = unsigned(uint8_t(bytes[i])) << 16 | unsigned(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = unsigned(uint8_t(bytes[i])) << 16;
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Two bytes left, "Ma": v is 0x4D6100, its top groups are 19, 22 and 4, so the text ends
    // "TWE=".
    const unsigned v = unsigned(uint8_t(bytes[i])) << 16 | unsigned(uint8_t(bytes[i + 1])) << 8;
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
inline int UnusedLocalPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 here, which lets the kernel choose a free one; getsockname then tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Returned as 0 when bind or getsockname fails.
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

// A self-signed certificate for 127.0.0.1 (also its own authority): cert.pem and key.pem in
// the folder. False when openssl is missing or fails.
inline bool MakeLocalCertificate(const TempFolder& folder) {
  // -nodes leaves the key without a passphrase, so a server can load it unattended; the
  // subjectAltName carries the IP address that clients match.
  const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                              " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                              folder.File("key.pem") + "' -out '" + folder.File("cert.pem") + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace chromlet::testing
