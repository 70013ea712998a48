// Test guard: makes the test's thread the main thread and installs a runner that queues every
// RunOnMainThreadBlocking call, and a poster that queues every PostToMainThread call, until the
// test pumps them, as an event loop would; RunPendingMainThreadCalls runs the queue. OnAwake and
// OnAboutToBlock, when set, run where an event loop wakes up and goes to sleep. Restores the
// direct runner and poster on destruction, after running whatever is still queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <utility>

#include "platform/MainThread.h"

namespace chromlet::testing {

class MainThreadPump {
 public:
  MainThreadPump() {
    MarkMainThread();
    InstallMainThreadRunner(&Queue);
    InstallMainThreadPoster(&Post);
    InstallPendingCallsRunner(&RunQueued);
  }
  ~MainThreadPump() {
    InstallMainThreadRunner(nullptr);
    InstallMainThreadPoster(nullptr);
    InstallPendingCallsRunner(nullptr);
    RunQueued();
  }
  MainThreadPump(const MainThreadPump&) = delete;
  MainThreadPump& operator=(const MainThreadPump&) = delete;

  std::function<void()> OnAwake, OnAboutToBlock;

  // Runs queued calls until done() holds; false when timeoutMs ran out first.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (OnAboutToBlock) OnAboutToBlock();
      std::unique_lock<std::mutex> hold(State().lock);
      State().wake.wait_for(hold, std::chrono::milliseconds(5), [] { return !State().items.empty(); });
      hold.unlock();
      if (OnAwake) OnAwake();
      RunQueued();
    }
    return true;
  }
  // Runs queued calls for the given time.
  void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
  }

 private:
  struct TItem {
    const std::function<void()>* call;
    std::promise<void> done;
    std::function<void()> posted;  // a posted call, owned here; nobody waits for it
  };
  struct TState {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<TItem> items;
  };
  static TState& State() {
    static TState state;
    return state;
  }
  static void Queue(const std::function<void()>& call) {
    std::future<void> finished;
    {
      std::lock_guard<std::mutex> hold(State().lock);
      State().items.push_back(TItem{&call, {}, {}});
      finished = State().items.back().done.get_future();
    }
    State().wake.notify_all();
    finished.wait();
  }
  static void Post(std::function<void()> call) {
    {
      std::lock_guard<std::mutex> hold(State().lock);
      State().items.push_back(TItem{nullptr, {}, std::move(call)});
    }
    State().wake.notify_all();
  }
  static void RunQueued() {
    for (;;) {
      TItem item;
      {
        std::lock_guard<std::mutex> hold(State().lock);
        if (State().items.empty()) return;
        item = std::move(State().items.front());
        State().items.pop_front();
      }
      if (item.call == nullptr) {
        item.posted();
        continue;
      }
      (*item.call)();
      item.done.set_value();
    }
  }
};

}  // namespace chromlet::testing
