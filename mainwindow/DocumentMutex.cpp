/*
 * Shares one mutex between the main thread and the workers. Workers come through lock and unlock
 * and are counted while they wait; the main thread has its own calls and remembers in mainHolds_
 * whether it has the mutex. WaitLettingGo combines these, so the main thread can wait for a worker
 * that itself needs the document or a queued main-thread call.
 */
#include "mainwindow/DocumentMutex.h"

#include <chrono>
#include <string>
#include <thread>

#include "core/DebugLog.h"
#include "platform/MainThread.h"

namespace chromlet {

void TDocumentMutex::lock() {
  waiting_.fetch_add(1);
  mutex_.lock();
  waiting_.fetch_sub(1);
}

void TDocumentMutex::unlock() { mutex_.unlock(); }

void TDocumentMutex::MainAwake() {
  if (mainHolds_) return;
  // Locks the mutex directly instead of through lock(), so the main thread is not counted in
  // waiting_, which MainBetweenEvents reads as the number of workers waiting.
  mutex_.lock();
  mainHolds_ = true;
}

void TDocumentMutex::MainAboutToBlock() {
  if (!mainHolds_) return;
  mainHolds_ = false;
  mutex_.unlock();
}

void TDocumentMutex::MainBetweenEvents() {
  if (!mainHolds_ || waiting_.load() == 0) return;
  MainAboutToBlock();
  // A worker woken by the unlock needs a moment to take the lock before this thread's next
  // event wants it back; 2 ms is far above a thread's wake-up and far below a frame.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (waiting_.load() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

TDocumentMutex::TMainScope::TMainScope(TDocumentMutex& mutex, bool hold)
    : mutex_(mutex), wasHeld_(mutex.MainHolds()) {
  if (hold)
    mutex_.MainAwake();
  else
    mutex_.MainAboutToBlock();
}

TDocumentMutex::TMainScope::~TMainScope() {
  if (wasHeld_)
    mutex_.MainAwake();
  else
    mutex_.MainAboutToBlock();
}

void WaitLettingGo(TDocumentMutex& document, std::mutex& m, std::condition_variable& cv,
                   const std::function<bool()>& done, const char* who) {
  if (!IsMainThread()) {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, done);
    return;
  }
  // Asks for the state that already holds, so nothing changes here; its destructor puts that state
  // back on return, whatever the loop did in between.
  const TDocumentMutex::TMainScope restore(document, document.MainHolds());
  const auto start = std::chrono::steady_clock::now();
  auto nextReport = start + std::chrono::seconds(3);
  for (;;) {
    document.MainAboutToBlock();
    {
      std::unique_lock<std::mutex> hold(m);
      if (cv.wait_for(hold, std::chrono::milliseconds(1), done)) return;
    }
    {
      // The wait's lock on m has ended by now. A queued call may need m itself, as the
      // calculator's continuation does, and a std::mutex cannot be taken twice by one thread.
      const TDocumentMutex::TMainScope held(document, true);
      RunPendingMainThreadCalls();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextReport) {
      nextReport += std::chrono::seconds(3);
      if (DebugMode)
        DebugLogAdd(std::string(who) + " still waiting after " +
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()) + " s",
                    0);
    }
  }
}

}  // namespace chromlet
