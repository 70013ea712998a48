/*
 * Turns CIE 1931 observer values into chromaticities and paints the horseshoe-shaped chromaticity
 * diagram. The painter walks the spectral locus through ObserverXYZ and XYZToChromaticity, notes a
 * left and a right boundary column per row, closes the shape with the purple line, then fills
 * between the boundaries with colours from ChromaticityToXYZ. The functions keep no state between
 * calls.
 */
#include "windows/cieStandardObserver2deg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/LogGamma.h"

namespace chromlet {

void ObserverXYZ(int32_t wavelength, float& x, float& y, float& z) {
  x = y = z = 0;
  if (wavelength < kObserverFirstNm || wavelength > kObserverLastNm) return;
  const float* v = kObserver2deg[wavelength - kObserverFirstNm];
  x = v[0], y = v[1], z = v[2];
}

void XYZToChromaticity(double X, double Y, double Z, double& x, double& y, double& outY) {
  const double s = X + Y + Z;
  // The negated test also sends a NaN sum here, so the divisions below get a positive divisor.
  if (!(s > 0)) {
    x = y = outY = 0;
    return;
  }
  x = X / s;
  y = Y / s;
  outY = Y;
}

void ChromaticityToXYZ(double x, double y, double Y, double& X, double& outY, double& Z) {
  if (!(y >= 1e-5)) y = 1e-5;
  X = x * Y / y;
  outY = Y;
  Z = (1 - x - y) * Y / y;
}

void MakeChromaticityDiagram(TImage32& image, int32_t width, int32_t height, double yMax, double yMin, double xMax,
                             double xMin) {
  if (width < 1 || height < 1 || !(yMax > yMin) || !(xMax > xMin)) return;
  if (image.Data && (image.Width != width || image.Height != height)) image.Dispose();
  if (!image.Data && !image.Alloc(width, height)) return;
  image.FillColor(kDiagramBackground | 0xFF000000u);

  // Left and right boundary of the locus per row; rows run 0..height (the top row of y = yMax).
  std::vector<int32_t> left(size_t(height) + 1, -1), right(size_t(height) + 1, -1);
  // With height 100 and y from 0 to 0.8, y = 0.8 gives row 0, y = 0.2 row 75 and y = 0 row 100,
  // which is why the boundary vectors hold height + 1 entries.
  auto rowOf = [&](double y) { return height - int32_t(std::lround((y - yMin) * height / (yMax - yMin))); };
  auto columnOf = [&](double x) { return int32_t(std::lround((x - xMin) * width / (xMax - xMin))); };
  auto inRange = [&](int32_t r) { return r >= 0 && r <= height; };
  int32_t previousRow = 0, firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
  for (int32_t nm = 400; nm <= 700; ++nm) {
    float X, Y, Z;
    ObserverXYZ(nm, X, Y, Z);
    double x, y, yy;
    XYZToChromaticity(X, Y, Z, x, y, yy);
    const int32_t j = rowOf(y), m = columnOf(x);
    // Rows grow downwards: where the locus falls or stays level it sets the right edge, where it
    // climbs the left. The whole span since the previous wavelength is filled, so steep steps
    // leave no gaps.
    if (nm > 400 && j >= previousRow) {
      for (int32_t r = previousRow; r <= j; ++r)
        if (inRange(r)) right[size_t(r)] = m;
    } else {
      const int32_t k = nm > 400 ? previousRow : j;
      for (int32_t r = j; r <= k; ++r)
        if (inRange(r)) left[size_t(r)] = m;
    }
    if (nm == 400) firstRow = j, firstColumn = m;
    lastRow = j, lastColumn = m;
    previousRow = j;
  }
  // The purple line from 700 nm back to 400 nm.
  const int32_t r0 = std::min(lastRow, firstRow), r1 = std::max(lastRow, firstRow);
  for (int32_t r = r0; r <= r1; ++r) {
    if (!inRange(r)) continue;
    const double t = r1 == r0 ? 0 : double(r - lastRow) / double(firstRow - lastRow);
    right[size_t(r)] = int32_t(std::lround(lastColumn + t * (firstColumn - lastColumn)));
  }

  static constexpr double kXYZToSRGB[9] = {3.2404542, -1.5371385, -0.4985314, -0.969256, 1.875992,
                                           0.041556,  0.055648,   -0.204043,  1.057311};
  for (int32_t r = 0; r < height; ++r) {
    const int32_t a = left[size_t(r)], b = right[size_t(r)];
    if (!(a > 0) || b < a) continue;
    for (int32_t c = a; c <= std::min(b, width - 1); ++c) {
      const double x = xMin + (xMax - xMin) * c / width, y = yMin + (yMax - yMin) * (height - r) / height;
      double X, Y, Z;
      // With Y = 0.4 y the sum X + Y + Z is 0.4 for y from 1e-5 up: x = y = 1/3 gives 0.1333 for
      // all three and linear red 1.2048 × 0.1333 × 255, rounded to 41.
      ChromaticityToXYZ(x, y, 0.4 * y, X, Y, Z);
      uint8_t rgb[3];
      for (int32_t k = 0; k < 3; ++k) {
        const double lin = (kXYZToSRGB[3 * k] * X + kXYZToSRGB[3 * k + 1] * Y + kXYZToSRGB[3 * k + 2] * Z) * 255;
        const int32_t v = std::clamp(int32_t(std::lround(lin)), 0, 255);
        rgb[k] = uint8_t(std::clamp(std::lround(LinearToGammaSRGB(float(v) / 255.0f) * 255), 0L, 255L));
      }
      image.Pixel(c, r) = {rgb[2], rgb[1], rgb[0], 255};
    }
  }
}

}  // namespace chromlet
