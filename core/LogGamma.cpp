// Transfer functions and camera log encodings. Every formula takes a single, computes in double
// and returns a single; "(single)" intermediates of the published curves are rounded with a cast.
// Arguments outside a formula's domain (a fractional power of a negative number) are first
// limited to the domain's edge, so no NaN can reach a LUT.
#include "core/LogGamma.h"

#include <array>
#include <cmath>

#include "core/LogGamma_internal.h"

namespace chromlet {

namespace {

// The arrays hold 16385 entries so that both 0 and 1 have a node of their own. As 16384 is a power
// of two, i / 16384 is exact in a single.
constexpr int kTableLast = 16384;  // entry i belongs to the input i / 16384
// The three tables are shared by the fast forms and are zero until InitGammaTables has run. A
// static initializer in another source file may run earlier and would then read zeros.
std::array<float, kTableLast + 1> gSRGBToLinear;
std::array<float, kTableLast + 1> gLinearToSRGB;
std::array<float, kTableLast + 1> gLinearToLStar;

// The exponents of the power kinds are single-precision constants.
constexpr float kPower24 = 2.4f;
// Widened to double these are not quite the decimal values: 2.4f is about 2.4000000954, so a power
// kind differs slightly from the literal 2.4 inside the sRGB formula.
constexpr float kPower26 = 2.6f;

// Indexed directly by TLogKind, so the order must follow the enum. A name too few would leave a
// null pointer in the last slot; one too many does not compile.
const char* const kLogKindNames[kLogKindCount] = {
    "Off",          "LogC",           "ACEScc",           "ACEScct",       "BMD Film",
    "BMDFilm 4K",   "BMDFilm 4.6K",   "VisionLOG",        "Cinestyle",     "SLog",
    "SLog2",        "SLog3",          "RedLog",           "RedLogFilm",    "Red LOG3G10",
    "DJI Inspire Log", "DJI D-Log Ph3", "DJI D-Log Ph4Pro", "Cineon",      "Panasonic V-Log",
    "HLG",          "Canon Log",      "Canon Log 2",      "Canon Log 3",   "Fuji F-Log",
    "Nikon N-Log",  "Z CAM Zlog",     "Z CAM Zlog 2",     "Insta360 I-Log", "Linear",
    "Rec709",       "PQ",             "Custom"};

// The single place where a double becomes a single. It also appears in the middle of some
// formulas, where removing it would change the last bits of the result.
inline float F(double v) { return static_cast<float>(v); }

// Made before the tables below, which use them.
const loggamma_internal::TPowerSeries gPower24(2.4, -4, 8);             // (x + 0.055) / 1.055 >= 0.09
// The lower limit fits its caller, which sends anything below 0.0031308 to the straight segment
// before asking for a power.
const loggamma_internal::TPowerSeries gPowerInverse24(1.0 / 2.4, -9, 12);  // x >= 0.0031
const loggamma_internal::TExp10Series gExp10;

// Objects of one source file are constructed in order of definition, so this one must stay below
// the power series: its constructor fills the tables through functions that use them.
const struct TablesAtStartUp {
  TablesAtStartUp() { InitGammaTables(); }
} gTablesAtStartUp;

// The curves x = a·e^(k·v) - b and their inverses v = ln((x + b) / a) / k, x first raised to
// lowest (a little above -b, so the logarithm stays finite).
double ExpCurveToLinear(double v, double a, double k, double b) { return a * std::exp(k * v) - b; }

// With RedLog's numbers, x = 0 gives ln(1) / k = 0, while any x below -0.00995514 is raised to it,
// leaving 0.0001 / 0.01005514 in the logarithm and a lowest code of about -1.0002.
double LinearToExpCurve(double x, double a, double k, double b, double lowest) {
  if (x < lowest) x = lowest;
  return std::log((x + b) / a) / k;
}

// Black level remap of Zlog 2: black is 15 steps of 2^-12; white points 1 in and out.
constexpr double kZLog2Black = 15.0 / 4096.0;

}  // namespace

// Negative input stays on the straight segment, so the power never sees a negative base. Above the
// cut, 0.5 becomes y = 0.52607 and then about 0.2140.
float GammaSRGBToLinear(float value) {
  const double x = value;
  if (x < 0.04045) return F(x / 12.92);
  const double y = (x + 0.055) / 1.055;
  double p;
  // The series result is used only if Power accepts the argument and the rounding check accepts p;
  // otherwise the slower std::pow decides. Both conditions must hold before p is returned.
  if (gPower24.Power(y, p) && loggamma_internal::RoundsLikeNeighbours(p)) return F(p);
  return F(std::pow(y, 2.4));
}

// The cut is 0.04045 / 12.92, the image of the decode's cut, so both directions change segment at
// the same point.
float LinearToGammaSRGB(float value) {
  const double x = value;
  if (x < 0.0031308049535603713) return F(12.92 * x);
  double p;
  if (gPowerInverse24.Power(x, p)) {
    const double v = 1.055 * p - 0.055;
    // The check is made on v rather than on p, because v, after scale and offset, is the number
    // that gets rounded to a single.
    if (loggamma_internal::RoundsLikeNeighbours(v)) return F(v);
  }
  return F(1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
}

// Works on L* in 0..100. The cut 7.9996248 is 903.3 × 0.008856, the encode's cut carried over. For
// 0.5, l = 50, t = 66 / 116 = 0.56897 and the result is about 0.1842.
float GammaLStarToLinear(float value) {
  const double l = 100.0 * value;
  if (l <= 7.9996248) return F(l / 903.3);
  const double t = (l + 16.0) / 116.0;
  return F(t * t * t);
}

float LinearToGammaLStar(float value) {
  const double x = value;
  if (x <= 0.008856) return F(903.3 * x / 100.0);
  return F((116.0 * std::cbrt(x) - 16.0) / 100.0);
}

// The cut equals 4.5 × 0.01805350719, so a value encoded on the straight segment is also decoded
// on it. Negative values take that segment too.
float GammaRec709ToLinear(float value) {
  const double x = value;
  if (x < 0.08124078235973013) return F(x / 4.5);
  return F(std::pow((x + 0.099296826792) / 1.099296826792, 1.0 / 0.45));
}

float LinearToGammaRec709(float value) {
  const double x = value;
  if (x < 0.01805350719105114) return F(4.5 * x);
  return F(1.099296826792 * std::pow(x, 0.45) - 0.099296826792);
}

// Zero, negative values and NaN come back unchanged, so out-of-gamut negatives survive a decode
// and encode. The exponent is 563 / 256.
float GammaAdobeRGBToLinear(float value) {
  const double x = value;
  return x > 0 ? F(std::pow(x, 2.19921875)) : value;
}

float LinearToGammaAdobeRGB(float value) {
  const double x = value;
  return x >= 0 ? F(std::pow(x, 1.0 / 2.19921875)) : value;
}

// The cuts of the two directions belong together: 16 × 0.001953 = 0.031248. Changing one alone
// would send some values through different segments on the way back.
float GammaProPhotoToLinear(float value) {
  const double x = value;
  if (x < 0.031248) return F(x / 16.0);
  return F(std::pow(x, 1.8));
}

float LinearToGammaProPhoto(float value) {
  const double x = value;
  if (x < 0.001953) return F(16.0 * x);
  return F(std::pow(x, 1.0 / 1.8));
}

// Unlike the Adobe curve, negative values and NaN become 0 here, in both directions.
float Gamma18ToLinear(float value) {
  const double x = value;
  return x >= 0 ? F(std::pow(x, 1.8)) : 0.0f;
}

float LinearToGamma18(float value) {
  const double x = value;
  return x >= 0 ? F(std::pow(x, 1.0 / 1.8)) : 0.0f;
}

// The PQ constants are rounded ones, not the standard's fractions: stored grades expect them.
float GammaPQToLinear(float value) {
  const double x = value;
  // Written as a negated comparison so that NaN also ends as 0.
  if (!(x > 0)) return 0.0f;
  const double vp = std::pow(x, 1.0 / 78.8438);
  // At or below 0.8359 the numerator would be zero or negative, and the fractional power of a
  // negative number is NaN, so these codes are black. Code 1 gives 0.1641 / 0.1641 = 1.
  if (vp <= 0.8359) return 0.0f;
  return F(std::pow((vp - 0.8359) / (18.8516 - 18.6875 * vp), 1.0 / 0.1593));
}

// Linear 1 encodes to 1, as numerator and denominator are then both 19.6875. Zero is returned
// directly, since the formula itself would leave a tiny positive code of 0.8359^78.8438.
float LinearToGammaPQ(float value) {
  const double x = value;
  if (!(x > 0)) return 0.0f;
  const double y = std::pow(x, 0.1593);
  return F(std::pow((0.8359 + 18.8516 * y) / (1.0 + 18.6875 * y), 78.8438));
}

float ACESccToLinear(float value) {
  const double x = value;
  // The cut is (9.72 - 15) / 17.52, the code of 2^-15. Below it the encode took the logarithm of
  // 2^-16 + x / 2, which is undone here; at the cut both branches give 2^-15.
  if (x < -0.3013698630136986) return F((std::exp2(17.52 * x - 9.72) - std::exp2(-16.0)) * 2.0);
  if (x < (std::log2(65504.0) + 9.72) / 17.52) return F(std::exp2(17.52 * x - 9.72));
  // Codes from about 1.468 up are limited to 65504, the largest finite half float. NaN fails both
  // comparisons and ends here as well.
  return 65504.0f;
}

float LinearToACEScc(float value) {
  const double x = value;
  // Negative light gets the code of zero, (-16 + 9.72) / 17.52, so it decodes to 0 and its sign is
  // lost.
  if (x < 0) return F(-0.35844748858447484);
  if (x < std::exp2(-15.0)) return F((std::log2(std::exp2(-16.0) + x / 2.0) + 9.72) / 17.52);
  return F((std::log2(x) + 9.72) / 17.52);
}

// The toe is a straight line without a lower limit, so codes below 0.0729 decode to negative light
// and, unlike with ACEScc, negative values survive a round trip.
float ACEScctToLinear(float value) {
  const double x = value;
  if (x < 0.155251141552511) return F((x - 0.0729055341958355) / 10.5402377416545);
  if (x < (std::log2(65504.0) + 9.72) / 17.52) return F(std::exp2(17.52 * x - 9.72));
  return 65504.0f;
}

// The cut is 2^-7, where both branches give (9.72 - 7) / 17.52 = 0.155251, the cut of the decode.
float LinearToACEScct(float value) {
  const double x = value;
  if (x < 0.0078125) return F(10.5402377416545 * x + 0.0729055341958355);
  return F((std::log2(x) + 9.72) / 17.52);
}

// Exponent 1 and values not above 0 are returned as they are, so negative numbers never reach the
// power function; the encode below treats them alike.
float GammaPowerToLinear(float value, float gamma) {
  if (gamma != 1.0f && value > 0) return F(std::pow(double(value), double(gamma)));
  return value;
}

float LinearToGammaPower(float value, float gamma) {
  if (gamma != 1.0f && value > 0) return F(std::pow(double(value), 1.0 / double(gamma)));
  return value;
}

float GammaToLinearByKindExp(uint8_t kind, float value, float gamma) {
  // The mask drops the top bit: 0x85 selects kind 5, ProPhoto. Here gamma matters to gkCustomPower
  // alone; the other kinds have fixed curves.
  switch (kind & 0x7F) {
    case gkSRGB:
    case gkMelissaRGB: return GammaSRGBToLinear(value);
    case gkLinear: return value;
    case gkRec709:
    case gkRec2020: return GammaRec709ToLinear(value);
    case gkAdobeRGB: return GammaAdobeRGBToLinear(value);
    case gkProPhotoRGB: return GammaProPhotoToLinear(value);
    case gkECIRGB:
    case gkProStarRGB:
    case gkCustomRGBLStar: return GammaLStarToLinear(value);
    case gkGamma18: return Gamma18ToLinear(value);
    case gkACEScc: return ACESccToLinear(value);
    case gkACEScct: return ACEScctToLinear(value);
    case gkCustomPower: return GammaPowerToLinear(value, gamma);
    case gkDCIP3: return GammaPowerToLinear(value, kPower26);
    default: return GammaPowerToLinear(value, kPower24);  // 11 and above 15
  }
}

float LinearToGammaByKindExp(uint8_t kind, float value, float gamma) {
  switch (kind & 0x7F) {
    case gkSRGB:
    case gkMelissaRGB: return LinearToGammaSRGB(value);
    case gkLinear: return value;
    case gkRec709:
    case gkRec2020: return LinearToGammaRec709(value);
    case gkAdobeRGB: return LinearToGammaAdobeRGB(value);
    case gkProPhotoRGB: return LinearToGammaProPhoto(value);
    case gkECIRGB:
    case gkProStarRGB:
    case gkCustomRGBLStar: return LinearToGammaLStar(value);
    case gkGamma18: return LinearToGamma18(value);
    case gkACEScc: return LinearToACEScc(value);
    case gkACEScct: return LinearToACEScct(value);
    case gkDCIP3: return LinearToGammaPower(value, kPower26);
    default: return LinearToGammaPower(value, gamma);  // 11, 14 and above 15
  }
}

// Supplies 2.4 as the exponent, and its counterpart does the same, so through this pair the kinds
// 11, 14 and above 15 use one power in both directions.
float GammaToLinearByKind(uint8_t kind, float value) {
  return GammaToLinearByKindExp(kind, value, kPower24);
}

float LinearToGammaByKind(uint8_t kind, float value) {
  return LinearToGammaByKindExp(kind, value, kPower24);
}

// Changes the three channels in place, each on its own. Here gamma comes before kind, the reverse
// of the single-value form, and both are numbers, so swapped arguments would still compile.
void GammaToLinearRGBByKind(float& r, float& g, float& b, float gamma, uint8_t kind) {
  r = GammaToLinearByKindExp(kind, r, gamma);
  g = GammaToLinearByKindExp(kind, g, gamma);
  b = GammaToLinearByKindExp(kind, b, gamma);
}

void LinearToGammaRGBByKind(float& r, float& g, float& b, float gamma, uint8_t kind) {
  r = LinearToGammaByKindExp(kind, r, gamma);
  g = LinearToGammaByKindExp(kind, g, gamma);
  b = LinearToGammaByKindExp(kind, b, gamma);
}

// Scaling is done in linear light. For sRGB 0.5 and factor 2 the value decodes to 0.2140, doubles
// to 0.4281 and encodes to about 0.686, not 1. Nothing is clipped.
float GammaScaleLinear(uint8_t kind, float value, float factor) {
  return LinearToGammaByKind(kind, GammaToLinearByKind(kind, value) * factor);
}

std::string GetGammaKindName(uint8_t kind) {
  // The case numbers are TGammaKind values written out, so a change to the enum must be repeated
  // here. Kinds 11 and 14 reach the default.
  switch (kind & 0x7F) {
    case 0: return "sRGB (2.4)";
    case 1: return "Linear (1.0)";
    case 2: return "Rec. 709 (2.2)";
    case 3: return "Rec. 2020 (2.2)";
    case 4: return "AdobeRGB (2.2)";
    case 5: return "ProphotoRGB (1.8)";
    case 6: return "MelissaRGB (2.4)";
    case 7: return "eciRGB (L*)";
    case 8: return "ProStarRGB (L*)";
    case 9: return "Custom RGB (L*)";
    case 10: return "Gamma 1.8 (1.8)";
    case 12: return "ACEScc (log)";
    case 13: return "ACEScct (log)";
    case 15: return "DCI-P3 (2.6)";
    default: return "Unknown";
  }
}

// Nearest table node, not an interpolation: exact at the nodes only.
void GammaSRGBToLinear3(float& r, float& g, float& b) {
  for (float* c : {&r, &g, &b}) {
    const float v = *c;
    // The negated test sends NaN to 0 together with negative values, which differs from
    // GammaSRGBToLinear, where negatives follow the straight segment. It also keeps the index
    // below from being computed from NaN.
    if (!(v >= 0)) *c = 0.0f;
    else if (v > 1) *c = GammaSRGBToLinear(v);
    else *c = gSRGBToLinear[static_cast<int>(std::nearbyint(v * kTableLast))];
  }
}

void LinearToGammaSRGB3(float& r, float& g, float& b) {
  for (float* c : {&r, &g, &b}) {
    const float v = *c;
    // For 0.3 the product is 4915.2 and node 4915 is read. Near black neighbouring entries lie
    // 12.92 / 16384 = 0.0008 apart, so the error can reach about 0.0004. Negative values and NaN
    // fail the range test and go to the formula.
    if (v >= 0 && v <= 1) *c = gLinearToSRGB[static_cast<int>(std::nearbyint(v * kTableLast))];
    else *c = LinearToGammaSRGB(v);
  }
}

// The range test also bounds the index: 1 maps to 16384, the last entry, and NaN fails it.
float LinearToLStarFast(float value) {
  if (value >= 0 && value <= 1)
    return gLinearToLStar[static_cast<int>(std::nearbyint(value * kTableLast))];
  return LinearToGammaLStar(value);
}

// Fills the tables from the exact formulas, so a node holds just what the formula returns. Running
// it again writes the same numbers, but without any lock, so no other thread should be reading
// meanwhile.
void InitGammaTables() {
  for (int i = 0; i <= kTableLast; ++i) {
    const float x = static_cast<float>(i) / kTableLast;
    gSRGBToLinear[i] = GammaSRGBToLinear(x);
    gLinearToSRGB[i] = LinearToGammaSRGB(x);
    gLinearToLStar[i] = LinearToGammaLStar(x);
  }
}

// ---- camera log encodings ----

float LogCToLinear(float value) {
  const double x = value;
  if (x <= 0.1496582) return F((x - 0.092809) / 5.367655);
  const double z = (x - 0.385537) / 0.2471896;
  double p;
  // The same two-step test as in the sRGB curves: the quick power of ten is kept only when
  // accepted and when v, the final value, passes the rounding check.
  if (gExp10.Exp10(z, p)) {
    const double v = (p - 0.052272) / 5.555556;
    if (loggamma_internal::RoundsLikeNeighbours(v)) return F(v);
  }
  return F((std::pow(10.0, z) - 0.052272) / 5.555556);
}

float LinearToLogC(float value) {
  const double x = value;
  // The straight segment is computed first and its own result is tested against the decode's cut,
  // so both directions switch at code 0.1496582. For 0.18 y is above it and the log branch gives
  // about 0.391.
  const double y = 5.367655 * x + 0.092809;
  if (y <= 0.1496582) return F(y);
  return F(0.2471896 * std::log10(5.555556 * x + 0.052272) + 0.385537);
}

float BMDFilmToLinear(float value) {
  // The code is scaled to 0..1023 and rounded to a single before the segment is chosen, so the
  // comparison sees the rounded number.
  const double v = F(1023.0 * value);
  double c;
  if (v < 116.76569468333334)
    c = ((v / 1023.0 - 0.09286412512218964) * 32704.0 / 0.7659482) / 32.0 + 64.0;
  else
    c = (std::pow(10.0, (v / 1023.0 - 0.3644932) / 0.3676106) - 0.1806583) / 32.0 * 32704.0 + 64.0;
  return F(4.0 * c / 32704.0);
}

// Linear 1 corresponds to 8176 on the inner scale, 32704 / 4. The cut 92.3889 yields code
// 116.7657, the cut of the decode. Linear 0 encodes to about 0.0449, not to 0.
float LinearToBMDFilm(float value) {
  const double v = F(value / 4.0 * 32704.0);
  double c;
  if (v < 92.38888888888889)
    c = ((v - 64.0) * 24.5103424 / 32704.0 + 0.09286412512218964) * 1023.0;
  else
    c = (0.3676106 * std::log10((v - 64.0) * 32.0 / 32704.0 + 0.1806583) + 0.3644932) * 1023.0;
  return F(c / 1023.0);
}

float BMDFilm4KToLinear(float value) {
  // The square root below needs a value that is not negative.
  const double x = value < 0 ? 0.0 : value;
  return F(0.06672773103784121 * std::exp(0.1111225895624625 * std::sqrt(x) + 3.3339987522246424 * x) -
           0.07679415660811068);
}

float LinearToBMDFilm4K(float value) {
  // Negative light is encoded as black, which makes about 0.0777 the lowest code.
  const double x = value < 0 ? 0.0 : value;
  const double v = F(x / 4.0 * 32704.0);
  double c;
  if (v < 127.08641975308642)
    c = ((v - 64.0) * 7.73414352 / 32704.0 + 0.09286412512218964) * 1023.0;
  else
    c = (0.5822436 * std::log10((v - 64.0) * 14.4 / 32704.0 + 0.4430254) + 0.2982706) * 1023.0;
  return F(c / 1023.0);
}

// Straight up to code 0.097, which decodes to 0.0042093, the cut of the encode; exponential above
// it.
float BMDFilm46KToLinear(float value) {
  const double x = value;
  if (x <= 0.097) return F(0.1758303292903023 * x - 0.01284620922659431);
  return F(0.06332638671897864 * std::exp(6.347607518831497 * x - 1.4388595119521992) -
           0.02359402654108192);
}

float LinearToBMDFilm46K(float value) {
  const double x = value;
  if (x <= 0.004209332714565012) return F((x + 0.01284620922659431) / 0.1758303292903023);
  return F((std::log((x + 0.02359402654108192) / 0.06332638671897864) + 1.4388595119521992) /
           6.347607518831497);
}

float VisionLogToLinear(float value) {
  return F(std::pow(10.0, 3.1 * value - 2.13) - 0.015);
}

float LinearToVisionLog(float value) {
  double x = value;
  // Stops 0.0001 above the pole of the logarithm at -0.015, so the lowest code is (-4 + 2.13) /
  // 3.1, about -0.603.
  if (x < -0.0149) x = -0.0149;
  return F((std::log10(x + 0.015) + 2.13) / 3.1);
}

namespace {
// An exponential minus a straight line, so the curve first falls and then rises. Its lowest point
// lies near x = -0.0037, and only from there on does one value belong to one code.
double CinestyleDecode(double x) {
  return 0.04592042452008742 * std::exp(4.103449186569533 * x) - 0.185601029322316 * x -
         0.04596946772450125;
}
// The decode has its minimum where its slope is zero; from there on it rises.
const double kCinestyleMinX = std::log(0.185601029322316 / (0.04592042452008742 * 4.103449186569533)) /
                              4.103449186569533;
}  // namespace

float CinestyleToLinear(float value) { return F(CinestyleDecode(value)); }

// The decode has no closed-form inverse: it is inverted by bisection on its rising branch;
// values below its minimum encode to the minimum's position.
float LinearToCinestyle(float value) {
  const double y = value;
  // NaN would fail the comparisons below and end as the lowest code, so it is handed back first.
  if (!(y == y)) return value;
  double lo = kCinestyleMinX;
  if (y <= CinestyleDecode(lo)) return F(lo);
  // The upper end doubles until its decode reaches y. Code 1 decodes to about 2.549, so smaller
  // values start with 1 as the upper end; 64 bounds the search for huge or infinite input.
  double hi = 1.0;
  while (CinestyleDecode(hi) < y && hi < 64.0) hi *= 2.0;
  // Eighty halvings take even a bracket 64 wide far below the resolution of a single, so a fixed
  // count replaces a tolerance test.
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (lo + hi);
    // The decode at lo stays below y, which holds from the start because of the early return
    // above. It relies on the decode rising throughout the bracket.
    if (CinestyleDecode(mid) < y) lo = mid;
    else hi = mid;
  }
  return F(0.5 * (lo + hi));
}

float SLogToLinear(float value) {
  return F(std::pow(10.0, (value - 0.616596 - 0.03) / 0.432699) - 0.037584);
}

float LinearToSLog(float value) {
  const double x = value;
  // From here down the logarithm has no finite value, so the result is fixed at 0.
  if (x <= -0.037584) return 0.0f;
  // The divisor is ln(10) / 0.432699, so the natural logarithm gives the same as 0.432699 × log10
  // and matches the decode. For 0.18 the code is about 0.360.
  return F(std::log(x + 0.037584) / 5.32144768763978 + 0.616596 + 0.03);
}

float SLog2ToLinear(float value) {
  // Removes the scaling of codes 64..940 out of 1023: 64 / 1023 is the offset and 876 / 1023 the
  // factor. The encode applies it last.
  const double y = F((value - 0.06256109481915934) / 0.8563049853372434);
  if (y < 0.030001222851889303) return F((y - 0.030001222851889303) * 0.28258064516129);
  return F((std::pow(10.0, (y - 0.616596 - 0.03) / 0.432699) - 0.037584) * 219.0 / 155.0);
}

float LinearToSLog2(float value) {
  const double x = value;
  double y;
  // The divisor is 219 / 155, the factor at the end of the decode. At x = 0 both branches give y
  // of about 0.0300, hence code 0.0883.
  if (x >= 0) y = std::log(x / 1.41290322580645 + 0.037584) / 5.32144768763978 + 0.616596 + 0.03;
  else y = x / 0.28258064516129 + 0.030001222851889303;
  return F(0.8563049853372434 * y + 0.06256109481915934);
}

float SLog3ToLinear(float value) {
  const double x = value;
  if (x >= 0.16736099187966763) return F(0.19 * std::pow(10.0, (1023.0 * x - 420.0) / 261.5) - 0.01);
  return F((1023.0 * x - 95.0) * 0.01125 / 76.2102946929);
}

float LinearToSLog3(float value) {
  const double x = value;
  // As with LogC, the straight segment's result picks the branch. The cut is 171.2103 / 1023,
  // reached at x = 0.01125. For 0.18 the logarithm is that of 1, so the code is 420 / 1023 =
  // 0.4106.
  const double a = (x * 76.2102946929 / 0.01125 + 95.0) / 1023.0;
  if (a < 0.16736099187966763) return F(a);
  return F((261.5 * std::log10((x + 0.01) / 0.19) + 420.0) / 1023.0);
}

// Scale and offset are the same number, so code 0 decodes to exactly 0, and code 1 comes out at
// almost exactly 1.
float RedLogToLinear(float value) { return F(ExpCurveToLinear(value, 0.01005514, 4.609676, 0.01005514)); }

float LinearToRedLog(float value) {
  return F(LinearToExpCurve(value, 0.01005514, 4.609676, 0.01005514, -0.00995514));
}

float RedLogFilmToLinear(float value) {
  return F((0.3929177 * std::exp(7.85 * value) - 0.8135464) * 0.0135);
}

float LinearToRedLogFilm(float value) {
  double y = value / 0.0135 + 0.8135464;
  // Keeps the logarithm finite for very negative light; the lowest code is about -2.23. Linear 0
  // is not affected and gives about 0.0927.
  if (y < 1e-8) y = 1e-8;
  return F(std::log(y / 0.3929177) / 7.85);
}

float RedLog3G10ToLinear(float value) {
  const double x = value;
  if (x < 0) return F(x / 15.1927 - 0.01);
  return F((std::pow(10.0, x / 0.224282) - 1.0) / 155.975327 - 0.01);
}

float LinearToRedLog3G10(float value) {
  // The offset of 0.01 is added before the segments are split, so the straight part starts at
  // linear -0.01, which has code 0. For 0.18, log10(30.635) × 0.224282 gives about 0.3333.
  const double y = F(value + 0.01);
  if (y < 0) return F(15.1927 * y);
  return F(0.224282 * std::log10(155.975327 * y + 1.0));
}

float DJIInspireLogToLinear(float value) {
  return F(ExpCurveToLinear(value, 0.06362358, 3.275957, 0.06513406));
}

float LinearToDJIInspireLog(float value) {
  // The limit lies 0.01 above the pole, so no code falls below about -0.565.
  return F(LinearToExpCurve(value, 0.06362358, 3.275957, 0.06513406, -0.05513406));
}

float DJIDLogPh3ToLinear(float value) {
  return F(ExpCurveToLinear(value, 0.01532337987463, 4.61975796843389, 0.015976472));
}

float LinearToDJIDLogPh3(float value) {
  // Here the limit is only 0.001 above the pole; the lowest code is about -0.591.
  return F(LinearToExpCurve(value, 0.01532337987463, 4.61975796843389, 0.015976472, -0.014976472));
}

float DJIDLogPh4ProToLinear(float value) {
  const double x = value;
  // The straight segment ends at 0.23 × 0.19 - 0.0182 = 0.0255, the value at which the encode
  // changes over.
  if (x <= 0.19) return F(0.23 * x - 0.0182);
  return F(std::exp(6.56 * x - 4.9));
}

float LinearToDJIDLogPh4Pro(float value) {
  const double x = value;
  if (x <= 0.0255) return F((x + 0.0182) / 0.23);
  return F((std::log(x) + 4.9) / 6.56);
}

namespace {
// The exponent is (95 - 685) / 300, so the scale is chosen to make code 95 black. It is rounded to
// a single, and both directions call it to work with the same number.
double CineonA() { return F(255.0 / (1.0 - std::pow(10.0, -1.9666666666666666))); }
}  // namespace

float CineonToLinear(float value) {
  const double a = CineonA();
  // At 1024 × value = 685 the power is 1 and the result 255 / 255 = 1. At 95 the power term equals
  // a - 255 and the result is 0 apart from rounding.
  return F((a * std::pow(10.0, (1024.0 * value - 685.0) * 0.002 / 0.6) - (a - 255.0)) / 255.0);
}

float LinearToCineon(float value) {
  const double a = CineonA();
  double x = (255.0 * value + (a - 255.0)) / a;
  // Holds the logarithm's argument above zero; the lowest code is (-2400 + 685) / 1024, about
  // -1.67.
  if (x < 1e-8) x = 1e-8;
  return F((std::log10(x) / 0.0033333333333333335 + 685.0) / 1024.0);
}

float VLogToLinear(float value) {
  const double x = value;
  if (x < 0.0181) return F((x - 0.125) / 5.6);
  return F(std::pow(10.0, (x - 0.598206) / 0.241514) - 0.00873);
}

float LinearToVLog(float value) {
  const double x = value;
  if (x < 0.01) return F(5.6 * x + 0.125);
  return F(0.241514 * std::log10(x + 0.00873) + 0.598206);
}

// The power segment of HLG is defined for x >= 0 only.
float HLGToLinear(float value) {
  const double x = value;
  if (x < 0.32) return F(std::pow(x > 0 ? x : 0.0, 2.15));
  return F(std::exp(4.5 * x - 3.51) - 0.04);
}

float LinearToHLG(float value) {
  const double x = value;
  // The cut is 0.32^2.15, the decode's cut taken through its power segment.
  if (x < 0.086312253057) return F(std::pow(x > 0 ? x : 0.0, 1.0 / 2.15));
  return F((std::log(x + 0.04) + 3.51) / 4.5);
}

float CanonLogToLinear(float value) {
  return F((std::pow(10.0, (value - 0.0730597) / 0.529136) - 1.0) / 10.1596);
}

float LinearToCanonLog(float value) {
  double x = value;
  // The limit is 0.0001 above -1 / 10.1596, where the logarithm's argument would be zero. The
  // lowest code is about -1.51, while linear 0 gives 0.0730597.
  if (x < -0.09832907201070909) x = -0.09832907201070909;
  return F(0.529136 * std::log10(10.1596 * x + 1.0) + 0.0730597);
}

float CanonLog2ToLinear(float value) {
  return F(0.009639750704287658 * std::exp(9.540013943634559 * value - 0.7111147835617593) -
           0.011481120762320031);
}

float LinearToCanonLog2(float value) {
  const double x = value;
  // Below the offset the logarithm's argument would be negative, so such light gets code 0. Black
  // itself has a code of about 0.0929.
  if (x < -0.011481120762320031) return 0.0f;
  return F((std::log((x + 0.011481120762320031) / 0.009639750704287658) + 0.7111147835617593) /
           9.540013943634559);
}

float CanonLog3ToLinear(float value) {
  const double x = value;
  // The product 0.000494815 × 1023 is 0.506195745, the divisor in the encode. The segment ends at
  // linear 0.01336, the encode's cut.
  if (x < 0.1515151515) return F((x - 0.12512219) * 0.000494815 * 1023.0);
  return F(52.71913670314091 * std::exp(6.269487826005166 * x - 7.43933036409123) -
           0.06674120888574303);
}

float LinearToCanonLog3(float value) {
  const double x = value;
  if (x < 0.01336000405) return F(x / 0.506195745 + 0.12512219);
  return F((std::log((x + 0.06674120888574303) / 52.71913670314091) + 7.43933036409123) /
           6.269487826005166);
}

float FLogToLinear(float value) {
  const double x = value;
  if (x < 0.100537775223865) return F((x - 0.092864) / 8.735631);
  // The last constant is 0.009468 / 0.555556, the encode's offset divided by its factor
  // beforehand.
  return F(std::pow(10.0, (x - 0.790453) / 0.344676) / 0.555556 - 0.017042386366090907);
}

float LinearToFLog(float value) {
  const double x = value;
  if (x < 0.00089) return F(8.735631 * x + 0.092864);
  return F(0.344676 * std::log10(0.555556 * x + 0.009468) + 0.790453);
}

float NLogToLinear(float value) {
  // Code and cube root base are both rounded to singles before use, and the segment is chosen from
  // the rounded code. Code 619 decodes to exp(0) = 1.
  const double v = F(1024.0 * value);
  if (v < 452.0) {
    const double t = F(v / 650.0);
    return F(t * t * t - 0.0075);
  }
  return F(std::exp((v - 619.0) / 150.0));
}

// The cube root segment is defined from x = -0.0075 on.
float LinearToNLog(float value) {
  const double x = value;
  if (x < 0.328) {
    // Light at or below -0.0075 therefore encodes to 0, while linear 0 gives the cube root of
    // 0.0075 times 650 / 1024, about 0.124.
    const double t = x + 0.0075;
    return F(std::pow(t > 0 ? t : 0.0, 1.0 / 3.0) * 650.0 / 1024.0);
  }
  return F((150.0 * std::log(x) + 619.0) / 1024.0);
}

float ZLogToLinear(float value) {
  const double x = value;
  // The straight segment is evaluated first and its result selects the branch. The curve is
  // defined on a quarter of the linear value, hence the factor 4 on both returns.
  const double a = (x - 0.046875) / 30.235573;
  if (a <= 0.00366351) return F(4.0 * a);
  return F(4.0 * (std::pow(10.0, (x - 0.385537) / 0.347007) - 0.0064) / 59.0);
}

float LinearToZLog(float value) {
  const double y = value / 4.0;
  double r;
  if (y <= 0.00366351) {
    r = 30.235573 * y + 0.046875;
    // Negative light is raised to the code of black, so it decodes to 0.
    if (r < 0.046875) r = 0.046875;
  } else {
    r = 0.347007 * std::log10(59.0 * y + 0.0064) + 0.385537;
  }
  return F(r);
}

float ZLog2ToLinear(float value) {
  const double x = value;
  double b;
  if (x <= 0.0771875) b = (x - 0.0771875) / 29.58;
  else b = (std::pow(10.0, (x - 0.385537) / 0.3455) - 0.0064) / 60.0;
  // Moves black from 15 / 4096 to 0 and keeps white at 1. Values above 1 are limited, so the
  // decode never exceeds 4.
  const double unmapped = b > 1 ? 1.0 : (b - kZLog2Black) / (1.0 - kZLog2Black);
  return F(4.0 * unmapped);
}

float LinearToZLog2(float value) {
  const double y = value / 4.0;
  // The reverse remap: linear 0 becomes 15 / 4096 before the curve and gets a code of about
  // 0.1625. Light above 4 is limited to 1 and gets about 0.9999.
  const double r = y > 1 ? 1.0 : kZLog2Black + y * (1.0 - kZLog2Black);
  double out;
  if (r >= 0) out = 0.3455 * std::log10(60.0 * r + 0.0064) + 0.385537;
  else out = 29.58 * r + 0.0771875;
  return out < 0 ? 0.0f : F(out);
}

float ILogToLinear(float value) {
  const double x = value;
  // Both segments give about 0.0528 at code 0.14; the halving afterwards applies to either one.
  const double lin = x <= 0.14 ? 0.45 * x - 0.0102 : 0.075 * std::exp(6.518 * x - 0.7) - 0.04;
  return F(lin / 2.0);
}

float LinearToILog(float value) { return value; }

float LinearLogToLinear(float value) { return F(2.0 * value); }

float LinearToLinearLog(float value) { return value; }

float LogKindToLinear(uint8_t kind, float value) {
  // The byte is compared whole, without the 0x7F mask of the gamma dispatchers, so 0x81 is not
  // LogC and returns the value unchanged.
  switch (kind) {
    case lkLogC: return LogCToLinear(value);
    case lkACEScc: return ACESccToLinear(value);
    case lkACEScct: return ACEScctToLinear(value);
    case lkBMDFilm: return BMDFilmToLinear(value);
    case lkBMDFilm4K: return BMDFilm4KToLinear(value);
    case lkBMDFilm46K: return BMDFilm46KToLinear(value);
    case lkVisionLog: return VisionLogToLinear(value);
    case lkCinestyle: return CinestyleToLinear(value);
    case lkSLog: return SLogToLinear(value);
    case lkSLog2: return SLog2ToLinear(value);
    case lkSLog3: return SLog3ToLinear(value);
    case lkRedLog: return RedLogToLinear(value);
    case lkRedLogFilm: return RedLogFilmToLinear(value);
    case lkRedLog3G10: return RedLog3G10ToLinear(value);
    case lkDJIInspireLog: return DJIInspireLogToLinear(value);
    case lkDJIDLogPh3: return DJIDLogPh3ToLinear(value);
    case lkDJIDLogPh4Pro: return DJIDLogPh4ProToLinear(value);
    case lkCineon: return CineonToLinear(value);
    case lkPanasonicVLog: return VLogToLinear(value);
    case lkHLG: return HLGToLinear(value);
    case lkCanonLog: return CanonLogToLinear(value);
    case lkCanonLog2: return CanonLog2ToLinear(value);
    case lkCanonLog3: return CanonLog3ToLinear(value);
    case lkFujiFLog: return FLogToLinear(value);
    case lkNikonNLog: return NLogToLinear(value);
    case lkZCamZLog: return ZLogToLinear(value);
    case lkZCamZLog2: return ZLog2ToLinear(value);
    case lkInsta360ILog: return ILogToLinear(value);
    case lkLinear: return LinearLogToLinear(value);
    case lkRec709: return GammaRec709ToLinear(value);
    case lkPQ: return GammaPQToLinear(value);
    default: return value;
  }
}

// The counterpart of LogKindToLinear. A new kind needs a case in both switches, a place in the
// enum and the name table, and a higher kLogKindCount.
float LinearToLogKind(uint8_t kind, float value) {
  switch (kind) {
    case lkLogC: return LinearToLogC(value);
    case lkACEScc: return LinearToACEScc(value);
    case lkACEScct: return LinearToACEScct(value);
    case lkBMDFilm: return LinearToBMDFilm(value);
    case lkBMDFilm4K: return LinearToBMDFilm4K(value);
    case lkBMDFilm46K: return LinearToBMDFilm46K(value);
    case lkVisionLog: return LinearToVisionLog(value);
    case lkCinestyle: return LinearToCinestyle(value);
    case lkSLog: return LinearToSLog(value);
    case lkSLog2: return LinearToSLog2(value);
    case lkSLog3: return LinearToSLog3(value);
    case lkRedLog: return LinearToRedLog(value);
    case lkRedLogFilm: return LinearToRedLogFilm(value);
    case lkRedLog3G10: return LinearToRedLog3G10(value);
    case lkDJIInspireLog: return LinearToDJIInspireLog(value);
    case lkDJIDLogPh3: return LinearToDJIDLogPh3(value);
    case lkDJIDLogPh4Pro: return LinearToDJIDLogPh4Pro(value);
    case lkCineon: return LinearToCineon(value);
    case lkPanasonicVLog: return LinearToVLog(value);
    case lkHLG: return LinearToHLG(value);
    case lkCanonLog: return LinearToCanonLog(value);
    case lkCanonLog2: return LinearToCanonLog2(value);
    case lkCanonLog3: return LinearToCanonLog3(value);
    case lkFujiFLog: return LinearToFLog(value);
    case lkNikonNLog: return LinearToNLog(value);
    case lkZCamZLog: return LinearToZLog(value);
    case lkZCamZLog2: return LinearToZLog2(value);
    case lkInsta360ILog: return LinearToILog(value);
    case lkLinear: return LinearToLinearLog(value);
    case lkRec709: return LinearToGammaRec709(value);
    case lkPQ: return LinearToGammaPQ(value);
    default: return value;
  }
}

std::string GetLogKindName(uint8_t kind) {
  // The bound check guards the array access; a kind of 33 or more gives an empty string.
  return kind < kLogKindCount ? kLogKindNames[kind] : "";
}

std::string GetLogKindNames(bool includeCustom) {
  std::string out;
  // Relies on lkCustom being the last kind and lkPQ the one before it.
  const int last = includeCustom ? lkCustom : lkPQ;
  for (int k = 0; k <= last; ++k) {
    // The separator goes before each name but the first, so none trails. The position of a name in
    // the list equals its kind number, provided that no name contains a semicolon.
    if (k > 0) out += ';';
    out += kLogKindNames[k];
  }
  return out;
}

}  // namespace chromlet
