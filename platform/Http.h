// The program's HTTP client, on libcurl: one request in, a reply (of any status) or none out.
// Safe by construction: TLS peer and host checks are always on, redirects are never followed,
// plain http:// reaches only this machine (127.0.0.1, ::1, localhost), replies are capped.
// Blocking; any thread may call it. Depends on libcurl and the standard library only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

struct THttpRequest {
  std::string Method = "GET";  // upper-case letters only; anything else is not sent
  // With scheme ("https://host/path?query"); an address without one is taken as https://.
  std::string Address;
  std::vector<std::string> Headers;  // "Name: value" lines; a line holding CR or LF is dropped
  std::string ContentType;           // the MIME type; empty sends none
  std::string Body;                  // sent as it stands (POST and other methods with a body)
  // Longest time for the whole request, connection included. 0: the client's default, which
  // waits up to kHttpDefaultConnectMs for the connection and ends a transfer that has stalled
  // for kHttpDefaultStallMs.
  int TimeoutMs = 0;
  // Whatever the time-out, no request takes longer, connection included: a server that keeps
  // sending a byte now and then holds nobody. 0: kHttpDefaultDeadlineMs.
  int DeadlineMs = 0;
  std::string UserAgent;       // empty: kHttpDefaultUserAgent
  std::function<bool()> Abort;  // polled during the transfer; true ends it as no reply
};

struct THttpReply {
  bool Received = false;  // a complete reply of any status came
  // The HTTP status when received, else the failure: curl's error number (CURLcode), for
  // instance 1 an address refused unsent, 7 no connection, 28 time-out, 42 aborted, 60 the
  // peer's certificate not trusted, 63 a reply over kMaxHttpReplyBytes.
  int Status = 0;
  std::string Body;  // the reply body; empty when none came
};

// Larger replies are no reply: nothing this program fetches comes near it.
constexpr size_t kMaxHttpReplyBytes = size_t(64) << 20;
constexpr int kHttpDefaultConnectMs = 30000;
constexpr int kHttpDefaultStallMs = 60000;
constexpr int kHttpDefaultDeadlineMs = 120000;
inline constexpr const char* kHttpDefaultUserAgent = "Chromlet";

// Runs the request; never raises.
THttpReply HttpRequest(const THttpRequest& request) noexcept;

// Whether an address may be sent: a well-formed https:// address (or one without scheme), or
// http:// to 127.0.0.1, [::1] or localhost. No other scheme.
bool HttpAddressAllowed(std::string_view address) noexcept;

// The file of trusted certificates (PEM) used beside the system's store; empty: the system's
// store alone. For tests with their own certificate authority.
void SetHttpCaFile(const std::string& path);

// The text with the values of "password=" and "session=" (query and form), of the JSON
// members "password" and "session", and of the multipart fields of those names replaced by
// "***". For every address, body or reply that goes to a log or a message.
std::string MaskHttpSecrets(std::string_view text);

}  // namespace chromlet
