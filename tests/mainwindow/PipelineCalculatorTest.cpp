// The LUT calculator thread on its own, with a bake that waits at a barrier: merged requests,
// held requests, the synchronous path and the idle event as the host plug-in reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/DebugShowMessage.h"
#include "mainwindow/ChromletMain.h"
#include "mainwindow/LUTCalculator.h"
#include "tests/connections/PluginPeer.h"
#include "tests/mainwindow/PipelineTestSupport.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MainThreadPump;
using testing::UniqueEventName;

// A bake that counts itself and, while closed, waits for the test to open the barrier.
struct TBarrierBake {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int entered = 0;
  std::atomic<int> finished{0};

  void Bake() {
    std::unique_lock<std::mutex> hold(m);
    ++entered;
    cv.notify_all();
    cv.wait(hold, [this] { return open; });
  }
  void WaitEntered(int n) {
    std::unique_lock<std::mutex> hold(m);
    ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(10), [&] { return entered >= n; }));
  }
  void Open() {
    {
      std::lock_guard<std::mutex> hold(m);
      open = true;
    }
    cv.notify_all();
  }
  int Entered() {
    std::lock_guard<std::mutex> hold(m);
    return entered;
  }
};

class PipelineCalculator : public ::testing::Test {
 protected:
  PipelineCalculator()
      : name(UniqueEventName("Calc")),
        calc(document, [this] { bake.Bake(); }, [this] { ++bake.finished; }, name) {}

  bool Idle() { return !calc.Busy() && !calc.Request(); }

  MainThreadPump pump;
  TDocumentMutex document;
  TBarrierBake bake;
  std::string name;
  TLUTCalculator calc;
};

TEST_F(PipelineCalculator, TenRequestsDuringOneBakeGiveOneMore) {
  calc.Trigger();
  bake.WaitEntered(1);
  for (int i = 0; i < 10; ++i) calc.Trigger();
  bake.Open();
  ASSERT_TRUE(pump.PumpUntil([this] { return bake.finished.load() >= 2 && Idle(); }, 10000));
  pump.PumpFor(100);
  EXPECT_EQ(bake.Entered(), 2);
  EXPECT_EQ(bake.finished.load(), 2);
  EXPECT_EQ(calc.Calculations(), 2);
}

TEST_F(PipelineCalculator, HeldRequestsGiveOneAfterUnblock) {
  bake.Open();
  calc.Block();
  for (int i = 0; i < 5; ++i) calc.Trigger();
  pump.PumpFor(100);
  EXPECT_EQ(bake.Entered(), 0);
  EXPECT_TRUE(calc.Request());
  calc.Unblock();
  ASSERT_TRUE(pump.PumpUntil([this] { return bake.finished.load() >= 1 && Idle(); }, 10000));
  pump.PumpFor(100);
  EXPECT_EQ(bake.Entered(), 1);
}

// Block waits for the bake, its continuation included, however long it takes (no 3 s bound),
// and lets the continuation run on the waiting main thread.
TEST_F(PipelineCalculator, BlockWaitsForTheRunningBake) {
  calc.Trigger();
  bake.WaitEntered(1);
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    bake.Open();
  });
  const auto start = std::chrono::steady_clock::now();
  calc.Block();
  const auto waited = std::chrono::steady_clock::now() - start;
  opener.join();
  EXPECT_GE(waited, std::chrono::milliseconds(3400));
  EXPECT_FALSE(calc.Busy());
  EXPECT_EQ(bake.finished.load(), 1);
  calc.Unblock();
}

// What the plug-in reads of "LutCalculatorIdle" through sem_getvalue: no event before the first
// request; reset from a request until its bake has finished; reset while a held request waits;
// set when nothing is pending; gone after the calculator.
TEST_F(PipelineCalculator, IdleEventAsThePlugInSeesIt) {
  testing::PluginPeer peer;
  ASSERT_TRUE(peer.Running());
  EXPECT_EQ(peer.Ask("sem " + name), "-1");
  calc.Trigger();
  bake.WaitEntered(1);
  EXPECT_EQ(peer.Ask("sem " + name), "0");
  bake.Open();
  ASSERT_TRUE(pump.PumpUntil([this] { return bake.finished.load() >= 1 && Idle(); }, 10000));
  pump.PumpUntil([this] { return calc.IdleEvent.IsSet(); }, 2000);
  EXPECT_EQ(peer.Ask("sem " + name), "1");
  calc.Block();
  calc.Trigger();
  pump.PumpFor(50);
  EXPECT_EQ(peer.Ask("sem " + name), "0");
  calc.Unblock();
  ASSERT_TRUE(pump.PumpUntil([this] { return bake.finished.load() >= 2 && Idle(); }, 10000));
  pump.PumpUntil([this] { return calc.IdleEvent.IsSet(); }, 2000);
  EXPECT_EQ(peer.Ask("sem " + name), "1");
  calc.Terminate();
  calc.Trigger();
  calc.WaitFor();
  calc.IdleEvent.Close();
  EXPECT_EQ(peer.Ask("sem " + name), "-1");
}

// A bake's report waits for the main thread; it is held until the bake lets the document go,
// so a main thread that wants the document meanwhile does not deadlock with it.
TEST(PipelineReports, BakeReportWaitsUntilTheDocumentIsFree) {
  MainThreadPump pump;
  TDocumentMutex document;
  pump.OnAwake = [&] { document.MainAwake(); };
  pump.OnAboutToBlock = [&] { document.MainAboutToBlock(); };
  testing::MessageCapture capture;
  std::atomic<int> finished{0};
  const std::string name = UniqueEventName("Report");
  TLUTCalculator calc(
      document,
      [] {
        ShowMessageThreadSafe("Exception in CalcLut 3");
        ShowMessageThreadSafe("second report");
      },
      [&] { ++finished; }, name);
  document.MainAwake();
  calc.Trigger();
  ASSERT_TRUE(pump.PumpUntil([&] { return finished.load() == 1 && !calc.Busy(); }, 10000));
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "\nException in CalcLut 3\nsecond report");
  calc.Terminate();
  calc.Trigger();
  calc.WaitFor();
  document.MainAboutToBlock();
}

}  // namespace
}  // namespace chromlet
