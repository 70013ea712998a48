// The label box as a value control: drags by direction and speed, Shift, the lock, double
// clicks, the wheel, the keys, the fraction slots.
#include <gtest/gtest.h>

#include <QTest>

#include <limits>

#include "components/gui/LabelBox.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

// The box is a child of the form, which frees it. The tests rely on its default range of 0 to 200
// and on a full range taking 1000 pixels of drag.
struct TBoxFixture : ::testing::Test, testing::TWithApp {
  TBoxFixture() {
    App();
    form.resize(300, 300);
    box = new TLabelBox(&form);
    box->setGeometry(50, 120, 100, 20);
    box->SetCaption(u"Contrast");
    form.show();
  }
  void Drag(QPoint delta, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint start(50, 10);
    QTest::mousePress(box, Qt::LeftButton, modifiers, start);
    // Five equal moves, the last at the full delta, where the release happens too. With {0, -100}
    // each one is 20 pixels, so the value passes through steps as in a real drag.
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(box, start + delta * step / 5);
    QTest::mouseRelease(box, Qt::LeftButton, modifiers, start + delta);
  }
  QWidget form;
  TLabelBox* box;
};

// A drag of 100 pixels is 100 / 1000 of the range of 200, so 20: up or right takes 100 to 120,
// down to 80. Shift makes it ten times finer, 2 instead of 20.
TEST_F(TBoxFixture, DragsByDirection) {
  struct TCase { TChangeDirection direction; QPoint delta; Qt::KeyboardModifiers modifiers; int32_t end; };
  const TCase cases[] = {
      {TChangeDirection::cdVertical, {0, -100}, {}, 120},
      {TChangeDirection::cdVertical, {0, -100}, Qt::ShiftModifier, 102},
      {TChangeDirection::cdVertical, {0, 100}, {}, 80},
      {TChangeDirection::cdHorizontal, {100, 0}, {}, 120},
      {TChangeDirection::cdHorizontalInverted, {100, 0}, {}, 80},
      {TChangeDirection::cdVerticalInverted, {0, -100}, {}, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.direction));
    box->ChangeDirection = c.direction;
    // Set anew for each case, since the drag before left the value elsewhere.
    box->SetValue(100);
    Drag(c.delta, c.modifiers);
    EXPECT_EQ(box->Value(), c.end);
    // The value at the press is still readable after the release.
    EXPECT_EQ(box->ValueAtPress(), 100);
    EXPECT_FALSE(box->Dragging());
  }
  box->ChangeDirection = TChangeDirection::cdVertical;
  box->ChangeSpeed = 2;  // two thousand pixels over the range
  box->SetValue(100);
  // 100 / 2000 of 200 is 10, half of what the same drag gave above.
  Drag({0, -100});
  EXPECT_EQ(box->Value(), 110);
}

TEST_F(TBoxFixture, ChangeEndOnlyAfterAMove) {
  TEventCount change, end;
  box->OnChange = change.Handler();
  box->OnChangeEnd = end.Handler();
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(end.Count, 0);
  Drag({0, -50});
  EXPECT_EQ(end.Count, 1);
  // 50 pixels in five moves are 10 each, worth 2, so every move changes the value and fires once.
  // The end event comes once for the drag.
  EXPECT_EQ(change.Count, 5);
}

// Locked, the press alone fires OnChange and the drag is ignored; unlocked, these 100 pixels would
// have taken 40 to 60.
TEST_F(TBoxFixture, LockedBoxOnlyReports) {
  box->Locked = true;
  box->SetValue(40);
  TEventCount change;
  box->OnChange = change.Handler();
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(50, 10));
  QTest::mouseMove(box, QPoint(50, -90));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(50, -90));
  EXPECT_EQ(change.Count, 1);
  EXPECT_EQ(box->Value(), 40);
  // The wheel, the keys and a double click still change it.
  QWheelEvent up(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  // One notch is half a percent of 200, so 1.
  QApplication::sendEvent(box, &up);
  EXPECT_EQ(box->Value(), 41);
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_EQ(box->Value(), 42);
  box->SetDefaultValue(7);
  // 42 is not the default, so the double click goes to 7.
  testing::DoubleClick(box, QPoint(50, 10));
  EXPECT_EQ(box->Value(), 7);
}

TEST_F(TBoxFixture, ResetsAndDefaults) {
  box->SetDefaultValue(100);
  box->SetDefaultValue2(20);
  box->SetValue(100);
  // Standing on the default, a double click goes to the second one, 20; from there the next goes
  // back to 100.
  testing::DoubleClick(box, QPoint(50, 10));
  EXPECT_EQ(box->Value(), 20);
  testing::DoubleClick(box, QPoint(50, 10));
  EXPECT_EQ(box->Value(), 100);
  box->SetValue(5);
  TEventCount end;
  box->OnChangeEnd = end.Handler();
  // Ctrl acts on the press already: the value and the end event are checked before the button is
  // released.
  QTest::mousePress(box, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 10));
  EXPECT_EQ(box->Value(), 100);
  EXPECT_EQ(end.Count, 1);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 10));
}

TEST_F(TBoxFixture, RangeAndFraction) {
  box->SetValue(100);
  box->SetMax(100);  // keeps the value's place in the range
  EXPECT_EQ(box->Value(), 50);
  EXPECT_EQ(box->GetControllerValue(), 16384);
  box->SetControllerValue(32768);
  EXPECT_EQ(box->Value(), 100);
  // A NaN counts as 0 and infinity is clamped to 1, so no such input leaves the range.
  box->SetFraction(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(box->Value(), 0);
  box->SetFraction(std::numeric_limits<float>::infinity());
  EXPECT_EQ(box->Value(), 100);
  // Min is put above Max, so Max is pulled up to it and the range becomes empty.
  box->SetMin(150);
  EXPECT_EQ(box->Max(), 150);
  // Min = Max: every change is ignored.
  TEventCount change;
  box->OnChange = change.Handler();
  box->SetValue(10);
  box->SetFraction(0.2f);
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(change.Count, 0);
  // An empty range has no fraction to compute; it reads as 0 instead of dividing by zero.
  EXPECT_EQ(box->GetFraction(), 0.0f);
}

}  // namespace
}  // namespace chromlet
