// The sixteen grid colour models (forward RGB -> L, X, Y and inverse), the HSP readouts and
// the current model of the process. Every inverse limits R, G, B to 0..1.
#include "colour/RGBLabXYZ.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "core/LogGamma.h"
#include "colour/RGBLabXYZGamut.h"
#include "colour/RGBLabXYZ_internal.h"
#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"
#include "core/MiscPortable.h"

namespace chromlet {

using namespace colour_internal;

namespace {

// Converts colours between RGB and plane coordinates, a lightness L with signed X and Y, through
// pairs of a forward and an inverse function. Some pairs decode sRGB to linear light first and
// others work on the encoded values, so the two halves of a pair must agree in this as in every
// factor. The HSP forwards share HSPForward, steered by a settings record, and their inverses
// share two solvers built on HSPCore. The pairs stand in kModels, and one atomic pointer into that
// table picks the pair that RGBToModel, ModelToRGB and the polar and contrast wrappers run.
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt3Half = 0.8660254;
constexpr double kIttenOffset = -0.52359877559829887;  // -pi/6

// Expects linear channels. The weights sum to 1, so a grey's luma is its channel value and the
// complement (1 - R, 1 - G, 1 - B) has luma 1 - Y, which HSPExtendedInverse builds on.
double LumaOf(double R, double G, double B) { return 0.2126 * R + 0.7152 * G + 0.0722 * B; }
double LStarOfLuma(double Y) { return LinearToLStarFast(static_cast<float>(Y)) * 100.0; }
// Hex1 and Hex2 are 0 for a grey. Pure red gives (0.866, 0.5), green (-0.866, 0.5) and blue (0,
// -1): three directions 120 degrees apart.
double Hex1(double R, double G) { return (R - G) * kSqrt3Half; }
double Hex2(double R, double G, double B) { return G * 0.5 - B + R * 0.5; }

void Put(double a, double b, double c, float& x, float& y, float& z) {
  x = static_cast<float>(a);
  y = static_cast<float>(b);
  z = static_cast<float>(c);
}

void PutClamped(double r, double g, double b, float& R, float& G, float& B) {
  R = Clamp01(r);
  G = Clamp01(g);
  B = Clamp01(b);
}

// Limits before encoding, so the gamma step gets values within 0..1. It suits inverses whose
// forward begins with GammaSRGBToLinear3; the M models and RGBW stop at PutClamped.
void PutClampedEncoded(double r, double g, double b, float& R, float& G, float& B) {
  PutClamped(r, g, b, R, G, B);
  LinearToGammaSRGB3(R, G, B);
}

// The HSP forwards run per LUT node on the calculator thread: a fault is reported once per
// run and per routine through the thread-safe channel, never as a box per node.
void ReportFaultOnce(std::atomic<bool>& reported, const char* head, double r, double g, double b,
                     bool equalsStyle) {
  // exchange sets the flag and returns its old value in one step, so of several threads failing
  // together just one goes on to the message.
  if (reported.exchange(true)) return;
  auto text = [equalsStyle](double v) {
    return equalsStyle ? FloatToStrDec4(static_cast<float>(v)) : FloatToStrDec2(static_cast<float>(v));
  };
  const char* sep[3] = {equalsStyle ? "R=" : "R: ", equalsStyle ? " G=" : " G: ",
                        equalsStyle ? " B=" : " B: "};
  ShowMessageThreadSafe(std::string(head) + sep[0] + text(r) + sep[1] + text(g) + sep[2] + text(b));
}

// Some flags are shared: gFaultHSP2XY serves the HSP2, HSP3 and Itten forwards and
// RGBtoHSP3Single, gFaultHSPe serves HSPne and HSPe. The first fault in one of them silences its
// partners too.
std::atomic<bool> gFaultHSP2, gFaultHSP2p, gFaultHSPn, gFaultHSP2XY, gFaultHSPe;

bool Finite3(double a, double b, double c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// Root takes the square root of the position inside a sector. Itten does so too and moves the
// sector borders: yellow to 1/3, green to 1/2 and cyan to 7/12, while blue stays at 2/3.
enum class THue { Standard, StandardStrict, Root, Itten };

// Hue 0..1 of a non-grey colour. Strict: the red-maximum test is B > G (pure red gives 0).
double HueOf(double R, double G, double B, THue kind) {
  // The caller must rule out grey; then the divisors below are above 0. In each branch the
  // fraction is (middle - min) / (max - min), so it runs over 0..1 inside a sector.
  auto f = [kind](double v) { return (kind == THue::Root || kind == THue::Itten) ? std::sqrt(v) : v; };
  if (R >= G && R >= B) {
    // With B equal to G the non-strict kinds take this branch, so pure red reads 1 instead of 0.
    // As an angle both are the same.
    const bool bAbove = kind == THue::StandardStrict ? B > G : B >= G;
    if (bAbove) return 1 - f((B - G) / (R - G)) / 6;
    // For (1, 0.5, 0) Standard gives 0.5 / 6 = 0.083, Root 0.707 / 6 = 0.118 and Itten 0.707 / 3 =
    // 0.236.
    return kind == THue::Itten ? f((G - B) / (R - B)) / 3 : f((G - B) / (R - B)) / 6;
  }
  if (G >= R && G >= B) {
    if (R >= B) return kind == THue::Itten ? 0.5 - f((R - B) / (G - B)) / 6 : 1.0 / 3 - f((R - B) / (G - B)) / 6;
    return kind == THue::Itten ? 0.5 + f((B - R) / (G - R)) / 12 : 1.0 / 3 + f((B - R) / (G - R)) / 6;
  }
  if (G >= R) return kind == THue::Itten ? 2.0 / 3 - f((G - R) / (B - R)) / 12 : 2.0 / 3 - f((G - R) / (B - R)) / 6;
  return 2.0 / 3 + f((R - G) / (B - G)) / 6;
}

double RatioSaturation(double R, double G, double B) {
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  return mx > 0 ? 1 - mn / mx : 0;
}

double ExtendedSaturation(double R, double G, double B) {
  // Tiny and negative channels become 0 and large ones 1, which keeps the result of both formulas
  // below within 0..1.
  auto lim = [](double v) { v = std::min(v, 1.0); return v < 1e-8 ? 0.0 : v; };
  R = lim(R);
  G = lim(G);
  B = lim(B);
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  // Every channel at or beyond white is white, not 0/0.
  if (mn >= 1) return 0;
  // Light colours are measured by their distance from white: (0.9, 0.6, 0.6) gives 1 - 0.1 / 0.4 =
  // 0.75, where the plain ratio gives 0.33. At mx + mn = 1 both formulas agree, so there is no
  // jump.
  if (mx + mn > 1) return 1 - (1 - mx) / (1 - mn);
  return mx > 0 ? 1 - mn / mx : 0;
}

enum class TSat { Ratio, RatioSquared, Extended, ExtendedSquared };

// What sets one HSP forward apart from another. The inverse repeats these choices in its own
// arguments: offset as hueOffset, a squared saturation as rootS, the hue kind as the sector set.
// Change both sides together.
struct THSPForward {
  THue hue;
  TSat sat;
  double offset;  // plane angle = 2 pi H + offset
  std::atomic<bool>* fault;
  const char* head;
  bool equalsStyle;
};

void HSPForward(const THSPForward& k, float Ri, float Gi, float Bi, float& L, float& X, float& Y) {
  float r = Ri, g = Gi, b = Bi;
  GammaSRGBToLinear3(r, g, b);
  const double R = r, G = g, B = b;
  const double l = LStarOfLuma(LumaOf(R, G, B));
  double x = 0, y = 0;
  // The exact comparison is the grey test HueOf depends on. A grey stays at the centre of the
  // plane, x = y = 0.
  if (!(R == G && R == B)) {
    const double H = HueOf(R, G, B, k.hue);
    double s;
    switch (k.sat) {
      case TSat::Ratio: s = RatioSaturation(R, G, B); break;
      case TSat::RatioSquared: s = RatioSaturation(R, G, B); s *= s; break;
      case TSat::Extended: s = ExtendedSaturation(R, G, B); break;
      default: s = ExtendedSaturation(R, G, B); s *= s; break;
    }
    // Hue becomes the angle and saturation the radius, up to 100. Pure red in HSP2 has H = 1 and s
    // = 1, so X = Y = 70.7.
    const double a = 2 * kPi * H + k.offset;
    x = 100 * s * std::cos(a);
    y = 100 * s * std::sin(a);
  }
  // A fault does not stop the conversion: the non-finite values are still stored. The channels
  // reported are the linear ones.
  if (!Finite3(l, x, y)) ReportFaultOnce(*k.fault, k.head, R, G, B, k.equalsStyle);
  Put(l, x, y, L, X, Y);
}

// Plane (X, Y) to hue and saturation, then the core. table < 0: no gamut limit.
void HSPInverse(float L, float X, float Y, int table, bool rootS, double hueOffset,
                THSPSectors sectors, float& R, float& G, float& B) {
  if (table >= 0 && GamutLimitEnabled[table]) {
    if (table == gtHSP) {
      GamutLimitXY(L, X, Y, gtHSP);
    } else {
      // X comes first in atan2, so this hue counts from the Y axis: (0, 50) gives 0 and (50, 0)
      // gives 0.25. It is for the polar table only; the model hue H is worked out further down.
      double h = std::atan2(double(X), double(Y)) / (2 * kPi);
      if (h < 0) h += 1;
      float hue = static_cast<float>(h);
      const float d = static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y));
      float c = d;
      GamutLimitPolar(hue, c, L, static_cast<TGamutTable>(table));
      // Only a reduced radius is taken over. X and Y shrink by one ratio and keep their direction:
      // (60, 80) has d = 100, and c = 40 makes it (24, 32).
      if (c < d) {
        X = static_cast<float>(X * double(c) / d);
        Y = static_cast<float>(Y * double(c) / d);
      }
    }
  }
  const double yl = LumaOfL(L);
  const double x = X / 100.0, y = Y / 100.0, r = std::sqrt(x * x + y * y);
  const double H = HSPPlaneHue(x, y, hueOffset);
  // Undoes the squaring of the forward: s = 0.5 was stored as radius 25, r is 0.25 and its root is
  // 0.5. HSPCore then receives 1 - S, the ratio min / max of the linear channels.
  const double S = rootS ? std::sqrt(r) : r;
  double rr, gg, bb;
  HSPCore(H, 1 - S, yl, sectors, rr, gg, bb);
  PutClampedEncoded(rr, gg, bb, R, G, B);
}

// HSPne and HSPe: negative L gives the linear complement-luma solution; positive L may take
// the complement solution of a light colour.
void HSPExtendedInverse(float Lf, float X, float Y, bool rootS, float& R, float& G, float& B) {
  double L = std::min<double>(Lf, 100.0);
  double v = LumaOfL(std::fabs(L));
  if (L < 0) v = 1 - v;
  const double x = X / 100.0, y = Y / 100.0, r = std::sqrt(x * x + y * y);
  // Taking off an eighth of a turn undoes the pi/4 offset of kHSPne and kHSPe.
  double H = std::atan2(y, x) / (2 * kPi) - 0.125;
  if (H < 0) H += 1;
  if (H > 1) H -= 1;
  // Points outside the circle of radius 100 are treated as fully saturated, so m does not fall
  // below 0.
  const double S = std::min(rootS ? std::sqrt(r) : r, 1.0);
  const double m = 1 - S;
  double r1, g1, b1;
  HSPCore(H, m, v, THSPSectors::Standard, r1, g1, b1);
  r1 = Clamp01(r1);
  g1 = Clamp01(g1);
  b1 = Clamp01(b1);
  if (L > 0) {
    double rc, gc, bc;
    // Solves for the complement: hue half a turn on and luma 1 - v. Its ratio saturation equals 1
    // - (1 - mx) / (1 - mn) of the wanted colour, the formula ExtendedSaturation uses for light
    // colours, so the same m fits.
    HSPCore(std::fmod(H + 0.5, 1.0), m, 1 - v, THSPSectors::Standard, rc, gc, bc);
    rc = Clamp01(rc);
    gc = Clamp01(gc);
    bc = Clamp01(bc);
    // A complement with min + max below 1 belongs to a colour with min + max above 1, the border
    // used in ExtendedSaturation. A complement of (0.1, 0.4, 0.4) sums to 0.5 and gives (0.9, 0.6,
    // 0.6).
    if (std::min({rc, gc, bc}) + std::max({rc, gc, bc}) < 1) {
      r1 = 1 - rc;
      g1 = 1 - gc;
      b1 = 1 - bc;
    }
  }
  Put(r1, g1, b1, R, G, B);
  // For a negative L the channels are returned linear, without gamma.
  if (L >= 0) LinearToGammaSRGB3(R, G, B);
}

const THSPForward kHSPn{THue::Standard, TSat::Ratio, kPi / 4, &gFaultHSPn,
                        "Exception in RGBtoHSPnXYSingle: R: ", false};
const THSPForward kHSPne{THue::StandardStrict, TSat::Extended, kPi / 4, &gFaultHSPe,
                         "Exception in RGBtoHSPeXYSingle: ", true};
const THSPForward kHSP2{THue::Standard, TSat::RatioSquared, kPi / 4, &gFaultHSP2XY,
                        "Exception in RGBtoHSP2XYSingle: R: ", false};
const THSPForward kHSPe{THue::StandardStrict, TSat::ExtendedSquared, kPi / 4, &gFaultHSPe,
                        "Exception in RGBtoHSPeXYSingle: ", true};
const THSPForward kHSP3{THue::Root, TSat::RatioSquared, kPi / 4, &gFaultHSP2XY,
                        "Exception in RGBtoHSP2XYSingle: R: ", false};
const THSPForward kHSPItten{THue::Itten, TSat::RatioSquared, kIttenOffset, &gFaultHSP2XY,
                            "Exception in RGBtoHSP2XYSingle: R: ", false};

}  // namespace

// ---- Lab models ----

void RGBtoLABGridSingle(float R, float G, float B, float& L, float& X, float& Y) {
  // The factor on Y is divided out again in LABGridtoRGBSingle, so the two must change together.
  RGBtoLABSingle(R, G, B, L, X, Y);
  Y *= 0.92f;
}

void LABGridtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  LABtoRGBSingle(L, X, static_cast<float>(Y / 0.92), R, G, B);
}

void RGBtoLABnSingle(float R, float G, float B, float& L, float& X, float& Y) {
  float a, b;
  RGBtoLABSingle(R, G, B, L, a, b);
  double ap = Warp(a), bp = Warp(b);
  // The order matters: bp gets its final value before half of it is added to ap. Warped values a =
  // 4, b = -11 become bp = -10 and ap = 4 - 5 = -1.
  if (ap < 0) ap /= 0.95;
  if (bp < 0) bp /= 1.1;
  if (bp < 0) ap += bp / 2;
  X = static_cast<float>(ap);
  Y = static_cast<float>(bp);
}

void LABntoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  double ap = X, bp = Y;
  // Undoes the forward backwards: first the shear, with bp still as stored, then the scales. From
  // (-1, -10) this gives ap = 4 and then 1.1 * -10 = -11 for b.
  if (bp < 0) ap -= bp / 2;
  const double a = WarpInverse(ap >= 0 ? ap : 0.95 * ap);
  const double b = WarpInverse(bp >= 0 ? bp : 1.1 * bp);
  LABtoRGBSingle(L, static_cast<float>(a), static_cast<float>(b), R, G, B);
}

// ---- LXY, SXYe ----

void RGBtoLXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  GammaSRGBToLinear3(R, G, B);
  Put(LStarOfLuma(LumaOf(R, G, B)), 113.0 * Hex1(R, G), 100.0 * Hex2(R, G, B), L, X, Y);
}

void LXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  if (GamutLimitEnabled[gtLXY]) GamutLimitXY(L, X, Y, gtLXY);
  double r, g, b;
  LXYToRGBRaw(L, X, Y, r, g, b);
  PutClampedEncoded(r, g, b, R, G, B);
}

void RGBtoSXYeSingle(float R, float G, float B, float& L, float& X, float& Y) {
  GammaSRGBToLinear3(R, G, B);
  const double m = (double(R) + G + B) / 3;
  // D is small near black and white and largest between, so the small channel differences possible
  // at both ends are spread out. The 0.005 keeps it above 0 at black. SXYetoRGBSingle has to
  // rebuild the same D from L alone.
  const double D = std::sin(kPi * m) + 0.005 + 0.1 * m;
  // L comes from the plain mean of the linear channels, not from LumaOf, because the inverse
  // solves for a colour with this mean.
  double l = m <= 0.008856 ? 903.3 * m : 116.0 * CubeRoot(m) - 16.0;
  if (l < 0) l = 0;
  Put(l, Warp(100.0 * Hex1(R, G) / D), Warp(90.0 * Hex2(R, G, B) / D), L, X, Y);
}

void SXYetoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  const double v = LumaOfL(L);
  const double xp = WarpInverse(X), yp = WarpInverse(Y);
  const double D = std::sin(kPi * v) + 0.005 + 0.1 * v;
  const double w = D * xp / 100.0, a = D * yp / 90.0;
  // Solves three equations: mean v, Hex1 = w and Hex2 = a. With v = 0.5, w = 0.2598 and a = 0.15,
  // t is 0 and the result is r = 0.7, g = 0.4, b = 0.4, whose mean is 0.5 again.
  const double t = (a - 0.577350271 * w) / 3;
  const double b = 0.577350271 * w - a + v + t - 1.1547005 * w / 3;
  const double g = t + v - 0.38490016666666665 * w;
  const double r = 1.1547005 * w + v + t - 0.38490016666666665 * w;
  PutClampedEncoded(r, g, b, R, G, B);
}

// ---- M models (no sRGB decoding) ----

namespace {
double Magnitude(double R, double G, double B) { return std::sqrt(R * R + G * G + B * B); }

// Common frame of the M inverses, with the solver as template argument. The gamut limit must run
// before the solver, and no gamma follows because the forwards take the channels as they come.
template <void (*Raw)(double, double, double, double&, double&, double&)>
void MInverse(TGamutTable table, float L, float X, float Y, float& R, float& G, float& B) {
  if (GamutLimitEnabled[table]) GamutLimitXY(L, X, Y, table);
  double r, g, b;
  Raw(L, X, Y, r, g, b);
  PutClamped(r, g, b, R, G, B);
}
}  // namespace

void RGBtoMXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  // The factor is 100 / sqrt(3): white has magnitude sqrt(3) and so gets L = 100.
  Put(57.73502692 * Magnitude(R, G, B), Warp(112.0 * Hex1(R, G)), Warp(98.0 * Hex2(R, G, B)), L, X, Y);
}

void MXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  MInverse<MXYToRGBRaw>(gtMXY, L, X, Y, R, G, B);
}

void RGBtoMABeSingle(float R, float G, float B, float& L, float& X, float& Y) {
  const double M = Magnitude(R, G, B);
  const double k = 1.085 * (1.3 - 0.62 * 0.57735 * M);
  // For channels in 0..1 D falls from 1 at black, where the upper bound acts, to about 0.34 at
  // white.
  const double D = std::clamp(k * k * k * k * k + 0.125, 0.2, 1.0);
  // atan2 accepts M = 0, so black gives X = Y = 0 without a division. The factor turns radians
  // into twice the degrees.
  Put(57.73502692 * M, (360.0 / kPi) * std::atan2(Hex1(R, G) / D, M),
      (360.0 / kPi) * std::atan2(Hex2(R, G, B) / D, M), L, X, Y);
}

void MABetoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  MInverse<MABeToRGBRaw>(gtMABe, L, X, Y, R, G, B);
}

void RGBtoMXYeSingle(float R, float G, float B, float& L, float& X, float& Y) {
  const double M = Magnitude(R, G, B);
  // The constant 0.01 keeps D above 0 at black, where both differences are 0 as well.
  const double D = 1.15 * (std::sin(0.57735 * kPi * M) + 0.01 + 0.1 * 0.5735 * M);
  Put(57.73502692 * M, Warp(70.0 * Hex1(R, G) / D), Warp(70.0 * Hex2(R, G, B) / D), L, X, Y);
}

void MXYetoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  MInverse<MXYeToRGBRaw>(gtMXYe, L, X, Y, R, G, B);
}

// ---- HSP family ----

void RGBtoHSPnXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  HSPForward(kHSPn, R, G, B, L, X, Y);
}
void HSPnXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  HSPInverse(L, X, Y, gtHSP, false, kPi / 4, THSPSectors::Standard, R, G, B);
}
void RGBtoHSPneXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  HSPForward(kHSPne, R, G, B, L, X, Y);
}
void HSPneXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  HSPExtendedInverse(L, X, Y, false, R, G, B);
}
void RGBtoHSP2XYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  HSPForward(kHSP2, R, G, B, L, X, Y);
}
void HSP2XYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  HSPInverse(L, X, Y, gtHSP, true, kPi / 4, THSPSectors::Standard, R, G, B);
}
void RGBtoHSPeXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  HSPForward(kHSPe, R, G, B, L, X, Y);
}
void HSPeXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  HSPExtendedInverse(L, X, Y, true, R, G, B);
}
void RGBtoHSP3XYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  HSPForward(kHSP3, R, G, B, L, X, Y);
}
void HSP3XYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  // The Squared sectors are the counterpart of THue::Root in kHSP3; Itten below pairs its own
  // sectors and offset the same way.
  HSPInverse(L, X, Y, gtHSP3, true, kPi / 4, THSPSectors::Squared, R, G, B);
}
void RGBtoHSPIttenXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  HSPForward(kHSPItten, R, G, B, L, X, Y);
}
void HSPIttenXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  HSPInverse(L, X, Y, gtHSPItten, true, kIttenOffset, THSPSectors::Itten, R, G, B);
}

// ---- HSP readouts ----

namespace {
// Hue, ratio saturation and luma of decoded RGB (grey: hue 0, saturation 0).
void HueSatLuma(float Ri, float Gi, float Bi, THue kind, double& R, double& G, double& B,
                double& H, double& S, double& Yl) {
  float r = Ri, g = Gi, b = Bi;
  GammaSRGBToLinear3(r, g, b);
  R = r;
  G = g;
  B = b;
  Yl = LumaOf(R, G, B);
  // HueOf must not see a grey, so it is answered here, with the luma already set.
  if (R == G && R == B) {
    H = 0;
    S = 0;
    return;
  }
  H = HueOf(R, G, B, kind);
  S = RatioSaturation(R, G, B);
}

double WrapHue(double H) {
  // Corrects by one turn at most: 1.25 becomes 0.25, but 2.5 becomes 1.5. Both 0 and 1 pass
  // unchanged.
  if (H < 0) H += 1;
  if (H > 1) H -= 1;
  return H;
}
}  // namespace

void RGBtoHSP2Single(float R, float G, float B, float& H, float& S2, float& L) {
  double r, g, b, h, s, yl;
  HueSatLuma(R, G, B, THue::Standard, r, g, b, h, s, yl);
  const double l = LStarOfLuma(yl);
  if (!Finite3(h, s, l)) ReportFaultOnce(gFaultHSP2, "Exception in RGBtoHSP2Single: R: ", r, g, b, false);
  Put(h, s * s, l, H, S2, L);
}

void HSP2toRGBSingle(float H, float S2, float L, float& R, float& G, float& B) {
  // S2 is the squared saturation written by RGBtoHSP2Single. A negative one counts as 0, since its
  // root would not be a number.
  const double m = 1 - std::sqrt(std::max<double>(S2, 0));
  double r, g, b;
  HSPCore(WrapHue(H), m, LumaOfL(L), THSPSectors::Standard, r, g, b);
  PutClampedEncoded(r, g, b, R, G, B);
}

void RGBtoHSP2pSingle(float R, float G, float B, float& H, float& S, float& L) {
  double r, g, b, h, s, yl;
  HueSatLuma(R, G, B, THue::Standard, r, g, b, h, s, yl);
  if (!(r == g && r == b)) {
    // Turns the hue by a sixth, so pure red, 1 from HueOf, becomes 1/6. Greys keep hue 0. Unlike
    // in RGBtoHSP2Single the saturation is not squared.
    h += 1.0 / 6;
    if (h >= 1) h -= 1;  // the red-maximum branch with G <= B: 1/6 - (B - G) / (6 (R - G))
  }
  const double l = LStarOfLuma(yl);
  if (!Finite3(h, s, l)) ReportFaultOnce(gFaultHSP2p, "Exception in RGBtoHSP2pSingle: R: ", r, g, b, false);
  Put(h, s, l, H, S, L);
}

void RGBtoHSP3Single(float R, float G, float B, float& H, float& S2, float& L01) {
  double r, g, b, h, s, yl;
  HueSatLuma(R, G, B, THue::Root, r, g, b, h, s, yl);
  // Lightness is 0..1 here, not 0..100; HSP3toRGBSingle multiplies by 100 again.
  const double l = LStarOfLuma(yl) / 100.0;
  if (!Finite3(h, s, l)) ReportFaultOnce(gFaultHSP2XY, "Exception in RGBtoHSP2XYSingle: R: ", r, g, b, false);
  Put(h, s * s, l, H, S2, L01);
}

void HSP3toRGBSingle(float H, float S2, float L01, float& R, float& G, float& B) {
  const double m = 1 - std::sqrt(std::max<double>(S2, 0));
  double r, g, b;
  HSPCore(WrapHue(H), m, LumaOfL(100.0 * L01), THSPSectors::Squared, r, g, b);
  PutClampedEncoded(r, g, b, R, G, B);
}

void RGBtoSXYePolarSingle(float R, float G, float B, float& hue, float& chroma, float& L) {
  float X, Y;
  RGBtoSXYeSingle(R, G, B, L, X, Y);
  chroma = static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y));
  // This hue counts from the Y axis, which is why the way back uses sin for X and cos for Y.
  // RGBtoModelPolar counts differently, so the two hues cannot be exchanged.
  double h = std::atan2(double(X), double(Y)) / (2 * kPi);
  if (h < 0) h += 1;
  hue = static_cast<float>(h);
}

void SXYePolartoRGBSingle(float hue, float chroma, float L, float& R, float& G, float& B) {
  const double a = 2 * kPi * hue;
  SXYetoRGBSingle(L, static_cast<float>(chroma * std::sin(a)), static_cast<float>(chroma * std::cos(a)),
                  R, G, B);
}

// ---- CMYK, RGBW (no sRGB decoding) ----

void RGBtoCMYKXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  const double mx = std::max({R, G, B});
  // Black has no ratios; equal inks of 1 put it at X = Y = 0 like other greys.
  double c = 1, m = 1, y = 1;
  if (mx > 0) {
    c = 1 - R / mx;
    m = 1 - G / mx;
    y = 1 - B / mx;
  }
  Put(100.0 * mx, 100.0 * kSqrt3Half * (m - c), 100.0 * (y - (c + m) / 2), L, X, Y);
}

void CMYKXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  const double d = X / 100.0 / kSqrt3Half, e = Y / 100.0;
  // The largest channel has ink 0, so one of c, m, y is 0. The first guess is that it is c or m,
  // with d = m - c.
  double m = d, c = 0;
  if (d < 0) {
    m = 0;
    c = -d;
  }
  double y = (c + m) / 2 + e;
  // A negative y shows that y is the ink at 0, so c and m are solved again. For (0.5, 0.2, 1) d =
  // 0.3 and e = -0.65: y would be -0.5, so c = 0.65 - 0.15 = 0.5 and m = 1.3 - 0.5 = 0.8.
  if (y < 0) {
    c = -e - d / 2;
    m = -2 * e - c;
    y = 0;
  }
  const double l = L / 100.0;
  auto nonNegative = [](double v) { return v > 0 ? static_cast<float>(v) : 0.0f; };
  R = nonNegative(l * (1 - c));
  G = nonNegative(l * (1 - m));
  B = nonNegative(l * (1 - y));
}

void RGBtoRGBWXYSingle(float R, float G, float B, float& L, float& X, float& Y) {
  const double w = std::min({R, G, B});
  double r = 0, g = 0, b = 0;
  // w is the white share and r, g, b the rest, scaled to the room above it. At w = 1 no room is
  // left, so they stay 0 and the division is skipped.
  if (w < 1) {
    r = (R - w) / (1 - w);
    g = (G - w) / (1 - w);
    b = (B - w) / (1 - w);
  }
  Put(100.0 * w, 100.0 * kSqrt3Half * (r - g), 100.0 * ((r + g) / 2 - b), L, X, Y);
}

void RGBWXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B) {
  const double d = X / 100.0 / kSqrt3Half, e = Y / 100.0;
  double r = 0, g = -d;
  if (-d < 0) {
    g = 0;
    r = d;
  }
  double b = (r + g) / 2 - e;
  // One of r, g, b is 0, as in the CMYK inverse. If the guess that it is r or g makes b negative,
  // b is the zero one, and r and g follow from r - g = d and (r + g) / 2 = e.
  if (b < 0) {
    b = 0;
    r = e + d / 2;
    g = 2 * e - r;
  }
  const double k = 1 - L / 100.0;
  // Mixes white back in: w = 0.2 and g = 0.5 give 1 - 0.5 * 0.8 = 0.6.
  PutClamped(1 - (1 - r) * k, 1 - (1 - g) * k, 1 - (1 - b) * k, R, G, B);
}

// ---- The current model ----

namespace {
// Rows are looked up by model number, so each row must stand at the index equal to its id. The
// last column is the value ColorModelScale returns.
const TColorModelRecord kModels[kGridColorModelCount] = {
    {gcmLAB, RGBtoLABGridSingle, LABGridtoRGBSingle, 1.24f},
    {gcmLABn, RGBtoLABnSingle, LABntoRGBSingle, 1.24f},
    {gcmLXY, RGBtoLXYSingle, LXYtoRGBSingle, 1.05f},
    {gcmMXY, RGBtoMXYSingle, MXYtoRGBSingle, 1.05f},
    {gcmMABe, RGBtoMABeSingle, MABetoRGBSingle, 1.0f},
    {gcmMXYe, RGBtoMXYeSingle, MXYetoRGBSingle, 1.0f},
    {gcmSXYe, RGBtoSXYeSingle, SXYetoRGBSingle, 1.05f},
    {gcmHSPn, RGBtoHSPnXYSingle, HSPnXYtoRGBSingle, 1.0f},
    {gcmHSPne, RGBtoHSPneXYSingle, HSPneXYtoRGBSingle, 1.0f},
    {gcmHSP, RGBtoHSP2XYSingle, HSP2XYtoRGBSingle, 1.0f},
    {gcmHSPe, RGBtoHSPeXYSingle, HSPeXYtoRGBSingle, 1.0f},
    {gcmHSP3, RGBtoHSP3XYSingle, HSP3XYtoRGBSingle, 1.0f},
    {gcmHSPItten, RGBtoHSPIttenXYSingle, HSPIttenXYtoRGBSingle, 1.0f},
    {gcmYUV, RGBToYUV, YUVToRGB, 1.0f},
    {gcmCMYK, RGBtoCMYKXYSingle, CMYKXYtoRGBSingle, 0.92f},
    {gcmRGBW, RGBtoRGBWXYSingle, RGBWXYtoRGBSingle, 0.92f},
};

// Points into the constant table, so a reference from CurrentColorModel stays valid after a
// switch.
std::atomic<const TColorModelRecord*> gCurrentModel{&kModels[kDefaultGridColorModel]};
}  // namespace

const TColorModelRecord& CurrentColorModel() {
  return *gCurrentModel.load(std::memory_order_acquire);
}

const TColorModelRecord* ColorModelRecordOf(std::uint8_t model) {
  return model < kGridColorModelCount ? &kModels[model] : nullptr;
}

void SelectColorModel(std::uint8_t model) {
  // Bit 7 is dropped before the lookup, so 0x83 selects model 3. A number out of range leaves the
  // current model as it is. ColorModelRecordOf does not mask.
  const unsigned m = static_cast<unsigned>(model) & 0x7F;
  if (m < kGridColorModelCount) gCurrentModel.store(&kModels[m], std::memory_order_release);
}

void RGBToModel(float R, float G, float B, float& L, float& X, float& Y) {
  // The model is read anew on each call. Code that needs forward and inverse from one model while
  // another thread may switch should hold one CurrentColorModel reference.
  CurrentColorModel().RGBToModel(R, G, B, L, X, Y);
}

void ModelToRGB(float L, float X, float Y, float& R, float& G, float& B) {
  CurrentColorModel().ModelToRGB(L, X, Y, R, G, B);
}

float ColorModelScale() { return CurrentColorModel().Scale; }

void RGBtoModelPolar(float R, float G, float B, float& hue, float& chroma, float& lightness) {
  float L, X, Y;
  RGBToModel(R, G, B, L, X, Y);
  lightness = L / 100.0f;
  const double x = X / 100.0, y = Y / 100.0;
  double h = std::atan2(y, x) / (2 * kPi) - 0.125;
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  hue = static_cast<float>(h);
  // The radius is cut at 1, so a point beyond 100 does not return to its place through
  // ModelPolartoRGB. X = Y = 50 gives hue 0 and chroma 0.707.
  chroma = static_cast<float>(std::min(std::sqrt(x * x + y * y), 1.0));
}

void ModelPolartoRGB(float hue, float chroma, float lightness, float& R, float& G, float& B) {
  const double a = 2 * kPi * hue + kPi / 4;
  ModelToRGB(lightness * 100.0f, static_cast<float>(chroma * 100.0 * std::cos(a)),
             static_cast<float>(chroma * 100.0 * std::sin(a)), R, G, B);
}

void RGBtoModelWithContrast(float R, float G, float B, float contrast, float& L, float& X, float& Y) {
  // The contrast is taken out before the forward and put back after the inverse in
  // ModelToRGBWithContrast; both must use the same factor 5.
  if (contrast != 0) ContrastSigmoidReverseRGB(R, G, B, contrast * 5);
  RGBToModel(R, G, B, L, X, Y);
}

void ModelToRGBWithContrast(float L, float X, float Y, float contrast, float& R, float& G, float& B) {
  ModelToRGB(L, X, Y, R, G, B);
  if (contrast != 0) ContrastSigmoidRGB(R, G, B, contrast * 5);
}

}  // namespace chromlet
