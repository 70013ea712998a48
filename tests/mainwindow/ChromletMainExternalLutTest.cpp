// The External LUT: files written by ImageMagick, ffmpeg and Python read by extension (with
// OpenColorIO as the judge of the text LUTs), refused files that change nothing, the label,
// the folder steps and the popup operations.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/ColorMatrix.h"
#include "core/Images_FreeImage.h"
#include "core/UBase64.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/ChromletMain_ExternalLut.h"
#include "tests/support/FolderTest.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::FolderTest;
using testing::MessageCapture;

class FakeHost : public TExternalLutHost {
 public:
  T3DLut Step;
  bool SwitchOn = false;
  int Images = 0, Reads = 0;
  std::vector<std::string> Undo, Notes;
  bool HadMatrix = false;
  TColorMatrix Matrix;

  TExtLutReadContext ReadContext() override { return {}; }
  T3DLut* ExternalLutStep() override { return &Step; }
  void ApplyCameraMatrix(const TColorMatrix& m) override {
    HadMatrix = true;
    Matrix = m;
  }
  void AfterExternalLutRead() override { ++Reads; }
  void SwitchExternalLutOn() override { SwitchOn = true; }
  void DrawSignalPath() override {}
  void UpdateImage() override { ++Images; }
  void AddUndoStep(const std::string& name) override { Undo.push_back(name); }
  void Notify(const std::string& text) override { Notes.push_back(text); }
};

// A graded, not separable LUT as Python writes it (.cube, red fastest).
const char* kWriteCube = R"(
import sys
n = int(sys.argv[2])
with open(sys.argv[1], 'w') as f:
    f.write('TITLE "graded"\nLUT_3D_SIZE %d\n' % n)
    for b in range(n):
        for g in range(n):
            for r in range(n):
                R, G, B = r / (n - 1), g / (n - 1), b / (n - 1)
                f.write('%.6f %.6f %.6f\n' % (R ** 1.8 * 0.9 + 0.05 * B, 0.6 * G + 0.4 * R * B, (B + G) / 2))
)";

class ExternalLutFiles : public FolderTest {
 protected:
  bool Read(const std::string& name, T3DLut& lut) {
    std::ifstream file(Path(name), std::ios::binary);
    TExtLutReadResult result;
    return ReadExternalLut(file, WPath(name), {}, lut, result);
  }
  void WriteCube(const std::string& name, int n) {
    Write("w.py", kWriteCube);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + Path("w.py") + " " + Path(name) + " " + std::to_string(n)).c_str()),
              0);
  }
};

float MaxIdentityError(const T3DLut& lut) {
  const int n = lut.NumLevels;
  float worst = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const int i = r + n * (g + n * b);
        worst = std::max({worst, std::fabs(lut.PlaneR[i] - r / float(n - 1)), std::fabs(lut.PlaneG[i] - g / float(n - 1)),
                          std::fabs(lut.PlaneB[i] - b / float(n - 1))});
      }
  return worst;
}

TEST_F(ExternalLutFiles, ImageMagickHaldIsTheIdentity) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  Run("convert hald:8 " + Path("hald.png"));
  T3DLut lut;
  ASSERT_TRUE(Read("hald.png", lut));
  EXPECT_EQ(lut.NumLevels, 64);
  EXPECT_LE(MaxIdentityError(lut), 1.0f / 255);
  EXPECT_EQ(lut.Name, WPath("hald.png"));
}

// ffmpeg grades its own Hald picture and a test pattern; the Hald read as our LUT must grade
// the pattern as ffmpeg did.
TEST_F(ExternalLutFiles, FfmpegGradedHaldGradesAsFfmpeg) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string grade = "colorchannelmixer=rr=0.7:rg=0.3:gb=0.2:gg=0.8:bb=0.9";
  Run("ffmpeg -v error -y -f lavfi -i haldclutsrc=8 -frames:v 1 -vf " + grade + " " + Path("graded.png"));
  Run("ffmpeg -v error -y -f lavfi -i testsrc2=s=64x48 -frames:v 1 " + Path("pattern.png"));
  Run("ffmpeg -v error -y -i " + Path("pattern.png") + " -vf " + grade + " " + Path("expected.png"));
  T3DLut lut;
  ASSERT_TRUE(Read("graded.png", lut));
  TImage32 pattern, expected;
  const TDisposeAtEnd dispose105(pattern, expected);
  ASSERT_TRUE(LoadImage32FromFile(pattern, WPath("pattern.png")));
  ASSERT_TRUE(LoadImage32FromFile(expected, WPath("expected.png")));
  for (int32_t i = 0; i < pattern.Size; ++i) pattern.Data[i].A = 255;
  lut.ProcessImage(pattern, pattern, false);
  int worst = 0;
  for (int32_t i = 0; i < pattern.Size; ++i)
    worst = std::max({worst, std::abs(pattern.Data[i].R - expected.Data[i].R),
                      std::abs(pattern.Data[i].G - expected.Data[i].G), std::abs(pattern.Data[i].B - expected.Data[i].B)});
  EXPECT_LE(worst, 2);
}

TEST_F(ExternalLutFiles, TileSheetNamesAreReadAsTiles) {
  T3DLut source;
  source.SetSize(16);
  source.SetDefault();
  for (int i = 0; i < source.NumPoints; ++i) source.PlaneB[i] = 1 - source.PlaneB[i];
  TImage64 tiles;
  const TDisposeAtEnd dispose122(tiles);
  source.SaveToGPUImage(tiles);
  ASSERT_TRUE(SaveImage64ToFile(tiles, WPath("look_gpuimage.png"), TICCProfileBlob{}));
  ASSERT_TRUE(SaveImage64ToFile(tiles, WPath("look.png"), TICCProfileBlob{}));
  T3DLut lut, other;
  ASSERT_TRUE(Read("look_gpuimage.png", lut));
  ASSERT_GT(lut.NumLevels, 2);
  float r = 0.2f, g = 0.5f, b = 0.1f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_NEAR(b, 0.9f, 2.0f / 255);
  EXPECT_NEAR(g, 0.5f, 2.0f / 255);
  // The same picture by another name is a Hald image, which a square tile sheet is not (the
  // whole path counts, so the test name must not say the word).
  MessageCapture capture;
  if (Read("look.png", other)) {
    // Node (0, 0, 1) of the Hald order is the tile sheet's pixel (0, 4): green 4/15, blue 1.
    EXPECT_NEAR(other.PlaneG[256], 4 / 15.0f, 1e-3f);
    EXPECT_NEAR(lut.PlaneG[256], 0, 1e-3f);
  }
}

// OpenColorIO reads the same files; our nodes must be what it gives at the node inputs.
TEST_F(ExternalLutFiles, TextLutsAgreeWithOpenColorIO) {
  if (!HaveTool("ociochecklut")) GTEST_SKIP() << "OpenColorIO tools missing";
  WriteCube("graded.cube", 9);
  T3DLut lut;
  ASSERT_TRUE(Read("graded.cube", lut));
  ASSERT_EQ(lut.NumLevels, 9);
  ASSERT_FALSE(lut.PresetStream);
  // A 3DL of ours, written from the cube: OCIO must read it to the same nodes.
  ASSERT_TRUE(lut.Save3dLut3DL(WPath("graded.3dl"), nullptr, "Chromlet", "", "", true));
  T3DLut lut3dl;
  ASSERT_TRUE(Read("graded.3dl", lut3dl));
  for (const std::string file : {"graded.cube", "graded.3dl"}) {
    const T3DLut& ours = file == "graded.cube" ? lut : lut3dl;
    for (int node : {0, 7, 40, 81 + 4, 300, 728}) {
      const int r = node % 9, g = node / 9 % 9, b = node / 81;
      char rgb[64];
      std::snprintf(rgb, sizeof rgb, " %.6f %.6f %.6f", r / 8.0, g / 8.0, b / 8.0);
      const std::string out = Run("ociochecklut " + Path(file) + rgb + " 2>&1");
      // "Output [R, G, B]: [a b c]" or similar: take the last three numbers.
      std::vector<float> v;
      std::string cleaned;
      for (char c : out) cleaned += (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e') ? c : ' ';
      std::istringstream in(cleaned);
      for (std::string word; in >> word;) v.push_back(std::strtof(word.c_str(), nullptr));
      ASSERT_GE(v.size(), 3u) << out;
      const float tol = file == "graded.cube" ? 2e-5f : 1.0f / 4000;
      EXPECT_NEAR(ours.PlaneR[node], v[v.size() - 3], tol) << file << " node " << node << ": " << out;
      EXPECT_NEAR(ours.PlaneG[node], v[v.size() - 2], tol) << file << " node " << node;
      EXPECT_NEAR(ours.PlaneB[node], v[v.size() - 1], tol) << file << " node " << node;
    }
  }
}

TEST_F(ExternalLutFiles, CubeWithPresetShowsBothSizes) {
  T3DLut lut;
  lut.SetSize(17);
  lut.SetDefault();
  std::stringstream preset(std::string(3000, 'p'));
  const std::vector<std::string> lines = EncodeStreamBase64Lines(preset);
  ASSERT_TRUE(lut.Save3dLutCube(WPath("with preset.cube"), &lines, "Chromlet", ""));
  T3DLut read;
  ASSERT_TRUE(Read("with preset.cube", read));
  ASSERT_TRUE(ExtLutHasPreset(&read));
  EXPECT_EQ(read.PresetStream->str(), std::string(3000, 'p'));
  EXPECT_EQ(ExtLutCaption(&read, "with preset.cube"), "with preset.cube [Size: 17, Preset 2 kb]");
  read.PresetStream.reset();
  EXPECT_EQ(ExtLutCaption(&read, "x"), "x [Size: 17, No preset]");
  EXPECT_EQ(ExtLutCaption(nullptr, "x"), kNoExtLutCaption);
  ResetExternalLut(read);
  EXPECT_EQ(ExtLutCaption(&read, "x"), kNoExtLutCaption);
}

// Each refused file: its report, the step's LUT as it was, no switch, no undo step.
TEST_F(ExternalLutFiles, RefusedFilesChangeNothing) {
  Write("corrupt.cube", "LUT_3D_SIZE 3\n0 0 0\n0.5 x y\n");
  Write("text.3dl", "this is not a LUT\nat all\n");
  Write("tiny.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'));
  Write("broken.icc", std::string(200, 'i'));
  Write("broken.dcp", "IIRC" + std::string(100, 'd'));
  Write("other.xml", "<xml/>");
  if (HaveTool("convert")) Run("convert -size 1x1 xc:red " + Path("onepixel.png"));
  struct Case {
    const char* file;
    const char* report;
  } cases[] = {
      {"corrupt.cube", ""},           {"text.3dl", ""},        {"tiny.png", "Failed to load LUT from "},
      {"onepixel.png", ""},           {"broken.icc", ""},      {"broken.dcp", ""},
      {"other.xml", "Can't load LUT, unknown file type: "}, {"missing.cube", "Failed to load LUT from "},
  };
  for (const Case& c : cases) {
    if (std::string(c.file) == "onepixel.png" && !HaveTool("convert")) continue;
    FakeHost host;
    host.Step.SetSize(5);
    host.Step.SetDefault();
    host.Step.Name = u"kept.cube";
    host.Step.PlaneR[7] = 0.25f;
    std::u16string last;
    MessageCapture capture;
    EXPECT_FALSE(LoadExternalLut(host, WPath(c.file), last)) << c.file;
    EXPECT_EQ(last, WPath(c.file));
    EXPECT_FALSE(capture.Texts().empty()) << c.file << " gave no report";
    if (*c.report) {
      EXPECT_TRUE(MessageCapture::Contains(c.report + Path(c.file))) << c.file;
    }
    EXPECT_EQ(host.Step.NumLevels, 5) << c.file;
    EXPECT_EQ(host.Step.PlaneR[7], 0.25f) << c.file;
    EXPECT_EQ(host.Step.Name, u"kept.cube") << c.file;
    EXPECT_FALSE(host.SwitchOn) << c.file;
    EXPECT_TRUE(host.Undo.empty()) << c.file;
    EXPECT_EQ(host.Reads, 0) << c.file;
  }
}

TEST_F(ExternalLutFiles, LoadSwitchesOnAndRecordsTheStep) {
  WriteCube("a.cube", 5);
  FakeHost host;
  std::u16string last;
  ASSERT_TRUE(LoadExternalLut(host, WPath("a.cube"), last));
  EXPECT_TRUE(host.SwitchOn);
  EXPECT_EQ(host.Reads, 1);
  EXPECT_EQ(host.Images, 1);
  ASSERT_EQ(host.Undo.size(), 1u);
  EXPECT_EQ(host.Undo[0], "Load External LUT from " + Path("a.cube"));
  EXPECT_FALSE(host.HadMatrix);
  // One LUT in the folder: every step notifies.
  for (TExtLutStep step : {TExtLutStep::Previous, TExtLutStep::Next, TExtLutStep::Random})
    EXPECT_FALSE(StepExternalLut(host, step, last));
  EXPECT_EQ(host.Notes, (std::vector<std::string>{"No LUT found prior to current Ext. LUT",
                                                   "No LUT found after the current Ext. LUT",
                                                   "No LUT found in the current Ext. LUT folder"}));
  WriteCube("b.cube", 3);
  ASSERT_TRUE(StepExternalLut(host, TExtLutStep::Next, last));
  EXPECT_EQ(last, WPath("b.cube"));
  EXPECT_EQ(host.Step.NumLevels, 3);
  // Random: two files, so another is found (the picks are random: a few presses at most).
  bool moved = false;
  for (int press = 0; press < 20 && !moved; ++press) moved = StepExternalLut(host, TExtLutStep::Random, last);
  EXPECT_TRUE(moved);
  EXPECT_EQ(last, WPath("a.cube"));
  // A random pick that keeps returning the current file gives up after four tries.
  int picks = 0;
  std::string message;
  EXPECT_TRUE(StepExtLutFile(last, TExtLutStep::Random, message, [&](const std::u16string& c) {
                ++picks;
                return c;
              }).empty());
  EXPECT_EQ(picks, 4);
  EXPECT_TRUE(StepExtLutFile(u"", TExtLutStep::Next, message).empty());
  EXPECT_TRUE(message.empty());
}

TEST(ExternalLut, CameraMatrixByGammaKind) {
  const double m[9] = {0.5, 0.3, 0.2, 0.2, 0.7, 0.1, 0.0, 0.1, 0.8};
  const TColorMatrix other = DCPMatrixForImage(m, 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(other.M[i], m[i]);
  const TColorMatrix pro = DCPMatrixForImage(m, 5);
  EXPECT_NEAR(pro.M[0], 1.3459433 * 0.5 - 0.2556075 * 0.2, 1e-12);
  EXPECT_NEAR(pro.M[8], 1.2118128 * 0.8, 1e-12);
  const TColorMatrix srgb = DCPMatrixForImage(m, 0);
  EXPECT_NEAR(srgb.M[4], -0.969266 * 0.3 + 1.8760108 * 0.7 + 0.041556 * 0.1, 1e-12);
}

TEST(ExternalLut, PopupOperations) {
  T3DLut lut;
  lut.SetSize(9);
  lut.SetDefault();
  for (int i = 0; i < lut.NumPoints; ++i) lut.PlaneR[i] = std::pow(lut.PlaneR[i], 1 / 2.2f);
  T3DLut original;
  original.CopyFrom(&lut);
  ASSERT_TRUE(ResizeExternalLutX2(lut));
  EXPECT_EQ(lut.NumLevels, 17);
  ASSERT_TRUE(HalveExternalLut(lut));
  EXPECT_EQ(lut.NumLevels, 8);
  lut.CopyFrom(&original);
  ASSERT_TRUE(ProcessExternalLutByItself(lut));
  float r = 0.5f, g = 0.5f, b = 0.5f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_NEAR(r, std::pow(0.5f, 1 / 4.84f), 0.01f);
  EXPECT_NEAR(g, 0.5f, 1e-4f);

  // Reverse: the inverse after the LUT is near the identity on the nodes (an in-gamut,
  // invertible grade); nodes are searched, so within a node step of the coarser LUT.
  T3DLut grade;
  grade.SetSize(17);
  for (int i = 0; i < grade.NumPoints; ++i) {
    const float rr = (i % 17) / 16.0f, gg = (i / 17 % 17) / 16.0f, bb = (i / 289) / 16.0f;
    grade.PlaneR[i] = 0.1f + 0.8f * rr;
    grade.PlaneG[i] = 0.9f * gg + 0.05f * bb;
    grade.PlaneB[i] = 0.1f + 0.85f * bb;
  }
  lut.CopyFrom(&grade);
  int calls = 0;
  ASSERT_TRUE(ReverseExternalLut(lut, [&](int) { return ++calls < 0; }));
  EXPECT_GT(calls, 0);
  float worst = 0;
  for (int i = 0; i < grade.NumPoints; ++i) {
    float x = grade.PlaneR[i], y = grade.PlaneG[i], z = grade.PlaneB[i];
    lut.ProcessColorTetrahedralSingle(x, y, z);
    worst = std::max({worst, std::fabs(x - (i % 17) / 16.0f), std::fabs(y - (i / 17 % 17) / 16.0f),
                      std::fabs(z - (i / 289) / 16.0f)});
  }
  std::printf("reverse after grade, worst node error %.4f\n", worst);
  EXPECT_LE(worst, 1.0f / 16 + 1e-4f);
  // Cancel at once: the LUT stays.
  lut.CopyFrom(&original);
  EXPECT_FALSE(ReverseExternalLut(lut, [](int) { return true; }));
  for (int i = 0; i < lut.NumPoints; ++i) ASSERT_EQ(lut.PlaneR[i], original.PlaneR[i]);
  // Empty LUT: refused with the message.
  MessageCapture capture;
  T3DLut empty;
  EXPECT_FALSE(ReverseExternalLut(empty, {}));
  EXPECT_TRUE(MessageCapture::Contains("External LUT is empty"));

  lut.Name = u"look.cube*";
  MarkExternalLutChanged(lut);
  MarkExternalLutChanged(lut);
  EXPECT_EQ(lut.Name, u"look.cube*");
  const std::string text = ExternalLutStatisticsText(original);
  EXPECT_NE(text.find("LUT Size: 9"), std::string::npos);
  EXPECT_GT(text.size(), GetLutInfoText(original).size() + 20);
  // sRGB into ProPhoto: a mid grey stays grey, a saturated red gets less saturated numbers.
  lut.SetSizeIfChanged(9);
  lut.SetDefault();
  ASSERT_TRUE(ConvertExternalLutProfile(lut, TExtLutProfileTarget::ProPhoto));
  float pr = 1, pg = 0, pb = 0;
  lut.ProcessColorTetrahedralSingle(pr, pg, pb);
  EXPECT_GT(pg, 0.05f);
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// A window whose bake lands on the target for one candidate only, farther for the others.
class FakeSearch : public TABApproximationHost {
 public:
  const T3DLut& Target;
  T3DLut Result;
  int Bakes = 0, CancelAfter = -1;
  int Model = 0, Shape = 0;
  float Twist = 0, Threshold = 0;
  bool Began = false, Ended = false, Cancelled = false;
  std::vector<std::string> Undo;
  explicit FakeSearch(const T3DLut& target) : Target(target) {}
  void BeginApproximation() override { Began = true; }
  void SetCandidate(int32_t m, int32_t s, float h, float t) override {
    Model = m;
    Shape = s;
    Twist = h;
    Threshold = t;
  }
  const T3DLut* FitAndBake(const T3DLut&, int32_t) override {
    ++Bakes;
    Result.CopyFrom(&Target);
    const float off = (Model == 11 && Shape == 1 && Twist == 1 && Threshold > 0.4f && Threshold < 0.45f) ? 0.0f
                      : 0.02f + 0.001f * float(Model);
    for (int32_t i = 0; i < Result.NumPoints; ++i) Result.PlaneR[i] = std::min(1.0f, Result.PlaneR[i] + off);
    return &Result;
  }
  bool Progress(int32_t done, int32_t) override { return CancelAfter >= 0 && done >= CancelAfter; }
  void EndApproximation(bool cancelled) override {
    Ended = true;
    Cancelled = cancelled;
  }
  void AddUndoStep(const std::string& name) override { Undo.push_back(name); }
  void UpdateImage() override {}
};

TEST(ExternalLut, ABApproximationSearch) {
  T3DLut target;
  target.SetSize(9);
  target.SetDefault();
  target.ResetWeights();
  FakeSearch single(target);
  OptimizeABApproximation(target, true, false, single);
  EXPECT_EQ(single.Bakes, 64 + 1);
  FakeSearch doubled(target);
  const float d = OptimizeABApproximation(target, true, true, doubled);
  EXPECT_EQ(doubled.Bakes, 512 + 1);
  // The best candidate is set again for the last fit: model 11, shape 1, twist 1, threshold 3/7.
  EXPECT_EQ(doubled.Model, 11);
  EXPECT_EQ(doubled.Shape, 1);
  EXPECT_EQ(doubled.Twist, 1);
  EXPECT_NEAR(doubled.Threshold, 3.0f / 7, 1e-6);
  EXPECT_NEAR(d, 0.0f, 1e-6);
  ASSERT_EQ(doubled.Undo.size(), 1u);
  EXPECT_EQ(doubled.Undo[0], "Optimize A/B approximation, AVG Delta: 0.000");
  EXPECT_TRUE(doubled.Began && doubled.Ended && !doubled.Cancelled);
  // Cancel in the dialog: the search stops between two bakes and records nothing.
  FakeSearch cancelled(target);
  cancelled.CancelAfter = 10;
  EXPECT_EQ(OptimizeABApproximation(target, true, true, cancelled), -1.0f);
  EXPECT_EQ(cancelled.Bakes, 10);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_TRUE(cancelled.Undo.empty());
  // Without search: one fit with the current settings.
  FakeSearch plain(target);
  OptimizeABApproximation(target, false, false, plain);
  EXPECT_EQ(plain.Bakes, 1);
  EXPECT_EQ(ABApproximationUndoName(1.23456f), "Optimize A/B approximation, AVG Delta: 1.235");
}

}  // namespace
}  // namespace chromlet
