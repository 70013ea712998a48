/*
 * Fits a preset so that the colour gradient of a source image follows that of a reference.
 * PrepareGradientAnalyzers measures both images, CheckGradientSwatches decides whether their level
 * ranges suffice, and ApplyGradientMatching then writes the luminance curve, A/B grid, SatLuma
 * curve and RGB curves. The order matters: each later stage is computed from source colours
 * already passed through the earlier ones. The polar helpers use hue in turns and chroma and
 * lightness scaled to 1, and depend on the currently selected colour model.
 */
#include "windows/ChromletGradientMatchingDialog.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "colour/RGBLabXYZ.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/models/DisplacementGridDots.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kMinLevelSpan = 20;  // levels a gradient and the overlap must span

// Brings a hue in turns into one turn: -0.25 becomes 0.75 and 1.25 becomes 0.25.
float Wrap01(float h) { return h - std::floor(h); }

// A model plane point (X, Y) in grid units (ten times the model's) and its hue in turns.
float PlaneHue(double x, double y) { return Wrap01(float(std::atan2(y, x) / kTwoPi)); }

}  // namespace

// Indexed by the gc constants, as are the settings' Values, so the rows must keep the order of
// those constants.
const TMatchControl kGradientControls[kGradientControlCount] = {
    {"Luminance", 0, 100, 50, 100},     {"A/B Hue", 0, 100, 50, 100},   {"Hue Variability", 0, 100, 50, 100},
    {"Sat Variability", 0, 100, 50, 100}, {"Variability", 0, 200, 100, 100}, {"Saturation", 0, 100, 80, 100},
    {"RGB Curves", 0, 100, 100, 30},
};

TGradientMatchSettings::TGradientMatchSettings() {
  for (int32_t i = 0; i < kGradientControlCount; ++i) Values[i] = kGradientControls[i].Initial;
}

float TGradientMatchSettings::Position(int32_t control) const {
  const TMatchControl& c = kGradientControls[control];
  // Clamps first, so an out-of-range value still gives 0 to 1. Variability 100 on its 0 to 200
  // range gives 0.5.
  return float(std::clamp(Values[control], c.Min, c.Max) - c.Min) / float(c.Max - c.Min);
}

void TGradientMatchSettings::Reset() {
  // Only these two controls are reset; the others keep their current values.
  Values[gcVariability] = kGradientControls[gcVariability].Reset;
  Values[gcSaturation] = kGradientControls[gcSaturation].Reset;
}

void TGradientMatchSettings::ToZero() {
  Values[gcLuminance] = 0;
  Values[gcABHue] = 0;
  // Neutral does not mean 0 for the three variabilities: 100 leaves the hue spread and ring dots
  // in place, and Variability 100 is a chroma factor of 1.
  Values[gcHueVariability] = 100;
  Values[gcSatVariability] = 100;
  Values[gcVariability] = 100;
  Values[gcSaturation] = 0;
  Values[gcRGBCurves] = 0;
}

void GradientRGBToPolar(float r, float g, float b, float& hue, float& chroma, float& lightness) {
  float l, x, y;
  CurrentColorModel().RGBToModel(r, g, b, l, x, y);
  // Hue 0 lies an eighth of a turn from the model's x axis: x = y = 50 gives hue 0 and chroma
  // about 0.707. GradientPolarToRGB adds the same 0.125 back, so the two must change together.
  hue = Wrap01(float(std::atan2(double(y), double(x)) / kTwoPi) - 0.125f);
  // The cap means a colour with model chroma above 100 does not survive the round trip.
  chroma = std::min(float(std::sqrt(double(x) * x + double(y) * y) / 100), 1.0f);
  lightness = l / 100;
}

void GradientPolarToRGB(float hue, float chroma, float lightness, float& r, float& g, float& b) {
  const double a = (double(hue) + 0.125) * kTwoPi;
  CurrentColorModel().ModelToRGB(lightness * 100, float(chroma * 100 * std::cos(a)), float(chroma * 100 * std::sin(a)), r,
                                 g, b);
}

void GradientRGBToModel(float r, float g, float b, float& l, float& x, float& y) {
  // Passes the model's own units through, unlike the polar pair, for CompareGradients.
  CurrentColorModel().RGBToModel(r, g, b, l, x, y);
}

std::string CheckGradientSwatches(const TDoubleGradientAnalyzer& analyzer) {
  const TGradientAnalyzer& s = analyzer.Source;
  const TGradientAnalyzer& r = analyzer.Target;
  // Tested first, so a palette without source swatches gets this message and not the one about a
  // narrow range.
  if (s.LastLevel <= 0)
    return _("No source swatches found. Please add color swatches to use gradient matching.");
  if (s.LastLevel - s.FirstLevel < kMinLevelSpan)
    return _("Source swatches have too narrow luminance range. Please add more darker or lighter swatches to the "
             "palette.");
  if (r.LastLevel - r.FirstLevel < kMinLevelSpan)
    return _("Reference swatches have too narrow luminance range. Please add more darker or lighter swatches to the "
             "palette.");
  // The overlap must span 20 levels as well: source 10 to 120 against reference 110 to 200 shares
  // only 10 and is refused.
  if (s.LastLevel - r.FirstLevel < kMinLevelSpan || r.LastLevel - s.FirstLevel < kMinLevelSpan)
    return _("Source and reference gradients have too narrow luminance overlapping. Please add more darker or lighter "
             "swatches to the palette.");
  return {};
}

void PrepareGradientAnalyzers(TDoubleGradientAnalyzer& analyzer, const TImage128& local, const TImage128& global,
                              const std::function<void(TImage128&)>& mapSource) {
  analyzer.SetColorModelConversion(&GradientRGBToPolar, &GradientPolarToRGB);
  analyzer.Target.CalculateGradientBounds(global);
  TImage128 mapped{};
  if (local.Data && local.Size > 0) {
    mapped.Alloc(local.Width, local.Height);
    // mapSource works on a copy, so the caller's local image stays unchanged. With no local data
    // the empty image is still measured, which replaces the source's earlier bounds.
    std::copy(local.Data, local.Data + local.Size, mapped.Data);
    if (mapSource) mapSource(mapped);
  }
  analyzer.Source.CalculateGradientBounds(mapped);
  mapped.Dispose();
}

bool ApplyGradientMatching(TColorMatchHost& host, TDoubleGradientAnalyzer& analyzer,
                           const TGradientMatchSettings& settings) {
  // All refusals come before the guard and the first write, so they leave the preset untouched.
  if (!CheckGradientSwatches(analyzer).empty()) return false;
  TChromletPreset* preset = host.MatchPreset();
  if (!preset || !preset->ModelCurves || !preset->Curves || !preset->ABGrid) return false;
  try {
    TMatchingUpdateGuard guard(host);
    // Selected before any colour is converted below, because the Gradient functions go through
    // CurrentColorModel.
    SelectColorModel(uint8_t(settings.ColorModel));
    if (preset->ColorModelParameter) preset->ColorModelParameter->SetValue(settings.ColorModel);
    TModelCurvesAdjustments& mc = *preset->ModelCurves;
    TEnvelopeDots& satLuma = *mc.SatLuma->Curve;
    // 16384 on the value axis is a chroma gain of 1, the same scale as the points added in step 7.
    satLuma.ResetFlat(16384, 2);

    // 2. Luminance curve.
    TEnvelopeDots& luminance = *mc.Luminance->Curve;
    luminance.ResetDots(2);
    const TGradientAnalyzer& src = analyzer.Source;
    const TGradientAnalyzer& ref = analyzer.Target;
    // At 0 the curve stays reset and its switch is left as it was.
    if (settings.Values[gcLuminance] >= 1) {
      const double s = settings.Position(gcLuminance);
      // Input levels map 255 to 16384 and outputs map 255 to 32767. With the control at half,
      // source level 20 and reference level 40 give output level 30, so the point is about (1285,
      // 3855).
      luminance.AddDot(src.FirstLevel * 16384 / 255,
                       int32_t(std::lround(((1 - s) * src.FirstLevel + s * ref.FirstLevel) * 32767 / 255)), 100);
      luminance.AddDot(src.LastLevel * 16384 / 255,
                       int32_t(std::lround(((1 - s) * src.LastLevel + s * ref.LastLevel) * 32767 / 255)), 100);
      mc.LuminanceCurveEnabled->SetBoolean(true);
    }

    // 3. R, G, B curves.
    TRGBCurvesAdjustments& curves = *preset->Curves;
    TEnvelopeDots* rgb[3] = {curves.Red->Curve.get(), curves.Green->Curve.get(), curves.Blue->Curve.get()};
    for (TEnvelopeDots* c : rgb) c->ResetDots(2);

    // 4. Chroma scale and the saturation knob.
    const float largest = std::max(src.SatMax, 0.05f);
    float v = settings.Position(gcVariability) * 2;
    // Softens a factor that would push the largest chroma past 1.1, going only halfway to the
    // limit. For a largest chroma of 0.8 and v = 2 the limit is 1.375, so v becomes 1.6875 and c
    // 1.35.
    if (v > 1.1f / largest) v = (1.1f / largest + v) / 2;
    const float c = largest * v;
    // The knob takes half the factor, so 0.5 stands for an unchanged chroma.
    if (preset->ModelSaturation) preset->ModelSaturation->Saturation->SetValue(v / 2);
    // Where the scaled chroma exceeds 1, the excess sets a minimum depth: c = 1.35 forces at least
    // 0.35 even with the control at 0.
    const float satDepth = std::max(settings.Position(gcSaturation), c - 1);

    // 5. Hue statistics of the shared levels (hues in turns, chroma in model units).
    float refMeanChroma = 0, meanHueDifference = 0, hueMin = 0, hueMax = 0, chromaMin = 0, chromaMax = 0;
    analyzer.CompareGradients(&GradientRGBToModel, refMeanChroma, meanHueDifference, hueMin, hueMax, chromaMin,
                              chromaMax);
    const float midHue = (hueMin + hueMax) / 2;

    // 6. A/B grid: spokes within the source's hue range turn, two rings move toward the
    // reference chroma.
    preset->ABGrid->ResetGrids();
    T2DEnvelopeDots& grid = *preset->ABGrid->Highlights->Grid;
    const int32_t spokes = grid.Cols, rings = grid.Rows;
    const float hueVar = settings.Position(gcHueVariability), satVar = settings.Position(gcSatVariability);
    // Rounded to whole degrees: a control at 0.5 and a difference of 0.03 turns make 5.4 degrees,
    // stored as 5/360.
    const float shift = float(std::lround(settings.Position(gcABHue) * meanHueDifference * 360)) / 360;
    std::vector<int32_t> chosen;
    if (grid.Circular && spokes > 0 && rings > 1) {
      const float step = 1.0f / float(spokes);
      for (int32_t p = 0; p < spokes; ++p) {
        const TDotPoint rim = grid.Dots[size_t(p)][size_t(rings - 1)];
        float h = PlaneHue(rim.X, rim.Y);
        // Avoids the jump at hue 0: with a mid hue of 0.05, a spoke at 0.95 becomes -0.05 and
        // counts as near.
        h -= std::round(h - midHue);  // within half a turn of the mid hue
        // One spoke beyond each end of the range is included, so hues between the last source hue
        // and the next spoke are moved too.
        if (h < hueMin - step || h > hueMax + step) continue;
        chosen.push_back(p);
        TDotPoint d = rim;
        // The first term grows with the distance from the mid hue and vanishes at full Hue
        // Variability, leaving the same shift for each chosen spoke.
        d.Rotate(float(((h - midHue) * (1 - hueVar) + shift) * kTwoPi));
        grid.Dots[size_t(p)][size_t(rings - 1)] = d;
      }
      grid.InterpolateUntouchedDots();
      // The two rings enclose the source's chroma range. With 9 rings and chroma 10 to 50, outer
      // is 4 and inner is 0, raised to 1.
      int32_t outer = std::min(int32_t(std::ceil((rings - 1) * chromaMax / 100)), rings - 1);
      int32_t inner = int32_t(std::floor((rings - 1) * chromaMin / 100));
      if (inner >= outer) inner = outer - 1;
      if (inner <= 0) inner = 1;
      const float f = 1 - satVar;
      for (int32_t p : chosen) {
        const TDotPoint rim = grid.Dots[size_t(p)][size_t(rings - 1)];
        // The target lies on the spoke's already turned direction, at the reference's mean chroma
        // as a share of the rim.
        const double tx = rim.X * refMeanChroma / 100, ty = rim.Y * refMeanChroma / 100;
        for (int32_t ring : {outer, inner}) {
          // Ring 0 and the rim are never moved here; the rim was already set by the rotation
          // above.
          if (ring <= 0 || ring >= rings - 1) continue;
          TDotPoint d = grid.Dots[size_t(p)][size_t(ring)];
          // f = 0 keeps the dot's place and f = 1 puts it on the target. It is pinned in either
          // case.
          d.X = int32_t(std::lround((1 - f) * d.X + f * tx));
          d.Y = int32_t(std::lround((1 - f) * d.Y + f * ty));
          d.Pinned = 1;
          grid.Dots[size_t(p)][size_t(ring)] = d;
        }
      }
      grid.Dirty = true;
    }

    // 7. Twenty lightness levels: SatLuma points and R, G, B points.
    float last[3] = {0, 0, 0};
    for (int32_t i = 0; i < 20; ++i) {
      const float x = float(i) / 20;
      float h, ch, l;
      analyzer.Source.GetMidColor(x, h, ch, l);
      // The negated tests also skip NaN. A nearly grey source colour has no usable hue or chroma
      // ratio.
      if (!(l > 0) || !(ch > 0.01f)) continue;
      // Through the A/B grid in its plane (grid units are ten times the model's).
      const double a = (double(h) + 0.125) * kTwoPi;
      float gx = float(ch * 1000 * std::cos(a)), gy = float(ch * 1000 * std::sin(a));
      grid.Interpolation(gx, gy);
      h = Wrap01(float(std::atan2(double(gy), double(gx)) / kTwoPi) - 0.125f);
      // Back from grid units to chroma scaled to 1, then multiplied by the same v the saturation
      // knob was given.
      ch = float(std::sqrt(double(gx) * gx + double(gy) * gy) / 1000) * v;
      if (mc.LuminanceCurveEnabled->GetBoolean()) l = mc.GetLuminanceCurveValue(l);
      float rh, rch, rl;
      // Looked up at the lightness after the luminance curve, so source and reference are compared
      // at the level where they will meet.
      analyzer.Target.GetMidColor(l, rh, rch, rl);
      if (!(rl > 0)) continue;
      // The gain that brings the source chroma to the reference's, at most 2. With chroma 0.3
      // against 0.2 it is 1.5, and a depth of 0.8 reduces it to 1.4.
      float n = ch > 0.01f ? std::min(rch / ch, 2.0f) : 1.0f;
      n = n * satDepth + (1 - satDepth);
      ch *= n;
      // Added before the RGB test below, so a level refused there still shapes the saturation
      // curve.
      satLuma.AddDot(int32_t(std::lround(rl * 16384)), int32_t(std::lround(n * 16384)), 100);
      float s[3], r[3];
      GradientPolarToRGB(h, ch, l, s[0], s[1], s[2]);
      GradientPolarToRGB(rh, rch, rl, r[0], r[1], r[2]);
      bool accept = true;
      for (int32_t k = 0; k < 3; ++k)
        accept = accept && s[k] > 0.04f && s[k] < 0.98f && s[k] - last[k] > 0.025f && std::isfinite(r[k]);
      if (!accept) continue;
      for (int32_t k = 0; k < 3; ++k)
        rgb[k]->AddDot(int32_t(std::lround(s[k] * 16384)),
                       int32_t(std::lround(std::clamp(r[k], 0.0f, 1.0f) * 32767)), 100);
      // Updated only on acceptance, so small steps add up until the rise is large enough.
      std::copy(s, s + 3, last);
    }

    // 8. Switches, depth, update.
    mc.SatLumaCurveEnabled->SetBoolean(true);
    mc.Enabled->SetBoolean(true);
    preset->ABGrid->Enabled->SetBoolean(true);
    if (preset->CurvesEnabled) preset->CurvesEnabled->SetBoolean(true);
    curves.Enabled->SetBoolean(true);
    curves.RGBEnabled->SetBoolean(true);
    // The curves are built in full whatever this control says; it only sets how strongly they
    // count.
    curves.RGBDepth->SetValue(settings.Position(gcRGBCurves));
    host.InvalidateStages(0);
    // Reached only when every step succeeded, after the stages have been invalidated.
    guard.FinishAsync();
    return true;
  } catch (const std::exception&) {
    // Unwinding has already destroyed the guard here, without FinishAsync having been called if a
    // step above threw.
    ShowMessageProc("Exception in ApplyGradientMatching");
    return false;
  }
}

}  // namespace chromlet
