// The colour chart tool without the toolkit: patch names, typed numbers, chart types, placing
// the grid, sampling a drawn chart, the panel's measurements (with Little CMS as the judge of
// the CIEDE2000 average), the HALD capture and the matching LUT's checks.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "colour/RGBLabXYZ.h"
#include "colour/ChannelMixerCircular.h"
#include "core/LogGamma.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "matching/ColorCheckerData.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

TEST(ChartNames, PatchNamesAndTypedNumbers) {
  struct Case {
    int32_t index, columns;
    bool swatches;
    const char* name;
  };
  for (const Case& c : {Case{0, 6, false, "A1"}, Case{25, 60, false, "Z1"}, Case{26, 60, false, "AA1"},
                        Case{27, 60, false, "AB1"}, Case{7, 6, false, "B2"}, Case{-1, 6, false, "-"},
                        Case{5, 6, true, "5"}, Case{9, 0, false, "9"}})
    EXPECT_EQ(PatchgridPatchIndexToName(c.index, c.columns, c.swatches), c.name) << c.index;

  double v = 0;
  EXPECT_TRUE(ReadLenientNumber("1.5 stops", v));
  EXPECT_DOUBLE_EQ(v, 1.5);
  EXPECT_TRUE(ReadLenientNumber(" -0.25x", v));
  EXPECT_DOUBLE_EQ(v, -0.25);
  EXPECT_FALSE(ReadLenientNumber("stops", v));

  int32_t side = -1;
  for (const char* bad : {"0", "51", "", "6x"}) EXPECT_FALSE(ParseCustomChartSide(bad, side)) << bad;
  EXPECT_TRUE(ParseCustomChartSide("1", side));
  EXPECT_EQ(side, 1);
  EXPECT_TRUE(ParseCustomChartSide("50", side));
  EXPECT_EQ(side, 50);

  EXPECT_EQ(LightenedLabelColor(0x000000), 0x3F3F3Fu);
  EXPECT_EQ(LightenedLabelColor(0xFFFFFF), 0xFDFDFDu);
  EXPECT_EQ(ChartTypeItems().size(), size_t(kChartTypeItemCount));
  EXPECT_EQ(ChartTypeItems()[size_t(kChartSwatches)], "Color swatches");
  EXPECT_EQ(ChartMatchingUndoName(1), "Color matrix");
  EXPECT_EQ(ChartMatchingUndoName(6), "3DLUT");
}

TEST(ChartTypes, BuiltInCustomAndMissingTables) {
  MessageCapture capture;
  TChartTool tool;
  tool.SetVisibleRect(0, 0, 1200, 800);
  ASSERT_TRUE(tool.ApplyBuiltInType(0));
  EXPECT_EQ(tool.Grid().Cols, 6);
  EXPECT_EQ(tool.Grid().Rows, 4);
  // Placed in the middle: step min(1200 / 6, 800 / 4) = 200, corners ± 200 × 6 / 4 and ± 200 × 4 / 4.
  EXPECT_EQ(tool.Grid().Dots[0][0].X, 600 - 300);
  EXPECT_EQ(tool.Grid().Dots[5][0].X, 600 + 300);
  EXPECT_EQ(TChartTool::ImageRow(tool.Grid().Dots[0][0].Y), 400 - 200);
  EXPECT_EQ(TChartTool::ImageRow(tool.Grid().Dots[0][3].Y), 400 + 200);
  EXPECT_EQ(tool.Grid().Dots[1][0].X, 420);  // spread evenly between the corners

  ASSERT_TRUE(tool.ApplyBuiltInType(1));
  EXPECT_EQ(tool.Grid().Cols, 6);
  EXPECT_EQ(tool.Grid().Rows, 4);

  // Types 2..14 have no reference data here.
  for (int32_t type : {2, 10, 14}) {
    capture.Clear();
    EXPECT_FALSE(tool.ApplyBuiltInType(type));
    EXPECT_TRUE(capture.Contains("Reference data for this chart type is not available")) << type;
  }

  EXPECT_FALSE(tool.MakeCustom(0, 4));
  EXPECT_FALSE(tool.MakeCustom(51, 4));
  ASSERT_TRUE(tool.MakeCustom(50, 1));
  EXPECT_EQ(tool.Table.Count, 50);
  EXPECT_FLOAT_EQ(tool.Table.Patches[0].L, 10);
  EXPECT_NEAR(tool.Table.Patches[49].L, 99.9f, 1e-4);
  EXPECT_FLOAT_EQ(tool.Table.Patches[1].B, 1.0f / 50 * 80 - 40);
  ASSERT_TRUE(tool.MakeCustom(1, 1));
  EXPECT_EQ(tool.Grid().DotCount(), 1);
}

// A chart drawn into a 16-bit image: patch k of the table as a square around a known centre,
// its colour the reference through the chart transform, optionally scaled in linear light.
struct DrawnChart {
  TImage64 Image{};
  TChartTool Tool;
  int32_t Corners[8] = {};
  explicit DrawnChart(int32_t chartType = 0) {
    Tool.SetVisibleRect(0, 0, 640, 480);
    if (chartType >= 0) {
      EXPECT_TRUE(Tool.ApplyBuiltInType(chartType));
    }
    Image.Alloc(640, 480);
    for (int32_t k = 0; k < Image.Size; ++k) Image.Data[k] = {30000, 30000, 30000, 65535};
  }
  void Draw() {
    const int32_t cols = Tool.Table.Columns, rows = Tool.Table.Rows;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) {
        const TPatchgridPatch& p = Tool.Table.Patch(c, r);
        float R, G, B;
        if (Tool.Transforms.LabToImage != nullptr) {
          const float in[3] = {p.L, p.A, p.B};
          float out[4];
          cmsDoTransform(Tool.Transforms.LabToImage, in, out, 1);
          R = out[0], G = out[1], B = out[2];
        } else {
          LABtoRGBSingle(p.L, p.A, p.B, R, G, B);
        }
        const auto word = [&](float v) {
          return uint16_t(std::lround(std::clamp(GammaScaleLinear(0, v, Gain), 0.0f, 1.0f) * 65535));
        };
        const int32_t cx = 100 + c * 80, cy = 100 + r * 80;
        for (int32_t y = cy - 30; y <= cy + 30; ++y)
          for (int32_t x = cx - 30; x <= cx + 30; ++x) Image.Data[y * 640 + x] = {word(R), word(G), word(B), 65535};
      }
    const int32_t lastX = 100 + (cols - 1) * 80, lastY = 100 + (rows - 1) * 80;
    const int32_t k[8] = {100, 100, 100, lastY, lastX, 100, lastX, lastY};
    std::copy(k, k + 8, Corners);
    Tool.SetGridCorners(Corners);
  }
  float Gain = 1.0f;
  ~DrawnChart() { Image.Dispose(); }
};

TEST(ChartSampling, DrawnChartGivesItsReferencesAndNoise) {
  MessageCapture capture;
  DrawnChart chart;
  chart.Draw();
  EXPECT_EQ(chart.Tool.Grid().Dots[1][0].X, 180);
  EXPECT_EQ(TChartTool::ImageRow(chart.Tool.Grid().Dots[0][1].Y), 180);
  TChartPairs pairs;
  ASSERT_TRUE(chart.Tool.SampleChartColors(chart.Image, nullptr, false, pairs));
  ASSERT_EQ(pairs.Source.Size, 24);
  ASSERT_EQ(pairs.Reference.Size, 24);
  for (int32_t k = 0; k < 24; ++k) {
    EXPECT_NEAR(pairs.Source.Data[k].R, std::clamp(pairs.Reference.Data[k].R, 0.0f, 1.0f), 1.0 / 255) << k;
    EXPECT_NEAR(pairs.Source.Data[k].B, std::clamp(pairs.Reference.Data[k].B, 0.0f, 1.0f), 1.0 / 255) << k;
    EXPECT_EQ(pairs.Source.Data[k].A, 1.0f);
    EXPECT_GT(pairs.Reference.Data[k].A, 0.0f);
  }
  EXPECT_EQ(chart.Tool.NoiseLabel, "Noise: 0.0%");

  // A disabled dot gives a zero pair; a dot at the image's corner samples the clipped square.
  chart.Tool.Grid().Dots[2][1].Disabled = 1;
  chart.Tool.Grid().Dots[0][0].X = 0;
  chart.Tool.Grid().Dots[0][0].Y = 0;
  ASSERT_TRUE(chart.Tool.SampleChartColors(chart.Image, nullptr, false, pairs));
  EXPECT_EQ(pairs.Reference.Data[8].A, 0.0f);
  EXPECT_EQ(pairs.Source.Data[8].R, 0.0f);
  EXPECT_NEAR(pairs.Source.Data[0].G, 30000 / 65535.0, 1e-4);
}

TEST(ChartMeasurement, IdentityGradeAgreesWithLittleCms) {
  MessageCapture capture;
  DrawnChart chart;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGBA_FLT, lab, TYPE_Lab_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0);
  cmsHTRANSFORM fromLab = cmsCreateTransform(lab, TYPE_Lab_FLT, srgb, TYPE_RGBA_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0);
  chart.Tool.Transforms.ImageToLab = toLab;
  chart.Tool.Transforms.LabToImage = fromLab;
  chart.Tool.DeltaEKind = 2;
  chart.Draw();
  // A grade that halves the light: exposure −1 stop on the greys.
  T3DLut half;
  half.SetSize(17);
  half.SetDefault();
  for (int64_t k = 0; k < half.NodeCount(); ++k) {
    half.PlaneR[k] = GammaScaleLinear(0, half.PlaneR[k], 0.5f);
    half.PlaneG[k] = GammaScaleLinear(0, half.PlaneG[k], 0.5f);
    half.PlaneB[k] = GammaScaleLinear(0, half.PlaneB[k], 0.5f);
  }
  const TChartMeasurement m = chart.Tool.Measure(chart.Image, nullptr, &half, false);
  ASSERT_TRUE(m.Valid);
  // The same Lab pairs through Little CMS's own CIEDE2000.
  double sum = 0;
  int32_t n = 0;
  TImage128 work{};
  work.Alloc(6, 4);
  work.Copy(chart.Tool.Kept.Source);
  for (int32_t k = 0; k < 24; ++k) {
    TBGRAPixel128 w = work.Data[k];
    half.ProcessColorTetrahedralSingle(w.R, w.G, w.B);
    const TBGRAPixel128& r = chart.Tool.Kept.Reference.Data[k];
    const float a[4] = {r.R, r.G, r.B, 0}, b[4] = {w.R, w.G, w.B, 0};
    cmsCIELab la, lb;
    float outA[3], outB[3];
    cmsDoTransform(toLab, a, outA, 1);
    cmsDoTransform(toLab, b, outB, 1);
    la = {outA[0], outA[1], outA[2]};
    lb = {outB[0], outB[1], outB[2]};
    sum += cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
    ++n;
  }
  work.Dispose();
  EXPECT_NEAR(m.AverageDeltaE, sum / n, 0.01);
  EXPECT_EQ(m.DeltaELabel.rfind("AvgDE00: ", 0), 0u) << m.DeltaELabel;
  EXPECT_EQ(m.ExposureLabel.rfind("Exposure: -1.0 (", 0), 0u) << m.ExposureLabel;
  EXPECT_EQ(m.MaxDeltaELabel.rfind("MaxDE: ", 0), 0u);

  // Unprocessed ("Show Before"): the photo is the chart.
  const TChartMeasurement before = chart.Tool.Measure(chart.Image, nullptr, &half, true);
  EXPECT_LT(before.AverageDeltaE, 0.5f);
  EXPECT_EQ(before.ExposureLabel.rfind("Exposure: 0.0 (", 0), 0u) << before.ExposureLabel;

  // The label mode and the kinds.
  chart.Tool.LabelMode = 1;
  chart.Tool.DeltaEKind = 0;
  const TChartMeasurement mode1 = chart.Tool.Measure(chart.Image, nullptr, &half, false);
  EXPECT_EQ(mode1.DeltaELabel.rfind("ColDE76: ", 0), 0u);
  EXPECT_EQ(mode1.MaxDeltaELabel.rfind("GreyDE76: ", 0), 0u);
  cmsDeleteTransform(toLab);
  cmsDeleteTransform(fromLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
}

TEST(ChartMeasurement, GreyPatchesDriveContrastAndExposure) {
  MessageCapture capture;
  // One grey patch: both contrasts 0.0 stops.
  DrawnChart one(-1);
  ASSERT_TRUE(one.Tool.MakeCustom(3, 1));
  one.Tool.Table.Patches[1].L = 50;
  one.Tool.Table.Patches[1].A = 0;
  one.Tool.Table.Patches[1].B = 0;
  one.Tool.Table.Patches[0].A = 40;
  one.Tool.Table.Patches[2].A = 40;
  one.Tool.InitializeGrid();
  one.Draw();
  const TChartMeasurement m1 = one.Tool.Measure(one.Image, nullptr, nullptr, false);
  EXPECT_EQ(m1.ContrastLabel, "Contrast: Cur:0.0 Ref: 0.0 stops");
  EXPECT_EQ(m1.DeviationLabel.rfind("Deviation: --- B:", 0), 0u) << m1.DeviationLabel;

  // No grey patch: no exposure, no contrast.
  DrawnChart none(-1);
  ASSERT_TRUE(none.Tool.MakeCustom(3, 1));
  none.Draw();
  const TChartMeasurement m0 = none.Tool.Measure(none.Image, nullptr, nullptr, false);
  EXPECT_EQ(m0.ExposureLabel, "Exposure: -");
  EXPECT_EQ(m0.ContrastLabel, "Contrast: N/A");

  // An empty table only writes "---".
  TChartTool empty;
  TImage64 image{};
  const TChartMeasurement e = empty.Measure(image, nullptr, nullptr, false);
  EXPECT_FALSE(e.Valid);
  EXPECT_EQ(e.DeltaELabel, "---");
}

TEST(ChartExposure, ShiftFromTextAndAutoPreserve) {
  MessageCapture capture;
  DrawnChart chart;
  EXPECT_TRUE(chart.Tool.SetExposureShiftFromText("1.5 stops"));
  EXPECT_FLOAT_EQ(chart.Tool.ExposureShift, 1.5f);
  EXPECT_FALSE(chart.Tool.SetExposureShiftFromText("stops"));
  EXPECT_FLOAT_EQ(chart.Tool.ExposureShift, 1.5f);
  double v = 0;
  EXPECT_TRUE(TChartTool::ExposureOfLabel("Exposure: -0.7 (-0.9..+0.1)", v));
  EXPECT_DOUBLE_EQ(v, -0.7);
  EXPECT_FALSE(TChartTool::ExposureOfLabel("Exposure: -", v));

  // A photo one stop under: "Auto preserve exposure" finds the shift of −1... as the shift that
  // brings the references down to the photo: −log2(reference / source) = −1.
  chart.Tool.ExposureShift = 0;
  chart.Gain = 0.5f;
  chart.Draw();
  chart.Tool.AutoPreserveExposure = true;
  TChartPairs pairs;
  chart.Tool.SampleChartColors(chart.Image, nullptr, false, pairs);
  EXPECT_NEAR(chart.Tool.ExposureShift, -1.0f, 0.05f);
  // The shifted references now meet the photo.
  EXPECT_NEAR(pairs.Reference.Data[21].G, pairs.Source.Data[21].G, 0.01f);
}

TEST(ChartHald, CaptureSizesAndNearIdentity) {
  MessageCapture capture;
  // A level-3 Hald (27 × 27 colours), each colour drawn as an 8 × 8 square.
  TImage64 hald{};
  hald.CreateHaldIdentity(3);
  TImage64 image{};
  image.Alloc(27 * 8, 27 * 8);
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) image.Data[y * image.Width + x] = hald.Data[(y / 8) * 27 + x / 8];
  TChartTool tool;
  tool.SetVisibleRect(0, 0, image.Width, image.Height);
  ASSERT_TRUE(tool.MakeCustom(26, 26));
  T3DLut lut;
  EXPECT_EQ(tool.CaptureHald(image, false, lut), "Can not capture HALD from this Chart Grid: HALD Size should be 27x27 or 125x125");
  ASSERT_TRUE(tool.MakeCustom(27, 20));
  EXPECT_EQ(tool.CaptureHald(image, false, lut), "Can not capture HALD from this Chart Grid: HALD should have square shape");
  ASSERT_TRUE(tool.MakeCustom(27, 27));
  const int32_t corners[8] = {4, 4, 4, 27 * 8 - 4, 27 * 8 - 4, 4, 27 * 8 - 4, 27 * 8 - 4};
  tool.SetGridCorners(corners);
  tool.BlackWhiteInterpolation = false;
  ASSERT_EQ(tool.CaptureHald(image, false, lut), "");
  ASSERT_EQ(lut.NumLevels, 9);
  float worst = 0;
  for (int32_t b = 0; b < 9; ++b)
    for (int32_t g = 0; g < 9; ++g)
      for (int32_t r = 0; r < 9; ++r) {
        worst = std::max(worst, std::fabs(lut.GetVal(lut.PlaneR, b, g, r) - r / 8.0f));
        worst = std::max(worst, std::fabs(lut.GetVal(lut.PlaneB, b, g, r) - b / 8.0f));
      }
  EXPECT_LT(worst, 1.0f / 255);
  hald.Dispose();
  image.Dispose();
}

TEST(ChartMatching, SourceChecksAndDuplicateColours) {
  MessageCapture capture;
  TImage128 s{}, d{};
  s.Alloc(4, 1);
  d.Alloc(4, 1);
  s.Clear();
  EXPECT_EQ(CheckMatchingSources(s), "All source data is zero. Can not continue.");
  s.Data[0] = {0.2f, 0.2f, 0.2f, 1};
  s.Data[1] = {0.2f, 0.2f, 0.201f, 1};
  s.Data[2] = {1.5f, 0.5f, 0.1f, 1};
  s.Data[3] = {0.9f, 0.9f, 0.9f, 1};
  EXPECT_EQ(CheckMatchingSources(s), "");
  EXPECT_EQ(s.Data[2].B, 1.0f);  // clamped
  d.Data[0] = {0.2f, 0.2f, 0.2f, 1};
  d.Data[1] = {0.6f, 0.2f, 0.2f, 1};
  d.Data[2] = {0.5f, 0.5f, 0.5f, 1};
  d.Data[3] = {0.9f, 0.9f, 0.9f, 1};
  std::vector<std::pair<int32_t, int32_t>> asked;
  EXPECT_FALSE(DropContradictingPairs(s, d, [&](int32_t i, int32_t j) {
    asked.emplace_back(i, j);
    return false;
  }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(0, 1));
  EXPECT_EQ(d.Data[1].A, 0.0f);
  const std::string text = DuplicateColorsWarning(s, d, 0, 1, "A1", "B1");
  EXPECT_NE(text.find("(A1) (0.200, 0.200, 0.200) -> (0.200, 0.200, 0.200) and \n(B1) "), std::string::npos) << text;
  EXPECT_NE(text.find("Second color will be ignored"), std::string::npos);
  d.Data[1].A = 1;
  EXPECT_TRUE(DropContradictingPairs(s, d, [](int32_t, int32_t) { return true; }));
  EXPECT_FLOAT_EQ(MatchingExtrapolationLimit(5), 0.5f);
  EXPECT_FLOAT_EQ(MatchingExtrapolationLimit(10), 2.0f);
  s.Dispose();
  d.Dispose();
}

TEST(ChartGrid, LocatedCentresSnapToTheirFittedLattice) {
  // A turned, foreshortened chart: x = (a c + b r + t) / w, w = 1 + 0.03 c + 0.02 r.
  const auto truth = [](int32_t k, double& x, double& y) {
    const double c = k % 6, r = k / 6, w = 1 + 0.03 * c + 0.02 * r;
    x = (900 + 310 * c - 40 * r) / w;
    y = (700 + 35 * c + 300 * r) / w;
  };
  // The finder's error: up to 6 px each way, in a fixed pattern.
  const int32_t offsets[24][2] = {{5, -3}, {-6, 2}, {1, 6},  {-4, -5}, {6, 1},  {-2, -6}, {3, 4},  {-5, 0},
                                  {0, -4}, {4, 5},  {-3, 3}, {6, -2},  {-6, -1}, {2, -5}, {-1, 6}, {5, 2},
                                  {-4, 4}, {1, -6}, {3, -3}, {-5, 5},  {6, 0},  {-2, 3}, {4, -4}, {-3, -2}};
  TPatchgridPoints points{};
  double before = 0;
  for (int32_t k = 0; k < 24; ++k) {
    double x, y;
    truth(k, x, y);
    points[size_t(k)] = {int32_t(std::lround(x)) + offsets[k][0], int32_t(std::lround(y)) + offsets[k][1]};
    before = std::max(before, std::hypot(points[size_t(k)].X - x, points[size_t(k)].Y - y));
  }
  TPatchgridPoints snapped = points;
  SnapToFittedLattice(snapped);
  double after = 0;
  for (int32_t k = 0; k < 24; ++k) {
    double x, y;
    truth(k, x, y);
    after = std::max(after, std::hypot(snapped[size_t(k)].X - x, snapped[size_t(k)].Y - y));
  }
  EXPECT_GT(before, 6.5);
  EXPECT_LT(after, 3.5);
  // A centre taken from a neighbouring patch is no lattice: the points stay as located.
  TPatchgridPoints odd = points;
  odd[7] = odd[8];
  TPatchgridPoints kept = odd;
  SnapToFittedLattice(kept);
  for (int32_t k = 0; k < 24; ++k) EXPECT_EQ(kept[size_t(k)].X, odd[size_t(k)].X);
  // All at one place: no fit.
  TPatchgridPoints same{};
  for (TPatchgridPoint& p : same) p = {40, 40};
  SnapToFittedLattice(same);
  EXPECT_EQ(same[23].X, 40);
}

TEST(ChartGrid, QuarterTurnsMoveTheCornersRound) {
  TChartTool tool;
  tool.SetVisibleRect(0, 0, 1200, 800);
  ASSERT_TRUE(tool.ApplyBuiltInType(0));
  const int32_t k[8] = {100, 100, 120, 500, 700, 90, 690, 520};  // first row, last row, then the last column
  tool.SetGridCorners(k);
  const auto at = [&](int32_t c, int32_t r) {
    const TDotPoint d = tool.Grid().Dots[size_t(c)][size_t(r)];
    return std::make_pair(int32_t(d.X), TChartTool::ImageRow(d.Y));
  };
  const auto tl = at(0, 0), tr = at(5, 0), br = at(5, 3), bl = at(0, 3);
  tool.RotateGrid(1);
  // Clockwise: the first patch goes where the top right corner was, and so on round.
  EXPECT_EQ(at(0, 0), tr);
  EXPECT_EQ(at(5, 0), br);
  EXPECT_EQ(at(5, 3), bl);
  EXPECT_EQ(at(0, 3), tl);
  // The inner dots follow the corners: patch (1, 0) lies a fifth of the way down the right side.
  EXPECT_NEAR(at(1, 0).first, tr.first + (br.first - tr.first) / 5.0, 1.0);
  EXPECT_NEAR(at(1, 0).second, tr.second + (br.second - tr.second) / 5.0, 1.0);
  EXPECT_EQ(tool.Grid().Dots[0][0].Pinned, 1);
  EXPECT_EQ(tool.Grid().Dots[1][0].Pinned, 0);
  tool.RotateGrid(-1);
  EXPECT_EQ(at(0, 0), tl);
  EXPECT_EQ(at(5, 3), br);
  for (int n = 0; n < 4; ++n) tool.RotateGrid(1);
  EXPECT_EQ(at(0, 0), tl);
  EXPECT_EQ(at(5, 0), tr);
}

// The chart's white point: references given for D65 adapt to the D50 transforms (Bradford): a
// neutral stays neutral, a colour moves as Little CMS moves it.
TEST(ChartWhitePoint, ReferencesAdaptLikeLittleCms) {
  TChartTool tool;
  const TBGRAPixel128 atD50 = tool.ReferenceColor(55, 45, -35);
  ASSERT_TRUE(cmsWhitePointFromTemp(&tool.WhitePoint, 6504));
  const TBGRAPixel128 grey = tool.ReferenceColor(50, 0, 0);
  EXPECT_NEAR(grey.R, grey.B, 0.002f);
  const TBGRAPixel128 atD65 = tool.ReferenceColor(55, 45, -35);
  EXPECT_GT(std::abs(atD65.R - atD50.R) + std::abs(atD65.B - atD50.B), 0.01f);
  // Little CMS on its own: Lab for D65 to XYZ, Bradford to D50, to Lab D50, to sRGB.
  cmsCIEXYZ white, xyz, adapted;
  cmsxyY2XYZ(&white, &tool.WhitePoint);
  const cmsCIELab lab{55, 45, -35};
  cmsLab2XYZ(&white, &xyz, &lab);
  cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &xyz);
  cmsCIELab d50;
  cmsXYZ2Lab(cmsD50_XYZ(), &d50, &adapted);
  float r, g, b;
  LABtoRGBSingle(float(d50.L), float(d50.a), float(d50.b), r, g, b);
  EXPECT_NEAR(atD65.R, r, 0.002f);
  EXPECT_NEAR(atD65.G, g, 0.002f);
  EXPECT_NEAR(atD65.B, b, 0.002f);
}

// A camera that only mixes (linear light, rows summing to 1) and loses 0.4 EV: the exposure and
// matrix fit give back its inverse, and numpy's least squares on the same linear pairs agrees.
TEST(ChartMatching, MatrixFitRecoversTheCameraInverse) {
  std::vector<TPatchgridPatch> data;
  int32_t cols = 0, rows = 0;
  GetChartReferenceData(0, data, cols, rows);
  ASSERT_EQ(data.size(), 24u);
  const TColorMatrix camera{{0.80, 0.15, 0.05, 0.07, 0.86, 0.07, 0.03, 0.14, 0.83}};
  const float loss = std::exp2(-0.4f);
  TImage128 src{}, ref{};
  src.Alloc(24, 1);
  ref.Alloc(24, 1);
  std::ostringstream pairs;
  for (int k = 0; k < 24; ++k) {
    float r, g, b;
    LABtoRGBSingle(data[size_t(k)].L, data[size_t(k)].A, data[size_t(k)].B, r, g, b);
    TBGRAPixel128 o{GammaSRGBToLinear(std::clamp(b, 0.0f, 1.0f)), GammaSRGBToLinear(std::clamp(g, 0.0f, 1.0f)),
                    GammaSRGBToLinear(std::clamp(r, 0.0f, 1.0f)), 1};
    TBGRAPixel128 m = o;
    MatrixApplyRGB(camera, m.R, m.G, m.B);
    m.R *= loss, m.G *= loss, m.B *= loss;
    src.Data[k] = m;
    ref.Data[k] = o;
    pairs << m.R << ' ' << m.G << ' ' << m.B << ' ' << o.R << ' ' << o.G << ' ' << o.B << '\n';
  }
  const float offsets[3] = {0, 0, 0};
  const TChartFit fit = FitChartPairs(src, ref, offsets, false, true, {});
  EXPECT_TRUE(fit.ExposureFound);
  // The inverse of the camera with the lost exposure put back.
  const std::string folder = ::testing::TempDir();
  const std::string file = folder + "/chart_pairs.txt";
  std::ofstream(file) << pairs.str();
  const std::string script = "import numpy as n; d = n.loadtxt('" + file +
                             "'); x, *_ = n.linalg.lstsq(d[:, :3], d[:, 3:], rcond=None); "
                             "print(' '.join('%.6f' % v for v in x.T.flatten()))";
  std::string out;
  if (FILE* pipe = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  std::istringstream numbers(out);
  double lstsq[9];
  for (double& v : lstsq) ASSERT_TRUE(numbers >> v) << out;
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(fit.Combined.M[i], lstsq[i], 0.02) << "element " << i;
  }
  // And the pairs come out right through the combined matrix.
  for (int k = 0; k < 24; ++k) {
    TBGRAPixel128 c = src.Data[k];
    MatrixApplyRGB(fit.Combined, c.R, c.G, c.B);
    EXPECT_NEAR(c.R, ref.Data[k].R, 0.01) << k;
    EXPECT_NEAR(c.G, ref.Data[k].G, 0.01) << k;
    EXPECT_NEAR(c.B, ref.Data[k].B, 0.01) << k;
  }
  src.Dispose();
  ref.Dispose();
}

}  // namespace
}  // namespace chromlet
