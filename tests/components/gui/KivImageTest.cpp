// The picture control's paint, its setters, the draggable picture's shifts, the scroll box's
// wheel and keys, and the bevel's lines.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "components/gui/KivBevel.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivScrollBox.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;

// Checks controls by grabbing them into an image and comparing chosen pixels, or by sending mouse,
// wheel and key events and reading shifts, scroll values and event counts. Grab converts to a
// 32-bit RGB format, so pixel reads don't depend on the format the platform's pixmap had. The
// tests call App before they make a widget, as Qt needs its application object by then. Expected
// positions follow from the widget sizes set at the start of each test.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The bevel takes two pixels on each side, so the picture covers (2, 2) to (41, 31) and the inner
// area ends at (97, 47). The sampled points sit on both sides of these borders, where an error of
// one pixel shows.
TEST(KivImage, Paints100By50WithA40By30PictureAndBevel2) {
  App();
  TKivImage image;
  image.resize(100, 50);
  QImage picture(40, 30, QImage::Format_ARGB32);
  picture.fill(QColor(10, 200, 30));
  image.SetBackground(picture);
  image.SetBevel(2);
  image.SetColor(0x00804020);  // TColor: red 0x20, green 0x40, blue 0x80
  int painted = 0;
  image.OnPaint = [&](TKivImage*, QPainter& canvas) {
    ++painted;
    canvas.fillRect(60, 20, 1, 1, Qt::magenta);  // the owner draws over the result
  };
  const QImage shot = Grab(image);
  // Only a lower bound, since Qt decides how many paint events a grab takes.
  EXPECT_GE(painted, 1);
  const QColor gray(128, 128, 128), fill(0x20, 0x40, 0x80), green(10, 200, 30);
  EXPECT_EQ(shot.pixelColor(2, 2), green);
  EXPECT_EQ(shot.pixelColor(41, 31), green);
  EXPECT_EQ(shot.pixelColor(42, 10), fill);   // right of the picture, (42, 0)–(98, 48)
  EXPECT_EQ(shot.pixelColor(97, 47), fill);
  EXPECT_EQ(shot.pixelColor(10, 32), fill);   // below it, (0, 32)–(42, 48)
  EXPECT_EQ(shot.pixelColor(41, 47), fill);
  // The points touch both lines of the bevel: the outer one at two corners, the inner one on each
  // of the four sides.
  for (QPoint p : {QPoint(0, 0), QPoint(1, 25), QPoint(50, 1), QPoint(98, 25), QPoint(99, 49), QPoint(50, 48)})
    EXPECT_EQ(shot.pixelColor(p), gray) << p.x() << "," << p.y();
  // The magenta pixel lies inside the fill area, so it survives only if OnPaint runs after the
  // control's own painting.
  EXPECT_EQ(shot.pixelColor(60, 20), QColor(Qt::magenta));
}

TEST(KivImage, UnchangedValuesAskForNoRepaintAndTheCaptionShows) {
  App();
  TKivImage image;
  image.resize(120, 40);
  // Read after the resize, so that the difference counts the setters alone.
  const int before = image.RepaintRequests();
  image.SetBevelColor(image.BevelColor());
  image.SetCaption(u"");
  image.SetColor(image.Color());
  EXPECT_EQ(image.RepaintRequests(), before);
  // Read as a TColor this is red 0x56, green 0x34, blue 0x12, a gray value of about 58. It stays
  // under the limit of 128 below, so bevel pixels aren't counted as lit text.
  image.SetBevelColor(0x123456);
  EXPECT_EQ(image.RepaintRequests(), before + 1);
  image.SetColor(0);
  image.SetCaption(u"Histogram");
  QPalette p = image.palette();
  // The caption takes its colour from the palette's WindowText; white on the black fill makes its
  // pixels easy to count.
  p.setColor(QPalette::WindowText, Qt::white);
  image.setPalette(p);
  const QImage shot = Grab(image);
  // Text centred on the line 9 pixels above the bottom: lit pixels there, none at the top.
  int lit = 0, top = 0;
  for (int x = 0; x < 120; ++x) {
    // The text line is at 40 - 9 = 31, and rows 24 to 37 enclose it.
    for (int y = 24; y < 38; ++y) lit += qGray(shot.pixel(x, y)) > 128;
    for (int y = 0; y < 12; ++y) top += qGray(shot.pixel(x, y)) > 128;
  }
  // A low limit instead of an exact count, because the glyphs depend on the installed font.
  EXPECT_GT(lit, 20);
  EXPECT_EQ(top, 0);
}

TEST(KivImageDraggable, ShiftsAndButtons) {
  App();
  TKivImageDraggable image;
  image.resize(200, 200);
  int dragged = 0;
  image.OnDragged = [&](TKivImageDraggable*) { ++dragged; };
  QTest::mousePress(&image, Qt::LeftButton, {}, {100, 10});
  EXPECT_EQ(dragged, 1);
  QTest::mouseMove(&image, {40, 160});
  QTest::mouseMove(&image, {-200, 310});
  QTest::mouseRelease(&image, Qt::LeftButton, {}, {-200, 310});
  // From (100, 10) to (-200, 310) the pointer moves by -300 and +300. Only the vertical shift is
  // bounded.
  EXPECT_EQ(image.YShift, 100) << "a 300-pixel drag down stops at YMax";
  EXPECT_EQ(image.XShift, -300) << "no bound";
  // Press, two moves and release each fire once.
  EXPECT_EQ(dragged, 4);
  EXPECT_FALSE(image.Dragging());

  // The right button with the defaults: nothing moves, but press and release still fire.
  image.YShift = 0;
  image.XShift = 0;
  dragged = 0;
  QTest::mousePress(&image, Qt::RightButton, {}, {100, 100});
  QTest::mouseMove(&image, {150, 20});
  QTest::mouseRelease(&image, Qt::RightButton, {}, {150, 20});
  EXPECT_EQ(image.YShift, 0);
  EXPECT_EQ(image.XShift, 0);
  EXPECT_EQ(dragged, 2);

  image.DragRightClick = true;
  image.YMin = -50;
  QTest::mousePress(&image, Qt::RightButton, {}, {100, 100});
  QTest::mouseMove(&image, {110, 0});
  QTest::mouseRelease(&image, Qt::RightButton, {}, {110, 0});
  // The pointer goes up by 100, but the shift stops at YMin; across it moves the full 10.
  EXPECT_EQ(image.YShift, -50);
  EXPECT_EQ(image.XShift, 10);
  QTest::mousePress(&image, Qt::LeftButton, {}, {100, 100});
  QTest::mouseMove(&image, {120, 100});
  QTest::mouseRelease(&image, Qt::LeftButton, {}, {120, 100});
  EXPECT_EQ(image.XShift, 10) << "the left button does not drag with DragRightClick alone";
  image.DragBothButtons = true;
  QTest::mousePress(&image, Qt::LeftButton, {}, {100, 100});
  QTest::mouseMove(&image, {120, 100});
  QTest::mouseRelease(&image, Qt::LeftButton, {}, {120, 100});
  // Shifts add up over drags: the earlier 10 plus this drag's 20.
  EXPECT_EQ(image.XShift, 30);
}

// Builds the event by hand so that a test can set held buttons and modifiers. The delta is Qt's
// angle delta, 120 for one notch of a common wheel, and sendEvent returns only after delivery, so
// the scroll bar can be read at once.
void Wheel(QWidget* w, int delta, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), buttons, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

TEST(KivScrollBox, WheelKeysAndScrollEvents) {
  App();
  TKivScrollBox box;
  box.resize(200, 200);
  auto* content = new QLabel;
  content->setFixedSize(180, 2000);
  box.setWidget(content);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // Set before the handler is attached, so this jump isn't counted. From 600 there is room to
  // scroll both ways.
  box.verticalScrollBar()->setValue(600);
  int scrolled = 0;
  box.OnScrollVert = [&](TKivScrollBox*) { ++scrolled; };
  Wheel(box.viewport(), -120, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(box.verticalScrollBar()->value(), 720) << "a notch down scrolls 120 pixels";
  EXPECT_EQ(scrolled, 1);
  Wheel(box.viewport(), 240, Qt::NoButton, Qt::NoModifier);
  // Two notches up from 720 take off 240.
  EXPECT_EQ(box.verticalScrollBar()->value(), 480);
  Wheel(box.viewport(), 120, Qt::LeftButton, Qt::NoModifier);
  Wheel(box.viewport(), 120, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(box.verticalScrollBar()->value(), 480) << "a held button or modifier does not scroll";
  int keys = 0;
  box.OnKeyDown = [&](TKivScrollBox*, QKeyEvent* e) { keys += e->key() == Qt::Key_Down; };
  QTest::keyClick(&box, Qt::Key_Down);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(box.verticalScrollBar()->value(), 480) << "the owner's keys scroll nothing by themselves";
}

TEST(KivBevel, StandardAndFlatLines) {
  App();
  QWidget host;
  QPalette p;
  p.setColor(QPalette::Dark, QColor(10, 10, 10));
  p.setColor(QPalette::Light, QColor(240, 240, 240));
  p.setColor(QPalette::Window, QColor(100, 100, 100));
  host.setPalette(p);
  // The host paints its Window colour itself, so pixels the bevel leaves alone read as ground.
  host.setAutoFillBackground(true);
  host.resize(20, 20);
  auto* bevel = new TKivBevel(&host);
  bevel->setGeometry(0, 0, 20, 20);
  bevel->SetFlat(false);
  const QColor dark(10, 10, 10), light(240, 240, 240), ground(100, 100, 100);
  QImage shot = Grab(host);
  // Lowered box: shadow left and top, highlight right and bottom; (0, 19) is the shadow's.
  EXPECT_EQ(shot.pixelColor(0, 10), dark);
  EXPECT_EQ(shot.pixelColor(10, 0), dark);
  EXPECT_EQ(shot.pixelColor(0, 19), dark);
  EXPECT_EQ(shot.pixelColor(19, 0), light);
  EXPECT_EQ(shot.pixelColor(19, 10), light);
  EXPECT_EQ(shot.pixelColor(10, 19), light);
  EXPECT_EQ(shot.pixelColor(10, 10), ground);
  bevel->SetStyle(TBevelStyle::bsRaised);
  shot = Grab(host);
  EXPECT_EQ(shot.pixelColor(0, 10), light);
  EXPECT_EQ(shot.pixelColor(19, 10), dark);
  bevel->SetFlat(true);
  shot = Grab(host);
  EXPECT_EQ(shot.pixelColor(19, 10), light) << "flat: one colour all round";
  EXPECT_EQ(shot.pixelColor(10, 19), light);
  bevel->SetShape(TBevelShape::bsFrame);
  bevel->SetStyle(TBevelStyle::bsLowered);
  shot = Grab(host);
  // A frame is two rectangles one pixel apart: the dark one has its sides at x = 0 and 18, the
  // light one at 1 and 19. Lowered puts the dark one first.
  EXPECT_EQ(shot.pixelColor(0, 10), dark);
  EXPECT_EQ(shot.pixelColor(18, 10), dark);
  EXPECT_EQ(shot.pixelColor(1, 10), light);
  EXPECT_EQ(shot.pixelColor(19, 10), light);
  bevel->SetShape(TBevelShape::bsBottomLine);
  shot = Grab(host);
  // The line is two pixels high, dark on row 18 and light on row 19; row 17 above it stays
  // untouched.
  EXPECT_EQ(shot.pixelColor(5, 18), dark);
  EXPECT_EQ(shot.pixelColor(5, 19), light);
  EXPECT_EQ(shot.pixelColor(5, 17), ground);
  bevel->SetShape(TBevelShape::bsSpacer);
  shot = Grab(host);
  // A spacer takes up room but draws nothing, so even the corner shows the host.
  EXPECT_EQ(shot.pixelColor(0, 0), ground);
}

}  // namespace
}  // namespace chromlet
