// The LUT calculator thread: turns requests for a new image into bakes of the result LUT,
// merges the requests that arrive during a bake into one more, and continues each bake on the
// main thread. A named event tells the host plug-in whether a bake is pending. The bake and its
// continuation are the main window's (TChromletMainState::CalcLut, LUTCalculationFinished);
// this unit owns only the thread, its flags and the event. No toolkit here.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "mainwindow/DocumentMutex.h"
#include "platform/SharedMemory.h"

namespace chromlet {

class TLUTCalculator {
 public:
  using TStep = std::function<void()>;

  // Nothing runs yet: the thread and the idle event start with the first Trigger. calcLut runs
  // on the thread with the document held and its reports held until it lets go; finished runs
  // on the main thread after that, while the thread waits for it.
  TLUTCalculator(TDocumentMutex& document, TStep calcLut, TStep finished, std::string idleEventName);
  // Terminates, wakes and waits for the thread (main thread), then closes the event.
  ~TLUTCalculator();
  TLUTCalculator(const TLUTCalculator&) = delete;
  TLUTCalculator& operator=(const TLUTCalculator&) = delete;

  // Any thread: Request := true, the event reset, the thread woken (started the first time).
  void Trigger();
  // Main thread: no bake starts from now on, and this returns once none runs (its
  // continuation included), however long that takes.
  void Block();
  // A request left pending by Block is served now, without a new trigger.
  void Unblock();
  void Terminate();
  // Main thread: waits for a terminated thread to end.
  void WaitFor();

  bool Busy() const;
  bool Request() const;
  bool Blocked() const;
  bool Started() const;
  // Calculations run so far (tests and the About box's average).
  int Calculations() const;

  TNamedEvent IdleEvent;

 private:
  void Execute();
  void CalculateOnce();
  void StartLocked();

  TDocumentMutex& document_;
  TStep calcLut_;
  TStep finished_;
  std::string idleEventName_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool request_ = false;
  bool blocked_ = false;
  bool busy_ = false;
  bool terminated_ = false;
  bool ended_ = false;
  bool started_ = false;
  // The main thread runs the continuation while the thread waits for it: a Block from there
  // must not wait for the bake that is waiting for it.
  bool inContinuation_ = false;
  int calculations_ = 0;
  std::thread thread_;
};

}  // namespace chromlet
