// Grid tools: mapping a grid through curves, the 44-byte channel mixer preset file (with xxd
// reading our file back as a hex dump), and the luminance shift amount.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "colour/ChannelMixerCircular.h"
#include "core/DebugShowMessage.h"
#include "core/UnicodeText.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/DisplacementGridTools.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/models/LuminanceShiftAmount.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/support/FolderTest.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::SetPoints;

T2DEnvelopeDots Rectangular(int32_t cols, int32_t rows, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
  T2DEnvelopeDots g;
  // Bounds and both dot counts come first, because the dots are laid out from them. The first
  // index of Dots is the column, the second the row.
  g.SetBounds(minX, minY, maxX, maxY);
  g.SetNumberOfDotsRow(rows);
  g.SetNumberOfDotsCol(cols);
  g.InitializeRectangular(true);
  return g;
}

// The channel mixer's wheel grid: three dots, one row, the primaries as start dots.
T2DEnvelopeDots WheelGrid() {
  T2DEnvelopeDots g = Rectangular(3, 1, -2000, -1732, 2000, 2000);
  // An equilateral triangle on a circle of radius 1000 around the origin: 866 is 1000 times the
  // sine of 60 degrees, 500 is 1000 times its cosine.
  const int32_t corners[3][2] = {{0, 1000}, {-866, -500}, {866, -500}};
  for (int k = 0; k < 3; ++k) {
    TDotPoint d = g.Dots[size_t(k)][0];
    d.X = corners[k][0];
    d.Y = corners[k][1];
    d.Pinned = 1;
    g.Dots[size_t(k)][0] = d;
  }
  // With start and current dots equal the grid stands for no change, which is why the identity
  // test can expect a plain identity matrix from it.
  g.CopyCurrentToStart();
  return g;
}

TEST(ProcessGridByCurve, DiagonalCurvesKeepTheGridAndPinIt) {
  T2DEnvelopeDots g = Rectangular(9, 9, -1000, -500, 1000, 1500);
  const T2DEnvelopeDots before = g;
  TEnvelopeDots diagonal;
  diagonal.Spline = 0;
  // A curve's input runs to 16384 and its output to 32767, so this line maps every position to
  // itself.
  SetPoints(diagonal, {{0, 0}, {16384, 32767}});
  ProcessGridByCurve(g, diagonal, diagonal);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      const TDotPoint d = g.Dots[size_t(i)][size_t(j)], b = before.Dots[size_t(i)][size_t(j)];
      // Going through the integer curve scale and back can cost one unit.
      EXPECT_LE(std::abs(d.X - b.X), 1);
      EXPECT_LE(std::abs(d.Y - b.Y), 1);
      EXPECT_EQ(int(d.Pinned), 1);
    }
  // Half the output on x: dots move to halfway between MinX and where they were.
  TEnvelopeDots half;
  half.Spline = 0;
  // The output reaches only half of 32767 at full input. The last column at 1000 goes to -1000 +
  // 0.5 * 2000 = 0. The middle one at 0 is half the input, so it gets a quarter of the output:
  // -1000 + 0.25 * 2000 = -500.
  SetPoints(half, {{0, 0}, {16384, 16384}});
  ProcessGridByCurve(g, half, diagonal);
  EXPECT_NEAR(int(g.Dots[8][0].X), 0, 1);
  EXPECT_NEAR(int(g.Dots[4][0].X), -500, 1);
  // Equal bounds on one axis: nothing changes.
  T2DEnvelopeDots flat = Rectangular(3, 3, 0, 50, 100, 50);
  const T2DEnvelopeDots flatBefore = flat;
  ProcessGridByCurve(flat, half, half);
  EXPECT_EQ(int(flat.Dots[2][1].X), int(flatBefore.Dots[2][1].X));
  EXPECT_EQ(int(flat.Dots[1][1].Pinned), 0);
}

TEST(LuminanceShiftAmount, RaisingLoweringAndTheEnds) {
  // The shift is divided by v - v³/10000, where v is 50 here, giving 50 - 12.5 = 37.5. From 20
  // upwards v is the remaining 80, giving 28.8.
  EXPECT_FLOAT_EQ(LuminanceShiftAmount(50, 60), 10 / 37.5f);
  EXPECT_FLOAT_EQ(LuminanceShiftAmount(50, 40), -10 / 37.5f);  // 50 - 125000 / 10000
  EXPECT_FLOAT_EQ(LuminanceShiftAmount(20, 30), 10 / 28.8f);   // 80 - 512000 / 10000
  // At both ends the divisor becomes 0, as in 100 - 1000000/10000, and the result has to be 0
  // instead of a NaN.
  EXPECT_EQ(LuminanceShiftAmount(0, 0), 0);
  EXPECT_EQ(LuminanceShiftAmount(100, 100), 0);
}

class ChannelMixerPreset : public testing::FolderTest {};

TEST_F(ChannelMixerPreset, IdentityFileWordsAndBack) {
  const std::string file = Path("identity.cha");
  T2DEnvelopeDots g = WheelGrid();
  ASSERT_TRUE(SaveChannelMixerPreset(g, UTF8ToWide(file), false));
  const std::string bytes = Read("identity.cha");
  ASSERT_EQ(bytes.size(), 44u);
  // Coefficients are stored as hundredths, so 100 means 1. The diagonal sits at words 2, 8 and 14:
  // each matrix row takes five words, and the offset follows its three coefficients.
  const int16_t expected[22] = {1, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
  for (int w = 0; w < 22; ++w) {
    // The high byte comes first. Going through uint8_t keeps a byte above 127 from being
    // sign-extended where char is signed, which would spoil the other half of the word.
    const auto word = static_cast<int16_t>(uint16_t(uint8_t(bytes[size_t(2 * w)])) << 8 | uint8_t(bytes[size_t(2 * w + 1)]));
    EXPECT_EQ(word, expected[w]) << "word " << w;
  }
  T2DEnvelopeDots h = WheelGrid();
  // Moved away from the start position, so the checks below pass only if loading really sets the
  // dots.
  for (int k = 0; k < 3; ++k) h.Dots[size_t(k)][0].X = 123;
  int fired = 0;
  h.OnChange = [&](T2DEnvelopeDots*) { ++fired; };
  ASSERT_TRUE(LoadChannelMixerPreset(h, UTF8ToWide(file), false));
  // One notification for the whole load, not one per dot.
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(int(h.Dots[0][0].X), 0);
  EXPECT_EQ(int(h.Dots[0][0].Y), 1000);
  EXPECT_EQ(int(h.Dots[1][0].X), -866);
  EXPECT_EQ(int(h.Dots[2][0].Y), -500);

  // xxd, a program of its own, dumps the same big-endian words.
  int status = -1;
  const std::string dump = HaveTool("xxd") ? testing::RunTool("xxd -p -c 44 '" + file + "' 2>/dev/null", &status) : "";
  if (!dump.empty() && status == 0) {
    // 44 bytes are 88 hex digits; -c 44 keeps them on one line, and the cut removes the line end.
    EXPECT_EQ(dump.substr(0, 88),
              "0001" "0000" "0064" "0000" "0000" "0000" "0000" "0000" "0064" "0000" "0000"
              "0000" "0000" "0000" "0064" "0000" "0000" "0000" "0000" "0000" "0000" "0000");
  } else {
    std::fprintf(stderr, "xxd not available: hex dump check skipped\n");
  }
}

TEST_F(ChannelMixerPreset, RefusedFiles) {
  const std::string shortFile = Path("43.cha"), longFile = Path("45.cha"), missing = Path("none.cha");
  // One byte below and one above the valid 44, so the size has to match exactly.
  Write("43.cha", std::string(43, '\0'));
  Write("45.cha", std::string(45, '\0'));
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {shortFile, "Incorrect file size: " + shortFile},
      {longFile, "Incorrect file size: " + longFile},
      {missing, "File not found: " + missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MessageCapture capture;
    // Pending messages are cleared before and after each case, so one case's message can't satisfy
    // the check of the next.
    ClearPendingMessages();
    T2DEnvelopeDots g = WheelGrid();
    EXPECT_FALSE(LoadChannelMixerPreset(g, UTF8ToWide(c.file), false));
    EXPECT_TRUE(MessageCapture::Contains(c.message));
    // A refused file must leave the grid as it was.
    EXPECT_EQ(int(g.Dots[0][0].Y), 1000);
    ClearPendingMessages();
  }
  {
    MessageCapture capture;
    ClearPendingMessages();
    T2DEnvelopeDots g = WheelGrid();
    // The parent folder doesn't exist, so the file can't be created.
    const std::string folder = Path("no-such-folder/x.cha");
    EXPECT_FALSE(SaveChannelMixerPreset(g, UTF8ToWide(folder), false));
    EXPECT_TRUE(MessageCapture::Contains("Failed to save preset: " + folder));
    ClearPendingMessages();
  }
}

TEST_F(ChannelMixerPreset, ValuesBeyondAWordAreClamped) {
  TColorMatrix m;
  // In hundredths this is 78950 and the next one -40000; both lie outside the 16-bit range of
  // -32768 to 32767 and must stop at its ends.
  m.M[0] = 789.5;   // would wrap to a negative word
  m.M[1] = -400;
  m.M[4] = 327.67;  // the largest that fits
  m.Offsets[2] = 0.5f;
  const auto bytes = ChannelMixerPresetBytes(m);
  auto word = [&](int w) { return static_cast<int16_t>(uint16_t(bytes[size_t(2 * w)]) << 8 | bytes[size_t(2 * w + 1)]); };
  EXPECT_EQ(word(2), 32767);
  EXPECT_EQ(word(3), -32768);
  EXPECT_EQ(word(8), 32767);
  EXPECT_EQ(word(15), 50);
  TColorMatrix back;
  ChannelMixerPresetMatrix(bytes, back);
  // Clamping loses information: 789.5 comes back as 32767 / 100.
  EXPECT_DOUBLE_EQ(back.M[0], 327.67);
  EXPECT_FLOAT_EQ(back.Offsets[2], 0.5f);
  // Through the grid: a very bright red dot gives a red row far beyond the word range.
  T2DEnvelopeDots g = WheelGrid();
  g.Dots[0][0].Value = 25 * 70;  // 1.1^70 = 789.7
  ASSERT_TRUE(SaveChannelMixerPreset(g, UTF8ToWide(Path("bright.cha")), false));
  const std::string saved = Read("bright.cha");
  // Bytes 4 and 5 are word 2, the first coefficient. 0x7FFF is 32767, the upper limit.
  EXPECT_EQ(uint8_t(saved[4]), 0x7F);
  EXPECT_EQ(uint8_t(saved[5]), 0xFF);
}

}  // namespace
}  // namespace chromlet
