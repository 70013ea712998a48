// The skin's palettes and its rail, thumb and switch pictures, drawn without a toolkit.
#include <gtest/gtest.h>

#include <string>

#include "components/StyleGUI.h"
#include "tests/core/Pixel64Compare.h"

namespace chromlet {
namespace {

TRGBAPixel64 Grey(uint16_t level8) { return {uint16_t(level8 << 8), uint16_t(level8 << 8), uint16_t(level8 << 8), 65535}; }

TEST(StyleGUIPalette, FourPalettesAsTheTable) {
  struct TRow {
    TStyleType style;
    TColor light, face, shade, glow, frame, inner, tick, outline, tumbler, off, text, panel, background;
  };
  const TRow rows[] = {
      {TStyleType::stBlack, 0x505050, 0x404040, 0x202020, 0xFF606060, 0xFF484848, 0xFF202020, 0x404040, 0xFF484848,
       0xFFFFFF, 0xA8A8A8, 0xA8A8A8, 0x282828, 0x0B0B0B},
      {TStyleType::stWhite, 0xFFFFFF, 0xF8F8F8, 0xE0E0E0, 0xFFFFFFFF, 0xFFA0A0A0, 0xFFFFFFFF, 0xA0A0A0, 0xFF484848,
       0x000000, 0x888888, 0x303030, 0xD0D0D0, 0xF8F8F8},
      {TStyleType::stGray, 0xB0B0B0, 0xA0A0A0, 0x808080, 0x3FFFFFFF, 0xFFD0D0D0, 0xFFA0A0A0, 0xC0C0C0, 0xFF484848,
       0xFFFFFF, 0xC8C8C8, 0xFFFFFF, 0xA0A0A0, 0x808080},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(StyleTypeName(r.style));
    TStylePalette p;
    SetStylePalette(p, r.style);
    EXPECT_EQ(p.ButtonLightColor, r.light);
    EXPECT_EQ(p.ButtonFaceColor, r.face);
    EXPECT_EQ(p.ButtonShadeColor, r.shade);
    EXPECT_EQ(p.GlowColor, r.glow);
    EXPECT_EQ(p.FrameColor, r.frame);
    EXPECT_EQ(p.InnerFrameColor, r.inner);
    EXPECT_EQ(p.TickColor, r.tick);
    EXPECT_EQ(p.ThumbOutlineColor, r.outline);
    EXPECT_EQ(p.TumblerTextColor, r.tumbler);
    EXPECT_EQ(p.OffTextColor, r.off);
    EXPECT_EQ(p.TextColor, r.text);
    EXPECT_EQ(p.PanelColor, r.panel);
    EXPECT_EQ(p.BackgroundColor, r.background);
  }
  // stBlue sets no tick colour: the one before stays, 0 on a fresh palette.
  TStylePalette blue;
  SetStylePalette(blue, TStyleType::stBlue);
  EXPECT_EQ(blue.TickColor, 0u);
  EXPECT_EQ(blue.BackgroundColor, 0x381818u);  // red 0x18, green 0x18, blue 0x38
  EXPECT_EQ(blue.PanelColor, 0x602020u);
  SetStylePalette(blue, TStyleType::stGray);
  SetStylePalette(blue, TStyleType::stBlue);
  EXPECT_EQ(blue.TickColor, 0xC0C0C0u);
  // A TColor is red low: 0x381818 is dark blue as pixel words.
  EXPECT_EQ(OpaquePixel64(0x381818), (TRGBAPixel64{0x1800, 0x1800, 0x3800, 65535}));
}

TEST(StyleGUIPictures, ThumbLengthOfTheBar) {
  EXPECT_EQ(GlyphScrollBarThumbLength(216, 17), 12);  // 13, made even
  EXPECT_EQ(GlyphScrollBarThumbLength(216, 16), 12);
  EXPECT_EQ(GlyphScrollBarThumbLength(17, 60), 12);
  EXPECT_EQ(GlyphScrollBarThumbLength(216, 1), 2);
  EXPECT_EQ(GlyphScrollBarThumbLength(216, 25), 20);
}

TEST(StyleGUIPictures, RailOfA216By17Bar) {
  TStylePalette p;
  SetStylePalette(p, TStyleType::stBlack);
  TWorkImage64 rail;
  DrawGlyphScrollBarRail(rail.Image, 216, 17, false, p, 0x282828, kNoGradientColor, kNoGradientColor, {1.0f});
  ASSERT_EQ(rail.Image.Width, 216);
  ASSERT_EQ(rail.Image.Height, 17);
  EXPECT_EQ(rail.Image.Pixel(100, 4), Grey(0x28));   // around the rail
  EXPECT_EQ(rail.Image.Pixel(100, 5), Grey(0x20));   // inner frame, rows 5 and 10
  EXPECT_EQ(rail.Image.Pixel(100, 10), Grey(0x20));
  EXPECT_EQ(rail.Image.Pixel(100, 6), Grey(0x48));   // frame
  EXPECT_EQ(rail.Image.Pixel(100, 7), Grey(0x78));   // frame + 0x30
  EXPECT_EQ(rail.Image.Pixel(100, 8), Grey(0x48));   // no gradient
  EXPECT_EQ(rail.Image.Pixel(100, 11), Grey(0x78));  // background + 0x50 below the rail
  // Ticks at i · 204 div 10 + 6: long at 0, 5 and 10, short elsewhere.
  EXPECT_EQ(rail.Image.Pixel(108, 0), Grey(0x40));
  EXPECT_EQ(rail.Image.Pixel(26, 0), Grey(0x28));
  EXPECT_EQ(rail.Image.Pixel(26, 1), Grey(0x40));
  EXPECT_EQ(rail.Image.Pixel(210, 2), Grey(0x40));

  TWorkImage64 gradient;
  DrawGlyphScrollBarRail(gradient.Image, 216, 17, false, p, 0x282828, 0x0000FF, 0xFF0000, {1.0f});
  EXPECT_EQ(gradient.Image.Pixel(4, 8), (TRGBAPixel64{0xFF00, 0, 0, 65535}));  // TColor 0x0000FF is red
  EXPECT_EQ(gradient.Image.Pixel(212, 8), (TRGBAPixel64{0, 0, 0xFF00, 65535}));

  // Twice the device pixels: every control pixel a 2 × 2 block.
  TWorkImage64 twice;
  DrawGlyphScrollBarRail(twice.Image, 216, 17, false, p, 0x282828, kNoGradientColor, kNoGradientColor, {2.0f});
  ASSERT_EQ(twice.Image.Width, 432);
  ASSERT_EQ(twice.Image.Height, 34);
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      EXPECT_EQ(twice.Image.Pixel(200 + dx, 14 + dy), Grey(0x78));
      EXPECT_EQ(twice.Image.Pixel(216 + dx, 0 + dy), Grey(0x40));
    }
}

TEST(StyleGUIPictures, ThumbIsAnOutlinedDisc) {
  TStylePalette p;
  SetStylePalette(p, TStyleType::stBlack);
  TWorkImage64 thumb;
  DrawGlyphScrollBarThumb(thumb.Image, 216, 17, false, p, {1.0f});
  ASSERT_EQ(thumb.Image.Width, 12);
  ASSERT_EQ(thumb.Image.Height, 17);
  // Radius 5 about (6, 8): row 8 covers x 2..10, the outline sits at 1 and 11.
  const TRGBAPixel64 outline{0x4800, 0x4800, 0x4800, 0xFF00};
  EXPECT_EQ(thumb.Image.Pixel(1, 8), outline);
  EXPECT_EQ(thumb.Image.Pixel(11, 8), outline);
  EXPECT_EQ(thumb.Image.Pixel(0, 8).A, 0);
  EXPECT_EQ(thumb.Image.Pixel(6, 2).A, 0);
  EXPECT_EQ(thumb.Image.Pixel(6, 3), outline);
  // Shaded from white at the top towards 0xC0C0C0 at the bottom.
  const TRGBAPixel64 top = thumb.Image.Pixel(6, 4), bottom = thumb.Image.Pixel(6, 12);
  EXPECT_GE(top.A, 65530);  // the multiply blend's shift loses a little
  EXPECT_GT(top.R, bottom.R);
  EXPECT_GT(bottom.R, 0xC000);
  EXPECT_EQ(top.R, top.B);
}

TEST(StyleGUIPictures, SwitchBackgroundsByKindAndPicture) {
  TStylePalette p;
  SetStylePalette(p, TStyleType::stBlack);
  TWorkImage64 frame(75, 25);
  // The plain kind shows its Color.
  DrawGlyphSwitchBackground(frame.Image, TSwitchKind::skTumblerWithoutButton, 1, p, 0x282828, {1.0f});
  EXPECT_EQ(frame.Image.Pixel(37, 12), Grey(0x28));
  // A tumbler's face: 0x404040 at the centre of the radial gradient.
  DrawGlyphSwitchBackground(frame.Image, TSwitchKind::skTumbler, 0, p, 0, {1.0f});
  EXPECT_EQ(frame.Image.Pixel(37, 12), Grey(0x40));
  const uint16_t idle = frame.Image.Pixel(37, 12).R;
  // Active pictures are lifted inside by 0x101010; down ones darkened at the border.
  DrawGlyphSwitchBackground(frame.Image, TSwitchKind::skTumbler, 4, p, 0, {1.0f});
  EXPECT_EQ(frame.Image.Pixel(37, 12).R, idle + 0x1000);
  DrawGlyphSwitchBackground(frame.Image, TSwitchKind::skTumbler, 2, p, 0, {1.0f});
  EXPECT_LT(frame.Image.Pixel(0, 12).R, frame.Image.Pixel(37, 12).R);
  // Buttons: a vertical gradient, face to shade; down pictures the other way round.
  DrawGlyphSwitchBackground(frame.Image, TSwitchKind::skButton, 0, p, 0, {1.0f});
  EXPECT_GT(frame.Image.Pixel(37, 0).R, frame.Image.Pixel(37, 24).R);
  DrawGlyphSwitchBackground(frame.Image, TSwitchKind::skButton, 3, p, 0, {1.0f});
  EXPECT_LT(frame.Image.Pixel(37, 0).R, frame.Image.Pixel(37, 24).R);
  DrawGlyphSwitchFrame(frame.Image, 75, 25, p, {1.0f});
  EXPECT_EQ(frame.Image.Pixel(0, 0), (TRGBAPixel64{0x4800, 0x4800, 0x4800, 0xFF00}));
  EXPECT_EQ(frame.Image.Pixel(1, 1), (TRGBAPixel64{0x2000, 0x2000, 0x2000, 0xFF00}));
}

TEST(StyleGUIPictures, TextColourOfEachPicture) {
  TStylePalette p;
  SetStylePalette(p, TStyleType::stWhite);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const bool off = i == 0 || i == 4;
    EXPECT_EQ(GlyphSwitchTextColor(TSwitchKind::skTumbler, i, p), off ? p.OffTextColor : p.TumblerTextColor);
    EXPECT_EQ(GlyphSwitchTextColor(TSwitchKind::skSelector, i, p), off ? p.OffTextColor : p.TextColor);
    EXPECT_EQ(GlyphSwitchTextColor(TSwitchKind::skButton, i, p), off ? p.OffTextColor : p.TextColor);
  }
  // An indicator that is on is lit, so it reads apart from one that is off.
  EXPECT_EQ(GlyphSwitchTextColor(TSwitchKind::skIndicator, 1, p), p.TumblerTextColor);
  EXPECT_EQ(GlyphSwitchTextColor(TSwitchKind::skIndicator, 2, p), p.TextColor);
}

TEST(StyleGUIPictures, HexGlyphAtTwiceTheScale) {
  const std::string full = "#" + std::string(8, 'F') + std::string(8, 'F');  // two full rows of 16 pixels
  TWorkImage64 one(16, 4), two(32, 8);
  one.Image.Clear();
  two.Image.Clear();
  DrawGlyphFromHexScaled(one.Image, 8, 0, 16, full, Grey(0xFF), 1, {1.0f});
  EXPECT_EQ(one.Image.Pixel(0, 0).A, 65535);
  EXPECT_EQ(one.Image.Pixel(15, 1).A, 65535);
  EXPECT_EQ(one.Image.Pixel(3, 2).A, 0);
  DrawGlyphFromHexScaled(two.Image, 8, 0, 16, full, Grey(0xFF), 1, {2.0f});
  for (int x = 1; x < 31; ++x) EXPECT_EQ(two.Image.Pixel(x, 1).A, 65535) << x;
  EXPECT_EQ(two.Image.Pixel(10, 6).A, 0);
  // Bad digits end the picture, nothing more.
  TWorkImage64 bad(16, 4);
  bad.Image.Clear();
  DrawGlyphFromHexScaled(bad.Image, 8, 0, 16, "#FFFFFFFFFFFFFFFFZZ", Grey(0xFF), 1, {2.0f});
  DrawGlyphFromHexScaled(bad.Image, 8, 0, 16, "#FFFFFFFFFFFFFFFFZZ", Grey(0xFF), 1, {1.0f});
  EXPECT_EQ(bad.Image.Pixel(5, 0).A, 65535);
}

}  // namespace
}  // namespace chromlet
