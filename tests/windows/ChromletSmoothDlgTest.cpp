// The External LUT smoothing recipe and its command against a fake main window.
#include "windows/ChromletSmoothDlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

// A 9-point LUT with noise on every node, so every method has something to smooth.
void NoisyLut(T3DLut& lut, uint32_t seed = 7) {
  // The fixed default seed gives the same LUT on every run, so calls that must start from
  // different LUTs pass another seed.
  lut.SetSize(9);
  lut.SetDefault();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.05f, 0.05f);
  for (int32_t i = 0; i < lut.NumPoints; ++i) {
    lut.PlaneR[i] += d(rng);
    lut.PlaneG[i] += d(rng);
    lut.PlaneB[i] += d(rng);
  }
}

// Compares bit by bit, without tolerance: 0.0 and -0.0 count as different. The size check comes
// first because memcmp reads a.NumPoints floats from both LUTs.
bool SamePlanes(const T3DLut& a, const T3DLut& b) {
  if (a.NumPoints != b.NumPoints) return false;
  const size_t bytes = static_cast<size_t>(a.NumPoints) * sizeof(float);
  return std::memcmp(a.PlaneR, b.PlaneR, bytes) == 0 && std::memcmp(a.PlaneG, b.PlaneG, bytes) == 0 &&
         std::memcmp(a.PlaneB, b.PlaneB, bytes) == 0;
}

// The expected side of the comparison: one pass of a method, called directly on the LUT.
// NeutralToSaturated and Gamma ignore s and use a fixed 0.3, so only their number of passes
// varies.
void PlainMethod(T3DLut& lut, TSmoothMethod m, float s) {
  switch (m) {
    case TSmoothMethod::All: lut.Smooth(s); break;
    case TSmoothMethod::Tensions: lut.SmoothTensions(s); break;
    case TSmoothMethod::Noise: lut.SmoothNoise(s); break;
    case TSmoothMethod::Midtones: lut.SmoothMidtones(s); break;
    case TSmoothMethod::Luminance: lut.SmoothLuminance(s); break;
    case TSmoothMethod::NeutralToSaturated: lut.SmoothSaturationExtrapolate(0.3f); break;
    // The two HueLum methods have a floor of 0.3. One iteration gives s = 0, which is raised to
    // 0.3; four give 3 / 10, which already is 0.3.
    case TSmoothMethod::HueLumSXY: lut.SmoothLuminanceSXY(s < 0.3f ? 0.3f : s); break;
    case TSmoothMethod::HueLumHSL: lut.SmoothLuminanceHSL(s < 0.3f ? 0.3f : s); break;
    case TSmoothMethod::Gamma: lut.SmoothOffsetPair(0.3f); break;
  }
}

TEST(LutSmoothing, WithoutProtectionsEqualsPlainSmoothing) {
  T3DLut source;
  NoisyLut(source);
  // The index is cast to the enum and also picks the name, so the enumerators and
  // kSmoothMethodNames must keep the same order.
  for (int m = 0; m < kSmoothMethodCount; ++m) {
    for (int n : {1, 4}) {
      SCOPED_TRACE(std::string(kSmoothMethodNames[m]) + " x" + std::to_string(n));
      TSmoothSettings s;
      s.Method = static_cast<TSmoothMethod>(m);
      s.Iterations = n;
      T3DLut smoothed;
      ApplyLutSmoothing(source, smoothed, s);
      T3DLut plain;
      plain.CopyFrom(&source);
      // The iteration count sets both the strength and the number of passes: n = 4 means four
      // passes at 0.3 each, not a strength that grows from pass to pass.
      for (int i = 0; i < n; ++i) PlainMethod(plain, s.Method, float(n - 1) / 10.0f);
      EXPECT_TRUE(SamePlanes(smoothed, plain));
    }
  }
}

TEST(LutSmoothing, StrengthFromIterations) {
  EXPECT_EQ(SmoothStrength(1), 0.0f);
  // (20 - 1) / 10 = 1.9, the same formula that the comparison with plain smoothing writes out.
  EXPECT_FLOAT_EQ(SmoothStrength(20), 1.9f);
  // Strength 0 leaves "Smooth All" where it was.
  T3DLut source, smoothed;
  NoisyLut(source);
  // Default settings have to mean one "Smooth All" pass at strength 0, since the expected LUT is
  // made by exactly that call.
  ApplyLutSmoothing(source, smoothed, TSmoothSettings{});
  T3DLut once;
  once.CopyFrom(&source);
  once.Smooth(0.0f);
  EXPECT_TRUE(SamePlanes(smoothed, once));
}

TEST(LutSmoothing, ProtectedNeutralsStayPut) {
  T3DLut source, smoothed;
  NoisyLut(source, 11);
  // The grey axis exactly grey: its nodes have no chroma, so weight 0.
  for (int k = 0; k < 9; ++k) {
    // The same k on all three axes gives index 91 * k, from 0 to 728, whichever axis runs fastest.
    const int32_t i = k + 9 * (k + 9 * k);
    source.PlaneR[i] = source.PlaneG[i] = source.PlaneB[i] = float(k) / 8.0f;
  }
  TSmoothSettings s;
  s.Iterations = 10;
  s.ProtectNeutrals = true;
  ApplyLutSmoothing(source, smoothed, s);
  // Node 364, the middle of the grey axis, set to 0.5 above.
  const int32_t mid = 4 + 9 * (4 + 9 * 4);
  EXPECT_FLOAT_EQ(smoothed.PlaneR[mid], source.PlaneR[mid]);
  // A saturated corner moves.
  const int32_t red = 8;
  EXPECT_NE(smoothed.PlaneG[red], source.PlaneG[red]);
  // With ShowWeights the output planes hold the protection weights instead of colours. The exact
  // comparisons need the weight to reach 0 on the grey axis and 1 at the corner, not merely come
  // close.
  s.ShowWeights = true;
  ApplyLutSmoothing(source, smoothed, s);
  EXPECT_EQ(smoothed.PlaneR[mid], 0.0f);
  EXPECT_EQ(smoothed.PlaneG[red], 1.0f);
}

class FakeHost : public TSmoothingHost {
 public:
  T3DLut step;
  bool hasStep = true;
  // The host's calls in the order they came. ExternalLutOfStep is not logged, so a command may ask
  // for the LUT and still leave this empty.
  std::vector<std::string> calls;
  // A flag, not a counter: the first unblock ends the hold, however many blocks came before.
  bool held = false;
  // Stays set once any invalidation has arrived while the calculator was free, so one check at the
  // end covers the whole command.
  bool copiedWhileFree = false;
  T3DLut* ExternalLutOfStep() override { return hasStep ? &step : nullptr; }
  void BlockCalculator() override {
    held = true;
    calls.push_back("block");
  }
  void UnblockCalculator() override {
    held = false;
    calls.push_back("unblock");
  }
  void InvalidateAllStages() override {
    copiedWhileFree = copiedWhileFree || !held;
    calls.push_back("invalidate");
  }
  void DrawSignalPath() override { calls.push_back("diagram"); }
  void UpdateImageShown() override { calls.push_back("update"); }
  void UpdateExtLutName() override { calls.push_back("name"); }
  void AddUndoStep(const std::string& name) override { calls.push_back("undo " + name); }
};

TEST(LutSmoothingCommand, ShowEffectCopiesWhileTheCalculatorIsHeld) {
  FakeHost host;
  NoisyLut(host.step);
  T3DLut other;
  // Another seed than the step's, so the planes can only match if the copy took place.
  NoisyLut(other, 99);
  ShowSmoothingEffect(host, other);
  EXPECT_TRUE(SamePlanes(host.step, other));
  // The whole sequence is fixed, so an extra call fails too. The stages are invalidated before the
  // calculator is let go, and the diagram and image are refreshed only after that.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"block", "invalidate", "unblock", "diagram", "update"}));
}

TEST(LutSmoothingCommand, OkWithoutEffectKeepsTheUnsmoothedLutAndRecordsTheStep) {
  FakeHost host;
  NoisyLut(host.step);
  T3DLut original;
  original.CopyFrom(&host.step);
  // The callback stands for the dialog: true is OK, false is Cancel.
  const bool ran = SmoothExternalLutCommand(host, [&] {
    // The dialog with "Show effect" off: the unsmoothed copy goes into the step.
    T3DLut unsmoothed, smoothed;
    unsmoothed.CopyFrom(&host.step);
    TSmoothSettings s;
    s.Iterations = 8;
    ApplyLutSmoothing(unsmoothed, smoothed, s);
    ShowSmoothingEffect(host, smoothed);
    // The last LUT shown is the one that stays in the step, so this call undoes the smoothed
    // preview before OK.
    ShowSmoothingEffect(host, unsmoothed);
    return true;
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(SamePlanes(host.step, original));
  // The undo step is recorded even though the planes end up unchanged.
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "undo Smooth Ext. LUT"), host.calls.end());
  EXPECT_FALSE(host.copiedWhileFree);
}

TEST(LutSmoothingCommand, CancelRestoresTheBackup) {
  FakeHost host;
  NoisyLut(host.step);
  T3DLut original;
  original.CopyFrom(&host.step);
  SmoothExternalLutCommand(host, [&] {
    // Changes the step's LUT directly, so only a backup taken before the callback ran can bring
    // the original back.
    host.step.Smooth(1.0f);
    return false;
  });
  EXPECT_TRUE(SamePlanes(host.step, original));
  // rfind with position 0 tests only the start of the string, so this means that no entry begins
  // with "undo".
  for (const std::string& c : host.calls) EXPECT_EQ(c.rfind("undo", 0), std::string::npos);
}

TEST(LutSmoothingCommand, EmptyLutNeverOpensTheDialog) {
  testing::MessageCapture capture;
  FakeHost host;
  // A default LUT of size 2 is what the command treats as empty.
  host.step.SetSize(2);
  host.step.SetDefault();
  bool opened = false;
  // The lambda would mark the dialog as opened and also answer OK, so a false result comes from
  // the command itself.
  EXPECT_FALSE(SmoothExternalLutCommand(host, [&] { return opened = true; }));
  EXPECT_FALSE(opened);
  ASSERT_EQ(capture.Texts().size(), 1u);
  // Only the beginning of the message is fixed; more text may follow it.
  EXPECT_EQ(capture.Texts()[0].rfind("You can not smooth External LUT because it is empty.", 0), 0u);
  // The refusal comes before the calculator is held, so there is nothing to release or redraw.
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace chromlet
