// Mask LUTs: the generators, ApplyMask, the mask into an image's alpha and the editing of the
// painted hue/saturation/lightness mask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "core/ImagesColorModels.h"
#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;
using testing::MessageCapture;

// Checks, on small LUTs with known node values, what the mask operations write into nodes and
// image pixels. A typical test fills nodes through SetNodes, Fill or MakeIdentity, runs one
// operation and reads single nodes back through Index, whose red or hue index runs fastest.
// Generators overwrite a LUT's colours with mask values, so tests refill or copy the LUT before
// the next one. Masks then feed ApplyMask, which blends two LUTs, and the ProcessMaskAlpha family,
// which scales an image's alpha. Refusals are checked through captured message texts together with
// sentinel values that must survive.
int64_t Index(const T3DLut& lut, int r, int g, int b) {
  return r + int64_t(lut.NumLevelsRH) * (g + int64_t(lut.NumLevelsGS) * b);
}

// One node's output colour, or a key colour; values may lie outside 0..1 or be NaN.
struct Rgb {
  float r, g, b;
};

// A 2-level LUT whose eight nodes hold the given outputs (the rest black).
void SetNodes(T3DLut& lut, const std::vector<Rgb>& nodes) {
  // Tests call this repeatedly on one LUT, so the old arrays go first and unlisted nodes cannot
  // keep an earlier mask. A failing ASSERT_TRUE leaves this helper but not the calling test, and
  // it needs the void return type.
  lut.FreeArrays();
  ASSERT_TRUE(lut.SetSize(2));
  // List order is storage order, red fastest: entry 1 is grid position (1, 0, 0), entry 2 is (0,
  // 1, 0) and entry 4 is (0, 0, 1). At most eight entries fit.
  for (size_t i = 0; i < nodes.size(); ++i) {
    lut.PlaneR[i] = nodes[i].r;
    lut.PlaneG[i] = nodes[i].g;
    lut.PlaneB[i] = nodes[i].b;
  }
}

// With one value in all three colour planes, an interpolated lookup gives v whatever colour is
// looked up, so tests can fix the mask value without regard to pixels or nodes. The weight plane
// is not touched.
void Fill(T3DLut& lut, float v) {
  for (float* p : {lut.PlaneR, lut.PlaneG, lut.PlaneB}) std::fill(p, p + lut.NodeCount(), v);
}

// The colour under test is the output of node 0, whose grid position is black. The expected values
// therefore show that generators work on node outputs and not on grid positions.
TEST(T3DLutMasks, GeneratorValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; channel
    // and ink numbers are fixed inside them.
    void (*generate)(T3DLut&);
    Rgb node;
    float value;
  };
  // Cyan of (0.2, 0.4, 0.8) is (0.8 - 0.2) / (0.8 + 0.000001); the small addend also makes black
  // give 0 instead of 0 / 0. Key is 1 - 0.8 = 0.2. Red 2 has luminance sqrt(0.241 × 2²) =
  // sqrt(0.964). Hue is moved by a sixth from the usual scale, so red is 1/6 and not 0, and green
  // is 1/2 and not 1/3.
  const Case cases[] = {
      {"red channel", [](T3DLut& l) { MaskFromChannel(l, 0); }, {1.5f, 0.2f, 0.1f}, 1.5f},  // no limit
      {"blue channel", [](T3DLut& l) { MaskFromChannel(l, 2); }, {1.5f, 0.2f, -0.1f}, -0.1f},
      {"cyan", [](T3DLut& l) { MaskFromCMYK(l, 0); }, {0.2f, 0.4f, 0.8f}, 0.6f / 0.800001f},
      {"magenta", [](T3DLut& l) { MaskFromCMYK(l, 1); }, {0.2f, 0.4f, 0.8f}, 0.4f / 0.800001f},
      {"yellow", [](T3DLut& l) { MaskFromCMYK(l, 2); }, {0.2f, 0.4f, 0.8f}, 0.0f},
      {"key", [](T3DLut& l) { MaskFromCMYK(l, 3); }, {0.2f, 0.4f, 0.8f}, 0.2f},
      {"cyan of black", [](T3DLut& l) { MaskFromCMYK(l, 0); }, {0, 0, 0}, 0.0f},
      {"cyan limited at 1", [](T3DLut& l) { MaskFromCMYK(l, 0); }, {-0.5f, 0, 0}, 1.0f},
      {"key at most 1", [](T3DLut& l) { MaskFromCMYK(l, 3); }, {-0.5f, -0.2f, -0.1f}, 1.0f},
      {"white", MaskFromMinChannel, {0.7f, 0.3f, 0.9f}, 0.3f},
      {"luminance of white", MaskFromLuminance, {1, 1, 1}, 1.0f},
      {"luminance unlimited", MaskFromLuminance, {2, 0, 0}, std::sqrt(0.964f)},
      {"hue of red", MaskFromHue, {1, 0, 0}, 1.0f / 6},
      {"hue of green", MaskFromHue, {0, 1, 0}, 0.5f},
      {"saturation of black", MaskFromSaturation, {0, 0, 0}, 0.0f},
      {"saturation of white", MaskFromSaturation, {1, 1, 1}, 0.0f},
      {"saturation of pink", MaskFromSaturation, {1, 0.5f, 0.5f}, 0.8f},
      {"saturation of dark red", MaskFromSaturation, {0.5f, 0, 0}, 1.0f},
      {"warmth of red", MaskFromWarmth, {1, 0, 0}, 1.0f},
      {"warmth of blue", MaskFromWarmth, {0, 0, 1}, 0.0f},
      {"warmth of grey", MaskFromWarmth, {0.5f, 0.5f, 0.5f}, 0.5f},
      {"warmth of orange", MaskFromWarmth, {1, 0.5f, 0}, 1.0f},  // 1.15 limited
      {"warmth of pale red", MaskFromWarmth, {1, 0.8f, 0.6f}, 0.9f},
      {"warmth of NaN", MaskFromWarmth, {nan, 0.5f, 0.5f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T3DLut lut;
    SetNodes(lut, {c.node});
    c.generate(lut);
    // A NaN result would fail this comparison, so the NaN case really demands the number 0.
    EXPECT_NEAR(lut.PlaneR[0], c.value, 2e-6f);
    // The three planes must match exactly: a mask is a grey LUT, and its value can be read from
    // whichever plane is handy.
    EXPECT_EQ(lut.PlaneG[0], lut.PlaneR[0]);
    EXPECT_EQ(lut.PlaneB[0], lut.PlaneR[0]);
  }
}

// Distances are taken from each node's output to a key colour and scaled so that they can be read
// as a mask between 0 and 1.
TEST(T3DLutMasks, KeyColourDistances) {
  const Rgb key{0.9f, 0.5f, 0.2f};
  T3DLut lut;
  // Node numbers used below: 0 is the key itself, 1 black, 2 white, 3 mid grey, and 4 the key with
  // red and blue swapped.
  SetNodes(lut, {key, {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.5f, 0.9f}});
  T3DLut m;
  auto run = [&](void (*f)(T3DLut&, float, float, float), Rgb k) {
    // The generators work in place, so each run starts from a fresh copy; otherwise it would
    // measure the previous mask.
    m.CopyFrom(&lut);
    f(m, k.r, k.g, k.b);
  };
  run(MaskFromRGBDistance, {0, 0, 0});
  EXPECT_EQ(m.PlaneR[2], 1.0f);  // sqrt(3) / 1.732 limited
  EXPECT_FLOAT_EQ(m.PlaneR[3], std::sqrt(0.75f) / 1.732f);
  run(MaskFromLabDistance, {1, 1, 1});
  EXPECT_NEAR(m.PlaneR[1], 1.0f, 1e-4f);  // black to white: ΔL* = 100
  EXPECT_NEAR(m.PlaneR[2], 0.0f, 1e-6f);
  run(MaskFromLabABDistance, {1, 1, 1});
  EXPECT_NEAR(m.PlaneR[1], 0.0f, 1e-4f);  // greys share a*, b*
  float l, a1, b1, a2, b2;
  // Both calls write L* into l and neither result is compared, since this distance uses a* and b*
  // alone.
  RGBtoLABSingle(key.r, key.g, key.b, l, a1, b1);
  RGBtoLABSingle(0.2f, 0.5f, 0.9f, l, a2, b2);
  run(MaskFromLabABDistance, key);
  EXPECT_NEAR(m.PlaneR[0], 0.0f, 1e-6f);
  // A distance of 100 in the a*, b* plane already gives the full mask value; larger ones are cut
  // to 1.
  EXPECT_NEAR(m.PlaneR[4], std::min(1.0f, std::hypot(a1 - a2, b1 - b2) / 100), 1e-5f);
  run(MaskFromHSPeABDistance, key);
  EXPECT_NEAR(m.PlaneR[0], 0.0f, 1e-6f);
  EXPECT_GT(m.PlaneR[4], m.PlaneR[3]);  // the opposite hue lies farther than grey

  // Along and across the key colour's HSPe direction.
  float kl, kx, ky;
  RGBtoHSPeXYSingle(key.r, key.g, key.b, kl, kx, ky);
  run(MaskFromHSPSaturation, key);
  // The signed component along the key's direction is mapped from -100..100 to 0..1, so 0 becomes
  // 0.5. The key lies exactly on its own direction, which makes its component its full length
  // hypot(kx, ky).
  EXPECT_NEAR(m.PlaneR[0], std::min(1.0f, (std::hypot(kx, ky) + 100) / 200), 1e-5f);
  EXPECT_NEAR(m.PlaneR[3], 0.5f, 1e-5f);  // grey: no component
  run(MaskFromHSPPhase, key);
  // The key has no component across its own direction, hence the middle value.
  EXPECT_NEAR(m.PlaneR[0], 0.5f, 1e-5f);
  // A grey key measures along y and across along x.
  float gx, gy;
  // These are the coordinates of node 4. A grey key has no direction of its own to project on, so
  // the expected values use them directly.
  RGBtoHSPeXYSingle(0.2f, 0.5f, 0.9f, l, gx, gy);
  run(MaskFromHSPSaturation, {0.5f, 0.5f, 0.5f});
  EXPECT_NEAR(m.PlaneR[4], std::clamp((gy + 100) / 200, 0.0f, 1.0f), 1e-5f);
  run(MaskFromHSPPhase, {0.5f, 0.5f, 0.5f});
  EXPECT_NEAR(m.PlaneR[4], std::clamp((gx + 100) / 200, 0.0f, 1.0f), 1e-5f);
}

TEST(T3DLutMasks, CoordinateMasksAndPaintedMask) {
  T3DLut lut;
  SetNodes(lut, {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, {1, 0, 0}});
  MaskFromHSP(lut);
  EXPECT_NEAR(lut.PlaneG[0], 0.0f, 1e-6f);      // grey: no saturation
  EXPECT_NEAR(lut.PlaneB[0], 0.53389f, 1e-4f);  // L* of sRGB 0.5, / 100
  EXPECT_NEAR(lut.PlaneB[1], 1.0f, 1e-4f);
  EXPECT_NEAR(lut.PlaneR[2], 1.0f / 6, 1e-6f);
  // MaskFromHSP replaced the colours with coordinates, so the same nodes are set again. Both
  // conversions put hue in R, saturation or chroma in G and lightness in B.
  SetNodes(lut, {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, {1, 0, 0}});
  MaskFromLCH(lut);
  EXPECT_NEAR(lut.PlaneB[1], 1.0f, 1e-4f);
  EXPECT_NEAR(lut.PlaneG[1], 0.0f, 1e-4f);
  EXPECT_NEAR(lut.PlaneG[2], 104.55f / 128, 2e-3f);  // chroma of sRGB red
  EXPECT_NEAR(lut.PlaneR[2], 40.0f / 360, 3e-3f);    // its hue angle

  // The painted mask (hue × saturation × lightness, wrapping) holds its saturation coordinate.
  T3DLut painted;
  ASSERT_TRUE(painted.SetSize3(6, 3, 4));
  // g / 2 gives 0, 0.5 and 1 on the three saturation rows and does not depend on hue or lightness.
  // A lookup therefore returns the saturation of the colour: (0.75, 0.25, 0.25) has HSL saturation
  // 0.5 and lands on the middle row.
  for (int b = 0; b < 4; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 6; ++r) painted.PlaneR[Index(painted, r, g, b)] = g / 2.0f;
  SetNodes(lut, {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0.75f, 0.25f, 0.25f}});
  MaskFrom3DHSL(lut, painted);
  EXPECT_NEAR(lut.PlaneR[0], 0.0f, 1e-6f);
  EXPECT_NEAR(lut.PlaneG[1], 1.0f, 1e-6f);
  EXPECT_NEAR(lut.PlaneB[2], 0.5f, 1e-6f);

  // Cubic generators leave a LUT without a cubic size alone; the any-shape ones do not.
  T3DLut grid;
  ASSERT_TRUE(grid.SetSize3(3, 2, 2));
  // Red and green differ at node 1, so a generator that ran would show in the green plane: it
  // keeps 0.5 after the two cubic ones and takes red's 0.25 from MaskFromChannel.
  grid.PlaneR[1] = 0.25f, grid.PlaneG[1] = 0.5f;
  MaskFromHue(grid);
  MaskFromCMYK(grid, 0);
  EXPECT_EQ(grid.PlaneG[1], 0.5f);
  MaskFromChannel(grid, 0);
  EXPECT_EQ(grid.PlaneG[1], 0.25f);
}

TEST(T3DLutMasks, DifferenceMasks) {
  T3DLut a, b, mask;
  SetNodes(a, {{0.5f, 0.5f, 0.5f}, {0.05f, 0.05f, 0.05f}, {1.5f, 1.5f, 1.5f}, {0.3f, 0.3f, 0.3f}});
  SetNodes(b, {{0.6f, 0.5f, 0.5f}, {0.15f, 0.05f, 0.05f}, {1.6f, 1.5f, 1.5f}, {0.6f, 0.6f, 0.6f}});
  ASSERT_TRUE(mask.SetSize(2));
  mask.ExtractDifference(&a, &b);
  // One channel differs by 0.1, so the rms is sqrt(0.01 / 3) = 0.0577, and 0.0577 / 0.5001 =
  // 0.1154. The quotient is not limited to 1: node 2 divides by 0.0001 alone and reaches about
  // 577, which is why its tolerance is 1.
  EXPECT_NEAR(mask.PlaneR[0], 0.115447f, 1e-5f);  // rms 0.0577 over room 0.5 + 0.0001
  EXPECT_NEAR(mask.PlaneG[1], 0.384644f, 1e-5f);  // near black the room is 0.15
  // Beyond white the room would be negative; it counts as none.
  EXPECT_NEAR(mask.PlaneB[2], std::sqrt(0.01f / 3) / 0.0001f, 1.0f);
  EXPECT_EQ(mask.PlaneR[4], 0.0f);
  mask.ExtractDifferenceSXYe(&a, &b);
  EXPECT_NEAR(mask.PlaneR[3], 0.0f, 1e-3f);  // lightness alone is ignored
  EXPECT_GT(mask.PlaneR[0], 0.05f);
  EXPECT_EQ(mask.PlaneR[4], 0.0f);

  MessageCapture capture;
  T3DLut bigger;
  MakeIdentity(bigger, 3);
  // A sentinel: the three refused calls below must leave it. A null operand is refused silently,
  // while differing sizes are reported, with the same text from both methods.
  mask.PlaneR[0] = 0.75f;
  mask.ExtractDifference(&a, nullptr);
  EXPECT_TRUE(capture.Texts().empty());
  mask.ExtractDifference(&a, &bigger);
  mask.ExtractDifferenceSXYe(&bigger, &b);
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>(2, "T3DLut.ExtractDifference error - lut sizes differ"));
  EXPECT_EQ(mask.PlaneR[0], 0.75f);
}

TEST(T3DLutMasks, ApplyMaskMethods) {
  // Src = the identity moved by +0.1 (or +0.5); no Base, so o is the node's own grid colour.
  struct Case {
    const char* name;
    int method;
    float mask, shift, expectedShift;
  };
  // Fade moves o by mask × shift. Limit caps the rms of the move at the squared mask: 0.5² = 0.25
  // cuts a shift of 0.5 to 0.25. Fit is no plain fade: with a shift of 0.1, mask 0.9 gives 0.09
  // but mask 0.5 only 0.01.
  const Case cases[] = {
      {"fade 0 gives o", 0, 0.0f, 0.1f, 0.0f},
      {"fade 1 gives s", 0, 1.0f, 0.1f, 0.1f},
      {"fade half", 0, 0.5f, 0.1f, 0.05f},
      {"limit 1 passes rms up to 1", 1, 1.0f, 0.5f, 0.5f},
      {"limit cuts to m squared", 1, 0.5f, 0.5f, 0.25f},
      {"limit 0 keeps o", 1, 0.0f, 0.1f, 0.0f},
      {"fit 1 gives s", 2, 1.0f, 0.1f, 0.1f},
      {"fit 0 gives o", 2, 0.0f, 0.1f, 0.0f},
      {"fit within twice the room", 2, 0.5f, 0.1f, 0.01f},
      {"fit beyond twice the room", 2, 0.9f, 0.1f, 0.09f},
      {"fit near no mask", 2, 0.02f, 0.1f, 0.0010308f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T3DLut src, mask, dest;
    MakeIdentity(src, 5);
    for (float* p : {src.PlaneR, src.PlaneG, src.PlaneB})
      for (int i = 0; i < src.NumPoints; ++i) p[i] += c.shift;
    // Set to something other than the identity's own colour space, so that the check on dest
    // proves it was taken from the source.
    src.ColorSpace = lcsLinearRGB;
    // The mask has 2 levels and the source 5; the mask is looked up, so the grids need not match.
    ASSERT_TRUE(mask.SetSize(2));
    Fill(mask, c.mask);
    dest.ApplyMask(src, mask, c.method, nullptr);  // dest starts empty: takes src's size
    ASSERT_EQ(dest.NumLevels, 5);
    EXPECT_EQ(dest.ColorSpace, lcsLinearRGB);
    const int64_t i = Index(dest, 1, 2, 1);  // (0.25, 0.5, 0.25), room for +0.5 below 1
    EXPECT_NEAR(dest.PlaneR[i], 0.25f + c.expectedShift, 2e-6f);
    EXPECT_NEAR(dest.PlaneG[i], 0.5f + c.expectedShift, 2e-6f);
    // Results are limited to 0..1.
    EXPECT_LE(dest.PlaneR[Index(dest, 4, 4, 4)], 1.0f);
  }
}

TEST(T3DLutMasks, ApplyMaskInPlaceWithBaseAndUnknownMethod) {
  T3DLut processed, base, mask;
  MakeIdentity(processed, 3);
  // Base has 9 levels against 3 and halved reds, so its values can be told from the grid colours
  // and must be looked up at each node's position.
  MakeIdentity(base, 9);
  for (int i = 0; i < base.NumPoints; ++i) base.PlaneR[i] = 0.5f * base.PlaneR[i];
  base.ColorSpace = lcsLAB;
  ASSERT_TRUE(mask.SetSize(2));
  Fill(mask, 0.0f);
  for (int i = 0; i < processed.NumPoints; ++i) processed.PlaneB[i] = 0.9f;
  MessageCapture capture;
  // Source and destination are the same object. Differing colour spaces are reported, but the
  // blend still runs and the source's colour space stays.
  processed.ApplyMask(processed, mask, 0, &base);  // mask 0: all of Base, looked up
  const std::string text = "T3DLut.ApplyMask error - Source and Original color models differ: Src=" +
                           GetLutColorSpaceName(lcsProfileRGB) + " Original=" + GetLutColorSpaceName(lcsLAB);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{text});
  EXPECT_EQ(processed.ColorSpace, lcsProfileRGB);
  // Node (2, 1, 0) stands at red 1, where Base holds 0.5. In the next check blue is 1 from Base,
  // and not the 0.9 written into the source.
  EXPECT_NEAR(processed.PlaneR[Index(processed, 2, 1, 0)], 0.5f, 1e-6f);
  EXPECT_NEAR(processed.PlaneB[Index(processed, 2, 1, 2)], 1.0f, 1e-6f);

  T3DLut keep;
  keep.CopyFrom(&processed);
  processed.ApplyMask(base, mask, 3, nullptr);  // unknown method: nodes unchanged
  EXPECT_EQ(processed.NumLevels, 9);            // but the size follows the source
  // In place, the size stays as well, so an unknown method leaves the earlier result readable at
  // the same node.
  keep.ApplyMask(keep, mask, 7, nullptr);
  EXPECT_NEAR(keep.PlaneR[Index(keep, 2, 1, 0)], 0.5f, 1e-6f);
}

// A 2 × 2 image with the given alphas and colours.
void MakeImage(TImage32& image, std::vector<TBGRAPixel32> pixels) {
  // Init precedes Alloc for each image here. The caller releases the pixels with Dispose, and the
  // list may hold at most the four pixels allocated.
  image.Init();
  ASSERT_TRUE(image.Alloc(2, 2));
  std::copy(pixels.begin(), pixels.end(), image.Data);
}

TEST(T3DLutMasks, MaskIntoAlpha) {
  T3DLut mask;
  MakeIdentity(mask, 3);  // mask value = the qualifier's red
  TImage32 qualifier, source, dest;
  // Pixels are listed as B, G, R, A, so the masks are 1, 128/255 and 0. Alpha 9 on the second
  // pixel has no influence on the result; alpha 0 on the last clears the whole output pixel,
  // colour included.
  MakeImage(qualifier, {{0, 0, 255, 255}, {0, 0, 128, 9}, {0, 0, 0, 255}, {50, 60, 70, 0}});
  MakeImage(source, {{10, 20, 30, 255}, {40, 50, 60, 253}, {1, 2, 3, 200}, {4, 5, 6, 7}});
  // Margins are set on the source alone, to show below that dest takes them from there and not
  // from the qualifier.
  source.MarginLeft = 3, source.MarginBottom = 4;
  MakeImage(dest, {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}});
  mask.ProcessMaskAlpha(qualifier, source, dest);
  auto expectPixel = [](TBGRAPixel32 p, TBGRAPixel32 e) {
    EXPECT_EQ(PixelToPacked(p), PixelToPacked(e))
        << int(p.B) << "," << int(p.G) << "," << int(p.R) << "," << int(p.A);
  };
  expectPixel(dest.Data[0], {10, 20, 30, 255});
  expectPixel(dest.Data[1], {40, 50, 60, 127});  // 253 × 128/255 = 126.99
  expectPixel(dest.Data[2], {1, 2, 3, 0});
  expectPixel(dest.Data[3], {0, 0, 0, 0});  // transparent qualifier
  EXPECT_EQ(dest.MarginLeft, 3);
  EXPECT_EQ(dest.MarginBottom, 4);

  // Masks above 1 (channel and luminance masks are not limited) stop at 255; below 0 at 0.
  Fill(mask, 2.0f);
  // The third source pixel has alpha 200, so mask 2 would give 400 and mask -1 would give -200
  // before limiting.
  mask.ProcessMaskAlpha(qualifier, source, dest);
  EXPECT_EQ(dest.Data[2].A, 255);
  Fill(mask, -1.0f);
  mask.ProcessMaskAlpha(qualifier, source, dest);
  EXPECT_EQ(dest.Data[2].A, 0);

  // The 16-bit qualifier, and the inverted mask; ties round to even (255 × 0.5 = 127.5).
  TImage64 q64;
  q64.Init();
  ASSERT_TRUE(q64.Alloc(2, 2));
  // Qualifier alpha 1 of 65535 is the smallest that is not transparent, and the pixel is still
  // processed. Its colour does not matter, as the mask LUT is constant.
  q64.Data[0] = {32768, 0, 0, 1};
  q64.Data[1] = {0, 0, 0, 65535};
  q64.Data[2] = {65535, 0, 0, 65535};
  q64.Data[3] = {65535, 65535, 65535, 0};
  T3DLut half;
  ASSERT_TRUE(half.SetSize(2));
  Fill(half, 0.5f);
  half.ProcessMaskAlpha64(q64, source, dest);
  EXPECT_EQ(dest.Data[0].A, 128);
  EXPECT_EQ(dest.Data[1].A, 126);  // 126.5
  EXPECT_EQ(PixelToPacked(dest.Data[3]), 0u);
  Fill(half, 0.25f);
  // Alpha is scaled by 1 - mask: 255 × 0.75 = 191.25 gives 191 and 200 × 0.75 gives 150. With mask
  // 3 the factor is -2, which ends at 0.
  half.ProcessMaskAlphaInverted64(q64, source, dest);
  EXPECT_EQ(dest.Data[0].A, 191);  // 255 × 0.75
  EXPECT_EQ(dest.Data[2].A, 150);
  Fill(half, 3.0f);
  half.ProcessMaskAlphaInverted64(q64, source, dest);
  EXPECT_EQ(dest.Data[0].A, 0);
  for (TImage32* image : {&qualifier, &source, &dest}) image->Dispose();
  q64.Dispose();
}

// Each entry point must refuse a missing qualifier, a missing LUT, a missing destination and
// differing sizes, with one message and no pixel written.
TEST(T3DLutMasks, MaskIntoAlphaRefusals) {
  T3DLut mask, empty;
  MakeIdentity(mask, 2);
  TImage32 q, s, d, d3, none;
  // Initialised but not allocated, so its Data stays null; this is the missing image of the cases.
  none.Init();
  MakeImage(q, {{}, {}, {}, {}});
  MakeImage(s, {{1, 1, 1, 1}, {}, {}, {}});
  MakeImage(d, {{7, 7, 7, 7}, {}, {}, {}});
  d3.Init();
  ASSERT_TRUE(d3.Alloc(4, 1));  // the same pixel count, another shape
  // The value 7 marks destination pixels that must survive. With 4 × 1 against 2 × 2, comparing
  // pixel counts alone would let this image through.
  d3.Data[0] = {7, 7, 7, 7};
  TImage32 wide;
  wide.Init();
  ASSERT_TRUE(wide.Alloc(3, 2));
  TImage64 q64, none64, wide64;
  q64.Init(), none64.Init(), wide64.Init();
  ASSERT_TRUE(q64.Alloc(2, 2));
  ASSERT_TRUE(wide64.Alloc(3, 2));
  struct Case {
    const char* name;
    // std::function is needed because the lambdas capture the images and LUTs by reference; they
    // have to run before the Dispose calls at the end.
    std::function<void()> run;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"8 no qualifier", [&] { mask.ProcessMaskAlpha(none, s, d); },
       "T3DLut.ProcessMaskAlphaInverted error: QualifierImg.Data=nil"},
      {"8 qualifier size", [&] { mask.ProcessMaskAlpha(wide, s, d); },
       "T3DLut.ProcessMaskAlphaInverted error: Sizes differ, 3 and 2"},
      {"8 no LUT", [&] { empty.ProcessMaskAlpha(q, s, d); },
       "T3DLUT.ProcessMaskAlpha: LUT not initialized! Processing canceled!"},
      {"8 no dest", [&] { mask.ProcessMaskAlpha(q, s, none); },
       "T3DLUT.ProcessMaskAlpha: Image not initialized! Processing canceled!"},
      {"8 dest shape", [&] { mask.ProcessMaskAlpha(q, s, d3); },
       "T3DLut.ProcessMaskAlphaInverted error: Sizes differ, 4 and 2"},
      {"8 dest smaller", [&] { mask.ProcessMaskAlpha(wide, wide, d); },
       "T3DLut.ProcessMaskAlphaInverted error: Sizes differ, 2 and 3"},
      {"64 no qualifier", [&] { mask.ProcessMaskAlpha64(none64, s, d); },
       "T3DLut.ProcessMaskAlpha64 error: QualifierImg.Data=nil"},
      {"64 qualifier size", [&] { mask.ProcessMaskAlpha64(wide64, s, d); },
       "T3DLut.ProcessMaskAlpha64 error: Sizes differ, 3x2 and 2x2"},
      {"64 no LUT", [&] { empty.ProcessMaskAlpha64(q64, s, d); },
       "T3DLUT.ProcessMaskAlpha64: LUT not initialized! Processing canceled!"},
      {"64 no dest", [&] { mask.ProcessMaskAlpha64(q64, s, none); },
       "T3DLUT.ProcessMaskAlpha: Image not initialized! Processing canceled!"},
      {"64 dest shape", [&] { mask.ProcessMaskAlpha64(q64, s, d3); },
       "T3DLut.ProcessMaskAlpha64 error: Sizes differ, 4x1 and 2x2"},
      {"inverted no qualifier", [&] { mask.ProcessMaskAlphaInverted64(none64, s, d); },
       "T3DLut.ProcessMaskAlphaInverted64 error: QualifierImg.Data=nil"},
      {"inverted qualifier size", [&] { mask.ProcessMaskAlphaInverted64(wide64, s, d); },
       "T3DLut.ProcessMaskAlphaInverted64 error: Sizes differ"},
      {"inverted no LUT", [&] { empty.ProcessMaskAlphaInverted64(q64, s, d); },
       "T3DLUT.ProcessMaskAlphaInverted64: LUT not initialized! Processing canceled!"},
      {"inverted no dest", [&] { mask.ProcessMaskAlphaInverted64(q64, s, none); },
       "T3DLUT.ProcessMaskAlphaInverted64: Image not initialized! Processing canceled!"},
      {"inverted dest shape", [&] { mask.ProcessMaskAlphaInverted64(q64, s, d3); },
       "T3DLut.ProcessMaskAlphaInverted64 error: Sizes differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture per case, so exactly one message is expected and none carries over from the
    // case before.
    MessageCapture capture;
    c.run();
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.text});
    EXPECT_EQ(PixelToPacked(d.Data[0]), 0x07070707u);
    EXPECT_EQ(PixelToPacked(d3.Data[0]), 0x07070707u);
  }
  // The unallocated images own no pixels and are left out.
  for (TImage32* image : {&q, &s, &d, &d3, &wide}) image->Dispose();
  q64.Dispose(), wide64.Dispose();
}

// The painted mask's shape: 6 hues (wrapping) × 4 saturations × 3 lightnesses.
void MakePainted(T3DLut& lut) {
  // Frees first, so repeated calls on one LUT start from zeroed planes. This does not fire
  // OnChange, which the counts of fired below rely on.
  lut.FreeArrays();
  ASSERT_TRUE(lut.SetSize3(6, 4, 3));
}

TEST(T3DLutMasks, ExpandAndContract) {
  T3DLut lut;
  int fired = 0;
  lut.OnChange = [&](TLut*) { ++fired; };
  MakePainted(lut);
  lut.PlaneR[Index(lut, 5, 2, 1)] = 1.0f;  // the last hue column
  lut.PlaneR[Index(lut, 3, 0, 0)] = 1.0f;  // grey row: not visited, but read by row 1
  // Expanding sets a node to the mean of its own value and the largest in its 3 × 3 × 3
  // neighbourhood: 0 beside a 1 becomes (0 + 1) / 2 = 0.5. The event fires once for the whole
  // pass.
  MaximumR(lut);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(lut.PlaneR[Index(lut, 0, 2, 1)], 0.5f);  // hue wraps
  EXPECT_EQ(lut.PlaneR[Index(lut, 4, 3, 2)], 0.5f);  // a corner neighbour
  EXPECT_EQ(lut.PlaneR[Index(lut, 5, 2, 1)], 1.0f);  // (1 + 1) / 2
  // Two steps from the source across the wrap. Neighbours must be read as they were before the
  // pass: reading the new 0.5 at hue 0 would give 0.25 here.
  EXPECT_EQ(lut.PlaneR[Index(lut, 1, 2, 1)], 0.0f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 2, 1, 1)], 0.5f);  // from the grey row below
  EXPECT_EQ(lut.PlaneR[Index(lut, 3, 0, 0)], 1.0f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 3, 0, 1)], 0.0f);  // grey row keeps its value
  EXPECT_EQ(lut.PlaneR[Index(lut, 3, 1, 2)], 0.0f);  // two lightness layers away

  // Without wrapping the ends clamp to the node itself.
  MakePainted(lut);
  // Hue 0 now reads itself in place of hue 5 and so stays 0, where it became 0.5 with wrapping.
  lut.WrapHue = false;
  lut.PlaneR[Index(lut, 5, 2, 1)] = 1.0f;
  MaximumR(lut);
  EXPECT_EQ(lut.PlaneR[Index(lut, 0, 2, 1)], 0.0f);

  // Contract: the smallest of the neighbourhood, no averaging. The last saturation row reads
  // itself in place of the row above.
  MakePainted(lut);
  Fill(lut, 1.0f);
  lut.PlaneR[Index(lut, 2, 2, 1)] = 0.25f;
  MinimumR(lut);
  // Two expansions and one contraction; the direct writes and Fill fire nothing.
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(lut.PlaneR[Index(lut, 3, 3, 2)], 0.25f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 1, 1, 0)], 0.25f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 2, 1, 1)], 0.25f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 5, 2, 1)], 1.0f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 2, 0, 1)], 1.0f);  // grey row not visited
  EXPECT_EQ(lut.PlaneG[Index(lut, 3, 3, 2)], 1.0f);  // only the R plane

  // One saturation row: nothing to visit.
  T3DLut flat;
  // The single row is the grey row, which the pass skips, so neither node may change.
  ASSERT_TRUE(flat.SetSize3(4, 1, 3));
  flat.PlaneR[1] = 1;
  MaximumR(flat);
  EXPECT_EQ(flat.PlaneR[0], 0.0f);
  EXPECT_EQ(flat.PlaneR[1], 1.0f);
}

TEST(T3DLutMasks, SmoothFillInvert) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize3(8, 7, 7));
  // A solid 3 × 3 × 3 block and an isolated node.
  for (int b = 1; b <= 3; ++b)
    for (int g = 1; g <= 3; ++g)
      for (int r = 1; r <= 3; ++r) lut.PlaneR[Index(lut, r, g, b)] = 1.0f;
  // Far enough from the block that the nodes around it receive from this one alone. Strength 0.5
  // gives a centre weight a of 5 and a divisor of 35: the node keeps 5/35 and its neighbours get
  // 1/35.
  lut.PlaneR[Index(lut, 6, 5, 5)] = 1.0f;
  lut.SmoothMaskPlane(lut.PlaneR, 0.5f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 2, 2, 2)], 1.0f);             // 26 full neighbours: kept
  EXPECT_FLOAT_EQ(lut.PlaneR[Index(lut, 6, 5, 5)], 5.0f / 35);  // a / (a + 30)
  EXPECT_FLOAT_EQ(lut.PlaneR[Index(lut, 5, 5, 5)], 1.0f / 35);
  EXPECT_FLOAT_EQ(lut.PlaneR[Index(lut, 5, 4, 4)], 1.0f / 35);  // corner neighbours count too

  int fired = 0;
  lut.OnChange = [&](TLut*) { ++fired; };
  // Inverting replaces v with 1 - v in the three colour planes without firing the event, while
  // FillMaskLut fires it once. On an empty LUT both leave the planes null.
  InvertLut(lut);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(lut.PlaneR[Index(lut, 2, 2, 2)], 0.0f);
  EXPECT_EQ(lut.PlaneG[0], 1.0f);
  FillMaskLut(lut);
  EXPECT_EQ(fired, 1);
  for (float* p : {lut.PlaneR, lut.PlaneG, lut.PlaneB})
    for (int i = 0; i < lut.NumPoints; ++i) ASSERT_EQ(p[i], 1.0f);
  T3DLut empty;
  FillMaskLut(empty);
  InvertLut(empty);
  EXPECT_EQ(empty.PlaneR, nullptr);
}

// A hue × lightness sweep at full saturation above a grey ramp, through several masks, saved
// as one PNG (panels top to bottom: the sweep, the smoothing's protection weights shown
// through WeightsToRGB, hue, saturation, Lab AB distance to orange, luminance).
TEST(T3DLutMasks, MaskPicturesSavedAsPNG) {
  constexpr int kW = 360, kH = 80, kPanels = 6;
  TImage32 sweep, sheet, panel;
  sweep.Init(), sheet.Init(), panel.Init();
  ASSERT_TRUE(sweep.Alloc(kW, kH));
  ASSERT_TRUE(sheet.Alloc(kW, kH * kPanels));
  ASSERT_TRUE(panel.Alloc(kW, kH));
  // Rows 0 to 59 run from lightness 0.92 down to 0.08. Hue divides by kW, as hue 1 would repeat
  // hue 0; the ramp below divides by kW - 1, so its last column is pure white.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float r, g, b;
      if (y < 60) {
        HSLToRGB(x / float(kW), 1.0f, 0.92f - 0.84f * y / 59.0f, r, g, b);
      } else {
        r = g = b = x / float(kW - 1);
      }
      sweep.Pixel(x, y) = TBGRAPixel32{uint8_t(std::lround(b * 255)), uint8_t(std::lround(g * 255)),
                                       uint8_t(std::lround(r * 255)), 255};
    }
  // Sends the sweep through lut, or copies it unchanged for null, and puts the result into the
  // sheet at row index × kH. The LUT must be complete before the call, since lut is reused for the
  // next panel.
  auto place = [&](int index, const T3DLut* lut) {
    if (lut == nullptr) {
      panel.Copy(sweep, false);
    } else {
      lut->ProcessImage(sweep, panel, false);
    }
    for (int y = 0; y < kH; ++y) std::copy(panel.Row(y), panel.Row(y) + kW, sheet.Row(index * kH + y));
  };
  place(0, nullptr);
  T3DLut lut;
  MakeIdentity(lut, 33);
  lut.ChromaToWeights();
  // The order matters: chroma 0.08 becomes 0, 0.18 becomes 0.5, and 0.28 or more becomes 1 after
  // the clamp. Fading comes after clamping, so that excess chroma cannot cancel the fade in dark
  // colours.
  lut.OffsetWeights(-0.08f);
  lut.ScaleWeights(5);
  lut.ClampWeights();
  lut.FadeWeightsInShadows();
  lut.WeightsToRGB();
  place(1, &lut);
  MakeIdentity(lut, 33);
  MaskFromHue(lut);
  place(2, &lut);
  MakeIdentity(lut, 33);
  MaskFromSaturation(lut);
  place(3, &lut);
  MakeIdentity(lut, 33);
  MaskFromLabABDistance(lut, 1.0f, 0.5f, 0.0f);
  place(4, &lut);
  MakeIdentity(lut, 33);
  MaskFromLuminance(lut);
  place(5, &lut);

  // When the variable is set, the picture is written to that folder and stays there; otherwise a
  // temporary folder is used and deleted at the end.
  const char* keep = std::getenv("CHROMLET_TEST_IMAGES");
  std::string dir;
  if (keep != nullptr) {
    dir = keep;
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "lutmasksXXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
    // name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  const std::string file = dir + "/lut_masks.png";
  ASSERT_TRUE(SaveImage32ToFile(sheet, UTF8ToWide(file), TICCProfileBlob{}));
  TImage32 back;
  back.Init();
  ASSERT_TRUE(LoadImage32FromFile(back, UTF8ToWide(file)));
  ASSERT_EQ(back.Width, kW);
  ASSERT_EQ(back.Height, kH * kPanels);
  // Reads the saved and reloaded picture, so the file round trip is covered too. Green stands for
  // the mask, as the masks are grey; y counts within the panel, and 60 or more lies on the grey
  // ramp.
  auto grey = [&](int panelIndex, int x, int y) { return int(back.Pixel(x, panelIndex * kH + y).G); };
  // Protection: neutrals and blacks unprotected (0), saturated mid tones fully (255).
  EXPECT_LE(grey(1, 200, 70), 8);
  EXPECT_LE(grey(1, 1, 70), 8);
  EXPECT_LT(grey(1, 120, 59), 32);  // a dark green: faded
  // Column 120 is hue 120/360, green; row 30 has lightness about 0.49, where row 59 has 0.08.
  EXPECT_GE(grey(1, 120, 30), 247);
  // Hue rises with the sweep's hue; saturation is full above and none on the greys; orange is
  // nearest to itself; luminance rises along the grey ramp.
  EXPECT_LT(grey(2, 30, 30), grey(2, 200, 30));
  EXPECT_GE(grey(3, 180, 30), 247);
  EXPECT_LE(grey(3, 180, 70), 8);
  // Column 30 is orange and column 240 blue, so the distance to orange must be smaller at column
  // 30.
  EXPECT_LT(grey(4, 30, 30), grey(4, 240, 30));
  EXPECT_LT(grey(5, 40, 70), grey(5, 320, 70));
  if (keep == nullptr) std::filesystem::remove_all(dir);
  for (TImage32* image : {&sweep, &sheet, &panel, &back}) image->Dispose();
}

}  // namespace
}  // namespace chromlet
