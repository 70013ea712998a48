// The tip window (flags, heights, the fade on a clock the test runs, the mouse rest) and the
// notifier (widths, focus); the file drop (three long non-ASCII names, a mixed drop, the
// switch, other events passing).
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "components/gui/FileDrop.h"
#include "components/gui/GSwitch.h"
#include "components/gui/QuickStartTip.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;

// One line makes the window 65 high and each further line adds 15, so three lines give 95. Across,
// the label runs from 15 to 470, where the close button of 20 begins, and 10 pixels remain at the
// right.
TEST(QuickStartTip, WindowFlagsAndHeights) {
  App();
  TQuickStartTipWindow tip;
  EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(tip.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(tip.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(tip.width(), 500);
  tip.SetCaption(u"Undo: Exposure & contrast");
  tip.ShowTip(0);
  EXPECT_EQ(tip.height(), 65);
  // A plain QLabel with a buddy could take the & as a shortcut mark; the caption has to come out
  // as it was given.
  EXPECT_EQ(tip.Label()->text(), QStringLiteral("Undo: Exposure & contrast")) << "the & shows as it is";
  EXPECT_EQ(tip.Label()->pos(), QPoint(15, 15));
  EXPECT_EQ(tip.Label()->width(), 455);
  EXPECT_EQ(tip.CloseButton()->geometry(), QRect(470, 10, 20, 20));
  EXPECT_FALSE(tip.Pointer()->isVisible());
  EXPECT_FALSE(tip.Fading()) << "a duration of 0 keeps the window";
  tip.SetCaption(u"one\ntwo\nthree \u00E9\u4E2D");
  tip.ShowTip(0);
  EXPECT_EQ(tip.height(), 95);
  EXPECT_EQ(tip.Label()->text(), QStringLiteral("one\ntwo\nthree \u00E9\u4E2D"));
  // With a duration of 0 nothing hides the tip by itself, so the close button has to do it.
  tip.CloseButton()->Click();
  EXPECT_FALSE(tip.isVisible());
}

TEST(QuickStartTip, FadesOverTheLastSecond) {
  App();
  TQuickStartTipWindow tip;
  tip.SetCaption(u"Curve point moved");
  tip.ShowTip(2000);
  ASSERT_TRUE(tip.Fading());
  int elapsed = 0;
  // Moves the tip's clock by calling Tick directly, so the fade is tested without waiting for real
  // time. The elapsed count only grows, so the targets must ascend.
  auto runTo = [&](int ms) {
    while (elapsed < ms) {
      tip.Tick();
      elapsed += TQuickStartTipWindow::kTickMs;
    }
  };
  // 1000 of the 2000 ms remain, the last moment at full opacity. From here alpha follows the time
  // left: 500 ms give 255 × 500 / 1000, rounded down to 127.
  runTo(1000);
  EXPECT_EQ(tip.Alpha(), 255);
  EXPECT_DOUBLE_EQ(tip.windowOpacity(), 1.0);
  runTo(1050);
  EXPECT_LT(tip.Alpha(), 255);
  runTo(1500);
  EXPECT_EQ(tip.Alpha(), 127);
  EXPECT_NEAR(tip.windowOpacity(), 127 / 255.0, 0.01);
  EXPECT_TRUE(tip.isVisible());
  // The mouse rests on the window at 1900 ms: opaque again at the next tick, 2000 ms more.
  runTo(1900);
  QTest::mouseMove(tip.Label(), {10, 5});
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), tip.Label()->mapToGlobal(QPointF(10, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // The move is sent to the label and not to the window, since the label covers much of it and
  // would otherwise hide the mouse from the window.
  QApplication::sendEvent(tip.Label(), &move);
  // The rest restores the whole duration and not just the part before the fade, so the tip now
  // ends at 1900 + 2000 ms.
  EXPECT_EQ(tip.Remaining(), 2000);
  runTo(1950);
  EXPECT_EQ(tip.Alpha(), 255);
  // One step before the end the tip is still shown, though nearly transparent; the next 50 ms take
  // it away.
  runTo(1900 + 2000 - 50);
  EXPECT_TRUE(tip.isVisible());
  runTo(1900 + 2000);
  EXPECT_FALSE(tip.isVisible());
  EXPECT_FALSE(tip.Fading());
}

TEST(PopupNotifier, WidthsAndFocus) {
  App();
  QWidget form;
  auto* edit = new QLineEdit(&form);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  TPopupNotifier notifier(&form);
  // The first number is the centre and not the left edge: 800 − 600 / 2 gives x = 500. The fourth,
  // 1920, is the desktop's width and limits the tip.
  notifier.PopupCentered(800, 500, 600, 1920, u"Undo");
  // The pointer stays valid across the later popups, as the notifier reuses its window and only
  // moves and resizes it.
  TQuickStartTipWindow* tip = notifier.Window();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->geometry(), QRect(500, 500, 600, 65));
  EXPECT_EQ(tip->Label()->font().family(), QStringLiteral("Arial"));
  EXPECT_EQ(tip->Label()->font().pointSize(), 20);
  EXPECT_TRUE(tip->Label()->alignment().testFlag(Qt::AlignHCenter));
  EXPECT_EQ(tip->Duration(), 2000);
  // Centred on 960 with the full 1920, the left edge comes out at 960 − 960 = 0.
  notifier.PopupCentered(960, 10, 600, 1920, std::u16string(400, u'W'));
  EXPECT_EQ(tip->width(), 1920) << "a text wider than the desktop gets the desktop's width";
  EXPECT_EQ(tip->x(), 0);
  notifier.Popup(40, 60, 700, u"Saved");
  EXPECT_EQ(tip->geometry(), QRect(40, 60, 700, 65));
  QApplication::processEvents();
  // The tip has been shown three times by now, and the edit must still be able to take the typing.
  EXPECT_EQ(QApplication::focusWidget(), edit) << "the focus stays on the notifier's form";
}

// A drop event of these URLs delivered to the control.
bool Drop(QWidget* target, const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction) {
  // The events keep only a pointer to the data, so it has to outlive both of them.
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // As in a real drag, a target that refuses the entry is not sent the drop.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST(FileDrop, ThreeLongNonAsciiNamesInOrder) {
  App();
  QWidget control;
  TFileDrop drop;
  int drops = 0;
  drop.OnDrop = [&](TFileDrop*) { ++drops; };
  drop.SetDropControl(&control);
  EXPECT_TRUE(control.acceptDrops());
  EXPECT_TRUE(drop.EnableDrop());
  // 300 letters push the path beyond 255 characters, and each takes two bytes in UTF-8. The files
  // need not exist, since only the URLs are read.
  const QString folder = QStringLiteral("/tmp/") + QString(300, QChar(0x00E9)) + QStringLiteral("/");
  const QStringList names = {folder + QStringLiteral("b \u4E2D\u6587.tif"), folder + QStringLiteral("a.cube"),
                             folder + QStringLiteral("c\U0001F600.png")};
  QList<QUrl> urls;
  for (const QString& n : names) urls << QUrl::fromLocalFile(n);
  ASSERT_TRUE(Drop(&control, urls));
  EXPECT_EQ(drops, 1);
  ASSERT_EQ(drop.FileCount(), 3);
  ASSERT_EQ(drop.WideFileNames().Count(), 3);
  // The names are dropped as b, a, c, so a sorted list would fail. The last one holds a character
  // outside the basic plane, two units in UTF-16, which must survive in both lists.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(drop.WideFileNames().Get(i), names[i].toStdU16String());
    EXPECT_EQ(drop.Files()[size_t(i)], names[i].toStdString()) << "UTF-8 loses nothing";
  }
  EXPECT_GT(names[0].size(), 255);

  // A mixed drop keeps its local files; a drop with none is refused and changes nothing.
  ASSERT_TRUE(Drop(&control, {QUrl(QStringLiteral("https://example.com/x.cube")), QUrl::fromLocalFile(QStringLiteral("/tmp/y.cube"))}));
  EXPECT_EQ(drop.FileCount(), 1);
  EXPECT_EQ(drop.WideFileNames().Get(0), u"/tmp/y.cube");
  // Refused on entering, so OnDrop stays silent and the list of the drop before is kept.
  EXPECT_FALSE(Drop(&control, {QUrl(QStringLiteral("https://example.com/x.cube"))}));
  EXPECT_EQ(drop.FileCount(), 1);
  EXPECT_EQ(drops, 2);

  // Switched off: no drop arrives.
  drop.SetEnableDrop(false);
  EXPECT_FALSE(control.acceptDrops());
  EXPECT_FALSE(Drop(&control, urls));
  EXPECT_EQ(drops, 2);
  drop.SetEnableDrop(true);
  // Letting go of the control also takes back its acceptDrops, which the line before had switched
  // on again.
  drop.SetDropControl(nullptr);
  EXPECT_FALSE(control.acceptDrops());
  EXPECT_EQ(drop.DropControl(), nullptr);
  drop.SetEnableDrop(true);
  EXPECT_FALSE(drop.EnableDrop()) << "without a control nothing changes";
  EXPECT_FALSE(control.acceptDrops());

  // A clipboard list goes the same way.
  QMimeData clipboard;
  clipboard.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/from clipboard.png"))});
  // ProcessDrop works on the data alone: no control is set at this point.
  EXPECT_TRUE(drop.ProcessDrop(&clipboard));
  EXPECT_EQ(drop.WideFileNames().Get(0), u"/tmp/from clipboard.png");
}

// The names are read when the drag enters and remembered. The move and the drop below carry empty
// data, and the drop falls back on the remembered names.
TEST(FileDrop, NamesReadOnEnteringStandInForADropThatLostItsData) {
  App();
  QWidget control;
  TFileDrop drop;
  drop.SetDropControl(&control);
  QMimeData entering, empty;
  entering.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.cube")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.cube"))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &entering, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&control, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&control, &move);
  EXPECT_TRUE(move.isAccepted()) << "the data is not read again while moving";
  QDropEvent lost(QPointF(6, 6), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&control, &lost);
  EXPECT_TRUE(lost.isAccepted());
  ASSERT_EQ(drop.FileCount(), 2);
  EXPECT_EQ(drop.Files()[1], "/tmp/b.cube");
  // A drag that left, or a drop without an entry, takes nothing.
  QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &entering, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&control, &again);
  QDragLeaveEvent leave;
  // Leaving clears the remembered names, so the drop after it has neither data nor an entry to
  // fall back on. It is refused, and the two files taken before stay listed.
  QApplication::sendEvent(&control, &leave);
  QDropEvent late(QPointF(6, 6), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&control, &late);
  EXPECT_FALSE(late.isAccepted());
  EXPECT_EQ(drop.FileCount(), 2);
}

TEST(FileDrop, OtherEventsReachTheControl) {
  App();
  // Counts presses in its own handler, which shows that the component passes on what is not a drag
  // event.
  struct TCounting : QWidget {
    int Presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++Presses; }
  } control;
  TFileDrop drop;
  drop.SetDropControl(&control);
  QTest::mouseClick(&control, Qt::LeftButton);
  EXPECT_EQ(control.Presses, 1);
  {
    // A control freed first leaves the component safe.
    auto* shortLived = new QWidget;
    TFileDrop other;
    other.SetDropControl(shortLived);
    // Wrong order on purpose: the control dies before the component, which must notice and report
    // no control instead of a dangling pointer.
    delete shortLived;
    EXPECT_EQ(other.DropControl(), nullptr);
  }
}

}  // namespace
}  // namespace chromlet
