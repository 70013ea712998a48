// Per-colour conversions: sRGB (D65) to and from CIE XYZ, L*a*b* and LCh, the sixteen grid
// colour models and the current model of the process, the HSP readouts, the colour
// differences (CIE76, CIE94, CIEDE2000), Lab back to pixels, soft clip, sigmoid contrast,
// linear-to-LogC and linear-to-sRGB conversion of 16-bit images and the master curve split.
// RGB triples are sRGB-encoded singles 0..1 unless a name says linear; L* is 0..100.
// Packed BGRA: blue in bits 0..7, red in 16..23; TColor: red in bits 0..7.
// Depends on the transfer functions (LogGamma), the gamut tables, the pixel models of core and
// Little CMS transforms passed in by callers (nullptr selects the built-in formulas).
#pragma once

#include <lcms2.h>

#include <cstdint>

#include "colour/LibColorModels.h"
#include "core/Images128.h"
#include "core/Images64.h"

namespace chromlet {

// ---- sRGB, XYZ, Lab, LCh ----

void RGBtoLABSingle(float R, float G, float B, float& L, float& a, float& b);
// Hue h as a fraction of a turn from +a* towards +b*, 0 <= h < 1.
void RGBtoLChSingle(float R, float G, float B, float& L, float& C, float& h);
// Chroma limited by the Lab gamut table (when on), channels limited to 0..1.
void LABtoRGBSingle(float L, float a, float b, float& R, float& G, float& B);
void LChtoRGBSingle(float L, float C, float h, float& R, float& G, float& B);
// Linear RGB bytes (no transfer function), alpha 255.
std::uint32_t XYZtoBGRA(float X, float Y, float Z);

// Packed Lab (Lab8): byte 0 = L*·255/100, bytes 1 and 2 = a*/100·127 + 128 and b* likewise.
std::uint32_t ColorToLAB8(std::uint32_t color);  // from a TColor
std::uint32_t BGRAtoLAB8(std::uint32_t bgra);
void BGRAtoLABSingle(std::uint32_t bgra, float& L, float& a, float& b);

// With a transform (8-bit B, G, R, A in; three singles L*, a*, b* out) or the built-in path.
// The transform path packs bytes 1 and 2 as a* + 127.5, the built-in one as above.
std::uint32_t BGRAtoLAB8CMS(std::uint32_t bgra, cmsHTRANSFORM transform);
void BGRAtoLABSingleCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& L255, float& a, float& b);
void ColorToLABCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& L, float& a, float& b);
// Transform input: four singles R, G, B, A.
void RGBSingleToLABCMS(const TBGRAPixel128& pixel, cmsHTRANSFORM transform, float& L, float& a,
                       float& b);
// X and Z relative to the white (not multiplied back by Xn, Zn).
void ColorToXYZCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& X, float& Y, float& Z);
void ColorToxyYCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& x, float& y, float& Y);

int ColorPerceivedBrightness(std::uint32_t color);  // TColor, 0..255
int RGBToHueByte(int R, int G, int B);              // 0..255, -1 for a grey

// ---- Grid colour models ----

void RGBtoLABGridSingle(float R, float G, float B, float& L, float& X, float& Y);
void LABGridtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoLABnSingle(float R, float G, float B, float& L, float& X, float& Y);
void LABntoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoLXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void LXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoMXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void MXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoMABeSingle(float R, float G, float B, float& L, float& X, float& Y);
void MABetoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoMXYeSingle(float R, float G, float B, float& L, float& X, float& Y);
void MXYetoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoSXYeSingle(float R, float G, float B, float& L, float& X, float& Y);
void SXYetoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoHSPnXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void HSPnXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoHSPneXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void HSPneXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoHSP2XYSingle(float R, float G, float B, float& L, float& X, float& Y);
void HSP2XYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoHSPeXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void HSPeXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoHSP3XYSingle(float R, float G, float B, float& L, float& X, float& Y);
void HSP3XYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoHSPIttenXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void HSPIttenXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoCMYKXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void CMYKXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);
void RGBtoRGBWXYSingle(float R, float G, float B, float& L, float& X, float& Y);
void RGBWXYtoRGBSingle(float L, float X, float Y, float& R, float& G, float& B);

// HSP readouts (not grid models).
void RGBtoHSP2Single(float R, float G, float B, float& H, float& S2, float& L);
void HSP2toRGBSingle(float H, float S2, float L, float& R, float& G, float& B);
void RGBtoHSP2pSingle(float R, float G, float B, float& H, float& S, float& L);
void RGBtoHSP3Single(float R, float G, float B, float& H, float& S2, float& L01);
void HSP3toRGBSingle(float H, float S2, float L01, float& R, float& G, float& B);
void RGBtoSXYePolarSingle(float R, float G, float B, float& hue, float& chroma, float& L);
void SXYePolartoRGBSingle(float hue, float chroma, float L, float& R, float& G, float& B);

// The current model: one record behind one atomic pointer, swapped whole by SelectColorModel.
// A caller that needs both directions of one model reads CurrentColorModel() once.
const TColorModelRecord& CurrentColorModel();
const TColorModelRecord* ColorModelRecordOf(std::uint8_t model);  // nullptr above 15
// Low seven bits count; values above 15 change nothing.
void SelectColorModel(std::uint8_t model);
void RGBToModel(float R, float G, float B, float& L, float& X, float& Y);
void ModelToRGB(float L, float X, float Y, float& R, float& G, float& B);
float ColorModelScale();

void RGBtoModelPolar(float R, float G, float B, float& hue, float& chroma, float& lightness);
void ModelPolartoRGB(float hue, float chroma, float lightness, float& R, float& G, float& B);
void RGBtoModelWithContrast(float R, float G, float B, float contrast, float& L, float& X, float& Y);
void ModelToRGBWithContrast(float L, float X, float Y, float contrast, float& R, float& G, float& B);

// ---- Differences and helpers ----

float RGBCalcDeltaE76CMS(cmsHTRANSFORM transform, float R1, float G1, float B1, float R2, float G2,
                         float B2);
float RGBCalcDeltaE94CMS(cmsHTRANSFORM transform, float R1, float G1, float B1, float R2, float G2,
                         float B2);
float RGBCalcDeltaE2000CMS(cmsHTRANSFORM transform, float R1, float G1, float B1, float R2,
                           float G2, float B2);
// CIE94 on Lab values that pass through the packed Lab8 form.
float RGBCalcDeltaE94(float R1, float G1, float B1, float R2, float G2, float B2);

// Transform input (L*, a*, b*, 0) as four singles; output 8-bit B, G, R, A, or three singles.
std::uint32_t LABCMSSingletoBGRA(cmsHTRANSFORM transform, float L, float a, float b);
void LABCMSSingletoBGRA128(cmsHTRANSFORM transform, TBGRAPixel128& pixel, float L, float a, float b);

void SoftClip3(float& R, float& G, float& B, float mix, float knee, float limitR, float limitG,
               float limitB);
// SoftClip3 for a run of colours with one mix, knee and set of limits: what depends on those
// alone is worked out once. Gives SoftClip3's values, bit for bit.
class TSoftClip {
 public:
  TSoftClip(float mix, float knee, float limitR, float limitG, float limitB);
  void Apply(float& R, float& G, float& B) const;

 private:
  float mix_, limitR_, limitG_, limitB_;
  double t_, s_;            // the knee's threshold and shoulder
  double amax_, tHigh_;     // above the threshold: the limit (at most 1) and the threshold below it
  double a2_, k_, atanA_;   // the limit through the shoulder, the slope, atan(k·(A2 - T))
  double lowFactor_;        // below the threshold: ((1 - T)·ln(1 + T) + T²)
};

float ContrastSigmoid(float value, float strength);
float ContrastSigmoidReverse(float value, float strength);
void ContrastSigmoidRGB(float& R, float& G, float& B, float strength);
void ContrastSigmoidReverseRGB(float& R, float& G, float& B, float strength);

// Channels R, G, B of every pixel, 0..65535; alpha untouched.
void Image64ConvertLinearToLogC(TImage64& image, float exposure);
void Image64ConvertLinearToSRGB(TImage64& image);

// Modes of the curves page: 0 Normal, 1 Uniform, 2 Color, 3 CMYK, 4 CMYK2, 5 RGBW, 6 RGBW2,
// 7 3-Way, 8 S/M/H.
void CurvesMasterModeSplit(float R, float G, float B, int mode, float& partR, float& partG,
                           float& partB, float& master);

}  // namespace chromlet
