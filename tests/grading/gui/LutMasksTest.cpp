// The mask scale image: the channel, grey, hue and Lab scales at their ends, softened colours.
#include "grading/gui/LutMasks.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>

namespace chromlet {
namespace {

TEST(MaskScale, EndsOfTheScales) {
  QImage image(64, 16, QImage::Format_RGB32);
  GenerateMaskScale(image, 0, 9879270);  // red
  EXPECT_EQ(image.size(), QSize(64, 16));
  EXPECT_EQ(image.pixel(0, 0), qRgb(64, 64, 64));
  EXPECT_EQ(image.pixel(63, 5), qRgb(191, 64, 64));
  GenerateMaskScale(image, 6, 9879270);  // CMYK K: grey falling
  EXPECT_EQ(image.pixel(0, 0), qRgb(191, 191, 191));
  GenerateMaskScale(image, 9, 9879270);  // hue: red at both ends
  EXPECT_EQ(image.pixel(0, 3), qRgb(191, 64, 64));
  EXPECT_EQ(image.pixel(63, 3), qRgb(191, 64, 64));
  GenerateMaskScale(image, 12, 9879270);  // towards the reference colour (230, 190, 150)
  EXPECT_EQ(image.pixel(63, 8), qRgb(230 / 2 + 64, 190 / 2 + 64, 150 / 2 + 64));
  GenerateMaskScale(image, 24, 9879270);
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR"))
    image.save(QString::fromStdString((std::filesystem::path(dir) / "mask-scale-24.png").string()));
  EXPECT_NE(image.pixel(0, 0), image.pixel(32, 0));
  QImage empty;
  GenerateMaskScale(empty, 8, 0);
  EXPECT_TRUE(empty.isNull());
}

}  // namespace
}  // namespace chromlet
