/*
 * Recolours display images pixel by pixel for a chosen view mode. ImageApplyViewMode passes one
 * image as both source and dest, which works because each view computes a pixel's new value before
 * writing it back to the same place. Most views are small functions handed to EachPixel, which
 * treats the image as one flat run; the false-colour view walks rows instead, since it has margins
 * to leave out.
 */
#include "components/Images_ViewChannels.h"

#include <algorithm>

#include "components/ImagesClipWarning.h"

namespace chromlet {

namespace {

constexpr std::array<TColor, 256> MakeFalseColorTable() {
  struct TBand {
    int Last;
    uint32_t R, G, B;
  };
  // Last is the highest luma a band covers: 23 still takes the first colour, 24 the second. The
  // bands must stay in ascending order and end at 255, or the search below would run past the
  // array.
  constexpr TBand bands[] = {{23, 50, 20, 48},     {49, 0, 67, 106},     {75, 6, 91, 122},
                             {101, 107, 107, 107}, {127, 86, 156, 42},   {153, 140, 140, 140},
                             {179, 242, 116, 104}, {205, 203, 203, 203}, {231, 255, 246, 22},
                             {255, 255, 0, 0}};
  std::array<TColor, 256> table{};
  int band = 0;
  for (int y = 0; y < 256; ++y) {
    while (y > bands[band].Last) ++band;
    table[size_t(y)] = bands[band].R | bands[band].G << 8 | bands[band].B << 16;
  }
  return table;
}

bool SameSize(const TImage32& source, const TImage32& dest) {
  // Only the counts are compared, so images of different shape but equal pixel count pass.
  return source.Data && dest.Data && source.Size > 0 && source.Size == dest.Size;
}

template <typename F>
void EachPixel(const TImage32& source, TImage32& dest, F f) {
  if (!SameSize(source, dest)) return;
  for (int32_t i = 0; i < source.Size; ++i) dest.Data[i] = f(source.Data[i]);
}

}  // namespace

const std::array<TColor, 256> FalseColorTable = MakeFalseColorTable();

void Image32ChannelView(const TImage32& source, TImage32& dest, int channel) {
  EachPixel(source, dest, [channel](TBGRAPixel32 p) {
    // The selected channel keeps its value and the other two get 15/16 of it, which leaves a
    // slight tint: red 255 gives green and blue 240.
    auto dim = [](uint8_t v) { return uint8_t(v - v / 16); };
    switch (channel) {
      case 0: p.B = p.G = dim(p.R); break;
      case 1: p.B = p.R = dim(p.G); break;
      case 2: p.G = p.R = dim(p.B); break;
      case 3: p.B = p.G = p.R = p.A; break;
      default: break;
    }
    return p;
  });
}

void Image32LumaView(const TImage32& source, TImage32& dest) {
  EachPixel(source, dest, [](TBGRAPixel32 p) {
    // The weights add up to 1000, so white stays 255 and the result fits a byte.
    const uint8_t y = uint8_t((241 * p.R + 691 * p.G + 68 * p.B) / 1000);
    p.B = p.G = p.R = y;
    return p;
  });
}

void Image32BlacksWhitesView(const TImage32& source, TImage32& dest) {
  // v < 16: 8·v; v > 239: 8·(v − 239) + 127; otherwise flat 128.
  static constexpr auto table = [] {
    std::array<uint8_t, 256> t{};
    // Spreads both ends of the range around the flat middle: 15 gives 120, 240 gives 135 and 255
    // gives 255.
    for (int v = 0; v < 256; ++v) t[size_t(v)] = uint8_t(v < 16 ? 8 * v : v > 239 ? 8 * (v - 239) + 127 : 128);
    return t;
  }();
  EachPixel(source, dest, [](TBGRAPixel32 p) {
    p.R = table[p.R];
    p.G = table[p.G];
    p.B = table[p.B];
    return p;
  });
}

void Image32MaxChannelView(const TImage32& source, TImage32& dest) {
  EachPixel(source, dest, [](TBGRAPixel32 p) {
    const uint8_t m = std::max({p.R, p.G, p.B});
    // Alpha receives the maximum as well, unlike the grey view, which keeps it.
    return TBGRAPixel32{m, m, m, m};
  });
}

void Image32FalseColorView(const TImage32& source, TImage32& dest) {
  // Pixels are matched by row and column here, so the widths must agree too; 4 × 6 and 6 × 4 have
  // equal counts but different rows.
  if (!SameSize(source, dest) || source.Width != dest.Width) return;
  const int32_t left = std::clamp(dest.MarginLeft, 0, dest.Width);
  const int32_t right = std::clamp(dest.Width - dest.MarginRight, 0, dest.Width);
  const int32_t top = std::clamp(dest.MarginTop, 0, dest.Height);
  const int32_t bottom = std::clamp(dest.Height - dest.MarginBottom, 0, dest.Height);
  if (right - left < 1) return;
  for (int32_t y = top; y < bottom; ++y) {
    const TBGRAPixel32* s = source.Row(y);
    TBGRAPixel32* d = dest.Row(y);
    for (int32_t x = left; x < right; ++x) {
      // These weights add up to 256, so the shift gives at most 255 and the index stays inside the
      // table.
      const TColor c = FalseColorTable[size_t((76 * s[x].R + 150 * s[x].G + 30 * s[x].B) >> 8)];
      d[x] = TBGRAPixel32{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
    }
  }
}

void ImageApplyViewMode(TImage32& image, TViewMode mode) {
  switch (mode) {
    case 1: ProcessImage32ClipWarning(image, image); break;
    case 2:
    case 3:
    case 4:
    // Modes 2 to 5 become channels 0 to 3.
    case 5: Image32ChannelView(image, image, mode - 2); break;
    case 6: Image32LumaView(image, image); break;
    case 7: Image32BlacksWhitesView(image, image); break;
    case 8: Image32MaxChannelView(image, image); break;
    case 9: Image32FalseColorView(image, image); break;
    default: break;
  }
}

}  // namespace chromlet
