/*
 * Builds, combines and solves 3x3 colour matrices in double precision, with the results given back
 * in single. Small helpers carry the work: products and inverses go through a local buffer, hue
 * turns and saturation share one routine each, and the solvers use Cramer's rule. The channel
 * mixer's edits measure each row's sum and its response to a picked colour first, change one
 * element, then solve the other two so that both values hold. Degenerate input is mostly met by
 * leaving the matrix as it was, so callers should look at the result where there is one.
 */
#include "colour/ChannelMixerCircular.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

#include "core/DebugShowMessage.h"

namespace chromlet {

namespace {

double& At(TColorMatrix& m, int r, int c) { return m.M[r * 3 + c]; }
double At(const TColorMatrix& m, int r, int c) { return m.M[r * 3 + c]; }

double Det3(const double* a) {
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
         a[2] * (a[3] * a[7] - a[4] * a[6]);
}

// Inverse of a 3x3 by cofactors; false (dst untouched) under the single-rounded 1e-6 test.
bool Invert(const double* a, double* dst) {
  const double det = Det3(a);
  // The negated comparison also turns away a NaN determinant.
  if (!(std::fabs(static_cast<float>(det)) >= 1e-6f)) return false;
  const double k = 1.0 / det;
  double r[9];
  r[0] = (a[4] * a[8] - a[5] * a[7]) * k;
  r[1] = (a[2] * a[7] - a[1] * a[8]) * k;
  r[2] = (a[1] * a[5] - a[2] * a[4]) * k;
  r[3] = (a[5] * a[6] - a[3] * a[8]) * k;
  r[4] = (a[0] * a[8] - a[2] * a[6]) * k;
  r[5] = (a[2] * a[3] - a[0] * a[5]) * k;
  r[6] = (a[3] * a[7] - a[4] * a[6]) * k;
  r[7] = (a[1] * a[6] - a[0] * a[7]) * k;
  r[8] = (a[0] * a[4] - a[1] * a[3]) * k;
  // The result is copied only once all nine cofactors are done, so dst may be the same array as a;
  // MatrixInverseInPlace relies on this.
  std::copy(r, r + 9, dst);
  return true;
}

// A := A x B (both 3x3 row-major).
void MulInto(double* a, const double* b) {
  // The product is built aside because each element of a is read for three results.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::copy(r, r + 9, a);
}

// Rotation about the grey axis.
void HueRotation(double angle, double* h) {
  const double c = std::cos(angle), s = std::sin(angle) * std::sqrt(1.0 / 3.0);
  // Each row sums to c + 3k = 1, so greys stay put. At 120 degrees c = -0.5, k = 0.5 and s = 0.5:
  // the diagonal and k - s become 0, k + s becomes 1, and red moves to green, green to blue, blue
  // to red.
  const double k = (1 - c) / 3;
  h[0] = h[4] = h[8] = c + k;
  h[1] = h[5] = h[6] = k - s;
  h[2] = h[3] = h[7] = k + s;
}

// Moves each element along the line to its column's weight: s = 1 keeps the matrix, s = 0 makes
// all three rows equal to w, which gives grey. With weights that sum to 1, rows that sum to 1
// still do so afterwards.
void SaturationAround(TColorMatrix& m, float s, const double w[3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) At(m, r, c) = s * (At(m, r, c) - w[c]) + w[c];
}

float RowSum(const TColorMatrix& m, int r) {
  return static_cast<float>(At(m, r, 0) + At(m, r, 1) + At(m, r, 2));
}

float RowResponse(const TColorMatrix& m, int r, float c0, float c1, float c2) {
  return static_cast<float>(At(m, r, 0) * c0 + At(m, r, 1) * c1 + At(m, r, 2) * c2);
}

// Solves the row's other two elements after element `changed` moved, so that the row keeps its
// sum s and its response t to the colour c.
void KeepSumAndResponse(TColorMatrix& m, int r, int changed, const float c[3], float s, float t) {
  // Two equations, the sum and the response, fix the two free elements. Row (1, 0, 0) with c =
  // (0.5, 0.25, 0.75) has s = 1 and t = 0.5; after element 0 goes to 1.1, row[1] = 0.025 / -0.5 =
  // -0.05 and row[2] = -0.05, and the response is still 0.5.
  double* row = &m.M[r * 3];
  switch (changed) {
    case 0:
      // When the two free channels of the colour are nearly equal, the division would blow up. The
      // first free element then keeps its value and the last one restores the sum alone.
      if (std::fabs(c[1] - c[2]) > 0.0001f)
        row[1] = (t - c[0] * row[0] - c[2] * s + c[2] * row[0]) / (c[1] - c[2]);
      row[2] = s - row[0] - row[1];
      break;
    case 1:
      if (std::fabs(c[0] - c[2]) > 0.0001f)
        row[0] = (t - c[1] * row[1] - c[2] * s + c[2] * row[1]) / (c[0] - c[2]);
      row[2] = s - row[0] - row[1];
      break;
    default:
      if (std::fabs(c[1] - c[0]) > 0.0001f)
        row[1] = (t - c[2] * row[2] - c[0] * s + c[0] * row[2]) / (c[1] - c[0]);
      row[0] = s - row[2] - row[1];
      break;
  }
}

// Hands out the shared generator with its mutex locked into hold; the caller must keep hold alive
// until it has drawn its number.
std::mt19937& ProcessRandom(std::unique_lock<std::mutex>& hold) {
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  hold = std::unique_lock<std::mutex>(lock);
  return generator;
}

}  // namespace

void MatrixIdentity(TColorMatrix& m) { m = TColorMatrix{}; }

void MatrixZero(TColorMatrix& m) {
  std::fill(std::begin(m.M), std::end(m.M), 0.0);
  std::fill(std::begin(m.Offsets), std::end(m.Offsets), 0.0f);
}

void MatrixScale(TColorMatrix& m, float s) { MatrixScaleDouble(m, s); }

void MatrixScaleDouble(TColorMatrix& m, double s) {
  for (double& v : m.M) v *= s;
}

void MatrixAdd(TColorMatrix& m, const TColorMatrix& n) {
  for (int i = 0; i < 9; ++i) m.M[i] += n.M[i];
}

// The offsets of both matrices are left out of the product, and m keeps its own. Working on a copy
// of n lets both arguments be the same matrix.
void MatrixMultiply(TColorMatrix& m, const TColorMatrix& n) {
  double r[9];
  std::copy(n.M, n.M + 9, r);
  MulInto(r, m.M);
  std::copy(r, r + 9, m.M);
}

float MatrixMeanRowSum(const TColorMatrix& m) {
  double s = 0;
  for (double v : m.M) s += v;
  return static_cast<float>(s / 3);
}

// Compares exactly, without a tolerance, and ignores the offsets.
bool MatrixIsIdentity(const TColorMatrix& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (At(m, r, c) != (r == c ? 1.0 : 0.0)) return false;
  return true;
}

// On success dst receives the nine coefficients and keeps its own offsets.
void MatrixInverse(const TColorMatrix& src, TColorMatrix& dst) {
  double inv[9];
  if (Invert(src.M, inv))
    std::copy(inv, inv + 9, dst.M);
  else
    dst = src;
}

void MatrixInverseInPlace(TColorMatrix& m) { Invert(m.M, m.M); }

void MatrixApplyRGB(const TColorMatrix& m, float& r, float& g, float& b) {
  // The inputs are saved first, since r, g and b are overwritten one after another.
  const double R = r, G = g, B = b;
  r = static_cast<float>(m.M[0] * R + m.M[1] * G + m.M[2] * B);
  g = static_cast<float>(m.M[3] * R + m.M[4] * G + m.M[5] * B);
  b = static_cast<float>(m.M[6] * R + m.M[7] * G + m.M[8] * B);
}

void MatrixApplyPixel128(const TColorMatrix& m, const TBGRAPixel128& src, TBGRAPixel128& dst) {
  float r = src.R, g = src.G, b = src.B;
  MatrixApplyRGB(m, r, g, b);
  dst.R = r;
  dst.G = g;
  dst.B = b;
  dst.A = src.A;
}

void MatrixApplyImage128(const TColorMatrix& m, TImage128& image) {
  if (!image.Data || image.Size <= 0) return;
  for (int32_t i = 0; i < image.Size; ++i) {
    TBGRAPixel128& p = image.Data[i];
    // The offsets are added before the matrix, so they are in input units and get mixed across
    // channels. The single-pixel functions above do not apply them.
    float r = p.R + m.Offsets[0], g = p.G + m.Offsets[1], b = p.B + m.Offsets[2];
    MatrixApplyRGB(m, r, g, b);
    p.R = r;
    p.G = g;
    p.B = b;
  }
}

void SetEqualWeights(float w[4]) {
  w[0] = w[1] = w[2] = 1.0f / 3.0f;
  w[3] = 0;
}

void CreateRGBtoXYZ(TColorMatrix& m, float xR, float yR, float xG, float yG, float xB, float yB,
                    float Xw, float Yw, float Zw) {
  MatrixIdentity(m);
  if (yR == 0 || yG == 0 || yB == 0) return;
  TColorMatrix p;
  const float xs[3] = {xR, xG, xB}, ys[3] = {yR, yG, yB};
  // Column k is the XYZ of primary k at Y = 1. For x = 0.64 and y = 0.33 it is (1.939, 1, 0.091).
  for (int k = 0; k < 3; ++k) {
    At(p, 0, k) = static_cast<float>(static_cast<double>(xs[k]) / ys[k]);
    At(p, 1, k) = 1.0;
    At(p, 2, k) = static_cast<float>((1.0 - xs[k] - ys[k]) / ys[k]);
  }
  TColorMatrix inv;
  MatrixInverse(p, inv);
  // Solving P s = white gives the amount of each primary that adds up to the white; scaling the
  // columns by s then makes RGB (1, 1, 1) land on it.
  float s[3] = {Xw, Yw, Zw};
  MatrixApplyRGB(inv, s[0], s[1], s[2]);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      At(m, r, k) = At(p, r, k) * s[k];
      if (!std::isfinite(At(m, r, k))) {
        ShowMessageThreadSafe("Exception in CreateRGBtoXYZ");
        return;
      }
    }
}

// Turns the output colours; MatrixRotateHueInput turns the colours before they enter M. The two
// differ unless M commutes with the rotation.
void MatrixRotateHue(TColorMatrix& m, double angle) {
  double h[9];
  HueRotation(angle, h);
  MulInto(h, m.M);
  std::copy(h, h + 9, m.M);
}

void MatrixRotateHueInput(TColorMatrix& m, double angle) {
  double h[9];
  HueRotation(angle, h);
  MulInto(m.M, h);
}

void MatrixSaturationRec709(TColorMatrix& m, float s) {
  static const double w[3] = {0.2126, 0.7152, 0.0722};
  SaturationAround(m, s, w);
}

void MatrixSaturationMean(TColorMatrix& m, float s) {
  static const double w[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
  SaturationAround(m, s, w);
}

void MatrixLimitColumnSums(TColorMatrix& m) {
  double e = 1;
  for (int c = 0; c < 3; ++c) e = std::max(e, At(m, 0, c) + At(m, 1, c) + At(m, 2, c));
  e = std::max({e, At(m, 0, 0) + At(m, 1, 0), At(m, 0, 0) + At(m, 2, 0),
                At(m, 1, 0) + At(m, 2, 0)});
  // e is at least 1, so saturation is never raised. With e = 1.25 the factor is 0.512, and a
  // column sum of 1.25 drops to 1 + 0.512 x 0.25 = 1.128: the excess shrinks but does not vanish.
  MatrixSaturationMean(m, static_cast<float>(1.0 / (e * e * e)));
}

bool MatrixExtractWhiteBalance(TColorMatrix& m, float& g0, float& g1, float& g2) {
  if (!(MatrixMeanRowSum(m) >= 0.01f)) return false;
  const double det = Det3(m.M);
  if (det == 0 || !std::isfinite(det)) return false;
  // Cramer's rule for M x = (1, 1, 1).
  double x[3];
  // x is the input colour that M maps to white. For a diagonal of 2, 1, 0.5 it is (0.5, 1, 2), so
  // M becomes the identity and the gains are 2, 1 and 0.5.
  for (int k = 0; k < 3; ++k) {
    double a[9];
    std::copy(m.M, m.M + 9, a);
    for (int r = 0; r < 3; ++r) a[r * 3 + k] = 1.0;
    x[k] = Det3(a) / det;
  }
  // All checks come before the first write, so a refusal leaves M whole. The reciprocal is tested
  // too, because a tiny x can overflow its gain.
  for (double v : x)
    if (v == 0 || !std::isfinite(v) || !std::isfinite(1.0 / v)) return false;
  for (int r = 0; r < 3; ++r) {
    At(m, r, 0) *= x[0];
    At(m, r, 1) *= x[1];
    // Taken from the other two rather than scaled by x[2], so that rounding does not disturb the
    // unit row sum.
    At(m, r, 2) = 1 - At(m, r, 0) - At(m, r, 1);
  }
  g0 = static_cast<float>(1 / x[0]);
  g1 = static_cast<float>(1 / x[1]);
  g2 = static_cast<float>(1 / x[2]);
  return true;
}

void MatrixNormalizeRows(TColorMatrix& m) {
  for (int r = 0; r < 3; ++r) {
    float s = RowSum(m, r);
    // A small or negative sum is lifted to 0.05 through the diagonal, which limits the gain to 20
    // and avoids a sign flip. Row 0 of (0.3, -0.2, -0.1) becomes (0.35, -0.2, -0.1) and then (7,
    // -4, -2).
    if (s < 0.05f) {
      At(m, r, r) += 0.05f - s;
      s = 0.05f;
    }
    if (std::fabs(s) > 0.001f)
      for (int c = 0; c < 3; ++c) At(m, r, c) /= s;
  }
}

// Scaling row k by the sum of column k of the inverse makes every column of M sum to 1. A row
// whose factor is within 0.001 of zero is not scaled, and the columns then miss that sum.
void MatrixRowsToUnitColumns(TColorMatrix& m) {
  TColorMatrix inv = m;
  MatrixInverseInPlace(inv);
  for (int k = 0; k < 3; ++k) {
    const float d = static_cast<float>(At(inv, 0, k) + At(inv, 1, k) + At(inv, 2, k));
    if (std::fabs(d) > 0.001f)
      for (int c = 0; c < 3; ++c) At(m, k, c) *= d;
  }
}

void ChannelMixerApplyRules(TColorMatrix& m, int ruleR, int ruleG, int ruleB, float c0, float c1,
                            float c2, float step) {
  constexpr double kPi = 3.14159265358979323846;
  const float c[3] = {c0, c1, c2};
  // Both must be measured before any element moves, as they are the values the edit has to
  // preserve.
  float s[3], t[3];
  for (int r = 0; r < 3; ++r) {
    s[r] = RowSum(m, r);
    t[r] = RowResponse(m, r, c0, c1, c2);
  }
  if (ruleR == 0 && ruleG == 0 && ruleB == 0) {
    // Hue mode: the picked colour's output stays, the colours around it turn.
    TBGRAPixel128 tp{};
    tp.R = t[0];
    tp.G = t[1];
    tp.B = t[2];
    TBGRAPixel128 q = tp, u = tp;
    Pixel128RotateHue(q, static_cast<float>(kPi / 8));
    Pixel128RotateHue(u, static_cast<float>((10.0 * step + 1) * kPi / 8));
    TColorMatrix n;
    // N keeps the picked output tp and carries its neighbour q to u; step 0 makes u equal q, and
    // 0.1 turns it by a further pi/8. A grey tp gives no fit, and M stays unchanged.
    if (MatrixFitTwoColors(n, tp, q, tp, u, 0.0001) != 0) MatrixMultiply(m, n);
    return;
  }
  const int rules[3] = {ruleR, ruleG, ruleB};
  for (int r = 0; r < 3; ++r) {
    const int rule = rules[r];
    if (rule < 1 || rule > 6) continue;
    // Rule 4, for example, gives element (4 - 1) / 2 = 1, green, and being even it subtracts the
    // step.
    const int element = (rule - 1) / 2;
    At(m, r, element) += (rule % 2 == 1) ? step : -step;
    KeepSumAndResponse(m, r, element, c, s[r], t[r]);
  }
}

void MatrixRandomizeKeepingColor(TColorMatrix& m, float c0, float c1, float c2) {
  if (!(c0 > 0)) return;
  const float c[3] = {c0, c1, c2};
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int r = 0; r < 3; ++r) {
    const float s = RowSum(m, r), t = RowResponse(m, r, c0, c1, c2);
    double u;
    {
      std::unique_lock<std::mutex> hold;
      u = uniform(ProcessRandom(hold));
    }
    // Green's weight is drawn from -1 up to 2, then red and blue are solved to keep the row's sum
    // and response.
    At(m, r, 1) = 3 * u - 1;
    KeepSumAndResponse(m, r, 1, c, s, t);
  }
}

float MatrixFitTwoColors(TColorMatrix& result, const TBGRAPixel128& a, const TBGRAPixel128& b,
                         const TBGRAPixel128& ta, const TBGRAPixel128& tb, double tolerance) {
  // With unit row sums the third weight is 1 - m0 - m1, so only the differences from blue matter;
  // g is the determinant of that 2x2 system and is zero when either source is grey.
  const double g = (double(a.R) - a.B) * (double(b.G) - b.B) - (double(a.G) - a.B) * (double(b.R) - b.B);
  if (!(std::fabs(g) > tolerance)) return 0;
  const float tas[3] = {ta.R, ta.G, ta.B}, tbs[3] = {tb.R, tb.G, tb.B};
  double largest = 1;
  for (int r = 0; r < 3; ++r) {
    const double av = tas[r], bv = tbs[r];
    const double m0 = ((double(b.G) - b.B) * (av - a.B) - (double(a.G) - a.B) * (bv - b.B)) / g;
    const double m1 = ((double(a.R) - a.B) * (bv - b.B) - (double(b.R) - b.B) * (av - a.B)) / g;
    At(result, r, 0) = m0;
    At(result, r, 1) = m1;
    At(result, r, 2) = 1 - m0 - m1;
    for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(At(result, r, k)));
  }
  // Scores the fit: well separated sources raise it, large coefficients lower it, and success
  // stays above 0. Red and green mapped to themselves give 1.1 / 1 = 1.1.
  return static_cast<float>((std::fabs(g) + 0.1) / largest);
}

float MatrixSolveThreeColors(TColorMatrix& m, const TBGRAPixel128& s1, const TBGRAPixel128& s2,
                             const TBGRAPixel128& s3, const TBGRAPixel128& t1,
                             const TBGRAPixel128& t2, const TBGRAPixel128& t3, double tolerance) {
  const double a[9] = {s1.R, s1.G, s1.B, s2.R, s2.G, s2.B, s3.R, s3.G, s3.B};
  const double det = Det3(a);
  if (!(std::fabs(det) > tolerance)) return 0;
  const float targets[3][3] = {{t1.R, t1.G, t1.B}, {t2.R, t2.G, t2.B}, {t3.R, t3.G, t3.B}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      double col[9];
      std::copy(a, a + 9, col);
      // Each output channel is its own system, with the sources as rows. For pure red, green and
      // blue sources, column k of M is simply target k and the function returns 1.1.
      for (int i = 0; i < 3; ++i) col[i * 3 + k] = targets[i][r];
      At(m, r, k) = Det3(col) / det;
    }
  return static_cast<float>(std::fabs(det) + 0.1);
}

}  // namespace chromlet
