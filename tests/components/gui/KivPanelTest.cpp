// The framed panel's pixels and the text picture as a menu bitmap.
#include <gtest/gtest.h>

#include <string>

#include "components/gui/HexBitmaps.h"
#include "components/gui/KivPanel.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;

// Paints a small framed panel and sorts its pixels by their distance from the edge, then decodes
// text into a picture and samples its pixels.
TEST(KivPanel, TwoFramesAroundTheFill) {
  App();
  TKivPanel panel;
  panel.resize(10, 10);
  panel.SetBevelColor1(0x0000FF);  // red, TColor being red low
  panel.SetBevelColor2(0x00FF00);
  panel.SetColor(0xFF0000);
  const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(10, 10));
  int outer = 0, inner = 0, fill = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const QRgb p = shot.pixel(x, y);
      // The distance to the nearest edge: 0 on the outer frame, 1 on the inner one, 2 and more in
      // the fill. The rings hold 100 - 64 = 36 and 64 - 36 = 28 pixels.
      const int ring = std::min({x, y, 9 - x, 9 - y});
      if (ring == 0) outer += p == qRgb(255, 0, 0);
      if (ring == 1) inner += p == qRgb(0, 255, 0);
      if (ring >= 2) fill += p == qRgb(0, 0, 255);
    }
  EXPECT_EQ(outer, 36);
  EXPECT_EQ(inner, 28);
  EXPECT_EQ(fill, 36);  // 6 × 6
}

TEST(HexTextToBitmap, MenuPicture) {
  App();
  const QImage none = HexTextToBitmap("#FF");
  EXPECT_TRUE(none.isNull());
  const QImage picture = HexTextToBitmap("##" + std::string(16 * 16, 'C'));  // coverage 3 then 0
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(32, 15));
  // Hex C is binary 1100, two bits a pixel: full coverage gives black, none gives opaque white.
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(qAlpha(picture.pixel(1, 0)), 255);
}

}  // namespace
}  // namespace chromlet
