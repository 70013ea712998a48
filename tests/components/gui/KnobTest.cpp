// The knob on widgets: the pointer read from a grab, the vertical drag, Ctrl+click between the
// defaults, the locked knob, the wheel and the keys, the window's ellipse and the cursor.
#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

#include <limits>

#include "components/gui/HintWindow.h"
#include "components/gui/Knob.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

// A flat cap, so that the pointer is what stands out.
QImage FlatCap(int size) {
  QImage cap(size, size, QImage::Format_ARGB32);
  cap.fill(QColor(0x50, 0x50, 0x50));
  return cap;
}

// Base classes are constructed before members, so what TWithApp sets up is in place before the
// form, and a QWidget needs its application first. The knob is a child of the form, which deletes
// it; form is declared ahead of knob because knob's initialiser takes its address.
struct TKnobFixture : ::testing::Test, testing::TWithApp {
  QWidget form;
  TKnob* knob = new TKnob(&form);
  TKnobFixture() {
    // Low on the screen, with room above for a drag.
    form.setGeometry(100, 380, 200, 120);
    // A 32 by 32 knob at (20, 20) has its centre at (16, 16) in its own coordinates and at (36,
    // 36) in the form's. The probes and presses below count on both.
    knob->setGeometry(20, 20, 32, 32);
    knob->SetMargin(0);
    knob->SetGlyph(FlatCap(32));
    knob->SetMin(-100);
    knob->SetMax(100);
    knob->SetValue(0);
  }
  int Red(QPoint p) {
    // The grab paints the widget into a pixmap, so no screen shot is needed. Converting to RGB32
    // gives a known pixel layout, and one channel is enough for telling the greys of cap and
    // pointer apart.
    return qRed(knob->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(p));
  }
  // Shown without the focus, which would draw the pointer in FocusedColor.
  void Show() {
    form.show();
    // A failed ASSERT returns from this helper alone; the calling test would still go on to its
    // own checks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    knob->clearFocus();
  }
};

// The pointer's inner half: up at (16, 8) for 0, lower left at (11, 21) for −100, lower right
// at (21, 21) for 100; the cap elsewhere stays dark.
struct TPointerCase {
  int32_t Value;
  QPoint Lit;
};

// Each value is probed at all three places and not just at its own, so a pointer left behind from
// the value before would fail as well. The limits 0xC0 and 0x60 leave room for smoothed edges
// around the cap's 0x50.
TEST_F(TKnobFixture, ThePointerLineOfAValue) {
  Show();
  const QPoint up(16, 8), left(11, 21), right(21, 21);
  const TPointerCase cases[] = {{0, up}, {-100, left}, {100, right}};
  for (const TPointerCase& c : cases) {
    knob->SetValue(c.Value);
    for (QPoint probe : {up, left, right}) {
      if (probe == c.Lit)
        EXPECT_GE(Red(probe), 0xC0) << c.Value << " lit at " << probe.x() << "," << probe.y();
      else
        EXPECT_LE(Red(probe), 0x60) << c.Value << " dark at " << probe.x() << "," << probe.y();
    }
  }
  // The value is still 100 here, with the pointer at the lower right. Straight down lies in the
  // gap between the two ends of the sweep, so the bare cap must show.
  EXPECT_EQ(Red(QPoint(16, 27)), 0x50) << "the cap below the centre";
  knob->SetValue(0);
  knob->setFocus();
  EXPECT_EQ(Red(up), 0x20) << "focused: FocusedColor";
  // The focus goes first, so that the next reading shows the disabled colour and not a mix of both
  // states.
  knob->clearFocus();
  knob->setEnabled(false);
  EXPECT_EQ(Red(up), 0xAF) << "disabled";
}

TEST_F(TKnobFixture, WithoutACapNothingIsPainted) {
  knob->SetGlyph(QImage());
  Show();
  // The form's background shows where the knob would be.
  const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // (36, 36) is the knob's centre seen from the form and (5, 5) lies outside the knob; equal
  // pixels mean that the knob left the background alone.
  EXPECT_EQ(shot.pixel(36, 36), shot.pixel(5, 5));
}

// A full range takes 400 pixels whatever its size. From the press at y = 16, a move to −84 is 100
// pixels up: 100 / 400 of 200 is 50, so −100 becomes −50. At −184 it is 200 pixels and the value
// reaches 0.
TEST_F(TKnobFixture, TwoHundredPixelsUpIsHalfTheRange) {
  Show();
  knob->SetValue(-100);
  TEventCount changes, ends;
  knob->OnChange = changes.Handler();
  knob->OnChangeEnd = ends.Handler();
  QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(16, 16));
  EXPECT_TRUE(knob->Dragging());
  EXPECT_EQ(knob->cursor().shape(), Qt::BlankCursor) << "the pointer is hidden";
  EXPECT_TRUE(knob->hasFocus());
  // The y is negative because the drag goes on above the knob's own top edge, which works while
  // the button is held.
  QTest::mouseMove(knob, QPoint(16, -84));
  EXPECT_EQ(knob->Value(), -50);
  QTest::mouseMove(knob, QPoint(16, -184));
  EXPECT_EQ(knob->Value(), 0);
  QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(16, -184));
  EXPECT_FALSE(knob->Dragging());
  EXPECT_NE(knob->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(ends.Count, 1);
  // Two moves with different values give at least two changes, while the whole drag gives a single
  // OnChangeEnd at the release.
  EXPECT_GE(changes.Count, 2);
  // The same 200 pixels over another range.
  knob->SetMin(0);
  knob->SetMax(1000);
  knob->SetValue(0);
  QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(16, 16));
  // Again 200 pixels, now 200 / 400 of a range of 1000, so 0 becomes 500.
  QTest::mouseMove(knob, QPoint(16, -184));
  QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(16, -184));
  EXPECT_EQ(knob->Value(), 500);
  // Downwards past the bottom of the range stays at Min.
  QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(16, 16));
  // The drag starts from the 500 left by the one before: 50 pixels down take off 50 / 400 of 1000,
  // which is 125.
  QTest::mouseMove(knob, QPoint(16, 16 + 50));
  EXPECT_EQ(knob->Value(), 375);
  QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(16, 16 + 50));
}

TEST_F(TKnobFixture, APressWithoutChangeEndsNothing) {
  Show();
  TEventCount ends;
  knob->OnChangeEnd = ends.Handler();
  QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(16, 16));
  EXPECT_EQ(ends.Count, 0);
  QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(16, 16));
  // Six pixels are 6 / 400 of 200, a value of 3. The next move takes it back to 0, so the end
  // event can't come from comparing the value at the release with the one at the press.
  QTest::mouseMove(knob, QPoint(16, 10));
  QTest::mouseMove(knob, QPoint(16, 16));
  QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(16, 16));
  EXPECT_EQ(knob->Value(), 0);
  EXPECT_EQ(ends.Count, 1) << "changed and changed back is still a change";
}

// A value equal to the first default goes to the second one; any other value goes to the first. So
// 0 becomes 40, 40 becomes 0, and −70 becomes 0 too.
TEST_F(TKnobFixture, CtrlClickTogglesTheDefaults) {
  Show();
  knob->SetDefaultValue(0);
  knob->SetDefaultValue2(40);
  knob->SetValue(0);
  QTest::mouseClick(knob, Qt::LeftButton, Qt::ControlModifier, QPoint(16, 16));
  EXPECT_EQ(knob->Value(), 40);
  EXPECT_FALSE(knob->Dragging());
  QTest::mouseClick(knob, Qt::LeftButton, Qt::ControlModifier, QPoint(16, 16));
  EXPECT_EQ(knob->Value(), 0);
  knob->SetValue(-70);
  QTest::mouseClick(knob, Qt::LeftButton, Qt::ControlModifier, QPoint(16, 16));
  EXPECT_EQ(knob->Value(), 0);
}

TEST_F(TKnobFixture, ALockedKnobShowsItsHintButDoesNotTurn) {
  Show();
  knob->Locked = true;
  knob->Hint = u"Priority 0";
  TEventCount changes, controller;
  knob->OnChange = changes.Handler();
  knob->OnControllerChange = [&](TController*, int, float) { ++controller.Count; };
  QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(16, 16));
  // The press reports through both events although the value stays 0, so a handler must not take a
  // call as proof of a new value.
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(controller.Count, 1);
  EXPECT_FALSE(knob->Dragging());
  // The hint exists as a child of the knob while the button is down, so it is looked up after the
  // press. The pointer must not be used after the release, which frees the window.
  auto* hint = knob->findChild<THintWindow*>();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(), QStringLiteral("Priority 0"));
  knob->SetHintText(u"Priority 1");
  EXPECT_EQ(hint->text(), QStringLiteral("Priority 1"));
  // On an unlocked knob these 116 pixels would add 58.
  QTest::mouseMove(knob, QPoint(16, -100));
  EXPECT_EQ(knob->Value(), 0);
  QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(16, -100));
  EXPECT_EQ(knob->findChild<THintWindow*>(), nullptr) << "the release frees the hint";
  // Locked, the pointer is drawn grey: 0x8F at its inner line.
  EXPECT_EQ(Red(QPoint(16, 8)), 0x8F);
}

TEST_F(TKnobFixture, WheelKeysAndFractions) {
  Show();
  knob->setFocus();
  QTest::keyClick(knob, Qt::Key_Up);
  EXPECT_EQ(knob->Value(), 1);
  QTest::keyClick(knob, Qt::Key_Down);
  QTest::keyClick(knob, Qt::Key_Down);
  EXPECT_EQ(knob->Value(), -1);
  // A notch is half a percent of the range: one step of 200.
  QWheelEvent up(QPointF(16, 16), knob->mapToGlobal(QPointF(16, 16)), {}, QPoint(0, 120), Qt::NoButton, {},
                 Qt::NoScrollPhase, false);
  // The event is sent directly and lives on the stack, so its accepted flag can be read
  // afterwards.
  QApplication::sendEvent(knob, &up);
  EXPECT_EQ(knob->Value(), 0);
  EXPECT_FALSE(up.isAccepted()) << "left to the container too";
  // A NaN counts as the fraction 0 and gives Min. The 3.0 after it is clamped to 1 and gives Max.
  knob->SetControllerValueS(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(knob->Value(), -100);
  knob->SetControllerValueS(3.0f);
  EXPECT_EQ(knob->Value(), 100);
  // Controller values run to 32768, so 16384 is the middle of the range, which is 0 here.
  knob->SetControllerValue(16384);
  EXPECT_EQ(knob->Value(), 0);
  EXPECT_EQ(knob->GetControllerValue(), 16384);
  TEventCount changes;
  knob->OnChange = changes.Handler();
  // −100 + 0.75 × 200 is 50, stored without firing OnChange.
  knob->SetControllerValueSSilent(0.75f);
  EXPECT_EQ(knob->Value(), 50);
  EXPECT_EQ(changes.Count, 0);
  // The fraction 0.75 is what stays: −100 + 0.75 × 400 is 200.
  knob->SetMax(300);
  EXPECT_EQ(knob->Value(), 200) << "a new Max keeps the fraction";
  // Min now equals Max. The value is read into before instead of being spelled out, as the point
  // is only that neither setter moves it.
  knob->SetMin(300);
  const int32_t before = knob->Value();
  knob->SetValue(5);
  knob->SetFraction(0.0f);
  EXPECT_EQ(knob->Value(), before) << "Min = Max: no more changes";
}

// With a margin of 4 the ellipse spans 4 to 28 both ways, a radius of 12 about (16, 16). (5, 5) is
// inside that square but some 15.6 pixels from the centre, so clicks there miss the knob.
TEST_F(TKnobFixture, TheWindowIsTheEllipseInsideTheMargin) {
  knob->SetMargin(4);
  const QRegion mask = knob->mask();
  EXPECT_TRUE(mask.contains(QPoint(16, 16)));
  EXPECT_TRUE(mask.contains(QPoint(16, 5)));
  EXPECT_FALSE(mask.contains(QPoint(16, 3)));
  EXPECT_FALSE(mask.contains(QPoint(5, 5))) << "a corner is outside the ellipse";
  // The mask must follow a new margin: with none, the top row belongs to the knob again.
  knob->SetMargin(0);
  EXPECT_TRUE(knob->mask().contains(QPoint(16, 0)));
}

}  // namespace
}  // namespace chromlet
