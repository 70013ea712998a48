#include "colour/gui/LibColorDecisionList_Qt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace chromlet {
namespace {

constexpr QRgb kGrey = 0xFF404040u;

TEST(ColorWheelRing, RingOfWheelColoursOnGrey) {
  QImage ring(200, 160, QImage::Format_ARGB32);
  ring.fill(Qt::white);
  DrawColorWheelRing(ring);
  ASSERT_EQ(ring.size(), QSize(200, 160));
  // Centre (100, 80), radius 80; the ring spans d from 80² x 8 / 10 = 5120 to 6400.
  EXPECT_EQ(ring.pixel(100, 80), kGrey);
  EXPECT_EQ(ring.pixel(0, 0), kGrey);
  EXPECT_EQ(ring.pixel(100, 80 - 71), kGrey) << "d = 5041, inside the ring";
  EXPECT_NE(ring.pixel(100, 80 - 72), kGrey) << "d = 5184";
  EXPECT_NE(ring.pixel(100, 0), kGrey) << "d = 6400";
  EXPECT_EQ(ring.pixel(100 + 81, 80), kGrey);
  // Straight up at Y = 78 / 80: R = round(127 x 0.975 + 128), G = B = round(127 x -0.4875 + 128).
  EXPECT_EQ(ring.pixel(100, 2), qRgba(252, 66, 66, 255));
  // Lower left is green, lower right blue.
  const QColor lowerLeft = ring.pixelColor(34, 118), lowerRight = ring.pixelColor(166, 118);
  EXPECT_GT(lowerLeft.green(), 240);
  EXPECT_LT(lowerLeft.red(), 80);
  EXPECT_GT(lowerRight.blue(), 240);
  EXPECT_LT(lowerRight.green(), 80);

  // A 24-bit bitmap gets the same colours; the PNG writer keeps them.
  QImage ring24(200, 160, QImage::Format_BGR888);
  DrawColorWheelRing(ring24);
  EXPECT_EQ(ring24.pixel(100, 2), ring.pixel(100, 2));
  const std::string file =
      (std::filesystem::temp_directory_path() / ("chromlet_ring_" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ring.save(QString::fromStdString(file), "PNG"));
  const QImage back(QString::fromStdString(file));
  std::filesystem::remove(file);
  ASSERT_EQ(back.size(), ring.size());
  for (int y = 0; y < 160; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(back.pixel(x, y), ring.pixel(x, y)) << x << "," << y;
}

TEST(ColorWheelRing, TinyAndEmptyBitmaps) {
  QImage one(1, 1, QImage::Format_RGB32);
  DrawColorWheelRing(one);
  EXPECT_EQ(one.pixel(0, 0), kGrey);
  QImage none;
  DrawColorWheelRing(none);
  EXPECT_TRUE(none.isNull());
}

}  // namespace
}  // namespace chromlet
