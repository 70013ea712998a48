// The multi-range scroll bar on widgets: thumbs pushed along, their bounds, Ctrl+click, dragging a
// hidden thumb, the bound integer array (refused when short, safe when a preset shrinks it), the
// fractions and sub-values.
#include <gtest/gtest.h>

#include <QTest>

#include <limits>
#include <vector>

#include "components/gui/MultiRangeScrollbar.h"
#include "grading/ControlledParameter.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::App;
using testing::MessageCapture;
using testing::TEventCount;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// 216 wide with three thumbs of 16: 167 pixels of travel.
struct TMultiFixture : ::testing::Test, testing::TWithApp {
  QWidget form;
  TMultiRangeScrollBar* bar = new TMultiRangeScrollBar(&form);
  TMultiFixture() {
    form.resize(300, 100);
    // Every thumb has a slot of its own, shifted by 16 pixels per index, so thumbs of equal
    // position stand side by side. Thumb 1 at 500 has its left edge at 500 × 167 / 1000 = 83 plus
    // 16, and its centre at 107.
    bar->setGeometry(10, 10, 216, 16);
    bar->SetDotCount(3);
    bar->SetMax(1000);
    for (int i = 0; i < 3; ++i) bar->SetDotColor(i, 0x00FFFF);
    Place({100, 500, 900});
  }
  // Writes straight into the bar's storage: nothing is pushed along, clamped or reported through
  // OnChange. The caller has to pass ordered values and no more than the bar has positions.
  void Place(std::vector<int32_t> v) {
    std::span<int32_t> p = bar->Positions();
    for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  }
  std::vector<int32_t> Now() {
    return {bar->GetDotPosition(0), bar->GetDotPosition(1), bar->GetDotPosition(2)};
  }
  // The centre of thumb i's slot.
  int Centre(int i) { return bar->GetDotPosition(i) * 167 / 1000 + 8 + i * 16; }
  QImage Shot() { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(TMultiFixture, ALowValuePushesTheEarlierThumbsAlong) {
  TEventCount changes;
  bar->OnChange = changes.Handler();
  // Thumb 2 goes to 5 and the earlier ones, at 100 and 500, are pulled down to 4, one below it.
  // Three thumbs move, yet OnChange fires once.
  bar->SetDotPosition(2, 5);
  EXPECT_EQ(Now(), (std::vector<int32_t>{4, 4, 5}));
  EXPECT_EQ(changes.Count, 1);
  bar->SetDotPosition(2, 5);
  EXPECT_EQ(changes.Count, 1) << "the same value changes nothing";
}

TEST_F(TMultiFixture, EveryThumbKeepsRoomForTheOthers) {
  // Thumb 0 stops at Max - 2 and the later ones become one above it.
  bar->SetDotPosition(0, 5000);
  EXPECT_EQ(Now(), (std::vector<int32_t>{998, 999, 999}));
  // The mirror case: thumb 2 needs room for two thumbs below it, so −5000 stops at 2 and the
  // others drop to 1.
  bar->SetDotPosition(2, -5000);
  EXPECT_EQ(Now(), (std::vector<int32_t>{1, 1, 2}));
  // An index below 0 counts as 0, above 4 as 4 (a slot of the own five the bar does not show).
  bar->SetDotPosition(-3, 0);
  EXPECT_EQ(bar->GetDotPosition(0), 0);
  bar->SetDotPosition(9, 7);
  EXPECT_EQ(bar->GetDotPosition(4), 7);
  EXPECT_EQ(Now(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(bar->GetDotPosition(-1), 0);
  // Slot 4 holds 7, so a 0 here shows that the getter does not clamp its index as the setter does.
  EXPECT_EQ(bar->GetDotPosition(5), 0);
}

// A thumb's share is its index over the count less one, times the range: thumb 1 of three goes to
// 500, thumb 2 to 1000 and thumb 0 to 0.
TEST_F(TMultiFixture, CtrlClickSpreadsAThumbToItsShare) {
  form.show();
  Place({100, 300, 900});
  TEventCount changes;
  bar->OnChange = changes.Handler();
  // Centre is computed from the position at this moment, so it must be called after Place and
  // again for every click.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(Centre(1), 8));
  EXPECT_EQ(Now(), (std::vector<int32_t>{100, 500, 900}));
  EXPECT_EQ(changes.Count, 1);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(Centre(2), 8));
  EXPECT_EQ(bar->GetDotPosition(2), 1000);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(Centre(0), 8));
  EXPECT_EQ(bar->GetDotPosition(0), 0);
}

// Out of range counts are clamped, and the number of controllers follows the number of thumbs.
TEST_F(TMultiFixture, DotCountIsOneToFive) {
  bar->SetDotCount(7);
  EXPECT_EQ(bar->DotCount(), 5);
  EXPECT_EQ(bar->ControllersCount(), 5);
  bar->SetDotCount(0);
  EXPECT_EQ(bar->DotCount(), 1);
  EXPECT_EQ(bar->ControllersCount(), 1);
}

TEST_F(TMultiFixture, AHiddenThumbIsNotDrawnButIsGrabbed) {
  form.show();
  const QImage before = Shot();
  const int x1 = Centre(1);
  EXPECT_NE(before.pixel(x1, 13), qRgb(0, 0, 0)) << "thumb 1 drawn";
  bar->SetDotColor(1, TColor(-1));
  const QImage hidden = Shot();
  // The whole 16 by 16 slot is checked, so neither a face nor an outline of the hidden thumb may
  // remain.
  for (int x = x1 - 8; x < x1 + 8; ++x)
    for (int y = 0; y < 16; ++y) ASSERT_EQ(hidden.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
  TEventCount starts, ends;
  bar->OnChangeStart = [&] { ++starts.Count; };
  bar->OnChangeEnd = ends.Handler();
  // Without its colour the thumb is only invisible; hit testing still finds it at its old place.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x1, 8));
  EXPECT_EQ(bar->ActiveThumb(), 1);
  EXPECT_TRUE(bar->Dragging());
  // With x1 = 107 the left edge lands at 107 + 40 − 8 = 139. Less the 16 of slot 1 that is 123
  // pixels of travel, and 123 × 1000 / 167 gives 736.
  QTest::mouseMove(bar, QPoint(x1 + 40, 8));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x1 + 40, 8));
  EXPECT_FALSE(bar->Dragging());
  // Slot 1 starts 16 pixels in and the thumb was grabbed 8 pixels from its left edge.
  EXPECT_EQ(bar->GetDotPosition(1), (x1 + 40 - 16 - 8) * 1000 / 167);
  EXPECT_EQ(starts.Count, 1);
  EXPECT_EQ(ends.Count, 1);
}

TEST_F(TMultiFixture, BoundArrayIsThePositions) {
  form.show();
  TControlledParameterIntegerArray rings(nullptr, nullptr, "Ranges", 3, 2);
  rings.Values = {200, 400, 800};
  // From here the bar reads and writes the parameter's own vector instead of a copy, and the
  // parameter points back to the bar as its Controller.
  bar->ConnectToParameter(&rings, true);
  EXPECT_EQ(Now(), (std::vector<int32_t>{200, 400, 800}));
  EXPECT_EQ(rings.Controller, bar);
  bar->SetDotPosition(1, 600);
  EXPECT_EQ(rings.Values[1], 600);
  // A change of the parameter repaints the bar and fires its OnChange.
  TEventCount changes;
  bar->OnChange = changes.Handler();
  const QImage before = Shot();
  // The change comes from the parameter's side this time, and the bar has to hear of it to
  // repaint.
  rings.SetValue(0, 0);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_NE(Shot(), before);
  EXPECT_EQ(bar->GetDotPosition(0), 0);
  // The thumbs never outnumber the array.
  bar->SetDotCount(5);
  EXPECT_EQ(bar->DotCount(), 3);
  // A preset that shrinks the array leaves the missing thumbs at 0 and writes nothing past it.
  rings.Values.resize(1);
  EXPECT_EQ(bar->GetDotPosition(2), 0);
  // The write to a missing thumb is dropped; it must not grow the array either.
  bar->SetDotPosition(2, 700);
  EXPECT_EQ(rings.Values.size(), 1u);
  (void)Shot();
  // Unbound: the own positions again.
  bar->ConnectToParameter(nullptr, false);
  EXPECT_EQ(rings.Controller, nullptr);
  EXPECT_EQ(Now(), (std::vector<int32_t>{100, 500, 900}));
}

// Three thumbs need three values. With two the connection is refused as a whole: a message is
// posted, Controller stays null and the bar goes on with its own positions, so moving thumb 2
// leaves the array alone.
TEST_F(TMultiFixture, AShortArrayIsRefused) {
  MessageCapture messages;
  TControlledParameterIntegerArray rings(nullptr, nullptr, "Ranges", 2, 2);
  bar->ConnectToParameter(&rings, true);
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"TMultiRangeScrollBar.ConnectToParameter error: Ranges holds 2 values, 3 thumbs"}));
  EXPECT_EQ(rings.Controller, nullptr);
  EXPECT_EQ(Now(), (std::vector<int32_t>{100, 500, 900})) << "the own positions kept";
  bar->SetDotPosition(2, 950);
  EXPECT_EQ(rings.Values, (std::vector<int32_t>{0, 1000}));
}

TEST_F(TMultiFixture, FractionsAndSubValues) {
  TEventCount changes;
  bar->OnChange = changes.Handler();
  bar->SetSubValue(1, 0.25f);
  EXPECT_EQ(Now(), (std::vector<int32_t>{100, 250, 900}));
  EXPECT_FLOAT_EQ(bar->GetSubValue(2), 0.9f);
  EXPECT_FLOAT_EQ(bar->GetSubValue(9), 0.9f) << "the index is clamped";
  EXPECT_FLOAT_EQ(bar->GetSubValue(-2), 0.1f);
  // Thumb 1 is asked to go to 0 but needs room for thumb 0 below it, so it stops at 1 and pulls
  // thumb 0 down from 100 to 0.
  bar->SetSubValue(1, kNaN);
  EXPECT_EQ(Now(), (std::vector<int32_t>{0, 1, 900})) << "a NaN counts as 0";
  bar->SetControllerValueS(7.0f);
  EXPECT_EQ(bar->GetDotPosition(0), 998) << "clamped to 1, then kept below the others";
  bar->SetControllerValueS(-1.0f);
  EXPECT_EQ(bar->GetDotPosition(0), 0);
  Place({100, 500, 900});
  // Reversed, a controller value is mirrored on the way in and out: 0.75 is stored as 1 − 0.75,
  // position 250, and reads back as 0.75.
  bar->Reverse = true;
  bar->SetControllerValueS(0.75f);
  EXPECT_EQ(bar->GetDotPosition(0), 250);
  EXPECT_FLOAT_EQ(bar->GetControllerValueS(), 0.75f);
  EXPECT_FLOAT_EQ(bar->GetDotSPosition(0), 0.25f) << "not mirrored";
  // Silent: stored without events; isolated: nothing.
  const int before = changes.Count;
  // Still reversed, so 1.0 lands at 0.
  bar->SetControllerValueSSilent(1.0f);
  EXPECT_EQ(bar->GetDotPosition(0), 0);
  EXPECT_EQ(changes.Count, before);
  // Isolated, the bar ignores outside values: neither thumb 0 nor thumb 2 follows the two calls
  // below.
  bar->SetIsolate(true);
  bar->SetControllerValueS(0.5f);
  bar->SetSubValue(2, 0.0f);
  EXPECT_EQ(bar->GetDotPosition(0), 0);
  EXPECT_EQ(bar->GetDotPosition(2), 900);
  bar->SetMin(50);
  // A Max below Min pulls Min down with it, from 50 to 40.
  bar->SetMax(40);
  EXPECT_EQ(bar->Min(), 40);
  EXPECT_EQ(bar->Max(), 40);
  // Reverse is still on, yet an empty range reads as 0 and not as the mirrored 1.
  EXPECT_FLOAT_EQ(bar->GetControllerValueS(), 0.0f);
}

TEST_F(TMultiFixture, ADragAndTheKeysMoveTheGrabbedThumb) {
  form.show();
  // Keyboard focus only counts in an active window, so hasFocus and the key click below need this
  // wait.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const int x0 = Centre(0);
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x0, 8));
  ASSERT_TRUE(bar->Dragging());
  // Thumb 0 starts 16 pixels along its travel, so 167 more overshoot the end. It is held at 998,
  // leaving places for the two after it.
  QTest::mouseMove(bar, QPoint(x0 + 167, 8));
  EXPECT_EQ(Now(), (std::vector<int32_t>{998, 999, 999})) << "the later thumbs pushed along";
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x0 + 167, 8));
  EXPECT_TRUE(bar->hasFocus());
  TEventCount ends;
  bar->OnChangeEnd = ends.Handler();
  // The keys act on the thumb grabbed last, even after its release, and a key press that changes
  // it counts as a finished change.
  QTest::keyClick(bar, Qt::Key_Down);
  EXPECT_EQ(bar->GetDotPosition(0), 997);
  EXPECT_EQ(ends.Count, 1);
  // A press beside every thumb grabs nothing.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(Centre(1) + 30, 8));
  EXPECT_EQ(bar->ActiveThumb(), -1);
  EXPECT_FALSE(bar->Dragging());
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(Centre(1) + 30, 8));
}

}  // namespace
}  // namespace chromlet
