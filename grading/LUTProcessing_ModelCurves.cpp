/*
 * Shapes LUT nodes in the grid colour model by up to four curves and leaves the result in that
 * model, without converting back. Process converts src into dst, then works on dst in place in a
 * fixed order: lightness from lightness, colour plane scaled by lightness, lightness bent by
 * chroma, chroma from chroma. Later steps see what earlier ones made, except that the chroma
 * factor and the band view read the lightness as it came in.
 */
#include "grading/LUTProcessing_ModelCurves.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

// Switched on but untouched, the flat curves change nothing: 16384 is factor 1 in SatLuma and
// shaping 0 in LumaSat.
TModelCurvesAdjustments::TModelCurvesAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "ModelCurves", "MCurv"),
      Luminance(new TControlledParameterCurve(this, ParameterList.get(), "Luminance", 0)),
      SatLuma(new TControlledParameterCurve(this, ParameterList.get(), "SatLuma", 2)),
      LumaSat(new TControlledParameterCurve(this, ParameterList.get(), "LumaSat", 2)),
      Saturation(new TControlledParameterCurve(this, ParameterList.get(), "Saturation", 0)),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      LuminanceCurveEnabled(new TControlledParameterInteger(this, ParameterList.get(), "LuminanceCurveEnabled", 0)),
      LumaSatCurveEnabled(new TControlledParameterInteger(this, ParameterList.get(), "LumaSatCurveEnabled", 0)),
      SatLumaCurveEnabled(new TControlledParameterInteger(this, ParameterList.get(), "SatLumaCurveEnabled", 0)),
      SaturationCurveEnabled(new TControlledParameterInteger(this, ParameterList.get(), "SaturationCurveEnabled", 0)) {
  ColorModel = lcsCustom;
  Luminance->Curve->LineColor = 11579568;
  SatLuma->Curve->LineColor = 10531024;
  LumaSat->Curve->LineColor = 10539184;
  Saturation->Curve->LineColor = 13676704;
}

std::string TModelCurvesAdjustments::ClassName() const { return "TModelCurvesAdjustments"; }

bool TModelCurvesAdjustments::IsActive() { return Enabled->GetBoolean(); }

void TModelCurvesAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

// Takes lightness as 0..1 where Process has 0..100, and reads the curve even while
// LuminanceCurveEnabled is off.
float TModelCurvesAdjustments::GetLuminanceCurveValue(float x) {
  return Luminance->Curve->GetValueS(x * 16384.0f) / 32767.0f;
}

namespace {

// Starts with the bare red index, because the caller's message already ends in "R=".
std::string NodeText(int r, int g, int b) {
  return std::to_string(r) + " G=" + std::to_string(g) + " B=" + std::to_string(b);
}

}  // namespace

void TModelCurvesAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  if (!Enabled->GetBoolean()) {
    dst->CopyFrom(src);
    return;
  }
  const bool lumOn = LuminanceCurveEnabled->GetBoolean();
  const bool satLumaOn = SatLumaCurveEnabled->GetBoolean();
  const bool lumaSatOn = LumaSatCurveEnabled->GetBoolean();
  const bool satOn = SaturationCurveEnabled->GetBoolean();
  const bool band = ShowLumaBand;
  const float centre = static_cast<float>(LumaBandCentre);
  TEnvelopeDots& lum = *Luminance->Curve;
  TEnvelopeDots& satLuma = *SatLuma->Curve;
  TEnvelopeDots& lumaSat = *LumaSat->Curve;
  TEnvelopeDots& sat = *Saturation->Curve;
  const int n = src->NumLevels;
  ProcessColorModelConversion(src, dst, lcsCustom, &prefs);
  if (dst->NumLevels != n || dst->PlaneR == nullptr || n < 1) return;
  if (lumOn) PrepareCurveLookups(lum);
  if (satLumaOn) PrepareCurveLookups(satLuma);
  // The band view does not read this curve, so it needs no preparing then.
  if (lumaSatOn && !band) PrepareCurveLookups(lumaSat);
  if (satOn) PrepareCurveLookups(sat);
  ParallelFor(int64_t(n) * n * n, n, [&](int64_t begin, int64_t end) {
    int64_t i = begin;
    try {
      for (; i < end; ++i) {
        float l = dst->PlaneR[i], x = dst->PlaneG[i], y = dst->PlaneB[i];
        const float l0 = l;
        if (lumOn) l = lum.GetValueS(l / 100.0f * 16384.0f) / 32767.0f * 100.0f;
        if (satLumaOn) {
          const float k = satLuma.GetValueS(l0 / 100.0f * 16384.0f) / 16384.0f;
          x *= k;
          y *= k;
        }
        // Replaces the curve's lightness with a tent: with centre 50, an incoming 53 shows as 70,
        // and 60 or more as 0.
        if (band) l = std::max(0.0f, 100.0f - std::fabs(l0 - centre) * 10.0f);
        if (lumaSatOn && !band && l > 0) {
          const float c = std::sqrt(x * x + y * y);
          // s is 0 at curve value 16384. At l = 50, s = 0.5 lifts l to about 70.9 and s = -1
          // lowers it to 25. s = 0 must take the pow branch, where exponent 1 keeps l; the atan
          // branch would divide 0 by 0.
          const float s = lumaSat.GetValueS(c / 130.0f * 16384.0f) / 32768.0f * 2.0f - 1.0f;
          if (s > 0)
            l = std::atan(4.0f * s * l / 100.0f) / std::atan(4.0f * s) * 100.0f;
          else
            l = std::pow(l / 100.0f, 1.0f - s) * 100.0f;
        }
        if (satOn) {
          float c = std::sqrt(x * x + y * y);
          const float c2 = sat.GetValueS(c / 130.0f * 16384.0f) / 32768.0f * 130.0f;
          // Raised only after c2 is read: a grey node would otherwise divide 0 by 0, while now its
          // x and y stay 0.
          c = std::max(c, 0.0001f);
          x = x * c2 / c;
          y = y * c2 / c;
        }
        dst->PlaneR[i] = l;
        dst->PlaneG[i] = x;
        dst->PlaneB[i] = y;
      }
    } catch (...) {
      // The rest of this thread's range keeps its converted but unshaped values.
      ShowMessageThreadSafe("Exception in ProcessModelCurves2 R=" +
                            NodeText(int(i % n), int(i / n % n), int(i / n / n)));
    }
  });
}

}  // namespace chromlet
