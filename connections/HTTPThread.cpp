/*
 * Runs HTTP requests on detached worker threads and hands the results to callbacks on the main
 * thread, with blocking variants at the end. A starter fills a worker and passes it to Resume; the
 * thread then owns it, runs Execute and deletes it after delivery. Delivery blocks the worker
 * until the main thread has run the callback, so the worker's fields stay valid meanwhile.
 * ShutdownHttpThreads raises one flag that stops new workers, further tries and deliveries, then
 * waits a limited time for LiveHttpThreadCount to reach zero.
 */
#include "connections/HTTPThread.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "connections/HTTPThread_internal.h"
#include "core/LogFile.h"
#include "core/ShowMessageUniversal.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"

namespace chromlet {

std::atomic<int32_t> LiveHttpThreadCount{0};

namespace {

constexpr const char* kExceptionsLog = "Exceptions.log";  // in the current folder

std::mutex gTimingLock;
THttpTiming gTiming;

// Shut-down: set once on the main thread; retry waits sleep on the condition so they end at once.
std::atomic<bool> gShuttingDown{false};
std::mutex gWakeLock;
std::condition_variable gWake;

bool ShuttingDown() { return gShuttingDown.load(); }

void SleepUnlessShuttingDown(int ms) {
  std::unique_lock<std::mutex> hold(gWakeLock);
  // The predicate is tested before the first wait, so a flag already set returns at once, and
  // after a spurious wake-up the sleep goes on for the rest of ms.
  gWake.wait_for(hold, std::chrono::milliseconds(ms), [] { return gShuttingDown.load(); });
}

void LogException(const std::string& text) { LogAppendTimestamped(kExceptionsLog, text); }

// Runs the step on the main thread unless the program is shutting down. The main-thread side
// looks once more: shut-down is decided there, so nothing runs after it began.
template <class Step>
void DeliverOnMainThread(Step&& step) {
  if (ShuttingDown()) return;
  try {
    // The step is captured by reference, which holds because this call returns only after it ran.
    // Exceptions end here, as one that leaves a detached thread would terminate the program.
    RunOnMainThreadBlocking([&step] {
      if (!ShuttingDown()) step();
    });
  } catch (...) {
  }
}

void ReportThreadFailure(const std::string& logText, const std::string& address) {
  LogException(logText + MaskHttpSecrets(address));
  ShowMessageProc("Can't create a new thread");
}

// Owns the worker on its thread; the worker's destructor uncounts it there.
template <class Worker>
bool ResumeDetached(std::unique_ptr<Worker> worker, const char* failureText) {
  // A worker refused at shut-down is destroyed quietly and its callback is not called. Past this
  // line the raw pointer has no owner until the thread takes it, so the catch branch must delete
  // it, after copying the address for the log.
  if (!worker || ShuttingDown()) return false;
  Worker* raw = worker.release();
  try {
    std::thread([raw] {
      const std::unique_ptr<Worker> self(raw);
      self->Execute();
    }).detach();
    return true;
  } catch (...) {
    const std::string address = raw->Address;
    delete raw;
    ReportThreadFailure(failureText, address);
    return false;
  }
}

// The request, tried again after a growing gap while no reply came. growTimeout doubles the
// request's time-out before each further try.
THttpReply RequestWithTries(THttpRequest& request, const THttpTiming& timing, bool growTimeout) {
  THttpReply reply = HttpRequest(request);
  // Only a missing reply is tried again; a received one ends the loop whatever its status. With
  // Tries 3, RetryGapMs 1000 and TimeoutMs 5000, the gaps are 1000 and 2000 ms, and growing
  // time-outs run 5000, 10000, 20000.
  for (int tries = 1; !reply.Received && tries < timing.Tries && !ShuttingDown(); ++tries) {
    SleepUnlessShuttingDown(timing.RetryGapMs * tries);
    if (growTimeout) request.TimeoutMs = request.TimeoutMs > INT_MAX / 2 ? INT_MAX : request.TimeoutMs * 2;
    reply = HttpRequest(request);
  }
  return reply;
}

}  // namespace

THttpTiming THttpTiming::Scaled(double factor) const {
  // Zero and negative values are kept as they are. Positive ones end between 1 and INT_MAX / 4: 20
  // ms at factor 0.01 gives 0.2, which is raised to 1, so scaling does not turn a time into zero.
  const auto scale = [factor](int ms) {
    if (ms <= 0) return ms;
    return int(std::lround(std::fmin(std::fmax(ms * factor, 1.0), double(INT_MAX / 4))));
  };
  THttpTiming scaled = *this;
  scaled.TimeoutMs = scale(TimeoutMs);
  scaled.RetryGapMs = scale(RetryGapMs);
  scaled.DefaultTimeoutMs = scale(DefaultTimeoutMs);
  return scaled;
}

THttpTiming GetHttpTiming() {
  std::lock_guard<std::mutex> hold(gTimingLock);
  return gTiming;
}

void SetHttpTiming(const THttpTiming& timing) {
  std::lock_guard<std::mutex> hold(gTimingLock);
  gTiming = timing;
}

bool HttpShuttingDown() { return ShuttingDown(); }

int HttpRequestDeadlineMs() {
  std::optional<int32_t> seconds;
  try {
    TSettingsStore store;
    if (store.OpenKey(kHttpDeadlineSettingsKey, false)) seconds = store.ReadInteger(kHttpDeadlineValue);
  } catch (...) {
  }
  // A missing, zero or negative setting, or a store that throws, gives the default. The seconds
  // are capped before the multiplication; 30 becomes 30000 if the cap allows it.
  if (!seconds || *seconds <= 0) return kHttpDefaultDeadlineMs;
  return std::min(*seconds, kMaxHttpDeadlineSeconds) * 1000;
}

bool ShutdownHttpThreads(int waitMs, const std::function<void()>& processEvents) {
  {
    // The flag is changed under the lock that the sleepers use. Otherwise a sleeper could test it,
    // miss the notification just before it starts waiting, and sleep out its whole gap.
    std::lock_guard<std::mutex> hold(gWakeLock);
    gShuttingDown = true;
  }
  gWake.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (LiveHttpThreadCount.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    // A worker may be blocked in RunOnMainThreadBlocking, waiting for the main thread. Processing
    // events gives such steps a chance to run; they then see the flag and skip the callback.
    if (processEvents) {
      try {
        processEvents();
      } catch (...) {
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return LiveHttpThreadCount.load() <= 0;
}

void http_internal::ResetHttpShutdownForTest() {
  std::lock_guard<std::mutex> hold(gWakeLock);
  gShuttingDown = false;
}

// --- THTTPGetThread ---

THTTPGetThread::THTTPGetThread() { ++LiveHttpThreadCount; }
THTTPGetThread::~THTTPGetThread() { --LiveHttpThreadCount; }

bool THTTPGetThread::Resume(std::unique_ptr<THTTPGetThread> worker) {
  return ResumeDetached(std::move(worker), "HTTPGetThread exception: Can't create a new thread: ");
}

void THTTPGetThread::Execute() {
  try {
    ResultText.clear();
    const THttpTiming timing = GetHttpTiming();
    THttpRequest request;
    request.Address = Address;
    request.TimeoutMs = timing.TimeoutMs;
    request.DeadlineMs = HttpRequestDeadlineMs();
    request.Abort = &ShuttingDown;
    reply_ = RequestWithTries(request, timing, true);
    // Without a reply, text mode delivers the error line as its result, while file mode delivers
    // an empty stream because the body is cleared.
    if (!reply_.Received) {
      ResultText = "HTTP Error " + std::to_string(reply_.Status);
      reply_.Body.clear();
    } else if (!BinaryMode) {
      ResultText = HttpReplyToText(reply_.Body);
    }
  } catch (...) {
    ResultText = "No internet";
  }
  DeliverOnMainThread([this] {
    try {
      if (BinaryMode)
        DeliverFile();
      else
        DeliverText();
    } catch (...) {
    }
  });
}

void THTTPGetThread::DeliverText() {
  if (!TextCallback) return;
  try {
    // One string carries both parts: the address, the byte 0xF8, the result. That byte does not
    // occur in valid UTF-8, so it can serve as a separator.
    TextCallback(Address + '\xF8' + ResultText);
  } catch (...) {
    LogException("HTTPGetThread exception in callback " + MaskHttpSecrets(Address));
    ShowMessageProc("Exception in Callback for url " + MaskHttpSecrets(Address));
  }
}

void THTTPGetThread::DeliverFile() {
  if (!FileCallback) return;
  std::istringstream stream(std::move(reply_.Body));
  try {
    FileCallback(http_internal::PercentDecode(Address), stream);
  } catch (...) {
    LogException("HTTPGetThread exception in CallbackFile");
    ShowMessageProc("Exception in Callback for url " + MaskHttpSecrets(Address));
  }
}

// --- THTTPGetJSONThread ---

THTTPGetJSONThread::THTTPGetJSONThread() { ++LiveHttpThreadCount; }
THTTPGetJSONThread::~THTTPGetJSONThread() { --LiveHttpThreadCount; }

bool THTTPGetJSONThread::Resume(std::unique_ptr<THTTPGetJSONThread> worker) {
  return ResumeDetached(std::move(worker), "HTTPGetJSONThread exception: Can't create a new thread: ");
}

void THTTPGetJSONThread::Execute() {
  THttpRequest request;
  try {
    request.Address = Address;
    // This worker makes a single request with the default time-out; it does not go through
    // RequestWithTries.
    request.TimeoutMs = GetHttpTiming().DefaultTimeoutMs;
    request.DeadlineMs = HttpRequestDeadlineMs();
    request.UserAgent = UserAgent;
    request.Abort = &ShuttingDown;
    request.Headers = http_internal::SplitHeaderText(HeaderText);
    if (PostMode) {
      request.Method = "POST";
      request.ContentType = "application/x-www-form-urlencoded";
      request.Body = FormBody;
    }
  } catch (...) {
    // Nothing has been sent at this point. The callback still gets its call, with a fixed text in
    // place of the address and no object.
    if (Callback) {
      DeliverOnMainThread([this] {
        try {
          Callback("No internet", nullptr);
        } catch (...) {
        }
      });
    }
    return;
  }

  bool ok = false;
  try {
    const THttpReply reply = HttpRequest(request);
    if (!Callback) return;
    // Without a reply of status 200, ReplyText stays empty and Parsed null, so Deliver still calls
    // back, with a null object.
    ok = reply.Received && reply.Status == 200;
    if (ok) {
      ReplyText = HttpReplyToText(reply.Body);
      nlohmann::json object;
      // Only a JSON object reaches the callback. Invalid text is logged and shown; another kind
      // passes without a message and gives null.
      const auto kind = http_internal::ParseJsonReply(ReplyText, object);
      if (kind == http_internal::TJsonReplyKind::Object) {
        Parsed = std::make_unique<nlohmann::json>(std::move(object));
      } else if (kind == http_internal::TJsonReplyKind::Invalid) {
        // Masking comes before cutting, because a secret cut in two might no longer be recognised.
        const std::string masked = MaskHttpSecrets(ReplyText);
        LogException(MaskHttpSecrets(Address) + "\nHTTPGetJSONThread exception in parsing JS: " +
                     http_internal::Utf8Prefix(masked, 300));
        ShowMessageProc("Exception in parsing js: " + http_internal::Utf8Prefix(masked, 500));
      }
    }
    DeliverOnMainThread([this, ok] {
      try {
        Deliver();
      } catch (...) {
        LogException(ok ? "Exception in Exception in THTTPGetJSONThread.Execute-Synchronize"
                        : "Exception in Exception in THTTPGetJSONThread.Execute-Synchronize empty");
      }
    });
    Parsed.reset();
  } catch (...) {
    try {
      const std::string address = MaskHttpSecrets(Address);
      const std::string reply = MaskHttpSecrets(ReplyText);
      LogException("Exception in THTTPGetJSONThread.Execute, URL=" + address + " Response: " + reply);
      ShowMessageProc(address + "\nException in THTTPGetJSONThread.Execute " + http_internal::Utf8Prefix(reply, 1000));
      ShowMessageProc("Exception in THTTPGetJSONThread.Execute, URL:" + address);
    } catch (...) {
    }
  }
}

void THTTPGetJSONThread::Deliver() {
  if (!Callback) return;
  // An address A with the form x=1 is handed to the callback as A?x=1, even when the form
  // travelled in the request body.
  const std::string requestText = FormBody.empty() ? Address : Address + "?" + FormBody;
  if (!Parsed && ReplyText.find("banned", 1) != std::string::npos)
    ShowMessageProc(MaskHttpSecrets(requestText) + "Banned!\n" + MaskHttpSecrets(ReplyText));
  try {
    // The callback only borrows the object and must copy what it wants to keep: Execute frees it
    // right after delivery.
    Callback(requestText, Parsed.get());
  } catch (...) {
    LogException("HTTPGetJSONThread exception: Can't create a new thread " + MaskHttpSecrets(Address));
    ShowMessageProc("Exception in Callback for url " + MaskHttpSecrets(Address));
  }
}

// --- Starters ---

void StartHttpGetText(const std::string& address, THTTPTextCallback callback) {
  try {
    auto worker = std::make_unique<THTTPGetThread>();
    worker->Address = address;
    worker->TextCallback = std::move(callback);
    // The fields must be set before this call, as the thread reads them without a lock from then
    // on. The result can be ignored: a thread that fails to start is reported inside, and the
    // catch below covers earlier failures such as the allocation.
    THTTPGetThread::Resume(std::move(worker));
  } catch (...) {
    ReportThreadFailure("HTTPGetThread exception: Can't create a new thread: ", address);
  }
}

void StartHttpGetFile(const std::string& address, THTTPFileCallback callback) {
  try {
    auto worker = std::make_unique<THTTPGetThread>();
    worker->Address = address;
    worker->FileCallback = std::move(callback);
    // Selects DeliverFile and keeps the body as raw bytes, without HttpReplyToText.
    worker->BinaryMode = true;
    THTTPGetThread::Resume(std::move(worker));
  } catch (...) {
    ReportThreadFailure("HTTPGetThread exception: Can't create a new thread: ", address);
  }
}

void StartHttpPostJson(const std::string& address, const std::string& formBody, const std::string& headerText,
                       const std::string& userAgent, THTTPJSONCallback callback) {
  try {
    auto worker = std::make_unique<THTTPGetJSONThread>();
    worker->Address = address;
    worker->FormBody = formBody;
    worker->HeaderText = headerText;
    worker->UserAgent = userAgent;
    worker->Callback = std::move(callback);
    worker->PostMode = true;
    THTTPGetJSONThread::Resume(std::move(worker));
  } catch (...) {
    ReportThreadFailure("HTTPGetJSONThread exception: Can't create a new thread: ", address);
  }
}

// --- Blocking helpers ---

namespace {
THttpReply PostForm(const std::string& address, const std::string& formBody) {
  const THttpTiming timing = GetHttpTiming();
  THttpRequest request;
  request.Method = "POST";
  request.Address = address;
  request.ContentType = "application/x-www-form-urlencoded";
  request.Body = formBody;
  request.TimeoutMs = timing.TimeoutMs;
  request.DeadlineMs = HttpRequestDeadlineMs();
  request.Abort = &ShuttingDown;
  // The time-out stays the same for each try, in contrast to THTTPGetThread, which doubles it.
  return RequestWithTries(request, timing, false);
}
}  // namespace

std::unique_ptr<std::stringstream> HttpGetToStream(const std::string& address) {
  try {
    THttpRequest request;
    request.Address = address;
    request.TimeoutMs = GetHttpTiming().DefaultTimeoutMs;
    request.DeadlineMs = HttpRequestDeadlineMs();
    request.Abort = &ShuttingDown;
    THttpReply reply = HttpRequest(request);
    // The status is not looked at: a received error page becomes a stream too. nullptr means that
    // no reply came or that an exception was caught.
    if (!reply.Received) return nullptr;
    return std::make_unique<std::stringstream>(std::move(reply.Body));
  } catch (...) {
    return nullptr;
  }
}

bool HttpPostToStream(const std::string& address, const std::string& formBody, std::ostream& stream) {
  try {
    const THttpReply reply = PostForm(address, formBody);
    if (!reply.Received) return false;
    stream.write(reply.Body.data(), std::streamsize(reply.Body.size()));
    // A failed write counts as failure, though the stream may then hold part of the reply.
    return bool(stream);
  } catch (...) {
    return false;
  }
}

bool HttpPostText(const std::string& address, const std::string& formBody, std::string& replyText) {
  try {
    const THttpReply reply = PostForm(address, formBody);
    // On failure replyText keeps its former content.
    if (!reply.Received) return false;
    replyText = HttpReplyToText(reply.Body);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace chromlet
