// Drawing a curve onto a QImage: the curve in its colour, white points, the selection mark.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "grading/models/gui/EnvGraphDots_Qt.h"

namespace chromlet {
namespace {

constexpr int kLeft = 10, kTop = 10, kWidth = 160, kScale = 100, kRange = 32767, kZero = 100;

QImage Drawn(TEnvelopeDots& curve, bool selection, bool inactive) {
  QImage image(200, 130, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  DrawEnvelopeDots(curve, painter, kLeft, kTop, kWidth, kScale, kRange, kZero, selection, inactive, false);
  painter.end();
  return image;
}

int Row(int v) { return kTop + kZero - v * kScale / kRange; }

TEST(EnvelopeDotsDraw, CurvePointsAndSelection) {
  TEnvelopeDots curve;
  curve.ResetDots(3);  // (0, 0), (8192, 16383), (16384, 32767)
  curve.LineColor = 0x0000FF;  // red as $00BBGGRR
  curve.SelectedDot = 1;
  const QImage image = Drawn(curve, true, false);
  image.save(QString::fromUtf8(CHROMLET_BINARY_DIR "/envgraphdots_draw.png"));

  // Column 50 samples input 40·16384 div 160 = 4096.
  const int column = 50;
  EXPECT_EQ(image.pixel(column, Row(curve.GetValue(4096))), qRgb(255, 0, 0));
  // The middle point: a white disc around (90, row + 1).
  const int pointRow = Row(16383) + 1;
  EXPECT_EQ(image.pixel(90, pointRow), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(170, Row(32767) + 1 - 1), qRgb(255, 255, 255));
  // The selection: a grey frame 4 pixels from the centre and a dotted line from the top.
  EXPECT_EQ(image.pixel(90 - 4, pointRow), qRgb(0x90, 0x90, 0x90));
  int grey = 0;
  for (int y = kTop; y < pointRow - 5; ++y) grey += image.pixel(90, y) == qRgb(0x90, 0x90, 0x90);
  EXPECT_GT(grey, 10);
  EXPECT_LT(grey, pointRow - 5 - kTop);  // dotted
}

TEST(EnvelopeDotsDraw, PolylineAndInactiveCurve) {
  TEnvelopeDots curve;
  curve.Spline = 0;
  curve.Count = 2;
  curve.Dots[0] = TEnvelopeDot{0, 32767, 0};
  curve.Dots[1] = TEnvelopeDot{8192, 32767, 0};
  curve.LineColor = 0x00FF00;
  const QImage image = Drawn(curve, false, true);
  // Lines to each point and on to the right end at the last row, drawn dotted.
  int green = 0;
  for (int x = kLeft; x <= kLeft + kWidth; ++x) green += image.pixel(x, Row(32767) + 1) == qRgb(0, 255, 0);
  EXPECT_GT(green, 40);
  EXPECT_LT(green, kWidth);
  // Inactive points are filled in the line colour.
  EXPECT_EQ(image.pixel(kLeft + 80, Row(32767) + 3), qRgb(0, 255, 0));
}

}  // namespace
}  // namespace chromlet
