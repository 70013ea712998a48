// The one lock over what the main window's threads share: the preset, its calculator's stage
// and mask LUTs, ResultLut and LutSize. The main thread holds it from each wake-up of its event
// loop to the next sleep, so every handler writes under it; the LUT calculator holds it for a
// bake, the renderer while it copies ResultLut. Nobody waits for a thread while holding it: the
// main thread's waits (WaitLettingGo) let go and run the queued main-thread calls meanwhile.
// No toolkit here: the gui part calls MainAwake and MainAboutToBlock from its event loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace chromlet {

class TDocumentMutex {
 public:
  TDocumentMutex() = default;
  TDocumentMutex(const TDocumentMutex&) = delete;
  TDocumentMutex& operator=(const TDocumentMutex&) = delete;

  // Any thread but the main one (BasicLockable, for std::lock_guard). Waiters are counted, so
  // the main thread lets them in between two events.
  void lock();
  void unlock();

  // Main thread only; each is idempotent.
  void MainAwake();         // takes the lock unless held
  void MainAboutToBlock();  // lets go when held
  // After an event: lets go when a worker waits for the lock and gives it a moment to take it
  // (a drag's stream of events would starve the calculator otherwise); the next event takes it
  // again.
  void MainBetweenEvents();
  bool MainHolds() const { return mainHolds_; }

  // Main thread: for its life the lock is held (or not) as asked, then as it was before.
  class TMainScope {
   public:
    TMainScope(TDocumentMutex& mutex, bool hold);
    ~TMainScope();
    TMainScope(const TMainScope&) = delete;
    TMainScope& operator=(const TMainScope&) = delete;

   private:
    TDocumentMutex& mutex_;
    bool wasHeld_;
  };

 private:
  std::mutex mutex_;
  std::atomic<int> waiting_{0};
  bool mainHolds_ = false;  // read and written by the main thread only
};

// Main thread: waits until done() holds, tested under m and woken through cv, without a time
// bound. Every millisecond the document is let go and the queued main-thread calls run (with
// the document held, as the event loop runs them); every 3 s a debug line names who waits.
// Returns with the document held as it was at the call.
void WaitLettingGo(TDocumentMutex& document, std::mutex& m, std::condition_variable& cv,
                   const std::function<bool()>& done, const char* who);

}  // namespace chromlet
