// The LUT writer dispatch through the main window, read by other programs: OpenColorIO reads
// every text format, ffmpeg applies the .cube, the .3dl and the HALD image as ProcessImage
// does, ImageMagick measures the LUT images, Little CMS converts through the ICC profile,
// exiftool lists the DNG camera profiles. Sizes, refusals and the white-balance knobs.
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Images.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "lut/Lib3DLUT.h"
#include "tests/mainwindow/presets/MainFormFixture.h"
#include "tests/support/ExternalTools.h"

namespace chromlet {
namespace {

using testing::HaveTool;
using testing::RunTool;

struct TExportFixture : TMainFormFixture {
  TDefaultLutExportOptions dialogs;

  void SetUp() override {
    TMainFormFixture::SetUp();
    // The form holds a pointer to this member, so a test can change Accept later and the next
    // export sees it.
    form->LutExportOptions = &dialogs;
    Grade();
  }
  std::string Path(const std::string& name) { return folder.filePath(QString::fromStdString(name)).toStdString(); }
  std::u16string WPath(const std::string& name) { return UTF8ToWide(Path(name)); }
  static std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A grade that moves every colour: grid dots and the exposure and tint.
  void Grade() {
    TChromletPreset& p = *form->State.Preset;
    auto move = [](T2DEnvelopeDots& grid, int32_t k, int32_t dx, int32_t dy) {
      grid.DotAt(k).X += dx;
      grid.DotAt(k).Y += dy;
      grid.DotAt(k).Pinned = 1;
    };
    move(*p.ABGrid->Highlights->Grid, 10, 150, 40);
    move(*p.CLGrid->AL->Grid, 5, 0, 80);
    p.Basic->Exposure->SetValue(0.56f);
    p.Basic->Tint->SetValue(0.45f);
    // The dots and knobs were changed directly in the preset, so the stages from 0 on are
    // invalidated in both the form and its state before a LUT is compiled.
    form->InvalidateStages(0);
    form->State.InvalidateStages(0);
  }
  // Returns the number after the keyword, whose 11 characters and one space make the offset of 12:
  // "LUT_3D_SIZE 64" gives 64. A file without the line, or one that cannot be opened and so reads
  // as empty, gives -1.
  int LutSizeLine(const std::string& path) {
    const std::string text = Text(path);
    const size_t at = text.find("LUT_3D_SIZE ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 12);
  }
};

TEST_F(TExportFixture, OpenColorIOReadsEveryTextFormat) {
  if (!HaveTool("ociochecklut")) GTEST_SKIP() << "ociochecklut missing";
  // Compiled at the same 33 nodes as the exports below, so a difference comes from the file format
  // and its reader rather than from another grid.
  std::unique_ptr<T3DLUTWithStatistics> reference = form->CompileLut(33, true, false);
  ASSERT_NE(reference, nullptr);
  // On a 33-node grid 0.25 falls exactly on node 8 (0.25 * 32), while 0.2 falls at 6.4, so both
  // stored nodes and interpolation are exercised.
  const float probes[][3] = {{0.5f, 0.2f, 0.1f}, {0.9f, 0.8f, 0.3f}, {0.1f, 0.4f, 0.7f}, {0.25f, 0.25f, 0.25f}};
  prefs.Values.SaveLutSize = 33;
  for (const char* name : {"graded.cube", "graded.3dl", "graded.spi3d", "graded.csp"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(form->ExportLut(WPath(name)));
    for (const auto& p : probes) {
      int status = -1;
      const std::string out = RunTool("ociochecklut '" + Path(name) + "' " + std::to_string(p[0]) + " " +
                                          std::to_string(p[1]) + " " + std::to_string(p[2]) + " 2>&1",
                                      &status);
      ASSERT_EQ(status, 0) << out;
      float r = -1, g = -1, b = -1;
      ASSERT_EQ(std::sscanf(out.c_str(), "%f %f %f", &r, &g, &b), 3) << out;
      // ProcessColorTetrahedralSingle overwrites its arguments, so it works on copies and the
      // probe stays intact for the next format.
      float R = p[0], G = p[1], B = p[2];
      reference->ProcessColorTetrahedralSingle(R, G, B);
      // .3dl keeps 10-bit integers, .csp is 32 nodes: both a little off the 33-node reference.
      const float tolerance = std::string(name) == "graded.cube" || std::string(name) == "graded.spi3d" ? 0.004f : 0.012f;
      EXPECT_NEAR(r, R, tolerance) << out;
      EXPECT_NEAR(g, G, tolerance) << out;
      EXPECT_NEAR(b, B, tolerance) << out;
    }
  }
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(TExportFixture, SizesByFormatAndPreference) {
  prefs.Values.AlwaysSave64 = true;
  prefs.Values.SaveLutSize = 64;
  ASSERT_TRUE(form->ExportLut(WPath("always64.cube")));
  EXPECT_EQ(LutSizeLine(Path("always64.cube")), 64);
  // SaveLutSize stays at 64, so the 25 found below shows that the working size is used once this
  // switch is off.
  prefs.Values.AlwaysSave64 = false;
  ASSERT_EQ(form->State.LutSize, 25);
  ASSERT_TRUE(form->ExportLut(WPath("working.cube")));
  EXPECT_EQ(LutSizeLine(Path("working.cube")), 25);
  ASSERT_TRUE(form->ExportLut(WPath("cinespace.csp")));
  // The working size is still 25 here, yet the .csp has 32 nodes a side. The newline in the
  // pattern ties the match to the start of a line.
  EXPECT_NE(Text(Path("cinespace.csp")).find("\n32 32 32"), std::string::npos);

  // No writer for the extension: nothing written, the name in the message.
  messages.clear();
  EXPECT_FALSE(form->ExportLut(WPath("graded.foo")));
  EXPECT_FALSE(std::filesystem::exists(Path("graded.foo")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "No file extension specified! Can not save 3DLUT file: " + Path("graded.foo"));
  // A cancelled option dialog: false, nothing said, nothing written.
  messages.clear();
  dialogs.Accept = false;
  EXPECT_FALSE(form->ExportLut(WPath("cancelled.png")));
  EXPECT_FALSE(std::filesystem::exists(Path("cancelled.png")));
  EXPECT_TRUE(messages.empty());
}

TEST_F(TExportFixture, LutImagesByLayout) {
  if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick missing";
  // With one pixel per node the picture size tells the grid: 125x125 is 15625 pixels, or 25 cubed,
  // and 512x512 is 64 cubed. The strips are square tiles side by side: 256x16 is 16 tiles of
  // 16x16, and 1024x32 is 32 tiles of 32x32.
  struct TCase {
    int32_t format, sizeItem;
    const char* size;
  };
  // AmplifyColor is 32 nodes even with the smaller size chosen.
  for (const TCase& c : {TCase{0, 0, "125x125"}, TCase{0, 1, "512x512"}, TCase{1, 0, "256x16"}, TCase{1, 1, "1024x32"},
                         TCase{2, 0, "1024x32"}, TCase{3, 1, "512x512"}}) {
    SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.sizeItem));
    form->PngExportOptions.Format = c.format;
    form->PngExportOptions.SizeItem = c.sizeItem;
    const std::string name = "layout" + std::to_string(c.format) + std::to_string(c.sizeItem) + ".png";
    ASSERT_TRUE(form->ExportLut(WPath(name)));
    EXPECT_EQ(RunTool("identify -format %wx%h '" + Path(name) + "'"), c.size);
  }
}

// Our ProcessImage on a Hald identity image against ffmpeg's lut3d (.cube at 64 nodes; .3dl at
// 17, the one size its .3dl reader takes) at 16 bits, and its haldclut with our HALD image: the
// largest difference of a channel in 8-bit levels (the HALD image holds 8-bit nodes: one more).
// ffmpeg widens 8 bits by 257, so ours does too.
TEST_F(TExportFixture, FfmpegAppliesTheLutsAsWeDo) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  // Level 8 gives a picture 8 cubed = 512 pixels wide and high, which holds each colour of a
  // 64-node grid once; the width check below relies on this.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i haldclutsrc=8 -frames:v 1 '" + Path("identity.png") + "'").c_str()), 0);
  TImage64 identity;
  identity.Init();
  ASSERT_TRUE(LoadImage64FromFile(identity, WPath("identity.png"), false, 1.0f));
  ASSERT_EQ(identity.Width, 512);
  for (size_t i = 0; i < static_cast<size_t>(identity.Size); ++i) {
    auto& p = identity.Data[i];
    // Integer division keeps the high byte and 257 repeats it in both bytes: a high byte of 128
    // becomes 32896, or 0x8080.
    p.R = static_cast<uint16_t>(p.R / 256 * 257);
    p.G = static_cast<uint16_t>(p.G / 256 * 257);
    p.B = static_cast<uint16_t>(p.B / 256 * 257);
  }
  // Only the hald case uses these two options; they select the 512x512 layout, which matches its
  // 64 nodes.
  form->PngExportOptions.Format = 3;
  form->PngExportOptions.SizeItem = 1;
  struct TCase {
    const char* name;
    int32_t nodes;
    std::string filter;
    int tolerance;
  };
  // The identity picture is the first input in each command. The hald filter adds its LUT image as
  // a second input, hence [0] for the picture and [1] for the LUT.
  const std::string in = "ffmpeg -v error -y -i '" + Path("identity.png") + "' ";
  for (const TCase& c :
       {TCase{"cube", 64, "-vf \"format=rgb48le,lut3d=file='" + Path("graded.cube") + "':interp=tetrahedral,format=rgb24\"", 1},
        TCase{"3dl", 17, "-vf \"format=rgb48le,lut3d=file='" + Path("graded.3dl") + "':interp=tetrahedral,format=rgb24\"", 1},
        TCase{"hald", 64, "-i '" + Path("hald.png") + "' -filter_complex \"[0]format=rgb48le[a];[1]format=rgb48le[b];"
                          "[a][b]haldclut=interp=tetrahedral,format=rgb24\" -frames:v 1", 2}}) {
    SCOPED_TRACE(c.name);
    // Export and in-process LUT get the same node count, so both sides interpolate between the
    // same grid points.
    prefs.Values.SaveLutSize = c.nodes;
    const std::string exported = std::string(c.name) == "hald" ? "hald.png" : std::string("graded.") + c.name;
    ASSERT_TRUE(form->ExportLut(WPath(exported)));
    std::unique_ptr<T3DLUTWithStatistics> lut = form->CompileLut(c.nodes, true, false);
    ASSERT_NE(lut, nullptr);
    TImage64 ours, theirs;
    ours.Init();
    theirs.Init();
    ASSERT_TRUE(ours.Alloc(identity.Width, identity.Height));
    lut->ProcessImage64(identity, ours, false);
    const std::string command = in + c.filter + " '" + Path(std::string("ff-") + c.name + ".png") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(LoadImage64FromFile(theirs, WPath(std::string("ff-") + c.name + ".png"), false, 1.0f));
    // The loop below indexes both images with one counter, so their sizes must agree first.
    ASSERT_EQ(theirs.Size, ours.Size);
    // Both sides are brought to 8-bit levels: ours is rounded from 16 bits (65535 / 257 = 255),
    // while ffmpeg's output was already 8-bit, so its high byte is the level itself.
    int worst = 0;
    for (size_t i = 0; i < static_cast<size_t>(ours.Size); ++i) {
      const auto& a = ours.Data[i];
      const auto& b = theirs.Data[i];
      for (const auto& [x, y] : {std::pair{a.R, b.R}, std::pair{a.G, b.G}, std::pair{a.B, b.B}})
        worst = std::max(worst, std::abs(static_cast<int>(std::lround(x / 257.0)) - static_cast<int>(y / 256)));
    }
    // Recorded before the check, so the measured difference is in the test report even when it is
    // within tolerance.
    RecordProperty(std::string("worst_") + c.name, worst);
    EXPECT_LE(worst, c.tolerance);
    ours.Dispose();
    theirs.Dispose();
  }
  identity.Dispose();
}

TEST_F(TExportFixture, LittleCmsConvertsThroughTheDisplayProfile) {
  if (!HaveTool("transicc")) GTEST_SKIP() << "transicc missing";
  prefs.Values.SaveLutSize = 33;
  form->IccExportOptions.Type = 2;
  ASSERT_TRUE(form->ExportLut(WPath("graded.icc")));
  std::unique_ptr<T3DLUTWithStatistics> lut = form->CompileLut(33, true, false);
  const int colours[][3] = {{200, 100, 50}, {30, 160, 220}, {128, 128, 128}, {240, 230, 40}};
  std::string input;
  for (const auto& c : colours) input += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // transicc reads it. The final q ends transicc's prompt loop.
  std::ofstream(Path("rgb.txt")) << input << "q\n";
  const std::string out = RunTool("transicc -n -t1 -i '" + Path("graded.icc") + "' -o '*sRGB' < '" + Path("rgb.txt") + "' 2>&1");
  std::istringstream lines(out.substr(std::min(out.size(), out.find('\n', out.find("Copyright")) + 1)));
  double worst = 0;
  for (const auto& c : colours) {
    double R, G, B;
    ASSERT_TRUE(lines >> R >> G >> B) << out;
    float r = c[0] / 255.0f, g = c[1] / 255.0f, b = c[2] / 255.0f;
    lut->ProcessColorTetrahedralSingle(r, g, b);
    // transicc prints levels from 0 to 255 and the LUT works from 0 to 1, so ours is scaled up and
    // the limit of 2.0 below is in 8-bit levels.
    for (const auto& [x, y] : {std::pair{R, r}, std::pair{G, g}, std::pair{B, b}}) worst = std::max(worst, std::abs(x - y * 255.0));
  }
  RecordProperty("worst_levels", std::to_string(worst));
  EXPECT_LE(worst, 2.0) << out;
}

TEST_F(TExportFixture, DngCameraProfilesOnePerBaseProfile) {
  const std::filesystem::path profiles = "/usr/share/rawtherapee/dcpprofiles";
  if (!std::filesystem::exists(profiles / "Nikon D200.dcp") || !std::filesystem::exists(profiles / "Canon EOS 60D.dcp"))
    GTEST_SKIP() << "rawtherapee-data missing";
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> bases;  // source profile, name in the base folder
  };
  // Two models, and two base profiles of one model, which would share one output name.
  for (const TCase& c : {TCase{"two-models", {{"Nikon D200.dcp", "Nikon D200.dcp"}, {"Canon EOS 60D.dcp", "Canon EOS 60D.dcp"}}},
                         TCase{"one-model", {{"Nikon D200.dcp", "D200 a.dcp"}, {"Nikon D200.dcp", "D200 b.dcp"}}}}) {
    SCOPED_TRACE(c.name);
    const std::string base = Path(std::string(c.name) + "-base"), out = Path(std::string(c.name) + "-out");
    std::filesystem::create_directories(base);
    std::filesystem::create_directories(out);
    // Copying into a folder of its own lets the wildcard below match just the two profiles of this
    // case. The one-model case copies the same source twice under different names, so both carry
    // the same camera model.
    for (const auto& [from, to] : c.bases) std::filesystem::copy_file(profiles / from, base + "/" + to);
    form->DcpExportOptions.BaseDCPFile = UTF8ToWide(base + "/*.dcp");
    form->DcpExportOptions.Hues = 36;
    form->DcpExportOptions.Sats = 16;
    form->DcpExportOptions.Vals = 16;
    ASSERT_TRUE(form->ExportLut(UTF8ToWide(out + "/Graded.dcp")));
    // The preset is saved beside the profiles under the chosen name, which is why the loop below
    // filters by extension before counting.
    EXPECT_TRUE(std::filesystem::exists(out + "/Graded.chp"));
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      if (entry.path().extension() != ".dcp") continue;
      ++written;
      // A single -s keeps the tag names in the output, so the checks can search for them. The 36
      // 16 16 comes from Hues, Sats and Vals in that order.
      const std::string tags = RunTool("exiftool -s -UniqueCameraModel -ProfileName -ProfileLookTableDims '" +
                                       entry.path().string() + "'");
      EXPECT_NE(tags.find("UniqueCameraModel"), std::string::npos) << tags;
      EXPECT_NE(tags.find("ProfileLookTableDims"), std::string::npos) << tags;
      EXPECT_NE(tags.find("36 16 16"), std::string::npos) << tags;
    }
    EXPECT_EQ(written, 2);
  }
  // No base profile chosen, or none found.
  messages.clear();
  form->DcpExportOptions.BaseDCPFile.clear();
  EXPECT_FALSE(form->ExportLut(WPath("none.dcp")));
  form->DcpExportOptions.BaseDCPFile = WPath("missing/*.dcp");
  EXPECT_FALSE(form->ExportLut(WPath("none.dcp")));
  // Each refused export adds one message; the count is asserted first because the next checks
  // index the list.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Source DCP profile is not selected. Please selected the profile of the camera you're creating "
                         "your profile for.");
  EXPECT_EQ(messages[1], "Source DCP not found: " + Path("missing/*.dcp"));
}

TEST_F(TExportFixture, ResetWhiteBalanceKnobs) {
  TControlledParameterSingle& temperature = *form->State.Preset->Basic->Temperature;
  TControlledParameterSingle& tint = *form->State.Preset->Basic->Tint;
  // Moved off the neutral 0.5 so that a restored knob can be told from a reset one; tint already
  // stands at 0.45 from Grade.
  temperature.SetValue(0.7f);
  // An input profile is compiled neutral and the knobs come back.
  form->IccExportOptions.Type = 3;
  form->IccExportOptions.CreateCostyle = true;
  ASSERT_TRUE(form->ExportLut(WPath("input.icc")));
  EXPECT_FLOAT_EQ(temperature.Value(), 0.7f);
  EXPECT_FLOAT_EQ(tint.Value(), 0.45f);
  EXPECT_TRUE(std::filesystem::exists(Path("input.costyle")));
  // .xml never touches them; a .dcp leaves them neutral.
  const std::filesystem::path profile = "/usr/share/rawtherapee/dcpprofiles/Nikon D200.dcp";
  // The input profile checks above have run by now, so a skip here leaves out only the .xml and
  // .dcp part.
  if (!std::filesystem::exists(profile)) GTEST_SKIP() << "rawtherapee-data missing";
  form->DcpExportOptions.BaseDCPFile = UTF8ToWide(profile.string());
  // This has to come before the .dcp export, which leaves both knobs at 0.5; after it there would
  // be no 0.7 left to find unchanged.
  form->ExportLut(WPath("look.xml"));
  EXPECT_FLOAT_EQ(temperature.Value(), 0.7f);
  ASSERT_TRUE(form->ExportLut(WPath("look.dcp")));
  EXPECT_FLOAT_EQ(temperature.Value(), 0.5f);
  EXPECT_FLOAT_EQ(tint.Value(), 0.5f);
}

}  // namespace
}  // namespace chromlet
