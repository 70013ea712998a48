// The HTTP workers with the program's own hand-over: Qt's blocking queued call into the
// application thread, against a Python http.server on 127.0.0.1.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "connections/HTTPThread.h"
#include "connections/HTTPThread_internal.h"
#include "platform/MainThread.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/support/TestHttpServer.h"

namespace chromlet {
namespace {

using nlohmann::json;
using testing::TestHttpServer;

// Qt allows one application object per process and keeps references to argc and argv, so all of
// them are static and outlive each test. The application is created on the first call only, while
// the runner is installed on every call.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_connections_gui";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  InstallQtMainThreadRunner();
}

// A worker's blocking queued call returns only after this thread has processed it, so waiting
// without processEvents would leave the worker stuck. The condition is tested once more after the
// time limit.
bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TEST(HTTPThreadQt, DeliversOnTheApplicationThread) {
  EnsureApplication();
  TestHttpServer server(json::array({{{"body", "listing"}}}));
  ASSERT_TRUE(server.Running());
  std::string text;
  bool onMainThread = false;
  StartHttpGetText(server.Url("/lutbrowse.php"), [&](const std::string& t) {
    text = t;
    onMainThread = IsMainThread();
  });
  // Waits for the worker's end as well as for the text, because the callback holds references to
  // locals of this test.
  ASSERT_TRUE(RunEventsUntil([&] { return !text.empty() && LiveHttpThreadCount.load() == 0; }, 30000));
  EXPECT_EQ(text, server.Url("/lutbrowse.php") + "\xF8" + "listing\r\n");
  EXPECT_TRUE(onMainThread);
}

TEST(HTTPThreadQt, ShutdownLetsGoOfAWorkerWaitingToDeliver) {
  EnsureApplication();
  TestHttpServer server(json::array({{{"body", "late"}}}));
  ASSERT_TRUE(server.Running());
  bool called = false;
  StartHttpGetText(server.Url("/x"), [&](const std::string&) { called = true; });
  ASSERT_TRUE(server.WaitForRequests(1, 30000));
  // No events are processed meanwhile: the worker has its reply and waits for the main thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The count of 1 shows that the worker is still held up in its delivery, which is the state the
  // shutdown has to resolve.
  EXPECT_EQ(LiveHttpThreadCount.load(), 1);
  EXPECT_TRUE(ShutdownHttpThreads(2000, [] { QCoreApplication::processEvents(); }));
  EXPECT_EQ(LiveHttpThreadCount.load(), 0);
  EXPECT_FALSE(called);
  // Shutdown state outlasts the test, so it is reset for tests that start workers later in the
  // same process.
  http_internal::ResetHttpShutdownForTest();
}

}  // namespace
}  // namespace chromlet
