// The Qt hand-over: calls posted from another thread run on the application's thread, in the
// order posted, and the poster never waits for them.
#include "platform/gui/MainThreadQt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>
#include <vector>

#include "platform/MainThread.h"

namespace chromlet {
namespace {

TEST(MainThreadQtTest, PostedCallsRunOnTheMainThreadInOrder) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  InstallQtMainThreadRunner();
  ASSERT_TRUE(HasMainThreadPoster());
  std::vector<int> order;
  bool allOnMain = true;
  std::thread sender([&] {
    for (int i = 0; i < 500; ++i)
      PostToMainThread([&order, &allOnMain, i] {
        allOnMain = allOnMain && IsMainThread();
        order.push_back(i);
      });
  });
  sender.join();  // returned without any call having run: nothing waited
  EXPECT_TRUE(order.empty());
  QElapsedTimer timer;
  timer.start();
  while (order.size() < 500 && timer.elapsed() < 10000) QCoreApplication::processEvents();
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_TRUE(allOnMain);
  InstallMainThreadRunner(nullptr);
  InstallMainThreadPoster(nullptr);
}

TEST(MainThreadTest, WithoutAPosterTheCallRunsAtOnce) {
  InstallMainThreadPoster(nullptr);
  int runs = 0;
  PostToMainThread([&runs] { ++runs; });
  PostToMainThread(nullptr);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace chromlet
