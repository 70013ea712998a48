// The glyph scroll bar's arithmetic: thumb layout, fractions, drags; the selector's fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/GSwitch.h"
#include "components/GlyphScrollBar.h"

namespace chromlet {
namespace {

TGlyphScrollBarGeometry Bar216(int32_t position) {
  TGlyphScrollBarGeometry g;
  g.Width = 216;
  g.Height = 16;
  g.ThumbLength = 16;
  g.Position = position;
  return g;
}

TEST(GlyphScrollBarLayout, ButtonsAndThumbOnA216PixelBar) {
  const TGlyphScrollBarRects r = GlyphScrollBarRects(Bar216(50));
  // 216 less two 16-pixel buttons and the 16-pixel thumb leaves 168 pixels of travel; position 50
  // of 0..100 puts the thumb 84 pixels into it.
  EXPECT_EQ(r.Travel, 168);
  EXPECT_EQ(r.Thumb.Left, 16 + 84);
  EXPECT_EQ(r.Thumb.Right, 116);
  EXPECT_EQ(r.SecondButton.Left, 200);
  // A plain drag of 84 pixels is half the range; with Shift a twentieth.
  const int32_t grab = 5;
  EXPECT_EQ(GlyphScrollBarDragPosition(16 + grab + 84, grab, 16, 168, 0, 100), 50);
  // A fine drag starts from the given position, 20, and adds a tenth of the plain movement: 84 of
  // 168 pixels would be 50, so it moves 5 either way.
  EXPECT_EQ(GlyphScrollBarFineDragPosition(20, 300 + 84, 300, 168, 0, 100), 25);
  EXPECT_EQ(GlyphScrollBarFineDragPosition(20, 300 - 84, 300, 168, 0, 100), 15);
  // Min = Max: the thumb right after the first button.
  TGlyphScrollBarGeometry empty = Bar216(0);
  empty.Max = 0;
  EXPECT_EQ(GlyphScrollBarRects(empty).Thumb.Left, 16);
}

TEST(GlyphScrollBarLayout, VerticalAndStretched) {
  TGlyphScrollBarGeometry g = Bar216(100);
  g.Vertical = true;
  g.Width = 16;
  g.Height = 116;
  g.ShadowSize = 2;
  const TGlyphScrollBarRects r = GlyphScrollBarRects(g);
  // The shadow shortens the travel too, to 66: at the far end the thumb takes 82 to 98 and its
  // 2-pixel shadow reaches 100, where the last 16 pixels are left for the button.
  EXPECT_EQ(r.Thumb.Top, 16 + (116 - 32 - 16 - 2));
  EXPECT_EQ(r.Thumb.Right, 16);
  TGlyphScrollBarGeometry s = Bar216(0);
  s.Stretched = true;
  s.ThumbArea = 50;
  // 184 is the length between the buttons; the thumb takes 50 % of it, 92 pixels, in place of
  // ThumbLength's 16.
  EXPECT_EQ(GlyphScrollBarRects(s).ThumbWidth, 50 * 184 / 100);
}

TEST(GlyphScrollBarLayout, FractionsAreLimitedFirst) {
  struct TCase { float x; int32_t position; };
  const TCase cases[] = {{0.0f, -100},
                         {0.35f, -30},
                         {1.0f, 100},
                         {1.5f, 100},
                         {-3.0f, -100},
                         {std::numeric_limits<float>::quiet_NaN(), -100},
                         {std::numeric_limits<float>::infinity(), 100},
                         {-std::numeric_limits<float>::infinity(), -100}};
  for (const TCase& c : cases) EXPECT_EQ(GlyphScrollBarPositionFromFraction(-100, 100, c.x), c.position) << c.x;
  // Halves go up: 12.5 % of 0..100 is 13.
  EXPECT_EQ(GlyphScrollBarPositionFromFraction(0, 100, 8192.0f / 65535.0f), 13);
  // The span here is 2^32 - 1, beyond int32, so the range has to be worked out in a wider type.
  EXPECT_EQ(GlyphScrollBarPositionFromFraction(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1.0f),
            std::numeric_limits<int32_t>::max());
}

TEST(GlyphSwitchFraction, SelectorPositions) {
  // Three positions are two steps: the fraction times 2 is rounded with halves going up, so 0.25
  // gives 0.5 and position 1, while 0.24 gives 0.48 and position 0.
  EXPECT_EQ(SelectorPositionFromFraction(3, 0.5f), 1);
  EXPECT_EQ(SelectorPositionFromFraction(3, 0.24f), 0);
  EXPECT_EQ(SelectorPositionFromFraction(3, 0.25f), 1);
  EXPECT_EQ(SelectorPositionFromFraction(3, 1.0f), 2);
  EXPECT_EQ(SelectorPositionFromFraction(3, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(SelectorPositionFromFraction(3, std::numeric_limits<float>::infinity()), 2);
  EXPECT_EQ(SelectorPositionFromFraction(0, 0.9f), 0);
}

}  // namespace
}  // namespace chromlet
