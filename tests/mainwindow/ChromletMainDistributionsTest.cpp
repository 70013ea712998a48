// The editors' backgrounds: planes, distributions, cached stretches, the C/L rotation, the
// gradient strip and which page redraws what.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "colour/RGBLabXYZ.h"
#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/ChromletMain_Distributions.h"

namespace chromlet {
namespace {

void SolidSource(TImageVBPP& v, int32_t w, int32_t h, uint16_t r, uint16_t g, uint16_t b) {
  v.Realloc(w, h, true);
  for (int32_t i = 0; i < v.Image64.Size; ++i) v.Image64.Data[i] = {r, g, b, 65535};
}

uint32_t Packed(const TBGRAPixel32& p) { return uint32_t(p.B) | uint32_t(p.G) << 8 | uint32_t(p.R) << 16; }

int32_t CountNot(const TImage32& image, uint32_t rgb) {
  int32_t n = 0;
  for (int32_t i = 0; i < image.Size; ++i) n += Packed(image.Data[i]) != rgb;
  return n;
}

// Pictures for the eye: CHROMLET_SHOT_DIR=/some/folder writes them as PNG.
void Shot(const TImage32& image, const char* name) {
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR"))
    SaveImage32ToFile(image, UTF8ToWide(std::string(dir) + "/" + name), TICCProfileBlob{});
}

TEST(Distributions, PlanesOffAreGreyAndEmptyViewKeepsTheFlag) {
  TImageVBPP empty;
  TDistributionSettings s;
  s.ColorPlane = false;
  s.DoubleGrid = true;
  TChromletDistributionCalculator flags;
  flags.InvalidateDistributions();
  TGridPairPictures p;
  ASSERT_TRUE(PlotABDistribution(true, empty, nullptr, s, 64, 48, flags, p));
  EXPECT_EQ(CountNot(p.First, 0x606060), 0);
  EXPECT_EQ(CountNot(p.Second, 0x404040), 0);
  EXPECT_EQ(p.First.Data[5].A, 255);
  // Nothing was plotted, so the distribution is still owed.
  EXPECT_TRUE(flags.ABDirty);
  TGridPairPictures cl;
  ASSERT_TRUE(PlotCLDistribution(true, empty, nullptr, s, 64, 48, flags, cl));
  EXPECT_EQ(CountNot(cl.First, 0x606060), 0);
  EXPECT_EQ(CountNot(cl.Second, 0x606060), 0);
  // No room: nothing drawn.
  EXPECT_FALSE(PlotABDistribution(true, empty, nullptr, s, 0, 48, flags, p));
}

TEST(Distributions, SolidImageShadesOnePlacePerGrid) {
  TImageVBPP view;
  SolidSource(view, 40, 30, 50000, 30000, 20000);
  TDistributionSettings s;
  s.ColorPlane = false;
  TChromletDistributionCalculator flags;
  flags.InvalidateDistributions();
  TGridPairPictures ab, cl;
  ASSERT_TRUE(PlotABDistribution(true, view, nullptr, s, 101, 101, flags, ab));
  EXPECT_FALSE(flags.ABDirty);
  EXPECT_EQ(CountNot(ab.First, 0x606060), 1);
  EXPECT_TRUE(flags.CLDirty);
  ASSERT_TRUE(PlotCLDistribution(true, view, nullptr, s, 101, 101, flags, cl));
  EXPECT_FALSE(flags.CLDirty);
  EXPECT_EQ(CountNot(cl.First, 0x606060), 1);
  EXPECT_EQ(CountNot(cl.Second, 0x606060), 1);

  // Where the one colour lands: the model coordinates through the grid's transform.
  float l, x, y;
  CurrentColorModel().RGBToModel(50000 / 65535.0f, 30000 / 65535.0f, 20000 / 65535.0f, l, x, y);
  const int32_t column = std::clamp(int32_t(std::nearbyint(50 - 1 + 10 * 99 / 2000.0f * x)), 0, 99);
  const int32_t row = std::clamp(int32_t(std::nearbyint(50 - 1 - 10 * 99 / 2000.0f * y)), 0, 100);
  EXPECT_NE(Packed(ab.First.Pixel(column, row)), 0x606060u) << column << "," << row;
}

TEST(Distributions, PlainRedrawStretchesTheCacheAndComputesNothing) {
  TImageVBPP view;
  SolidSource(view, 16, 16, 60000, 20000, 20000);
  TDistributionSettings s;
  TChromletDistributionCalculator flags;
  TGridPairPictures p;
  ASSERT_TRUE(PlotABDistribution(true, view, nullptr, s, 100, 80, flags, p));
  TImage32 cached;
  const TDisposeAtEnd dispose89(cached);
  cached.Realloc(100, 80);
  cached.Copy(p.CachedFirst, false);
  // A changed picture and dirty flags: without Recalculate neither is looked at.
  SolidSource(view, 16, 16, 0, 0, 60000);
  flags.ABDirty = true;
  ASSERT_TRUE(PlotABDistribution(false, view, nullptr, s, 200, 160, flags, p));
  EXPECT_TRUE(flags.ABDirty);
  ASSERT_EQ(p.First.Width, 200);
  TImage32 expected;
  const TDisposeAtEnd dispose98(expected);
  expected.Realloc(200, 160);
  expected.ResizeFrom(cached, 200, 160);
  expected.SetAlpha(255);
  EXPECT_TRUE(p.First.IsEqual(expected));
  EXPECT_TRUE(p.CachedFirst.IsEqual(cached));
}

TEST(Distributions, InputLutMovesTheDistribution) {
  TImageVBPP view;
  SolidSource(view, 8, 8, 30000, 30000, 30000);
  TDistributionSettings s;
  s.ColorPlane = false;
  T3DLut lut;
  lut.SetSize(9);
  lut.SetDefault();
  // The step's input makes every grey reddish.
  for (int32_t i = 0; i < lut.NumPoints; ++i) lut.PlaneR[i] = std::min(1.0f, lut.PlaneR[i] + 0.3f);
  TChromletDistributionCalculator flags;
  TGridPairPictures plain, through;
  PlotABDistribution(true, view, nullptr, s, 101, 101, flags, plain);
  PlotABDistribution(true, view, &lut, s, 101, 101, flags, through);
  EXPECT_FALSE(plain.First.IsEqual(through.First));
  // A 2-node LUT is no input LUT.
  T3DLut two;
  two.SetSize(2);
  two.SetDefault();
  for (int32_t i = 0; i < two.NumPoints; ++i) two.PlaneR[i] = 1;
  TGridPairPictures skipped;
  PlotABDistribution(true, view, &two, s, 101, 101, flags, skipped);
  EXPECT_TRUE(plain.First.IsEqual(skipped.First));
}

TEST(Distributions, CLRotation) {
  struct Case {
    float first, second, angle, scale, la, lb;
  } cases[] = {
      {3, 5, 0, 1, 3, 5},
      {3, 5, 0, 2, 6, 10},
      {3, 5, float(M_PI / 2), 1, -5, 3},
      {-4, 0, float(M_PI), 1, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CLHorizontalValue(c.first, c.second, false, c.angle, c.scale), c.la, 1e-5);
    EXPECT_NEAR(CLHorizontalValue(c.first, c.second, true, c.angle, c.scale), c.lb, 1e-5);
  }
  TDistributionSettings s;
  s.ZoomY = 1000;
  int32_t column, row;
  // Angle 0: LA's horizontal value is the first component (×10 + 1000) over the zoom.
  ASSERT_TRUE(CLPlotPosition({50, 3, 40}, false, s, 202, 102, column, row));
  EXPECT_EQ(column, (30 + 1000) * 200 / 2000);
  EXPECT_EQ(row, 500 * 100 / 1000);
  // Beyond the grid: held at the last plot column and row.
  ASSERT_TRUE(CLPlotPosition({-20, 500, 0}, false, s, 202, 102, column, row));
  EXPECT_EQ(column, 200);
  EXPECT_EQ(row, 101);
}

TEST(Distributions, SwatchesAndChartPointsAreMarked) {
  TImageVBPP view;
  TDistributionSettings s;
  s.ColorPlane = false;
  s.ChartPoints = true;
  s.ChartPatches = {{50, 20, 20}};
  s.GlobalSwatches = {{50, -20, -20}};
  TChromletDistributionCalculator flags;
  TGridPairPictures p;
  ASSERT_TRUE(PlotABDistribution(true, view, nullptr, s, 101, 101, flags, p));
  // Swatch: a black cross 3 left/up and 4 right/down of its place.
  const int32_t sx = int32_t(std::nearbyint(49 + 0.495f * -20)), sy = int32_t(std::nearbyint(49 + 0.495f * 20));
  EXPECT_EQ(Packed(p.First.Pixel(sx - 3, sy)), 0u);
  EXPECT_EQ(Packed(p.First.Pixel(sx + 4, sy)), 0u);
  EXPECT_EQ(Packed(p.First.Pixel(sx, sy - 3)), 0u);
  EXPECT_EQ(Packed(p.First.Pixel(sx + 5, sy)), 0x606060u);
  const int32_t cx = int32_t(std::nearbyint(49 + 0.495f * 20)), cy = int32_t(std::nearbyint(49 - 0.495f * 20));
  EXPECT_EQ(Packed(p.First.Pixel(cx, cy)), 0xFFFFFFu);
  // The swatch stays after a plain redraw (marked on the stretched picture).
  ASSERT_TRUE(PlotABDistribution(false, view, nullptr, s, 101, 101, flags, p));
  EXPECT_EQ(Packed(p.First.Pixel(sx - 3, sy)), 0u);
}

TEST(Distributions, GradientStripAndMarker) {
  TImage32 strip;
  const TDisposeAtEnd dispose180(strip);
  DrawABGradient(strip, 50, 10, -5, {}, false, 0);
  ASSERT_EQ(strip.Width, 22);
  for (int32_t y : {0, 25, 49}) EXPECT_EQ(Packed(strip.Pixel(0, y)), Packed(strip.Pixel(21, y)));
  EXPECT_GT(strip.Pixel(0, 0).G, strip.Pixel(0, 49).G);  // lightness 100 at the top
  // A displacement that pushes A up shows on the right half only.
  DrawABGradient(strip, 50, 0, 0, [](int32_t, float, float& a, float&) { a += 300; }, false, 0);
  EXPECT_NE(Packed(strip.Pixel(0, 25)), Packed(strip.Pixel(21, 25)));
  EXPECT_EQ(Packed(strip.Pixel(0, 25)), Packed(strip.Pixel(10, 25)));
  // Double grid: grid 1 alone at full weight, grid 2 at none; balance 100 (b = 1) gives 0.5 + sin(π/2)/2.
  EXPECT_NEAR(ABGradientGrid1Weight(0.5f, 100), 1.0f, 1e-6);
  EXPECT_EQ(ABGradientMarkerRow(100, 50), 0);
  EXPECT_EQ(ABGradientMarkerRow(0, 50), 49);
  EXPECT_EQ(ABGradientMarkerColor(50), 0xFF000000u);
  EXPECT_EQ(ABGradientMarkerColor(49.9f), 0xFFFFFFFFu);
  Shot(strip, "ab-gradient.png");
}

TEST(Distributions, PagesRedrawOnlyWhatIsDirty) {
  TChromletDistributionCalculator flags;
  TRedrawContext c;
  // A Volume edit marks the A/B picture; the first A/B visit redraws it, the next does not.
  flags.ABDirty = true;
  EXPECT_TRUE(UpdateCurrentHistogramPlan(flags, TDistributionPage::Volume, c).VolumePlane);
  EXPECT_FALSE(UpdateCurrentHistogramPlan(flags, TDistributionPage::Volume, c).AB);
  EXPECT_TRUE(UpdateCurrentHistogramPlan(flags, TDistributionPage::AB, c).AB);
  TImageVBPP view;
  SolidSource(view, 4, 4, 1000, 2000, 3000);
  TGridPairPictures p;
  PlotABDistribution(true, view, nullptr, TDistributionSettings{}, 50, 50, flags, p);
  EXPECT_FALSE(UpdateCurrentHistogramPlan(flags, TDistributionPage::AB, c).AB);
  c.ActiveBlockChanged = true;
  EXPECT_TRUE(UpdateCurrentHistogramPlan(flags, TDistributionPage::AB, c).AB);
  // Curves page in a chain preset: only the active block's kind.
  c = {};
  c.V1Preset = false;
  c.ActiveBlockType = 13;
  MarkPageDirty(flags, TDistributionPage::Curves);
  const TDistributionRedraws r = UpdateCurrentHistogramPlan(flags, TDistributionPage::Curves, c);
  EXPECT_FALSE(r.SatLum);
  EXPECT_TRUE(r.MasterRGB);
  MarkPageDirty(flags, TDistributionPage::Tools);
  EXPECT_TRUE(flags.MaskDirty && flags.ExtLutDirty);
  EXPECT_FALSE(flags.Curves2DDirty);
}

TEST(Distributions, CurvesHistogramsAndTwoDPlanes) {
  TImageVBPP view;
  SolidSource(view, 10, 10, 65535, 0, 0);
  TChromletDistributionCalculator flags;
  flags.InvalidateDistributions();
  TCurvesHistograms h;
  CalcMasterRGBHistograms(view, nullptr, 0, flags, h);
  EXPECT_FALSE(flags.RGBDirty);
  EXPECT_GT(MasterRGBHistogramFor(h, 1).Data[255], 0.0f);  // red at 255
  EXPECT_GT(MasterRGBHistogramFor(h, 2).Data[0], 0.0f);    // green at 0
  EXPECT_EQ(&SatLumHistogramFor(h, 3), &h.LumaSat);
  CalcSatLumHistograms(view, nullptr, flags, h);
  EXPECT_FALSE(flags.SatLumDirty);
  T2DCurvesPictures planes;
  ASSERT_TRUE(Draw2DCurvesDistribution(true, view, nullptr, nullptr, nullptr, 60, 60, flags, planes));
  EXPECT_FALSE(flags.Curves2DDirty);
  EXPECT_GT(CountNot(planes.RG, 0x606060), 0);
  TImage32 axis;
  const TDisposeAtEnd dispose243(axis);
  DrawCLAxisPlane(axis, 80, 80, false, nullptr, 0.3f, 20, 20);
  Shot(axis, "cl-axis.png");
  EXPECT_EQ(Packed(axis.Pixel(40, 40)), 0u);  // the axes cross at the centre
}

// One pass for both editors when they read the same stage: the same histograms as two passes;
// with two stages each editor keeps its own input.
TEST(Distributions, CurvesHistogramsShareOnePassOnlyForOneStage) {
  TImageVBPP view;
  SolidSource(view, 10, 10, 40000, 20000, 5000);
  T3DLut warm;
  warm.SetSize(9);
  warm.SetDefault();
  for (int32_t i = 0; i < warm.NumPoints; ++i) warm.PlaneB[i] = std::min(1.0f, warm.PlaneB[i] + 0.4f);
  auto same = [](const TSample32& a, const TSample32& b) {
    for (int32_t i = 0; i < 256; ++i)
      if (a.Data[i] != b.Data[i]) return false;
    return true;
  };
  for (const T3DLut* rgbInput : {static_cast<const T3DLut*>(nullptr), static_cast<const T3DLut*>(&warm)}) {
    TChromletDistributionCalculator flags;
    flags.InvalidateDistributions();
    TCurvesHistograms separate, together;
    CalcSatLumHistograms(view, nullptr, flags, separate);
    CalcMasterRGBHistograms(view, rgbInput, 0, flags, separate);
    flags.InvalidateDistributions();
    CalcCurvesHistograms(view, nullptr, rgbInput, 0, true, true, flags, together);
    EXPECT_FALSE(flags.SatLumDirty || flags.RGBDirty);
    for (int32_t item = 0; item < 4; ++item) {
      EXPECT_TRUE(same(SatLumHistogramFor(separate, item), SatLumHistogramFor(together, item))) << item;
      EXPECT_TRUE(same(MasterRGBHistogramFor(separate, item), MasterRGBHistogramFor(together, item))) << item;
    }
  }
  // Only what is asked for is computed.
  TChromletDistributionCalculator flags;
  flags.InvalidateDistributions();
  TCurvesHistograms h;
  CalcCurvesHistograms(view, nullptr, nullptr, 0, false, true, flags, h);
  EXPECT_TRUE(flags.SatLumDirty);
  EXPECT_FALSE(flags.RGBDirty);
}

// A photo-like gradient through the planes, for the eye.
TEST(Distributions, GalleryPictures) {
  TImageVBPP view;
  view.Realloc(120, 90, true);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 120; ++x)
      view.Image64.Pixel(x, y) = {uint16_t(x * 540), uint16_t(y * 700), uint16_t((119 - x) * 300 + y * 200), 65535};
  TDistributionSettings s;
  s.DoubleGrid = true;
  s.GlobalSwatches = {{50, 30, -20}};
  TChromletDistributionCalculator flags;
  TGridPairPictures ab, cl;
  ASSERT_TRUE(PlotABDistribution(true, view, nullptr, s, 256, 256, flags, ab));
  ASSERT_TRUE(PlotCLDistribution(true, view, nullptr, s, 256, 256, flags, cl));
  Shot(ab.First, "ab-grid1.png");
  Shot(ab.Second, "ab-grid2.png");
  Shot(cl.First, "cl-la.png");
  Shot(cl.Second, "cl-lb.png");
  EXPECT_GT(CountNot(ab.CachedFirst, 0), 0);
}

}  // namespace
}  // namespace chromlet
