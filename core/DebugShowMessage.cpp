#include "core/DebugShowMessage.h"

#include <atomic>
#include <mutex>

#include "core/DebugLog.h"
#include "platform/MainThread.h"

namespace chromlet {

// Without an interface the box is the toolkit-box channel, so tools print and tests capture.
void MessageBoxConsole(const std::string& /*caption*/, const std::string& text) { ShowMessage(text); }

constinit TProcedureVariable<TMessageBoxProc> MessageBoxProc{&MessageBoxConsole};

namespace {
std::mutex gPendingLock;
std::string& Pending() {
  static std::string buffer;
  return buffer;
}
std::atomic<int> gDisplayCount{0};
thread_local TThreadSafeReportHold* tHold = nullptr;

void AppendPending(const std::string& text) {
  std::string& buffer = Pending();
  buffer += text;
  if (buffer.size() > kMaxPendingMessageBytes)
    buffer.erase(0, buffer.size() - kMaxPendingMessageBytes);
}

std::string TakePending() {
  std::lock_guard<std::mutex> hold(gPendingLock);
  std::string text;
  text.swap(Pending());
  return text;
}
}  // namespace

std::string PendingMessagesForTest() {
  std::lock_guard<std::mutex> hold(gPendingLock);
  return Pending();
}

void ClearPendingMessages() { TakePending(); }

void ShowPendingMessages() {
  const std::string text = TakePending();
  if (!text.empty()) ShowMessageProc(text);
}

TThreadSafeReportHold::TThreadSafeReportHold() : outer_(tHold) { tHold = this; }

TThreadSafeReportHold::~TThreadSafeReportHold() { Release(); }

void TThreadSafeReportHold::Release() {
  if (released_) return;
  released_ = true;
  if (tHold == this) tHold = outer_;
  std::string texts;
  texts.swap(texts_);
  if (texts.empty()) return;
  if (outer_ != nullptr) {
    outer_->texts_ += texts;
    return;
  }
  // The texts are in the log already; the box shows them joined as the pending buffer does.
  if (IsMainThread()) {
    MessageBoxProc("Message", texts.substr(1));
    return;
  }
  {
    std::lock_guard<std::mutex> hold(gPendingLock);
    AppendPending(texts);
  }
  if (HasMainThreadRunner()) {
    RunOnMainThreadBlocking(&ShowPendingMessages);
  } else {
    const std::string pending = TakePending();
    if (!pending.empty()) MessageBoxProc("Message", pending);
  }
}

void ShowMessageThreadSafe(const std::string& text) {
  // Logged before the limit check, so even a dropped message reaches the log.
  if (DebugMode) DebugLogAdd("ShowMessage: " + text, 0);
  if (tHold != nullptr) {
    tHold->texts_ += "\n" + text;
    if (tHold->texts_.size() > kMaxPendingMessageBytes)
      tHold->texts_.erase(0, tHold->texts_.size() - kMaxPendingMessageBytes);
    return;
  }
  if (gDisplayCount.fetch_add(1) >= kMaxMessageBoxesUnderWay) {
    --gDisplayCount;
    return;
  }
  if (IsMainThread()) {
    MessageBoxProc("Message", text);
  } else {
    {
      std::lock_guard<std::mutex> hold(gPendingLock);
      AppendPending("\n" + text);
    }
    if (HasMainThreadRunner()) {
      RunOnMainThreadBlocking(&ShowPendingMessages);
    } else {
      // No interface to hand over to (tools, tests): the console box serves any thread.
      const std::string pending = TakePending();
      if (!pending.empty()) MessageBoxProc("Message", pending);
    }
  }
  --gDisplayCount;
}

void ShowErrorAccumulated(const std::string& text) {
  std::string whole;
  {
    std::lock_guard<std::mutex> hold(gPendingLock);
    AppendPending("\n\r" + text);
    whole.swap(Pending());
  }
  ShowMessageProc(whole);
}

}  // namespace chromlet
