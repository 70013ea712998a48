/*
 * Brings the input to linear RGB and runs one selected tone curve over each node of all three
 * planes. The cubic and exponential curves begin as straight lines and change formula at a fixed
 * point. Curve 0 bypasses the conversion and copies the input.
 */
#include "grading/LUTProcessing_FilmCurve.h"

#include <cmath>

#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "grading/LibDNGColorProfile.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

// The two pieces meet at x = 0.25, where both give about 0.5, and the polynomial reaches about 1
// at x = 1. Changing one coefficient alone would open a step at the joint.
float FilmCurveCubic(float x) {
  if (x < 0.25f) return 2.0f * x;
  return 3.732196f * x - 0.2090528f - 3.937537f * x * x + 1.414394f * x * x * x;
}

// The straight part ends at 0.5 for x = 0.125, where the exponential gives about 0.499. The switch
// point also keeps x above 0.0866, where the divisor would be zero.
float FilmCurveExponential(float x) {
  if (x < 0.125f) return 4.0f * x;
  return static_cast<float>(0.4193559194615805 +
                            0.6351044330116864 * std::exp(-0.0797983405282721 / (double(x) - 0.08655061936825569)));
}

TFilmCurveAdjustments::TFilmCurveAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "FilmCurve", "Film"),
      FilmCurve(new TControlledParameterInteger(this, ParameterList.get(), "FilmCurve", 0)) {}

std::string TFilmCurveAdjustments::ClassName() const { return "TFilmCurveAdjustments"; }

bool TFilmCurveAdjustments::IsActive() { return FilmCurve->Value() != 0; }

float TFilmCurveAdjustments::GetExposureCompensation() const {
  switch (FilmCurve->Value()) {
    case 0:
      return 0.0f;
    case 1:
    case 2:
      return -1.0f;
    default:
      return -2.0f;
  }
}

namespace {

template <typename Curve>
void MapPlanes(T3DLut& lut, int64_t count, Curve curve) {
  ParallelFor(count, lut.NumLevelsRH, [&](int64_t begin, int64_t end) {
    for (float* plane : {lut.PlaneR, lut.PlaneG, lut.PlaneB})
      for (int64_t i = begin; i < end; ++i) plane[i] = curve(plane[i]);
  });
}

}  // namespace

void TFilmCurveAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  const int32_t curve = FilmCurve->Value();
  if (curve == 0) {
    dst->CopyFrom(src);
    return;
  }
  const int64_t count = src->NodeCount();
  ProcessColorModelConversion(src, dst, lcsLinearRGB, &prefs);
  // The node count came from src, so a dst left with another size or without planes must not be
  // walked with it.
  if (dst->NumLevelsRH != src->NumLevelsRH || dst->PlaneR == nullptr) return;
  try {
    if (curve == 1)
      MapPlanes(*dst, count, [](float x) { return EvaluateDefaultToneCurve(x); });
    else if (curve == 2)
      MapPlanes(*dst, count, [](float x) { return FilmCurveCubic(x); });
    else
      MapPlanes(*dst, count, [](float x) { return FilmCurveExponential(x); });
  } catch (...) {
    ShowMessageThreadSafe("Exception in ProcessLUTFilmCurve");
  }
  dst->ColorSpace = lcsLinearRGB;
}

}  // namespace chromlet
