/*
 * Keeps the main thread's id and three atomic function pointers, and decides call by call whether
 * work goes to an installed function or runs in place. Installing swaps a pointer and nothing
 * more, so it affects later calls only. An empty std::function is dropped before any hand-over.
 */
#include "platform/MainThread.h"

#include <atomic>
#include <thread>

namespace chromlet {

namespace {
// A function-local static is set on first use, so the id is valid even when another unit's static
// initialiser asks for it.
std::thread::id& MainId() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}
// Static initialisation runs on the process's main thread.
const bool kMainThreadMarked = (MainId(), true);
std::atomic<TMainThreadRunner> gRunner{nullptr};
std::atomic<TMainThreadPoster> gPoster{nullptr};
std::atomic<TPendingCallsRunner> gPending{nullptr};
}  // namespace

void MarkMainThread() {
  MainId() = std::this_thread::get_id();
}

bool IsMainThread() { return std::this_thread::get_id() == MainId(); }

void InstallMainThreadRunner(TMainThreadRunner runner) { gRunner = runner; }

bool HasMainThreadRunner() { return gRunner.load() != nullptr; }

void RunOnMainThreadBlocking(const std::function<void()>& call) {
  if (!call) return;
  // One load serves both the null test and the call.
  const TMainThreadRunner runner = gRunner.load();
  if (runner == nullptr || IsMainThread()) {
    call();
    return;
  }
  runner(call);
}

void InstallMainThreadPoster(TMainThreadPoster poster) { gPoster = poster; }

bool HasMainThreadPoster() { return gPoster.load() != nullptr; }

void PostToMainThread(std::function<void()> call) {
  if (!call) return;
  const TMainThreadPoster poster = gPoster.load();
  if (poster == nullptr) {
    call();
    return;
  }
  poster(std::move(call));
}

void InstallPendingCallsRunner(TPendingCallsRunner runner) { gPending = runner; }

void RunPendingMainThreadCalls() {
  if (!IsMainThread()) return;
  if (const TPendingCallsRunner runner = gPending.load()) runner();
}

}  // namespace chromlet
