// Cursors (slots, sizes, hot spots, missing pictures), the yes/no question with its box, the
// progress dialog (events only on a change, a refused close, modality, as a LUT callback), the
// about box and the history window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "components/gui/ChromletAbout.h"
#include "components/gui/ChromletHistory.h"
#include "components/gui/Cursors.h"
#include "components/gui/KivImage.h"
#include "components/gui/MessageDlgWithSuppress.h"
#include "components/gui/ProgressCancelDialog.h"
#include "grading/UndoRedo.h"
#include "lut/Lib3DLUT.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::App;
using testing::MessageCapture;

TEST(Cursors, TwentyNineSlotsWithTheirSizesAndHotSpots) {
  App();
  // The slots outlive a test, so they are emptied first; otherwise cursors loaded earlier could
  // pass for the work of LoadCursors.
  ClearCursorSlots();
  MessageCapture messages;
  LoadCursors();
  EXPECT_TRUE(messages.Texts().empty());
  for (int slot = 1; slot <= kCursorSlots; ++slot) {
    // Slots count from 1 and the table from 0: slot 1 is entry 0, slot 29 entry 28. The table has
    // to stay in slot order for this to hold.
    const TCursorResource& r = CursorResources()[slot - 1];
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Slot, slot);
    const QCursor cursor = ScreenCursor(slot);
    // An assert, because a slot that fell back to the arrow has no pixmap to measure. It ends the
    // whole test, not just this round of the loop.
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(r.HotX, r.HotY));
    const QImage picture = cursor.pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(r.Width, r.Height));
    // White with a dark outline, and the hot spot on or next to the drawing.
    int white = 0, dark = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb c = picture.pixel(x, y);
        // qGray ignores alpha, so thinly covered edge pixels are dropped before counting. Greys
        // from 60 to 200 count as neither white nor dark.
        if (qAlpha(c) < 200) continue;
        white += qGray(c) > 200;
        dark += qGray(c) < 60;
      }
    EXPECT_GT(white, 8);
    EXPECT_GE(dark, 8);
    bool nearHotSpot = false;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        // A hot spot at (0, 0) makes this 5 x 5 search reach (-2, -2), and QImage::pixel must not
        // be asked outside the picture, hence the rect test before it.
        const QPoint p(r.HotX + dx, r.HotY + dy);
        if (picture.rect().contains(p) && qAlpha(picture.pixel(p)) > 128) nearHotSpot = true;
      }
    EXPECT_TRUE(nearHotSpot);
  }
  EXPECT_EQ(std::strcmp(CursorResources()[9].Name, "CURPUSHIN"), 0);
  EXPECT_TRUE(CursorResources()[9].Monochrome);
  // A monochrome cursor has two colours and no partial cover.
  const QImage mono = DrawCursorPicture("CURPUSHINHUE");
  for (int y = 0; y < mono.height(); ++y)
    for (int x = 0; x < mono.width(); ++x) {
      const QRgb c = mono.pixel(x, y);
      // The three values are fully transparent, opaque white and opaque black; a smoothed edge
      // would give some other value.
      EXPECT_TRUE(c == 0u || c == 0xFFFFFFFFu || c == 0xFF000000u) << x << "," << y;
    }
  // 0 and 30 are the numbers just outside 1 to 29, and both must give the arrow instead of reading
  // past the slots.
  EXPECT_EQ(ScreenCursor(0).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ScreenCursor(30).shape(), Qt::ArrowCursor);
  EXPECT_TRUE(DrawCursorPicture("CURNOSUCH").isNull());
  EXPECT_EQ(DrawCursorPicture("CURZOOMIN", 2.0).size(), QSize(64, 64));
}

TEST(Cursors, MissingPicturesLeaveTheArrow) {
  App();
  ClearCursorSlots();
  MessageCapture messages;
  // The loader is handed in as a function, so one name can yield a null image while the others are
  // still drawn as usual.
  LoadCursorsFrom([](std::string_view name) { return name == "CURHANDOPEN" ? QImage() : DrawCursorPicture(name); });
  EXPECT_TRUE(messages.Texts().empty()) << "a missing CURHANDOPEN shows nothing";
  EXPECT_EQ(ScreenCursor(14).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ScreenCursor(15).shape(), Qt::BitmapCursor);
  // The slots are not cleared here: slot 2 still holds the bitmap of the load above, so the arrow
  // expected below shows that a failed load also empties a filled slot. Slot 3 shows that loading
  // goes on after the failure.
  LoadCursorsFrom([](std::string_view name) { return name == "CURZOOMIN" ? QImage() : DrawCursorPicture(name); });
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error loading cursor from resource!"});
  EXPECT_EQ(ScreenCursor(2).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ScreenCursor(3).shape(), Qt::BitmapCursor);
  // Puts the full set back for tests that run later in this process.
  LoadCursors();
}

// Answers the next message box with the button and ticks its box when asked.
void Answer(QMessageBox::StandardButton button, bool tick) {
  // Call this before opening the box. The box blocks its caller, and the zero timer fires in the
  // box's own event loop. The values are captured by copy because this function has returned by
  // then.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Dialog Title"));
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Don't show me again."));
    box->checkBox()->setChecked(tick);
    // The click ends the box, so the tick has to be set before it.
    box->button(button)->click();
  });
}

TEST(MessageDlgWithSuppress, AnswersAndTheBox) {
  App();
  int result = 0;
  Answer(QMessageBox::No, false);
  // Two separate answers come back: the return value is the tick, and result is the button. The
  // second call reverses both.
  EXPECT_FALSE(MessageDlgWithSuppress(u"Replace the preset?", TMsgDlgType::mtConfirmation, result));
  EXPECT_EQ(result, kModalResultNo);
  // The bare number pins the value of the constant, which the line above would accept whatever it
  // was.
  EXPECT_EQ(result, 7);
  Answer(QMessageBox::Yes, true);
  EXPECT_TRUE(MessageDlgWithSuppress(u"Replace the preset?", TMsgDlgType::mtWarning, result));
  EXPECT_EQ(result, 6);
}

// A probe for event processing: a posted User event raises Seen only once somebody lets the queue
// run.
struct TPosted : QObject {
  int Seen = 0;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++Seen;
      return true;
    }
    return QObject::event(e);
  }
};

TEST(ProgressCancelDialog, ProcessesEventsOnlyOnAChangeAndRefusesToClose) {
  App();
  TProgressCancelDialog dialog;
  EXPECT_EQ(dialog.size(), QSize(424, 93));
  EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(dialog.ProgressGauge()->maximum(), 100);
  dialog.StartProgress(u"Smoothing LUT \u00E9");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Smoothing LUT \u00E9"));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), &dialog);

  TPosted receiver;
  // The queue owns a posted event, so it is made with new and not deleted here.
  QApplication::postEvent(&receiver, new QEvent(QEvent::User));
  EXPECT_FALSE(dialog.SetProgress(0)) << "the gauge's own value";
  EXPECT_EQ(receiver.Seen, 0);
  // Going from 0 to 10 is a change, so this call runs the queue and the event posted above arrives
  // now.
  EXPECT_FALSE(dialog.SetProgress(10));
  EXPECT_EQ(receiver.Seen, 1);
  EXPECT_EQ(dialog.ProgressGauge()->value(), 10);

  // Closing from the title bar is cancelling: the window stays, the next call says so.
  QCloseEvent close;
  // sendEvent delivers at once, without the queue. A QCloseEvent starts out accepted, so the
  // dialog must have ignored it explicitly.
  QApplication::sendEvent(&dialog, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(dialog.isVisible());
  // 10 is already the gauge's value, so the cancel is reported even by a call that changes
  // nothing.
  EXPECT_TRUE(dialog.SetProgress(10));
  // A plain QDialog hides on Escape; this one has to stay up like it does for the title bar.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  // A new start must forget the earlier cancel, or the next SetProgress would return true straight
  // away.
  dialog.StartProgress(u"Again");
  EXPECT_FALSE(dialog.SetProgress(20));
  // The click only waits in the queue. SetProgress(30) changes the gauge, runs the queue and so
  // meets the click, and the same call already returns true.
  QTimer::singleShot(0, dialog.CancelButton(), &QPushButton::click);
  EXPECT_TRUE(dialog.SetProgress(30));
  dialog.hide();
}

TEST(ProgressCancelDialog, StopsALutOperation) {
  App();
  TProgressCancelDialog dialog;
  dialog.StartProgress(u"Reverse LUT");
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(17));
  lut.SetDefault();
  int calls = 0;
  const TLutProgressCallback progress = dialog.ProgressCallback();
  // The wrapper counts the calls and queues the click during the second one. The dialog's callback
  // then processes events, and its true return makes the calculation stop and return false.
  const bool done = lut.CalculateReverseLUT([&](int percent) {
    ++calls;
    if (calls == 2) QTimer::singleShot(0, dialog.CancelButton(), &QPushButton::click);
    return progress(percent);
  });
  dialog.hide();
  EXPECT_FALSE(done);
  // With fewer than two calls the click would never have been queued, and the result would say
  // nothing about cancelling.
  EXPECT_GE(calls, 2);
  EXPECT_LT(dialog.ProgressGauge()->value(), 100);
}

TEST(AboutForm, LayoutAndClickCloses) {
  App();
  TChromletAboutForm about;
  EXPECT_EQ(about.size(), QSize(801, 630));
  EXPECT_EQ(about.Image1()->geometry(), QRect(0, 0, 801, 255));
  EXPECT_EQ(about.AboutLabel()->pos(), QPoint(32, 261));
  about.SetAboutText(u"Chromlet 1.0\nColour grading");
  EXPECT_EQ(about.AboutLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
  // Queued before exec, which blocks until the form closes; the lambda runs inside its loop, while
  // the form is showing.
  QTimer::singleShot(0, [&] {
    EXPECT_FALSE(about.Image1()->Background().isNull());
    QTest::mouseClick(about.AboutLabel(), Qt::LeftButton);
  });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
  // The same form is run a second time, now closed through the picture; (400, 100) lies well
  // inside its 801 x 255 area.
  QTimer::singleShot(0, [&] { QTest::mouseClick(about.Image1(), Qt::LeftButton, {}, {400, 100}); });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
  const QImage picture = DrawAboutPicture(2.0);
  // A scale of 2.0 doubles both sides of Image1: 801 x 255 becomes 1602 x 510.
  EXPECT_EQ(picture.size(), QSize(1602, 510));
}

TEST(HistoryForm, ClicksSelectAndHidingUnchecks) {
  App();
  TChromletHistoryForm history;
  EXPECT_EQ(history.windowTitle(), QStringLiteral("History"));
  EXPECT_EQ(history.minimumWidth(), 80);
  EXPECT_EQ(history.maximumWidth(), 400);
  EXPECT_EQ(history.minimumHeight(), 100);
  EXPECT_TRUE(history.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(history.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(history.HistoryListBox()->palette().color(QPalette::Base), QColor(0x20, 0x20, 0x20));
  EXPECT_EQ(history.HistoryListBox()->palette().color(QPalette::Text), QColor(0xE0, 0xE0, 0xE0));
  std::vector<int> selected;
  int unchecked = 0;
  history.SelectHistoryStep = [&](int i) { selected.push_back(i); };
  history.UncheckMenuWindowHistory = [&] { ++unchecked; };
  history.HistoryListBox()->addItems({QStringLiteral("Open"), QStringLiteral("Exposure"), QStringLiteral("Curve")});
  history.show();
  // The list is measured and clicked only once the window is really on screen, when its size has
  // been settled.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
  EXPECT_EQ(history.HistoryListBox()->geometry(), history.rect());
  // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
  // the list itself. Row 1 is "Exposure", and the hook must receive that index exactly once.
  const QRect second = history.HistoryListBox()->visualItemRect(history.HistoryListBox()->item(1));
  QTest::mouseClick(history.HistoryListBox()->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(selected, std::vector<int>{1});
  history.hide();
  EXPECT_EQ(unchecked, 1);
}

}  // namespace
}  // namespace chromlet
