// The Qt message channels: boxes appear on the main thread, also for calls from workers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "core/DebugShowMessage.h"
#include "core/ShowErrorMessage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UniversalMessage.h"
#include "core/gui/ShowMessageUniversal_Windows.h"
#include "core/gui/UniversalMessageWindows.h"
#include "platform/MainThread.h"

namespace chromlet {
namespace {

// These tests raise real message boxes through the Qt channels and check what appeared and on
// which thread. The fixture installs those channels before a test and puts the console ones back
// after it, because they are global procedure pointers shared by the whole program. A BoxCloser
// polls from a timer inside the box's own event loop, notes the visible boxes and accepts them,
// which lets the blocked caller go on. It therefore has to exist before a message is raised, and
// App() before it.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_core_gui";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a static QApplication torn down after main() crashes in Qt.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct SeenBox {
  QString Title;
  QString Text;
  bool OnMainThread;
};

// Closes every message box that appears, after noting it; optionally ticks its check box.
class BoxCloser {
 public:
  explicit BoxCloser(bool tick = false) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, tick] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // A box that was already accepted can still be listed as a top-level widget; without the
        // visibility test it could be counted twice.
        if (box == nullptr || !box->isVisible()) continue;
        seen.push_back({box->windowTitle(), box->text(), QThread::currentThread() == App().thread()});
        if (tick && box->checkBox() != nullptr) box->checkBox()->setChecked(true);
        box->accept();
      }
    });
    timer_.start();
  }
  std::vector<SeenBox> seen;

 private:
  QTimer timer_;
};

class QtMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    MarkMainThread();
    InstallShowMessageUniversalWindows();
    InstallUniversalMessageWindows();
    // Suppression is global and ErrorBoxCanBeSilenced leaves it switched on, so a later test would
    // otherwise see no error box.
    ResetErrorMessageSuppression();
  }
  void TearDown() override {
    InstallMainThreadRunner(nullptr);
    ShowMessageProc = &ShowMessageConsole;
    ShowMessage = &ShowMessageConsole;
    MessageBoxProc = &MessageBoxConsole;
    ErrorMessageDialogProc = &ErrorMessageDialogConsole;
    UniversalMessageHook = nullptr;
  }
};

TEST_F(QtMessages, WorkerMessageIsShownOnTheMainThread) {
  BoxCloser closer;
  std::atomic<bool> done{false};
  std::thread worker([&done] {
    ShowMessageProc("render failed");
    done = true;
  });
  // The main thread must handle events before it joins, since the worker's box can only appear
  // from its loop.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done) loop.quit();
  });
  poll.start(5);
  loop.exec();
  worker.join();
  ASSERT_EQ(closer.seen.size(), 1u);
  EXPECT_EQ(closer.seen[0].Title, "Message");
  // The worker's text arrives with a line break in front; the direct call in the next test has
  // none.
  EXPECT_EQ(closer.seen[0].Text, "\nrender failed");
  EXPECT_TRUE(closer.seen[0].OnMainThread);
  EXPECT_EQ(PendingMessagesForTest(), "");
}

TEST_F(QtMessages, MainThreadMessageAndHook) {
  BoxCloser closer;
  ShowMessageProc("plain \xc3\xa9");
  CallMessageHook("hooked");
  ASSERT_EQ(closer.seen.size(), 2u);
  EXPECT_EQ(closer.seen[0].Title, "Message");
  EXPECT_EQ(closer.seen[0].Text, QString::fromUtf8("plain \xc3\xa9"));
  EXPECT_EQ(closer.seen[1].Text, "hooked");
}

TEST_F(QtMessages, ErrorBoxCanBeSilenced) {
  {
    // The scope destroys this closer before the second one starts, so the two keep separate
    // records.
    BoxCloser closer(true);
    ShowErrorMessageDialog("Error", "first\nsecond");
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].Title, "Error");
  }
  EXPECT_TRUE(ErrorMessagesSuppressed());
  BoxCloser closer;
  ShowErrorMessageDialog("Error", "not shown");
  QApplication::processEvents();
  EXPECT_TRUE(closer.seen.empty());
}

}  // namespace
}  // namespace chromlet
