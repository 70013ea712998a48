// Synthetic photographs of a 24-patch colour chart for the chart finder's tests and benchmark:
// a 4 x 6 chart of ColorChecker-like colours (grey row at the bottom, black at its right end)
// seen through a perspective warp, over a plain, gradient or textured background with clutter,
// blurred, with sensor noise.
// Plain C++ and a fixed seed, so the scenes are the same on every machine and share no code
// with the library under test.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace chromlet::testing {

struct TScenePoint {
  double X = 0, Y = 0;
};

// Plain: one colour. Gradient: a soft blend of two. Textured: the gradient under a
// several-octave value noise, as of stone, paper or foliage out of focus.
enum class TBackground { Plain, Gradient, Textured };

struct TSceneOptions {
  int Width = 640;
  int Height = 480;
  bool WithChart = true;
  TBackground Background = TBackground::Gradient;
  uint32_t Seed = 1;
  double ChartWidthShare = 0.55;  // chart body width over scene width, before the warp
  double MaxRotationDegrees = 6;
  double MaxCornerJitter = 0.05;  // perspective: corner moves as a share of the chart width
  int ClutterCount = 14;
  double BlurSigma = 1.0;
  double NoiseSigma = 3.0;
};

struct TScene {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Bgra;  // B, G, R, A rows from the top, alpha 255
  bool HasChart = false;
  // Slot s is the patch in row s / 6 and column s % 6 from the chart's top-left.
  std::array<TScenePoint, 24> Centres{};
  double Pitch = 0;  // mean distance between neighbouring patch centres
};

// sRGB 8-bit values of the 24 patches, row by row from the top-left.
inline constexpr uint8_t kChartColours[24][3] = {
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
    {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};

namespace synthetic_detail {

// 3 x 3 homography h (row-major, h[8] = 1) taking src[i] to dst[i], by Gaussian elimination.
inline std::array<double, 9> Homography(const TScenePoint src[4], const TScenePoint dst[4]) {
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double u = src[i].X, v = src[i].Y, x = dst[i].X, y = dst[i].Y;
    double r0[9] = {u, v, 1, 0, 0, 0, -u * x, -v * x, x};
    double r1[9] = {0, 0, 0, u, v, 1, -u * y, -v * y, y};
    std::copy(r0, r0 + 9, a[2 * i]);
    std::copy(r1, r1 + 9, a[2 * i + 1]);
  }
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::array<double, 9> h{};
  for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
  h[8] = 1;
  return h;
}

inline std::array<double, 9> Inverse(const std::array<double, 9>& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
          (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
          (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
          (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
          (m[0] * m[4] - m[1] * m[3]) / det};
}

inline TScenePoint Apply(const std::array<double, 9>& h, double u, double v) {
  const double w = h[6] * u + h[7] * v + h[8];
  return {(h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w};
}

// Box-Muller on the engine's raw output: the same numbers with every standard library.
class TNoise {
 public:
  explicit TNoise(uint32_t seed) : engine_(seed) {}
  double Uniform() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double Normal() {
    const double u1 = Uniform(), u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::mt19937 engine_;
};

// Value noise: random lattice values at the cell size, blended with a smooth step, summed over
// octaves of halving cell size and amplitude; a shared part and a smaller one per channel.
inline void AddTexture(std::vector<float>& rgb, int width, int height, uint32_t seed) {
  TNoise rng(seed ^ 0x5bd1e995u);
  for (int cell = 48, amplitude = 36; cell >= 3; cell /= 2, amplitude = amplitude * 3 / 4) {
    const int gw = width / cell + 2, gh = height / cell + 2;
    std::vector<float> lattice(static_cast<size_t>(gw) * gh * 4);
    for (float& v : lattice) v = static_cast<float>(rng.Range(-1, 1));
    for (int y = 0; y < height; ++y) {
      const int gy = y / cell;
      const double fy = (y % cell + 0.5) / cell, sy = fy * fy * (3 - 2 * fy);
      for (int x = 0; x < width; ++x) {
        const int gx = x / cell;
        const double fx = (x % cell + 0.5) / cell, sx = fx * fx * (3 - 2 * fx);
        float* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        for (int k = 0; k < 4; ++k) {
          auto at = [&](int ix, int iy) { return lattice[(static_cast<size_t>(iy) * gw + ix) * 4 + k]; };
          const double top = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * sx;
          const double bottom = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * sx;
          const float v = static_cast<float>((top + (bottom - top) * sy) * amplitude);
          if (k == 3)
            for (int c = 0; c < 3; ++c) px[c] += v;
          else
            px[k] += 0.4f * v;
        }
      }
    }
  }
  for (float& v : rgb) v = std::clamp(v, 0.0f, 255.0f);
}

// Chart layout in pitch units: patch (r, c) covers [c + 0.1, c + 0.9] x [r + 0.1, r + 0.9];
// the dark body reaches 0.3 beyond the outer patches.
constexpr double kBodyMargin = 0.3;
constexpr double kPatchInset = 0.1;
constexpr float kBodyColour[3] = {28, 28, 30};

inline bool ChartColourAt(double u, double v, float rgb[3]) {
  if (u < -kBodyMargin || v < -kBodyMargin || u > 6 + kBodyMargin || v > 4 + kBodyMargin)
    return false;
  const double cu = std::floor(u), cv = std::floor(v);
  const double fu = u - cu, fv = v - cv;
  const bool inPatch = cu >= 0 && cu < 6 && cv >= 0 && cv < 4 && fu >= kPatchInset &&
                       fu <= 1 - kPatchInset && fv >= kPatchInset && fv <= 1 - kPatchInset;
  if (inPatch) {
    const uint8_t* c = kChartColours[static_cast<int>(cv) * 6 + static_cast<int>(cu)];
    for (int i = 0; i < 3; ++i) rgb[i] = c[i];
  } else {
    for (int i = 0; i < 3; ++i) rgb[i] = kBodyColour[i];
  }
  return true;
}

inline void GaussianBlur(std::vector<float>& rgb, int width, int height, double sigma) {
  if (sigma <= 0) return;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += kernel[static_cast<size_t>(i + radius)] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
  for (float& k : kernel) k /= sum;
  // One separable pass along a line of n pixels, stride apart, edges repeated.
  std::vector<float> line;
  auto blurLine = [&](float* base, int n, size_t stride) {
    line.assign(static_cast<size_t>(n + 2 * radius) * 3, 0.0f);
    for (int i = -radius; i < n + radius; ++i) {
      const float* p = base + static_cast<size_t>(std::clamp(i, 0, n - 1)) * stride;
      std::copy(p, p + 3, &line[static_cast<size_t>(i + radius) * 3]);
    }
    for (int i = 0; i < n; ++i) {
      float acc[3] = {0, 0, 0};
      for (int k = 0; k <= 2 * radius; ++k)
        for (int c = 0; c < 3; ++c) acc[c] += kernel[static_cast<size_t>(k)] * line[static_cast<size_t>(i + k) * 3 + c];
      std::copy(acc, acc + 3, base + static_cast<size_t>(i) * stride);
    }
  };
  for (int y = 0; y < height; ++y) blurLine(&rgb[static_cast<size_t>(y) * width * 3], width, 3);
  for (int x = 0; x < width; ++x) blurLine(&rgb[static_cast<size_t>(x) * 3], height, static_cast<size_t>(width) * 3);
}

}  // namespace synthetic_detail

inline TScene RenderScene(const TSceneOptions& o) {
  using namespace synthetic_detail;
  TNoise rng(o.Seed);
  const int w = o.Width, h = o.Height;
  std::vector<float> rgb(static_cast<size_t>(w) * h * 3);

  // Background: two muted colours, blended into a soft gradient unless plain.
  float c0[3], c1[3];
  for (int i = 0; i < 3; ++i) {
    c0[i] = static_cast<float>(rng.Range(60, 200));
    c1[i] = static_cast<float>(rng.Range(60, 200));
  }
  const double gx = rng.Range(-1, 1), gy = rng.Range(-1, 1);
  const double blend = o.Background == TBackground::Plain ? 0.0 : 1.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double t = 0.5 + 0.5 * (gx * (x / double(w) - 0.5) + gy * (y / double(h) - 0.5));
      t = std::clamp(t, 0.0, 1.0) * blend;
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<float>(c0[c] + (c1[c] - c0[c]) * t);
    }
  if (o.Background == TBackground::Textured) AddTexture(rgb, w, h, o.Seed);

  // Clutter: rotated rectangles, discs and thick lines in random colours.
  for (int n = 0; n < o.ClutterCount; ++n) {
    const int kind = static_cast<int>(rng.Uniform() * 3);
    float col[3];
    for (float& c : col) c = static_cast<float>(rng.Range(0, 255));
    const double cx = rng.Range(0, w), cy = rng.Range(0, h);
    const double a = rng.Range(0.02, 0.2) * w, b = rng.Range(0.02, 0.2) * w;
    const double angle = rng.Range(0, 3.14159);
    const double ca = std::cos(angle), sa = std::sin(angle);
    const int reach = static_cast<int>(std::max(a, b)) + 2;
    for (int y = std::max(0, int(cy) - reach); y < std::min(h, int(cy) + reach); ++y)
      for (int x = std::max(0, int(cx) - reach); x < std::min(w, int(cx) + reach); ++x) {
        const double dx = x - cx, dy = y - cy;
        const double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
        bool inside = false;
        if (kind == 0) inside = std::fabs(u) < a / 2 && std::fabs(v) < b / 4;
        if (kind == 1) inside = (u * u) / (a * a / 4) + (v * v) / (a * a / 4) < 1;
        if (kind == 2) inside = std::fabs(u) < a && std::fabs(v) < 2;
        if (inside)
          for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = col[c];
      }
  }

  TScene scene;
  scene.Width = w;
  scene.Height = h;
  scene.HasChart = o.WithChart;
  if (o.WithChart) {
    // Body corners (pitch units) onto a rotated, jittered quad around a random centre.
    const double bodyW = 6 + 2 * kBodyMargin, bodyH = 4 + 2 * kBodyMargin;
    const double sceneW = o.ChartWidthShare * w, sceneH = sceneW * bodyH / bodyW;
    const double mx = rng.Range(sceneW * 0.6, w - sceneW * 0.6);
    const double my = rng.Range(sceneH * 0.6, h - sceneH * 0.6);
    const double rot = rng.Range(-o.MaxRotationDegrees, o.MaxRotationDegrees) * 3.14159265 / 180;
    const TScenePoint body[4] = {{-kBodyMargin, -kBodyMargin},
                                 {6 + kBodyMargin, -kBodyMargin},
                                 {6 + kBodyMargin, 4 + kBodyMargin},
                                 {-kBodyMargin, 4 + kBodyMargin}};
    const double sx[4] = {-0.5, 0.5, 0.5, -0.5}, sy[4] = {-0.5, -0.5, 0.5, 0.5};
    TScenePoint quad[4];
    for (int i = 0; i < 4; ++i) {
      const double px = sx[i] * sceneW + rng.Range(-1, 1) * o.MaxCornerJitter * sceneW;
      const double py = sy[i] * sceneH + rng.Range(-1, 1) * o.MaxCornerJitter * sceneW;
      quad[i] = {mx + px * std::cos(rot) - py * std::sin(rot), my + px * std::sin(rot) + py * std::cos(rot)};
    }
    const auto forward = Homography(body, quad);
    const auto inverse = Inverse(forward);
    double minX = w, minY = h, maxX = 0, maxY = 0;
    for (const auto& q : quad) {
      minX = std::min(minX, q.X), maxX = std::max(maxX, q.X);
      minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
    }
    // 3 x 3 supersampling over the chart's bounding box for clean edges.
    for (int y = std::max(0, int(minY) - 1); y < std::min(h, int(maxY) + 2); ++y)
      for (int x = std::max(0, int(minX) - 1); x < std::min(w, int(maxX) + 2); ++x) {
        float acc[3] = {0, 0, 0};
        int hits = 0;
        float* px = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        for (int sy2 = 0; sy2 < 3; ++sy2)
          for (int sx2 = 0; sx2 < 3; ++sx2) {
            const TScenePoint uv = Apply(inverse, x + (sx2 + 0.5) / 3, y + (sy2 + 0.5) / 3);
            float c[3];
            if (!ChartColourAt(uv.X, uv.Y, c))
              for (int i = 0; i < 3; ++i) c[i] = px[i];
            for (int i = 0; i < 3; ++i) acc[i] += c[i];
            ++hits;
          }
        for (int i = 0; i < 3; ++i) px[i] = acc[i] / hits;
      }
    double pitchSum = 0;
    int pitchCount = 0;
    for (int s = 0; s < 24; ++s) {
      // Pixel centres sit at +0.5: sample position (x + 0.5) is pixel x.
      const TScenePoint p = Apply(forward, s % 6 + 0.5, s / 6 + 0.5);
      scene.Centres[static_cast<size_t>(s)] = {p.X - 0.5, p.Y - 0.5};
    }
    for (int s = 0; s < 24; ++s) {
      const auto& p = scene.Centres[static_cast<size_t>(s)];
      if (s % 6 < 5) {
        const auto& q = scene.Centres[static_cast<size_t>(s + 1)];
        pitchSum += std::hypot(q.X - p.X, q.Y - p.Y), ++pitchCount;
      }
      if (s / 6 < 3) {
        const auto& q = scene.Centres[static_cast<size_t>(s + 6)];
        pitchSum += std::hypot(q.X - p.X, q.Y - p.Y), ++pitchCount;
      }
    }
    scene.Pitch = pitchSum / pitchCount;
  }

  GaussianBlur(rgb, w, h, o.BlurSigma);
  // Sensor noise drawn from a table of normal values: a fresh draw per sample costs more than
  // the rest of the scene.
  std::vector<float> normals(4096);
  for (float& n : normals) n = static_cast<float>(o.NoiseSigma * rng.Normal());
  std::mt19937 pick(o.Seed ^ 0x9e3779b9u);
  scene.Bgra.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const uint32_t bits = static_cast<uint32_t>(pick());
    for (int c = 0; c < 3; ++c) {
      const double v = rgb[i * 3 + c] + normals[(bits >> (10 * c)) & 4095u];
      scene.Bgra[i * 4 + (2 - c)] = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
    }
    scene.Bgra[i * 4 + 3] = 255;
  }
  return scene;
}

}  // namespace chromlet::testing
