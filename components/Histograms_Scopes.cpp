// The waveform, RGB parade, vectorscope and curves image. Work for the strip workers: the
// waveform and parade cut the source into bands of columns that light disjoint scope columns
// (a byte ends at min(2 × hits, 250) whatever the order), and the vectorscope cuts rows and
// hands the first 255 hits of each position over from the strips in scan order, so every
// thread count gives one thread's bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "components/Histograms.h"
#include "components/Histograms_internal.h"
#include "components/Images_Letters.h"
#include "components/StripWorkers.h"
#include "core/DebugShowMessage.h"

namespace chromlet {

namespace {

constexpr int32_t kScaleColumns = 26;
constexpr int32_t kStripRows = 64;
constexpr uint32_t kScaleGrey = ScopeColor(48, 48, 48);
constexpr uint32_t kScaleLabel = ScopeColor(48, 88, 128);

bool HasPixels(const TImage32& image) { return image.Data && image.Width > 0 && image.Height > 0 && image.Size > 0; }

// Round, halves to even, without a library call: adding and taking away 1.5 × 2^23 leaves the
// nearest integer in the default rounding mode, exactly as nearbyint for |v| < 2^22.
inline int32_t Nearest(float v) {
  if (!(v > -4.0e6f && v < 4.0e6f)) return v > 0 ? 4000000 : v < 0 ? -4000000 : 0;
  constexpr float kMagic = 12582912.0f;
  return int32_t((v + kMagic) - kMagic);  // single precision on x86-64 (SSE), never contracted
}

void Put(TImage32& image, int32_t x, int32_t y, uint32_t color) {
  if (x >= 0 && y >= 0 && x < image.Width && y < image.Height) image.Pixel(x, y) = PackedToPixel(color);
}

// (p >> 1 & $7F7F7F) + (64, 64, 64): half the brightness and lifted; alpha 0.
void Dim(TImage32& image, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= image.Width || y >= image.Height) return;
  TBGRAPixel32& p = image.Pixel(x, y);
  p = PackedToPixel(((PixelToPacked(p) >> 1) & 0x7F7F7F) + 0x404040);
}


// h Bumps at once: a cell's byte depends only on how often it is hit.
inline void BumpTimes(uint8_t& b, uint32_t h) {
  if (h == 0 || b >= 250) return;
  b = uint8_t(b + 2 * std::min(h, (251u - b) / 2));
}

inline void Hit(uint8_t& n) { n = uint8_t(n + (n < 255 ? 1 : 0)); }

// The level scopes' hits, counted per row strip in a buffer of its own laid out column by column
// (a pixel's cells lie near each other and near its neighbours'; the scope's own rows lie a power
// of two apart and crowd a few cache sets), summed over the strips and added to the scope as that
// many Bumps: the same bytes in any order. A count stops at 255, more than any cell takes.
// Plot column c of channel k is scope column x0 + c + offset[k]; doubled lights each row + 1 too.
void LightLevelCells(const TImage32& source, const std::vector<int32_t>& columnOf, const std::array<int32_t, 256>& rowOf,
                     bool doubled, TImage32& scope, int32_t x0, const int32_t offset[3]) {
  const int32_t columns = columnOf.back() + 1, rows = scope.Height;
  const size_t size = size_t(columns) * size_t(rows) * 4;
  const int bands = RowStripCount(source.Height, kStripRows);
  std::vector<std::vector<uint8_t>> counts(size_t(std::max(bands, 1)));
  std::vector<int32_t> columnAt(columnOf.size());
  for (size_t i = 0; i < columnOf.size(); ++i) columnAt[i] = columnOf[i] * rows * 4;
  RunRowStrips(bands, source.Height, [&](int k, int32_t first, int32_t count) {
    std::vector<uint8_t>& buffer = counts[size_t(k)];
    buffer.assign(size, 0);
    // Local copies: the byte stores below may alias anything reached through a reference.
    uint8_t* const n = buffer.data();
    const int32_t* const at = columnAt.data();
    int32_t rowAt[256];
    for (int v = 0; v < 256; ++v) rowAt[v] = rowOf[size_t(v)] * 4;
    const int32_t width = source.Width;
    for (int32_t y = first; y < first + count; ++y) {
      const TBGRAPixel32* p = source.Row(y);
      for (int32_t i = 0; i < width; ++i) {
        const TBGRAPixel32 px = p[i];
        if (px.A <= 128) continue;
        uint8_t* const c = n + at[i];
        const int32_t yr = rowAt[px.R], yg = rowAt[px.G] + 1, yb = rowAt[px.B] + 2;
        Hit(c[yr]);
        Hit(c[yg]);
        Hit(c[yb]);
        if (doubled) {
          Hit(c[yr + 4]);
          Hit(c[yg + 4]);
          Hit(c[yb + 4]);
        }
      }
    }
  });
  uint8_t* const total = counts[0].data();
  for (size_t k = 1; k < counts.size(); ++k) {
    const uint8_t* n = counts[k].data();
    for (size_t j = 0; j < size; ++j) total[j] = uint8_t(std::min(255, total[j] + n[j]));
  }
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* n = total + (size_t(c) * size_t(rows) + size_t(r)) * 4;
      TBGRAPixel32* cell = scope.Row(r) + x0 + c;
      BumpTimes(cell[offset[0]].R, n[0]);
      BumpTimes(cell[offset[1]].G, n[1]);
      BumpTimes(cell[offset[2]].B, n[2]);
    }
}

// Every non-zero byte v becomes v × 191 / largest + 63, the largest of its channel (at least 16).
void NormaliseScope(TImage32& scope) {
  int32_t largest[3] = {16, 16, 16};
  for (int32_t i = 0; i < scope.Size; ++i) {
    const TBGRAPixel32 p = scope.Data[i];
    largest[0] = std::max<int32_t>(largest[0], p.R);
    largest[1] = std::max<int32_t>(largest[1], p.G);
    largest[2] = std::max<int32_t>(largest[2], p.B);
  }
  for (int32_t i = 0; i < scope.Size; ++i) {
    TBGRAPixel32& p = scope.Data[i];
    if (p.R) p.R = uint8_t(std::min(255, p.R * 191 / largest[0] + 63));
    if (p.G) p.G = uint8_t(std::min(255, p.G * 191 / largest[1] + 63));
    if (p.B) p.B = uint8_t(std::min(255, p.B * 191 / largest[2] + 63));
  }
}

// Shared by the waveform and the parade: lays out the plot, clears, draws the scale, lets
// trace(rowOf, columnOf, plotWidth, x0) light the cells, normalises.
template <typename Trace>
void BuildLevelScope(const TImage32& source, TImage32& scope, bool withScale, Trace trace) {
  if (!HasPixels(scope)) return;
  try {
    const int32_t w = scope.Width - (withScale ? kScaleColumns : 0), x0 = scope.Width - w;
    const int32_t plot = scope.Height - 4;
    if (w < 2 || plot < 1) return;
    scope.Clear();
    if (withScale) DrawWaveformScale(scope);
    if (HasPixels(source)) {
      std::array<int32_t, 256> rowOf;
      for (int32_t v = 0; v < 256; ++v) rowOf[size_t(v)] = plot * (255 - v) / 255;
      std::vector<int32_t> columnOf(size_t(source.Width));
      for (int32_t i = 0; i < source.Width; ++i) columnOf[size_t(i)] = int32_t(int64_t(i) * (w - 1) / source.Width);
      trace(rowOf, columnOf, w, x0);
    }
    NormaliseScope(scope);
  } catch (...) {
    ShowMessageThreadSafe("Exception in BuildWaveform");
  }
}

}  // namespace

void DrawWaveformScale(TImage32& scope) {
  if (!HasPixels(scope)) return;
  const int32_t h = scope.Height, b = h - 5;
  const int32_t rows[] = {b, 0, b * 959 / 1023, b * 83 / 1023, b * 128 / 255, b * 80 / 100, b * 60 / 100, b * 40 / 100,
                          b * 20 / 100};
  for (int32_t x = 22; x <= scope.Width - 4; x += 2)
    for (int32_t y : rows) Put(scope, x, y, kScaleGrey);
  Image_DrawLetters("100%", scope, 0, 2, 6, kScaleLabel);
  Image_DrawLetters("0%", scope, 12, h - 7, 6, kScaleLabel);
  Image_DrawLetters("LR", scope, 12, b * 959 / 1023, 6, kScaleLabel);
  Image_DrawLetters("LR", scope, 12, b * 83 / 1023, 6, kScaleLabel);
  const int32_t a = h - 4;
  const struct {
    const char* Text;
    int32_t Row;
  } labels[] = {{"40%", a * 60 / 100}, {"50%", a * 50 / 100}, {"60%", a * 40 / 100}, {"80%", a * 20 / 100},
                {"20%", a * 80 / 100}};
  for (const auto& l : labels) Image_DrawLetters(l.Text, scope, 6, l.Row, 6, kScaleLabel);
}

void BuildWaveform(const TImage32& source, TImage32& scope, bool withScale) {
  BuildLevelScope(source, scope, withScale,
                  [&](const std::array<int32_t, 256>& rowOf, const std::vector<int32_t>& columnOf, int32_t, int32_t x0) {
                    const int32_t same[3] = {0, 0, 0};
                    LightLevelCells(source, columnOf, rowOf, scope.Height >= 256, scope, x0, same);
                  });
}

void BuildRGBParade(const TImage32& source, TImage32& scope, bool withScale) {
  BuildLevelScope(source, scope, withScale,
                  [&](const std::array<int32_t, 256>& rowOf, const std::vector<int32_t>& columnOf, int32_t w, int32_t x0) {
                    std::vector<int32_t> redOf(columnOf.size());
                    for (size_t i = 0; i < columnOf.size(); ++i) redOf[i] = columnOf[i] / 3;
                    const int32_t third = w / 3;
                    const int32_t sections[3] = {0, third, 2 * third};
                    LightLevelCells(source, redOf, rowOf, false, scope, x0, sections);
                  });
}

// ---- Vectorscope ----

namespace {

struct TVectorscopeGeometry {
  bool Luma = false, Equal = false;
  float Cos = 1, Sin = 0, Zoom = 1;
  int32_t Width = 0, Height = 0;
  // Both scope coordinates are linear in R, G and B, so each is a constant plus one table entry
  // per channel: the formulas below with their products taken apart (a different rounding order
  // in single precision, far below a scope pixel).
  float XOf[3][256], YOf[3][256];
  float X0 = 0, Y0 = 0;

  TVectorscopeGeometry(bool luma, bool equal, float angle, float zoom, int32_t w, int32_t h)
      : Luma(luma), Equal(equal), Cos(std::cos(angle)), Sin(std::sin(angle)), Zoom(zoom), Width(w), Height(h) {
    const double cb[3] = {-0.148 * 1.07, -0.291 * 1.07, 0.439 * 1.07};
    const double cr[3] = {0.439 * 1.07, -0.368 * 1.07, -0.071 * 1.07};
    const double equalY = 0.28633, weightY[3] = {0.299, 0.587, 0.114};
    const double sx = double(w - 1) / 256;
    for (int c = 0; c < 3; ++c) {
      double ax, ay;
      if (luma) {
        ax = (cb[c] * Cos + cr[c] * Sin) * sx;
        ay = -(equal ? equalY : weightY[c]) * double(h - 1) / 255;
      } else {
        ax = zoom * cb[c] * sx;
        ay = -zoom * cr[c] * double(h - 1) / 256;
      }
      for (int v = 0; v < 256; ++v) {
        XOf[c][v] = float(ax * v);
        YOf[c][v] = float(ay * v);
      }
    }
    X0 = float(128 * sx);
    Y0 = luma ? float(h - 1) : float(128.0 * double(h - 1) / 256);
  }
  static void Difference(float r, float g, float b, float& cb, float& cr) {
    cb = (-0.148f * r - 0.291f * g + 0.439f * b) * 1.07f;
    cr = (0.439f * r - 0.368f * g - 0.071f * b) * 1.07f;
  }
  float LumaOf(float r, float g, float b) const {
    return Equal ? 0.28633f * (r + g + b) : 0.299f * r + 0.587f * g + 0.114f * b;
  }
  int32_t Position(int32_t r, int32_t g, int32_t b) const {
    const int32_t x = Nearest(X0 + XOf[0][r] + XOf[1][g] + XOf[2][b]);
    const int32_t y = Nearest(Y0 + YOf[0][r] + YOf[1][g] + YOf[2][b]);
    return std::clamp(x, 0, Width - 1) + std::clamp(y, 0, Height - 1) * Width;
  }
};

}  // namespace

void histdetail::AccumulateVectorscope(const TImage32& source, int32_t width, int32_t height, bool lumaMode,
                                       bool equalWeights, float angle, float zoom, TVectorscopeCells& cells) {
  cells.Width = width;
  cells.Height = height;
  const size_t positions = size_t(std::max(0, width)) * size_t(std::max(0, height));
  cells.Count.assign(std::max<size_t>(positions, 256), 0);
  cells.Sums.assign(cells.Count.size() * 3, 0);
  if (!HasPixels(source) || positions == 0) return;
  const TVectorscopeGeometry geo(lumaMode, equalWeights, angle, zoom, width, height);
  const int bands = RowStripCount(source.Height, kStripRows);
  // Pass 1: each strip's hits (at most 255) and the sums of its first 255. A position then takes
  // whole strips in order while they fit in 255; the one strip that overflows it needs the sum
  // of only its first few hits, which pass 2 adds up for those positions alone. 255 hits of at
  // most 255 fit in 16 bits, so a strip's position is one 8-byte cell.
  struct TCell {
    uint16_t R, G, B;
    uint8_t N, Take;
  };
  struct TStrip {
    std::vector<TCell> Cells;
    size_t Partial = 0;  // positions that take only the first few of this strip's hits
  };
  std::vector<TStrip> strips(static_cast<size_t>(bands));
  RunRowStrips(bands, source.Height, [&](int k, int32_t first, int32_t rows) {
    TStrip& s = strips[size_t(k)];
    s.Cells.assign(positions, TCell{0, 0, 0, 0, 0});
    TCell* const cell = s.Cells.data();
    // A row's positions first, then its hits with the cells a few pixels ahead fetched early:
    // colours jump, and the cells are more than the second-level cache holds.
    constexpr int32_t kAhead = 16;
    std::vector<int32_t> rowAt(size_t(source.Width) + kAhead, 0);
    for (int32_t y = first; y < first + rows; ++y) {
      const TBGRAPixel32* p = source.Row(y);
      for (int32_t x = 0; x < source.Width; ++x) rowAt[size_t(x)] = geo.Position(p[x].R, p[x].G, p[x].B);
      const int32_t* const at = rowAt.data();
      for (int32_t x = 0; x < source.Width; ++x) {
        __builtin_prefetch(cell + at[x + kAhead], 1);
        if (p[x].A <= 128) continue;
        TCell& c = cell[at[x]];
        if (c.N >= 255) continue;
        ++c.N;
        c.R = uint16_t(c.R + p[x].R);
        c.G = uint16_t(c.G + p[x].G);
        c.B = uint16_t(c.B + p[x].B);
      }
    }
  });
  for (size_t at = 0; at < positions; ++at) {
    uint32_t room = 255;
    for (TStrip& s : strips) {
      TCell& c = s.Cells[at];
      if (c.N == 0) continue;
      if (c.N <= room) {
        cells.Sums[3 * at] += c.R;
        cells.Sums[3 * at + 1] += c.G;
        cells.Sums[3 * at + 2] += c.B;
        room -= c.N;
        continue;
      }
      if (room > 0) {
        c.Take = uint8_t(room);
        ++s.Partial;
        room = 0;
      }
      break;
    }
    cells.Count[at] = uint8_t(255 - room);
  }
  RunRowStrips(bands, source.Height, [&](int k, int32_t first, int32_t rows) {
    TStrip& s = strips[size_t(k)];
    if (s.Partial == 0) return;
    for (TCell& c : s.Cells) c.R = c.G = c.B = c.N = 0;  // Take stays
    TCell* const cell = s.Cells.data();
    size_t pending = s.Partial;
    // The scan ends once every such position has its few hits.
    for (int32_t y = first; y < first + rows && pending > 0; ++y) {
      const TBGRAPixel32* p = source.Row(y);
      for (int32_t x = 0; x < source.Width; ++x) {
        if (p[x].A <= 128) continue;
        TCell& c = cell[geo.Position(p[x].R, p[x].G, p[x].B)];
        if (c.N >= c.Take) continue;
        if (++c.N == c.Take) --pending;
        c.R = uint16_t(c.R + p[x].R);
        c.G = uint16_t(c.G + p[x].G);
        c.B = uint16_t(c.B + p[x].B);
      }
    }
  });
  for (TStrip& s : strips)
    if (s.Partial > 0)
      for (size_t at = 0; at < positions; ++at) {
        const TCell& c = s.Cells[at];
        if (c.Take == 0) continue;
        cells.Sums[3 * at] += c.R;
        cells.Sums[3 * at + 1] += c.G;
        cells.Sums[3 * at + 2] += c.B;
      }
}

void BuildVectorscope(const TImage32& source, TImage32& scope, bool lumaMode, bool equalWeights, float angle,
                      float zoom) {
  if (!HasPixels(source) || !HasPixels(scope)) return;
  if (!std::isfinite(angle) || !std::isfinite(zoom)) return;
  try {
    const int32_t w = scope.Width, h = scope.Height;
    histdetail::TVectorscopeCells cells;
    histdetail::AccumulateVectorscope(source, w, h, lumaMode, equalWeights, angle, zoom, cells);
    int32_t d = 16;
    for (int32_t i = 0; i < scope.Size; ++i) d = std::max<int32_t>(d, cells.Count[size_t(i)]);
    scope.Clear();
    const uint32_t grey128 = ScopeColor(128, 128, 128), grey80 = ScopeColor(80, 80, 80);
    if (zoom == 2 && !lumaMode) {
      Image_DrawLetter('X', scope, 3, 3, grey128);
      Image_DrawLetter('2', scope, 10, 3, grey128);
    }
    for (int32_t i = 0; i < scope.Size; ++i) {
      const uint32_t n = cells.Count[size_t(i)];
      if (n == 0) continue;
      uint8_t c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = uint8_t(std::min<uint32_t>(255, cells.Sums[3 * size_t(i) + size_t(k)] * (n + 32) / n / uint32_t(d) + 16));
      scope.Data[i] = {c[2], c[1], c[0], 0};
    }
    const TVectorscopeGeometry geo(lumaMode, equalWeights, angle, zoom, w, h);
    struct TCorner {
      int32_t R, G, B;
      char Letter;
    };
    if (lumaMode) {
      const uint32_t white = ScopeColor(255, 255, 255);
      const int32_t g = Nearest((geo.Cos * 0.4f + 0.5f) * float(w));
      scope.DrawLine(g - 2, 2, g - 2, 7, white);
      scope.DrawLine(g + 2, 2, g + 2, 7, white);
      scope.DrawLine(g - 1, 8, g + 1, 8, white);
      const int32_t hh = Nearest((geo.Sin * 0.4f + 0.5f) * float(w));
      scope.DrawLine(hh - 2, 2, hh, 8, white);
      scope.DrawLine(hh + 2, 2, hh, 8, white);
      // The RGB cube's corners: bit 0 red, bit 1 green, bit 2 blue.
      static constexpr char kLetters[8] = {0, 'R', 'G', 'Y', 'B', 'M', 'C', 0};
      int32_t cx[8], cy[8];
      for (int k = 0; k < 8; ++k) {
        const float r = (k & 1) ? 255.0f : 0.0f, gg = (k & 2) ? 255.0f : 0.0f, b = (k & 4) ? 255.0f : 0.0f;
        float cb, cr;
        TVectorscopeGeometry::Difference(r, gg, b, cb, cr);
        cx[k] = Nearest(((cb * geo.Cos + cr * geo.Sin) / 256 + 0.5f) * float(w));
        cy[k] = std::clamp(Nearest((255 - geo.LumaOf(r, gg, b)) * float(h - 1) / 255), 0, h - 1);
        if (kLetters[k] == 0) continue;
        scope.DrawRectangle(cx[k] - 4, cy[k] - 4, cx[k] + 4, cy[k] + 4, grey80);
        const bool front = -Nearest(geo.Sin * cb - geo.Cos * cr) >= 1;
        Image_DrawLetter(kLetters[k], scope, cx[k], cy[k], front ? ScopeColor(192, 192, 192) : grey128);
      }
      for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
          if (!(a & bit)) scope.DrawLineDotted(cx[a], cy[a], cx[a | bit], cy[a | bit], ScopeColor(64, 64, 64));
    } else {
      for (int32_t n = 0; n < h; ++n) {
        const double t = 2 * M_PI * n / h;
        const int32_t x = std::min(Nearest(float((std::sin(t) * 0.495 + 0.5) * w)), w - 1);
        const int32_t y = std::min(Nearest(float((std::cos(t) * 0.495 + 0.5) * h)), h - 1);
        Dim(scope, x, y);
      }
      static constexpr TCorner kTargets[6] = {{255, 0, 0, 'R'},   {0, 255, 0, 'G'},   {0, 0, 255, 'B'},
                                              {255, 255, 0, 'Y'}, {0, 255, 255, 'C'}, {255, 0, 255, 'M'}};
      for (const TCorner& t : kTargets) {
        float cb, cr;
        TVectorscopeGeometry::Difference(float(t.R), float(t.G), float(t.B), cb, cr);
        const int32_t x = Nearest((cb + 128) * float(w - 1) / 256);
        const int32_t y = Nearest((256 - cr - 128) * float(h - 1) / 256);
        scope.DrawRectangle(x - 4, y - 4, x + 4, y + 4, grey80);
        Image_DrawLetter(t.Letter, scope, x, y, grey128);
      }
      scope.DrawLine(w / 2, h / 2, w / 6, h / 7, grey80);
    }
    for (int32_t x = 0; x < w; ++x) Dim(scope, x, h / 2);
    for (int32_t y = 0; y < h; ++y) Dim(scope, w / 2, y);
  } catch (...) {
    ShowMessageThreadSafe("Exception in BuildVectorscope");
  }
}

void VectorscopeDrawMark(TImage32& image, bool lumaMode, float r, float g, float b, TColor pen, float angle, float zoom) {
  if (!HasPixels(image) || !std::isfinite(angle) || !std::isfinite(zoom)) return;
  try {
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float v = 0.46973f * r - 0.39376f * g - 0.07597f * b;
    const float u = -0.15836f * r - 0.31137f * g + 0.46973f * b;
    const float w1 = float(image.Width - 1), h1 = float(image.Height - 1);
    int32_t x, row;
    if (lumaMode) {
      x = Nearest(w1 * (std::cos(angle) * u + std::sin(angle) * v + 128) / 256);
      row = Nearest(h1 * (255 - y) / 255);
    } else {
      x = Nearest(w1 * (u * zoom + 128) / 256);
      row = Nearest(h1 * (256 - zoom * v - 128) / 256);
    }
    // The pen's two strokes (x − 2, y) → (x + 3, y) and (x, y − 2) → (x, y + 3), end points
    // not drawn.
    const uint32_t c = ScopeColor(pen & 0xFF, (pen >> 8) & 0xFF, (pen >> 16) & 0xFF);
    for (int32_t k = -2; k <= 2; ++k) {
      Put(image, x + k, row, c);
      Put(image, x, row + k, c);
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in VectorscopeDrawMark");
  }
}

void BuildCurveImage(const TImage32& samples, TImage32& scope, bool clear, int32_t markerRed, int32_t markerGreen,
                     int32_t markerBlue, uint8_t dotValue, bool grid) {
  if (!HasPixels(scope)) return;
  try {
    const int32_t w = std::min(scope.Width, 256), o = (scope.Width - w) / 2;
    const int32_t plot = scope.Height >= 259 ? 256 : scope.Height - 2;
    if (w < 2 || plot < 1) return;
    if (clear) {
      scope.Clear();
      if (grid) {
        const uint32_t grey = ScopeColor(96, 96, 96);
        for (int k = 1; k <= 3; ++k) {
          for (int32_t x = 0; x < w; x += 4) Put(scope, x, plot * k / 4, grey);
          for (int32_t y = 0; y < scope.Height; y += 4) Put(scope, w * k / 4, y, grey);
        }
      }
      const int32_t marker = std::min({std::max({markerRed, markerGreen, markerBlue}), 254, scope.Width - 1});
      if (marker >= 0)
        for (int32_t y = 0; y < scope.Height; y += 2) Put(scope, marker, y, ScopeColor(176, 176, 176));
    }
    if (!HasPixels(samples)) return;
    const int32_t n = samples.Size;
    for (int32_t j = 0; j < n; ++j) {
      const TBGRAPixel32 p = samples.Data[j];
      const int32_t x = int32_t(int64_t(j) * (w - 1) / n) + o;
      scope.Pixel(x, plot * (255 - p.R) / 255).R = dotValue;
      scope.Pixel(x, plot * (255 - p.G) / 255).G = dotValue;
      scope.Pixel(x, plot * (255 - p.B) / 255).B = dotValue;
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in BuildCurveImage");
  }
}

}  // namespace chromlet
