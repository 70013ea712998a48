// The HSP and LCH pickers: the curves keyed from a node's colour select that node of the mask
// and leave a far colour out.
#include <gtest/gtest.h>

#include "grading/LUTProcessing_Masks.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_Mask.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

TEST(MaskKey, PickedColourSelectsItsNodeOnly) {
  const TColorModelPreferences prefs{};
  constexpr int n = 9;
  auto node = [](int r, int g, int b) { return int64_t(r) + int64_t(g) * n + int64_t(b) * n * n; };
  for (int32_t type : {kMaskHSPType, kMaskLCHType}) {
    SCOPED_TRACE(type);
    T3DLut source, work, mask;
    testing::MakeIdentityLut(source, n);
    testing::MakeIdentityLut(work, n);
    testing::MakeIdentityLut(mask, n);
    TMaskAdjustments step(nullptr, nullptr);
    step.MaskType->SetValue(type);
    const int64_t picked = node(7, 2, 1), far = node(1, 3, 7);  // an orange and a blue
    const TMaskKey key = MaskKeyOfColor(type, source.PlaneR[picked], source.PlaneG[picked], source.PlaneB[picked]);
    EXPECT_GT(key.Saturation, 0.1f);
    EXPECT_GT(key.Lightness, 0.1f);
    step.KeyRangesFromColor(0, key.Lightness, key.Saturation, key.Hue);
    step.ProcessMask1(&source, &work, &mask, nullptr, nullptr, prefs);
    EXPECT_NEAR(mask.PlaneG[picked], 1.0f, 1e-2f);
    EXPECT_NEAR(mask.PlaneG[far], 0.0f, 1e-2f);
    EXPECT_NEAR(mask.PlaneG[node(8, 8, 8)], 0.0f, 1e-2f);  // white: saturation 0
  }
  EXPECT_EQ(MaskKeyOfColor(8, 0.5f, 0.2f, 0.1f).Hue, 0.0f);
}

}  // namespace
}  // namespace chromlet
