// Colour differences, Lab back to pixels, soft clip, sigmoid contrast, the linear-light
// conversions of 16-bit images and the master curve split.
#include "colour/RGBLabXYZ.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "core/LogGamma.h"
#include "colour/RGBLabXYZ_internal.h"
#include "core/DebugShowMessage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using namespace colour_internal;

namespace {

// Measures colour differences, turns Lab into pixels and reshapes tones. The difference functions
// bring both colours to Lab and pass the result through Checked, which replaces a non-finite value
// by 0. TSoftClip works out its curve once in the constructor, and Apply then scales the three
// channels together. The RGB contrast functions apply a sigmoid and its reverse per channel, but
// hold mean and spread so that greys stay put. The image conversions run a per-channel function
// over 16-bit pixels, and the curve split separates a master value from the channels.
constexpr double kPi = 3.14159265358979323846;
constexpr double k25Pow7 = 6103515625.0;

struct Lab {
  double L, a, b;
};

// The pixel stores blue first, hence the order B, G, R.
Lab LabOf(cmsHTRANSFORM transform, float R, float G, float B) {
  const TBGRAPixel128 p{B, G, R, 0};
  float L, a, b;
  RGBSingleToLABCMS(p, transform, L, a, b);
  return {L, a, b};
}

double CIE94(const Lab& c1, const Lab& c2) {
  const double dL = c1.L - c2.L, da = c1.a - c2.a, db = c1.b - c2.b;
  const double C1 = std::sqrt(c1.a * c1.a + c1.b * c1.b), C2 = std::sqrt(c2.a * c2.a + c2.b * c2.b);
  const double dC = C1 - C2;
  // Only the first colour's chroma sets the weights, so c1 acts as the reference and swapping the
  // colours can change the result.
  const double SC = 1 + 0.045 * C1, SH = 1 + 0.015 * C1;
  // The hue part is what remains of the a, b distance once the chroma part is removed. Rounding
  // can push it just below 0, which the test before the root catches.
  const double dH2 = da * da + db * db - dC * dC;
  const double sum = dL * dL + dC * dC / (SC * SC) + dH2 / (SH * SH);
  return sum < 0 ? 0 : std::sqrt(sum);
}

// A fault shows the routine's box and gives 0. The box is the thread-safe one: the LUT
// comparison and the chart tool call these off the main thread as well.
float Checked(double v, const char* text) {
  // The 0 returned on a fault looks the same as a perfect match to the caller; only the message
  // tells them apart.
  if (std::isfinite(v)) return static_cast<float>(v);
  ShowMessageThreadSafe(text);
  return 0;
}

double Mean3(double r, double g, double b) { return (r + g + b) / 3; }

double Spread(double r, double g, double b) {
  const double m = Mean3(r, g, b);
  return std::sqrt((r - m) * (r - m) + (g - m) * (g - m) + (b - m) * (b - m));
}

void ScaleSpread(double& r, double& g, double& b, double factor) {
  // Moves the channels towards or away from their mean, which stays the same: (0.2, 0.5, 0.8) with
  // factor 0.5 gives (0.35, 0.5, 0.65).
  const double m = Mean3(r, g, b);
  r = m + (r - m) * factor;
  g = m + (g - m) * factor;
  b = m + (b - m) * factor;
}

// Gives (r, g, b) the spread of the reference colour around its own mean.
void RestoreSpread(double& r, double& g, double& b, double refSpread) {
  double d2 = Spread(r, g, b);
  // The floor avoids a division by 0 for greys, whose channels then stay equal.
  if (d2 < 0.0001) d2 = 0.0001;
  ScaleSpread(r, g, b, refSpread / d2);
}

std::atomic<bool> gSigmoidFaultShown{false}, gSoftClipFaultShown{false};

}  // namespace

float RGBCalcDeltaE76CMS(cmsHTRANSFORM transform, float R1, float G1, float B1, float R2, float G2,
                         float B2) {
  const Lab c1 = LabOf(transform, R1, G1, B1), c2 = LabOf(transform, R2, G2, B2);
  const double dL = c1.L - c2.L, da = c1.a - c2.a, db = c1.b - c2.b;
  return Checked(std::sqrt(dL * dL + da * da + db * db), "Exception in RGBCalcDeltaE76CMS");
}

float RGBCalcDeltaE94CMS(cmsHTRANSFORM transform, float R1, float G1, float B1, float R2, float G2,
                         float B2) {
  return Checked(CIE94(LabOf(transform, R1, G1, B1), LabOf(transform, R2, G2, B2)),
                 "Exception in RGBCalcDeltaE94CMS");
}

float RGBCalcDeltaE2000CMS(cmsHTRANSFORM transform, float R1, float G1, float B1, float R2,
                           float G2, float B2) {
  const Lab c1 = LabOf(transform, R1, G1, B1), c2 = LabOf(transform, R2, G2, B2);
  const double C1 = std::sqrt(c1.a * c1.a + c1.b * c1.b), C2 = std::sqrt(c2.a * c2.a + c2.b * c2.b);
  const double Cm = (C1 + C2) / 2, Cm7 = std::pow(Cm, 7);
  // CIEDE2000 stretches the a axis for weak colours: Gf is 0.5 at chroma 0 and tends to 0 for
  // strong ones. Chroma and hue are then taken from the stretched a.
  const double Gf = 0.5 * (1 - std::sqrt(Cm7 / (Cm7 + k25Pow7)));
  const double a1 = (1 + Gf) * c1.a, a2 = (1 + Gf) * c2.a;
  const double C1p = std::sqrt(a1 * a1 + c1.b * c1.b), C2p = std::sqrt(a2 * a2 + c2.b * c2.b);
  auto hueOf = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a);
    return h < 0 ? h + 2 * kPi : h;
  };
  const double h1 = hueOf(c1.b, a1), h2 = hueOf(c2.b, a2);
  const double dLp = c2.L - c1.L, dCp = C2p - C1p;
  const double CC = C1p * C2p;
  double dhp = 0;
  // A colour without chroma has no hue, so the difference stays 0. Otherwise the shorter way round
  // is taken: 350 to 20 degrees gives -330 + 360 = 30.
  if (CC != 0) {
    dhp = h2 - h1;
    if (dhp < -kPi) dhp += 2 * kPi;
    else if (dhp > kPi) dhp -= 2 * kPi;
  }
  const double dHp = 2 * std::sqrt(CC) * std::sin(dhp / 2);
  const double Lm = (c1.L + c2.L) / 2, Cmp = (C1p + C2p) / 2, W = h1 + h2;
  // With one colour grey its hue counts as 0, so the sum W is simply the other's hue and must not
  // be halved.
  double hm = W;
  if (CC != 0) {
    // Hues more than half a turn apart are averaged across 0: for 350 and 20 degrees W is 370, and
    // (370 - 360) / 2 = 5.
    if (std::fabs(h1 - h2) <= kPi) hm = W / 2;
    else if (W < 2 * kPi) hm = (W + 2 * kPi) / 2;
    else hm = (W - 2 * kPi) / 2;
  }
  const double T = 1 - 0.17 * std::cos(hm - 0.5235987755982988731) + 0.24 * std::cos(2 * hm) +
                   0.32 * std::cos(3 * hm + 0.10471975511965977462) -
                   0.2 * std::cos(4 * hm - 1.0995574287564276334);
  const double q = (hm - 4.7996554429844063366) / 0.43633231299858239423;
  const double dTheta = 0.5235987755982988731 * std::exp(-q * q);
  const double Cmp7 = std::pow(Cmp, 7);
  const double RC = 2 * std::sqrt(Cmp7 / (Cmp7 + k25Pow7));
  // RT couples the chroma and hue differences. dTheta fades quickly away from a mean hue of 275
  // degrees, so it acts on blues.
  const double RT = -std::sin(2 * dTheta) * RC;
  const double l50 = (Lm - 50) * (Lm - 50);
  const double SL = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double SC = 1 + 0.045 * Cmp, SH = 1 + 0.015 * Cmp * T;
  const double tl = dLp / SL, tc = dCp / SC, th = dHp / SH;
  // The routine's report names the CIE94 sibling; kept as it is, log readers may match it.
  return Checked(std::sqrt(tl * tl + tc * tc + th * th + RT * tc * th),
                 "Exception in RGBCalcDeltaE94CMS");
}

float RGBCalcDeltaE94(float R1, float G1, float B1, float R2, float G2, float B2) {
  // Both colours are rounded to 8 bits per channel before the Lab step, so differences below one
  // step are lost.
  auto pack = [](float r, float g, float b) {
    return (std::uint32_t(RoundToByte(255.0 * Clamp01(r))) << 16) |
           (std::uint32_t(RoundToByte(255.0 * Clamp01(g))) << 8) | RoundToByte(255.0 * Clamp01(b));
  };
  auto decode = [](std::uint32_t lab8) {
    // Lab is packed with L in the lowest byte, then a, then b. L byte 255 reads as 100; a and b
    // are centred on 128, and byte 255 reads as 100.
    return Lab{(lab8 & 0xFF) / 2.55, (double((lab8 >> 8) & 0xFF) - 128) * 100 / 127,
               (double((lab8 >> 16) & 0xFF) - 128) * 100 / 127};
  };
  return Checked(CIE94(decode(BGRAtoLAB8(pack(R1, G1, B1))), decode(BGRAtoLAB8(pack(R2, G2, B2)))),
                 "Exception in RGBCalcDeltaE94");
}

std::uint32_t LABCMSSingletoBGRA(cmsHTRANSFORM transform, float L, float a, float b) {
  if (transform) {
    // The transform must take float Lab and write four bytes, blue first. The alpha byte is
    // whatever it leaves in out[3], which starts at 0; the branch without a transform sets 255.
    const float in[4] = {L, a, b, 0};
    std::uint8_t out[4] = {0, 0, 0, 0};
    cmsDoTransform(transform, in, out, 1);
    return std::uint32_t(out[0]) | (std::uint32_t(out[1]) << 8) | (std::uint32_t(out[2]) << 16) |
           (std::uint32_t(out[3]) << 24);
  }
  float R, G, B;
  LABtoRGBSingle(L, a, b, R, G, B);
  return 0xFF000000u | (std::uint32_t(RoundToByte(255.0 * R)) << 16) |
         (std::uint32_t(RoundToByte(255.0 * G)) << 8) | RoundToByte(255.0 * B);
}

void LABCMSSingletoBGRA128(cmsHTRANSFORM transform, TBGRAPixel128& pixel, float L, float a, float b) {
  if (transform) {
    const float in[4] = {L, a, b, 0};
    // Here the transform must write three floats in the order R, G, B. They are stored without a
    // limit.
    float out[3] = {0, 0, 0};
    cmsDoTransform(transform, in, out, 1);
    pixel.R = out[0];
    pixel.G = out[1];
    pixel.B = out[2];
    pixel.A = 0;
    return;
  }
  LABtoRGBSingle(L, a, b, pixel.R, pixel.G, pixel.B);
  pixel.A = 255.0f;
}

TSoftClip::TSoftClip(float mix, float knee, float limitR, float limitG, float limitB)
    : mix_(mix), limitR_(limitR), limitG_(limitG), limitB_(limitB) {
  // A knee up to 1 sets the threshold T = 1 - knee; a larger one leaves T at 0 and goes into S.
  // Knee 0.3 gives T = 0.7, S = 0; knee 1.4 gives T = 0, S = 0.4.
  double T = 1.0 - knee, S = 0;
  if (T < 0) {
    S = std::min(-T, 1.0);
    T = 0;
  }
  t_ = T;
  s_ = S;
  const double A = (double(limitR) + limitG + limitB) / 3, Amax = std::min(A, 1.0);
  // Keeps Amax - T above 0, as it is the divisor of k_. t_ keeps the unshifted threshold for the
  // test in Apply.
  if (Amax <= T) T = Amax - 0.001;
  // A1 and A2 are the V1 and V2 of Apply at V = A. atanA_ is built from them, so an input at the
  // mean limit comes out at amax_. The formulas in both places must stay the same.
  const double A1 = (1 - T) * std::log(1 + A) + T * A;
  const double A2 = S * std::log(1 + A1) + (1 - S) * A1;
  amax_ = Amax;
  tHigh_ = T;
  a2_ = A2;
  k_ = std::atan(A2 - T) / (Amax - T);
  atanA_ = std::atan(k_ * (A2 - T));
  // This is V1 at V = t_. Below the threshold Apply uses the straight line from 0 to it: for t_ =
  // 0.7 it is 0.649, a slope of about 0.93.
  lowFactor_ = (1 - t_) * std::log(1 + t_) + t_ * t_;
}

void TSoftClip::Apply(float& R, float& G, float& B) const {
  auto cut = [](double v, double limit) {
    v = std::min(v, limit);
    return v > 0 ? v : 0.0;  // negatives and not-a-number become 0
  };
  const float mix = mix_;
  double r = cut(R, limitR_), g = cut(G, limitG_), b = cut(B, limitB_);
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double mx = std::max({r, g, b});
  // The curve works on one value between luma (mix 0) and the largest channel (mix 1). All
  // channels then get the same ratio, which keeps their proportions.
  const double V = mix * mx + (1 - mix) * luma;
  const double S = s_;
  double Vn;
  if (V > t_) {
    const double T = tHigh_;
    const double V1 = (1 - T) * std::log(1 + V) + T * V;
    const double V2 = S * std::log(1 + V1) + (1 - S) * V1;
    Vn = T + (amax_ - T) * std::atan(k_ * (V2 - T)) / atanA_;
  } else if (t_ > 0) {
    Vn = V * lowFactor_ / t_;
  } else {
    Vn = V;
  }
  const double ratio = V > 0 ? Vn / V : 1.0;
  double nr = r * ratio, ng = g * ratio, nb = b * ratio;
  const double mx2 = std::max({nr, ng, nb}), luma2 = 0.2126 * nr + 0.7152 * ng + 0.0722 * nb;
  if (mx2 > 1 && luma2 > 0 && mx2 > luma2) {
    // Picks t so that the largest channel lands on 1 while luma stays: mx2 = 1.2 and luma2 = 0.7
    // give t = 0.4, and 0.6 * 1.2 + 0.4 * 0.7 = 1.
    const double t = (1 - mx2) / (luma2 - mx2);
    nr = (1 - t) * nr + t * luma2;
    ng = (1 - t) * ng + t * luma2;
    nb = (1 - t) * nb + t * luma2;
  }
  if (!(std::isfinite(nr) && std::isfinite(ng) && std::isfinite(nb))) {
    // Runs per LUT node: one report per run, the channels keep the values reached.
    if (!gSoftClipFaultShown.exchange(true)) ShowMessageThreadSafe("Exception in SoftClip3");
    R = static_cast<float>(r);
    G = static_cast<float>(g);
    B = static_cast<float>(b);
    return;
  }
  R = static_cast<float>(nr);
  G = static_cast<float>(ng);
  B = static_cast<float>(nb);
}

void SoftClip3(float& R, float& G, float& B, float mix, float knee, float limitR, float limitG,
               float limitB) {
  // Builds the whole curve for one colour. For many pixels with the same settings keep one
  // TSoftClip and call Apply.
  TSoftClip(mix, knee, limitR, limitG, limitB).Apply(R, G, B);
}

float ContrastSigmoid(float value, float strength) {
  // Values at or below 0 pass unchanged, and so does everything at a tiny or negative strength,
  // where n would reach 0.
  if (strength < 0.0001f || value <= 0) return value;
  const double k = strength;
  const double s = 1 / (1 + std::exp(-k * (2.0 * value - 1)));
  // n is the sigmoid's rise over 0..1, so 0, 0.5 and 1 map to themselves. With strength 5, 0.75
  // becomes 0.424 / 0.987 + 0.5 = 0.93.
  const double n = 2 / (1 + std::exp(-k)) - 1;
  return static_cast<float>((s - 0.5) / n + 0.5);
}

float ContrastSigmoidReverse(float value, float strength) {
  if (strength < 0.0001f || value <= 0) return value;
  const double k = strength;
  const double s = (2 / (1 + std::exp(-k)) - 1) * (value - 0.5) + 0.5;
  double t;
  // The ends are set by hand, since 1 / s - 1 has no usable logarithm for s at 0 or from 1
  // upwards.
  if (s <= 1e-9) t = -1;
  else if (s >= 1) t = 1;
  else t = -std::log(1 / s - 1) / k;
  const double res = 0.5 * t + 0.5;
  if (!std::isfinite(res) && !gSigmoidFaultShown.exchange(true))
    ShowMessageThreadSafe("Exception in ContrastSigmoidReverse, Res=" + FloatToStrDec1(static_cast<float>(res)));
  return static_cast<float>(res);
}

void ContrastSigmoidRGB(float& R, float& G, float& B, float strength) {
  if (strength == 0) return;
  double r = R, g = G, b = B;
  ScaleSpread(r, g, b, 0.5);
  const double m = Mean3(r, g, b);
  // Moves the mean to the place the sigmoid maps back to m. A grey within 0..1 therefore comes out
  // as it went in, apart from rounding.
  const double shift = ContrastSigmoidReverse(static_cast<float>(m), strength) - m;
  r += shift;
  g += shift;
  b += shift;
  const double refSpread = Spread(r, g, b);
  r = ContrastSigmoid(static_cast<float>(r), strength);
  g = ContrastSigmoid(static_cast<float>(g), strength);
  b = ContrastSigmoid(static_cast<float>(b), strength);
  // The sigmoid also changes how far the channels lie apart. The old spread is put back, then the
  // halving from the start is undone.
  RestoreSpread(r, g, b, refSpread);
  ScaleSpread(r, g, b, 2);
  R = static_cast<float>(r);
  G = static_cast<float>(g);
  B = static_cast<float>(b);
}

void ContrastSigmoidReverseRGB(float& R, float& G, float& B, float strength) {
  double r = R, g = G, b = B;
  ScaleSpread(r, g, b, 0.5);
  // Takes the steps of ContrastSigmoidRGB in the opposite order: reverse curve first, mean shift
  // last. The shift adds the same to each channel and so leaves the restored spread alone.
  const double refSpread = Spread(r, g, b);
  r = ContrastSigmoidReverse(static_cast<float>(r), strength);
  g = ContrastSigmoidReverse(static_cast<float>(g), strength);
  b = ContrastSigmoidReverse(static_cast<float>(b), strength);
  RestoreSpread(r, g, b, refSpread);
  const double m = Mean3(r, g, b);
  const double shift = ContrastSigmoid(static_cast<float>(m), strength) - m;
  r += shift;
  g += shift;
  b += shift;
  ScaleSpread(r, g, b, 2);
  R = static_cast<float>(r);
  G = static_cast<float>(g);
  B = static_cast<float>(b);
}

namespace {
// Converts R, G, B of every pixel by f (0..1 in, 0..1 nominal out); stops at the first value
// that is not a number, leaving the pixels before it converted.
template <typename F>
void ConvertImage64(TImage64& image, F f, const char* text) {
  if (!image.Data || image.Size <= 0) return;
  for (int32_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    const double r = f(p.R / 65535.0), g = f(p.G / 65535.0), b = f(p.B / 65535.0);
    // The test comes before the first write, so the failing pixel keeps all its old channels.
    if (std::isnan(r) || std::isnan(g) || std::isnan(b)) {
      ShowMessageThreadSafe(text);
      return;
    }
    p.R = RoundToWord(r * 65535);
    p.G = RoundToWord(g * 65535);
    p.B = RoundToWord(b * 65535);
  }
}
}  // namespace

void Image64ConvertLinearToLogC(TImage64& image, float exposure) {
  ConvertImage64(
      image,
      [exposure](double v) {
        const double a = exposure * v;
        const double t = 5.367655 * a + 0.092809;
        // The straight part holds up to a of about 0.0106, the logarithm above it. Black gives
        // 0.092809, so a black word becomes 6082, not 0.
        return t <= 0.1496582 ? t : 0.2471896 * std::log10(5.555556 * a + 0.052272) + 0.385537;
      },
      "Exception in Image64ConvertLinearToLogC");
}

void Image64ConvertLinearToSRGB(TImage64& image) {
  // The report names the LogC sibling; kept as it is, log readers may match it.
  ConvertImage64(
      image,
      [](double a) {
        return a < 0.0031308049535603713 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
      },
      "Exception in Image64ConvertLinearToLogC");
}

void CurvesMasterModeSplit(float R, float G, float B, int mode, float& partR, float& partG,
                           float& partB, float& master) {
  partR = R;
  partG = G;
  partB = B;
  switch (mode) {
    case 1:
      // Master is the luma weighted in linear light and encoded again with the same exponent 2.4.
      // The parts remain R, G, B.
      master = LinearToGammaPower(0.299f * GammaPowerToLinear(R, 2.4f) +
                                      0.587f * GammaPowerToLinear(G, 2.4f) +
                                      0.114f * GammaPowerToLinear(B, 2.4f),
                                  2.4f);
      break;
    case 3:
    case 4: {
      double m = std::max({R, G, B});
      // Raises the master: a maximum of 0.5 becomes 0.75. For 0..1 it does not drop below the
      // maximum, so the parts stay at 1 or less.
      if (mode == 4) m = 1 - (1 - m) * (1 - m);
      master = static_cast<float>(m);
      if (m > 0) {
        // This equals R / m, so part times master gives the channel back.
        partR = static_cast<float>(1 - (m - R) / m);
        partG = static_cast<float>(1 - (m - G) / m);
        partB = static_cast<float>(1 - (m - B) / m);
      } else {
        // With master 0 parts of 1 still multiply back to black, and the division by 0 is avoided.
        partR = partG = partB = 1;
      }
      break;
    }
    case 5:
    case 6: {
      double m = std::min({R, G, B});
      // Lowers the master: a minimum of 0.5 becomes 0.25. Here part plus master gives the channel,
      // and for 0..1 the parts do not go below 0.
      if (mode == 6) m = m * m;
      master = static_cast<float>(m);
      partR = static_cast<float>(R - m);
      partG = static_cast<float>(G - m);
      partB = static_cast<float>(B - m);
      break;
    }
    default:
      // Modes without a case of their own, such as 0 and 2, take the plain mean and leave the
      // parts equal to the input.
      master = (R + G + B) / 3;
      break;
  }
}

}  // namespace chromlet
