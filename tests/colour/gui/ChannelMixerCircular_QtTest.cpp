#include "colour/gui/ChannelMixerCircular_Qt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace chromlet {
namespace {

TEST(ChannelMixerWheelPicture, PaintsBitmapsOfAnySize) {
  for (bool noWarp : {false, true}) {
    QImage wheel(240, 240, QImage::Format_ARGB32);
    wheel.fill(Qt::white);
    DrawChannelMixerWheel(wheel, noWarp);
    // The middle of the picture is equal weights; red lies above, green lower left, blue lower right.
    if (!noWarp) {
      EXPECT_EQ(wheel.pixel(120, 120), qRgba(67, 67, 67, 255));
    }
    // Halfway from the centre to each primary (rows differ: the picture spans y 2..-1.732 without the warp).
    const int redRow = noWarp ? 96 : 90, lowRow = noWarp ? 145 : 135;
    const QColor up = wheel.pixelColor(120, redRow), left = wheel.pixelColor(94, lowRow),
                 right = wheel.pixelColor(146, lowRow);
    EXPECT_GT(up.red(), 120);
    EXPECT_GT(up.red(), up.green());
    EXPECT_GT(left.green(), left.red());
    EXPECT_GT(right.blue(), right.green());
    EXPECT_EQ(wheel.pixel(0, 239), qRgba(64, 64, 64, 255));
    QImage wheel24(97, 61, QImage::Format_BGR888);
    DrawChannelMixerWheel(wheel24, noWarp);
    EXPECT_EQ(wheel24.size(), QSize(97, 61));
    const std::string file = (std::filesystem::temp_directory_path() /
                              (std::string("chromlet-mixer-wheel") + (noWarp ? "-nowarp" : "") + ".png"))
                                 .string();
    EXPECT_TRUE(wheel.save(QString::fromStdString(file)));
  }
}

}  // namespace
}  // namespace chromlet
