/*
 * Applies white balance, exposure, a contrast power and a black offset to LUT nodes in linear RGB.
 * Process reads the sliders and source fields first, converts into dst, then edits the dst planes
 * in place, with one path for display-referred data and another, with highlight handling, for the
 * rest. GetWhiteBalanceGains turns two sliders into channel gains, and SetWhiteBalanceFromColor
 * runs that mapping backwards to set the sliders from a colour.
 */
#include "grading/LUTProcessing_Basic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "lut/LUTProcessing.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// 1 - 2/pi: the toe of a negative black offset ends at t = -Bk / this.
constexpr float kToeDivisor = 0.36338022763241865692f;
// All three white levels exactly 1 means "not known": treated as far above any value.
constexpr float kUnknownWhiteLevel = 1000.0f;

}  // namespace

TBasicAdjustments::TBasicAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "Basic", "WB"),
      Exposure(new TControlledParameterSingle(this, ParameterList.get(), "Exposure", 0.5f)),
      Temperature(new TControlledParameterSingle(this, ParameterList.get(), "Temperature", 0.5f)),
      Tint(new TControlledParameterSingle(this, ParameterList.get(), "Tint", 0.5f)),
      Blacks(new TControlledParameterSingle(this, ParameterList.get(), "Blacks", 0.5f)),
      DynamicRange(new TControlledParameterSingle(this, ParameterList.get(), "DynamicRange", 0.5f)) {}

std::string TBasicAdjustments::ClassName() const { return "TBasicAdjustments"; }

bool TBasicAdjustments::IsActive() {
  return Exposure->Value() != 0.5f || Temperature->Value() != 0.5f || Tint->Value() != 0.5f ||
         Blacks->Value() != 0.5f || DynamicRange->Value() != 0.5f || ChannelOffsetR != 0.0f ||
         ChannelOffsetG != 0.0f || ChannelOffsetB != 0.0f || (!SkipExposure && ExposureOffset != 0.0f);
}

bool TBasicAdjustments::IsActiveFor(const T3DLut& input) {
  if (IsActive() || !input.GammaEncoded) return true;
  if (input.ColorSpace != lcsProfileRGB && input.ColorSpace != lcsLinearRGB) return true;
  const float* planes[3] = {input.PlaneR, input.PlaneG, input.PlaneB};
  if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) return false;
  // The negated comparison also catches NaN, which a plain test for below 0 would let through.
  for (const float* plane : planes)
    for (int64_t i = 0, n = input.NodeCount(); i < n; ++i)
      if (!(plane[i] >= 0.0f)) return true;
  return false;
}

void TBasicAdjustments::GetWhiteBalanceGains(float& gainR, float& gainG, float& gainB) const {
  if (SkipWhiteBalance) {
    CalcWhiteBalanceGains(gainR, gainG, gainB, 1.0f, 1.0f);
    return;
  }
  // The slider's middle gives factor 1 and its ends give reciprocals: Temperature 1 yields 2^2.3,
  // about 4.92, and 0 yields about 0.20.
  const float t = std::exp2((Temperature->Value() - 0.5f) * 4.6f);
  const float n = std::exp2((Tint->Value() - 0.5f) * 2.4f);
  CalcWhiteBalanceGains(gainR, gainG, gainB, t, n);
}

void TBasicAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr) return ShowMessageThreadSafe("Error in TBasicAdjustments.ProcessBasic: Src=nil");
  if (dst == nullptr) return;
  // Parameters, run-time inputs and the source's run-time fields once per run (Src may be Dst).
  const float e = SkipExposure ? 1.0f : std::exp2(Exposure->Value() * 10.0f - 5.0f + ExposureOffset);
  const float d = std::exp2(DynamicRange->Value() * 2.0f - 1.0f);
  const float bk = Blacks->Value() * 0.4f - 0.2f;
  const bool displayReferred = src->GammaEncoded;
  float white[3] = {src->WhiteR, src->WhiteG, src->WhiteB};
  if (white[0] == 1.0f && white[1] == 1.0f && white[2] == 1.0f)
    white[0] = white[1] = white[2] = kUnknownWhiteLevel;
  const float offset[3] = {ChannelOffsetR, ChannelOffsetG, ChannelOffsetB};
  const int64_t count = src->NodeCount();

  ProcessColorModelConversion(src, dst, lcsLinearRGB, &prefs);
  // The loop indexes dst with a node count taken from src, so both must have the same size.
  if (dst->NumLevelsRH != src->NumLevelsRH || dst->PlaneR == nullptr) return;

  float gain[3];
  GetWhiteBalanceGains(gain[0], gain[1], gain[2]);
  float high[3], knee[3];
  for (int c = 0; c < 3; ++c) {
    // Near white a channel is never scaled down: a gain of 0.7 fades to 1 there, while a gain of
    // 1.4 stays.
    high[c] = std::max(gain[c], 1.0f);
    // The fade starts at 0.4 of the white level. With white 2 it starts at 0.8, is half done at
    // 1.4 and complete at 2.
    knee[c] = 0.6f * white[c];
  }
  // Brings an input of 1 back to 1 after the offset: with bk 0.2, (1 + 0.2) / 1.2 = 1.
  // Scene-referred data with a negative offset is not rescaled.
  const float blackScale = bk < 0 ? (displayReferred ? 1.0f / (1.0f + bk) : 1.0f) : 1.0f / (1.0f + bk);
  const float toe = -bk / kToeDivisor;
  float* planes[3] = {dst->PlaneR, dst->PlaneG, dst->PlaneB};

  try {
    ParallelForEach(count, dst->NumLevelsRH, [&](int64_t i) {
      float v[3] = {planes[0][i], planes[1][i], planes[2][i]};
      if (displayReferred) {
        for (int c = 0; c < 3; ++c) {
          // Raises the gain towards 1 at both ends, so 0 and 1 keep their values.
          const float w = (0.5f - 0.5f * std::cos(kPi * v[c])) * (0.5f * v[c] + 0.5f);
          // With gain times exposure 2 and no offset, 0.5 has w 0.375 and becomes 0.5 (2 x 0.625 +
          // 0.375) = 0.8125.
          v[c] = v[c] * (gain[c] * e * (1.0f - w) + w) + offset[c];
        }
      } else {
        float s[3];
        for (int c = 0; c < 3; ++c) s[c] = std::clamp((v[c] - white[c] + knee[c]) / knee[c], 0.0f, 1.0f);
        const float m = std::max({s[0], s[1], s[2]});
        for (int c = 0; c < 3; ++c) {
          v[c] += offset[c];
          v[c] *= (1.0f - s[c]) * gain[c] + s[c] * high[c];
          // Capped before exposure is applied, because the white level is in the source's scale;
          // exposure may then lift the result above it.
          v[c] = std::min(v[c], white[c]);
          v[c] *= e;
        }
        if (m > 0) {
          // The weights add up to 1, so a neutral node keeps its value. The blend grows with the
          // square of m: at m 0.5 a quarter is replaced by y, at m 1 the node is fully grey.
          const float y = 0.299f * v[0] + 0.487f * v[1] + 0.214f * v[2];
          const float k = 1.0f - m * m;
          for (float& x : v) x = x * k + (1.0f - k) * y;
        }
      }
      for (float& x : v) {
        // The power below needs a base of at least 0, as a negative one with a fractional exponent
        // gives NaN.
        if (x < 0) x = 0;
        // Contrast pivots on 0.18, which stays put: with d 2, 0.36 becomes 0.72 and 0.09 becomes
        // 0.045.
        if (d != 1.0f) x = 0.18f * std::pow(x / 0.18f, d);
        if (bk < 0) {
          // The cosine toe maps 0 to 0 and meets the straight line x + bk at x = toe with slope 1
          // on both sides. For bk -0.2 the toe ends at about 0.55, where both give about 0.35.
          x = x < toe ? toe * (2.0f / kPi) * (1.0f - std::cos(kPi * x / (2.0f * toe))) : x + bk;
          x *= blackScale;
        } else if (bk > 0) {
          // The sine keeps 0 at 0 and reaches the full offset at x = bk, where both branches give
          // 2 bk.
          x = x <= bk ? x + bk * std::sin(kPi * x / (2.0f * bk)) : x + bk;
          x *= blackScale;
        }
        if (x < 0) x = 0;
      }
      planes[0][i] = v[0];
      planes[1][i] = v[1];
      planes[2][i] = v[2];
    });
  } catch (...) {
    ShowMessageThreadSafe("Exception in ProcessBasic 2");
  }
  dst->ColorSpace = lcsLinearRGB;
}

void TBasicAdjustments::SetWhiteBalanceFromColor(bool inverse, bool setExposure, float r, float g, float b,
                                                 float exposure, bool applyCurrentGains) {
  if (applyCurrentGains) {
    float gr, gg, gb;
    GetWhiteBalanceGains(gr, gg, gb);
    r *= gr;
    g *= gg;
    b *= gb;
  }
  float t = 1.0f, n = 1.0f;
  // A colour with almost no red cannot be divided by, so both factors stay 1 and the sliders
  // return to 0.5. Otherwise r 0.25, g 0.5, b 1 gives t 2 and n 1, hence Temperature about 0.717
  // when inverse is false.
  if (!(r < 1e-5f)) {
    t = std::sqrt(b / r);
    n = std::sqrt(g / r / t);
  }
  if (inverse) {
    t = 1.0f / t;
    if (std::fabs(n) <= 1e-4f)
      ShowMessageThreadSafe(_("Failed to set tint!"));
    else
      n = 1.0f / n;
  }
  float gr, gg, gb;
  CalcWhiteBalanceGains(gr, gg, gb, t, n);
  Temperature->SetValue(std::log2(t) / 4.6f + 0.5f);
  Tint->SetValue(std::log2(n) / 2.4f + 0.5f);
  // A negative exposure leaves the Exposure slider alone.
  if (setExposure && exposure >= 0) {
    if (exposure == 0) exposure = std::exp2(Exposure->Value() * 10.0f - 5.0f);
    const float x = exposure * r / gr;
    // Inverts the slider's 10 x value - 5 stops; a tiny or negative x has no usable logarithm and
    // changes nothing.
    if (x > 1e-6f) Exposure->SetValue(std::log2(x) / 10.0f + 0.5f);
  }
}

}  // namespace chromlet
