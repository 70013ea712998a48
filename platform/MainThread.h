// Main-thread identity and the hand-over of a call to the main thread. The engine asks here
// instead of a toolkit; the gui part installs the toolkit's queued call. Without a runner the
// call simply runs on the calling thread, which suits tools and tests.
#pragma once

#include <functional>

namespace chromlet {

// The thread that first loads this unit (static initialisation) counts as the main thread;
// the program calls MarkMainThread in main() to make that explicit.
void MarkMainThread();
bool IsMainThread();

// A runner executes the call on the main thread and returns when it has finished.
using TMainThreadRunner = void (*)(const std::function<void()>& call);
void InstallMainThreadRunner(TMainThreadRunner runner);
bool HasMainThreadRunner();

// Runs the call now on the main thread; on the main thread itself (or with no runner
// installed) it runs directly, so a main-thread caller never waits on itself.
void RunOnMainThreadBlocking(const std::function<void()>& call);

// A poster queues the call for the main thread's event loop and returns at once; calls run in
// the order they were posted.
using TMainThreadPoster = void (*)(std::function<void()> call);
void InstallMainThreadPoster(TMainThreadPoster poster);
bool HasMainThreadPoster();

// Hands the call to the main thread without waiting for it (a posted message). With no poster
// installed the call runs on the calling thread.
void PostToMainThread(std::function<void()> call);

// Main thread: runs the calls other threads are waiting on (RunOnMainThreadBlocking) and the
// posted ones that are queued now, so a main-thread wait for a thread that waits on the main
// thread in turn ends. The gui part installs the toolkit's; without one it does nothing.
using TPendingCallsRunner = void (*)();
void InstallPendingCallsRunner(TPendingCallsRunner runner);
void RunPendingMainThreadCalls();

}  // namespace chromlet
