// The curve editor box under QTest: picking, adding, dragging, snapping and deleting points,
// right clicks, the buttons, the edit fields, keys and wheel, binding to curve parameters,
// moves forwarded in screen positions, the repair of broken curves and the debug window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

#include "components/gui/EnvGraph.h"
#include "grading/ControlledParameter.h"
#include "grading/gui/Controller_Qt.h"
#include "matching/ColorChecker.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

void SetPoints(TEnvelopeDots& c, std::initializer_list<std::pair<int, int>> points) {
  c.Count = int32_t(points.size());
  int i = 0;
  for (auto [x, y] : points) c.Dots[i++] = {x, y, 0};
  c.Recalc();
}

struct TCurveFixture : ::testing::Test, testing::TWithApp {
  TCurveFixture() {
    form.resize(700, 300);
    box = new TEnvelopeGraphBox(&form);
    // A plot 528 wide and 200 high at (64, 8).
    box->setGeometry(10, 10, 600, 216);
    form.show();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  TEnvelopeDots& C() { return box->CurrentCurve(); }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(box, Qt::LeftButton, modifiers, from);
    for (int k = 1; k <= 4; ++k) QTest::mouseEvent(QTest::MouseMove, box, Qt::NoButton, modifiers, from + (to - from) * k / 4);
    QTest::mouseRelease(box, Qt::LeftButton, modifiers, to);
  }
  QWidget form;
  TEnvelopeGraphBox* box;
};

TEST_F(TCurveFixture, TheIsolateWalksFindTheBoxByName) {
  EXPECT_STREQ(box->metaObject()->className(), "chromlet::TEnvelopeGraphBox");
  EXPECT_EQ(box->PlotLeft(), 64);
  EXPECT_EQ(box->PlotHeight(), 200);
  SetIsolateInPanel(&form, true);
  EXPECT_TRUE(box->Isolate());
  EXPECT_TRUE(C().Isolate);
  ClearIsolateOnChildren(&form);
  EXPECT_FALSE(box->property("Isolate").toBool());
  // Six buttons on a bipolar box, no Invert on a unipolar one.
  for (const char* caption : {"Reset", "Invert", "Reverse", "FadeIn", "FadeOut", "Double!"})
    EXPECT_NE(box->Button(QString::fromLatin1(caption)), nullptr) << caption;
  box->SetBipolar(false);
  EXPECT_EQ(box->Button(QStringLiteral("Invert")), nullptr);
  EXPECT_EQ(box->Button(QStringLiteral("Reverse"))->y(), 32);
  EXPECT_EQ(box->AmplitudeScrollBar()->maximum(), 256);
}

TEST_F(TCurveFixture, PressesPickAddAndDrag) {
  SetPoints(C(), {{0, 0}, {4096, 8000}, {16384, 0}});
  TEventCount change, end;
  box->OnChange = change.Handler();
  box->OnChangeEnd = end.Handler();
  // 12 pixels above the flat part: a point is added there and the gesture ends at once.
  const int x = box->PlotLeft() + 396;  // x = 12288
  const QPoint far(x, box->PointPixel(2).y() - 12);
  QTest::mouseClick(box, Qt::LeftButton, {}, far);
  EXPECT_EQ(C().Count, 4);
  EXPECT_EQ(C().SelectedDot, 2);
  EXPECT_EQ(C().Dots[2].X, 12288);
  EXPECT_EQ(end.Count, 1);
  EXPECT_FALSE(box->Dragging());
  // A press on a point drags it; the point jumps under the pointer at once.
  Drag(box->PointPixel(1), box->PointPixel(1) + QPoint(33, -20));
  EXPECT_EQ(C().Dots[1].X, EnvGraphXAt(box->CurvePlot(), EnvGraphColumn(box->CurvePlot(), 4096) + 33));
  EXPECT_EQ(end.Count, 2);
  EXPECT_GE(change.Count, 5);
  // On the curve itself, away from its points: the added point is dragged at once.
  const int onCurve = box->PlotLeft() + 462;  // x = 14336, between points 2 and 3
  const int32_t at = EnvGraphXAt(box->CurvePlot(), onCurve);
  const QPoint press(onCurve, EnvGraphRow(box->CurvePlot(), C().GetValue(at)));
  QTest::mousePress(box, Qt::LeftButton, {}, press);
  EXPECT_TRUE(box->Dragging());
  EXPECT_EQ(C().Count, 5);
  EXPECT_EQ(end.Count, 2);
  QTest::mouseMove(box, press + QPoint(0, -30));
  QTest::mouseRelease(box, Qt::LeftButton, {}, press + QPoint(0, -30));
  EXPECT_EQ(end.Count, 3);
  EXPECT_GT(C().Dots[3].Y, 0);
  // A full curve takes no point from a press away from its points.
  C().Count = 131;
  for (int i = 0; i < 131; ++i) C().Dots[i] = {i * 16384 / 130, 0, 0};
  C().Recalc();
  const TEnvelopeDot second = C().Dots[1];
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->PlotLeft() + 100, 20));
  EXPECT_EQ(C().Count, 131);
  EXPECT_EQ(C().Dots[1].X, second.X);
}

TEST_F(TCurveFixture, ReleaseNearZeroSnapsAndFarOutDeletes) {
  box->SetBipolar(false);
  SetPoints(C(), {{0, 0}, {8192, 16000}, {16384, 32767}});
  const QPoint zeroRow(box->PointPixel(1).x(), box->PlotTop() + box->PlotHeight());
  Drag(box->PointPixel(1), zeroRow - QPoint(0, 3));
  EXPECT_EQ(C().Dots[1].Y, 0);
  Drag(box->PointPixel(1), zeroRow - QPoint(0, 10));
  EXPECT_GT(C().Dots[1].Y, 655);
  // More than 8192 units left of x = 0: gone, and the gesture ends.
  TEventCount end;
  box->OnChangeEnd = end.Handler();
  Drag(box->PointPixel(1), QPoint(box->PlotLeft() - 280, 100));
  EXPECT_EQ(C().Count, 2);
  EXPECT_EQ(end.Count, 1);
  // An end point is held on the edge.
  Drag(box->PointPixel(1), QPoint(box->PlotLeft() + 2000, -500));
  EXPECT_EQ(C().Count, 2);
  EXPECT_EQ(C().Dots[1].X, 16384);
  EXPECT_EQ(C().Dots[1].Y, 32767);
}

TEST_F(TCurveFixture, RightClicksDeleteOrPutEndsBack) {
  C().Kind = 3;
  SetPoints(C(), {{200, 20000}, {16384, 32767}});
  QTest::mouseClick(box, Qt::RightButton, {}, box->PointPixel(0));
  EXPECT_EQ(C().Count, 2);
  EXPECT_EQ(C().Dots[0].X, 0);
  EXPECT_EQ(C().Dots[0].Y, 32767);
  SetPoints(C(), {{0, 0}, {8000, 9000}, {16384, 0}});
  TEventCount end;
  box->OnChangeEnd = end.Handler();
  QTest::mouseClick(box, Qt::RightButton, {}, box->PointPixel(1));
  EXPECT_EQ(C().Count, 2);
  EXPECT_EQ(C().SelectedDot, -1);
  EXPECT_EQ(end.Count, 1);
  // Shift on a segment makes it straight; Shift and Ctrl switch the spline kind.
  QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(box->PlotLeft() + 100, 100));
  EXPECT_EQ(C().Dots[0].Flags & 1, 1);
  QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(100, 100));
  EXPECT_TRUE(C().NaturalSpline);
}

TEST_F(TCurveFixture, ButtonsDoubleAndReverse) {
  TEventCount change, end;
  box->OnChange = change.Handler();
  box->OnChangeEnd = end.Handler();
  auto setCount = [&](int n) {
    C().Count = n;
    for (int i = 0; i < n; ++i) C().Dots[i] = {i * 16384 / (n - 1), (i * 977) % 20000, 0};
    C().Recalc();
  };
  setCount(65);
  QTest::mouseClick(box->Button(QStringLiteral("Double!")), Qt::LeftButton);
  EXPECT_EQ(C().Count, 130);
  // The box draws a doubled curve as it is, its right end kept.
  box->DrawGraph();
  EXPECT_EQ(C().Count, 130);
  EXPECT_EQ(C().Dots[129].X, 16384);
  setCount(66);
  QTest::mouseClick(box->Button(QStringLiteral("Double!")), Qt::LeftButton);
  EXPECT_EQ(C().Count, 66);
  setCount(5);
  TEnvelopeDots before;
  before.CopyFrom(C());
  QTest::mouseClick(box->Button(QStringLiteral("Reverse")), Qt::LeftButton);
  EXPECT_EQ(C().Dots[0].Y, before.Dots[4].Y);
  QTest::mouseClick(box->Button(QStringLiteral("Reverse")), Qt::LeftButton);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(C().Dots[i].X, before.Dots[i].X);
    EXPECT_EQ(C().Dots[i].Y, before.Dots[i].Y);
  }
  QTest::mouseClick(box->Button(QStringLiteral("Reset")), Qt::LeftButton);
  EXPECT_EQ(C().Count, 2);
  EXPECT_EQ(C().Dots[1].Y, 0);
  EXPECT_EQ(end.Count, 0);
  EXPECT_EQ(change.Count, 4);
  // The amplitude bar sets the curve's Amplitude.
  box->AmplitudeScrollBar()->setValue(64);
  EXPECT_EQ(C().Amplitude, 64);
}

TEST_F(TCurveFixture, EditFieldsKeysAndTheWheel) {
  SetPoints(C(), {{0, 0}, {8192, -20000}, {16384, 0}});
  C().SelectedDot = -1;
  box->setFocus();
  // Enter without a selection selects point 0 and shows both fields.
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(C().SelectedDot, 0);
  EXPECT_TRUE(box->XEdit()->isVisible());
  EXPECT_TRUE(box->YEdit()->isVisible());
  EXPECT_EQ(box->XEdit()->text(), QStringLiteral("0"));
  QTest::keyClick(box->XEdit(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(C().SelectedDot, 1);
  box->XEdit()->selectAll();
  QTest::keyClicks(box->XEdit(), QStringLiteral("+12-8"));
  EXPECT_EQ(box->XEdit()->text(), QStringLiteral("128"));
  EXPECT_EQ(C().Dots[1].X, 8224);
  QTest::keyClick(box->XEdit(), Qt::Key_Up);
  EXPECT_EQ(box->XEdit()->text(), QStringLiteral("129"));
  box->YEdit()->setText(QStringLiteral("not a number"));
  EXPECT_EQ(C().Dots[1].Y, 0);
  QTest::keyClick(box->XEdit(), Qt::Key_Return);
  EXPECT_FALSE(box->XEdit()->isVisible());
  // Arrow keys nudge the point: a bipolar point below zero stays below zero.
  C().Dots[1].Y = -20000;
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(C().Dots[1].Y, -20050);
  const int32_t x = C().Dots[1].X;
  QTest::keyClick(box, Qt::Key_Right);
  EXPECT_EQ(C().Dots[1].X, x + 50);
  QTest::keyClick(box, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(C().SelectedDot, 0);
  // One notch of the wheel over a point lifts it by 120.
  const QPoint at = box->PointPixel(1);
  QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(box, &wheel);
  EXPECT_EQ(C().Dots[1].Y, -20050 + 120);
}

TEST_F(TCurveFixture, BrokenCurvesAreResetBeforeTheyAreDrawn) {
  TEventCount change;
  box->OnChange = change.Handler();
  for (int count : {132, 1, 0, -3}) {
    C().Count = count;
    box->DrawGraph();
    EXPECT_EQ(C().Count, 2) << count;
  }
  C().Count = 2;
  C().Dots[0] = {0, 500, 0};
  C().Dots[1] = {0, 900, 0};
  box->DrawGraph();
  EXPECT_EQ(C().Dots[1].X, 16384);
  EXPECT_EQ(change.Count, 5);
}

TEST_F(TCurveFixture, BindsCurveParametersAndLetsGoWhenOneIsFreed) {
  auto master = std::make_unique<TControlledParameterCurve>(nullptr, nullptr, "Master", 0);
  TControlledParameterCurve red(nullptr, nullptr, "Red", 0);
  box->SetNumberOfEnvelopes(2);
  box->ConnectToParameter(0, master.get());
  box->ConnectToParameter(1, &red);
  EXPECT_EQ(&box->GetEnvelope(0), master->Curve.get());
  EXPECT_EQ(&C(), master->Curve.get());
  EXPECT_EQ(master->Controller, box);
  EXPECT_EQ(master->Curve->Editor, box);
  box->SetCurrentEnvelope(1);
  EXPECT_EQ(&C(), red.Curve.get());
  box->SetCurrentEnvelope(7);
  EXPECT_EQ(box->CurrentEnvelope(), 1);
  box->SetCurrentEnvelope(0);
  // The drag edits the parameter's curve in place.
  const int32_t y = master->Curve->Dots[1].Y;
  QTest::mousePress(box, Qt::LeftButton, {}, box->PointPixel(1));
  QTest::mouseMove(box, box->PointPixel(1) + QPoint(-40, 30));
  EXPECT_LT(master->Curve->Dots[1].Y, y);
  // Freed mid-drag: the box goes back to its own curve and the drag ends there.
  master.reset();
  EXPECT_EQ(&C(), &box->OwnCurve(0));
  EXPECT_FALSE(box->Dragging());
  QTest::mouseMove(box, QPoint(200, 100));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(C().Count, 2);
  box->DrawGraph();
  box->ConnectToParameter(1, nullptr);
  EXPECT_EQ(red.Controller, nullptr);
  EXPECT_EQ(red.Curve->Editor, nullptr);
}

TEST_F(TCurveFixture, ForwardedMovesDragThePoint) {
  SetPoints(C(), {{0, 0}, {8192, 0}, {16384, 0}});
  QWidget view(&form);
  view.setGeometry(620, 10, 70, 70);
  view.show();
  const QPoint grip = view.mapToGlobal(QPoint(30, 30));
  QCursor::setPos(grip);
  const QPoint start = box->PointPixel(1);
  box->EditPoint(1);
  EXPECT_TRUE(box->Dragging());
  TEventCount end;
  box->OnChangeEnd = end.Handler();
  const QPoint to = grip + QPoint(-66, -50);
  QMouseEvent move(QEvent::MouseMove, view.mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, view.mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(box, &release);
  const TEnvGraphPlot p = box->CurvePlot();
  EXPECT_EQ(C().Dots[1].X, EnvGraphXAt(p, start.x() - 66));
  EXPECT_EQ(C().Dots[1].Y, EnvGraphYAt(p, start.y() - 50));
  EXPECT_EQ(end.Count, 1);
  EXPECT_FALSE(box->Dragging());
}

TEST(CurveDebugWindow, ShowsACopyInTheLargeBoxTitledWithTheCaption) {
  App();
  InstallCurveDebugWindow();
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 100}, {5000, 20000}, {16384, 30000}});
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), QSize(1100, 800));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hue shift after smoothing"));
    auto* box = dialog->findChild<TEnvelopeGraphBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry(), QRect(10, 10, 1000, 700));
    EXPECT_NE(&box->CurrentCurve(), &curve);
    EXPECT_EQ(box->CurrentCurve().Count, 3);
    EXPECT_EQ(box->CurrentCurve().Dots[1].Y, 20000);
    // Editing the copy leaves the caller's curve alone.
    box->ResetCurve();
    seen = true;
    dialog->reject();
  });
  CurveDebugViewProc(curve, "Hue shift after smoothing");
  EXPECT_TRUE(seen);
  EXPECT_EQ(curve.Count, 3);
  CurveDebugViewProc = nullptr;
}

}  // namespace
}  // namespace chromlet
