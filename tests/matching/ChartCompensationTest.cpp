// Chart lighting compensation: a 14 × 10 chart with dark and bright neutrals round its edge
// under light that falls off to the left, the refusals, the sampling and the image pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "matching/ColorChecker.h"
#include "matching/ColorCheckerData.h"
#include "matching/PatchgridUtils.h"
#include "tests/support/MessageCapture.h"
#include "platform/SettingsStore.h"
#include "tests/support/SettingsSandbox.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

constexpr int kCols = 14, kRows = 10;
constexpr float kDark = 0.05f, kMid = 0.3f, kBright = 0.9f;

float Gain(int c) { return 0.7f + 0.3f * float(c) / float(kCols - 1); }

// Perimeter: dark (L 20) where column + row is even, bright (L 95) where odd; a few middle
// greys (L 50) inside; the rest colour patches.
struct SGChart {
  TPatchgridTable table;
  TImage128 sampled;
  SGChart() {
    table.Columns = kCols;
    table.Rows = kRows;
    table.Alloc(kCols * kRows);
    sampled.Alloc(kCols, kRows);
    sampled.Clear();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        TPatchgridPatch& p = table.Patch(c, r);
        const bool edge = c == 0 || r == 0 || c == kCols - 1 || r == kRows - 1;
        const bool mid = (c == 4 || c == 9) && (r == 3 || r == 6);
        float v = 0.5f;
        if (edge) {
          p.Neutral = true;
          p.L = (c + r) % 2 == 0 ? 20.0f : 95.0f;
          v = (c + r) % 2 == 0 ? kDark : kBright;
        } else if (mid) {
          p.Neutral = true;
          p.L = 50;
          v = kMid;
        } else {
          p.L = 60;
          p.A = 30;
        }
        sampled.Pixel(c, r) = MakePixel128(v * Gain(c), v * Gain(c), v * Gain(c), 1);
      }
  }
  ~SGChart() { sampled.Dispose(); }
};

TEST(ChartCompensation, EvensOutLightFallingOffAcrossTheChart) {
  SGChart chart;
  float maxBlack = -1, maxWhite = -1;
  int32_t blackIndex = -2, whiteIndex = -2;
  testing::SettingsSandbox settings;
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kChartSupportSettingsKey, true));
    store.WriteString(kChartSupportAddressValue, "charts@example.org");
    ASSERT_TRUE(store.CloseKey());
  }
  MessageCapture capture;
  {
    // The middle greys all lie above row 7, so the bottom rows of their map get no third
    // reference: the failure names the last such cell, once per run.
    SGChart again;
    CompensateDeviations(again.table, again.sampled, maxBlack, maxWhite, blackIndex, whiteIndex);
  }
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to calculate color chart deviations map. Please send your "
                                                      "chart reference data to charts@example.org to fix this "
                                                      "problem.(N10)"});
  CompensateDeviations(chart.table, chart.sampled, maxBlack, maxWhite, blackIndex, whiteIndex);
  EXPECT_EQ(capture.Texts().size(), 1u);
  ASSERT_TRUE(chart.table.CompensationValid);
  EXPECT_NEAR(chart.table.WhiteLevel.R, kBright * 0.85f, 0.02f);
  EXPECT_NEAR(chart.table.GreyLevel.G, kMid * (Gain(4) + Gain(9)) / 2, 1e-5f);
  EXPECT_GT(maxWhite, 0.05f);
  EXPECT_GE(whiteIndex, 0);
  EXPECT_GE(blackIndex, 0);
  // Before: bright patches spread over 0.27 (0.63 .. 0.9); after, far less.
  float lo = 1, hi = 0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      if (chart.table.Patch(c, r).L == 95) {
        lo = std::min(lo, chart.sampled.Pixel(c, r).R);
        hi = std::max(hi, chart.sampled.Pixel(c, r).R);
      }
  EXPECT_LT(hi - lo, 0.27f / 3) << lo << " " << hi;
  // The maps as reference colours.
  TImage128 colors;
  colors.Init();
  ASSERT_TRUE(SampleWhites(chart.table, colors));
  EXPECT_EQ(colors.Size, kCols * kRows);
  EXPECT_FLOAT_EQ(colors.Data[17].G, chart.table.WhiteMap.Data[17].G);
  ASSERT_TRUE(SampleGreys(chart.table, colors));
  ASSERT_TRUE(SampleBlacks(chart.table, colors));
  EXPECT_LT(colors.Data[0].R, colors.Data[kCols - 1].R);  // the darker left side
  colors.Dispose();
}

TEST(ChartCompensation, RefusalsAndNoMiddleLevel) {
  MessageCapture capture;
  float mb, mw;
  int32_t bi, wi;
  {
    // A ColorChecker 24: its six neutrals lie in one row.
    TPatchgridTable t;
    LoadChartReferenceTable(t, 0);
    TImage128 s;
    s.Alloc(6, 4);
    s.Fill(MakePixel128(0.5f, 0.5f, 0.5f, 1));
    CompensateDeviations(t, s, mb, mw, bi, wi);
    EXPECT_FALSE(t.CompensationValid);
    EXPECT_EQ(bi, -1);
    TImage128 wrong;
    wrong.Alloc(5, 4);
    CompensateDeviations(t, wrong, mb, mw, bi, wi);
    EXPECT_EQ(capture.Texts().back(), "Error in CompensateDeviations: Sizes mismatch, SrcSize = 20");
    s.Dispose();
    wrong.Dispose();
  }
  {
    // Without middle greys the grey map stays empty and sampling it is refused.
    SGChart chart;
    for (auto& p : chart.table.Patches)
      if (p.L == 50) p.Neutral = false;
    CompensateDeviations(chart.table, chart.sampled, mb, mw, bi, wi);
    EXPECT_TRUE(chart.table.CompensationValid);
    for (int i = 0; i < chart.sampled.Size; ++i) EXPECT_TRUE(std::isfinite(chart.sampled.Data[i].R));
    TImage128 colors;
    colors.Init();
    capture.Clear();
    EXPECT_FALSE(SampleGreys(chart.table, colors));
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in TPatchgridTable.SampleGreys - Data is nil"});
  }
  {
    // A cell whose white equals its black in one channel invalidates the whole compensation.
    SGChart chart;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) chart.sampled.Pixel(c, r).B = 0.2f;
    CompensateDeviations(chart.table, chart.sampled, mb, mw, bi, wi);
    EXPECT_FALSE(chart.table.CompensationValid);
  }
}

TEST(ChartCompensation, ImagePassThroughTheNearestCell) {
  SGChart chart;
  float mb, mw;
  int32_t bi, wi;
  CompensateDeviations(chart.table, chart.sampled, mb, mw, bi, wi);
  ASSERT_TRUE(chart.table.CompensationValid);
  // Dots 10 pixels apart: cell (c, r) at (10c + 5, 10r + 5).
  T2DEnvelopeDots grid;
  grid.SetSize(kCols, kRows);
  grid.SetBounds(0, 0, 1000, 1000);
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      grid.Dots[size_t(c)][size_t(r)].X = 10 * c + 5;
      grid.Dots[size_t(c)][size_t(r)].Y = 10 * r + 5;
    }
  const TPatchgridTable& t = chart.table;
  TImage64 image;
  image.Alloc(kCols * 10, kRows * 10);
  const int at = 3 + kCols * 2;  // cell (3, 2)
  auto word = [](float v) { return uint16_t(std::clamp(std::nearbyint(v * 65535), 0.0f, 65535.0f)); };
  for (int i = 0; i < image.Size; ++i)
    image.Data[i] = {word(t.BlackMap.Data[at].R), word(t.WhiteMap.Data[at].G), 1000, 4321};
  ASSERT_TRUE(PatchgridApplyCompensationToImage(image, t, grid));
  const TRGBAPixel64 p = image.Pixel(35, 25);
  EXPECT_NEAR(p.R, t.BlackLevel.R * 65535, 2);
  EXPECT_NEAR(p.G, t.WhiteLevel.G * 65535, 2);
  EXPECT_EQ(p.A, 4321);
  // Between cells (3, 2) and (4, 2) at equal distance, the later cell wins.
  const TRGBAPixel64 tie = image.Pixel(40, 25);
  const double expectR = (t.BlackLevel.R + (double(word(t.BlackMap.Data[at].R)) / 65535 - t.BlackMap.Data[at + 1].R) *
                                               (t.WhiteLevel.R - t.BlackLevel.R) /
                                               (t.WhiteMap.Data[at + 1].R - t.BlackMap.Data[at + 1].R)) * 65535;
  EXPECT_NEAR(tie.R, std::clamp(expectR, 0.0, 65535.0), 1);

  MessageCapture capture;
  T2DEnvelopeDots small;
  small.SetSize(6, 4);
  EXPECT_FALSE(PatchgridApplyCompensationToImage(image, t, small));
  EXPECT_EQ(capture.Texts().back(), "The chart grid does not match the chart table. Can not continue.");
  TPatchgridTable invalid;
  EXPECT_FALSE(PatchgridApplyCompensationToImage(image, invalid, grid));
  EXPECT_EQ(capture.Texts().back(), "Black/white compensation data is unavailable for this chart. Can not continue.");
  image.Dispose();
}

}  // namespace
}  // namespace chromlet
