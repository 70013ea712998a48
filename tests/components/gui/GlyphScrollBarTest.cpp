// The glyph scroll bar with the mouse, the keys, the wheel, its number editor and a parameter.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <limits>

#include "components/gui/GlyphScrollBar.h"
#include "components/gui/PopUpEdit.h"
#include "grading/ControlledParameter.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

// Synthetic Qt input drives one bar on a small form, and the tests check its position, its event
// counts and what passes between it, its number editor and a parameter. The pixel numbers hang on
// the fixture's geometry: 216 wide, less a 16-pixel button at each end and the 16-pixel thumb made
// here, leaves 168 pixels of travel for the default range of 0 to 100. Another bar width or thumb
// size would move the click points and the expected values. The fixture is built anew for each
// test, so positions and handlers do not carry over.
QImage Thumb16() {
  QImage thumb(16, 16, QImage::Format_ARGB32);
  thumb.fill(Qt::white);
  return thumb;
}

// The member form is built before the constructor body runs, and a QWidget needs an application
// object first, so the App() call in the body alone would come too late for it.
struct TBarFixture : ::testing::Test, testing::TWithApp {
  TBarFixture() {
    App();
    form.resize(400, 100);
    bar = new TGlyphScrollBar(&form);
    bar->setGeometry(20, 40, 216, 16);
    bar->SetPicThumb(Thumb16());
    form.show();
    form.activateWindow();
    // Typed keys need an active window. EXPECT is used because gtest's ASSERT macros cannot stand
    // in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Press on the thumb's centre, move by dx in steps, release.
  void Drag(int dx, Qt::KeyboardModifiers modifiers = {}) {
    // The thumb is looked up at the current position, so a test sets the position before it calls
    // Drag.
    const TGlyphScrollBarRects r = bar->GetRects();
    const QPoint start((r.Thumb.Left + r.Thumb.Right) / 2, 8);
    QTest::mousePress(bar, Qt::LeftButton, modifiers, start);
    // A dx of 84 gives moves to 21, 42, 63 and 84. The last one already reaches the release point,
    // so the release adds no further change.
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(bar, start + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, modifiers, start + QPoint(dx, 0));
  }
  QWidget form;
  TGlyphScrollBar* bar;
};

TEST_F(TBarFixture, DragOf84PixelsIsHalfTheRange) {
  struct TCase { int start, dx; Qt::KeyboardModifiers modifiers; int end; };
  // 84 of 168 pixels is 50 steps; with Shift the same drag counts a tenth, 5 steps. Drags of 300
  // pixels overshoot and must stop at the bounds.
  const TCase cases[] = {
      {0, 84, {}, 50}, {50, 84, {}, 100}, {50, -84, {}, 0}, {20, 84, Qt::ShiftModifier, 25},
      {20, -84, Qt::ShiftModifier, 15}, {90, 300, {}, 100}, {10, -300, {}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.dx) + (c.modifiers ? " fine" : ""));
    bar->SetPosition(c.start);
    Drag(c.dx, c.modifiers);
    EXPECT_EQ(bar->Position(), c.end);
    EXPECT_FALSE(bar->Dragging());
  }
}

TEST_F(TBarFixture, EventsOfPressDragAndRelease) {
  TEventCount start, change, end;
  bar->OnChangeStart = [&] { ++start.Count; };
  bar->OnChange = change.Handler();
  bar->OnChangeEnd = end.Handler();
  Drag(84);
  EXPECT_EQ(start.Count, 1);
  EXPECT_EQ(change.Count, 4);
  EXPECT_EQ(end.Count, 1);
  // Ctrl+click: the default, a change, no start, the end at the release.
  bar->SetDefaultValue(77);
  start.Count = change.Count = end.Count = 0;
  // The drag left the thumb at 100 to 116, so x = 150 is bare track, where a plain click would
  // page instead.
  QTest::mousePress(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(150, 8));
  EXPECT_EQ(bar->Position(), 77);
  EXPECT_EQ(change.Count, 1);
  EXPECT_EQ(end.Count, 0);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(150, 8));
  EXPECT_EQ(start.Count, 0);
  EXPECT_EQ(end.Count, 1);
  // Page and button steps.
  bar->SetPosition(50);
  // With the thumb at 100 to 116, x = 30 and x = 190 lie on the track either side and page by 4,
  // while 5 and 210 hit the end buttons and step by 1.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 8));
  EXPECT_EQ(bar->Position(), 46);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(190, 8));
  EXPECT_EQ(bar->Position(), 50);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(bar->Position(), 49);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(210, 8));
  EXPECT_EQ(bar->Position(), 50);
}

TEST_F(TBarFixture, MinEqualToMaxIgnoresPresses) {
  bar->SetMax(0);
  const TGlyphScrollBarRects r = bar->GetRects();
  EXPECT_EQ(r.Thumb.Left, 16);
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(24, 8));
  EXPECT_FALSE(bar->Dragging());
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(24, 8));
  // An unguarded 0 / 0 would give NaN, which compares unequal to 0 and fails here.
  EXPECT_EQ(bar->GetControllerValueS(), 0.0f);
}

TEST_F(TBarFixture, ReverseMirrorsValueAndFraction) {
  bar->SetMin(-100);
  bar->SetMax(100);
  bar->Reverse = true;
  bar->SetPosition(30);
  EXPECT_EQ(bar->GetValue(), -30);
  // The mirrored value -30 lies at (-30 + 100) / 200 = 0.35; unmirrored, 30 would give 0.65.
  EXPECT_FLOAT_EQ(bar->GetControllerValueS(), 0.35f);
  bar->SetPosition(0);
  bar->SetSPosition(0.35f);
  EXPECT_EQ(bar->Position(), 30);
  // The wheel turns the other way round too.
  bar->SetPosition(0);
  QWheelEvent up(QPointF(10, 8), bar->mapToGlobal(QPointF(10, 8)), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &up);
  EXPECT_EQ(bar->Position(), -1);
}

TEST_F(TBarFixture, ControllerValueS) {
  TEventCount change;
  bar->OnChange = change.Handler();
  bar->SetPosition(40);
  change.Count = 0;
  // 0.4 is where the bar already stands, so no event may go out.
  bar->SetControllerValueS(0.4f);
  EXPECT_EQ(change.Count, 0);
  bar->SetControllerValueS(0.6f);
  EXPECT_EQ(bar->Position(), 60);
  EXPECT_EQ(change.Count, 2);  // from SetPosition, then once more
  bar->SetIsolate(true);
  change.Count = 0;
  // An isolated bar keeps its position but still reports the change once.
  bar->SetControllerValueS(0.9f);
  EXPECT_EQ(bar->Position(), 60);
  EXPECT_EQ(change.Count, 1);
  bar->SetIsolate(false);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    bar->SetControllerValueS(bad);
    EXPECT_EQ(bar->Position(), 0);
    // Back to 60, so that the next value has to move the bar itself and cannot pass on an old
    // result.
    bar->SetPosition(60);
  }
  bar->SetControllerValueS(std::numeric_limits<float>::infinity());
  EXPECT_EQ(bar->Position(), 100);
}

TEST_F(TBarFixture, NumberEditorOpensOnDoubleClick) {
  bar->SetPosition(40);
  TEventCount end;
  bar->OnChangeEnd = end.Handler();
  // At 40 the thumb starts at 16 + 40 * 168 / 100 = 83, which puts its centre at 91.
  testing::DoubleClick(bar, QPoint(91, 8));  // on the thumb: no page step
  EXPECT_EQ(bar->Position(), 40);
  TPopupEdit* editor = bar->PopupEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  // In the form's coordinates: 50 wide, centred over the bar at x = 103, and taller than the bar's
  // 16 pixels.
  EXPECT_EQ(editor->geometry(), QRect(20 + (216 - 50) / 2, 40, 50, 25));
  EXPECT_EQ(editor->text(), QStringLiteral("40"));
  // "12,5" reads as 12.5, sent as a fraction in 65535 steps, and lands on 13.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("12,5"));
  EXPECT_EQ(editor->text(), QStringLiteral("12.5"));
  // 0.125 * 65535 = 8191.875 is sent as 8192, which reads back as about 12.5002 and so rounds up
  // to 13.
  EXPECT_EQ(bar->Position(), 13);
  // What is no number sends nothing (every key sends what the whole text reads as).
  for (const char* text : {"abc", "x12", "nan", "inf", "-", "e5", ".."}) {
    // Keys arrive one at a time over the selected text, so every beginning of these words must be
    // no number either; "12x" would already have sent 1 and 12.
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromLatin1(text));
    EXPECT_EQ(bar->Position(), 13) << text;
  }
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("250"));
  EXPECT_EQ(bar->Position(), 100);  // beyond Max: the nearest bound
  // Escape: back to the value at opening, focus to the bar, the editor hidden.
  end.Count = 0;
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(bar->Position(), 40);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(end.Count, 1);
  // Opening again reuses the editor; Enter hands the value over.
  testing::DoubleClick(bar, QPoint(91, 8));
  // Escape put the bar back to 40, so x = 91 is on the thumb again.
  EXPECT_EQ(bar->PopupEditor(), editor);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("64"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(bar->Position(), 64);
  EXPECT_FALSE(editor->isVisible());
}

TEST(PopupEditMessages, NoRangeSendsNothing) {
  int32_t w = 7;
  // An empty range has no fraction: the call returns false and leaves w as it was.
  EXPECT_FALSE(TPopupEdit::FractionWParam(5.0, 3.0, 3.0, w));
  EXPECT_EQ(w, 7);
  EXPECT_TRUE(TPopupEdit::FractionWParam(12.5, 0.0, 100.0, w));
  EXPECT_EQ(w, 8192);
  EXPECT_TRUE(TPopupEdit::FractionWParam(1e300, 0.0, 1.0, w));
  // The product is far beyond int32_t and is held at its maximum. Values past 65535 do go out, as
  // with 250 above, where the bar ends at its bound.
  EXPECT_EQ(w, std::numeric_limits<int32_t>::max());
  double v = 0;
  EXPECT_TRUE(TPopupEdit::ReadNumber(QStringLiteral("+3,5"), v));
  EXPECT_EQ(v, 3.5);
  for (const char* text : {" 3", "3 ", "1e999", "nan", "-inf", "12x", "", "0x10"})
    EXPECT_FALSE(TPopupEdit::ReadNumber(QString::fromLatin1(text), v)) << text;
  EXPECT_TRUE(TPopupEdit::ReadNumber(QStringLiteral("-1e2"), v));
  EXPECT_EQ(v, -100.0);
}

TEST_F(TBarFixture, DoubleClickWithoutEditorTogglesDefaults) {
  bar->PopupEditorEnable = false;
  bar->SetDefaultValue(10);
  bar->SetDefaultValue2(90);
  bar->SetPosition(10);
  // At 10 the thumb's centre is near 40; after the jump to 90 it is near 175, hence the second
  // click point.
  testing::DoubleClick(bar, QPoint(40, 8));  // on the thumb
  EXPECT_EQ(bar->Position(), 90);
  testing::DoubleClick(bar, QPoint(175, 8));
  EXPECT_EQ(bar->Position(), 10);
  EXPECT_EQ(bar->PopupEditor(), nullptr);
}

TEST_F(TBarFixture, KeysStepTheValue) {
  bar->SetPosition(50);
  TEventCount end;
  bar->OnChangeEnd = end.Handler();
  QTest::keyClick(bar, Qt::Key_Up);
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(bar->Position(), 52);
  QTest::keyClick(bar, Qt::Key_PageDown);
  EXPECT_EQ(bar->Position(), 48);
  // Each key click ends its own change: two steps of 1 up, then a page of 4 down.
  EXPECT_EQ(end.Count, 3);
}

TEST_F(TBarFixture, BoundSingleParameterGetsTheFraction) {
  TControlledParameterSingle p(nullptr, nullptr, "Depth", 0.25f);
  bar->ConnectToParameter(&p, true);
  EXPECT_EQ(bar->Position(), 25);
  int parameterEvents = 0;
  // Taken after connecting and called from the wrapper, so that the handler already in place keeps
  // working and the bar still follows p.
  auto forward = p.OnChange;
  p.OnChange = [&](TControlledParameter* s) {
    ++parameterEvents;
    forward(s);
  };
  Drag(84);
  EXPECT_EQ(bar->Position(), 75);
  EXPECT_FLOAT_EQ(p.Value(), 0.75f);
  EXPECT_EQ(parameterEvents, 4);  // one per step, none echoed back
  p.SetValue(0.5f);
  EXPECT_EQ(bar->Position(), 50);
  EXPECT_FLOAT_EQ(p.Value(), 0.5f);
  // p dies at the end of this body, before the fixture's bar, so the bar must let go of it here.
  bar->ConnectToParameter(nullptr, false);
}

}  // namespace
}  // namespace chromlet
