// Every network request of the program: two worker kinds that run one request each on a
// detached thread and hand the result to the main thread, blocking GET and form POSTs, the
// multipart body writer and the reply-to-text helpers. Requests go through platform/Http
// (TLS checked, no redirects, plain http only to this machine); addresses carry their scheme.
// Addresses and bodies that reach "Exceptions.log" or a message are masked (MaskHttpSecrets);
// callbacks get them as they are. No toolkit: delivery goes through RunOnMainThreadBlocking.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Http.h"

namespace chromlet {

// Workers that exist: +1 in a worker's constructor, -1 in its destructor (on its thread).
extern std::atomic<int32_t> LiveHttpThreadCount;

// Receivers of the text worker split at the first byte 248: address, 0xF8, result text.
using THTTPTextCallback = std::function<void(const std::string& text)>;
// The address percent-decoded and the reply body from its start; the stream lives only
// during the call, so a receiver copies what it keeps.
using THTTPFileCallback = std::function<void(const std::string& address, std::istream& reply)>;
// The request text (address, and "?" + form body when there is one) and the reply's JSON
// object, nullptr when there is none; the object lives only during the call.
using THTTPJSONCallback = std::function<void(const std::string& request, const nlohmann::json* object)>;

// Tries and time-outs of the workers and blocking helpers, one value so tests can scale it.
struct THttpTiming {
  int Tries = 3;             // the text worker and the form POSTs
  int TimeoutMs = 3000;      // first try; the text worker doubles it for each retry
  int RetryGapMs = 500;      // the sleep before a retry, times the tries made so far
  int DefaultTimeoutMs = 0;  // where the client's default applies; 0: platform/Http's default
  THttpTiming Scaled(double factor) const;
};
THttpTiming GetHttpTiming();
void SetHttpTiming(const THttpTiming& timing);

// The longest any request may take, tries apart: the setting "HttpRequestDeadline" (whole
// seconds, 1 to 86400) under "Software\Chromlet\", else 120 s. Read for every request, so a
// change holds from the next one on. Every request of the workers, helpers and clients here
// carries it (THttpRequest::DeadlineMs).
inline constexpr const char* kHttpDeadlineSettingsKey = "Software\\Chromlet\\";
inline constexpr const char* kHttpDeadlineValue = "HttpRequestDeadline";
inline constexpr int kMaxHttpDeadlineSeconds = 86400;
int HttpRequestDeadlineMs();

// A GET that delivers its reply as text or as bytes. Frees itself after delivering.
class THTTPGetThread {
 public:
  THTTPGetThread();
  ~THTTPGetThread();
  THTTPGetThread(const THTTPGetThread&) = delete;
  THTTPGetThread& operator=(const THTTPGetThread&) = delete;

  // Runs Execute on a detached thread that then frees the worker. When no thread can be
  // made, the failure is logged and shown and the worker freed: false.
  static bool Resume(std::unique_ptr<THTTPGetThread> worker);
  // The whole request and delivery on the calling thread.
  void Execute();

  std::string Address;
  THTTPTextCallback TextCallback;
  THTTPFileCallback FileCallback;
  std::string ResultText;
  bool BinaryMode = false;

 private:
  void DeliverText();
  void DeliverFile();
  THttpReply reply_;
};

// A POST (or GET) whose reply is read as JSON. Without a callback the reply is not read.
class THTTPGetJSONThread {
 public:
  THTTPGetJSONThread();
  ~THTTPGetJSONThread();
  THTTPGetJSONThread(const THTTPGetJSONThread&) = delete;
  THTTPGetJSONThread& operator=(const THTTPGetJSONThread&) = delete;

  static bool Resume(std::unique_ptr<THTTPGetJSONThread> worker);
  void Execute();

  std::string Address;
  std::string HeaderText;  // header lines separated by line feeds
  THTTPJSONCallback Callback;
  std::unique_ptr<nlohmann::json> Parsed;  // the reply's object, nullptr when none
  bool PostMode = false;
  std::string FormBody;  // name=value pairs joined by "&", values already encoded
  std::string ReplyText;
  std::string UserAgent;  // empty: the client's own

 private:
  void Deliver();
};

// Starters: each makes a worker, fills it and lets it run; nothing is kept.
void StartHttpGetText(const std::string& address, THTTPTextCallback callback);
void StartHttpGetFile(const std::string& address, THTTPFileCallback callback);
void StartHttpPostJson(const std::string& address, const std::string& formBody,
                       const std::string& headerText, const std::string& userAgent,
                       THTTPJSONCallback callback);

// Blocking helpers; they never raise. One GET with the client's default time-out and the
// request deadline: a stream holding the reply body (any status), nullptr when no reply came.
std::unique_ptr<std::stringstream> HttpGetToStream(const std::string& address);
// Form POSTs of a body sent unchanged (callers encode their values), with the tries and the
// same time-out each try. On a reply (any status) its body is appended to the stream, or the
// text becomes the reply as text (HttpReplyToText); otherwise both stay as they were.
bool HttpPostToStream(const std::string& address, const std::string& formBody, std::ostream& stream);
bool HttpPostText(const std::string& address, const std::string& formBody, std::string& replyText);

// Multipart bodies: the boundary, then text and file parts in the request's order, then the
// closing line, which also sets the request's MIME type. The caller sets Method "POST" and
// the address, and writes what a request puts between a file's bytes and what follows.
std::string MakeMultipartBoundary();  // 8 upper-case hex digits + "_Synapse_boundary"
void WriteMultipartField(THttpRequest& client, std::string_view boundary, std::string_view name,
                         std::string_view value);
void WriteMultipartFile(THttpRequest& client, std::string_view boundary, std::string_view name,
                        std::string_view fileName, std::string_view bytes);
void WriteMultipartEnd(THttpRequest& client, std::string_view boundary);

// The whole stream's bytes from its start; the stream is freed. Empty for nullptr.
void StreamToString(std::unique_ptr<std::istream> stream, std::string& text);
// A reply as text: its lines (split at CR LF, LF or CR) each followed by CR LF, the last too.
std::string HttpReplyToText(std::string_view body);

// Shut-down, on the main thread: from now on nothing is delivered or started, running
// transfers and retry waits end at once, and the caller waits up to waitMs for the workers to
// go. processEvents, when given, runs the main thread's queued calls meanwhile, so a worker
// already waiting to deliver is let go (its delivery is skipped). True when none is left.
bool ShutdownHttpThreads(int waitMs = 2000, const std::function<void()>& processEvents = nullptr);
bool HttpShuttingDown();

}  // namespace chromlet
