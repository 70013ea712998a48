/*
 * Runs bakes on a thread of its own, driven by flags under lock_ and one condition variable.
 * Trigger sets request_; Execute turns it into a bake with the document held, followed by a
 * continuation on the main thread; Block and Unblock hold requests back and release them.
 * Terminate has to come before WaitFor, because ended_ is set only once Execute has left its loop.
 */
#include "mainwindow/LUTCalculator.h"

#include <utility>

#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "platform/MainThread.h"

namespace chromlet {

TLUTCalculator::TLUTCalculator(TDocumentMutex& document, TStep calcLut, TStep finished, std::string idleEventName)
    : document_(document),
      calcLut_(std::move(calcLut)),
      finished_(std::move(finished)),
      idleEventName_(std::move(idleEventName)) {}

TLUTCalculator::~TLUTCalculator() {
  if (thread_.joinable()) {
    Terminate();
    Trigger();
    WaitFor();
  }
  if (DebugMode) DebugLogAdd("TLUTCalculator.Destroy", 0);
  IdleEvent.Close();
}

void TLUTCalculator::StartLocked() {
  if (started_) return;
  started_ = true;
  int error = 0;
  if (!IdleEvent.Create(idleEventName_, true, error) && DebugMode)
    DebugLogAdd("TLUTCalculator: idle event " + idleEventName_ + " not made, errno " + std::to_string(error), 0);
  thread_ = std::thread([this] { Execute(); });
}

void TLUTCalculator::Trigger() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Once terminated, a calculator that never started stays without a thread, so a late trigger
    // cannot create one.
    if (!started_ && terminated_) return;
    StartLocked();
    request_ = true;
    IdleEvent.Reset();
  }
  changed_.notify_all();
}

void TLUTCalculator::Block() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    blocked_ = true;
    // blocked_ is already set, so no further bake starts, but waiting here would never end: busy_
    // falls only after the continuation that is calling this has returned.
    if (inContinuation_ && IsMainThread()) return;
  }
  WaitLettingGo(document_, lock_, changed_, [this] { return !busy_; }, "TLUTCalculator.Block");
}

void TLUTCalculator::Unblock() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    blocked_ = false;
  }
  changed_.notify_all();
}

void TLUTCalculator::Terminate() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    terminated_ = true;
  }
  changed_.notify_all();
}

void TLUTCalculator::WaitFor() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!started_) return;
  }
  // The thread may be waiting for its continuation on this thread, or for the document.
  WaitLettingGo(document_, lock_, changed_, [this] { return ended_; }, "TLUTCalculator.WaitFor");
  if (thread_.joinable()) thread_.join();
}

bool TLUTCalculator::Busy() const {
  std::lock_guard<std::mutex> hold(lock_);
  return busy_;
}

bool TLUTCalculator::Request() const {
  std::lock_guard<std::mutex> hold(lock_);
  return request_;
}

bool TLUTCalculator::Blocked() const {
  std::lock_guard<std::mutex> hold(lock_);
  return blocked_;
}

bool TLUTCalculator::Started() const {
  std::lock_guard<std::mutex> hold(lock_);
  return started_;
}

int TLUTCalculator::Calculations() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calculations_;
}

void TLUTCalculator::Execute() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!terminated_) {
    if (request_ && !blocked_) {
      // Cleared before the bake, not after it, so a trigger that arrives meanwhile survives. Three
      // triggers during one bake set the flag three times and lead to a single further bake.
      request_ = false;
      busy_ = true;
      hold.unlock();
      CalculateOnce();
      hold.lock();
      busy_ = false;
      ++calculations_;
      changed_.notify_all();
      continue;
    }
    // Idle only with nothing pending: a request held by Block keeps the event reset.
    if (!request_) IdleEvent.Set();
    // Needs no predicate, since the loop tests the flags again after a wake-up. They change only
    // under lock_, which is held from that test until the wait begins, so no change slips in
    // between.
    changed_.wait(hold);
  }
  IdleEvent.Set();
  ended_ = true;
  hold.unlock();
  changed_.notify_all();
  if (DebugMode) DebugLogAdd("TLUTCalculator Finished", 0);
}

void TLUTCalculator::CalculateOnce() {
  {
    // A report of a step waits for the main thread, which may be waiting for the document.
    TThreadSafeReportHold reports;
    {
      std::lock_guard<TDocumentMutex> document(document_);
      if (calcLut_) calcLut_();
    }
  }
  if (!finished_) return;
  RunOnMainThreadBlocking([this] {
    {
      std::lock_guard<std::mutex> hold(lock_);
      inContinuation_ = true;
    }
    // Called without lock_, because the continuation may call Block or Trigger, which take it.
    finished_();
    std::lock_guard<std::mutex> hold(lock_);
    inContinuation_ = false;
  });
}

}  // namespace chromlet
