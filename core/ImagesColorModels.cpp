/*
 * Converts single colours between RGB and the hue, plane and luma models, and keeps no state
 * between calls. The float HSL and HSLXY routines share two cores, RGBToHSLCore and HSLToRGBCore,
 * and differ only in how hue and saturation are carried. Colours for painting end in PackColor,
 * which limits and rounds each channel and puts red in the lowest byte. Byte HSL runs on its own
 * integer arithmetic. The list routines work in place, and the hue unwrapping compares neighbours,
 * so its result depends on the order the list has at the call.
 */
#include "core/ImagesColorModels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/MiscPortable.h"

namespace chromlet {

const std::array<const char*, 15> ColorReadoutModeNames = {
    "RGB 0..255", "RGB 0..100", "RGB Linear", "HSV", "HSL",  "HSP", "LAB", "Lch",
    "MAB",        "MXYe",       "SXYe",       "XYZ", "xyY", "YUV", "CMYK"};

namespace {

constexpr float kTwoPi = float(2 * std::numbers::pi);
constexpr float kQuarterPi = float(std::numbers::pi / 4);

// The limits come before the cast because converting a negative or NaN float to an unsigned
// integer is undefined. Rounding follows the current mode, by default halves to even: 0.5 gives
// 127.5 and becomes 128.
inline uint32_t ChannelByte(float c) {
  if (!(c > 0)) c = 0;  // NaN too
  if (c > 1) c = 1;
  return uint32_t(std::nearbyint(c * 255.0f));
}

inline TColor PackColor(float r, float g, float b) {
  return ChannelByte(r) | (ChannelByte(g) << 8) | (ChannelByte(b) << 16);
}

// Steps 1 to 5 of RGB to HSL; the hue turn t/6 is left unwrapped when asked.
void RGBToHSLCore(float r, float g, float b, bool wrapHue, float& h, float& s, float& l) {
  auto limit = [](float c) { return c > 1 ? 1.0f : (c < 0.00000001f ? 0.0f : c); };
  r = limit(r);
  g = limit(g);
  b = limit(b);
  const float mx = std::max({r, g, b});
  const float mn = std::min({r, g, b});
  l = (mx + mn) / 2;
  // Greys leave here, so d below is never zero for them.
  if (mx == mn) {
    h = 0;
    s = 0;
    return;
  }
  const float d = mx - mn;
  // The divisor is the widest spread possible at this lightness, so s stays within 0..1. For RGB
  // 1, 0.5, 0.5: l = 0.75, d = 0.5, and s = 0.5 / (2 - 1.5) = 1.
  s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
  float t;
  if (r == mx) {
    t = (g - b) / d;
    // Reds leaning to blue come out negative: 1, 0, 0.5 gives t = -0.5, so h is 5.5 / 6 when
    // wrapped and -0.083 when not.
    if (wrapHue && t < 0) t += 6;
  } else if (g == mx) {
    t = (b - r) / d + 2;
  } else {
    t = (r - g) / d + 4;
  }
  h = t / 6;
}

// Hue to channel in double precision, so thirds of a turn land exactly on the sector limits.
double HueToChannel(double t, double m1, double m2) {
  // One turn of correction is enough for a hue of 0..1, which HSLToRGBCore shifts by a third of a
  // turn at most.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return m1 + (m2 - m1) * 6 * t;
  if (t < 0.5) return m2;
  if (t < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - t) * 6;
  return m1;
}

void HSLToRGBCore(double h, double s, double l, float& r, float& g, float& b) {
  if (s > 1) s = 1;
  // m2 is the highest channel and m1 the lowest, mirrored about l. With s = 1 and l = 0.5 they are
  // 1 and 0; with s = 0 both equal l, which gives grey at any hue.
  const double m2 = l >= 0.5 ? l + s - l * s : l * (1 + s);
  const double m1 = 2 * l - m2;
  r = float(HueToChannel(h + 1.0 / 3, m1, m2));
  g = float(HueToChannel(h, m1, m2));
  b = float(HueToChannel(h - 1.0 / 3, m1, m2));
}

// The byte HSL arithmetic; false for black.
bool HSLByteToRGB(int32_t h, int32_t s, int32_t l, uint32_t& r, uint32_t& g, uint32_t& b) {
  // v is the highest channel and m the lowest. For h = 20, s = 128, l = 100: v = 150, m = 50,
  // sextant = 0, f = 120 and vsf = 46, which gives 150, 96, 50. Leaving on v <= 0 also keeps the
  // division by v below valid.
  const int32_t v = l < 128 ? (l * (s + 256)) >> 8 : ((l + s) * 256 - l * s) >> 8;
  if (v <= 0) return false;
  int32_t sextant = (h * 6) >> 8;
  if (sextant > 5 || sextant < 0) sextant = 0;
  const int32_t m = 2 * l - v;
  const int32_t f = h * 6 - sextant * 256;
  const int32_t vsf = (v - m) * f * v / v / 256;
  const uint32_t mid1 = uint8_t(m + vsf);
  const uint32_t mid2 = uint8_t(v - vsf);
  const uint32_t vb = uint8_t(v);
  const uint32_t mb = uint8_t(m);
  switch (sextant) {
    case 0: r = vb; g = mid1; b = mb; break;
    case 1: r = mid2; g = vb; b = mb; break;
    case 2: r = mb; g = vb; b = mid1; break;
    case 3: r = mb; g = mid2; b = vb; break;
    case 4: r = mid1; g = mb; b = vb; break;
    default: r = vb; g = mb; b = mid2; break;
  }
  return true;
}

}  // namespace

void RGBToHSV(float r, float g, float b, float& h, float& s, float& v) {
  v = std::max({r, g, b});
  const float d = v - std::min({r, g, b});
  s = v != 0 ? d / v : 0;
  if (s == 0) {
    h = 0;
    return;
  }
  if (r == v)
    h = 60 * (g - b) / d;
  else if (g == v)
    h = 60 * (b - r) / d + 120;
  else
    h = 60 * (r - g) / d + 240;
  if (h < 0) h += 360;
}

void HSVToRGB(float h, float s, float v, float& r, float& g, float& b) {
  if (h < 0) h += 360;
  // A hue of exactly 360 is kept and falls into the last sector, where x is 0, so it gives the
  // same colour as hue 0.
  if (h > 360) h -= 360;
  const float hh = h / 60;
  const float c = s * v;
  const float half = hh / 2;
  // Twice the fraction of half is hh modulo 2, so x rises and falls across each pair of sectors.
  // Hue 90 gives hh = 1.5 and x = 0.5 * c.
  const float x = c * (1 - std::fabs(2 * (half - std::trunc(half)) - 1));
  if (hh < 1) {
    r = c; g = x; b = 0;
  } else if (hh < 2) {
    r = x; g = c; b = 0;
  } else if (hh < 3) {
    r = 0; g = c; b = x;
  } else if (hh < 4) {
    r = 0; g = x; b = c;
  } else if (hh < 5) {
    r = x; g = 0; b = c;
  } else {
    r = c; g = 0; b = x;
  }
  const float m = v - c;
  r += m;
  g += m;
  b += m;
}

TColor HSVToColor(float h, float s, float v) {
  float r, g, b;
  HSVToRGB(h, s, v, r, g, b);
  return PackColor(r, g, b);
}

TColor ColorRotateHue(TColor color, float degrees) {
  float h, s, v;
  RGBToHSV(float(color & 0xFF) / 255, float((color >> 8) & 0xFF) / 255,
           float((color >> 16) & 0xFF) / 255, h, s, v);
  h += degrees;
  if (h > 360) h -= 360;
  // Two turns at most are added: hue 30 turned by -400 is -370, then -10, then 350. HSVToRGB can
  // still correct one more turn. The top byte of the incoming colour is not read and comes back as
  // 0.
  for (int k = 0; k < 2 && h < 0; ++k) h += 360;
  float r, g, b;
  HSVToRGB(h, s, v, r, g, b);
  return PackColor(r, g, b);
}

void RGBToHSL(float r, float g, float b, float& h, float& s, float& l) {
  RGBToHSLCore(r, g, b, true, h, s, l);
}

void HSLToRGB(float h, float s, float l, float& r, float& g, float& b) {
  HSLToRGBCore(h, s, l, r, g, b);
}

float HSLHueToChannel(float t, float m1, float m2) { return float(HueToChannel(t, m1, m2)); }

float HSLHueToChannel2(float t, float m1, float m2) { return HSLHueToChannel(t, m1, m2); }

void RGBToHSLXY(float r, float g, float b, float& l100, float& p, float& q) {
  float h, s, l;
  // The hue may stay negative here, since cosine and sine repeat every turn.
  RGBToHSLCore(r, g, b, false, h, s, l);
  l100 = 100 * l;
  const float theta = kTwoPi * h + kQuarterPi;
  p = s * 100 * std::cos(theta);
  q = s * 100 * std::sin(theta);
}

void HSLXYToRGB(float l100, float p, float q, float& r, float& g, float& b) {
  p /= 100;
  q /= 100;
  const float l = l100 / 100;
  // Subtracting an eighth of a turn undoes kQuarterPi. The result lies in about -0.625..0.375, so
  // adding one turn at most brings it back into range.
  float h = std::atan2(q, p) / kTwoPi - 0.125f;
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  float s = std::sqrt(p * p + q * q);
  // Points in the corners of the plane lie outside the unit circle and are treated as fully
  // saturated.
  if (s > 1) s = 1;
  HSLToRGBCore(h, s, l, r, g, b);
}

void HSLToHSLXY(const THSLPixel128& hsl, float& l100, float& p, float& q, float& fourth) {
  l100 = 100 * hsl.L;
  const float theta = kTwoPi * hsl.H + kQuarterPi;
  p = 100 * hsl.S * std::cos(theta);
  q = 100 * hsl.S * std::sin(theta);
  fourth = hsl.A;
}

void HSLXYToHSL(float l100, float p, float q, float& h, float& s, float& l) {
  l = l100 / 100;
  s = std::sqrt(p * p + q * q) / 100;
  // The swapped arguments measure the angle from the Q axis, and 1 - angle + 0.125 turns it back
  // into the same hue as in HSLXYToRGB. P = Q gives about 1 instead of 0, the same red. Saturation
  // is not limited here.
  h = 1 - std::atan2(p, q) / kTwoPi + 0.125f;
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
}

std::string HSLVectorToStr(float h, float s, float l) {
  return "(H:" + FloatToStrDec2(h) + ", S:" + FloatToStrDec2(s) + ", L:" + FloatToStrDec2(l) + ")";
}

void RGBToYUV(float r, float g, float b, float& y100, float& v160, float& nu225) {
  const float y = 0.299f * r + 0.587f * g + 0.114f * b;
  const float u = -0.14713f * r - 0.28886f * g + 0.436f * b;
  const float v = 0.615f * r - 0.51499f * g - 0.10001f * b;
  y100 = 100 * y;
  v160 = 160 * v;
  nu225 = -225 * u;
}

void YUVToRGB(float y100, float v160, float nu225, float& r, float& g, float& b) {
  const float y = y100 / 100;
  float v = v160 / 160;
  float w = nu225 / 225;  // −U
  // No colour of the gamut has a luma below black's, which the fit below keeps: there -y / t
  // would scale the chroma up and flip its sign (a blend below black came out full blue).
  if (!(y > 0)) {
    r = g = b = 0;
    return;
  }
  // A channel that would go negative is brought to exactly 0 by moving the chroma, which keeps
  // the others nearer to the colour asked for than plain clamping.
  auto fitGreen = [&] {
    const float t = 0.39465f * w - 0.5806f * v;
    if (y + t < 0 && t > 0.00000001f) {
      const float k = -y / t;
      w *= k;
      v *= k;
    }
  };
  fitGreen();
  // Red is brought to 0 by shortening v alone: y = 0.2 with v = -0.5 would give -0.37, so v
  // becomes about -0.175. The next line does the same for blue through w.
  if (y + 1.13983f * v < 0) v = -y / 1.13983f;
  if (y - 2.03211f * w < 0) w = y / 2.03211f;
  fitGreen();
  r = std::clamp(y + 1.13983f * v, 0.0f, 1.0f);
  g = std::clamp(y + 0.39465f * w - 0.5806f * v, 0.0f, 1.0f);
  b = std::clamp(y - 2.03211f * w, 0.0f, 1.0f);
}

TColor HSLByteToColor(int32_t hue, int32_t saturation, int32_t lightness) {
  uint32_t r, g, b;
  if (!HSLByteToRGB(hue, saturation, lightness, r, g, b)) return 0;
  return r | (g << 8) | (b << 16);
}

uint32_t HSLByteToBGRA(int32_t hue, int32_t saturation, int32_t lightness) {
  uint32_t r, g, b;
  if (!HSLByteToRGB(hue, saturation, lightness, r, g, b)) return 0;
  return b | (g << 8) | (r << 16);
}

void SortHSLPixelsByL(THSLPixel128Array& pixels) {
  // Same order as a bubble sort: ascending L, equal L keep their order.
  std::stable_sort(pixels.begin(), pixels.end(),
                   [](const THSLPixel128& a, const THSLPixel128& b) { return a.L < b.L; });
}

void UnwrapHSLPixelsHue(THSLPixel128Array& pixels) {
  for (size_t i = 0; i + 1 < pixels.size(); ++i) {
    float& next = pixels[i + 1].H;
    const float prev = pixels[i].H;
    // prev is already unwrapped, so shifts carry along the list and hues may leave 0..1: 0.9, 0.1,
    // 0.3 becomes 0.9, 1.1, 1.3.
    if (next > prev + 0.5f) next -= 1;
    if (next < prev - 0.5f) next += 1;
  }
}

}  // namespace chromlet
