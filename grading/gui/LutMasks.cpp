/*
 * Computes a colour for every pixel from two coordinates: the mask quantity l across and the hue u
 * in degrees down. The reference colour is converted once, ScalePixel applies the mask type's
 * formula in 0..255 floats, and Soft turns each channel into its final integer.
 */
#include "grading/gui/LutMasks.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include "colour/RGBLabXYZ.h"
#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"

namespace chromlet {

namespace {

struct TRGB {
  float r, g, b;  // 0..255
};

TRGB Hsv(float hueDegrees, float s, float v) {
  float r, g, b;
  HSVToRGB(hueDegrees, s, v, r, g, b);
  return {255 * r, 255 * g, 255 * b};
}

// The reference colour and its hue direction in the HSP3 plane, worked out once per scale.
struct TReference {
  TRGB rgb;
  // This direction stays in force for a reference without hue, whose zero length cannot be divided
  // by.
  float dx = 1, dy = 0;

  explicit TReference(uint32_t color)
      : rgb{static_cast<float>(color & 0xFF), static_cast<float>((color >> 8) & 0xFF),
            static_cast<float>((color >> 16) & 0xFF)} {
    float p, x, y;
    RGBtoHSP3XYSingle(rgb.r / 255, rgb.g / 255, rgb.b / 255, p, x, y);
    const float length = std::sqrt(x * x + y * y);
    if (length > 0) {
      dx = x / length;
      dy = y / length;
    }
  }
};

TRGB ScalePixel(int32_t type, float l, float u, const TReference& reference) {
  const TRGB& ref = reference.rgb;
  const float v = 255 * l, w = 255 - v;
  switch (type) {
    case 0: return {v, 0, 0};
    case 1: return {0, v, 0};
    case 2: return {0, 0, v};
    case 3: return {w, 255, 255};
    case 4: return {255, w, 255};
    case 5: return {255, 255, w};
    case 6: return {w, w, w};
    case 9: return Hsv(l * 360, 1, 1);
    case 10: return Hsv(u, l, l / 3 + 0.5f);
    case 11: return {v, 128, w};
    case 12: case 13: case 14: case 17: {
      const TRGB c = Hsv(u, l, l / 3 + 0.5f);
      // Blends towards the reference as l grows: mid grey at l = 0, exactly the reference at l = 1
      // whatever the hue row.
      return {c.r + (ref.r - c.r) * l, c.g + (ref.g - c.g) * l, c.b + (ref.b - c.b) * l};
    }
    case 15: case 16: {
      // Runs from -128 to 128 along the reference hue, through zero at the middle; l = 0.75 gives
      // 64. Type 16 mirrors the direction by swapping the axes.
      float px = 128 * (2 * l - 1) * reference.dx, py = 128 * (2 * l - 1) * reference.dy;
      if (type == 16) std::swap(px, py);
      float r, g, b;
      HSP3XYtoRGBSingle(60, px, py, r, g, b);
      return {255 * r, 255 * g, 255 * b};
    }
    // Subtracting the floor wraps the shifted hue: l = 0.5 gives 1.3333, then 0.3333, about 120
    // degrees.
    case 23: return Hsv((l + 0.8333f - std::floor(l + 0.8333f)) * 360, 1, 1);
    case 24: {
      float r, g, b;
      LChtoRGBSingle(50, 100, l, r, g, b);
      return {255 * r, 255 * g, 255 * b};
    }
    default: return {v, v, v};  // 7, 8 and unknown types
  }
}

// Clamping comes first, so results stay within 64..191.
int Soft(float c) { return static_cast<int>(std::clamp(c, 0.0f, 255.0f)) / 2 + 64; }

}  // namespace

void GenerateMaskScale(QImage& bitmap, int32_t maskType, uint32_t referenceColor) {
  try {
    const int width = bitmap.width(), height = bitmap.height();
    if (width <= 0 || height <= 0) return;
    QImage image(width, height, QImage::Format_RGB32);
    const TReference ref(referenceColor);
    for (int j = 0; j < height; ++j) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
      // A single row would divide by zero, so it takes hue 0.
      const float u = height > 1 ? 360.0f * static_cast<float>(j) / static_cast<float>(height - 1) : 0;
      for (int i = 0; i < width; ++i) {
        const float l = width > 1 ? static_cast<float>(i) / static_cast<float>(width - 1) : 0;
        const TRGB c = ScalePixel(maskType, l, u, ref);
        line[i] = qRgb(Soft(c.r), Soft(c.g), Soft(c.b));
      }
    }
    // Replaced only once complete, so an exception while painting leaves the caller's image as it
    // was.
    bitmap = image;
  } catch (...) {
    ShowMessageThreadSafe("Exception in GenerateMaskScale");
  }
}

}  // namespace chromlet
