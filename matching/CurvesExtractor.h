// Curves read from an image's tones ("de-grading": which R, G, B each tone level holds), the
// curves applied back to an image, histogram equalisation into curves and a master curve that
// stands for three channel curves. Images are 8-bit B, G, R, A; only pixels with alpha above
// 128 take part. Curves map 0..16384 to 0..32767. Engine only: no toolkit.
#pragma once

#include <cstdint>

#include "core/Images.h"
#include "core/Sample32.h"
#include "grading/models/EnvGraphDots.h"

namespace chromlet {

// Methods: 0 Average, 1 MinMaxMid, 2 MinMaxMid 2, 3 MinMax, 4 MinMaxAvg, 5 Red, 6 Green,
// 7 Blue (keyed by that channel), 8 Equalize.
inline constexpr int32_t kExtractMinBins = 2;    // fewer divides by zero
inline constexpr int32_t kExtractMaxBins = 130;  // one point per bin: a curve holds 130 resets

// Methods 0..4 and 8 filter the image in place (max and min filters) to find the channel
// ranges. False, with a report, for a missing curve, an empty image, Bins outside 2..130 or an
// unknown method.
bool ExtractCurvesFromImage(TImage32& image, TEnvelopeDots* curveR, TEnvelopeDots* curveG,
                            TEnvelopeDots* curveB, int32_t method, bool inverse, int32_t bins);

// The histogram becomes its exclusive running sum. Min = Max = -1 chooses the range from the
// histogram (levels 0..255).
void EqualizeHistogramByCurve(TSample32& histogram, TEnvelopeDots& curve, int32_t min, int32_t max,
                              bool inverse);

bool EqualizeHistogramByCurves(const TImage32& image, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                               TEnvelopeDots& curveB, int32_t minR, int32_t minG, int32_t minB,
                               int32_t maxR, int32_t maxG, int32_t maxB, int32_t bins, bool inverse);

// C := round(amount × curve(C × 16384 / 255) / 128.502 + (1 − amount) × C), limited to 0..255.
void ApplyCurvesToImage32(TImage32& image, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                          TEnvelopeDots& curveB, float amount);

// Master := the mean of the three curves; each channel is then re-expressed against it:
// channel(Master⁻¹(x)) with onInput, else Master⁻¹(channel(x)).
void ExtractMasterCurveFromRGB(TEnvelopeDots& curveR, TEnvelopeDots& curveG, TEnvelopeDots& curveB,
                               bool onInput, TEnvelopeDots& master);

}  // namespace chromlet
