// Small images for the scope and histogram tests: owned records, flat and random fills.
#pragma once

#include <cstdint>
#include <random>

#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet::testing {

struct TImage32Owner {
  TImage32 image;
  TImage32Owner(int32_t w = 0, int32_t h = 0, uint32_t packed = 0) {
    image.Init();
    if (w > 0 && h > 0) {
      image.Alloc(w, h);
      for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = PackedToPixel(packed);
    }
  }
  ~TImage32Owner() { image.Dispose(); }
  TImage32Owner(const TImage32Owner&) = delete;
  TImage32Owner& operator=(const TImage32Owner&) = delete;
  TImage32* operator->() { return &image; }
};

struct TImage64Owner {
  TImage64 image;
  TImage64Owner(int32_t w = 0, int32_t h = 0) {
    image.Init();
    if (w > 0 && h > 0) {
      image.Alloc(w, h);
      image.Clear();
    }
  }
  ~TImage64Owner() { image.Dispose(); }
  TImage64Owner(const TImage64Owner&) = delete;
  TImage64Owner& operator=(const TImage64Owner&) = delete;
};

// Packed BGRA of (r, g, b, a).
constexpr uint32_t Bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | r << 16 | g << 8 | b; }

// Random R, G, B; alpha from the list of choices (opaque by default).
inline void FillRandom(TImage32& image, uint32_t seed, bool randomAlpha = false) {
  std::mt19937 random(seed);
  for (int32_t i = 0; i < image.Size; ++i) {
    const uint32_t v = random();
    const uint8_t a = randomAlpha ? uint8_t((v >> 24) % 3 == 0 ? 0 : (v >> 24) % 3 == 1 ? 100 : 255) : 255;
    image.Data[i] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), a};
  }
}

// A photo-like frame: smooth gradients, a flat band, texture.
inline void FillPhotoLike(TImage32& image) {
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      const float u = float(x) / float(image.Width), v = float(y) / float(image.Height);
      image.Pixel(x, y) = {uint8_t(u < 0.3f ? 250 : (x * 7 + y * 3) % 256), uint8_t(255 * v * (0.8f + 0.2f * u)),
                           uint8_t(127 + 127 * ((x / 37 + y / 23) % 2 ? u : v)), 255};
    }
}

}  // namespace chromlet::testing
