/*
 * Turns a colour, or a pair of colours, into a short readout in the notation chosen by a kind
 * number. For packed colours ValuesOf computes three unrounded values, and the formatters scale,
 * round and label them; CMYK has four values and is computed in the formatters instead. The TColor
 * variants swap red and blue and pass the work on. FormatColorTextSingle and FormatColorText do
 * their own conversions and know fewer kinds. A kind that a formatter does not handle leaves the
 * caller's text unchanged, so old text can remain there.
 */
#include "colour/ImagesStrings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/LogGamma.h"
#include "colour/RGBLabXYZ.h"
#include "core/ImagesColorModels.h"
#include "core/MiscPortable.h"

namespace chromlet {

namespace {

constexpr double kPi = 3.14159265358979323846;
const std::string kTab = "\t";

// Halves to even; not-a-number gives 0 and the int range bounds the result.
int32_t Round(double v) {
  if (!(v == v)) return 0;
  // The limits are tested before the cast, because converting a double outside the int range is
  // undefined.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(v));
}

// The helpers from here to SD2 share one signature, so CMYKText can take one as a parameter. The
// first three round to a whole number through Round; the others narrow to float and leave the
// rounding to the decimal formatters.
std::string P3(double v) { return IntToStrPadded3(Round(v)); }
std::string S(double v) { return IntToStrSigned(Round(v)); }
std::string I(double v) { return std::to_string(Round(v)); }
std::string D1(double v) { return FloatToStrDec1(static_cast<float>(v)); }
std::string SD1(double v) { return FloatToStrSignedDec1(static_cast<float>(v)); }
std::string D2(double v) { return FloatToStrDec2(static_cast<float>(v)); }
std::string SD2(double v) { return FloatToStrSignedDec2(static_cast<float>(v)); }

// Exchanges the lowest and third bytes and clears the top one: 0x123456 becomes 0x563412.
std::uint32_t SwapRedBlue(std::uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

struct Bytes {
  int R, G, B;
  float r() const { return R / 255.0f; }
  float g() const { return G / 255.0f; }
  float b() const { return B / 255.0f; }
};
// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
Bytes BytesOf(std::uint32_t bgra) { return {int((bgra >> 16) & 0xFF), int((bgra >> 8) & 0xFF), int(bgra & 0xFF)}; }

struct Triple {
  double a = 0, b = 0, c = 0;
};

// The three values a kind shows for one colour, before rounding (kinds 0..14).
Triple ValuesOf(std::uint32_t bgra, TColorTextKind kind, cmsHTRANSFORM transform, float gamma) {
  const Bytes p = BytesOf(bgra);
  Triple t;
  float x, y, z;
  switch (kind) {
    case 0: t = {double(p.R), double(p.G), double(p.B)}; break;
    // Dividing by 2.55 maps 255 to 100 percent.
    case 1: t = {p.R / 2.55, p.G / 2.55, p.B / 2.55}; break;
    case 2: t = {GammaPowerToLinear(p.r(), gamma), GammaPowerToLinear(p.g(), gamma), GammaPowerToLinear(p.b(), gamma)}; break;
    case 3: RGBToHSV(p.r(), p.g(), p.b(), x, y, z); t = {x, y, z}; break;
    case 4: RGBToHSL(p.r(), p.g(), p.b(), x, y, z); t = {x, y, z}; break;
    case 5: RGBtoHSP3Single(p.r(), p.g(), p.b(), x, y, z); t = {x, y, z}; break;
    // Both kinds start from the same Lab values; for kind 7 the formatters derive chroma and hue
    // from them with ChromaHue.
    case 6:
    case 7: BGRAtoLABSingleCMS(bgra, transform, x, y, z); t = {x, y, z}; break;
    case 8: RGBtoMABeSingle(p.r(), p.g(), p.b(), x, y, z); t = {x, y, z}; break;
    case 9: RGBtoMXYeSingle(p.r(), p.g(), p.b(), x, y, z); t = {x, y, z}; break;
    case 10: RGBtoSXYeSingle(p.r(), p.g(), p.b(), x, y, z); t = {x, y, z}; break;
    case 11: ColorToXYZCMS(bgra, transform, x, y, z); t = {x, y, z}; break;
    case 12: ColorToxyYCMS(bgra, transform, x, y, z); t = {x, y, z}; break;
    case 13: RGBToYUV(p.r(), p.g(), p.b(), x, y, z); t = {x, y, z}; break;
    // Kind 14 ends here with three zeros, which its formatter cases do not use.
    default: break;
  }
  return t;
}

// Chroma and hue in degrees (0..360) of a Lab triple (L on 0..255).
void ChromaHue(const Triple& lab, double& ch, double& h) {
  ch = std::sqrt(lab.b * lab.b + lab.c * lab.c);
  h = std::atan2(lab.c, lab.b) * 180.0 / kPi;
  // atan2 gives -180 to 180, so a hue of -90 is shown as 270. A neutral colour, with both
  // components 0, gets hue 0.
  if (h < 0) h += 360;
}

std::string CMYKText(double c, double m, double y, double k, std::string (*num)(double)) {
  return "C: " + num(100 * c) + "  M: " + num(100 * m) + "  Y: " + num(100 * y) + "  K: " + num(100 * k);
}

// Brings a hue difference to the shorter way round the circle; half is half a turn in the caller's
// unit, 180 or 0.5. Hues 350 and 10 differ by 340, which becomes -20. One correction is enough
// because two hues within one turn differ by at most a full turn.
double WrapHalf(double d, double half) {
  if (d > half) d -= 2 * half;
  if (d < -half) d += 2 * half;
  return d;
}

}  // namespace

void RGBtoCMYKSingle(float R, float G, float B, float& C, float& M, float& Y, float& K) {
  K = 1 - std::max({R, G, B});
  // Black has K = 1 and would divide by zero below, so its C, M and Y are set to 0. For R, G, B =
  // 0.5, 0.25, 0 the result is K = 0.5, C = 0, M = 0.5 and Y = 1.
  if (K >= 1) {
    C = M = Y = 0;
    return;
  }
  C = (1 - R - K) / (1 - K);
  M = (1 - G - K) / (1 - K);
  Y = (1 - B - K) / (1 - K);
}

void FormatColorTextBGRA(std::uint32_t colour, TColorTextKind kind, cmsHTRANSFORM transform,
                         float gamma, std::string& text) {
  // Higher kinds return before any conversion, with text unchanged.
  if (kind > 14) return;
  const Triple v = ValuesOf(colour, kind, transform, gamma);
  switch (kind) {
    case 0: text = "R: " + P3(v.a) + kTab + "G: " + P3(v.b) + kTab + "B: " + P3(v.c); break;
    case 1: text = "R:" + P3(v.a) + "%" + kTab + "G:" + P3(v.b) + "%" + kTab + "B:" + P3(v.c) + "%"; break;
    case 2: text = "LR:" + D2(v.a) + kTab + "LG:" + D2(v.b) + kTab + "LB:" + D2(v.c); break;
    case 3: text = "H: " + P3(v.a) + kTab + "S: " + P3(100 * v.b) + "%" + kTab + "V: " + P3(100 * v.c) + "%"; break;
    // The hue is a fraction of a turn here, hence the factor 360 that the HSV case above does
    // without.
    case 4: text = "H: " + P3(360 * v.a) + kTab + "S: " + P3(100 * v.b) + "%" + kTab + "L: " + P3(100 * v.c) + "%"; break;
    case 5: text = "H: " + P3(360 * v.a) + kTab + "S: " + P3(100 * v.b) + "%" + kTab + "P: " + P3(100 * v.c) + "%"; break;
    case 6: {
      // Magnitudes below 10 get one decimal, since small shifts near neutral matter more there;
      // larger ones are shown as whole numbers.
      const std::string a = std::fabs(v.b) >= 10 ? P3(v.b) : D1(v.b);
      const std::string b = std::fabs(v.c) >= 10 ? P3(v.c) : D1(Round(v.c));
      text = "L: " + D1(100 * v.a / 255) + kTab + "A: " + a + kTab + "B: " + b;
      break;
    }
    case 7: {
      double ch, h;
      ChromaHue(v, ch, h);
      text = "L: " + P3(100 * v.a / 255) + kTab + "c: " + (ch >= 10 ? P3(ch) : D1(ch)) + kTab + "h: " + D1(h);
      break;
    }
    case 8: text = "M: " + P3(v.a) + kTab + "A: " + P3(v.b) + kTab + "B: " + P3(v.c); break;
    case 9: text = "M: " + P3(v.a) + kTab + "X: " + P3(v.b) + kTab + "Y: " + P3(v.c); break;
    case 10: text = "S: " + P3(v.a) + kTab + "X: " + P3(v.b) + kTab + "Y: " + P3(v.c); break;
    case 11: text = "X: " + D2(v.a) + kTab + "Y: " + D2(v.b) + kTab + "Z: " + D2(v.c); break;
    case 12: text = "x: " + D2(v.a) + kTab + "y: " + D2(v.b) + kTab + "Y: " + D2(v.c); break;
    case 13: text = "Y: " + D1(v.a) + kTab + "U: " + D1(v.b) + kTab + "V: " + D1(v.c); break;
    case 14: {
      // CMYK needs four values, more than a Triple holds, so it is computed from the bytes here.
      const Bytes p = BytesOf(colour);
      float c, m, y, k;
      RGBtoCMYKSingle(p.r(), p.g(), p.b(), c, m, y, k);
      text = CMYKText(c, m, y, k, I);
      break;
    }
  }
}

void FormatColorTextTColor(std::uint32_t colour, TColorTextKind kind, cmsHTRANSFORM transform,
                           float gamma, std::string& text) {
  // After the swap the top byte is zero, whatever the caller passed in it.
  FormatColorTextBGRA(SwapRedBlue(colour), kind, transform, gamma, text);
}

void FormatColorDeltaText(std::uint32_t colour1, std::uint32_t colour2, TColorTextKind kind,
                          cmsHTRANSFORM transform, float gamma, std::string& text) {
  if (kind > 14) return;
  const Triple v1 = ValuesOf(colour1, kind, transform, gamma), v2 = ValuesOf(colour2, kind, transform, gamma);
  // First colour minus second, taken before rounding, so a result can differ from that of
  // subtracting two displayed values. In kind 1 the bytes 129 and 128 show as 51% and 50%, yet
  // their difference of 0.39 shows as 0.
  const double da = v1.a - v2.a, db = v1.b - v2.b, dc = v1.c - v2.c;
  switch (kind) {
    case 0: text = "R: " + S(da) + kTab + "G: " + S(db) + kTab + "B: " + S(dc); break;
    case 1: text = "R:" + S(da) + "%" + kTab + "G:" + S(db) + "%" + kTab + "B:" + S(dc) + "%"; break;
    case 2: text = "LR:" + SD2(v1.a) + kTab + "LG:" + SD2(v1.b) + kTab + "LB:" + SD2(v1.c); break;
    case 3:
      // Only the hue is cyclic and needs WrapHalf; saturation and value are plain differences of
      // fractions, shown in percent.
      text = "H: " + S(WrapHalf(da, 180)) + kTab + "S: " + S(100 * db) + "%" + kTab + "V: " + S(100 * dc) + "%";
      break;
    case 4:
      // The hue is wrapped as a fraction of a turn and scaled afterwards: 0.95 against 0.05 gives
      // 0.9, then -0.1, shown as -36.
      text = "H: " + S(360 * WrapHalf(da, 0.5)) + kTab + "S: " + S(100 * db) + "%" + kTab + "L: " + S(100 * dc) + "%";
      break;
    case 5:
      text = "H: " + S(360 * WrapHalf(da, 0.5)) + kTab + "S: " + S(100 * db) + "%" + kTab + "P: " + S(100 * dc) + "%";
      break;
    case 6: {
      const std::string a = std::fabs(db) >= 10 ? S(db) : SD1(db);
      const std::string b = std::fabs(dc) >= 10 ? S(dc) : SD1(Round(dc));
      // A lightness difference of 51 on the 0 to 255 scale shows as 20.
      text = "L: " + S(100 * da / 255) + kTab + "A: " + a + kTab + "B: " + b;
      break;
    }
    case 7: {
      double ch1, h1, ch2, h2;
      ChromaHue(v1, ch1, h1);
      ChromaHue(v2, ch2, h2);
      // Chroma is a plain difference, but the hues are angles, so theirs takes the shorter way
      // round.
      const double dch = ch1 - ch2, dh = WrapHalf(h1 - h2, 180);
      text = "L: " + P3(100 * v1.a / 255) + kTab + "c: " + (std::fabs(dch) >= 10 ? S(dch) : SD1(dch)) + kTab +
             "h: " + SD1(dh);
      break;
    }
    case 8: text = "M: " + S(da) + kTab + "A: " + S(db) + kTab + "B: " + S(dc); break;
    case 9: text = "M: " + S(da) + kTab + "X: " + S(db) + kTab + "Y: " + S(dc); break;
    case 10: text = "S: " + P3(da) + kTab + "X: " + P3(db) + kTab + "Y: " + P3(dc); break;
    case 11: text = "X: " + D2(da) + kTab + "Y: " + D2(db) + kTab + "Z: " + D2(dc); break;
    case 12: text = "x: " + D2(da) + kTab + "y: " + D2(db) + kTab + "Y: " + D2(dc); break;
    case 13: text = "Y: " + SD1(da) + kTab + "U: " + SD1(db) + kTab + "V: " + SD1(dc); break;
    case 14: {
      const Bytes p = BytesOf(colour1), q = BytesOf(colour2);
      float c1, m1, y1, k1, c2, m2, y2, k2;
      RGBtoCMYKSingle(p.r(), p.g(), p.b(), c1, m1, y1, k1);
      RGBtoCMYKSingle(q.r(), q.g(), q.b(), c2, m2, y2, k2);
      // Black has no C, M or Y, so white against black differs only in K, by -100. The subtraction
      // is done in double and rounded once, inside CMYKText.
      text = CMYKText(double(c1) - c2, double(m1) - m2, double(y1) - y2, double(k1) - k2, S);
      break;
    }
  }
}

void FormatColorDeltaTextTColor(std::uint32_t colour1, std::uint32_t colour2, TColorTextKind kind,
                                cmsHTRANSFORM transform, float gamma, std::string& text) {
  FormatColorDeltaText(SwapRedBlue(colour1), SwapRedBlue(colour2), kind, transform, gamma, text);
}

// For colours already held as floats, where 1 is full scale. Apart from kind 6 nothing is clamped
// here: in kind 0 a red of 1.2 shows as 306. Kinds 4, 7 and those above 10 leave text unchanged.
void FormatColorTextSingle(TColorTextKind kind, cmsHTRANSFORM transform, float R, float G, float B,
                           float gamma, std::string& text) {
  float x, y, z;
  switch (kind) {
    case 0: text = "R: " + P3(255.0 * R) + kTab + "G: " + P3(255.0 * G) + kTab + "B: " + P3(255.0 * B); break;
    case 1: text = "R:" + P3(100.0 * R) + "%" + kTab + "G:" + P3(100.0 * G) + "%" + kTab + "B:" + P3(100.0 * B) + "%"; break;
    case 2:
      text = "LR:" + D2(GammaPowerToLinear(R, gamma)) + kTab + "LG:" + D2(GammaPowerToLinear(G, gamma)) + kTab +
             "LB:" + D2(GammaPowerToLinear(B, gamma));
      break;
    case 3:
      RGBToHSV(R, G, B, x, y, z);
      text = "H: " + P3(x) + kTab + "S: " + P3(100.0 * y) + "%" + kTab + "V: " + P3(100.0 * z) + "%";
      break;
    case 5:
      RGBtoHSP3Single(R, G, B, x, y, z);
      text = "H: " + P3(360.0 * x) + kTab + "S: " + P3(100.0 * y) + "%" + kTab + "P: " + P3(100.0 * z) + "%";
      break;
    case 6: {
      // Kind 6 goes through a packed 8-bit colour, so each channel is limited to 0..255 to keep it
      // from spilling into its neighbour; not-a-number becomes 0 through Round.
      auto byte = [](float v) {
        const int32_t b = Round(255.0 * v);
        return static_cast<std::uint32_t>(b < 0 ? 0 : (b > 255 ? 255 : b));
      };
      const std::uint32_t lab = BGRAtoLAB8CMS((byte(R) << 16) | (byte(G) << 8) | byte(B), transform);
      // The packed result holds L in the low byte, with 255 meaning 100, then A and B, each offset
      // by 128, so that a byte of 128 shows as 0 and 255 as 127.
      text = "L: " + P3(100.0 * (lab & 0xFF) / 255) + kTab + "A: " + P3(double((lab >> 8) & 0xFF) - 128) + kTab +
             "B: " + P3(double((lab >> 16) & 0xFF) - 128);
      break;
    }
    case 8: RGBtoMABeSingle(R, G, B, x, y, z); text = "M: " + P3(x) + kTab + "A: " + P3(y) + kTab + "B: " + P3(z); break;
    case 9: RGBtoMXYeSingle(R, G, B, x, y, z); text = "M: " + P3(x) + kTab + "X: " + P3(y) + kTab + "Y: " + P3(z); break;
    case 10: RGBtoSXYeSingle(R, G, B, x, y, z); text = "S: " + P3(x) + kTab + "X: " + P3(y) + kTab + "Y: " + P3(z); break;
    default: break;
  }
}

// Separates the fields with two spaces instead of tabs. With neither transform nor gamma to work
// with, it handles only kinds 0, 1, 3, 5 and 6.
void FormatColorText(std::uint32_t colour, TColorTextKind kind, std::string& text) {
  const Bytes p = BytesOf(colour);
  float x, y, z;
  switch (kind) {
    case 0: text = "R: " + P3(p.R) + "  G: " + P3(p.G) + "  B: " + P3(p.B); break;
    case 1: text = "R:" + P3(p.R / 2.55) + "%  G:" + P3(p.G / 2.55) + "%  B:" + P3(p.B / 2.55) + "%"; break;
    case 3:
      RGBToHSV(p.r(), p.g(), p.b(), x, y, z);
      text = "H: " + P3(x) + "  S: " + P3(100.0 * y) + "%  V: " + P3(100.0 * z) + "%";
      break;
    case 5:
      RGBtoHSP3Single(p.r(), p.g(), p.b(), x, y, z);
      text = "H: " + P3(360.0 * x) + "  S: " + P3(100.0 * y) + "%  P: " + P3(100.0 * z) + "%";
      break;
    case 6:
      // This conversion takes no colour transform, and its L is printed without the rescaling from
      // 255 that FormatColorTextBGRA applies.
      RGBtoLABSingle(p.r(), p.g(), p.b(), x, y, z);
      text = "L: " + P3(x) + "  A: " + P3(y) + "  B: " + P3(z);
      break;
    default: break;
  }
}

}  // namespace chromlet
