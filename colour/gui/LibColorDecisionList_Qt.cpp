/*
 * Paints a colour ring into a temporary 32-bit image and copies it to the bitmap. Each ring
 * pixel's offset from the centre, divided by the ring's radius, goes through WheelDotToRGBOffsets,
 * and RingLevel turns the results into bytes.
 */
#include "colour/gui/LibColorDecisionList_Qt.h"

#include <cmath>
#include <cstdint>

#include "colour/LibColorDecisionList.h"
#include "core/Images.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

// Offsets -1, 0 and 1 give 1, 128 and 255. The negated comparison also sends NaN to 0.
uint8_t RingLevel(float v) {
  const double level = std::nearbyint(127.0 * v + 128.0);
  if (!(level >= 0.0)) return 0;
  return level > 255.0 ? 255 : static_cast<uint8_t>(level);
}

}  // namespace

void DrawColorWheelRing(QImage& bitmap) {
  const int32_t width = bitmap.width(), height = bitmap.height();
  if (width < 1 || height < 1) return;
  TImage32 image;
  image.Init();
  if (!image.Alloc(width, height)) return;
  constexpr TBGRAPixel32 kGrey{64, 64, 64, 255};
  const int64_t a = width / 2, b = height / 2;
  const int64_t c = a < b ? a : b;
  // Comparing squared distances avoids a root: c = 100 gives 10000 and 8000, so radii from about
  // 89.4 to 100.
  const int64_t outer = c * c, inner = c * c * 8 / 10;
  for (int32_t j = 0; j < height; ++j) {
    TBGRAPixel32* row = image.Row(j);
    for (int32_t i = 0; i < width; ++i) {
      const int64_t d = (i - a) * (i - a) + (j - b) * (j - b);
      // A picture of one pixel across has no ring (c = 0 would divide by zero).
      if (c == 0 || d > outer || d < inner) {
        row[i] = kGrey;
        continue;
      }
      float r, g, bl;
      WheelDotToRGBOffsets(r, g, bl, static_cast<float>(i - a) / static_cast<float>(c),
                           static_cast<float>(b - j) / static_cast<float>(c), 0.0f);
      row[i] = TBGRAPixel32{RingLevel(bl), RingLevel(g), RingLevel(r), 255};
    }
  }
  Image32CopyTo(image, bitmap);
  image.Dispose();
}

}  // namespace chromlet
