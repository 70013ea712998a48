#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "../support/MessageCapture.h"
#include "../support/PresetBake.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/EnvGraphDots.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "lut/Lib3DLUT.h"
#include "platform/MainThread.h"

namespace chromlet {
namespace {

using testing::BakePreset;
using testing::InvalidateStagesFrom;

constexpr int32_t kSize = 17;

float WorstIdentityError(const T3DLut& lut) {
  float worst = 0.0f;
  const float span = static_cast<float>(lut.NumLevels - 1);
  int64_t i = 0;
  for (int b = 0; b < lut.NumLevels; ++b)
    for (int g = 0; g < lut.NumLevels; ++g)
      for (int r = 0; r < lut.NumLevels; ++r, ++i) {
        worst = std::max(worst, std::fabs(lut.PlaneR[i] - static_cast<float>(r) / span));
        worst = std::max(worst, std::fabs(lut.PlaneG[i] - static_cast<float>(g) / span));
        worst = std::max(worst, std::fabs(lut.PlaneB[i] - static_cast<float>(b) / span));
      }
  return worst;
}

[[maybe_unused]] float WorstDifference(const T3DLut& a, const T3DLut& b) {
  float worst = 0.0f;
  for (int32_t i = 0; i < a.NumPoints; ++i) {
    worst = std::max(worst, std::fabs(a.PlaneR[i] - b.PlaneR[i]));
    worst = std::max(worst, std::fabs(a.PlaneG[i] - b.PlaneG[i]));
    worst = std::max(worst, std::fabs(a.PlaneB[i] - b.PlaneB[i]));
  }
  return worst;
}

// A raised red curve: a change of stage 4 only.
[[maybe_unused]] void BendRedCurve(TChromletPreset& preset, int32_t y) {
  preset.CurvesEnabled->SetValue(1);
  TEnvelopeDots& red = *preset.Curves->Red->Curve;
  red.Count = 3;
  red.Dots[0] = {0, 0};
  red.Dots[1] = {8192, y};
  red.Dots[2] = {16384, 16384};
  red.Recalc();
}

struct EngineSwitch {
  explicit EngineSwitch(bool on) { UseEffectChain = on; }
  ~EngineSwitch() { UseEffectChain = false; }
};

class PresetCalculator : public ::testing::Test {
 protected:
  PresetCalculator() : preset(&controllers) {
    calc.Preset = &preset;
    calc.SetStageLutSize(kSize);
  }
  TControllersArray controllers;
  TChromletPreset preset;
  TChromletPresetCalculator calc;
  T3DLut result;
};

TEST_F(PresetCalculator, NeutralPresetIsTheIdentityInBothEngines) {
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "effect chain" : "fixed order");
    EngineSwitch engine(chain);
    InvalidateStagesFrom(calc, 0);
    BakePreset(calc, result, kSize);
    ASSERT_EQ(result.NumLevels, kSize);
    EXPECT_EQ(result.ColorSpace, lcsProfileRGB);
    EXPECT_LT(WorstIdentityError(result), chain ? 1e-5f : 3e-3f);
  }
}

}  // namespace
}  // namespace chromlet
