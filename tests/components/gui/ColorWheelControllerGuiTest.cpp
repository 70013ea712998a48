// The colour wheel under QTest: its plot and picture, resets, the brightness drag, keys, the
// binding to a colour-wheel parameter and its three controller numbers.
#include <gtest/gtest.h>

#include <QTest>

#include <bit>
#include <limits>
#include <memory>
#include <sstream>

#include "components/gui/ColorWheelController.h"
#include "grading/ControlledParameter.h"
#include "grading/Controller.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

// Drives a real wheel with synthetic mouse and key events and checks the point it holds, the
// handlers it calls and the pixels it paints. The fixture places the wheel in a small active
// window with both axes at -100..100, and each test starts with a fresh one. Tests read the result
// through Point(), which refers to the wheel's own point or, once bound, to the parameter's.
// Within a test the steps build on each other, so their order matters.
struct TWheelFixture : ::testing::Test, testing::TWithApp {
  TWheelFixture() {
    form.resize(200, 200);
    wheel = new TColorWheelController(&form);
    wheel->setGeometry(10, 10, 81, 65);
    wheel->SetMinX(-100);
    wheel->SetMaxX(100);
    wheel->SetMinY(-100);
    wheel->SetMaxY(100);
    wheel->SetCaption(u"Gain");
    form.show();
    form.activateWindow();
    // Key events need an active window, so the fixture waits for it. EXPECT is used because the
    // ASSERT macros return from the function, which a constructor doesn't allow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  void Drag(QPoint from, QPoint by, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(wheel, Qt::LeftButton, modifiers, from);
    // Four equal steps; the last one already reaches the release point. A drag by 20 visits 5, 10,
    // 15 and 20.
    for (int k = 1; k <= 4; ++k) QTest::mouseEvent(QTest::MouseMove, wheel, Qt::NoButton, modifiers, from + by * k / 4);
    QTest::mouseRelease(wheel, Qt::LeftButton, modifiers, from + by);
  }
  QWidget form;
  TColorWheelController* wheel;
};

TEST_F(TWheelFixture, GainWheelDrawsTheCentreAt40By24) {
  EXPECT_EQ(wheel->PlotWidth(), 81);
  EXPECT_EQ(wheel->PlotHeight(), 50);
  EXPECT_EQ(wheel->OriginX(), 40);
  EXPECT_EQ(wheel->OriginY(), 40);
  TGridPoint p;
  // With true the call turns a value into a pixel, with false a pixel into a value. Zero is the
  // middle of both ranges and lands in the middle of the 81 by 50 plot.
  wheel->Calibrate(0, 0, p, true);
  EXPECT_EQ(p, (TGridPoint{40, 24}));
  wheel->PaintBitmap();
  const QImage& img = wheel->GraphBoxBitmap();
  const qreal r = img.devicePixelRatio();
  // Positions are given in logical pixels, but QImage::pixel counts device pixels, hence the
  // scaling by the ratio.
  auto at = [&](int x, int y) { return QColor(img.pixel(int(x * r), int(y * r))); };
  EXPECT_EQ(at(40, 24), QColor(128, 128, 128));  // brightness 0
  EXPECT_EQ(at(35, 24), QColor(192, 192, 192));  // the silver outline
  EXPECT_EQ(at(3, 58), QColor(0, 0, 0));          // the caption band
  // The hex number in the note has blue in its high byte, so its bytes appear reversed as red,
  // green and blue.
  EXPECT_EQ(at(30, 5), QColor(0xE8, 0xF0, 0xFF));  // no picture: $FFF0E8
  EXPECT_EQ(at(20, 5), QColor(0x60, 0x60, 0x60));  // the quarter ruler
}

TEST_F(TWheelFixture, DoubleClickResetsAndShiftKeepsThePosition) {
  wheel->Point() = {30, -20, 60};
  TEventCount ends;
  wheel->OnChangeEnd = ends.Handler();
  testing::DoubleClick(wheel, {60, 40}, Qt::ShiftModifier);
  EXPECT_EQ(wheel->Point().X, 30);
  EXPECT_EQ(wheel->Point().Brightness, 0);
  testing::DoubleClick(wheel, {60, 40});
  EXPECT_TRUE(wheel->IsNeutral());
  // A lower bound, one end for each double click; further ones from the single presses are
  // allowed.
  EXPECT_GE(ends.Count, 2);
}

TEST_F(TWheelFixture, DragsMoveThePointAndShiftTheBrightness) {
  TEventCount start, change, end;
  wheel->OnChangeStart = start.Handler();
  wheel->OnChange = change.Handler();
  wheel->OnChangeEnd = end.Handler();
  // A press anywhere takes the point; it follows the pointer within the bounds.
  Drag({40, 24}, {20, -10});
  TGridPoint v;
  // The expected value comes from the wheel's own conversion of the end pixel, (40, 24) + (20,
  // -10).
  wheel->Calibrate(60, 14, v, false);
  EXPECT_EQ(wheel->Point().X, v.X);
  EXPECT_EQ(wheel->Point().Y, v.Y);
  EXPECT_EQ(start.Count, 1);
  EXPECT_EQ(end.Count, 1);
  // Leaves room for more, but asks for at least as many changes as the press and its four moves.
  EXPECT_GE(change.Count, 5);
  Drag({40, 24}, {-300, 300});
  EXPECT_EQ(wheel->Point().X, -100);
  // Dragging down lowers Y, so the values grow upwards while the pixels grow downwards.
  EXPECT_EQ(wheel->Point().Y, -100);
  Drag({40, 40}, {0, -200}, Qt::ShiftModifier);
  EXPECT_EQ(wheel->Point().Brightness, 128);
  // Still the value from the drag before: with Shift only the brightness moves, and it stops at
  // 128.
  EXPECT_EQ(wheel->Point().X, -100);
}

TEST_F(TWheelFixture, KeysStepByTenOrOne) {
  wheel->setFocus();
  TEventCount steps, ends;
  wheel->OnChangeStep = steps.Handler();
  wheel->OnChangeEnd = ends.Handler();
  QTest::keyClick(wheel, Qt::Key_Right);
  EXPECT_EQ(wheel->Point().X, 10);
  QTest::keyClick(wheel, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(wheel->Point().Y, 1);
  QTest::keyClick(wheel, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(wheel->Point().Brightness, 10);
  // X starts at 10, so eleven presses reach -100 and four more push against the bound.
  for (int i = 0; i < 15; ++i) QTest::keyClick(wheel, Qt::Key_Left);
  EXPECT_EQ(wheel->Point().X, -100);
  // 3 + 15 keys: a press that can't move the point any further still reports a step.
  EXPECT_EQ(steps.Count, 18);
  EXPECT_EQ(ends.Count, 0);
}

TEST_F(TWheelFixture, EditsTheBoundParameterAndItsThreeNumbers) {
  TControlledParameterColorWheel parameter(nullptr, nullptr, "Gain");
  wheel->ConnectToParameter(&parameter);
  EXPECT_EQ(parameter.Controller, wheel);
  // The addresses are compared, not the values: while bound, the wheel edits the parameter's point
  // in place.
  EXPECT_EQ(&wheel->Point(), &parameter.Point);
  TEventCount change, end;
  wheel->OnChange = change.Handler();
  wheel->OnChangeEnd = end.Handler();
  wheel->SetSubValue(2, 1.0f);
  EXPECT_EQ(parameter.Point.Brightness, 128);
  EXPECT_FLOAT_EQ(wheel->GetSubValue(2), 1.0f);
  EXPECT_EQ(end.Count, 1);
  wheel->SetSubValue(2, 1.0f);
  // Setting the value it already has reports no further end.
  EXPECT_EQ(end.Count, 1);
  // Presets and MIDI reach the sub-values through the array's numbers; out-of-range input is
  // held to 0..1.
  TControllersArray array;
  wheel->SetControllerNumber(10);
  wheel->SetControllersArray(&array);
  // The wheel takes three numbers in a row from 10, so the array has to reach up to 12.
  EXPECT_EQ(array.ControllerCount(), 13);
  std::stringstream ctrv;
  // Writes the low byte first by shifting, so the block is the same whatever the byte order of the
  // machine.
  auto le32 = [&](uint32_t v) {
    for (int b = 0; b < 4; ++b) ctrv.put(char((v >> (8 * b)) & 0xFF));
  };
  ctrv.write("CtrV", 4);
  // The length covers the count and the 13 floats, 56 bytes, but not the tag or itself.
  le32(4 * 13 + 4);
  le32(13);
  for (int i = 0; i < 13; ++i) {
    // The 5.0 is held to 1 and gives X = 100; 0.75 gives -100 + 0.75 * 200 = 50 for Y.
    const float v = i == 10 ? 5.0f : (i == 11 ? 0.75f : (i == 12 ? std::numeric_limits<float>::quiet_NaN() : 0.0f));
    le32(std::bit_cast<uint32_t>(v));
  }
  ASSERT_TRUE(array.LoadControllerValues(ctrv));
  EXPECT_EQ(parameter.Point.X, 100);
  EXPECT_EQ(parameter.Point.Y, 50);
  EXPECT_EQ(parameter.Point.Brightness, 128);  // a NaN in the block is no value
  EXPECT_FLOAT_EQ(array.GetControllerValueSByNumber(10), 1.0f);
  wheel->SetSubValue(2, std::numeric_limits<float>::quiet_NaN());
  // Set directly, a NaN goes to the lower end, unlike the one in the block, which left the
  // brightness alone.
  EXPECT_EQ(parameter.Point.Brightness, -128);
  // The parameter changed from outside repaints and reports.
  const int before = change.Count;
  parameter.OnChange(&parameter);
  EXPECT_EQ(change.Count, before + 1);
  // Unbinding returns to the own point.
  wheel->ConnectToParameter(nullptr);
  EXPECT_EQ(&wheel->Point(), &wheel->OwnPoint());
  EXPECT_EQ(parameter.Controller, nullptr);
  {
    // The parameter is destroyed while still bound; the wheel must then refer to its own point
    // again and not to freed memory.
    auto freed = std::make_unique<TControlledParameterColorWheel>(nullptr, nullptr, "Offset");
    wheel->ConnectToParameter(freed.get());
  }
  EXPECT_EQ(&wheel->Point(), &wheel->OwnPoint());
  wheel->Randomize();
  // The result is random, so only its limit is checked, half of the axis range on either side.
  EXPECT_LE(std::abs(wheel->Point().X), 50);
  wheel->ResetPoint();
  EXPECT_TRUE(wheel->IsNeutral());
}

}  // namespace
}  // namespace chromlet
