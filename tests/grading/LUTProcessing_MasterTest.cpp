// The master step: the copy at its defaults, the dry side of the amounts, chroma handling, the
// refused inputs, and ImageMagick's composite operators giving our blending modes.
#include "grading/LUTProcessing_Master.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "core/ImagesColorModels.h"
#include "core/MiscPortable.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;
using testing::MessageCapture;

const TColorModelPreferences kPrefs{};

// A grade within 0..1 that moves hue, lightness and chroma, its values on 8-bit levels.
void WetLut(T3DLut& lut, int n) {
  MakeIdentityLut(lut, n);
  for (int i = 0; i < lut.NumPoints; ++i) {
    const float r = lut.PlaneR[i], g = lut.PlaneG[i], b = lut.PlaneB[i];
    const float v[3] = {0.7f * r + 0.2f * g + 0.1f, 0.9f * g * g + 0.05f, 0.6f * b + 0.3f * r};
    lut.PlaneR[i] = std::nearbyint(v[0] * 255) / 255;
    lut.PlaneG[i] = std::nearbyint(v[1] * 255) / 255;
    lut.PlaneB[i] = std::nearbyint(v[2] * 255) / 255;
  }
}

float Chroma(float r, float g, float b) {
  float y, u, v;
  RGBToYUV(r, g, b, y, u, v);
  return std::sqrt(u * u + v * v);
}

TEST(MasterAdjustments, DefaultsCopyTheGradedLut) {
  TMasterAdjustments step(nullptr, nullptr);
  EXPECT_EQ(step.Kind, 3);
  EXPECT_FALSE(step.IsActive());
  step.SetEnabled(true);
  EXPECT_TRUE(step.IsActive());
  for (int n : {2, 6, 33}) {
    T3DLut wet, dry, dst;
    WetLut(wet, n);
    MakeIdentityLut(dry, n);
    MakeIdentityLut(dst, n);
    step.ProcessCombine(&wet, &dry, &dst, kPrefs);
    EXPECT_EQ(testing::MaxPlaneDifference(wet, dst), 0.0f) << n;
  }
}

TEST(MasterAdjustments, BlendHalfGivesTheDryLut) {
  for (int n : {2, 5, 9, 33}) {
    SCOPED_TRACE(n);
    TMasterAdjustments step(nullptr, nullptr);
    step.Blend->SetValue(0.5f);
    T3DLut wet, dry, dst, identity;
    WetLut(wet, n);
    MakeIdentityLut(dry, n);
    for (int i = 0; i < dry.NumPoints; ++i) dry.PlaneG[i] = 0.5f * dry.PlaneG[i] + 0.2f;
    MakeIdentityLut(dst, n);
    MakeIdentityLut(identity, n);
    step.ProcessCombine(&wet, &dry, &dst, kPrefs);
    EXPECT_EQ(testing::MaxPlaneDifference(dry, dst), 0.0f);
    step.ProcessCombine(&wet, nullptr, &dst, kPrefs);
    EXPECT_EQ(testing::MaxPlaneDifference(identity, dst), 0.0f);
  }
}

// The values a combine keeps for the next one (same nodes) must not outlive a change of the
// blending mode, the model, the wet or the dry nodes, or the identity standing in for no dry LUT.
TEST(MasterAdjustments, KeptNodeValuesFollowEveryInput) {
  const int n = 9;
  TMasterAdjustments step(nullptr, nullptr);
  step.MasterSwitch->SetValue(1);
  step.Saturation->SetValue(0.6f);
  T3DLut wet, dry, otherWet, dst;
  WetLut(wet, n);
  MakeIdentityLut(dry, n);
  for (int i = 0; i < dry.NumPoints; ++i) dry.PlaneB[i] = 0.8f * dry.PlaneB[i] + 0.1f;
  WetLut(otherWet, n);
  otherWet.PlaneR[40] = 0.25f;
  MakeIdentityLut(dst, n);
  struct Combine {
    const char* name;
    int32_t mode, model;
    const T3DLut* wet;
    bool dry;
  };
  const Combine combines[] = {{"mode 7", 7, 0, &wet, true},         {"mode 5", 5, 0, &wet, true},
                              {"model SXYe", 5, 1, &wet, true},     {"one wet node moved", 5, 1, &otherWet, true},
                              {"no dry LUT", 5, 1, &otherWet, false}, {"model YUV", 9, 3, &wet, true}};
  auto bake = [&](const Combine& c, T3DLut& out) {
    step.BlendingMode->SetValue(c.mode);
    step.ColorModel->SetValue(c.model);
    MakeIdentityLut(out, n);
    step.ProcessCombine(const_cast<T3DLut*>(c.wet), c.dry ? &dry : nullptr, &out, kPrefs);
  };
  std::vector<T3DLut> inTurn(std::size(combines));
  for (size_t k = 0; k < std::size(combines); ++k) bake(combines[k], inTurn[k]);
  // Each again after another combine has taken the kept values.
  for (size_t k = 0; k < std::size(combines); ++k) {
    SCOPED_TRACE(combines[k].name);
    bake(combines[(k + 1) % std::size(combines)], dst);
    T3DLut again;
    bake(combines[k], again);
    EXPECT_EQ(testing::MaxPlaneDifference(inTurn[k], again), 0.0f);
    if (k > 0) {
      EXPECT_GT(testing::MaxPlaneDifference(inTurn[k], inTurn[k - 1]), 0.0f);
    }
  }
  // A dry node changed under the same wet nodes and mode.
  T3DLut before, after;
  bake(combines[0], before);
  dry.PlaneG[100] = 0.9f;
  bake(combines[0], after);
  dry.PlaneG[100] = 0.0f;
  EXPECT_GT(testing::MaxPlaneDifference(before, after), 0.0f);
}

TEST(MasterAdjustments, ChromaAmounts) {
  const int n = 7;
  T3DLut wet, dst;
  WetLut(wet, n);
  MakeIdentityLut(dst, n);
  struct Case {
    int mode;
    float saturation, hue;
  };
  for (Case c : {Case{0, 0.5f, 0.75f}, Case{0, 0.75f, 0.5f}, Case{3, 0.75f, 0.75f}, Case{4, 0.75f, 0.75f}}) {
    SCOPED_TRACE(c.mode * 10 + c.saturation);
    TMasterAdjustments step(nullptr, nullptr);
    step.ColorModel->SetValue(3);
    step.BlendingMode->SetValue(c.mode);
    step.Saturation->SetValue(c.saturation);
    step.Hue->SetValue(c.hue);
    step.ProcessCombine(&wet, nullptr, &dst, kPrefs);
    int64_t i = 0;
    for (int b = 0; b < n; ++b)
      for (int g = 0; g < n; ++g)
        for (int r = 0; r < n; ++r, ++i) {
          const float d[3] = {r / 6.0f, g / 6.0f, b / 6.0f};
          const float cd = Chroma(d[0], d[1], d[2]);
          const float cw = Chroma(wet.PlaneR[i], wet.PlaneG[i], wet.PlaneB[i]);
          const float co = Chroma(dst.PlaneR[i], dst.PlaneG[i], dst.PlaneB[i]);
          const bool clipped = dst.PlaneR[i] == 0 || dst.PlaneR[i] == 1 || dst.PlaneG[i] == 0 ||
                               dst.PlaneG[i] == 1 || dst.PlaneB[i] == 0 || dst.PlaneB[i] == 1;
          if (clipped) continue;
          float want = cw;
          if (c.saturation == 0.5f) want = cd;
          if (c.mode == 3) want = std::min(cw, cd);
          if (c.mode == 4) want = std::max(cw, cd);
          // The dry hue's plane position is rescaled to the graded chroma at most tenfold.
          if (c.hue == 0.5f) want = std::min(want, 10 * cd);
          ASSERT_NEAR(co, want, 1e-2f + 1e-4f * want) << i;
        }
  }
}

TEST(MasterAdjustments, RefusedInputsLeaveTheDestination) {
  MessageCapture capture;
  TMasterAdjustments step(nullptr, nullptr);
  step.BlendingMode->SetValue(1);
  T3DLut wet, small, dst;
  WetLut(wet, 4);
  MakeIdentityLut(small, 3);
  MakeIdentityLut(dst, 4);
  step.ProcessCombine(&wet, &wet, &dst, kPrefs);
  step.ProcessCombine(&wet, nullptr, &small, kPrefs);
  step.ProcessCombine(&wet, &small, &dst, kPrefs);
  wet.ColorSpace = lcsLinearRGB;
  small.ColorSpace = lcsCustom;
  step.ProcessCombine(&wet, &small, &dst, kPrefs);
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"ProcessLUTGrandMaster error: Source=Destination",
                                      "ProcessLUTGrandMaster error: Sizes different",
                                      "ProcessLUTGrandMaster error: Sizes different",
                                      "TMasterAdjustments.ProcessCombine src not in profile",
                                      "TMasterAdjustments.ProcessCombine srcDry not in profile: " +
                                          GetLutColorSpaceName(lcsCustom),
                                      "ProcessLUTGrandMaster error: Sizes different"}));
  T3DLut identity;
  MakeIdentityLut(identity, 4);
  EXPECT_EQ(testing::MaxPlaneDifference(identity, dst), 0.0f);
}

TEST(MasterAdjustments, SmoothingRuns) {
  TMasterAdjustments step(nullptr, nullptr);
  step.Smooth->SetValue(1);
  T3DLut wet, dst, plain;
  WetLut(wet, 9);
  MakeIdentityLut(dst, 9);
  MakeIdentityLut(plain, 9);
  step.ProcessCombine(&wet, nullptr, &dst, kPrefs);
  step.Smooth->SetValue(0);
  step.BlendingMode->SetValue(0);
  step.Hue->SetValue(0.7499f);  // not the copy path
  step.ProcessCombine(&wet, nullptr, &plain, kPrefs);
  EXPECT_GT(testing::MaxPlaneDifference(dst, plain), 1e-4f);
  for (int i = 0; i < dst.NumPoints; ++i) ASSERT_TRUE(dst.PlaneR[i] >= 0 && dst.PlaneR[i] <= 1);
}

class MasterComposite : public testing::CurveFilesTest {};

// The dry image holds every node colour of a 16-level LUT (levels of 17/255), the wet one the
// graded LUT's nodes; ImageMagick composites wet over dry.
TEST_F(MasterComposite, ImageMagickBlendModesGiveOurNodes) {
  if (!testing::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  const int n = 16;
  T3DLut wet, dst;
  WetLut(wet, n);
  MakeIdentityLut(dst, n);
  std::string dryBytes, wetBytes;
  int64_t i = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r, ++i) {
        dryBytes += {char(r * 17), char(g * 17), char(b * 17)};
        wetBytes += {char(std::nearbyint(wet.PlaneR[i] * 255)), char(std::nearbyint(wet.PlaneG[i] * 255)),
                     char(std::nearbyint(wet.PlaneB[i] * 255))};
      }
  Write("dry.rgb", dryBytes);
  Write("wet.rgb", wetBytes);
  for (const char* name : {"dry", "wet"}) {
    const std::string cmd = "/usr/bin/convert -size 64x64 -depth 8 'rgb:" + Path(std::string(name) + ".rgb") + "' '" +
                            Path(std::string(name) + ".png") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  struct Mode {
    int mode;
    const char* compose;
  };
  for (Mode m : {Mode{1, "Lighten"}, Mode{2, "Darken"}, Mode{5, "Multiply"}, Mode{6, "Screen"}, Mode{7, "Overlay"},
                 Mode{9, "LinearLight"}}) {
    SCOPED_TRACE(m.compose);
    const std::string out = Path(std::string(m.compose) + ".rgb");
    const std::string cmd = "/usr/bin/convert '" + Path("dry.png") + "' '" + Path("wet.png") + "' -compose " +
                            m.compose + " -composite -depth 8 'rgb:" + out + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string theirs;
    ASSERT_TRUE(LoadFileToString(out, theirs));
    ASSERT_EQ(theirs.size(), dryBytes.size());
    // YUV is a linear round trip; Lab's goes through its gamut limit, which must leave every
    // colour inside the cube as it is.
    for (const int model : {3, 0}) {
      SCOPED_TRACE(model == 3 ? "YUV" : "Lab");
      TMasterAdjustments step(nullptr, nullptr);
      step.BlendingMode->SetValue(m.mode);
      step.ColorModel->SetValue(model);
      step.ProcessCombine(&wet, nullptr, &dst, kPrefs);
      int worst = 0, compared = 0, dark = 0;
      for (int64_t k = 0; k < dst.NumPoints; ++k) {
        const float ours[3] = {dst.PlaneR[k], dst.PlaneG[k], dst.PlaneB[k]};
        // Linear Light leaves 0..1; our colour-model step then fits the colour into the gamut
        // where ImageMagick clamps each channel, so only nodes that stay inside compare, and
        // in YUV those below black in every channel, which both make black.
        bool inside = true, below = model == 3;
        for (int c = 0; c < 3 && m.mode == 9; ++c) {
          const float w = c == 0 ? wet.PlaneR[k] : c == 1 ? wet.PlaneG[k] : wet.PlaneB[k];
          const float d = static_cast<float>(uint8_t(dryBytes[size_t(k) * 3 + c])) / 255;
          inside = inside && 2 * w + d - 1 >= 0 && 2 * w + d - 1 <= 1;
          below = below && 2 * w + d - 1 < 0;
        }
        if (m.mode != 9) below = false;
        if (!inside && !below) continue;
        ++compared;
        if (below) ++dark;
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(int(std::nearbyint(ours[c] * 255)) - int(uint8_t(theirs[size_t(k) * 3 + c]))));
      }
      EXPECT_LE(worst, 1);
      EXPECT_GT(compared, 150);
      if (m.mode == 9 && model == 3) {
        EXPECT_GT(dark, 100);
      }
    }
  }
}

}  // namespace
}  // namespace chromlet
