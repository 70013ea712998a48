/*
 * Runs the per-node LUT operations (white balance, log and gamma transfer, soft clip,
 * slope/offset/power, wheels, model conversion, contrast, masks) and the image functions built on
 * them. A typical test sizes a source and a destination with MakeIdentity, changes some source
 * nodes, runs one operation, then compares chosen nodes with the scalar function or a hand-worked
 * value. The destination has to be sized beforehand, because operations refuse a size mismatch.
 * Error texts go to a MessageCapture, so a test can also show that a call stayed silent. The
 * selected colour model and the dialog handler are shared by the whole process, so tests that
 * change them put them back. The last test compares with files baked by ociobakelut and is skipped
 * without that tool.
 */
#include "lut/LUTProcessing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/LogGamma.h"
#include "colour/LogGammaImg.h"
#include "colour/RGBLabXYZ.h"
#include "core/ShowErrorMessage.h"
#include "core/UnicodeText.h"
#include "grading/models/EnvGraphDots.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;
using testing::MessageCapture;
using Texts = std::vector<std::string>;

// A LUT whose values leave 0..1 a little and differ per channel.
void MakeGraded(T3DLut& lut, int n) {
  // MakeIdentity also sizes the planes, so it has to come before the loop over NumPoints. Red then
  // runs from -0.05 to 1.05, green is squared, and blue runs from 0.2 to 0.9.
  MakeIdentity(lut, n);
  for (int i = 0; i < lut.NumPoints; ++i) {
    lut.PlaneR[i] = lut.PlaneR[i] * 1.1f - 0.05f;
    lut.PlaneG[i] = lut.PlaneG[i] * lut.PlaneG[i];
    lut.PlaneB[i] = 0.2f + 0.7f * lut.PlaneB[i];
  }
}

// Grid value of node index i along an axis of n levels: i = 4 of 9 gives 4 / 8 = 0.5. n must be at
// least 2, or the divisor is zero.
float Coordinate(int i, int n) { return static_cast<float>(i) / static_cast<float>(n - 1); }

TEST(LUTProcessing, WhiteBalanceGains) {
  // Inputs a and b, then the expected gains. With b = 1 the gains start as a, 1 and 1/a, and they
  // are divided by k only when k is above 1: for a = 4 red becomes 4 / 1.0833 = 3.692.
  struct Case { float a, b, r, g, bl; };
  const Case cases[] = {
      {1, 1, 1, 1, 1},                                     // k = 0.8333: no scaling
      {2, 1, 2, 1, 0.5f},                                  // k = 0.9167
      {4, 1, 4 / 1.0833333f, 1 / 1.0833333f, 0.25f / 1.0833333f},  // k = 1.0833 divides
  };
  for (const Case& c : cases) {
    float r, g, b;
    CalcWhiteBalanceGains(r, g, b, c.a, c.b);
    EXPECT_NEAR(r, c.r, 1e-6) << c.a;
    EXPECT_NEAR(g, c.g, 1e-6) << c.a;
    EXPECT_NEAR(b, c.bl, 1e-6) << c.a;
  }
}

TEST(LUTProcessing, LogToLinearKinds) {
  MessageCapture capture;
  float r = 0.25f, g = 0.5f, b = 0.75f;
  // The three values are changed in place. lkOff leaves them as they are, so the next call still
  // starts from 0.25, 0.5 and 0.75.
  LogToLinear(r, g, b, nullptr, lkOff);
  EXPECT_EQ(r, 0.25f);
  // Decoding the Linear kind doubles the value, so 0.75 becomes 1.5 and results may pass 1.
  LogToLinear(r, g, b, nullptr, lkLinear);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(b, 1.5f);
  float s = 420.0f / 1023.0f, t = s, u = s;
  LogToLinear(s, t, u, nullptr, lkSLog3);
  EXPECT_NEAR(s, 0.18f, 0.002f) << "S-Log3 codes 18% grey as 0.41 (420 of 1023)";
  // Custom: the 1D LUT, or nothing without one.
  T1DLut curve;
  // Three entries hold the default ramp 0, 0.5, 1, which the loop below reverses to 1, 0.5, 0. An
  // input of 0.25 lies halfway between the first two entries and gives 0.75.
  ASSERT_TRUE(curve.SetSize(3));
  curve.SetDefault();
  // The chained assignment reads PlaneR[i] once, before the same statement overwrites it, so all
  // three channels get the same reversed value.
  for (int i = 0; i < 3; ++i) curve.PlaneR[i] = curve.PlaneG[i] = curve.PlaneB[i] = 1.0f - curve.PlaneR[i];
  r = 0.25f, g = 0.5f, b = 1.0f;
  LogToLinear(r, g, b, &curve, lkCustom);
  EXPECT_FLOAT_EQ(r, 0.75f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  LogToLinear(r, g, b, nullptr, lkCustom);
  EXPECT_FLOAT_EQ(r, 0.75f);
  EXPECT_TRUE(capture.Texts().empty());
  // An unknown kind leaves the values alone, and three calls with the same kind add one message,
  // not three. A caller looping over nodes therefore does not flood the user.
  for (int i = 0; i < 3; ++i) LogToLinear(r, g, b, nullptr, 33);
  EXPECT_FLOAT_EQ(r, 0.75f);
  const Texts once{"Exception in LogToLinear - Unknown log 33"};
  EXPECT_EQ(capture.Texts(), once);
}

TEST(LUTProcessing, LogEncodeAndDecodeOverTheLUT) {
  MessageCapture capture;
  T3DLut src, dest;
  MakeGraded(src, 9);
  MakeIdentity(dest, 9);
  // The encoder works on Dest in place and never reads Src.
  ProcessGammaToLog(src, dest, lkLogC);
  // Red varies fastest, so node i = r + 9 (g + 9 b): i = 119 is r 2, g 4, b 1. The stride 17
  // shares no factor with 9, so the samples move along all three axes.
  for (int i = 0; i < dest.NumPoints; i += 17) {
    const float coord[3] = {Coordinate(i % 9, 9), Coordinate(i / 9 % 9, 9), Coordinate(i / 81, 9)};
    EXPECT_EQ(dest.PlaneR[i], LinearToLogC(coord[0])) << i;
    EXPECT_EQ(dest.PlaneB[i], LinearToLogC(coord[2])) << i;
  }
  // Decoding Dest gives the grid back.
  T3DLut back;
  MakeIdentity(back, 9);
  // The decoder does read its first argument, unlike the encoder: the encoded LUT goes in and the
  // separate LUT receives the result.
  LutLogToLinear(dest, back, lkLogC, nullptr);
  for (int i = 0; i < back.NumPoints; ++i) ASSERT_NEAR(back.PlaneG[i], Coordinate(i / 9 % 9, 9), 1e-5) << i;
  // Kind 0 copies Src in both directions; the Linear kind encodes to the value itself.
  ProcessGammaToLog(src, dest, lkOff);
  EXPECT_EQ(dest.PlaneR[40], src.PlaneR[40]);
  LutLogToLinear(src, back, lkOff, nullptr);
  EXPECT_EQ(back.PlaneB[300], src.PlaneB[300]);
  // Dest still holds the copy of Src from the lkOff call, so an encoder that leaves each value
  // alone shows up as equality with Src. Encoding with this kind is thus not the reverse of
  // decoding, which doubles.
  ProcessGammaToLog(src, dest, lkLinear);
  EXPECT_EQ(dest.PlaneR[40], src.PlaneR[40]);
  EXPECT_TRUE(capture.Texts().empty());
  // Custom and anything above cannot be encoded: reported once, values kept.
  ProcessGammaToLog(src, dest, lkCustom);
  ProcessGammaToLog(src, dest, 40);
  // Both refused kinds leave the copy of Src in Dest. Two different kinds make two different
  // texts, so both are reported.
  EXPECT_EQ(dest.PlaneR[40], src.PlaneR[40]);
  EXPECT_EQ(capture.Texts(), (Texts{"Exception in LogToLinear - Unknown log 32",
                                    "Exception in LogToLinear - Unknown log 40"}));
}

// The decoder remembers each channel's last value along a block of nodes: every kind must still
// give each node what the kind's own function gives it, signed zeros and NaN included.
TEST(LUTProcessing, LogDecodingGivesEveryNodeItsOwnValue) {
  T3DLut src, dest;
  MakeIdentity(src, 9);
  const float odd[] = {-0.0f, 0.0f, std::nanf(""), -0.25f, 1.5f};
  // Odd values go in between ordinary ones. Green node 3 becomes -0.0 while its neighbours in
  // nodes 0 to 8 hold +0.0, so a remembered result matched with == would be reused wrongly. Blue
  // stays constant for 81 nodes in a row, the case where remembering pays.
  for (int i = 0; i < src.NumPoints; i += 7) src.PlaneR[i] = odd[(i / 7) % 5];
  for (int i = 3; i < src.NumPoints; i += 11) src.PlaneG[i] = odd[(i / 11) % 5];
  // lkCustom ends the range because it needs a 1D LUT, and none is passed here.
  for (int kind = lkLogC; kind < lkCustom; ++kind) {
    SCOPED_TRACE(GetLogKindName(kind));
    MakeIdentity(dest, 9);
    LutLogToLinear(src, dest, static_cast<uint8_t>(kind), nullptr);
    int differing = 0;
    for (int i = 0; i < src.NumPoints; ++i)
      for (const auto& [in, out] : {std::pair{src.PlaneR, dest.PlaneR}, std::pair{src.PlaneG, dest.PlaneG},
                                    std::pair{src.PlaneB, dest.PlaneB}}) {
        const float want = LogKindToLinear(static_cast<uint8_t>(kind), in[i]);
        // The bytes are compared, not the numbers: == would accept -0.0 for 0.0 and would reject a
        // NaN that matches exactly.
        if (std::memcmp(&want, &out[i], sizeof(float)) != 0) ++differing;
      }
    EXPECT_EQ(differing, 0);
  }
}

// A smaller Dest was written past its end; now the size is checked and nothing is written.
TEST(LUTProcessing, SizesDifferWriteNothing) {
  MessageCapture capture;
  T3DLut src, dest;
  MakeGraded(src, 33);
  MakeIdentity(dest, 17);
  // Node 100 of the 17-level identity has red index 100 % 17 = 15, so it holds 15 / 16 = 0.9375.
  // Each call below would change that value if it wrote the node, the flat zero curve for instance
  // turning it into 0.
  const float before = dest.PlaneR[100];
  TEnvelopeDots flat;
  flat.ResetFlat(0, 2);
  ProcessGammaToLog(src, dest, lkSLog3);
  Process2DCurves(src, dest, &flat, nullptr, nullptr);
  ProcessLGG(src, dest, TLGGValues{}, 1, 0, 1);
  ProcessLUTMaskApplyCurve(src, dest, flat);
  EXPECT_EQ(dest.PlaneR[100], before);
  EXPECT_EQ(capture.Texts(), (Texts{"ProcessGammaToLog error: Sizes differ: 33 and 17",
                                    "Process2DCurves error: Sizes differ: 33 and 17",
                                    "ProcessLGG error: Sizes differ: 33 and 17",
                                    "ProcessLUTMaskApplyCurve error: Sizes differ: 33 and 17"}));
  capture.Clear();
  // A Dest larger than Src is refused as well: the sizes must be equal, not merely large enough.
  // The message names Src's levels first.
  ProcessLUTMaskApplyCurve(dest, src, flat);
  EXPECT_EQ(capture.Texts(), Texts{"ProcessLUTMaskApplyCurve error: Sizes differ: 17 and 33"});
}

TEST(LUTProcessing, GammaKindsBothWays) {
  // Each row pairs a transfer kind with the scalar functions expected for it. decode is checked
  // against LutLinearToGamma and encode against LutGammaToLinear, so the LUT functions' names run
  // opposite to the curves they apply.
  struct Case { uint8_t kind; float (*decode)(float); float (*encode)(float); };
  const Case cases[] = {
      {gkSRGB, GammaSRGBToLinear, LinearToGammaSRGB},
      {gkRec709, GammaRec709ToLinear, LinearToGammaRec709},
      {gkRec2020, GammaRec709ToLinear, LinearToGammaRec709},
      {gkAdobeRGB, GammaAdobeRGBToLinear, LinearToGammaAdobeRGB},
      {gkProPhotoRGB, GammaProPhotoToLinear, LinearToGammaProPhoto},
      {gkACEScct, GammaSRGBToLinear, LinearToGammaSRGB},  // every other kind is sRGB here
      {gkDCIP3, GammaSRGBToLinear, LinearToGammaSRGB},
  };
  T3DLut src, dest;
  MakeGraded(src, 5);
  // Three different white levels, none of them 1, make it visible below that they are carried over
  // to Dest.
  src.WhiteR = 2, src.WhiteG = 3, src.WhiteB = 4;
  MakeIdentity(dest, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    // The fixed kinds ignore the gamma argument: 2.2 is passed for each row, yet the result must
    // equal the kind's own function exactly. Only gkCustomPower, tested after the loop, uses it.
    LutLinearToGamma(src, dest, c.kind, 2.2f);
    for (int i = 0; i < src.NumPoints; i += 7) ASSERT_EQ(dest.PlaneR[i], c.decode(src.PlaneR[i])) << i;
    LutGammaToLinear(src, dest, c.kind, 2.2f);
    for (int i = 0; i < src.NumPoints; i += 7) ASSERT_EQ(dest.PlaneB[i], c.encode(src.PlaneB[i])) << i;
  }
  LutLinearToGamma(src, dest, gkCustomPower, 2.2f);
  EXPECT_EQ(dest.PlaneG[33], GammaPowerToLinear(src.PlaneG[33], 2.2f));
  LutGammaToLinear(src, dest, gkCustomPower, 1.8f);
  EXPECT_EQ(dest.PlaneG[33], LinearToGammaPower(src.PlaneG[33], 1.8f));
  LutGammaToLinear(src, dest, gkLinear, 1);
  EXPECT_EQ(dest.PlaneG[33], src.PlaneG[33]);
  EXPECT_EQ(dest.WhiteB, 4.0f) << "white levels follow";
  LutLinearToGamma(dest, dest, gkLinear, 1);  // same planes: nothing to copy
  EXPECT_EQ(dest.PlaneG[33], src.PlaneG[33]);
}

TEST(LUTProcessing, SoftClip) {
  T3DLut src, dest;
  MakeGraded(src, 9);
  // One NaN, one value above 1 and the -0.05 already at red node 0 cover the cases that plain
  // clipping must handle.
  src.PlaneR[3] = NAN;
  src.PlaneG[5] = 1.7f;
  TColorModelPreferences prefs{};
  prefs.GammaKind = gkSRGB;
  // With a knee of 0 the values are only limited to 0..1, with NaN becoming 0, and they stay
  // gamma-encoded. Blue's last node, 0.9, is inside the range and passes unchanged.
  ProcessLUTSoftClip(src, dest, prefs, 0, 0);
  EXPECT_EQ(dest.ColorSpace, lcsProfileRGB);
  EXPECT_EQ(dest.PlaneR[3], 0.0f);
  EXPECT_EQ(dest.PlaneG[5], 1.0f);
  EXPECT_EQ(dest.PlaneR[0], 0.0f);  // -0.05
  EXPECT_EQ(dest.PlaneB[dest.NumPoints - 1], src.PlaneB[src.NumPoints - 1]);
  // With a knee the result is linear light, soft-clipped below the white levels.
  src.PlaneR[3] = 0.5f;
  // Red node 3 was set back to a number because the loop below samples it, and NaN never compares
  // equal to anything.
  ProcessLUTSoftClip(src, dest, prefs, 0.2f, 0);
  EXPECT_EQ(dest.ColorSpace, lcsLinearRGB);
  for (int i = 0; i < src.NumPoints; i += 3) {
    // The reference decodes all three channels first, since SoftClip3 takes them together and
    // changes them in place. It expects the 0 and the 0.2 in the opposite order to
    // ProcessLUTSoftClip, and the limits are Dest's white levels.
    float r = GammaSRGBToLinear(src.PlaneR[i]), g = GammaSRGBToLinear(src.PlaneG[i]),
          b = GammaSRGBToLinear(src.PlaneB[i]);
    SoftClip3(r, g, b, 0, 0.2f, dest.WhiteR, dest.WhiteG, dest.WhiteB);
    ASSERT_EQ(dest.PlaneR[i], r) << i;
    ASSERT_EQ(dest.PlaneB[i], b) << i;
  }
}

TEST(LUTProcessing, LiftGammaGain) {
  T3DLut src, dest;
  // Eleven levels put the nodes on tenths, so a plane index reads directly as an input: index 2 is
  // 0.2 and index 9 is 0.9.
  MakeIdentity(src, 11);
  MakeIdentity(dest, 11);
  // The identity values return Src for every range.
  for (float low : {0.0f, 0.3f, 1.0f})
    for (float high : {0.0f, 0.6f, 1.0f}) {
      // With Low 0 or High 1 a fade has no width, and Low 1 with High 0 makes the two ranges
      // cross. None of the nine pairs may disturb identity values or produce NaN.
      ProcessLGG(src, dest, TLGGValues{}, 1, low, high);
      for (int i = 0; i < src.NumPoints; ++i) ASSERT_NEAR(dest.PlaneR[i], src.PlaneR[i], 1e-6) << low << high << i;
    }
  // Slope 2, power 1: at 0.2 below Low 0.4 the correction fades: 0.4 x 0.5 + 0.2 x 0.5 = 0.3;
  // at 0.9 above High 0.8 half of it: 0.5 x 1.8 + 0.5 x 0.9 = 1.35. Strength 0.5 halves.
  TLGGValues v;
  // Each channel tests one parameter alone: red the slope, green the power, blue the offset.
  v.Slope[0] = 2;
  v.Power[1] = 2;
  v.Offset[2] = -0.7f;
  ProcessLGG(src, dest, v, 1, 0.4f, 0.8f);
  EXPECT_FLOAT_EQ(dest.PlaneR[2], 0.3f);
  EXPECT_FLOAT_EQ(dest.PlaneR[5], 1.0f);
  EXPECT_FLOAT_EQ(dest.PlaneR[9], 1.35f);
  // Green index 5 is the input 0.5, between Low and High, so the full power applies: 0.5 squared
  // is 0.25.
  EXPECT_FLOAT_EQ(dest.PlaneG[11 * 5], 0.25f);
  // Blue index 5 gives 0.5 - 0.7 = -0.2, which is limited to 0.
  EXPECT_FLOAT_EQ(dest.PlaneB[121 * 5], 0.0f) << "a negative sum becomes 0 before the power";
  // Src and Dest may be the same LUT. Red 0.5 blends halfway towards its corrected 1.0, giving
  // 0.75. This call comes last because it overwrites Src.
  ProcessLGG(src, src, v, 0.5f, 0.4f, 0.8f);
  EXPECT_FLOAT_EQ(src.PlaneR[5], 0.75f) << "in place, half strength";
}

TEST(LUTProcessing, ShadowsMidtonesHighlights) {
  T3DLut src, dest;
  MakeIdentity(src, 5);
  MakeIdentity(dest, 5);
  TWheelOffsets w;
  w.Splits[0] = 0.25f, w.Splits[1] = 0.5f, w.Splits[2] = 0.75f;
  // A default TWheelOffsets carries no colour offset, so the splits alone must not move any value.
  ProcessSMHWheels(src, dest, w, 1);
  for (int i = 0; i < src.NumPoints; ++i) ASSERT_NEAR(dest.PlaneG[i], src.PlaneG[i], 1e-6);
  w.Wheels[1].G = 0.5f;   // midtones green
  w.Wheels[2].R = -1.0f;  // highlights red
  ProcessSMHWheels(src, dest, w, 1);
  // A wheel has its full effect, 0.2 times its setting, at its own split. Green index 2 is the
  // input 0.5, the midtone split: 0.5 + 0.2 x 0.5 = 0.6.
  EXPECT_FLOAT_EQ(dest.PlaneG[5 * 2], 0.6f);   // at the split 0.5: + 0.2 x 0.5
  EXPECT_FLOAT_EQ(dest.PlaneR[3], 0.55f);      // at 0.75: - 0.2
  EXPECT_NEAR(dest.PlaneR[4], 1.0f, 1e-3);     // the ends stay
  EXPECT_NEAR(dest.PlaneG[0], 0.0f, 1e-3);
  // Strength scales the offset, not the result: half of 0.1 is added to 0.5, giving 0.55.
  ProcessSMHWheels(src, dest, w, 0.5f);
  EXPECT_FLOAT_EQ(dest.PlaneG[5 * 2], 0.55f);
}

TEST(LUTProcessing, CustomModelConversions) {
  MessageCapture capture;
  // The conversions take no model argument but use the one selected here. It stays selected after
  // the test, so the last line sets the default again.
  SelectColorModel(gcmSXYe);
  T3DLut src, model, back;
  MakeIdentity(src, 9);
  src.ScaleAndOffset(0.9f, 0.05f);  // inside the model's gamut
  TColorModelPreferences prefs{};
  prefs.GammaKind = gkSRGB;
  prefs.Strength = 0.2f;
  MakeIdentity(model, 9);
  ConvertLutRGBToCustom(src, model, prefs);
  MakeIdentity(back, 9);
  ConvertLutCustomToRGB(model, back, prefs);
  // The sigmoid and its reverse invert each other closely, not exactly (their spread steps).
  for (int i = 0; i < src.NumPoints; i += 5) {
    ASSERT_NEAR(back.PlaneR[i], src.PlaneR[i], 1e-3) << i;
    ASSERT_NEAR(back.PlaneG[i], src.PlaneG[i], 1e-3) << i;
  }
  prefs.Strength = 0;
  // With strength 0 no sigmoid is applied, and the LUT must hold exactly what the single-colour
  // function returns: its first component in PlaneR and its third in PlaneB.
  ConvertLutRGBToCustom(src, model, prefs);
  float l, x, y;
  RGBtoSXYeSingle(src.PlaneR[200], src.PlaneG[200], src.PlaneB[200], l, x, y);
  EXPECT_EQ(model.PlaneR[200], l);
  EXPECT_EQ(model.PlaneB[200], y);
  EXPECT_TRUE(capture.Texts().empty());
  SelectColorModel(kDefaultGridColorModel);
}

TEST(LUTProcessing, ColourModelConversionBetweenKinds) {
  MessageCapture capture;
  T3DLut src, dest, back;
  MakeGraded(src, 9);
  TColorModelPreferences prefs{};
  prefs.GammaKind = gkSRGB;
  prefs.Strength = 3;
  // Three refused calls: no Src, no Dest, then 9 levels against 5. Each is reported and returns
  // before Dest's colour space is touched.
  ProcessColorModelConversion(nullptr, &dest, lcsLinearRGB, &prefs);
  ProcessColorModelConversion(&src, nullptr, lcsLinearRGB, &prefs);
  MakeIdentity(dest, 5);
  ProcessColorModelConversion(&src, &dest, lcsLinearRGB, &prefs);
  EXPECT_EQ(capture.Texts(), (Texts{"ProcessColorModelConversion error - Src=nil",
                                    "ProcessColorModelConversion error - Dest=nil",
                                    "ProcessColorModelConversion error - sizes differ"}));
  EXPECT_EQ(dest.ColorSpace, lcsProfileRGB);
  capture.Clear();
  // Own kind: a copy, which takes the preferences.
  MakeIdentity(dest, 9);
  ProcessColorModelConversion(&src, &dest, lcsProfileRGB, &prefs);
  EXPECT_EQ(dest.NumLevels, 9);
  EXPECT_EQ(dest.PlaneG[77], src.PlaneG[77]);
  EXPECT_EQ(dest.ColorModelPreferences.Strength, 3.0f);
  // ProfileRGB to LinearRGB and back with gamma kind 0.
  prefs.Strength = 0;
  // Besides converting the values, the call must update Dest's ColorSpace, because the later calls
  // read the source kind from that field.
  ProcessColorModelConversion(&src, &dest, lcsLinearRGB, &prefs);
  EXPECT_EQ(dest.ColorSpace, lcsLinearRGB);
  EXPECT_EQ(dest.PlaneB[77], GammaSRGBToLinear(src.PlaneB[77]));
  MakeIdentity(back, 9);
  ProcessColorModelConversion(&dest, &back, lcsProfileRGB, &prefs);
  EXPECT_EQ(back.ColorSpace, lcsProfileRGB);
  for (int i = 0; i < src.NumPoints; ++i) ASSERT_NEAR(back.PlaneR[i], src.PlaneR[i], 1e-5) << i;
  // Through the custom model and back in place; LinearRGB to Custom encodes first.
  ProcessColorModelConversion(&dest, &dest, lcsCustom, &prefs);
  EXPECT_EQ(dest.ColorSpace, lcsCustom);
  // In place, the source kind is the lcsCustom label left by the previous call. The check below
  // allows 2e-4 because the values have gone through the model and back.
  ProcessColorModelConversion(&dest, &dest, lcsLinearRGB, &prefs);
  EXPECT_EQ(dest.ColorSpace, lcsLinearRGB);
  for (int i = 0; i < src.NumPoints; i += 3)
    ASSERT_NEAR(dest.PlaneG[i], GammaSRGBToLinear(src.PlaneG[i]), 2e-4) << i;
  // No conversion from LAB; the preferences are still taken.
  dest.ColorSpace = lcsLAB;
  // Only the label of dest was changed to LAB, not its values. Remembering one node of back shows
  // that the unsupported pair writes no values, although the preferences are replaced.
  const float kept = back.PlaneR[10];
  prefs.Strength = 7;
  ProcessColorModelConversion(&dest, &back, lcsProfileRGB, &prefs);
  EXPECT_EQ(back.PlaneR[10], kept);
  EXPECT_EQ(back.ColorModelPreferences.Strength, 7.0f);
  // Without preferences Src's gamma kind serves (Linear: a copy) and Dest keeps its own.
  src.ColorModelPreferences.GammaKind = gkLinear;
  // The values are copied, yet the label still becomes LinearRGB. back keeps the gkSRGB it took
  // from the preferences of an earlier call.
  ProcessColorModelConversion(&src, &back, lcsLinearRGB, nullptr);
  EXPECT_EQ(back.ColorSpace, lcsLinearRGB);
  EXPECT_EQ(back.PlaneR[10], src.PlaneR[10]);
  EXPECT_EQ(back.ColorModelPreferences.GammaKind, gkSRGB);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(LUTProcessing, ImageConversions) {
  MessageCapture capture;
  TColorModelPreferences prefs{};
  prefs.GammaKind = gkSRGB;
  TImage32 src, dest, none;
  // Images are managed by hand: Init before any other use, Alloc for the pixels, Dispose at the
  // end. The image none is never allocated and stands for a missing Dest.
  src.Init(), dest.Init(), none.Init();
  ASSERT_TRUE(src.Alloc(4, 2));
  for (int i = 0; i < src.Size; ++i)
    src.Data[i] = {static_cast<uint8_t>(30 * i), static_cast<uint8_t>(255 - 20 * i), 128, static_cast<uint8_t>(i)};
  ProcessColorModelConversionImage32(src, none, lcsProfileRGB, lcsLinearRGB, prefs);
  ASSERT_TRUE(dest.Alloc(2, 2));
  ProcessColorModelConversionImage32(src, dest, lcsProfileRGB, lcsLinearRGB, prefs);
  EXPECT_EQ(capture.Texts(), (Texts{"ProcessColorModelConversionImage32 error - Dest=nil",
                                    "ProcessColorModelConversionImage32 error - sizes differ"}));
  // Dest needs the same width and height as Src before the conversion runs, so the 2 x 2 image is
  // resized first.
  dest.Realloc(4, 2);
  TImage32 want;
  want.Init();
  want.Alloc(4, 2);
  Image32ProfileGammaToLinear(src, want, gkSRGB);
  ProcessColorModelConversionImage32(src, dest, lcsProfileRGB, lcsLinearRGB, prefs);
  // The mask keeps the lower 24 bits of the packed pixel, so the top byte takes no part in the
  // comparison.
  for (int i = 0; i < src.Size; ++i) EXPECT_EQ(PixelToPacked(dest.Data[i]) & 0xFFFFFF, PixelToPacked(want.Data[i]) & 0xFFFFFF);
  // Equal source and target kinds make a plain copy, even for the custom kind, so no rounding from
  // a round trip may appear.
  ProcessColorModelConversionImage32(src, dest, lcsCustom, lcsCustom, prefs);
  EXPECT_TRUE(dest.IsEqual(src));

  // Float images: to the custom model and back.
  SelectColorModel(gcmHSPe);
  TImage128 f, g, h;
  f.Init(), g.Init(), h.Init();
  f.Alloc(3, 1), g.Alloc(3, 1), h.Alloc(3, 1);
  f.Data[0] = {0.1f, 0.5f, 0.9f, 1}, f.Data[1] = {0.7f, 0.2f, 0.3f, 0.5f}, f.Data[2] = {0.4f, 0.4f, 0.4f, 0};
  // The target gets an alpha that differs from the 0.5 of the same pixel in f. The check at the
  // end can then tell an untouched alpha from a copied one.
  h.Data[1].A = 0.25f;
  ProcessColorModelConversionImage128(f, g, lcsProfileRGB, lcsCustom, prefs);
  float l, x, y;
  // Pixel initialisers list blue first, so {0.7, 0.2, 0.3} is red 0.3, green 0.2, blue 0.7, and
  // the arguments appear reversed here.
  RGBToModel(0.3f, 0.2f, 0.7f, l, x, y);
  EXPECT_FLOAT_EQ(g.Data[1].R, l);
  ProcessColorModelConversionImage128(g, h, lcsCustom, lcsProfileRGB, prefs);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(h.Data[i].R, f.Data[i].R, 1e-4);
    EXPECT_NEAR(h.Data[i].B, f.Data[i].B, 1e-4);
  }
  EXPECT_EQ(h.Data[1].A, 0.25f) << "alpha untouched";
  SelectColorModel(kDefaultGridColorModel);
  src.Dispose(), dest.Dispose(), want.Dispose(), f.Dispose(), g.Dispose(), h.Dispose();
}

TEST(LUTProcessing, ArctangentContrast) {
  T3DLut src, dest;
  MakeIdentity(src, 101);
  src.PlaneR[1] = -0.5f, src.PlaneR[2] = 1.5f, src.PlaneR[3] = NAN;
  MakeIdentity(dest, 101);
  // Contrast 0 applies no curve but still limits the values: -0.5 becomes 0, 1.5 becomes 1 and NaN
  // becomes 0, while 0.5 passes unchanged.
  ProcessRGBContrast(src, dest, 0, 0.5f);
  EXPECT_EQ(dest.PlaneR[1], 0.0f);
  EXPECT_EQ(dest.PlaneR[2], 1.0f);
  EXPECT_EQ(dest.PlaneR[3], 0.0f);
  EXPECT_EQ(dest.PlaneR[50], src.PlaneR[50]);
  // Contrast 1, pivot 0.5: p = 0.3, k = 7; 0 and 1 stay, the curve is steepest at 0.3:
  // (atan(7 (x - 0.3)) + atan(2.1)) / (atan(4.9) + atan(2.1)).
  MakeIdentity(src, 101);
  ProcessRGBContrast(src, dest, 1, 0.5f);
  EXPECT_NEAR(dest.PlaneR[0], 0, 1e-6);
  EXPECT_NEAR(dest.PlaneR[100], 1, 1e-6);
  // At x = 0.3 the first arctangent is 0, which leaves 1.1264 / (1.3695 + 1.1264), about 0.451.
  EXPECT_NEAR(dest.PlaneR[30], std::atan(2.1) / (std::atan(4.9) + std::atan(2.1)), 1e-6);
  int steepest = 0;
  for (int i = 1; i < 100; ++i)
    if (dest.PlaneR[i + 1] - dest.PlaneR[i] > dest.PlaneR[steepest + 1] - dest.PlaneR[steepest]) steepest = i;
  // The curve is symmetric around node 30, so the steps 29 to 30 and 30 to 31 are equal apart from
  // rounding, and either may win.
  EXPECT_TRUE(steepest == 29 || steepest == 30) << steepest;
  // A negative contrast pushes values away from the curve: less contrast around the pivot.
  ProcessRGBContrast(src, dest, -0.5f, 0.5f);
  // On the identity these two steps together span 0.02, so a smaller difference means a flatter
  // curve.
  EXPECT_LT(dest.PlaneR[31] - dest.PlaneR[29], 0.02f);
}

TEST(LUTProcessing, MaskPrimitivesThroughCurves) {
  MessageCapture capture;
  T3DLut src, dest;
  MakeIdentity(src, 17);
  MakeIdentity(dest, 17);
  TEnvelopeDots diagonal, half, rising;
  diagonal.ResetDots(2);
  half.ResetFlat(16384, 2);  // y = 16384: a factor of 0.5
  rising.ResetDots(2);
  // The mask is computed from one channel and written to all three planes. A diagonal curve ends
  // at 32767 while 32768 stands for 1, hence the factor 32767 / 32768.
  ProcessLUTMaskApplyCurve(src, dest, diagonal);
  for (int i = 0; i < src.NumPoints; i += 11) {
    ASSERT_NEAR(dest.PlaneR[i], src.PlaneR[i] * 32767 / 32768, 1e-6) << i;
    ASSERT_EQ(dest.PlaneG[i], dest.PlaneR[i]);
    ASSERT_EQ(dest.PlaneB[i], dest.PlaneR[i]);
  }
  // A missing curve counts as the factor 1, so with none at all every plane of every node is 1 and
  // the sum is exactly 3.
  Process2DCurves(src, dest, nullptr, nullptr, nullptr);
  for (int i = 0; i < dest.NumPoints; ++i) ASSERT_EQ(dest.PlaneR[i] + dest.PlaneG[i] + dest.PlaneB[i], 3.0f);
  Process2DCurves(src, dest, &half, nullptr, &rising);
  // The node with red index 4, green 9 and blue 12. The factors are 0.5 from the flat curve, 1 for
  // the missing one and 12 / 16 from the rising one, together about 0.375.
  const int node = 4 + 17 * (9 + 17 * 12);
  EXPECT_NEAR(dest.PlaneG[node], 0.5f * (12 / 16.0f) * 32767 / 32768, 1e-6);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(LUTProcessing, FloatImageThroughALUTOfAnyKind) {
  MessageCapture capture;
  T3DLut lut, empty;
  MakeIdentity(lut, 9);
  TImage128 src, dest, small;
  src.Init(), dest.Init(), small.Init();
  src.Alloc(9, 1), dest.Alloc(9, 1), small.Alloc(2, 1);
  // Each channel is a multiple of 1/8 and so lies exactly on a node of the 9-level LUT, which
  // keeps interpolation error out of the comparison.
  for (int i = 0; i < 9; ++i) src.Data[i] = {Coordinate(8 - i, 9), Coordinate(i, 9), 0.5f, 0.25f};
  LUTProcessImage128InGammaProfile(lut, src, small, 1);
  LUTProcessImage128InGammaProfile(empty, src, dest, 1);
  EXPECT_EQ(capture.Texts(), (Texts{"Error LUTProcessImage128InGammaProfile - different image sizes!",
                                    "LUTProcessImage128InGammaProfile: LUT not initialized! Processing canceled!"}));
  // The identity values taken as linear light: the image comes out sRGB-encoded (on the nodes),
  // blended half with the source.
  lut.ColorSpace = lcsLinearRGB;
  lut.ColorModelPreferences.GammaKind = gkSRGB;
  // Green 0.5 encodes to about 0.735, and blending half of that with half of the source gives
  // about 0.618.
  LUTProcessImage128InGammaProfile(lut, src, dest, 0.5f);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(dest.Data[i].G, 0.5f * LinearToGammaSRGB(src.Data[i].G) + 0.5f * src.Data[i].G, 1e-5) << i;
    EXPECT_NEAR(dest.Data[i].B, 0.5f * LinearToGammaSRGB(src.Data[i].B) + 0.5f * src.Data[i].B, 1e-5) << i;
    EXPECT_EQ(dest.Data[i].A, 0.25f);
  }
  EXPECT_EQ(lut.ColorSpace, lcsLinearRGB) << "the LUT itself is not converted";
  src.Dispose(), dest.Dispose(), small.Dispose();
}

TEST(LUTProcessing, VariableDepthImageThroughALinearLUT) {
  MessageCapture capture;
  // The handler below is a plain function pointer, so its lambda cannot capture and needs a static
  // list. The list outlives the test, so it is cleared first for repeated runs.
  static std::vector<std::string> cautions;
  cautions.clear();
  const TErrorMessageDialogProc saved = ErrorMessageDialogProc;
  ErrorMessageDialogProc = [](const std::string&, const std::string& text) {
    cautions.push_back(text);
    return false;
  };
  T3DLut lut, converted;
  MakeGraded(lut, 17);
  lut.ColorSpace = lcsLinearRGB;
  lut.ColorModelPreferences.GammaKind = gkSRGB;
  MakeIdentity(converted, 17);
  // The reference is the same LUT converted to profile RGB beforehand. The InProfile call must
  // match it pixel for pixel and raise no caution.
  ProcessColorModelConversion(&lut, &converted, lcsProfileRGB, &lut.ColorModelPreferences);
  TImageVBPP image;
  image.Image64.Init();
  image.Image64.Alloc(16, 4);
  // 4000 * i goes beyond 16 bits from i = 17 on, and the cast wraps it: 68000 becomes 2464. That
  // channel sweeps its range several times, while the second one falls steadily.
  for (int i = 0; i < image.Image64.Size; ++i)
    image.Image64.Data[i] = {static_cast<uint16_t>(4000 * i), static_cast<uint16_t>(65535 - 1000 * i), 30000, 65535};
  TImage32 viaProfile, direct;
  viaProfile.Init(), direct.Init();
  viaProfile.Alloc(16, 4), direct.Alloc(16, 4);
  lut.ProcessImageVBPPInProfile(image, viaProfile, false, false);
  converted.ProcessImageVBPP(image, direct, false, false);
  EXPECT_TRUE(viaProfile.IsEqual(direct));
  EXPECT_TRUE(cautions.empty());
  // Using the linear LUT directly on gamma-encoded pixels is what raises the caution, and it must
  // appear once for the whole image.
  lut.ProcessImage64(image.Image64, image.Image64, false);
  ASSERT_EQ(cautions.size(), 1u);
  EXPECT_EQ(cautions[0].rfind("T3DLut.ProcessImage64 caution: LUT Colorspace = LinearRGB", 0), 0u) << cautions[0];
  // The handler is process-wide, so the saved one returns before later tests can reach this
  // lambda.
  ErrorMessageDialogProc = saved;
  ResetErrorMessageSuppression();
  image.Image64.Dispose(), viaProfile.Dispose(), direct.Dispose();
}

// --- OpenColorIO bakes the same slope/offset/power ---

class LUTProcessingOCIO : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp before dir_ is set. The process id in the directory name keeps test
    // processes running at the same time apart.
    if (std::system("command -v ociobakelut >/dev/null 2>&1") != 0) GTEST_SKIP() << "ociobakelut missing";
    dir_ = std::filesystem::temp_directory_path() / ("chromlet_lutproc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown also runs after a skip. An empty dir_ then means that no directory was created and
    // none has to be removed.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(LUTProcessingOCIO, SlopeOffsetPowerAgreesWithOpenColorIO) {
  // The same nine numbers stand as text in both commands below, so a change here has to be made
  // there too.
  const float slope[3] = {1.2f, 0.9f, 1.1f}, offset[3] = {-0.05f, 0.02f, 0.1f}, power[3] = {1.3f, 0.8f, 1.0f};
  const std::string cmd = "ociobakelut --slope 1.2 0.9 1.1 --offset -0.05 0.02 0.1 --power 1.3 0.8 1.0"
                          " --format iridas_cube --cubesize 33 '" + Path("cdl.cube") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  T3DLut ocio;
  ASSERT_TRUE(ocio.LoadFromCubeFile(UTF8ToWide(Path("cdl.cube")), true, false, nullptr));
  ASSERT_EQ(ocio.NumLevels, 33);
  TLGGValues v;
  for (int c = 0; c < 3; ++c) v.Slope[c] = slope[c], v.Offset[c] = offset[c], v.Power[c] = power[c];

  T3DLut ours;
  MakeIdentity(ours, 33);
  // Low 0 and High 1 switch off the fades at both ends, and strength 1 applies the full
  // correction, leaving the bare slope, offset and power that the tool computes.
  ProcessLGG(ours, ours, v, 1, 0, 1);
  const float* mine[3] = {ours.PlaneR, ours.PlaneG, ours.PlaneB};
  const float* theirs[3] = {ocio.PlaneR, ocio.PlaneG, ocio.PlaneB};
  int compared = 0;
  for (int i = 0; i < ours.NumPoints; ++i) {
    const int index[3] = {i % 33, i / 33 % 33, i / 1089};
    for (int c = 0; c < 3; ++c) {
      // The value before the power decides whether a channel is comparable. Red index 0 gives
      // -0.05 and index 29 gives 1.0375, so both are skipped.
      const float linear = Coordinate(index[c], 33) * slope[c] + offset[c];
      if (linear < 0 || linear > 1) continue;  // OpenColorIO clamps there, we do not
      ASSERT_NEAR(mine[c][i], theirs[c][i], 2e-6) << "node " << i << " channel " << c;
      ++compared;
    }
  }
  // Three channels of 35937 nodes make 107811 values. The bound proves that the skips above did
  // not leave the comparison nearly empty.
  EXPECT_GT(compared, 80000);

  // The curve points lie on the same transfer: OpenColorIO's 1D bake of 16385 entries has an
  // entry at every point input x (entry x of 0..16384).
  const std::string cmd1D = "ociobakelut --slope 1.2 0.9 1.1 --offset -0.05 0.02 0.1 --power 1.3 0.8 1.0"
                            " --format resolve_cube --cubesize 16385 '" + Path("cdl1d.cube") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd1D.c_str()), 0) << cmd1D;
  T1DLut curve;
  ASSERT_TRUE(curve.LoadFromCUBE(UTF8ToWide(Path("cdl1d.cube")), true));
  ASSERT_EQ(curve.NumLevels, 16385);
  const float* transfer[3] = {curve.PlaneR, curve.PlaneG, curve.PlaneB};
  TEnvelopeDots curves[3];
  SOPToCurves(v, curves[0], curves[1], curves[2]);
  for (int c = 0; c < 3; ++c) {
    ASSERT_EQ(curves[c].Count, 6);
    for (int k = 0; k < curves[c].Count; ++k) {
      // A point's X serves directly as an index into the 16385-entry bake, so it has to lie within
      // 0..16384.
      const int32_t x = curves[c].Dots[k].X;
      ASSERT_TRUE(x >= 0 && x <= 16384);
      if (x * slope[c] / 16384 + offset[c] < 0) {
        EXPECT_EQ(curves[c].Dots[k].Y, 0);
        continue;
      }
      // The curve model keeps points at 32767 at most.
      const double want = std::min<double>(transfer[c][x], 32767.0 / 32768);
      // Y is a whole number, so it may be off by half a unit of 1/32768. The additional 2e-6
      // covers float and file precision.
      EXPECT_NEAR(curves[c].Dots[k].Y / 32768.0, want, 0.5 / 32768 + 2e-6) << "channel " << c << " point " << k;
    }
  }
}

}  // namespace
}  // namespace chromlet
