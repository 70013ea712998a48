// Shapes, lines, gradients, images onto images and hexadecimal glyphs on TImage64.
// Words 0..65535; blend weights 0..256. "Rounded" is std::nearbyint (halves to even).
#include "core/Images64_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// Routines that clamp coordinates test this first: with a width of 0 the upper bound Width − 1
// would be −1, below the lower bound 0, which std::clamp does not allow.
bool HasPixels(const TImage64& image) {
  return image.Data && image.Width > 0 && image.Height > 0;
}

bool Inside(const TImage64& image, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < image.Width && y < image.Height;
}

void LimitToImage(const TImage64& image, int32_t& x, int32_t& y) {
  x = std::clamp(x, 0, image.Width - 1);
  y = std::clamp(y, 0, image.Height - 1);
}

// Both ends are inclusive. The span is clipped, not moved, so one that is reversed or wholly
// outside draws nothing: −3..−1 becomes 0..−1 and is dropped.
void FillSpan(TImage64& image, int32_t y, int32_t xFrom, int32_t xTo, TRGBAPixel64 c) {
  if (y < 0 || y >= image.Height) return;
  xFrom = std::max(xFrom, 0);
  xTo = std::min(xTo, image.Width - 1);
  if (xFrom > xTo) return;
  std::fill(image.Row(y) + xFrom, image.Row(y) + xTo + 1, c);
}

// The sum is formed in 32 bits, where two words cannot wrap: 65000 + 1000 = 66000 gives 65535.
uint16_t AddSaturated(uint16_t a, uint16_t b) {
  const uint32_t s = uint32_t(a) + b;
  return s < 65535 ? uint16_t(s) : uint16_t(65535);
}

// The pixels of a line: k = 0..n, (x1 + k·dx div n, y1 + k·dy div n), n the longer side.
template <typename Visit>
void ForEachLinePixel(const TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      Visit visit) {
  // The division below truncates toward zero, so a line and its reverse may cover different
  // pixels: (0,0) to (4,2) passes (1,0) and (3,1), while (4,2) to (0,0) passes (3,2) and (1,1).
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  // A single point would divide by zero below. The visitor gets k = n = 0, which DrawGradientLine
  // takes as the sign to use the start colour.
  if (n == 0) {
    if (Inside(image, x1, y1)) visit(x1, y1, 0, 0);
    return;
  }
  // Both end points are visited, n + 1 steps in all. Steps outside the image are skipped rather
  // than the ends moved, so k / n still measures the position along the whole line.
  for (int64_t k = 0; k <= n; ++k) {
    const int64_t x = x1 + k * dx / n, y = y1 + k * dy / n;
    if (x >= 0 && y >= 0 && x < image.Width && y < image.Height)
      visit(int32_t(x), int32_t(y), k, n);
  }
}

// For t in 0..1 the weight runs from 0 to 256 inclusive; 256 is needed for BlendPixel64 to return
// its second colour unchanged.
int32_t Weight256(float t) { return static_cast<int32_t>(std::nearbyint(t * 256.0f)); }

// Block-average scaling shared by the two fitted draws.
void DrawFitted(TImage64& image, const TDrawRect& rect, const TImage64& source,
                TRGBAPixel64 background, bool opaque) {
  if (!source.Data || !HasPixels(image)) return;
  // The margins are the widths of the background strips around the rectangle, 0 where it reaches
  // or passes that side. In an image 100 wide, Left 10 and Right 85 give margins of 10 and 15.
  image.MarginLeft = std::max(rect.Left, 0);
  image.MarginRight = rect.Right < image.Width ? image.Width - rect.Right : 0;
  image.MarginTop = std::max(rect.Top, 0);
  image.MarginBottom = rect.Bottom < image.Height ? image.Height - rect.Bottom : 0;
  const int64_t a = source.Width, b = source.Height;
  // The divisors are the rectangle's sides plus one, as the program has always drawn it.
  const int64_t dw = int64_t(rect.Right) - rect.Left + 1;
  const int64_t dh = int64_t(rect.Bottom) - rect.Top + 1;
  // The source columns of each target column inside the rectangle, worked out once per call:
  // the view redraws a whole pane on every zoom step.
  const int32_t xFrom = std::clamp(rect.Left, 0, image.Width), xTo = std::clamp(rect.Right, xFrom, image.Width);
  // An empty or reversed rectangle makes xTo equal xFrom, so the tables are empty and the division
  // by dw, which could then be 0, is not reached. The row test below guards dh in the same way.
  std::vector<int32_t> c0s(std::size_t(xTo - xFrom)), c1s(std::size_t(xTo - xFrom));
  bool single = true;  // one source column per target column
  int32_t widest = 1;
  for (int32_t x = xFrom; x < xTo; ++x) {
    const int64_t c0 = a * (x - rect.Left) / dw;
    // Shrinking 100 columns with dw = 11, target column 1 averages source columns 9..17 and column
    // 2 begins at 18, so blocks meet without a gap. When enlarging, the second term can fall below
    // c0; the maximum then keeps one column, which is repeated.
    const int64_t c1 = std::max(c0, a * (x - rect.Left + 1) / dw - 1);
    c0s[std::size_t(x - xFrom)] = int32_t(std::min(c0, a));
    c1s[std::size_t(x - xFrom)] = int32_t(std::min(c1, a));  // a marks a column left as it is
    single = single && c1 == c0;
    // The widest block sizes the reciprocal table, so every width looked up later has an entry.
    // Columns marked with a are left out because they are never averaged.
    if (c1 < a) widest = std::max(widest, int32_t(c1 - c0 + 1));
  }
  std::vector<double> recips(std::size_t(widest) + 1);
  for (int32_t y = 0; y < image.Height; ++y) {
    TRGBAPixel64* row = image.Row(y);
    // Rows above and below the rectangle are all background. In the others just the strips at the
    // sides are filled, and the source then replaces the pixels between them without blending.
    if (y < rect.Top || y >= rect.Bottom) {
      std::fill(row, row + image.Width, background);
      continue;
    }
    std::fill(row, row + xFrom, background);
    std::fill(row + xTo, row + image.Width, background);
    const int64_t r0 = b * (y - rect.Top) / dh;
    const int64_t r1 = std::max(r0, b * (y - rect.Top + 1) / dh - 1);
    if (r1 >= b) continue;
    const TRGBAPixel64* top = source.Data + r0 * source.Width;
    // When every block is a single source pixel, its average is the pixel itself, so the row can
    // be copied through the column table.
    if (single && r1 == r0) {
      for (int32_t i = 0; i < xTo - xFrom; ++i) {
        if (c1s[std::size_t(i)] >= a) continue;
        TRGBAPixel64 p = top[c0s[std::size_t(i)]];
        if (opaque) p.A = 65535;
        row[xFrom + i] = p;
      }
      continue;
    }
    // Block heights can change from one target row to the next, so the reciprocals are rebuilt for
    // each: 10 source rows with dh = 4 give blocks of 2, 3 and 2 rows.
    const uint64_t rows = uint64_t(r1 - r0 + 1);
    // One reciprocal per block width in the row, not a division per pixel.
    for (int32_t w = 1; w <= widest; ++w) recips[std::size_t(w)] = 1.0 / double(rows * uint64_t(w));
    for (int32_t i = 0; i < xTo - xFrom; ++i) {
      const int64_t c0 = c0s[std::size_t(i)], c1 = c1s[std::size_t(i)];
      if (c1 >= a) continue;
      int64_t sum[4] = {0, 0, 0, 0};  // signed: the cheaper conversion to double
      for (const TRGBAPixel64* s = top; s <= top + (r1 - r0) * source.Width; s += source.Width)
        for (int64_t sx = c0; sx <= c1; ++sx) {
          sum[0] += s[sx].R;
          sum[1] += s[sx].G;
          sum[2] += s[sx].B;
          sum[3] += s[sx].A;
        }
      const uint64_t count = rows * uint64_t(c1 - c0 + 1);
      if (count <= 4096) {
        // Floor of sum / count through the reciprocal: the half added keeps exact multiples from
        // falling below, and the rounding error stays far under half of 1 / count.
        const double r = recips[std::size_t(c1 - c0 + 1)];
        // With count 9, a sum of 27 gives 27.5 / 9 = 3.06 and so 3, and a sum of 26 gives 26.5 / 9
        // = 2.94 and so 2, the same as integer division.
        auto q = [&](int64_t v) { return uint16_t((double(v) + 0.5) * r); };
        row[xFrom + i] = {q(sum[0]), q(sum[1]), q(sum[2]), opaque ? uint16_t(65535) : q(sum[3])};
      } else {
        // Larger blocks use integer division, which gives the same floor without relying on the
        // rounding margin of the reciprocal.
        const int64_t n = int64_t(count);
        row[xFrom + i] = {uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n),
                          opaque ? uint16_t(65535) : uint16_t(sum[3] / n)};
      }
    }
  }
}

template <typename Blend>
void DrawImageWith(TImage64& image, int32_t x, int32_t y, const TImage64& source, Blend blend) {
  if (!HasPixels(image) || !source.Data) return;
  // The limits are in source coordinates. At x = −3 copying starts at source column 3; at x = 90
  // in an image 100 wide, a source 20 wide stops after column 9. This keeps both s[sx] and d[sx]
  // inside their rows.
  const int32_t yFrom = std::max(0, -y), yTo = std::min(source.Height, image.Height - y);
  const int32_t xFrom = std::max(0, -x), xTo = std::min(source.Width, image.Width - x);
  for (int32_t sy = yFrom; sy < yTo; ++sy) {
    const TRGBAPixel64* s = source.Row(sy);
    TRGBAPixel64* d = image.Row(sy + y) + x;
    // Skipping alpha 0 affects the result, not just the speed: the blends weight by 65535 but
    // shift by 16, so a fully transparent pixel would turn a destination word of 1000 into 999.
    for (int32_t sx = xFrom; sx < xTo; ++sx)
      if (s[sx].A > 0) d[sx] = blend(d[sx], s[sx]);
  }
}

// The result −1 marks a character that is no hexadecimal digit; DrawGlyphFromHex stops drawing
// when it meets one.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The two weights add up to 256, so w = 0 returns p and w = 256 returns q exactly, and values of w
// outside that range act as the nearer end. With p = 1000, q = 2000 and w = 64 a word becomes
// (1000 · 192 + 2000 · 64) >> 8 = 1250.
TRGBAPixel64 BlendPixel64(TRGBAPixel64 p, TRGBAPixel64 q, int32_t w) {
  const uint32_t wq = static_cast<uint32_t>(std::clamp(w, 0, 256)), wp = 256 - wq;
  auto mix = [&](uint16_t a, uint16_t b) { return uint16_t((a * wp + b * wq) >> 8); };
  return {mix(p.R, q.R), mix(p.G, q.G), mix(p.B, q.B), mix(p.A, q.A)};
}

// Alpha is mixed by the same weights as the colours, with a itself as the source value. A source
// alpha of 32768 over an opaque pixel therefore leaves an alpha of 49150, not 65535.
TRGBAPixel64 BlendPixel64Over(TRGBAPixel64 d, TRGBAPixel64 s) {
  const uint64_t a = s.A, na = 65535 - a;
  auto mix = [&](uint16_t dv, uint16_t sv) { return uint16_t((dv * na + sv * a) >> 16); };
  return {mix(d.R, s.R), mix(d.G, s.G), mix(d.B, s.B), uint16_t((d.A * na + a * a) >> 16)};
}

// The product is scaled back to a word before it is weighted. With D = 40000, S = 32768 and alpha
// 32768 the product is 20000 and the mix 29999. Alpha is not multiplied by the destination's, just
// mixed toward a.
TRGBAPixel64 BlendPixel64Multiply(TRGBAPixel64 d, TRGBAPixel64 s) {
  const uint64_t a = s.A, na = 65535 - a;
  auto mix = [&](uint64_t dv, uint64_t sv) {
    return uint16_t((dv * na + a * ((dv * sv) >> 16)) >> 16);
  };
  return {mix(d.R, s.R), mix(d.G, s.G), mix(d.B, s.B), mix(d.A, a)};
}

// Corners are moved onto the image, not clipped: x from 150 to 200 in an image 100 wide becomes
// 99..99 and fills the last column. Corners given in reverse order draw nothing.
void FillRect(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGBAPixel64 c) {
  if (!HasPixels(image)) return;
  LimitToImage(image, x1, y1);
  LimitToImage(image, x2, y2);
  if (y2 < y1 || x2 < x1) return;
  for (int32_t y = y1; y <= y2; ++y) std::fill(image.Row(y) + x1, image.Row(y) + x2 + 1, c);
}

void DrawRectangle(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   TRGBAPixel64 c) {
  if (!HasPixels(image)) return;
  LimitToImage(image, x1, y1);
  LimitToImage(image, x2, y2);
  for (int32_t y = y1; y <= y2; ++y) {
    image.Pixel(x1, y) = c;
    image.Pixel(x2, y) = c;
  }
  FillSpan(image, y1, x1, x2, c);
  FillSpan(image, y2, x1, x2, c);
}

// Each row spans x − h + 1 to x + h − 1, which is 2h − 1 pixels. Radius 5 gives 9 pixels on the
// centre row, 7 at dy = ±3 (h = 4) and none at dy = ±5, where h is 0; radius 0 draws nothing.
void FillCircle(TImage64& image, int32_t x, int32_t y, int32_t radius, TRGBAPixel64 c) {
  if (!HasPixels(image) || radius < 0) return;
  const double r2 = double(radius) * radius;
  for (int32_t dy = -radius; dy <= radius; ++dy) {
    const int64_t row = int64_t(y) + dy;
    if (row < 0 || row >= image.Height) continue;
    const auto h = static_cast<int64_t>(std::nearbyint(std::sqrt(std::max(0.0, r2 - double(dy) * dy))));
    const int64_t from = std::max<int64_t>(0, x - h + 1);
    const int64_t to = std::min<int64_t>(image.Width - 1, x + h - 1);
    if (from <= to) std::fill(image.Row(int32_t(row)) + from, image.Row(int32_t(row)) + to + 1, c);
  }
}

void DrawRectangleRounded(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t radius, TRGBAPixel64 c) {
  if (!HasPixels(image)) return;
  // The limit comes from the image's sides, not the rectangle's. A negative radius becomes 0,
  // which gives square corners.
  const int32_t r = std::max(0, std::min({radius, image.Height / 2, image.Width / 2}));
  LimitToImage(image, x1, y1);
  LimitToImage(image, x2, y2);
  // The cap rows Y1 + r − k and Y2 − r + k leave the image when the rectangle is lower than
  // the radius: FillSpan drops any row outside it.
  for (int32_t k = 0; k <= r; ++k) {
    // The inset at each end of a cap row is r − h. With r = 5, k = 0 gives h = 5 and the full
    // width, k = 3 gives h = 4 and an inset of 1 on row y1 + 2, and k = 5 gives an inset of 5 on
    // row y1.
    const auto h = static_cast<int32_t>(std::nearbyint(std::sqrt(std::max(0.0, double(r) * r - double(k) * k))));
    FillSpan(image, y1 + r - k, x1 + r - h, x2 - r + h, c);
    FillSpan(image, y2 - r + k, x1 + r - h, x2 - r + h, c);
  }
  for (int32_t y = y1 + r; y <= y2 - r; ++y) FillSpan(image, y, x1, x2, c);
}

void DrawLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGBAPixel64 c) {
  if (!HasPixels(image)) return;
  ForEachLinePixel(image, x1, y1, x2, y2,
                   [&](int32_t x, int32_t y, int64_t, int64_t) { image.Pixel(x, y) = c; });
}

void DrawLineAdd(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 TRGBAPixel64 c) {
  if (!HasPixels(image)) return;
  // Each step moves the longer axis by exactly one pixel, so no pixel is visited twice and the
  // colour is added just once to each.
  ForEachLinePixel(image, x1, y1, x2, y2, [&](int32_t x, int32_t y, int64_t, int64_t) {
    TRGBAPixel64& p = image.Pixel(x, y);
    p.R = AddSaturated(p.R, c.R);
    p.G = AddSaturated(p.G, c.G);
    p.B = AddSaturated(p.B, c.B);
  });
}

void DrawGradientLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      TRGBAPixel64 start, TRGBAPixel64 end) {
  if (!HasPixels(image)) return;
  ForEachLinePixel(image, x1, y1, x2, y2, [&](int32_t x, int32_t y, int64_t k, int64_t n) {
    image.Pixel(x, y) = n == 0 ? start : BlendPixel64(start, end, Weight256(float(k) / float(n)));
  });
}

// The parameter t is the pixel's projection onto the line from (x1, y1) to (x2, y2), divided by
// the line's length. From (0, 0) to (100, 0), each pixel at x = 25 has t = 0.25 and weight 64;
// pixels before the start are a, those past the end b.
void DrawGradient(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  TRGBAPixel64 a, TRGBAPixel64 b) {
  if (!HasPixels(image)) return;
  const float dx = float(x2 - x1), dy = float(y2 - y1);
  const float length2 = dx * dx + dy * dy;
  // Coinciding points give no direction and would divide by zero, so the image is left unchanged
  // and a message is shown.
  if (length2 == 0.0f) {
    ShowMessageProc("Exception in TImage64.DrawGradient");
    return;
  }
  for (int32_t y = 0; y < image.Height; ++y) {
    TRGBAPixel64* row = image.Row(y);
    for (int32_t x = 0; x < image.Width; ++x) {
      const float t = std::clamp((float(x - x1) * dx + float(y - y1) * dy) / length2, 0.0f, 1.0f);
      row[x] = BlendPixel64(a, b, Weight256(t));
    }
  }
}

// The parameter t is the distance from the centre measured in radii, limited to 1 so that
// everything beyond the ellipse is the edge colour. With rx = 100 and ry = 50, an offset of (60,
// 0) gives t = 0.6 and weight 154, and (60, 40) lies on the ellipse.
void DrawGradientRadial(TImage64& image, int32_t x, int32_t y, int32_t rx, int32_t ry,
                        TRGBAPixel64 centre, TRGBAPixel64 edge) {
  if (!HasPixels(image)) return;
  if (rx == 0 || ry == 0) {
    ShowMessageProc("Exception in TImage64.DrawGradientRadial");
    return;
  }
  const float rx2 = float(rx) * float(rx), ry2 = float(ry) * float(ry);
  for (int32_t py = 0; py < image.Height; ++py) {
    TRGBAPixel64* row = image.Row(py);
    const float ey = float(py - y) * float(py - y) / ry2;
    for (int32_t px = 0; px < image.Width; ++px) {
      const float t = std::min(std::sqrt(float(px - x) * float(px - x) / rx2 + ey), 1.0f);
      row[px] = BlendPixel64(centre, edge, Weight256(t));
    }
  }
}

void DrawGradientBorder(TImage64& image, int32_t borderWidth, TRGBAPixel64 inner,
                        TRGBAPixel64 edge) {
  if (!HasPixels(image)) return;
  if (borderWidth == 0) {
    ShowMessageProc("Exception in TImage64.DrawGradientBorder");
    return;
  }
  for (int32_t y = 0; y < image.Height; ++y) {
    TRGBAPixel64* row = image.Row(y);
    for (int32_t x = 0; x < image.Width; ++x) {
      // The distance to the nearest image side, 0 on the outermost pixels. The square root makes
      // the colour change fastest there: with a border of 16, d = 4 already gives t = 0.5, and
      // from d = 16 on the pixel is the inner colour.
      const int32_t d = std::min({x, image.Width - 1 - x, y, image.Height - 1 - y});
      const float t = std::sqrt(std::clamp(float(d) / float(borderWidth), 0.0f, 1.0f));
      row[x] = BlendPixel64(edge, inner, Weight256(t));
    }
  }
}

void DrawImageBlended(TImage64& image, int32_t x, int32_t y, const TImage64& source) {
  DrawImageWith(image, x, y, source, BlendPixel64Over);
}

void DrawImageMultiplied(TImage64& image, int32_t x, int32_t y, const TImage64& source) {
  DrawImageWith(image, x, y, source, BlendPixel64Multiply);
}

// It shares DrawImageWith, so source pixels with alpha 0 add nothing; for the others the alpha
// does not scale the amount added, and the destination keeps its own alpha.
void AddImage(TImage64& image, const TImage64& source) {
  DrawImageWith(image, 0, 0, source, [](TRGBAPixel64 d, TRGBAPixel64 s) {
    return TRGBAPixel64{AddSaturated(d.R, s.R), AddSaturated(d.G, s.G), AddSaturated(d.B, s.B),
                        d.A};
  });
}

void DrawImageFitted(TImage64& image, const TDrawRect& rect, const TImage64& source,
                     TRGBAPixel64 background) {
  DrawFitted(image, rect, source, background, false);
}

void DrawImageFittedOpaque(TImage64& image, const TDrawRect& rect, const TImage64& source,
                           TRGBAPixel64 background) {
  DrawFitted(image, rect, source, background, true);
}

void DrawOutline(TImage64& image, TRGBAPixel64 c) {
  if (!HasPixels(image)) return;
  // The lit pixels are recorded before anything is drawn. Reading the image itself would let a
  // pixel just set to c, if c has red, light its neighbours in turn, and the outline would spread.
  std::vector<bool> lit(std::size_t(image.Size));
  for (int32_t i = 0; i < image.Size; ++i) lit[std::size_t(i)] = image.Data[i].R != 0;
  auto litAt = [&](int32_t x, int32_t y) {
    return Inside(image, x, y) && lit[std::size_t(y) * std::size_t(image.Width) + std::size_t(x)];
  };
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      TRGBAPixel64& p = image.Pixel(x, y);
      if (p.R != 0 || p.G != 0 || p.B != 0) continue;
      if (litAt(x - 1, y) || litAt(x + 1, y) || litAt(x, y - 1) || litAt(x, y + 1)) p = c;
    }
}

void DrawGlyphFromHex(TImage64& image, int32_t x, int32_t y, int32_t glyphWidth,
                      std::string_view hex, TRGBAPixel64 c, int mode) {
  if (!HasPixels(image) || glyphWidth <= 0) return;
  for (int i = 0; i < 3 && !hex.empty() && hex.front() == '#'; ++i) hex.remove_prefix(1);
  std::string digits;
  for (char ch : hex)
    if (ch != ' ') digits += ch;
  // A row is glyphWidth div 2 digits; each digit pair a byte of four 2-bit pixels, the first
  // in bits 7 and 6. An odd digit at a row's end carries nothing.
  const std::size_t rowDigits = std::size_t(glyphWidth / 2);
  // Widths below 4 hold no whole byte. The check also keeps the row loop from standing still,
  // since a step of 0 digits would never advance start.
  if (rowDigits < 2) return;
  const int32_t left = x - glyphWidth / 2;
  for (std::size_t start = 0, j = 0; start + 1 < digits.size(); start += rowDigits, ++j) {
    const int64_t py = int64_t(y) + int64_t(j);
    for (std::size_t d = 0; d + 1 < rowDigits && start + d + 1 < digits.size(); d += 2) {
      const int hi = HexDigit(digits[start + d]), lo = HexDigit(digits[start + d + 1]);
      // An invalid digit ends the glyph at once; pixels already stamped stay.
      if (hi < 0 || lo < 0) return;
      const int byte = hi * 16 + lo;
      for (int q = 0; q < 4; ++q) {
        // The byte 1B, bits 00 01 10 11, gives coverages 0, 1, 2 and 3 from left to right.
        // Coverage 0 leaves the pixel untouched in both modes.
        const int f = (byte >> (6 - 2 * q)) & 3;
        const int64_t px = int64_t(left) + int64_t(d / 2 * 4) + q;
        if (f == 0 || px < 0 || py < 0 || px >= image.Width || py >= image.Height) continue;
        TRGBAPixel64& p = image.Pixel(int32_t(px), int32_t(py));
        if (mode != 0) {
          // The three coverages give alphas 21845, 43690 and 65535. The pixel is replaced, so its
          // former colour is lost.
          p = {c.R, c.G, c.B, uint16_t(f * 65535 / 3)};
        } else {
          // The mix is in thirds and leaves alpha alone: coverage 1 of a word of 60000 over 0
          // gives 20000, and coverage 3 gives c itself.
          p.R = uint16_t((p.R * (3 - f) + c.R * f) / 3);
          p.G = uint16_t((p.G * (3 - f) + c.G * f) / 3);
          p.B = uint16_t((p.B * (3 - f) + c.B * f) / 3);
        }
      }
    }
  }
}

}  // namespace chromlet
