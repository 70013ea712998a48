/*
 * Pins the exact text of colour readouts: single colours, differences between two colours, and the
 * float and short forms. A number selects the kind of readout, and spacing, padding and rounding
 * are part of what is compared. Strings start as "untouched" where a test must show that an
 * unsupported kind writes nothing.
 */
#include "colour/ImagesStrings.h"

#include <gtest/gtest.h>

namespace chromlet {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;  // BGRA: red in bits 16..23

std::string Text(std::uint32_t c, TColorTextKind kind, float gamma = 2.2f) {
  std::string t = "untouched";
  FormatColorTextBGRA(c, kind, nullptr, gamma, t);
  return t;
}

std::string Delta(std::uint32_t a, std::uint32_t b, TColorTextKind kind) {
  std::string t = "untouched";
  FormatColorDeltaText(a, b, kind, nullptr, 2.2f, t);
  return t;
}

TEST(ColourText, SingleColourKinds) {
  EXPECT_EQ(Text(kRed, 0), "R: 255\tG:   0\tB:   0");
  EXPECT_EQ(Text(kRed, 1), "R:100%\tG:  0%\tB:  0%");
  EXPECT_EQ(Text(kRed, 2), "LR:1.00\tLG:0.00\tLB:0.00");
  EXPECT_EQ(Text(kRed, 3), "H:   0\tS: 100%\tV: 100%");
  EXPECT_EQ(Text(kRed, 4), "H:   0\tS: 100%\tL:  50%");
  EXPECT_EQ(Text(kRed, 5), "H: 360\tS: 100%\tP:  53%");  // the HSP hue of pure red is 1
  EXPECT_EQ(Text(0xFF808080u, 6), "L: 53.6\tA: 0.0\tB: 0.0");
  EXPECT_EQ(Text(0xFF000000u, 7), "L:   0\tc: 0.0\th: 0.0");
  EXPECT_EQ(Text(0xFFFFFFFFu, 11), "X: 1.00\tY: 1.00\tZ: 1.00");
  EXPECT_EQ(Text(0xFF000000u, 12), "x: 0.00\ty: 0.00\tY: 0.00");
  EXPECT_EQ(Text(kRed, 14), "C: 0  M: 100  Y: 100  K: 0");
  EXPECT_EQ(Text(0xFF000000u, 14), "C: 0  M: 0  Y: 0  K: 100");
  EXPECT_EQ(Text(kRed, 15), "untouched");
  EXPECT_EQ(Text(kRed, 200), "untouched");
  // Lab values of these colours, from the sRGB and CIE definitions: e5d9d5 has L 87.53,
  // a 3.42, b 3.44; 76595d has L 40.88, a 12.59, b 2.32. An a of 3.4 shows 3.4, a b of 3.4
  // shows 3.0 (rounded first), an a of 12.6 shows 13 padded to three characters.
  EXPECT_EQ(Text(0xFFE5D9D5u, 6), "L: 87.5\tA: 3.4\tB: 3.0");
  EXPECT_EQ(Text(0xFF76595Du, 6), "L: 40.9\tA:  13\tB: 2.0");
}

// A TColor keeps red in its lowest byte and the BGRA value keeps blue there, so 0x00C08040 and
// 0xFF4080C0 are the same colour: red 0x40, green 0x80, blue 0xC0.
TEST(ColourText, TColorGivesTheSameText) {
  for (TColorTextKind k = 0; k <= 14; ++k) {
    std::string a, b;
    FormatColorTextBGRA(0xFF4080C0u, k, nullptr, 2.2f, a);
    FormatColorTextTColor(0x00C08040u, k, nullptr, 2.2f, b);
    EXPECT_EQ(a, b) << int(k);
  }
}

TEST(ColourText, Differences) {
  EXPECT_EQ(Delta(kRed, kRed, 0), "R:  0\tG:  0\tB:  0");
  // The difference is first minus second: 0x10 - 0x0A = 6 and 0x30 - 0x40 = -16. A zero carries no
  // sign.
  EXPECT_EQ(Delta(0xFF102030u, 0xFF0A2040u, 0), "R: +6\tG:  0\tB: -16");
  // Hues 350 and 10 degrees: -20, not 340.
  const std::uint32_t h350 = 0xFFFF002Bu, h10 = 0xFFFF2B00u;
  EXPECT_EQ(Delta(h350, h10, 3).substr(0, 7), "H: -20\t");
  EXPECT_EQ(Delta(kRed, 0xFF000000u, 14), "C:  0  M: +100  Y: +100  K: -100");
  EXPECT_EQ(Delta(kRed, kRed, 2), "LR:+1.00\tLG:+0.00\tLB:+0.00");  // colour 1 alone
  EXPECT_EQ(Delta(kRed, kRed, 16), "untouched");
  std::string t = "untouched";
  FormatColorDeltaTextTColor(0x000000FF, 0x000000FF, 0, nullptr, 2.2f, t);
  EXPECT_EQ(t, "R:  0\tG:  0\tB:  0");
}

TEST(ColourText, FloatAndShortForms) {
  std::string t = "untouched";
  FormatColorTextSingle(0, nullptr, 1, 0.5f, 0, 2.2f, t);
  // Half intensity is 127.5 on the 255 scale and is shown as 128.
  EXPECT_EQ(t, "R: 255\tG: 128\tB:   0");
  FormatColorTextSingle(1, nullptr, 1, 0.5f, 0, 2.2f, t);
  EXPECT_EQ(t, "R:100%\tG: 50%\tB:  0%");
  FormatColorTextSingle(6, nullptr, 1, 1, 1, 2.2f, t);
  EXPECT_EQ(t, "L: 100\tA:   0\tB:   0");
  // The string still holds the Lab text, so it is reset before the two kinds that the float form
  // does not write.
  t = "untouched";
  FormatColorTextSingle(4, nullptr, 1, 1, 1, 2.2f, t);
  FormatColorTextSingle(7, nullptr, 1, 1, 1, 2.2f, t);
  EXPECT_EQ(t, "untouched");
  // The short form separates its fields with two spaces, not tabs, and shows Lab in whole numbers.
  FormatColorText(kRed, 0, t);
  EXPECT_EQ(t, "R: 255  G:   0  B:   0");
  FormatColorText(kRed, 1, t);
  EXPECT_EQ(t, "R:100%  G:  0%  B:  0%");
  FormatColorText(kRed, 6, t);
  EXPECT_EQ(t, "L:  53  A:  80  B:  67");
  t = "untouched";
  FormatColorText(kRed, 2, t);
  FormatColorText(kRed, 4, t);
  EXPECT_EQ(t, "untouched");
}

}  // namespace
}  // namespace chromlet
