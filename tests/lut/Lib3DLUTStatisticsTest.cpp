// LUT statistics, the report text, the tag levels with their words, the tag readers and the
// roughness figure.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "lut/Lib3DLUT.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;

// A LUT of n levels whose node (r, g, b) holds f(grid colour).
void MakeMapped(T3DLut& lut, int n, const std::function<void(float&, float&, float&)>& f) {
  // MakeIdentity sizes the LUT and puts each node's grid colour into the planes, so f receives
  // references to the values it must replace. Each call touches one node, so the node order does
  // not matter.
  MakeIdentity(lut, n);
  for (int64_t i = 0; i < lut.NodeCount(); ++i) f(lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]);
}

TEST(LutStatistics, IdentityOf33Levels) {
  T3DLUTWithStatistics lut;
  MakeIdentity(lut, 33);
  TLutStatistics s;
  CalcLutStatistics(s, lut);
  for (auto [name, value] : {std::pair{"LAmplificationAvg", s.LAmplificationAvg},
                             {"AmplificationMax", s.AmplificationMax},
                             {"AmplificationMin", s.AmplificationMin},
                             {"Contrast", s.Contrast},
                             {"OverallSaturation", s.OverallSaturation},
                             {"SkinSaturation", s.SkinSaturation},
                             {"SkinLuminance", s.SkinLuminance},
                             {"LAmplificationMax", s.LAmplificationMax}}) {
    EXPECT_NEAR(value, 1.0f, 1e-5) << name;
  }
  // Unlike the ratios above, which allow 1e-5, these must be exactly zero: an identity may leave
  // no rounding residue that would count as a change or a clipped node.
  for (auto [name, value] : {std::pair{"Darkened", s.Darkened},
                             {"Lightened", s.Lightened},
                             {"ChangeMax", s.ChangeMax},
                             {"ChangeAvg", s.ChangeAvg},
                             {"NeutralsSaturation", s.NeutralsSaturation},
                             {"HueChangeAvg", s.HueChangeAvg},
                             {"HueChangeMax", s.HueChangeMax},
                             {"ClippedBlack", s.ClippedBlack},
                             {"ClippedWhite", s.ClippedWhite},
                             {"ClippedSaturation", s.ClippedSaturation}}) {
    EXPECT_EQ(value, 0.0f) << name;
  }
  // The grey axis runs evenly from 0 to 1, so its mean is 0.5 on each channel.
  EXPECT_FLOAT_EQ(s.Cast.R, 0.5f);
  EXPECT_FLOAT_EQ(s.Cast.G, 0.5f);
  EXPECT_FLOAT_EQ(s.Cast.B, 0.5f);
  lut.Calctags();
  // The words stand in the order of the tag slots 4 to 15: saturation, skin saturation, skin
  // luminance, cast, contrast, hue change, then the six hue levels from red to purple.
  EXPECT_EQ(
      lut.TagsAsString(),
      "Normal-Saturation SkinTonePreserve SkinTonePreserveL Neutral Normal-Contrast NoHueChanges Usual-Red "
      "Usual-Yellow Usual-Green Usual-Cyan Usual-Blue Usual-Purple");
}

// Figures worked out by hand for a LUT that halves every value: every diagonal step is half the
// identity's (cube root of a quarter in squared length), every luma ratio 0.5, the grey axis
// climbs at half the slope to a mean of 0.25, and the largest change is half of white.
TEST(LutStatistics, HalvingLut) {
  T3DLUTWithStatistics lut;
  MakeMapped(lut, 17, [](float& r, float& g, float& b) { r *= 0.5f, g *= 0.5f, b *= 0.5f; });
  TLutStatistics s;
  CalcLutStatistics(s, lut);
  EXPECT_NEAR(s.AmplificationMax, std::cbrt(0.25), 1e-6);
  EXPECT_NEAR(s.AmplificationMin, std::cbrt(0.25), 1e-6);
  EXPECT_NEAR(s.LAmplificationAvg, 0.5, 1e-6);
  EXPECT_NEAR(s.LAmplificationMax, 0.5, 1e-6);
  EXPECT_EQ(s.LAmplificationMaxAt, 0u);  // every cell ties: the first one stays
  EXPECT_NEAR(s.Contrast, 0.5, 1e-6);
  EXPECT_NEAR(s.ChangeMax, 0.5, 1e-6);
  EXPECT_NEAR(s.Cast.R, 0.25, 1e-6);
  EXPECT_EQ(s.Lightened, 0.0f);
  // Scaling the three channels by one factor keeps their ratios, so no hue moves.
  EXPECT_NEAR(s.HueChangeAvg, 0.0, 1e-6);
  // Nodes with 0.75 × (0.3 R² + 0.5 G² + 0.2 B²) > 0.001 are darker: all but black and the
  // first steps along red (0.3 / 16² × 0.75 = 0.00088) and blue.
  EXPECT_NEAR(s.Darkened, (17.0 * 17 * 17 - 3) / (17.0 * 17 * 17), 1e-7);
}

// Pure red (1, 0, 0) becomes (0, 0, 1), and the other coloured nodes turn by the same angle, so
// average and maximum agree. Greys have no hue to turn: counting the 17 of them as zero change
// with equal weight would pull the average down to 0.6644, well outside the tolerance.
TEST(LutStatistics, ChannelRotationTurnsHuesAThird) {
  T3DLUTWithStatistics lut;
  MakeMapped(lut, 17, [](float& r, float& g, float& b) {
    // Red is overwritten first, so its old value has to be kept for blue.
    const float r0 = r;
    r = g, g = b, b = r0;
  });
  TLutStatistics s;
  CalcLutStatistics(s, lut);
  EXPECT_NEAR(s.HueChangeMax, 2.0 / 3, 1e-5);
  EXPECT_NEAR(s.HueChangeAvg, 2.0 / 3, 1e-5);
}

// Each case maps a 17-level identity and names the word, or run of words, that the tag line must
// then contain. The other tags of the line are left unchecked.
TEST(LutStatistics, TagLevels) {
  struct Case {
    const char* name;
    std::function<void(float&, float&, float&)> map;
    const char* line;
  };
  // The factors are captured by value because the returned closure outlives this call; references
  // to the parameters would dangle.
  auto gains = [](float kr, float kg, float kb) {
    return [=](float& r, float& g, float& b) { r *= kr, g *= kg, b *= kb; };
  };
  auto saturation = [](float k) {
    return [=](float& r, float& g, float& b) {
      // Scales the distance from the channel mean m: k = 0 leaves r = g = b = m. Nothing is
      // clamped, so k = 1.4 takes pure red (m = 1/3) to about (1.27, -0.13, -0.13).
      const float m = (r + g + b) / 3;
      r = m + k * (r - m), g = m + k * (g - m), b = m + k * (b - m);
    };
  };
  const Case cases[] = {
      {"identity", gains(1.0f, 1.0f, 1.0f), "Neutral"},
      {"warm cast", gains(1.0f, 0.95f, 0.8f), "Warm"},
      {"cool cast", gains(0.8f, 0.95f, 1.0f), "Cool"},
      {"magenta cast", gains(1.0f, 0.8f, 0.9f), "Other"},
      {"grey", saturation(0.0f), "Grayscale"},
      {"half saturation", saturation(0.5f), "Low-Saturation"},
      {"more saturation", saturation(1.4f), "High-Saturation"},
      {"lifted black",
       [](float& r, float& g, float& b) {
         // Black rises to 0.02 while white stays at 1, so only the lower end of the range is lost.
         r = 0.02f + 0.98f * r, g = 0.02f + 0.98f * g, b = 0.02f + 0.98f * b;
       },
       "Limited-range"},
      {"steep contrast",
       [](float& r, float& g, float& b) {
         // The slope of 1.6 around mid-grey sends inputs up to 0.1875 to 0 and those from 0.8125
         // to 1.
         for (float* v : {&r, &g, &b}) *v = std::clamp(0.5f + 1.6f * (*v - 0.5f), 0.0f, 1.0f);
       },
       "High-Contrast"},
      {"flat contrast",
       [](float& r, float& g, float& b) {
         // Black and white are pinned so that only the slope in between drops. Without the pins
         // black would land on 0.15, and a raised black is what the "lifted black" case above
         // expects to be tagged Limited-range.
         for (float* v : {&r, &g, &b})
           *v = *v < 0.01f ? 0.0f : (*v > 0.99f ? 1.0f : 0.5f + 0.7f * (*v - 0.5f));
       },
       "Low-Contrast"},
      {"brighter",
       [](float& r, float& g, float& b) {
         // The power keeps 0 and 1 in place and lifts the middle: 0.5 becomes about 0.62.
         r = std::pow(r, 0.7f), g = std::pow(g, 0.7f), b = std::pow(b, 0.7f);
       },
       "SkinToneLighter"},
      {"darker",
       [](float& r, float& g, float& b) {
         // The opposite bend, again with fixed ends: 0.5 becomes about 0.38.
         r = std::pow(r, 1.4f), g = std::pow(g, 1.4f), b = std::pow(b, 1.4f);
       },
       "SkinToneDarker"},
      {"rotation",
       [](float& r, float& g, float& b) {
         const float r0 = r;
         r = g, g = b, b = r0;
       },
       "ExtremeHueChanges"},
      {"all red", [](float& r, float& g, float& b) { r = 1, g = 0, b = 0; },
       "Much-Red No-Yellow No-Green No-Cyan No-Blue No-Purple"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T3DLUTWithStatistics lut;
    MakeMapped(lut, 17, c.map);
    lut.Calctags();
    // Blanks at both ends let the first and last word be searched like the others. Searching with
    // blanks also keeps "Warm" from matching inside "SkinToneWarmer".
    const std::string line = " " + lut.TagsAsString() + " ";
    EXPECT_NE(line.find(" " + std::string(c.line) + " "), std::string::npos) << line;
  }
}

TEST(LutStatistics, OneLevelLutKeepsItsTags) {
  T3DLUTWithStatistics lut;
  MakeIdentity(lut, 1);
  // Level 3 differs from the 0 of a new object, so tags that were reset or recalculated would
  // show.
  lut.Tags.fill(3);
  lut.Calctags();
  for (uint8_t t : lut.Tags) EXPECT_EQ(t, 3);
  T3DLUTWithStatistics empty;
  empty.Calctags();
  EXPECT_EQ(empty.TagsAsString().substr(0, 9), "Grayscale");  // new objects start at level 0
}

TEST(LutStatistics, ReportText) {
  TLutStatistics zero;
  EXPECT_EQ(zero.AsString(),
            "L amplification - Avg: 0.0%  Max: 0.0%\n"
            "Amplification - Max: 0.0%  Min: 0.0%\n"
            "Clipped - Black: 0.0%%  White: 0.0%%\n"
            "Clipped saturation: 0.0%\n"
            "Change Max:       0.0%\t  Avg: 0.0%\n"
            "Lightened:        0.0%\tDarkened: 0.0%\n"
            "Neutrals Sat: 0.0%  Cast: (0.00, 0.00, 0.00)\n"
            "Overall saturation: 0.0%  Skin sat.: 0.0%\n"
            "Contrast: 0.0%  Skin lum.: 0.0%\n"
            "Hue change - Avg: 0.0%\tMax: 0.0%");
  TLutStatistics s;
  // The clipped figures are scaled by 10000, not 100: 0.00125 gives 12.5, and the text carries two
  // percent signs.
  s.ClippedBlack = 0.00125f;  // per ten thousand
  s.ChangeMax = 123456.7f;    // wider than the pad
  s.Lightened = 0.5f;
  // Blue comes first in this pixel type but last in the report, so 0.126 is printed as the third
  // figure, rounded to 0.13.
  s.Cast = TBGRAPixel128{0.126f, 0.5f, 0.75f, 0};
  const std::string t = s.AsString();
  EXPECT_NE(t.find("Clipped - Black: 12.5%%  White: 0.0%%\n"), std::string::npos) << t;
  // Floats above 2^23 are whole numbers, so 123456.7 × 100 becomes 12345670 and prints with .0. A
  // product taken in double would print .3.
  EXPECT_NE(t.find("Change Max: 12345670.0%\t"), std::string::npos) << t;
  // The extra digit uses up one blank of the pad, so the percent sign keeps its column.
  EXPECT_NE(t.find("Lightened:       50.0%\t"), std::string::npos) << t;
  EXPECT_NE(t.find("Cast: (0.75, 0.50, 0.13)\n"), std::string::npos) << t;
}

TEST(LutTags, ReadersFindWholeWordsOnly) {
  using Reader = std::function<int(std::string_view)>;
  struct Case {
    const char* text;
    Reader reader;
    int level;
  };
  const Reader cast = CastTagFromText, skinSat = SkinSaturationTagFromText,
               skinLum = SkinLuminanceTagFromText, sat = SaturationTagFromText,
               contrast = ContrastTagFromText, hue = HueChangeTagFromText;
  // A default equal to the level of a word present would hide a wrong match, so the texts use
  // words whose level differs from it: "Low-Contrast," expects the default 2 where a match would
  // give 1.
  const Case cases[] = {
      // Substrings of longer words are not tags.
      {"SkinToneWarmer Cool", cast, 2},
      {"SkinToneWarmer", cast, 3},
      {"SkinToneWarmer SkinTonePreserveL", skinSat, 1},
      {"SkinTonePreserveL", skinSat, 0},
      {"SkinTonePreserveL SkinToneDarker", skinLum, 0},
      {"Warmth", cast, 3},
      {"Usual-Red", sat, 2},
      // Table order decides between two words present.
      {"Cool Warm", cast, 1},
      // Separators: blanks, tabs, line ends and the ends of the text.
      {"High-Saturation", sat, 3},
      {"x\tLow-Contrast\r\ny", contrast, 1},
      {"a\nExtremeHueChanges", hue, 3},
      {"Low-Contrast,", contrast, 2},
      // Defaults.
      {"", sat, 2},
      {"", skinSat, 0},
      {"", skinLum, 0},
      {"", cast, 3},
      {"", contrast, 2},
      {"", hue, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reader(c.text), c.level) << '"' << c.text << '"';
  // The second argument picks the hue, from 0 for red to 5 for purple. An index outside that range
  // yields the default 2 even though "No-Red" is in the text.
  EXPECT_EQ(HueLevelTagFromText("Much-Red Little-Blue", 0), 3);
  EXPECT_EQ(HueLevelTagFromText("Much-Red Little-Blue", 4), 1);
  EXPECT_EQ(HueLevelTagFromText("Much-Reddish", 0), 2);
  EXPECT_EQ(HueLevelTagFromText("No-Red", 6), 2);
  EXPECT_EQ(HueLevelTagFromText("No-Red", -1), 2);
}

TEST(LutTags, LinesReadBackExactly) {
  // The fixed seed makes each run draw the same 400 tag sets.
  std::mt19937 rng(16);
  // Number of levels per slot; the modulo below keeps each drawn tag under it. Slots 0 to 3 have
  // no word in the line, so the loop starts at 4.
  const int counts[16] = {1, 1, 1, 1, 4, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  for (int round = 0; round < 400; ++round) {
    T3DLUTWithStatistics lut;
    for (int k = 4; k < 16; ++k) lut.Tags[size_t(k)] = uint8_t(rng() % unsigned(counts[k]));
    const std::string line = lut.TagsAsString();
    SCOPED_TRACE(line);
    EXPECT_EQ(SaturationTagFromText(line), lut.Tags[4]);
    EXPECT_EQ(SkinSaturationTagFromText(line), lut.Tags[5]);
    EXPECT_EQ(SkinLuminanceTagFromText(line), lut.Tags[6]);
    EXPECT_EQ(CastTagFromText(line), lut.Tags[7]);
    EXPECT_EQ(ContrastTagFromText(line), lut.Tags[8]);
    EXPECT_EQ(HueChangeTagFromText(line), lut.Tags[9]);
    for (int h = 0; h < 6; ++h) EXPECT_EQ(HueLevelTagFromText(line, h), lut.Tags[size_t(10 + h)]);
  }
}

// The value starts after the label and its blanks and ends at a line end or a "<". Blanks inside
// it stay, as in "sRGB (2.4)", and a text without the label gives an empty string.
TEST(LutTags, InputCurveFromText) {
  EXPECT_EQ(InputCurveFromText("LUT Name: x\nLUT Input curve:   sRGB (2.4)\r\nmore"), "sRGB (2.4)");
  EXPECT_EQ(InputCurveFromText("Input curve: Linear<br>"), "Linear");
  EXPECT_EQ(InputCurveFromText("no curve here"), "");
}

TEST(LutStatistics, MaxNeighbourStep) {
  T3DLut lut;
  MakeIdentity(lut, 5);
  // Five levels lie 1/4 apart on each axis.
  EXPECT_FLOAT_EQ(MaxNeighbourStep(lut), 0.25f);
  // A spike of 0.5 on red at the centre: 0.75 from its red neighbour below, 0.25 elsewhere.
  lut.PlaneR[2 + 5 * (2 + 5 * 2)] += 0.5f;
  // The centre is node 62 of 125, where red rises from 0.5 to 1. The mean over the three channels
  // is 1.25 / 3, about 0.417, so the spike enters at a third of its size.
  EXPECT_FLOAT_EQ(MaxNeighbourStep(lut), (0.75f + 0.25f + 0.25f) / 3);
  T3DLut empty;
  EXPECT_EQ(MaxNeighbourStep(empty), 0.0f);
}

}  // namespace
}  // namespace chromlet
