// The retouching filter. Order of work in RetouchImage64: detail mask from local contrast,
// multi-scale base/detail split, mask threshold and clean-up, radius map, variable blur of the
// base, detail added back. All images are TImage64 of one size; words 0..65535.
#include "lut/ImageRetouching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/Images64_Draw.h"
#include "core/PerformanceProfiling.h"
#include "core/ShowMessageUniversal.h"
#include "lut/ImageRetouching_internal.h"
#include "lut/Lib3DLUT_OpenCL.h"

namespace chromlet {

namespace {

// A temporary image of one call, disposed however the call ends.
struct TImageTemp {
  TImage64 Img;
  TImageTemp() { Img.Init(); }
  TImageTemp(const TImageTemp&) = delete;
  TImageTemp& operator=(const TImageTemp&) = delete;
  ~TImageTemp() { Img.Dispose(); }
};

void Log(const std::string& text) {
  if (DebugMode) DebugLogAdd(text, 0);
}

void LogLap(const char* label) {
  TimerLap();
  if (DebugMode) DebugLogAdd(std::string(label) + ": " + std::to_string(TimerLastLapMs) + " ms", 0);
}

// A pixel with R above this counts as detail in the radius search.
constexpr uint16_t kHitLevel = 20000;

// The largest radius of the OpenCL disc: beyond it one work item reads too many pixels.
constexpr int32_t kMaxKernelRadius = 125;

}  // namespace

void MultiScaleBlur(TImage64& image, TImage64& detail, int32_t radius, int32_t scheme) {
  detail.Copy(image);
  const float r = float(radius);
  TImageTemp t;
  // Image := (T·w + Image·(256 − w)) >> 8 with T the unblurred copy blurred by sigma.
  auto mix = [&](float sigma, int32_t weight) {
    t.Img.Copy(detail);
    GaussianBlur(t.Img, sigma);
    image.MixWith(t.Img, weight);
  };
  switch (scheme) {
    case 1:
      GaussianBlur(image, r);
      break;
    case 2:
      GaussianBlur(image, r);
      mix(2 * r, 128);
      break;
    case 3:
      GaussianBlur(image, r / 2);
      mix(r, 128);
      mix(2 * r, 128);
      break;
    case 4:
      GaussianBlur(image, r / 2 / 1.4f);
      for (float s : {r, 2 * r, 4 * r}) mix(s / 1.4f, 128);
      break;
    case 5:
      GaussianBlur(image, r / 4);
      mix(r / 2, 128);
      mix(r, 85);
      mix(2 * r, 64);
      mix(4 * r, 43);
      break;
    default:
      break;
  }
  detail.AddScaledTo(image, detail, -1.0f, 0.5f, 32768);
}

namespace {

// The radius search of one pixel, given how the rings are probed. ring(b) returns the smallest
// |m| of a hit among the ring's four sides at distance b (offsets m = −b … b − 1 along each
// side), or −1. A hit on ring b gives m² + b², and the search goes on to ring 1.41 b for a
// nearer one off the axes. It starts at the previous pixel's radius / 1.41 − 6 rings (s − 3).
template <class TRing>
int32_t SearchRadius(int32_t x, int32_t y, int32_t w, int32_t h, int32_t s, int32_t maxRadius,
                     TRing ring) {
  const int32_t c = std::min({x, y, w - 1 - x, h - 1 - y});
  int32_t b = s - 3;
  if (b >= c) b = c - 1;
  if (b < 1) b = 1;
  std::optional<int64_t> best;
  int32_t limit = std::numeric_limits<int32_t>::max();
  bool limitSet = false;
  while (b < c && b < limit && b < maxRadius) {
    const int32_t m = ring(b);
    if (m >= 0) {
      const int64_t d = int64_t(m) * m + int64_t(b) * b;
      best = best ? std::min(*best, d) : d;
      if (!limitSet) {
        limit = b * 141 / 100;
        limitSet = true;
      }
    }
    ++b;
    if (!best && b > x) {
      best = int64_t(x) * x;
      break;
    }
    if (!best && x + b > w - 1) {
      best = int64_t(w - 1 - x) * (w - 1 - x);
      break;
    }
  }
  int32_t r = best ? int32_t(std::nearbyint(std::sqrt(double(*best)))) : b;
  r = std::min({r, c, maxRadius});
  return std::max(r, 0);
}

// 100 per pixel of radius into alpha; the largest radius a word holds is 655.
void StoreRadius(TRGBAPixel64& p, int32_t r) { p.A = uint16_t(std::min(r * 100, 65535)); }

}  // namespace

namespace retouchdetail {

void FindBlackRadiusReference(TImage64& mask, int32_t maxRadius) {
  if (!mask.Data || mask.Width <= 0 || mask.Height <= 0) return;
  const int32_t w = mask.Width, h = mask.Height;
  auto hit = [&](int32_t x, int32_t y) { return mask.Pixel(x, y).R > kHitLevel; };
  for (int32_t y = 0; y < h; ++y) {
    int32_t s = 1;
    for (int32_t x = 0; x < w; ++x) {
      // m = 0, −1, +1, −2, +2, …, −b; at each m the four sides in turn; the first hit ends it.
      const int32_t r = SearchRadius(x, y, w, h, s, maxRadius, [&](int32_t b) {
        for (int32_t k = 1; k <= 2 * b; ++k) {
          const int32_t m = (k % 2 == 0) ? -(k / 2) : k / 2;
          if (hit(x + m, y - b) || hit(x + m, y + b) || hit(x - b, y + m) || hit(x + b, y + m))
            return m < 0 ? -m : m;
        }
        return -1;
      });
      StoreRadius(mask.Pixel(x, y), r);
      s = r * 100 / 141 - 3;
    }
  }
  mask.AlphaToGreen();
}

}  // namespace retouchdetail

// The reference probes every pixel of a ring; here each side costs two look-ups in tables of
// the nearest hit to the left and right in every row and up and down in every column, which
// give the smallest |m| of the side at once. The detail (R) does not change during the search,
// so the tables hold for the whole image. Same radii as the reference.
void FindBlackRadius(TImage64& mask, int32_t maxRadius) {
  if (!mask.Data || mask.Width <= 0 || mask.Height <= 0) return;
  try {
    const int32_t w = mask.Width, h = mask.Height;
    const std::size_t n = std::size_t(mask.Size);
    constexpr int32_t kNone = std::numeric_limits<int32_t>::max() / 2;
    std::vector<int32_t> left(n), right(n), up(n), down(n);
    auto hit = [&](std::size_t i) { return mask.Data[i].R > kHitLevel; };
    for (int32_t y = 0; y < h; ++y) {
      const std::size_t row = std::size_t(y) * std::size_t(w);
      int32_t last = -kNone;
      for (int32_t x = 0; x < w; ++x) left[row + x] = last = hit(row + x) ? x : last;
      last = kNone;
      for (int32_t x = w - 1; x >= 0; --x) right[row + x] = last = hit(row + x) ? x : last;
    }
    for (int32_t x = 0; x < w; ++x) {
      int32_t last = -kNone;
      for (int32_t y = 0; y < h; ++y) {
        const std::size_t i = std::size_t(y) * w + x;
        up[i] = last = hit(i) ? y : last;
      }
      last = kNone;
      for (int32_t y = h - 1; y >= 0; --y) {
        const std::size_t i = std::size_t(y) * w + x;
        down[i] = last = hit(i) ? y : last;
      }
    }
    for (int32_t y = 0; y < h; ++y) {
      int32_t s = 1;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t r = SearchRadius(x, y, w, h, s, maxRadius, [&](int32_t b) {
          int32_t m = kNone;
          // A row side: columns x − b … x + b − 1 of row yy.
          auto rowSide = [&](int32_t yy) {
            const std::size_t i = std::size_t(yy) * w + x;
            if (right[i] <= x + b - 1) m = std::min(m, right[i] - x);
            if (left[i] >= x - b) m = std::min(m, x - left[i]);
          };
          // A column side: rows y − b … y + b − 1 of column xx.
          auto columnSide = [&](int32_t xx) {
            const std::size_t i = std::size_t(y) * w + xx;
            if (down[i] <= y + b - 1) m = std::min(m, down[i] - y);
            if (up[i] >= y - b) m = std::min(m, y - up[i]);
          };
          rowSide(y - b);
          rowSide(y + b);
          columnSide(x - b);
          columnSide(x + b);
          return m == kNone ? -1 : m;
        });
        StoreRadius(mask.Pixel(x, y), r);
        s = r * 100 / 141 - 3;
      }
    }
    mask.AlphaToGreen();
  } catch (...) {
    ShowMessageProc("Exception in FindBlackRadius");
  }
}

void VariableBlurLine(int64_t first, int64_t step, int32_t count, TImage64& image, float k) {
  if (!image.Data || count <= 0) return;
  TRGBAPixel64* p = image.Data + first;
  uint32_t vR = p->R, vG = p->G, vB = p->B;
  // The gain depends on the alpha alone, which the radius map repeats along a line: it is
  // worked out again only where the alpha changes.
  int32_t gainAlpha = -1;
  uint32_t g = 256;
  for (int32_t i = 0; i < count; ++i, p += step) {
    if (p->A != gainAlpha) {
      gainAlpha = p->A;
      // f = 1.3 × the radius in pixels (alpha = radius × 100, k = 0.01); g = 256 below about
      // three pixels, so small radii leave the pixel as it is.
      const double f = std::max(double(p->A) * double(k) * 1.3, 3.0);
      g = uint32_t(std::min(std::nearbyint(std::tan(std::numbers::pi / f) * 256.0), 256.0));
    }
    vR = (g * p->R + (256 - g) * vR) >> 8;
    vG = (g * p->G + (256 - g) * vG) >> 8;
    vB = (g * p->B + (256 - g) * vB) >> 8;
    p->R = uint16_t(vR);
    p->G = uint16_t(vG);
    p->B = uint16_t(vB);
  }
}

void VariableBlurCPU(TImage64& image, float k) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  const int64_t w = image.Width, h = image.Height;
  for (int64_t y = 0; y < h; ++y) {
    VariableBlurLine(y * w, 1, int32_t(w), image, k);
    VariableBlurLine(y * w + w - 1, -1, int32_t(w), image, k);
  }
  for (int64_t x = 0; x < w; ++x) {
    VariableBlurLine(x, w, int32_t(h), image, k);
    VariableBlurLine((h - 1) * w + x, -w, int32_t(h), image, k);
  }
}

namespace retouchdetail {

bool VariableBlurOpenCL(TImage64& image, float k, const char* source, const char* kernelName) {
  if (!OpenCLAvailable || !image.Data || image.Width <= 0 || image.Height <= 0) return false;
  TOpenCLContext context;
  if (!context.Context || !context.SetShader(source, kernelName)) return false;
  TImageTemp result;
  if (!result.Img.Alloc(image.Width, image.Height)) return false;
  const auto input = context.CreateImage64Input(image);
  const auto output = context.CreateImage64Output(result.Img);
  if (!input || !input->MemObject || !output || !output->MemObject) return false;
  context.SetKernelArgMem(0, *input);
  context.SetKernelArgMem(1, *output);
  context.SetKernelArgInt(2, int32_t(std::nearbyint(k * 65535.0f)));
  context.SetKernelArgInt(3, kMaxKernelRadius);
  context.RunKernel2D(image.Width, image.Height);
  if (context.LastError != 0) {
    ShowMessageProc("VariableBlur OpenCL Error!");
    return false;
  }
  if (!context.ReadImage(result.Img, *output)) return false;
  context.Finish();
  image.Copy(result.Img);
  return true;
}

}  // namespace retouchdetail

void VariableBlur(TImage64& image, float k) {
  try {
    if (retouchdetail::VariableBlurOpenCL(image, k, kGaussianBlurKernelSource, "gaussian_blur"))
      return;
  } catch (...) {
    ShowMessageProc("VariableBlur OpenCL Error!");
  }
  VariableBlurCPU(image, k);
}

void RetouchImage64(TImage64& image, int32_t contrastGain, int32_t threshold, int32_t maxRadius,
                    int32_t blurRadius, int32_t blurScheme, float detailFactor, int32_t mode,
                    bool useProcessor, const TRetouchProgress& onProgress) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  auto progress = [&](int32_t step) {
    if (onProgress) onProgress(step);
  };
  progress(0);
  Log("*** Processing start");

  // Detail mask: strong local contrast, raised where the image is dark.
  TImageTemp w;
  w.Img.Copy(image);
  GaussianBlur(w.Img, 25.0f);
  image.AddScaledTo(w.Img, w.Img, -1.0f, 0.5f, 32768);
  GaussianBlur(w.Img, 3.0f);
  w.Img.AbsDeviationFromMid();
  w.Img.MaxChannelToGrey();
  w.Img.AddContrastedImg(image, 8000, 0, contrastGain);
  progress(1);

  TImageTemp s;
  s.Img.Copy(image);
  MultiScaleBlur(image, s.Img, blurRadius, blurScheme);
  progress(2);

  w.Img.Threshold(threshold);
  Log("Remove small points...");
  for (int32_t radius : {14, 12, 8, 5}) w.Img.RemoveIsolatedSpots(radius);
  progress(3);

  if (mode == 1) {
    image.Copy(w.Img);
    return;
  }

  for (int i = 0; i < 3; ++i) w.Img.DilateGrey();
  progress(4);
  Log("Find black radius...");
  TimerStart();
  FindBlackRadius(w.Img, maxRadius);
  LogLap("Find black radius");
  image.CopyAlphaFrom(w.Img);

  if (mode == 2) {
    image.AlphaToGrey();
    return;
  }

  progress(5);
  w.Img.Dispose();
  Log("Variable blur...");
  TimerStart();
  if (useProcessor) VariableBlurCPU(image, 0.01f);
  else VariableBlur(image, 0.01f);
  LogLap("Variable blur");

  // Base + (1 + DetailFactor) × detail: 2(1 + f) × S + Image − 65536 (1 + f).
  const float gain = 1.0f + detailFactor;
  image.AddScaledTo(s.Img, image, 2.0f * gain, 1.0f, int32_t(std::nearbyint(-65536.0f * gain)));
  Log("Done!");
  progress(6);
}

}  // namespace chromlet
