// The grid editor box driven by QTest: binding to a grid parameter, the gestures of the mouse
// and the keys with their events, moves forwarded from another control in screen positions,
// the selection memory, the re-layout guard and the painted picture.
// The dot record is packed: checks read its fields as values (unary +), never by reference.
#include <gtest/gtest.h>

#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "components/gui/DisplacementGrid.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ControlledParameter.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

std::vector<std::string>& Reports() {
  static std::vector<std::string> texts;
  return texts;
}
void Collect(const std::string& text) { Reports().push_back(text); }

// The message box and the message procedure both land in Reports() while alive.
struct TCollectReports {
  TShowMessageProc savedBox = ShowMessage, savedProc = ShowMessageProc;
  TCollectReports() {
    Reports().clear();
    ShowMessage = &Collect;
    ShowMessageProc = &Collect;
  }
  ~TCollectReports() {
    ShowMessage = savedBox;
    ShowMessageProc = savedProc;
  }
};

struct TGridFixture : ::testing::Test, testing::TWithApp {
  TGridFixture() {
    form.resize(420, 420);
    box = new TDisplacementGridBox(&form);
    box->setGeometry(20, 20, 200, 200);
    box->SetGridSize(5, 5);
    box->CreateGrid();
    form.show();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  T2DEnvelopeDots& G() { return *box->EditedGrid(); }
  TDotPoint Dot(int c, int r) { return G().Dots[size_t(c)][size_t(r)]; }
  void Put(int c, int r, const TDotPoint& d) { G().Dots[size_t(c)][size_t(r)] = d; }
  TGridPoint Value(QPoint p) {
    TGridPoint v;
    box->Calibrate(p.x(), p.y(), v, false);
    return v;
  }
  QPoint Pixel(int c, int r) {
    TGridPoint p;
    const TDotPoint d = Dot(c, r);
    box->Calibrate(d.X, d.Y, p, true);
    return {p.X, p.Y};
  }
  void Drag(QPoint from, QPoint by, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(box, button, modifiers, from);
    // The keys held during the moves, as a user holds them.
    for (int k = 1; k <= 4; ++k) QTest::mouseEvent(QTest::MouseMove, box, Qt::NoButton, modifiers, from + by * k / 4);
    QTest::mouseRelease(box, button, modifiers, from + by);
  }
  QWidget form;
  TDisplacementGridBox* box;
};

TEST_F(TGridFixture, BindsAGridParameterAndLetsGoWhenItIsFreed) {
  auto parameter = std::make_unique<TControlledParameterGrid>(nullptr, nullptr, "Grid", 9, 9, -1000, 1000, -1000, 1000);
  box->ConnectToParameter(parameter.get());
  EXPECT_EQ(box->EditedGrid(), parameter->Grid.get());
  EXPECT_EQ(parameter->Controller, box);
  EXPECT_EQ(parameter->Grid->Editor, box);
  EXPECT_EQ(box->ZoomX(), 2000);
  EXPECT_EQ(box->ZoomY(), 2000);
  EXPECT_EQ(box->NumberOfDotsCol(), 9);

  // A change from outside (an undo) repaints and reaches OnChange through the parameter.
  TEventCount changes;
  box->OnChange = changes.Handler();
  parameter->Grid->FireChange();
  EXPECT_EQ(changes.Count, 1);
  // New bounds re-zoom the box.
  parameter->Grid->SetMaxX(3000);
  EXPECT_EQ(box->ZoomX(), 4000);

  // Freed in the middle of a drag: the drag ends on the box's own grid.
  QTest::mousePress(box, Qt::LeftButton, {}, Pixel(4, 4));
  QTest::mouseMove(box, Pixel(4, 4) + QPoint(5, 5));
  EXPECT_TRUE(box->Moving());
  parameter.reset();
  EXPECT_EQ(box->EditedGrid(), &box->OwnGrid());
  EXPECT_FALSE(box->Moving());
  QTest::mouseMove(box, QPoint(150, 150));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_EQ(box->ZoomX(), 200);
  EXPECT_EQ(box->NumberOfDotsCol(), 5);

  // Another control taking the parameter: the box lets go.
  TControlledParameterGrid second(nullptr, nullptr, "Second", 3, 3, -10, 10, -10, 10);
  box->ConnectToParameter(&second);
  TDisplacementGridBox other;
  other.ConnectToParameter(&second);
  EXPECT_EQ(box->EditedGrid(), &box->OwnGrid());
  EXPECT_EQ(second.Controller, &other);
}

TEST_F(TGridFixture, DragMovesTheDotAndFiresTheGestureEvents) {
  TEventCount start, change, end;
  box->OnChangeStart = start.Handler();
  box->OnChange = change.Handler();
  box->OnChangeEnd = end.Handler();
  const TGridPoint to = Value(Pixel(2, 2) + QPoint(20, -10));
  Drag(Pixel(2, 2), QPoint(20, -10));
  EXPECT_EQ(+Dot(2, 2).X, +to.X);
  EXPECT_EQ(+Dot(2, 2).Y, +to.Y);
  EXPECT_EQ(+to.Y, 10);
  EXPECT_TRUE(+Dot(2, 2).Pinned);
  EXPECT_TRUE(+Dot(2, 2).Selected);
  EXPECT_GE(start.Count, 1);
  EXPECT_GE(change.Count, 4);
  EXPECT_EQ(end.Count, 1);
  EXPECT_TRUE(box->ManualFocus());
  // Dragged out of the bounds: held on them.
  Drag(Pixel(2, 2), QPoint(400, 0));
  EXPECT_EQ(+Dot(2, 2).X, 100);
}

TEST_F(TGridFixture, ShiftDragChangesTheValueUpTo128) {
  Drag(Pixel(1, 3), QPoint(0, -20), Qt::ShiftModifier);
  EXPECT_EQ(+Dot(1, 3).Value, 20);
  Drag(Pixel(1, 3), QPoint(0, -150), Qt::ShiftModifier);
  EXPECT_EQ(+Dot(1, 3).Value, 128);
  EXPECT_FALSE(box->BrightnessDrag());
}

TEST_F(TGridFixture, BandSelectsAndShiftAdds) {
  // Dots lie every 50 pixels; a band from empty space around (1..2, 1..2).
  ASSERT_EQ(Pixel(1, 1), QPoint(50, 149));
  Drag(QPoint(30, 165), QPoint(90, -85));
  EXPECT_EQ(G().SelectedCount(), 4);
  EXPECT_TRUE(+Dot(2, 1).Selected);
  EXPECT_FALSE(box->Banding());
  Drag(QPoint(130, 70), QPoint(40, -40), Qt::ShiftModifier);
  EXPECT_EQ(G().SelectedCount(), 5);
  EXPECT_TRUE(+Dot(3, 3).Selected);
  Drag(QPoint(130, 70), QPoint(40, -40));
  EXPECT_EQ(G().SelectedCount(), 1);
}

TEST_F(TGridFixture, CircularCentreDragMovesEverySpoke) {
  G().Circular = true;
  box->SetGridSize(6, 4);
  box->CreateGrid();
  const int32_t x = Value(Pixel(0, 0) + QPoint(15, 0)).X;
  Drag(Pixel(0, 0), QPoint(15, 0));
  for (int c = 0; c < 6; ++c) EXPECT_EQ(+Dot(c, 0).X, x) << c;
}

TEST_F(TGridFixture, ArrowKeysMoveTheSelectionOrReachOnKeyDown) {
  TEventCount keys, steps;
  box->OnKeyDown = keys.Handler();
  box->OnChangeStep = steps.Handler();
  box->SetFocus();
  QTest::keyClick(box, Qt::Key_Right);
  EXPECT_EQ(keys.Count, 1);
  for (int c : {1, 3}) {
    TDotPoint d = Dot(c, 2);
    d.Selected = 1;
    Put(c, 2, d);
  }
  const int32_t x1 = Dot(1, 2).X, x3 = Dot(3, 2).X;
  QTest::keyClick(box, Qt::Key_Right);
  EXPECT_EQ(+Dot(1, 2).X, x1 + 10);
  EXPECT_EQ(+Dot(3, 2).X, x3 + 10);
  QTest::keyClick(box, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(+Dot(1, 2).X, x1 + 9);
  QTest::keyClick(box, Qt::Key_PageUp);
  EXPECT_EQ(+Dot(1, 2).Value, 10);
  QTest::keyClick(box, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(+Dot(1, 2).Value, 20);
  EXPECT_EQ(steps.Count, 4);
  // The Ctrl key's own press is a key like any other.
  EXPECT_EQ(keys.Count, 2);
  // Backspace toggles the disabled flags, Delete unpins and ends the change.
  box->AllowDisabling = true;
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_TRUE(+Dot(3, 2).Disabled);
  TEventCount end;
  box->OnChangeEnd = end.Handler();
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_FALSE(+Dot(3, 2).Pinned);
  EXPECT_EQ(end.Count, 1);
  // Shift walks the dot cursor and selects what it reaches.
  QTest::keyClick(box, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(G().SelectedCount(), 1);
  EXPECT_EQ(keys.Count, 2);
}

TEST_F(TGridFixture, RightClickAndDoubleClickReset) {
  TDotPoint d = Dot(2, 2);
  d.X += 30;
  d.Value = 50;
  d.Pinned = 1;
  Put(2, 2, d);
  const TDotPoint start = G().StartDots[2][2];
  testing::DoubleClick(box, Pixel(2, 2), Qt::ShiftModifier);
  EXPECT_EQ(+Dot(2, 2).X, +start.X + 30);
  EXPECT_EQ(+Dot(2, 2).Value, 0);
  d = Dot(2, 2);
  d.Value = 40;
  Put(2, 2, d);
  testing::DoubleClick(box, Pixel(2, 2));
  EXPECT_EQ(+Dot(2, 2).X, +start.X);
  EXPECT_EQ(+Dot(2, 2).Value, 0);

  // A right click on an unselected moved dot returns it to its start.
  d = Dot(3, 1);
  d.Y += 25;
  d.Pinned = 1;
  d.Selected = 0;
  Put(3, 1, d);
  TEventCount end;
  box->OnChangeEnd = end.Handler();
  QTest::mouseClick(box, Qt::RightButton, {}, Pixel(3, 1));
  EXPECT_EQ(+Dot(3, 1).Y, +G().StartDots[3][1].Y);
  EXPECT_EQ(end.Count, 1);
}

TEST_F(TGridFixture, ForwardedDragMovesThePickedDot) {
  // The image view's drag: the box picks the dot, the view's moves arrive with their screen
  // positions (what MouseForwardControl hands over).
  QWidget view(&form);
  view.setGeometry(240, 20, 160, 160);
  view.show();
  const QPoint grip = view.mapToGlobal(QPoint(80, 80));
  QCursor::setPos(grip);
  TEventCount end;
  box->OnChangeEnd = end.Handler();
  const TDotPoint before = Dot(1, 3);
  const TGridPoint to = Value(Pixel(1, 3) + QPoint(15, -12));
  const TGridPoint screen = box->EditPoint(before.X, before.Y);
  EXPECT_EQ(QPoint(+screen.X, +screen.Y), box->mapToGlobal(Pixel(1, 3)));
  EXPECT_TRUE(+Dot(1, 3).Selected);
  for (int k = 1; k <= 3; ++k) {
    const QPoint global = grip + QPoint(5 * k, -4 * k);
    QMouseEvent move(QEvent::MouseMove, view.mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
  }
  const QPoint last = grip + QPoint(15, -12);
  QMouseEvent release(QEvent::MouseButtonRelease, view.mapFromGlobal(last), last, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(box, &release);
  EXPECT_EQ(+Dot(1, 3).X, +to.X);
  EXPECT_EQ(+Dot(1, 3).Y, +to.Y);
  EXPECT_EQ(+to.Y, +before.Y + 12);
  EXPECT_EQ(end.Count, 1);
  EXPECT_FALSE(box->Moving());

  // Four dots of a cell, dragged the same way.
  box->UpdateBackupGrid();
  QCursor::setPos(grip);
  box->EditFourPoints(10, 10);
  EXPECT_EQ(G().SelectedCount(), 4);
  EXPECT_EQ(G().CurrentCol, 2);
  EXPECT_EQ(G().CurrentRow, 2);
  const TDotPoint cell = Dot(2, 2), corner = Dot(3, 3);
  const TGridPoint cellTo = Value(Pixel(2, 2) + QPoint(8, 0));
  const QPoint right = grip + QPoint(8, 0);
  QMouseEvent move(QEvent::MouseMove, view.mapFromGlobal(right), right, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &move);
  EXPECT_EQ(+Dot(2, 2).X, +cellTo.X);
  EXPECT_GT(+Dot(2, 2).X, +cell.X);
  EXPECT_GT(+Dot(3, 3).X, +corner.X);

  TCollectReports reports;
  EXPECT_EQ(TDisplacementGridBox::EditPoint(nullptr, 0, 0), TGridPoint{});
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "TDisplacementGridBox.EditPoint Self=nil");
}

TEST_F(TGridFixture, SelectionMemoryAndTheRelayoutGuard) {
  int guarded = 0;
  box->RelayoutGuard = [&](const std::function<void()>& relayout) {
    ++guarded;
    relayout();
  };
  box->SelectPinnedDots();
  EXPECT_EQ(G().SelectedCount(), 4);
  box->SaveSelection();
  box->SetGridSize(7, 6);
  EXPECT_EQ(guarded, 1);
  box->CreateGrid();
  EXPECT_EQ(guarded, 2);
  EXPECT_EQ(box->NumberOfDotsCol(), 7);
  TDotPoint d = Dot(3, 3);
  d.Selected = 1;
  Put(3, 3, d);
  {
    TCollectReports reports;
    G().SavedSelection.assign(5, std::vector<bool>(5, true));
    box->LoadSelection();
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Can not restore selection: size is different");
  }
  EXPECT_EQ(G().SelectedCount(), 1);
  box->SaveSelection();
  G().DeselectAll();
  box->LoadSelection();
  EXPECT_EQ(G().SelectedCount(), 1);
  EXPECT_TRUE(+Dot(3, 3).Selected);
}

TEST_F(TGridFixture, PaintsBrightnessPinsFocusAndTheDiamond) {
  for (int c : {1, 2, 3}) {
    TDotPoint d = Dot(c, 2);
    d.Value = c == 1 ? -128 : (c == 2 ? 0 : 128);
    Put(c, 2, d);
  }
  TDotPoint pinned = Dot(2, 1);
  pinned.Pinned = 1;
  Put(2, 1, pinned);
  box->PaintBitmap();
  const QImage& img = box->GraphBoxBitmap();
  const qreal r = img.devicePixelRatio();
  auto at = [&](QPoint p) { return QColor(img.pixel(int(p.x() * r), int(p.y() * r))); };
  EXPECT_EQ(at(Pixel(1, 2)), QColor(0, 0, 0));
  EXPECT_EQ(at(Pixel(2, 2)), QColor(128, 128, 128));
  EXPECT_EQ(at(Pixel(3, 2)), QColor(255, 255, 255));
  // An empty background is black; a pinned square is 2 pixels larger on each side.
  EXPECT_EQ(at(Pixel(2, 3) + QPoint(-2, 4)), QColor(0, 0, 0));
  EXPECT_EQ(at(Pixel(2, 3) + QPoint(-4, -1)), QColor(0, 0, 0));
  EXPECT_EQ(at(Pixel(2, 1) + QPoint(-4, -1)), QColor(128, 128, 128));
  EXPECT_EQ(at(Pixel(2, 1) + QPoint(-6, -1)), QColor(0, 0, 0));
  // The focus frame: white with the focus marks, black without.
  box->SetManualFocus(true);
  box->PaintBitmap();
  EXPECT_EQ(at(QPoint(25, 0)), QColor(255, 255, 255));
  box->SetManualFocus(false);
  box->clearFocus();
  box->PaintBitmap();
  EXPECT_EQ(at(QPoint(25, 0)), QColor(0, 0, 0));
  // Without brightness editing a dot shows its own colour.
  box->SetAllowBrightnessEdit(false);
  TDotPoint coloured = Dot(1, 1);
  coloured.Color = 0x0000FF;
  Put(1, 1, coloured);
  box->PaintBitmap();
  EXPECT_EQ(at(Pixel(1, 1)), QColor(255, 0, 0));
  // Rotated: the dot (0, 0) sits at (99, 99) and a diamond replaces the frame.
  box->SetGridSize(3, 3);
  box->CreateGrid();
  box->SetRotated(true);
  box->SetManualFocus(true);
  TGridPoint centre;
  box->Calibrate(0, 0, centre, true);
  EXPECT_EQ(centre, (TGridPoint{99, 99}));
  box->PaintBitmap();
  EXPECT_EQ(at(QPoint(0, 0)), QColor(0, 0, 0));
  // A zero zoom maps everything to (0, 0): nothing can be picked.
  box->SetZoomX(0);
  int32_t c = 0, rr = 0;
  box->DotAt(99, 99, c, rr);
  EXPECT_EQ(c, -1);
}

}  // namespace
}  // namespace chromlet
