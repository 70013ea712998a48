/*
 * Rolls off or limits highlights by handing a source LUT to ProcessLUTSoftClip with a knee and a
 * mix taken from the two parameters. When WhiteColor is set, Process first looks that colour up in
 * the source through WhiteLevelOfColour and lends the result to the source as its white level for
 * the call. IsActiveFor scans the input so that a step at its defaults still runs where values
 * need limiting.
 */
#include "grading/LUTProcessing_Clipping.h"

#include <cstdint>

#include "lut/LUTProcessing.h"

namespace chromlet {

TClippingAdjustments::TClippingAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "Clipping", "Clip"),
      HighlightRecovery(new TControlledParameterSingle(this, ParameterList.get(), "HighlightRecovery", 1.0f)),
      ColorRecovery(new TControlledParameterSingle(this, ParameterList.get(), "ColorRecovery", 0.0f)) {}

std::string TClippingAdjustments::ClassName() const { return "TClippingAdjustments"; }

bool TClippingAdjustments::IsActive() { return HighlightRecovery->Value() != 1.0f || ColorRecovery->Value() != 0.0f; }

bool TClippingAdjustments::IsActiveFor(const T3DLut& input) {
  if (IsActive()) return true;
  const float* planes[3] = {input.PlaneR, input.PlaneG, input.PlaneB};
  if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) return false;
  // The range test is negated so that a NaN node, which fails both comparisons, also counts as
  // outside.
  for (const float* plane : planes)
    for (int64_t i = 0, n = input.NodeCount(); i < n; ++i)
      if (!(plane[i] >= 0.0f && plane[i] <= 1.0f)) return true;
  return false;
}

void TClippingAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  // The default 1.0 gives a knee of 0, 0.5 gives 2 and 0 gives 4.
  const float knee = 4.0f - 4.0f * HighlightRecovery->Value();
  const float mix = ColorRecovery->Value();
  if (!WhiteColor || src->PlaneR == nullptr) {
    ProcessLUTSoftClip(*src, *dst, prefs, knee, mix);
    return;
  }
  // The source is another step's output: its own white level is put back afterwards.
  const float saved[3] = {src->WhiteR, src->WhiteG, src->WhiteB};
  WhiteLevelOfColour(*src, *WhiteColor, src->WhiteR, src->WhiteG, src->WhiteB);
  ProcessLUTSoftClip(*src, *dst, prefs, knee, mix);
  if (dst != src) {
    src->WhiteR = saved[0];
    src->WhiteG = saved[1];
    src->WhiteB = saved[2];
  }
}

void WhiteLevelOfColour(const T3DLut& lut, int32_t colour, float& r, float& g, float& b) {
  const auto packed = static_cast<uint32_t>(colour);
  if ((packed & 0xFFFFFFu) == 0xFFFFFFu) {
    r = g = b = 1000.0f;
    return;
  }
  // For example 0x0080FF unpacks to r = 1.0, g = 128 / 255 = 0.502 and b = 0.
  r = static_cast<float>(packed & 0xFFu) / 255.0f;
  g = static_cast<float>((packed >> 8) & 0xFFu) / 255.0f;
  b = static_cast<float>((packed >> 16) & 0xFFu) / 255.0f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
}

}  // namespace chromlet
