// The smoothing recipe. Weight plane: 1 keeps the smoothed node, 0 the unsmoothed one.
#include "windows/ChromletSmoothDlg.h"

#include <algorithm>

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

float SmoothStrength(int32_t iterations) {
  // A count of 1 gives 0, 5 gives 0.4 and 20 gives 1.9; counts outside 1 to 20 are clamped first.
  return static_cast<float>(std::clamp(iterations, 1, 20) - 1) / 10.0f;
}

namespace {

// Weights near the grey axis fall to 0: chroma below 0.08 is protected, full above 0.28.
constexpr float kNeutralChromaOffset = -0.08f;
// After the offset a chroma of 0.18 becomes 0.10 and scales to a weight of 0.5.
constexpr float kNeutralChromaScale = 5.0f;
constexpr float kPreSmoothStrength = 0.1f;
constexpr float kFixedStrength = 0.3f;
// The gamma method's strength; the operation limits it to 0.3.
constexpr float kGammaStrength = 1.02f;

// Not every method follows s: two use a constant, and the Hue/Lum pair takes at least 0.3, so
// counts 1 to 4 run them at the same strength.
void RunMethodOnce(T3DLut& lut, TSmoothMethod method, float s) {
  switch (method) {
    case TSmoothMethod::All: lut.Smooth(s); break;
    case TSmoothMethod::Tensions: lut.SmoothTensions(s); break;
    case TSmoothMethod::Noise: lut.SmoothNoise(s); break;
    case TSmoothMethod::Midtones: lut.SmoothMidtones(s); break;
    case TSmoothMethod::Luminance: lut.SmoothLuminance(s); break;
    case TSmoothMethod::NeutralToSaturated: lut.SmoothSaturationExtrapolate(kFixedStrength); break;
    case TSmoothMethod::HueLumSXY: lut.SmoothLuminanceSXY(std::max(s, kFixedStrength)); break;
    case TSmoothMethod::HueLumHSL: lut.SmoothLuminanceHSL(std::max(s, kFixedStrength)); break;
    case TSmoothMethod::Gamma: lut.SmoothOffsetPair(kGammaStrength); break;
  }
}

}  // namespace

void ApplyLutSmoothing(const T3DLut& unsmoothed, T3DLut& smoothed, const TSmoothSettings& settings) {
  smoothed.CopyFrom(&unsmoothed);
  if (smoothed.PlaneR == nullptr) return;
  // The protection weights come from a lightly smoothed copy, so single noisy nodes do not
  // punch holes into the mask.
  for (int round = 0; round < 3; ++round) {
    smoothed.SmoothPlane(smoothed.PlaneR, kPreSmoothStrength);
    smoothed.SmoothPlane(smoothed.PlaneG, kPreSmoothStrength);
    smoothed.SmoothPlane(smoothed.PlaneB, kPreSmoothStrength);
  }
  if (settings.ProtectNeutrals) {
    smoothed.ChromaToWeights();
    smoothed.OffsetWeights(kNeutralChromaOffset);
    smoothed.ScaleWeights(kNeutralChromaScale);
    smoothed.ClampWeights();
  } else {
    // Gives the shadow fade below a defined plane to work on when neutrals are not protected.
    smoothed.ResetWeights();
  }
  if (settings.ProtectBlacks) smoothed.FadeWeightsInShadows();
  // Puts the original colours back, so the pre-smoothing affects the weights and not the result.
  smoothed.CopyRGBFrom(unsmoothed);

  const int32_t n = std::clamp(settings.Iterations, 1, 20);
  const float s = SmoothStrength(n);
  const bool protect = settings.ProtectNeutrals || settings.ProtectBlacks;
  for (int32_t i = 0; i < n; ++i) {
    RunMethodOnce(smoothed, settings.Method, s);
    // Blending after each round, not once at the end, keeps smoothed values from building up in
    // protected nodes and spreading from there in the next round.
    if (protect) smoothed.CopyMaskedFrom(unsmoothed);
  }
  // Must come last, because it overwrites the smoothed colours.
  if (settings.ShowWeights) smoothed.WeightsToRGB();
}

void ShowSmoothingEffect(TSmoothingHost& host, const T3DLut& lut) {
  T3DLut* step = host.ExternalLutOfStep();
  if (step == nullptr) return;
  // The calculator thread reads the step's LUT while it bakes.
  host.BlockCalculator();
  step->CopyFrom(&lut);
  host.InvalidateAllStages();
  host.UnblockCalculator();
  host.DrawSignalPath();
  host.UpdateImageShown();
}

bool SmoothExternalLutCommand(TSmoothingHost& host, const std::function<bool()>& runDialog) {
  T3DLut* step = host.ExternalLutOfStep();
  if (step == nullptr || step->NumLevels <= 2 || step->PlaneR == nullptr) {
    ShowMessageProc(_("You can not smooth External LUT because it is empty. Please first load the External "
                      "LUT from the file or compile your adjustments to the External LUT."));
    return false;
  }
  // Taken before the dialog runs, since the live preview writes into the step's own LUT.
  T3DLut backup;
  backup.CopyFrom(step);
  const bool ok = runDialog();
  host.BlockCalculator();
  if (!ok) {
    // The step is asked for again because the pointer from before the dialog may no longer hold.
    // On OK nothing is copied: the step keeps what was written while the dialog ran.
    if (T3DLut* now = host.ExternalLutOfStep()) now->CopyFrom(&backup);
  }
  host.InvalidateAllStages();
  host.UnblockCalculator();
  if (ok) host.AddUndoStep(_("Smooth Ext. LUT"));
  host.UpdateExtLutName();
  host.DrawSignalPath();
  host.UpdateImageShown();
  // True after Cancel as well; it says that the dialog ran, not that the LUT changed.
  return true;
}

}  // namespace chromlet
