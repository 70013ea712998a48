/*
 * Grades a LUT in profile RGB with a master curve, three channel curves or colour wheels, and an
 * optional matrix that turns hue and changes the gamut around them. Process converts src into dst
 * and then works on dst in place: wheels cover the whole LUT before or after the node loop, while
 * the curves run inside it between the matrix and its inverse. CurveMode decides what the curves
 * act on: the channels themselves, or a colour split into a common part g and the remainder.
 */
#include "grading/LUTProcessing_RGBCurves.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "colour/ChannelMixerCircular.h"
#include "colour/LibColorDecisionList.h"
#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

TRGBCurvesAdjustments::TRGBCurvesAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "Curves", ""),
      Master(new TControlledParameterCurve(this, ParameterList.get(), "Master", 0)),
      Red(new TControlledParameterCurve(this, ParameterList.get(), "Red", 0)),
      Green(new TControlledParameterCurve(this, ParameterList.get(), "Green", 0)),
      Blue(new TControlledParameterCurve(this, ParameterList.get(), "Blue", 0)),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      CurveMode(new TControlledParameterInteger(this, ParameterList.get(), "CurveMode", 0)),
      MasterBefore(new TControlledParameterInteger(this, ParameterList.get(), "MasterBefore", 0)),
      MasterEnabled(new TControlledParameterInteger(this, ParameterList.get(), "MasterEnabled", 0)),
      RGBEnabled(new TControlledParameterInteger(this, ParameterList.get(), "RGBEnabled", 0)),
      RGBDepth(new TControlledParameterSingle(this, ParameterList.get(), "RGBDepth", 0.5f)),
      HueRotation(new TControlledParameterSingle(this, ParameterList.get(), "HueRotation", 0.5f)),
      RGBGamutExtension(new TControlledParameterSingle(this, ParameterList.get(), "RGBGamutExtension", 0.5f)),
      Offset(new TControlledParameterColorWheel(this, ParameterList.get(), "Offset")),
      Gamma(new TControlledParameterColorWheel(this, ParameterList.get(), "Gamma")),
      Gain(new TControlledParameterColorWheel(this, ParameterList.get(), "Gain")),
      Ranges(new TControlledParameterIntegerArray(this, ParameterList.get(), "Ranges", 3, 2)) {}

std::string TRGBCurvesAdjustments::ClassName() const { return "TRGBCurvesAdjustments"; }

bool TRGBCurvesAdjustments::IsActive() { return Enabled->GetBoolean(); }

void TRGBCurvesAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

namespace {

constexpr float kGammaUniform = 2.2f;

struct TCurvesRun {
  TEnvelopeDots* curve[3];
  TEnvelopeDots* master;
  float depth;  // D'
  int mode;
};

// v = 0.5 reads the curve at 8192, and a curve value of 16384 comes back as 0.5.
inline float CurveAt(TEnvelopeDots& curve, float v) { return curve.GetValueS(v * 16384.0f) / 32768.0f; }

// The depth can be up to 2, which goes beyond the curve's own change, hence the clamp at the end.
inline void ApplyRGBCurves(const TCurvesRun& run, float (&c)[3]) {
  const float before[3] = {c[0], c[1], c[2]};
  for (int k = 0; k < 3; ++k) c[k] = run.depth * CurveAt(*run.curve[k], c[k]) + (1.0f - run.depth) * c[k];
  if (run.mode == 2) {
    // The weights add up to 1, so taking dy off every channel restores the weighted sum, until the
    // clamp. Red raised by 0.1 from grey 0.5 gives dy = 0.02126, leaving red at about 0.579 and
    // the others at 0.479.
    const float dy = 0.2126f * (c[0] - before[0]) + 0.7152f * (c[1] - before[1]) + 0.0722f * (c[2] - before[2]);
    for (float& v : c) v -= dy;
  }
  for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
}

// Zero and negative values pass unchanged, since pow of a negative base with a fractional exponent
// is NaN.
inline void PowPositive(float (&c)[3], float e) {
  for (float& v : c)
    if (v > 0) v = std::pow(v, e);
}

inline float Mean(const float (&c)[3]) { return (c[0] + c[1] + c[2]) / 3.0f; }

void ApplyMatrix(const TColorMatrix& m, float (&c)[3]) { MatrixApplyRGB(m, c[0], c[1], c[2]); }

std::string GeneralFloat(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

}  // namespace

void TRGBCurvesAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  if (src->NumLevels != dst->NumLevels) return ShowMessageThreadSafe("Error in ProcessCurves: sizes differ");
  ProcessColorModelConversion(src, dst, lcsProfileRGB, &prefs);
  if (dst->PlaneR == nullptr) return;

  int mode = CurveMode->Value();
  TLGGValues lgg;
  ColorWheelsToLGG(Offset->Point, Gamma->Point, Gain->Point, lgg);
  TWheelOffsets wheels;
  ColorWheelsToRGBOffsets(Offset->Point, Gamma->Point, Gain->Point, wheels.Wheels);
  const float r0 = static_cast<float>(Ranges->GetValue(0)) / 1000.0f;
  const float r1 = static_cast<float>(Ranges->GetValue(1)) / 1000.0f;
  const float r2 = static_cast<float>(Ranges->GetValue(2)) / 1000.0f;
  wheels.Splits[0] = r0;
  wheels.Splits[1] = r1;
  wheels.Splits[2] = r2;
  // 1/8 at setting 0, 1 at the neutral 0.5, 8 at setting 1.
  const float gamut = std::pow(8.0f, 2.0f * RGBGamutExtension->Value() - 1.0f);
  const double angle = static_cast<double>(HueRotation->Value()) * 360.0 - 180.0;
  TColorMatrix h, hInverse;
  MatrixIdentity(h);
  MatrixRotateHue(h, angle);
  MatrixLimitColumnSums(h);
  // Draws the entries towards 1/3 for gamut above 1 and spreads them below it. With gamut 8 an
  // identity row becomes about 0.417, 0.292, 0.292, which still adds up to 1.
  if (gamut != 1.0f)
    for (double& m : h.M) m = (m - 1.0 / 3.0) / gamut + 1.0 / 3.0;
  // Taken after all changes to h, so that it undoes the whole of it.
  MatrixInverse(h, hInverse);
  const float depth = RGBDepth->Value() * 2.0f;
  const bool rgbOn = RGBEnabled->Value() >= 1;
  const bool rgb = rgbOn && mode != 7 && mode != 8;
  const bool master = MasterEnabled->Value() > 0;
  // Late means that the channel curves or wheels follow the master curve.
  bool late = MasterBefore->Value() == 0;
  const bool matrix = angle != 0.0 || gamut != 1.0f;
  // Captures mode by reference and does nothing unless it is 7 or 8 at the time of the call.
  auto wheelsNow = [&] {
    if (mode == 7) ProcessLGG(*dst, *dst, lgg, depth, r0, r2);
    if (mode == 8) ProcessSMHWheels(*dst, *dst, wheels, depth);
  };
  if (!late && rgbOn) wheelsNow();
  const int wheelMode = mode;
  // With the wheels, the master curve still runs in the node loop, as in mode 0.
  if (mode == 7 || mode == 8) mode = 0;
  // In these modes the channel curves change c and the master curve only g, so their order makes
  // no difference.
  if (mode >= 3 && mode <= 6) late = false;
  // The inverse matrix enlarges differences by gamut, so the curves' depth is cut to match: depth
  // 1 at gamut 8 becomes 0.125. The wheels keep the full depth.
  const TCurvesRun run{{Red->Curve.get(), Green->Curve.get(), Blue->Curve.get()},
                       Master->Curve.get(),
                       depth / std::max(gamut, 1.0f),
                       mode};

  if (rgb)
    for (TEnvelopeDots* curve : run.curve) PrepareCurveLookups(*curve);
  if (master) PrepareCurveLookups(*run.master);
  // Atomic because several loop threads may set it.
  std::atomic<bool> failed{false};
  ParallelFor(src->NodeCount(), dst->NumLevelsRH, [&](int64_t begin, int64_t end) {
    float c[3] = {0, 0, 0};
    try {
      for (int64_t i = begin; i < end; ++i) {
        c[0] = dst->PlaneR[i];
        c[1] = dst->PlaneG[i];
        c[2] = dst->PlaneB[i];
        if (matrix) ApplyMatrix(h, c);
        float g = 0;
        if (mode == 3 || mode == 4) {
          g = std::max({c[0], c[1], c[2]});
          // A maximum of 0.5 gives g = 0.75, so the channels are divided by less than in mode 3's
          // full normalising and the largest becomes 0.667.
          if (mode == 4) g = 1.0f - (1.0f - g) * (1.0f - g);
          if (g > 0)
            for (float& v : c) v /= g;
        } else if (mode == 5 || mode == 6) {
          g = std::min({c[0], c[1], c[2]});
          // A minimum of 0.5 gives g = 0.25, so only part of the grey is taken out.
          if (mode == 6) g = g * g;
          for (float& v : c) v -= g;
        }
        if (rgb && !late) ApplyRGBCurves(run, c);
        // Shrinks the spread about the mean to a third in linear light, so the master curve sees a
        // nearly neutral colour; the block after it widens the spread again by 3.
        if (mode == 1) {
          PowPositive(c, kGammaUniform);
          const float m = Mean(c);
          for (float& v : c) v = m + (v - m) / 3.0f;
          PowPositive(c, 1.0f / kGammaUniform);
        }
        if (master) {
          // In the split modes only g is curved, and the remainder keeps its proportions.
          if (mode >= 3)
            g = CurveAt(*run.master, g);
          else
            for (float& v : c) v = CurveAt(*run.master, v);
        }
        if (mode == 1) {
          PowPositive(c, kGammaUniform);
          const float m = Mean(c);
          for (float& v : c) v = m + 3.0f * (v - m);
          // Blue, green, red below 0, then red, green, blue above 1.
          const int order[6] = {2, 1, 0, 0, 1, 2};
          for (int k = 0; k < 6; ++k) {
            const float v = c[order[k]];
            const bool low = k < 3;
            if (low ? v < 0 : v > 1) {
              // q would bring the channel exactly to the limit; the tenth left unscaled keeps a
              // tenth of the overshoot. With m = 0.3 and v = -0.1, q is 0.75 and v becomes -0.01.
              // Scaling about m keeps the mean, so m holds for all six steps, but v is read afresh
              // because each step moves every channel.
              const float q = low ? m / (m - v) : (1.0f - m) / (v - m);
              for (float& x : c) x = 0.9f * (m + q * (x - m)) + 0.1f * x;
            }
          }
          // Has to come before the power, which would let negatives through.
          for (float& v : c) v = std::max(v, 0.0f);
          PowPositive(c, 1.0f / kGammaUniform);
          for (float& v : c) v = std::min(v, 1.0f);
        }
        if (rgb && late) ApplyRGBCurves(run, c);
        if (mode == 3 || mode == 4) {
          for (float& v : c) v = std::max(v * g, 0.0f);
        } else if (mode == 5 || mode == 6) {
          for (float& v : c) v = std::min(v + g, 1.0f);
        }
        if (matrix) {
          ApplyMatrix(hInverse, c);
          for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
        }
        dst->PlaneR[i] = c[0];
        dst->PlaneG[i] = c[1];
        dst->PlaneB[i] = c[2];
      }
    } catch (...) {
      ShowMessageThreadSafe("Exception in ProcessCurves Red=" + GeneralFloat(c[0]) + " Green=" +
                            GeneralFloat(c[1]) + " Blue=" + GeneralFloat(c[2]));
      // The loop's other ranges still run, but late wheels are then skipped and dst stays partly
      // processed.
      failed = true;
    }
  });
  if (failed) return;
  // wheelsNow reads mode, which was set to 0 for the node loop.
  mode = wheelMode;
  if (MasterBefore->Value() == 0 && rgbOn) wheelsNow();
}

}  // namespace chromlet
