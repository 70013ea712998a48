// Gallery page 29 read by real clients: its grabs probed by ImageMagick at scales 1 and 2,
// and a grid dot and a curve point dragged by xdotool on an X screen, landing where the same
// drags by QTest land.
// The dot record is packed: checks read its fields as values (unary +), never by reference.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <filesystem>
#include <string>

#include "components/gui/ColorWheelController.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "tests/components/gallery/Gallery.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/components/gui/GalleryDriver.h"

namespace chromlet {
namespace {

using testing::App;
using testing::Find;
using testing::Probe;

TEST(GalleryPng, Page29AtScaleOneAndTwo) {
  if (!testing::HaveTool("convert")) GTEST_SKIP() << "needs ImageMagick";
  App();
  gallery::TGalleryWindow layout;
  layout.ShowPage(29);
  layout.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
  auto* plain = Find<TDisplacementGridBox>(layout, "GridPlain");
  auto* ab = Find<TDisplacementGridBox>(layout, "GridAB");
  auto* four = Find<TEnvelopeGraphBox>(layout, "CurveFour");
  auto* gain = Find<TColorWheelController>(layout, "Wheel2");
  auto* offset = Find<TColorWheelController>(layout, "Wheel0");
  ASSERT_TRUE(plain && ab && four && gain && offset);
  auto at = [&](QWidget* w, QPoint p) { return w->mapTo(&layout, p); };
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "chromlet_gallery29_test";
  std::filesystem::create_directories(folder);
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string png = (folder / ("page29_" + std::to_string(scale) + ".png")).string();
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    gallery.setProcessEnvironment(env);
    gallery.start(QStringLiteral(CHROMLET_GALLERY), {QStringLiteral("--page"), QStringLiteral("29"), QStringLiteral("--png"),
                                                   QString::fromStdString(png)});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    ASSERT_EQ(gallery.exitCode(), 0);
    EXPECT_EQ(testing::RunTool("identify -format '%wx%h' '" + png + "'"),
              std::to_string(layout.width() * scale) + "x" + std::to_string(layout.height() * scale));
    for (int d = 0; d < scale; ++d) {
      const QPoint dd(d, d);
      // Focus marks: the grid with the focus and the one with the manual focus have a white
      // frame, the focused curve box its grey one, the focused wheel a white frame.
      EXPECT_EQ(Probe(png, at(plain, {25, 0}) * scale + QPoint(d, 0)), "FFFFFF");
      EXPECT_EQ(Probe(png, at(ab, {25, 0}) * scale + QPoint(0, d)), "FFFFFF");
      EXPECT_EQ(Probe(png, at(four, {2, 150}) * scale + QPoint(d, 0)), "707070");
      EXPECT_EQ(Probe(png, at(gain, {40, 0}) * scale + QPoint(d, 0)), "FFFFFF");
      EXPECT_EQ(Probe(png, at(offset, {40, 0}) * scale + QPoint(d, 0)), "000000");
      // The caption band and the plot's empty background.
      EXPECT_EQ(Probe(png, at(offset, {3, offset->height() - 8}) * scale + dd), "000000");
      EXPECT_EQ(Probe(png, at(plain, {25, 25}) * scale + dd), "000000");
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(GalleryXvfb, DragsAGridDotAndACurvePoint) {
  App();
  if (!testing::OnXvfbWithXdotool()) {
    if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr) FAIL() << "no 1920 x 1080 X screen with xdotool";
    GTEST_SKIP() << "needs a 1920 x 1080 X screen and xdotool";
  }
  gallery::TGalleryWindow window;
  window.ShowPage(29);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QString id;
  ASSERT_TRUE(testing::Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                QStringLiteral("Chromlet gallery")},
                               &id));
  id = id.section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(id.isEmpty());

  // A dot of the plain grid, 30 pixels right and 20 up.
  auto* grid = Find<TDisplacementGridBox>(window, "GridPlain");
  ASSERT_NE(grid, nullptr);
  T2DEnvelopeDots& g = *grid->EditedGrid();
  T2DEnvelopeDots start;
  start.CopyFrom(g);
  TGridPoint p;
  const TDotPoint dot = g.Dots[4][1];
  grid->Calibrate(dot.X, dot.Y, p, true);
  const QPoint from(p.X, p.Y), to = from + QPoint(30, -20);
  ASSERT_TRUE(testing::Xdotool(testing::DragSteps(id, grid, from, to)));
  const TDotPoint byX = g.Dots[4][1];
  EXPECT_NE(+byX.X, +dot.X);
  g.CopyFrom(start);
  QTest::mousePress(grid, Qt::LeftButton, {}, from);
  for (int k = 1; k <= 4; ++k) QTest::mouseMove(grid, from + (to - from) * k / 4);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
  EXPECT_EQ(+g.Dots[4][1].X, +byX.X);
  EXPECT_EQ(+g.Dots[4][1].Y, +byX.Y);

  // A point of the curve box, 40 pixels left and 25 down.
  auto* box = Find<TEnvelopeGraphBox>(window, "CurveFour");
  ASSERT_NE(box, nullptr);
  TEnvelopeDots& c = box->CurrentCurve();
  const TEnvelopeDot before = c.Dots[1];
  const QPoint grip = box->PointPixel(1), end = grip + QPoint(-40, 25);
  ASSERT_TRUE(testing::Xdotool(testing::DragSteps(id, box, grip, end)));
  const TEnvelopeDot byTool = c.Dots[1];
  EXPECT_NE(+byTool.X, +before.X);
  c.Dots[1] = before;
  c.Recalc();
  QTest::mousePress(box, Qt::LeftButton, {}, grip);
  for (int k = 1; k <= 4; ++k) QTest::mouseMove(box, grip + (end - grip) * k / 4);
  QTest::mouseRelease(box, Qt::LeftButton, {}, end);
  EXPECT_EQ(+c.Dots[1].X, +byTool.X);
  EXPECT_EQ(+c.Dots[1].Y, +byTool.Y);
}

}  // namespace
}  // namespace chromlet
