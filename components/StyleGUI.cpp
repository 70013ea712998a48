// Palettes and the skin's pictures. All positions below are the control pixels of the skin's
// layout; TSkinScale turns them into device pixels, so a 1-pixel line becomes a band of
// Scale pixels and every shape keeps its place.
#include "components/StyleGUI.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Images64_Draw.h"

namespace chromlet {

namespace {

// One style's colours, filled by position in kPalettes. The colour fields share one type, so
// swapping two of them would still compile and silently mix up the table.
struct TPaletteRow {
  TColor Light, Face, Shade, Glow, Frame, InnerFrame, Tick, ThumbOutline, TumblerText, OffText,
      Text, Panel, Background;
  // When false, SetStylePalette does not read Tick, so the 0 in the fourth row is only a filler.
  bool HasTick;
};

// Columns stBlack, stWhite, stGray, stBlue.
constexpr TPaletteRow kPalettes[4] = {
    {0x505050, 0x404040, 0x202020, 0xFF606060, 0xFF484848, 0xFF202020, 0x404040, 0xFF484848,
     0xFFFFFF, 0xA8A8A8, 0xA8A8A8, 0x282828, 0x0B0B0B, true},
    {0xFFFFFF, 0xF8F8F8, 0xE0E0E0, 0xFFFFFFFF, 0xFFA0A0A0, 0xFFFFFFFF, 0xA0A0A0, 0xFF484848,
     0x000000, 0x888888, 0x303030, 0xD0D0D0, 0xF8F8F8, true},
    {0xB0B0B0, 0xA0A0A0, 0x808080, 0x3FFFFFFF, 0xFFD0D0D0, 0xFFA0A0A0, 0xC0C0C0, 0xFF484848,
     0xFFFFFF, 0xC8C8C8, 0xFFFFFF, 0xA0A0A0, 0x808080, true},
    {0x602828, 0x502020, 0x401010, 0xFF803030, 0xFF484848, 0xFF202020, 0, 0xFF484848, 0xFFFFFF,
     0xA8A8A8, 0xF0F0F0, 0x602020, 0x381818, false},
};

// Rows y (inclusive, control pixels) of a horizontal band from x1 to x2, scaled.
template <typename Line>
void HorizontalBand(TSkinScale s, int32_t x1, int32_t x2, int32_t y, Line line) {
  // One control row covers Start(y) to End(y): at scale 2 row 5 becomes device rows 10 and 11. At
  // 1.5 row 0 takes two device rows and row 1 takes one, yet neighbouring rows still meet without
  // gap or overlap.
  for (int32_t row = s.Start(y); row <= s.End(y); ++row) line(s.Start(x1), s.End(x2), row);
}

template <typename Line>
void VerticalBand(TSkinScale s, int32_t x, int32_t y1, int32_t y2, Line line) {
  for (int32_t column = s.Start(x); column <= s.End(x); ++column) line(column, s.Start(y1), s.End(y2));
}

// Line passes for a diagonal or an outline: one per device pixel of a control pixel.
int32_t Passes(TSkinScale s) { return std::max(1, static_cast<int32_t>(std::lround(s.Scale))); }

// Draws nested one-pixel rectangles, moving inwards. The device width of the left control column
// sets the thickness of all four sides, so they stay equal at fractional scales where other
// columns may be a pixel wider or narrower.
void ScaledRectangleOutline(TImage64& image, TSkinScale s, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, TRGBAPixel64 c) {
  const int32_t left = s.Start(x1), top = s.Start(y1), right = s.End(x2), bottom = s.End(y2);
  const int32_t thickness = s.Start(x1 + 1) - left;
  for (int32_t k = 0; k < std::max(1, thickness); ++k) DrawRectangle(image, left + k, top + k, right - k, bottom - k, c);
}

}  // namespace

void SetStylePalette(TStylePalette& palette, TStyleType style) {
  // The clamp keeps a style value outside the enumeration from reading past the table.
  const TPaletteRow& row = kPalettes[std::clamp(static_cast<int>(style), 0, 3)];
  palette.ButtonLightColor = row.Light;
  palette.ButtonFaceColor = row.Face;
  palette.ButtonShadeColor = row.Shade;
  palette.GlowColor = row.Glow;
  palette.FrameColor = row.Frame;
  palette.InnerFrameColor = row.InnerFrame;
  if (row.HasTick) palette.TickColor = row.Tick;
  palette.ThumbOutlineColor = row.ThumbOutline;
  palette.TumblerTextColor = row.TumblerText;
  palette.OffTextColor = row.OffText;
  palette.TextColor = row.Text;
  palette.PanelColor = row.Panel;
  palette.BackgroundColor = row.Background;
}

const char* StyleTypeName(TStyleType style) {
  switch (style) {
    case TStyleType::stBlack: return "stBlack";
    case TStyleType::stWhite: return "stWhite";
    case TStyleType::stGray: return "stGray";
    case TStyleType::stBlue: return "stBlue";
  }
  return "stBlack";
}

int32_t TSkinScale::Start(int32_t v) const {
  // Floor of v · Scale + 0.5 rounds halves upwards on both sides of zero: at scale 1.5, 1 gives 2
  // and −1 gives −1. End relies on this function, so changing the rounding moves both edges of a
  // pixel together.
  return static_cast<int32_t>(std::floor(double(v) * double(Scale) + 0.5));
}

// Rounding up leaves room for End(n − 1). The small subtraction absorbs float error: 1.1f is
// slightly above 1.1, so 10 pixels come to just over 11 and would otherwise become 12.
int32_t TSkinScale::Size(int32_t n) const {
  // A ratio such as 1.25 must not lose the last device pixel to rounding.
  return static_cast<int32_t>(std::ceil(double(n) * double(Scale) - 1e-6));
}

int32_t GlyphScrollBarThumbLength(int32_t width, int32_t height) {
  int32_t t = std::min(width, height) * 4 / 5;
  t = std::max(t, 2);
  // Dropping the odd pixel makes t / 2 exact for the tick positions. A smaller side of 17 gives 13
  // and then 12; zero or negative sizes still give 2.
  return t - t % 2;
}

void DrawGlyphScrollBarRail(TImage64& rail, int32_t w, int32_t h, bool vertical,
                            const TStylePalette& palette, TColor background, TColor gradient1,
                            TColor gradient2, TSkinScale s) {
  // The old picture goes first, so a size of zero or less, or a failed allocation, leaves the rail
  // empty and not showing a stale picture.
  rail.Dispose();
  if (w <= 0 || h <= 0 || !rail.Alloc(s.Size(w), s.Size(h))) return;
  rail.Fill(OpaquePixel64(background));
  // The same length as the thumb picture uses for this w and h, which lets the ticks below match
  // the thumb's centre.
  const int32_t t = GlyphScrollBarThumbLength(w, h);
  const TRGBAPixel64 innerFrame = ColorToPixel64(palette.InnerFrameColor);
  const TRGBAPixel64 frame = ColorToPixel64(palette.FrameColor);
  auto addLine = [&](TRGBAPixel64 c) {
    return [&rail, c](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { DrawLineAdd(rail, x1, y1, x2, y2, c); };
  };
  const TRGBAPixel64 add30 = ColorToPixel64(0x303030), add50 = ColorToPixel64(0x505050);
  if (!vertical) {
    const int32_t radius = s.Start(h / 8);
    // For h = 20 the outer shape spans control rows 7 to 13 and the inner one 8 to 12. The added
    // lines fall on rows 9 and 14, the second just below the outer shape, and the gradient on row
    // 10.
    DrawRectangleRounded(rail, s.Start(2), s.Start(h / 2 - 3), s.End(w - 2), s.End(h - 7), radius, innerFrame);
    DrawRectangleRounded(rail, s.Start(3), s.Start(h / 2 - 2), s.End(w - 3), s.End(h - 8), radius, frame);
    HorizontalBand(s, 4, w - 4, h / 2 - 1, [&](int32_t x1, int32_t x2, int32_t y) { addLine(add30)(x1, y, x2, y); });
    HorizontalBand(s, 4, w - 4, h - 6, [&](int32_t x1, int32_t x2, int32_t y) { addLine(add50)(x1, y, x2, y); });
    if (gradient1 != kNoGradientColor) {
      const TRGBAPixel64 g1 = ColorToPixel64(gradient1), g2 = ColorToPixel64(gradient2);
      HorizontalBand(s, 4, w - 4, h / 2,
                     [&](int32_t x1, int32_t x2, int32_t y) { DrawGradientLine(rail, x1, y, x2, y, g1, g2); });
    }
    const TRGBAPixel64 tick = ColorToPixel64(palette.TickColor);
    for (int32_t i = 0; i <= 10; ++i) {
      // Ticks mark where the thumb's centre stands at each tenth of its travel: for w = 200 and t
      // = 16 they run from 8 through 100 to 192. Both ends and the middle start one row higher
      // than the others.
      const int32_t x = i * (w - t) / 10 + t / 2;
      const int32_t top = (i == 0 || i == 5 || i == 10) ? 0 : 1;
      VerticalBand(s, x, top, 2, [&](int32_t cx, int32_t y1, int32_t y2) { DrawLine(rail, cx, y1, cx, y2, tick); });
    }
  } else {
    // The vertical rail repeats the shapes with x and y exchanged but has no gradient or ticks, so
    // both gradient colours and TickColor have no effect here.
    const int32_t radius = s.Start(t / 4);
    DrawRectangleRounded(rail, s.Start(w / 2 - 3), s.Start(2), s.End(w - 7), s.End(h - 2), radius, innerFrame);
    DrawRectangleRounded(rail, s.Start(w / 2 - 2), s.Start(3), s.End(w - 8), s.End(h - 3), radius, frame);
    VerticalBand(s, w / 2 - 1, 4, h - 4, [&](int32_t x, int32_t y1, int32_t y2) { addLine(add30)(x, y1, x, y2); });
    VerticalBand(s, w - 6, 4, h - 4, [&](int32_t x, int32_t y1, int32_t y2) { addLine(add50)(x, y1, x, y2); });
  }
  // Comes last so that the finished rail is opaque whatever alpha the drawing steps left behind.
  rail.SetAlpha(65535);
}

void DrawGlyphScrollBarThumb(TImage64& thumb, int32_t w, int32_t h, bool vertical,
                             const TStylePalette& palette, TSkinScale s) {
  thumb.Dispose();
  const int32_t t = GlyphScrollBarThumbLength(w, h);
  const int32_t tw = vertical ? w : t, th = vertical ? t : h;
  if (tw <= 0 || th <= 0 || !thumb.Alloc(s.Size(tw), s.Size(th))) return;
  thumb.Clear();
  // For t = 16 the radius is 80 / 12 = 6, which leaves a clear margin inside the 16-pixel picture
  // for the outline.
  FillCircle(thumb, thumb.Width / 2, thumb.Height / 2, s.Start(t * 5 / 12), OpaquePixel64(0xFFFFFF));
  TWorkImage64 shade(thumb.Width, thumb.Height);
  // Multiplying the white disc by a gradient from white to 0xC0C0C0 darkens it to about 75% at the
  // bottom. If the work image could not be allocated, the disc stays plain white and the outline
  // is still drawn.
  if (shade.Image.Data) {
    DrawGradient(shade.Image, 0, 0, 0, thumb.Height, OpaquePixel64(0xFFFFFF), OpaquePixel64(0xC0C0C0));
    DrawImageMultiplied(thumb, 0, 0, shade.Image);
  }
  for (int32_t k = 0; k < Passes(s); ++k) DrawOutline(thumb, ColorToPixel64(palette.ThumbOutlineColor));
}

// Works on a frame the caller has already allocated and takes w and h from it in device pixels,
// unlike the functions here that are given control pixels. Only the border widths go through the
// scale.
void DrawGlyphSwitchBackground(TImage64& frame, TSwitchKind kind, int picture,
                               const TStylePalette& palette, TColor color, TSkinScale s) {
  if (!frame.Data) return;
  const int32_t w = frame.Width, h = frame.Height;
  switch (kind) {
    case TSwitchKind::skTumblerWithoutButton:
      frame.Fill(OpaquePixel64(color));
      break;
    case TSwitchKind::skTumbler:
    case TSwitchKind::skSelector: {
      DrawGradientRadial(frame, w / 2, h / 2, std::max(1, 2 * w), std::max(1, 2 * h),
                         OpaquePixel64(palette.ButtonFaceColor), OpaquePixel64(palette.ButtonShadeColor));
      // Down pictures count as active too, so pictures 2 and 3 get this added glow first and the
      // multiplied edge after it, while 4 and 5 get the glow alone.
      if (SwitchPictureActive(picture)) {
        TWorkImage64 glow(w, h);
        if (glow.Image.Data) {
          DrawGradientBorder(glow.Image, std::max(1, s.Start(10)), OpaquePixel64(0x101010), OpaquePixel64(0));
          AddImage(frame, glow.Image);
        }
      }
      if (SwitchPictureDown(picture)) {
        TWorkImage64 edge(w, h);
        if (edge.Image.Data) {
          // Multiplying by white changes nothing and by 0xA0A0A0 darkens to about 63%, so the
          // border fades between the two.
          DrawGradientBorder(edge.Image, std::max(1, s.Start(7)), OpaquePixel64(0xFFFFFF), OpaquePixel64(0xA0A0A0));
          DrawImageMultiplied(frame, 0, 0, edge.Image);
        }
      }
      break;
    }
    case TSwitchKind::skButton:
    case TSwitchKind::skIndicator: {
      TColor top = palette.ButtonFaceColor, bottom = palette.ButtonShadeColor;
      // Pressing swaps the face and shade colours, which turns the gradient upside down. Pictures
      // 2 and 3 are handled here, so the test for 4 and above picks just the hover pictures, which
      // get a lighter top.
      if (SwitchPictureDown(picture)) {
        top = palette.ButtonShadeColor;
        bottom = palette.ButtonFaceColor;
      } else if (picture >= 4) {
        top = palette.ButtonLightColor;
      }
      DrawGradient(frame, 0, 0, 0, h, OpaquePixel64(top), OpaquePixel64(bottom));
      break;
    }
  }
}

TColor GlyphSwitchTextColor(TSwitchKind kind, int picture, const TStylePalette& palette) {
  // Picture 2, down-off, is left out on purpose of this test's result: it takes the on colour for
  // both tumbler kinds and TextColor for a selector, a button or an indicator.
  if (picture == 0 || picture == 4) return palette.OffTextColor;
  // An indicator shows its State: lit like a tumbler, or it would read the same on and off.
  if (kind == TSwitchKind::skTumbler || kind == TSwitchKind::skTumblerWithoutButton ||
      (kind == TSwitchKind::skIndicator && SwitchPictureOn(picture)))
    return palette.TumblerTextColor;
  return palette.TextColor;
}

void DrawGlyphSwitchEmptyBar(TImage64& content, int32_t w, int32_t h, bool on, TRGBAPixel64 c,
                             TSkinScale s) {
  // With h = 20 the on bar runs from control row 0 to 10 and the off bar from 10 to 15, so the
  // switch's state can be told by the bar's place.
  if (on)
    FillRect(content, s.Start(1), s.Start(0), s.End(w - 1), s.End(h / 2), c);
  else
    FillRect(content, s.Start(1), s.Start(h / 2), s.End(w - 1), s.End(h / 2 + 5), c);
}

void DrawGlyphSwitchComboMarks(TImage64& content, int32_t w, int32_t h, TRGBAPixel64 c,
                               TSkinScale s) {
  auto line = [&](int32_t x1, int32_t x2, int32_t y) {
    HorizontalBand(s, x1, x2, y, [&](int32_t a, int32_t b, int32_t row) { DrawLine(content, a, row, b, row, c); });
  };
  // Each pass widens both triangles by a pixel on either side. With h = 20 the upper one grows
  // from its tip at row 4 down to row 8, the lower one from its tip at row 16 up to row 12, and
  // each base is 9 pixels wide.
  for (int32_t r = 0; r <= 4; ++r) {
    line(w - 10 - r, w - 10 + r, h / 2 + r - 6);
    line(w - 10 - r, w - 10 + r, h / 2 - r + 6);
  }
}

void DrawGlyphSwitchCross(TImage64& content, int32_t w, int32_t h, TRGBAPixel64 c, TSkinScale s) {
  // Each pass shifts both diagonals one device pixel to the right, thickening them sideways in
  // step with the scale.
  for (int32_t k = 0; k < Passes(s); ++k) {
    DrawLine(content, s.Start(3) + k, s.Start(3), s.Start(w - 4) + k, s.Start(h - 4), c);
    DrawLine(content, s.Start(3) + k, s.Start(h - 4), s.Start(w - 4) + k, s.Start(3), c);
  }
}

void DrawGlyphSwitchCornerMark(TImage64& content, int32_t w, int32_t h, TSkinScale s) {
  const TRGBAPixel64 c = OpaquePixel64(0x909090);
  // The three strokes close a small triangle. With w = h = 20 they are row 16 from x 12 to 15,
  // column 15 from y 13 to 16, and the diagonal from (15, 13) to (12, 16).
  HorizontalBand(s, w - 8, w - 5, h - 4, [&](int32_t a, int32_t b, int32_t row) { DrawLine(content, a, row, b, row, c); });
  VerticalBand(s, w - 5, h - 7, h - 4, [&](int32_t x, int32_t a, int32_t b) { DrawLine(content, x, a, x, b, c); });
  for (int32_t k = 0; k < Passes(s); ++k)
    DrawLine(content, s.Start(w - 5) + k, s.Start(h - 7), s.Start(w - 8) + k, s.Start(h - 4), c);
}

void DrawGlyphSwitchFrame(TImage64& frame, int32_t w, int32_t h, const TStylePalette& palette,
                          TSkinScale s) {
  // Coordinates are inclusive, hence w − 1 and h − 1. The second outline starts at control pixel
  // 1, where the first one's left side ends, so the two touch without a gap.
  ScaledRectangleOutline(frame, s, 0, 0, w - 1, h - 1, ColorToPixel64(palette.FrameColor));
  ScaledRectangleOutline(frame, s, 1, 1, w - 2, h - 2, ColorToPixel64(palette.InnerFrameColor));
}

void DrawGlyphFromHexScaled(TImage64& image, int32_t x, int32_t y, int32_t glyphWidth,
                            std::string_view hex, TRGBAPixel64 c, int mode, TSkinScale s) {
  // The width limit also keeps glyphWidth / 2, the divisor in the row count below, from being
  // zero.
  if (!image.Data || glyphWidth < 4) return;
  if (std::fabs(s.Scale - 1.0f) < 1e-6f) {
    DrawGlyphFromHex(image, x, y, glyphWidth, hex, c, mode);
    return;
  }
  size_t digits = 0;
  for (char ch : hex)
    if (ch != ' ' && ch != '#') ++digits;
  // Allows one row per glyphWidth / 2 digits and one more: 128 digits at width 16 give 17 rows.
  // The cap bounds the work image for a very long string.
  const int32_t rows = static_cast<int32_t>(std::min<size_t>(digits / size_t(glyphWidth / 2) + 1, 4096));
  TWorkImage64 cover(glyphWidth, rows);
  if (!cover.Image.Data) return;
  cover.Image.Clear();
  // Centred on glyphWidth / 2, the glyph starts at the work image's left edge. Just its alpha is
  // read afterwards, as the coverage, so the white here does not reach the result.
  DrawGlyphFromHex(cover.Image, glyphWidth / 2, 0, glyphWidth, hex, OpaquePixel64(0xFFFFFF), 1);
  // Coverage sampled bilinearly at each device pixel's centre.
  auto coverage = [&](double gx, double gy) {
    auto at = [&](int32_t px, int32_t py) -> double {
      // Points outside the glyph count as uncovered, so its borders fade out and the neighbours ix
      // + 1 and iy + 1 need no check of their own.
      if (px < 0 || py < 0 || px >= cover.Image.Width || py >= cover.Image.Height) return 0.0;
      return cover.Image.Pixel(px, py).A / 65535.0;
    };
    const double fx = std::floor(gx), fy = std::floor(gy);
    const double ax = gx - fx, ay = gy - fy;
    const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    return (at(ix, iy) * (1 - ax) + at(ix + 1, iy) * ax) * (1 - ay) +
           (at(ix, iy + 1) * (1 - ax) + at(ix + 1, iy + 1) * ax) * ay;
  };
  const int32_t left = s.Start(x - glyphWidth / 2), top = s.Start(y);
  const int32_t dw = s.Size(glyphWidth), dh = s.Size(rows);
  for (int32_t j = 0; j < dh; ++j) {
    const int32_t py = top + j;
    if (py < 0 || py >= image.Height) continue;
    for (int32_t i = 0; i < dw; ++i) {
      const int32_t px = left + i;
      if (px < 0 || px >= image.Width) continue;
      // Maps a device pixel's centre back to the glyph: at scale 2, i = 0 gives −0.25, which mixes
      // a quarter of the empty outside with three quarters of column 0.
      const double f = coverage((i + 0.5) / s.Scale - 0.5, (j + 0.5) / s.Scale - 0.5);
      // Skipping matters most in the non-zero modes, where a nearly uncovered pixel would
      // otherwise have its old content replaced.
      if (f <= 1.0 / 512) continue;
      TRGBAPixel64& p = image.Pixel(px, py);
      if (mode != 0) {
        // Replaces the pixel: the alpha is the coverage and c.A is not used. The limit of 1 keeps
        // a rounding excess from wrapping round in 16 bits.
        p = {c.R, c.G, c.B, static_cast<uint16_t>(std::lround(std::min(f, 1.0) * 65535))};
      } else {
        // Mode 0 blends the colour by coverage and keeps the pixel's alpha: with f = 0.25 a
        // channel of 40000 moves to 30000 for a new value of 0.
        auto mix = [f](uint16_t o, uint16_t n) { return static_cast<uint16_t>(std::lround(o * (1 - f) + n * f)); };
        p = {mix(p.R, c.R), mix(p.G, c.G), mix(p.B, c.B), p.A};
      }
    }
  }
}

}  // namespace chromlet
