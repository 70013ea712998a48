// The whole-LUT operations the processing steps are built from: log and gamma decoding and
// encoding of every node value, soft clip, lift/gamma/gain and shadows/midtones/highlights
// wheels, an arctangent contrast, conversion of a LUT or an image between the LUT colour-space
// kinds, and the mask primitives that pass node values through curves of the curve model.
// Each reads a source LUT and writes a destination of the same size node by node (red index
// fastest); source and destination may be the same object. Node values are not limited unless
// an operation says so. They run on the caller's thread (the preset calculator's for every
// stage LUT): no allocation per node, single precision in the order of the formulas.
// A destination smaller than the source is refused with "<operation> error: Sizes differ: " and
// the two level counts, and nothing is written.
// Depends on the LUT objects and lookups, the transfer functions and colour models of colour/
// and the curve model of grading/.
#pragma once

#include <cstdint>

#include "colour/LibColorDecisionList.h"
#include "colour/LibColorSpaces.h"
#include "core/Images.h"
#include "core/Images128.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

class TEnvelopeDots;
class T2DEnvelopeDots;

// Gains from two white-balance factors: R = a b, G = 1 / b, B = b / a, all divided by
// k = (0.5 max(1, R) + max(1, G) + 0.5 max(1, B)) / 6 + 0.5 when k > 1.
void CalcWhiteBalanceGains(float& gainR, float& gainG, float& gainB, float a, float b);

// Three values decoded in place from the log kind (TLogKind); kind 32 through the custom 1D LUT
// (nothing without one); an unknown kind is reported once per run.
void LogToLinear(float& r, float& g, float& b, const T1DLut* customLut, uint8_t kind);

// Dest's values encoded in place into the log kind (Src is not read: kind 0 copies Src).
void ProcessGammaToLog(const T3DLut& src, T3DLut& dest, uint8_t kind);
// Dest := Src with every value decoded from the log kind.
void LutLogToLinear(const T3DLut& src, T3DLut& dest, uint8_t kind, const T1DLut* customLut);
// Dest := Src decoded from the gamma kind (TGammaKind) to linear light; gamma serves kind 14.
void LutLinearToGamma(const T3DLut& src, T3DLut& dest, uint8_t kind, float gamma);
// Dest := Src encoded from linear light into the gamma kind.
void LutGammaToLinear(const T3DLut& src, T3DLut& dest, uint8_t kind, float gamma);

// Knee and mix both 0: a copy limited to 0..1. Otherwise Dest becomes LinearRGB and each node
// is soft-clipped against Dest's white levels.
void ProcessLUTSoftClip(const T3DLut& src, T3DLut& dest, const TColorModelPreferences& prefs, float knee,
                        float mix);

// Slope/offset/power per channel, faded out below low and above high, blended by strength.
void ProcessLGG(const T3DLut& src, T3DLut& dest, const TLGGValues& values, float strength, float low,
                float high);
// The diagonal plus 0.2 x the spline through the three wheels' offsets at the splits.
void ProcessSMHWheels(const T3DLut& src, T3DLut& dest, const TWheelOffsets& wheels, float strength);

// Node values between RGB and the current grid colour model, with the sigmoid contrast of
// 5 x prefs.Strength (reversed on the way in).
void ConvertLutCustomToRGB(const T3DLut& src, T3DLut& dest, const TColorModelPreferences& prefs);
void ConvertLutRGBToCustom(const T3DLut& src, T3DLut& dest, const TColorModelPreferences& prefs);

// Node values (not the grid) from Src's ColorSpace into target (TLutColorSpace); Dest must have
// Src's size. Without prefs, Src's ColorModelPreferences serve.
void ProcessColorModelConversion(const T3DLut* src, T3DLut* dest, uint8_t target,
                                 const TColorModelPreferences* prefs);
// The same for the pixels of an 8-bit image (channels / 255 in, x 255 rounded out, limited to
// 0..255; alpha untouched) and of a float image.
void ProcessColorModelConversionImage32(const TImage32& src, TImage32& dest, uint8_t srcKind, uint8_t target,
                                        const TColorModelPreferences& prefs);
void ProcessColorModelConversionImage128(const TImage128& src, TImage128& dest, uint8_t srcKind,
                                         uint8_t target, const TColorModelPreferences& prefs);

// Arctangent contrast per channel, steepest at 0.8 pivot^2 + 0.1; results limited to 0..1.
void ProcessRGBContrast(const T3DLut& src, T3DLut& dest, float contrast, float pivot);

// Every node's R through the curve (input R x 16384, output / 32768) into Dest's R, G and B.
void ProcessLUTMaskApplyCurve(const T3DLut& src, T3DLut& dest, TEnvelopeDots& curve);
// Dest's R, G, B := the product of the three curves at the node's R, G and B; a missing curve
// counts as the factor 1.
void Process2DCurves(const T3DLut& src, T3DLut& dest, TEnvelopeDots* curveR, TEnvelopeDots* curveG,
                     TEnvelopeDots* curveB);

// Node loops split over threads read their curves and grids from every thread: these do first
// what a first lookup would recompute, so that no lookup writes. The curve's coefficients are
// brought up to date. The loop reads the grid's copy returned; when the loop interpolates in it
// (Interpolation recomputes stale untouched dots, the selection lookups do not), the grid's
// untouched dots are recomputed first, and the copy's again should the grid change meanwhile.
void PrepareCurveLookups(TEnvelopeDots& curve);
T2DEnvelopeDots GridForLookups(T2DEnvelopeDots& grid, bool interpolated);

// A LUT of any colour space applied to a float image, blended with the source by strength.
void LUTProcessImage128InGammaProfile(const T3DLut& lut, const TImage128& src, TImage128& dest, float strength);

}  // namespace chromlet
