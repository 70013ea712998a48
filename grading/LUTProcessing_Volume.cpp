/*
 * Re-lights the nodes of a 3D LUT: src is converted into dst in profile RGB, and the planes of dst
 * are then rewritten in place. Each node is raised to a gamma and, unless it is black, given a
 * target luminance by one or two TDotWeighting objects, moved to it as lumaMode selects and mixed
 * with its starting colour. Then the gamma is undone. Settings are read into locals before the
 * parallel loop starts.
 */
#include "grading/LUTProcessing_Volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "colour/ChannelMixerCircular.h"
#include "core/DebugShowMessage.h"
#include "core/Images.h"
#include "core/ParallelLoops.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The weighting of a wheel dot: unwarped wheel, weights normalised to a sum of 1.
struct TDotWeighting {
  // With equal weights and v at 0, Tone returns the plain mean, so a dot absent from the grid acts
  // as a neutral one.
  float w[3] = {1.0f / 3, 1.0f / 3, 1.0f / 3};
  float v = 0;
  float toneDivisor = 0, toneExponent = 1;

  void FromDot(const TDotPoint& dot) {
    CircularDotToRGB(w[0], w[1], w[2], static_cast<float>(dot.X) / 1000.0f, static_cast<float>(dot.Y) / 1000.0f,
                     0.0f, true, true, false);
    SetValue(static_cast<float>(dot.Value));
  }
  // The divisor scales the arctangent curve so that luminance 1 stays 1. It is 0 at v = 0, where
  // Tone takes the power instead.
  void SetValue(float value) {
    v = value;
    toneDivisor = std::atan(4.0f * v / 100.0f);
    toneExponent = std::exp2(-v / 100.0f);
  }
  // Positive v brightens and negative v darkens: luminance 0.5 becomes atan(2) / atan(4), about
  // 0.84, at v = 100, and 0.5 squared, 0.25, at v = -100. The clamp keeps a negative sum out of
  // the power.
  float Tone(const float (&c)[3]) const {
    const float l = std::max(0.0f, w[0] * c[0] + w[1] * c[1] + w[2] * c[2]);
    return v > 0 ? std::atan(4.0f * v * l / 100.0f) / toneDivisor : std::pow(l, toneExponent);
  }
};

}  // namespace

TVolumeAdjustments::TVolumeAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "Volume", ""),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      Darken(new TControlledParameterSingle(this, ParameterList.get(), "Darken", 0.5f)),
      Lighten(new TControlledParameterSingle(this, ParameterList.get(), "Lighten", 0.5f)),
      Gamma(new TControlledParameterSingle(this, ParameterList.get(), "Gamma", 0.542f)),
      Limit(new TControlledParameterSingle(this, ParameterList.get(), "Limit", 1.0f)),
      LumaMode(new TControlledParameterInteger(this, ParameterList.get(), "LumaMode", 2)),
      Mode(new TControlledParameterInteger(this, ParameterList.get(), "Mode", 0)),
      VolumeGrid(new TControlledParameterGrid(this, ParameterList.get(), "VolumeGrid", 1, 1, -2000, 2000, -1732,
                                              2000)) {
  T2DEnvelopeDots& grid = *VolumeGrid->Grid;
  if (grid.Cols > 0 && grid.Rows > 0) {
    TDotPoint& start = grid.StartDots[0][0];
    start.X = start.Y = 0;
    grid.Dots[0][0].X = grid.Dots[0][0].Y = 0;
  }
}

std::string TVolumeAdjustments::ClassName() const { return "TVolumeAdjustments"; }

bool TVolumeAdjustments::IsActive() { return Enabled->GetBoolean(); }

void TVolumeAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

void TVolumeAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  const float gamma = Gamma->Value() * 3.5f + 0.5f;
  try {
    const int64_t count = src->NodeCount();
    ProcessColorModelConversion(src, dst, lcsProfileRGB, &prefs);
    // The node count was taken from src, so dst must have as many levels before its planes are
    // indexed with it.
    if (dst->NumLevels != src->NumLevels || dst->PlaneR == nullptr) return;
    const T2DEnvelopeDots& grid = *VolumeGrid->Grid;
    TDotWeighting first, second;
    if (grid.DotCount() >= 1) first.FromDot(grid.DotAt(0));
    if (grid.DotCount() >= 2) second.FromDot(grid.DotAt(1));
    const int mode = Mode->Value(), lumaMode = LumaMode->Value();
    const float limit = Limit->Value();
    const float darken = Darken->Value() * 2.0f, lighten = Lighten->Value() * 2.0f;
    const bool clipToWhite = ClipToWhite, showWeight = ShowModeWeight;
    float* planes[3] = {dst->PlaneR, dst->PlaneG, dst->PlaneB};
    // An unknown mode is reported at the first node that needs it and ends the step there: such
    // a run keeps the plain order, whole.
    const bool known = mode <= 3 && lumaMode >= 0 && lumaMode <= 2;
    ParallelFor(count, known ? dst->NumLevelsRH : count, [&](int64_t begin, int64_t end) {
      for (int64_t i = begin; i < end; ++i) {
        float p[3], c[3], c0[3];
        for (int k = 0; k < 3; ++k) {
          p[k] = std::max(planes[k][i], 0.0f);
          c[k] = c0[k] = std::pow(p[k], gamma);
        }
        const float y = (c[0] + c[1] + c[2]) / 3.0f;
        float f = 0;
        // Black skips the whole adjustment because the scale mode divides by y; f then stays 0.
        if (y > 0) {
          float l0 = first.Tone(c);
          if (mode > 0) {
            const float l1 = second.Tone(c0);
            if (mode == 1) {
              f = (2 * p[0] + 4 * p[1] + p[2]) / 7.0f;
              // The cubic steepens the blend around the middle and leaves 0, 0.5 and 1 in place;
              // 0.25 becomes 0.125. Bright nodes lean to the first dot, dark ones to the second.
              f = -2.666666667f * f * f * f + 4 * f * f - 0.333333333f * f;
              l0 = l0 * f + (1 - f) * l1;
            } else if (mode == 2) {
              l0 = std::min(l0, l1);
            } else if (mode == 3) {
              l0 = std::max(l0, l1);
            } else {
              ShowMessageThreadSafe("Invalid Volume mode: " + std::to_string(mode));
              return;
            }
          }
          if (lumaMode == 0) {
            for (float& x : c) x += l0 - y;
            FitRGBIntoGamut(c[0], c[1], c[2]);
          } else if (lumaMode == 1) {
            for (float& x : c) x *= l0 / y;
          } else if (lumaMode == 2) {
            // The spread around the mean is divided by a sine factor for the old mean and
            // multiplied by one for the new mean. Going from y = 0.5 (factor 1) to l0 = 0.25
            // (factor about 0.716), a deviation of 0.1 shrinks to about 0.072. The lower bound
            // keeps the divisor positive when y just above 1 turns the sine negative.
            const float s1 = std::max(0.97f * std::sin(kPi * y) + 0.03f, 0.01f);
            for (float& x : c) x = l0 + (y + (x - y) / s1 - y);
            const float y2 = (c[0] + c[1] + c[2]) / 3.0f;
            const float s2 = std::max(0.97f * std::sin(kPi * y2) + 0.03f, 0.03f);
            for (float& x : c) x = y2 + (x - y2) * s2;
          } else {
            ShowMessageThreadSafe("Invalid Volume Luma mode: " + std::to_string(lumaMode));
            return;
          }
          FitRGBIntoGamut(c[0], c[1], c[2]);
          for (int k = 0; k < 3; ++k) {
            float d = c[k] - c0[k];
            // With a limit of 0.2, a change of -0.4 becomes -0.3, since only the excess is halved.
            if (d < -limit) d = (limit + d) / 2 - limit;
            c[k] = c0[k] + d * (c[k] >= c0[k] ? lighten : darken);
          }
        }
        // A darkening factor above 1 can push a channel below zero, where a fractional power has
        // no real result, hence the clamp.
        for (float& x : c) x = std::pow(std::max(x, 0.0f), 1.0f / gamma);
        if (clipToWhite) ClipRGBSpreadExcess(c[0], c[1], c[2]);
        if (showWeight) {
          c[0] = c[1] = f;
          c[2] = 1 - f;
        }
        for (int k = 0; k < 3; ++k) planes[k][i] = c[k];
      }
    });
  } catch (...) {
    char text[64];
    std::snprintf(text, sizeof text, "Exception in ProcessVolume. Gamma = %.1f", static_cast<double>(gamma));
    ShowMessageThreadSafe(text);
  }
}

}  // namespace chromlet
