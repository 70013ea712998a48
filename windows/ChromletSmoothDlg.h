// The External LUT smoothing recipe behind the smoothing dialog: protection weights built on a
// pre-smoothed copy, the chosen method run N times, the protected nodes blended back. No
// toolkit; the dialog (windows/gui) shows the result live.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lut/Lib3DLUT.h"

namespace chromlet {

// The method selector's items, in order.
enum class TSmoothMethod : int32_t {
  All, Tensions, Noise, Midtones, Luminance, NeutralToSaturated, HueLumSXY, HueLumHSL, Gamma
};
inline constexpr int32_t kSmoothMethodCount = 9;
inline constexpr const char* kSmoothMethodNames[kSmoothMethodCount] = {
    "Smooth All", "Only tensions", "Only noise", "Only midtones", "Only luminance",
    "Neutral to Saturated", "Hue/Lum SXY", "Hue/Lum HSL", "Gamma"};

struct TSmoothSettings {
  TSmoothMethod Method = TSmoothMethod::All;
  int32_t Iterations = 1;  // 1..20
  bool ProtectNeutrals = false;
  bool ProtectBlacks = false;
  bool ShowWeights = false;  // Alt held: the weight plane into R, G and B
};

// The strength every iteration uses: (N - 1) / 10.
float SmoothStrength(int32_t iterations);

// smoothed := unsmoothed smoothed by the settings. Unsmoothed is only read.
void ApplyLutSmoothing(const T3DLut& unsmoothed, T3DLut& smoothed, const TSmoothSettings& settings);

// What the smoothing needs of the main window.
class TSmoothingHost {
 public:
  virtual ~TSmoothingHost() = default;
  // The External LUT step's LUT; nullptr without a preset.
  virtual T3DLut* ExternalLutOfStep() = 0;
  // Holds the LUT calculator (no bake runs until released), so the step's LUT may be written.
  virtual void BlockCalculator() = 0;
  virtual void UnblockCalculator() = 0;
  virtual void InvalidateAllStages() = 0;
  virtual void DrawSignalPath() = 0;
  virtual void UpdateImageShown() = 0;
  virtual void UpdateExtLutName() = 0;
  virtual void AddUndoStep(const std::string& name) = 0;
};

// lut into the step's LUT by a full copy, the calculator held around it, then all stages
// dropped and a new preview asked for.
void ShowSmoothingEffect(TSmoothingHost& host, const T3DLut& lut);

// The "Smooth Ext. LUT..." command: refuses an empty step LUT with the message, else keeps a
// backup, runs the modal dialog (true: OK) and on OK records "Smooth Ext. LUT", on Cancel puts
// the backup back. False when refused.
bool SmoothExternalLutCommand(TSmoothingHost& host, const std::function<bool()>& runDialog);

}  // namespace chromlet
