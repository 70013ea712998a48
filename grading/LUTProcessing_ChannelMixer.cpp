/*
 * Mixes the three channels of each node by a matrix read from three wheel dots, then shapes and
 * limits the result. Process prepares the matrix and per-channel constants once, converts to
 * linear RGB or to profile RGB with a custom gamma, and runs the node loop on dst in place. Inside
 * the loop the order is mix, tone, darken or lighten strength, clip protection, saturation limit
 * and negative masking, each working on the previous result. The custom gamma is taken off again
 * at the end.
 */
#include "grading/LUTProcessing_ChannelMixer.h"

#include <algorithm>
#include <cmath>

#include "core/LogGamma.h"
#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

namespace {

// The wheel is used unwarped (mode 1): its y runs down to -1.732 of the radius.
constexpr bool kNoWarp = true;
// The start dots lie 120 degrees apart at a radius of about 1000.
constexpr int32_t kStartX[3] = {0, -866, 866};
constexpr int32_t kStartY[3] = {1000, -500, -500};
constexpr int32_t kStartColor[3] = {255, 65280, 16711680};

}  // namespace

TChannelMixerAdjustments::TChannelMixerAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "ChannelMixer", "CM"),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      Darken(new TControlledParameterSingle(this, ParameterList.get(), "Darken", 0.5f)),
      Lighten(new TControlledParameterSingle(this, ParameterList.get(), "Lighten", 0.5f)),
      ChannelMixerGamma(new TControlledParameterSingle(this, ParameterList.get(), "ChannelMixerGamma", 0.542f)),
      ChannelMixerGrid(new TControlledParameterGrid(this, ParameterList.get(), "ChannelMixerGrid", 3, 1, -2000, 2000,
                                                    -1732, 2000)),
      OffsetR(new TControlledParameterSingle(this, ParameterList.get(), "OffsetR", 0.5f)),
      OffsetG(new TControlledParameterSingle(this, ParameterList.get(), "OffsetG", 0.5f)),
      OffsetB(new TControlledParameterSingle(this, ParameterList.get(), "OffsetB", 0.5f)),
      SaturationLimit(new TControlledParameterSingle(this, ParameterList.get(), "SaturationLimit", 1.0f)),
      AutoGamma(new TControlledParameterInteger(this, ParameterList.get(), "AutoGamma", 1)),
      LumaMode(new TControlledParameterInteger(this, ParameterList.get(), "LumaMode", 1)),
      CameraCalibration(new TControlledParameterInteger(this, ParameterList.get(), "CameraCalibration", 0)),
      ClipProtect(new TControlledParameterInteger(this, ParameterList.get(), "ClipProtect", 0)),
      NegativeMasking(new TControlledParameterInteger(this, ParameterList.get(), "NegativeMasking", 0)) {
  ResetGrid();
}

std::string TChannelMixerAdjustments::ClassName() const { return "TChannelMixerAdjustments"; }

bool TChannelMixerAdjustments::IsActive() { return Enabled->GetBoolean(); }

void TChannelMixerAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

// Fills the start dots and copies them over the current ones, so both sets agree. A grid smaller
// than 3 by 1 is left untouched, since the loop would index past it.
void TChannelMixerAdjustments::ResetGrid() {
  T2DEnvelopeDots& grid = *ChannelMixerGrid->Grid;
  if (grid.Cols < 3 || grid.Rows < 1) return;
  for (int c = 0; c < 3; ++c) {
    TDotPoint& start = grid.StartDots[size_t(c)][0];
    start.X = kStartX[c];
    start.Y = kStartY[c];
    start.Color = kStartColor[c];
    start.Value = 0;
    start.Pinned = 1;
    grid.Dots[size_t(c)][0] = start;
  }
  grid.Dirty = false;
}

void TChannelMixerAdjustments::GetMatrix(TColorMatrix& m) const {
  GridBoxToChannelMixer(ChannelMixerGrid->Grid.get(), m, LumaMode->Value() == 1, kNoWarp,
                        CameraCalibration->Value() == 1);
}

// Passes the same warp and calibration flags as GetMatrix; they must stay alike for a stored
// matrix to be read back on the same terms.
void TChannelMixerAdjustments::SetMatrix(const TColorMatrix& m) {
  ChannelMixerToGridBox(m, ChannelMixerGrid->Grid.get(), kNoWarp, CameraCalibration->Value() == 1);
}

void TChannelMixerAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  if (!Enabled->GetBoolean()) {
    dst->CopyFrom(src);
    return;
  }
  try {
    TColorMatrix matrix;
    GetMatrix(matrix);
    double m[9];
    std::copy(matrix.M, matrix.M + 9, m);
    const int lumaMode = LumaMode->Value();
    const T2DEnvelopeDots& grid = *ChannelMixerGrid->Grid;
    float v[3] = {0, 0, 0};
    for (int c = 0; c < 3 && c < grid.Cols && grid.Rows > 0; ++c)
      v[c] = static_cast<float>(grid.Dots[size_t(c)][0].Value);
    float o[3] = {0, 0, 0};
    // A lift raises black to o and scales the row by 1 - o, so a row result of 1 stays 1: with
    // value 20, 0.8 + 0.2. The cap of 0.99 keeps the row from vanishing. With log input this mode
    // applies the matrix alone.
    if (lumaMode == 2 && !LogInput)
      for (int c = 0; c < 3; ++c) {
        o[c] = std::min(v[c] / 100.0f, 0.99f);
        for (int k = 0; k < 3; ++k) m[c * 3 + k] *= 1.0 - o[c];
      }
    const bool autoGamma = AutoGamma->GetBoolean();
    // The default 0.542 gives a gamma of about 2.4.
    const float gamma = ChannelMixerGamma->Value() * 3.5f + 0.5f;
    // The middle of each slider gives the full mix, 0 cancels the change and 1 doubles it.
    const float darken = Darken->Value() * 2.0f, lighten = Lighten->Value() * 2.0f;
    const float satLimit = SaturationLimit->Value();
    const bool clipProtect = ClipProtect->GetBoolean();
    const bool negativeMasking = NegativeMasking->GetBoolean();
    float toneDivisor[3], toneExponent[3];
    for (int c = 0; c < 3; ++c) {
      // This is 0 for a value of 0, so the loop divides by it only for positive values.
      toneDivisor[c] = std::atan(4.0f * v[c] / 100.0f);
      toneExponent[c] = std::exp2(-v[c] / 100.0f);
    }
    const int64_t count = src->NodeCount();
    if (autoGamma) {
      ProcessColorModelConversion(src, dst, lcsLinearRGB, &prefs);
    } else {
      ProcessColorModelConversion(src, dst, lcsProfileRGB, &prefs);
      LutLinearToGamma(*dst, *dst, gkCustomPower, gamma);
    }
    if (dst->NumLevels != src->NumLevels || dst->PlaneR == nullptr) return;
    float* planes[3] = {dst->PlaneR, dst->PlaneG, dst->PlaneB};
    ParallelForEach(count, dst->NumLevelsRH, [&](int64_t i) {
      const float in[3] = {planes[0][i], planes[1][i], planes[2][i]};
      float c[3];
      for (int k = 0; k < 3; ++k) {
        float out = static_cast<float>(m[k * 3] * in[0] + m[k * 3 + 1] * in[1] + m[k * 3 + 2] * in[2]) + o[k];
        if (lumaMode == 0) {
          // A negative base would make the power below NaN.
          out = std::max(out, 0.0f);
          // Both curves keep 0 and 1 in place. Value 25 lifts 0.5 to atan(0.5) / atan(1), about
          // 0.59; value -100 gives exponent 2 and lowers 0.5 to 0.25.
          out = v[k] > 0 ? std::atan(4.0f * out * v[k] / 100.0f) / toneDivisor[k] : std::pow(out, toneExponent[k]);
        }
        // With Darken at 0.25 the factor is 0.5, so an input of 0.8 mixed to 0.4 ends at 0.6.
        c[k] = in[k] + (out - in[k]) * (out < in[k] ? darken : lighten);
      }
      const float mx = std::max({c[0], c[1], c[2]});
      if (clipProtect) {
        float l = 0;
        // Negative channels count for a third in the grey level l, which weakens their pull on it.
        for (float x : c) l += x < 0 ? x / 3.0f : x;
        l = std::max(l / 3.0f, 0.0f);
        for (int k = 0; k < 3; ++k) {
          // Read afresh for each channel, because an earlier pass may have moved it. The channels
          // are drawn towards l until this one reaches 0: 0.9, 0.4, -0.3 has l 0.4 and becomes
          // about 0.69, 0.4, 0.
          const float n = c[k];
          if (n < 0 && l - n != 0)
            for (float& x : c) x = l + l * (x - l) / (l - n);
        }
      }
      if (mx > 1e-6f) {
        const float s = (mx - std::min({c[0], c[1], c[2]})) / mx;
        if (satLimit < 1.0f && s > satLimit) {
          const float a = (c[0] + c[1] + c[2]) / 3.0f;
          // Shrinks the distance from the mean by satLimit / s: at limit 0.5, the colour 0.8, 0.4,
          // 0 becomes 0.6, 0.4, 0.2.
          for (float& x : c) x = std::max(a + satLimit * (x - a) / s, 0.0f);
        }
      }
      if (negativeMasking) {
        const float mnNew = std::min({c[0], c[1], c[2]});
        const float mnOld = std::min({in[0], in[1], in[2]});
        // The share of the input that brings the lowest value back to 0: a fall from 0.3 to -0.1
        // gives 0.25. If the new minimum is not negative the share clamps to 0; if the input was
        // already negative and fell further, it clamps to 1 and restores the input.
        float w = mnNew <= mnOld && mnNew != mnOld ? mnNew / (mnNew - mnOld) : 0.0f;
        w = std::clamp(w, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) c[k] = in[k] * w + (1.0f - w) * c[k];
      }
      planes[0][i] = c[0];
      planes[1][i] = c[1];
      planes[2][i] = c[2];
    });
    if (autoGamma) {
      dst->ColorSpace = lcsLinearRGB;
    } else {
      // Must use the same gamma as the encoding before the loop, or even an unchanged node would
      // shift.
      LutGammaToLinear(*dst, *dst, gkCustomPower, gamma);
      dst->ColorSpace = lcsProfileRGB;
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in ProcessChannelMixer");
  }
}

}  // namespace chromlet
