// The bake tool end to end: presets written by our own writers, baked to .cube by
// chromlet_bake_preset, and the .cube read by ffmpeg's lut3d, ImageMagick and OpenColorIO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../lut/LutFormatsTestSupport.h"
#include "../support/FolderTest.h"
#include "../support/PresetBake.h"
#include "StepTestSupport.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {
namespace {

using testing::BakePreset;
using testing::EngineSwitch;
using testing::InvalidateStagesFrom;

constexpr int kHaldLevel = 8;  // 512 x 512: 64 levels a channel, every eighth-bit step once

// Basic exposure and temperature, a bent red curve and the model saturation moved.
void Grade(TChromletPreset& preset) {
  preset.Basic->Exposure->SetValue(0.56f);
  preset.Basic->Temperature->SetValue(0.62f);
  preset.CurvesEnabled->SetValue(1);
  preset.Curves->Enabled->SetValue(1);
  TEnvelopeDots& red = *preset.Curves->Red->Curve;
  red.Count = 3;
  // The end dot moves up to slot 2 before slot 1 is overwritten; the other way round it would be
  // lost. This relies on the default curve having two dots, in slots 0 and 1.
  red.Dots[2] = red.Dots[1];
  red.Dots[1] = {8192, 11000};
  // The dots were written directly, so Recalc has to follow the last of them.
  red.Recalc();
  preset.ModelSaturation->Saturation->SetValue(0.65f);
}

// The status starts at -1, so a run that never sets it counts as failed.
struct ToolRun {
  int status = -1;
  std::string err;
};

// Writes presets into the test's folder, runs the bake tool on them through the shell and checks
// the .cube it leaves, against a bake made in this process and against other programs.
class PresetBake : public testing::FolderTest {
 protected:
  // Single quotes keep the shell from splitting or expanding a path. The string must not hold a
  // single quote itself, which would end the quoting.
  static std::string Quote(const std::string& s) { return "'" + s + "'"; }

  // Our writers: version 1 ("CHRP") or version 2 ("CHP2").
  std::string PresetFile(const std::string& name, bool graded, bool v2) {
    // The preset is built on the controllers, so they are declared first and destroyed last.
    TControllersArray controllers;
    TChromletPreset preset(&controllers);
    if (graded) Grade(preset);
    std::ostringstream out;
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function returning a
    // string can not do.
    EXPECT_TRUE(v2 ? preset.SaveV2PresetToStream(out) : preset.SavePresetToStream(out, false));
    Write(name, out.str());
    return Path(name);
  }

  // Standard error only; standard output must stay empty.
  ToolRun Bake(const std::string& args) {
    ToolRun run;
    // The shell takes redirections from left to right: 2>&1 sends standard error to the pipe that
    // is still standard output, and only then does standard output go to the file. In the other
    // order both would end up in the file.
    run.err = testing::RunTool(Quote(CHROMLET_BAKE_PRESET) + " " + args + " 2>&1 >" + Quote(Path("stdout.txt")),
                               &run.status);
    EXPECT_EQ(Read("stdout.txt"), "");
    return run;
  }

  // The tool's .cube against the same preset baked here, node by node.
  void ExpectBakedHere(const std::string& cube, bool graded, bool chain, int n) {
    // An ASSERT here leaves only this helper; the calling test goes on after it with the failure
    // recorded.
    T3DLut fromFile;
    ASSERT_TRUE(fromFile.LoadFromCubeFile(UTF8ToWide(cube), true, false, nullptr));
    ASSERT_EQ(fromFile.NumLevels, n);
    TControllersArray controllers;
    TChromletPreset preset(&controllers);
    if (graded) Grade(preset);
    // The engine is chosen before the calculator is made and stays in scope until the bake is
    // done.
    EngineSwitch engine(chain);
    TChromletPresetCalculator calc;
    calc.Preset = &preset;
    T3DLut here;
    InvalidateStagesFrom(calc, 0);
    BakePreset(calc, here, n);
    // Rounding to 6 decimals moves a value by at most 5e-7; the remaining 0.1e-7 is room for float
    // rounding.
    EXPECT_LE(testing::MaxPlaneDifference(here, fromFile), 5.1e-7f);  // 6 decimals
  }

  // The graded version-2 preset through the tool at the default size; lut gets the file.
  std::string GradedCube(T3DLut& lut) {
    const std::string cube = Path("graded.cube");
    const ToolRun run = Bake(Quote(PresetFile("graded.chp", true, true)) + " " + Quote(cube));
    EXPECT_EQ(run.status, 0) << run.err;
    // The tool was run without --chain and --size, so the comparison is with the fixed order at 33
    // levels.
    ExpectBakedHere(cube, true, false, 33);
    EXPECT_TRUE(lut.LoadFromCubeFile(UTF8ToWide(cube), true, false, nullptr));
    // Really graded: mid-grey moves.
    float r = 0.5f, g = 0.5f, b = 0.5f;
    // The three channel moves are added up, so a grade that reached the tool as a neutral preset
    // would stay near 0 and fail the 0.05.
    lut.ProcessColorTetrahedralSingle(r, g, b);
    EXPECT_GT(std::fabs(r - 0.5f) + std::fabs(g - 0.5f) + std::fabs(b - 0.5f), 0.05f);
    return cube;
  }

  // The Hald image through ffmpeg, with vf (a filter chain, or none) before it is written as
  // name.png.
  bool Hald(const std::string& vf, const std::string& name) {
    // The -y lets ffmpeg overwrite a picture of the same name, which the neutral test needs: it
    // writes out16 and out8 again for each of its cases.
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i haldclutsrc=" +
                            std::to_string(kHaldLevel) + " -frames:v 1 " + (vf.empty() ? "" : "-vf " + Quote(vf)) + " ";
    return std::system((cmd + "-pix_fmt rgb24 " + Quote(Path(name + ".png"))).c_str()) == 0;
  }

  // ImageMagick's count of differing pixels.
  std::string MagickAE(const std::string& a, const std::string& b) {
    // compare prints the count on standard error, hence 2>&1, and null: discards the difference
    // picture. The count comes back as text, so the callers compare with "0".
    return testing::RunTool("compare -metric AE " + Quote(Path(a + ".png")) + " " + Quote(Path(b + ".png")) +
                            " null: 2>&1");
  }
};

// ffmpeg's 8-bit lut3d truncates its tetrahedral result, so even the exact identity .cube moves
// some Hald pixels a level down; lut3d at 16 bits (converted back with rounding) does not. The
// exact identity is our writer's, whose node values i/32 are exact in 6 decimals.
TEST_F(PresetBake, NeutralPresetGivesTheHaldBackThroughFfmpeg) {
  if (!HaveTool("ffmpeg") || !HaveTool("compare")) GTEST_SKIP() << "ffmpeg or ImageMagick missing";
  T3DLut identity;
  ASSERT_TRUE(identity.SetSize(33));
  identity.SetDefault();
  ASSERT_TRUE(identity.Save3dLutCube(WPath("identity.cube"), nullptr, "Chromlet", ""));
  // Filter prefixes to which the path of the .cube is appended. The 16-bit one widens the pixels
  // before lut3d, and the caller adds format=rgb24 behind the path to come back to 8 bits.
  const std::string lut8 = "lut3d=file=", lut16 = "format=rgb48le,lut3d=file=";
  ASSERT_TRUE(Hald("", "hald"));
  // The reference for the 8-bit runs: a neutral preset has to lose the same pixels as the exact
  // identity, not reproduce the Hald.
  ASSERT_TRUE(Hald(lut8 + Path("identity.cube"), "identity8"));
  struct Case {
    const char* name;
    bool chain;
    bool v2;
  };
  // Both preset versions go through both engines, as the version of the file and the engine of the
  // tool are independent choices.
  for (const Case c : {Case{"fixed order, version 1", false, false}, Case{"fixed order, version 2", false, true},
                       Case{"chain, version 1", true, false}, Case{"chain, version 2", true, true}}) {
    SCOPED_TRACE(c.name);
    const std::string preset = PresetFile("neutral.chp", false, c.v2);
    const std::string cube = Path("neutral.cube");
    const ToolRun run = Bake(std::string(c.chain ? "--chain " : "") + Quote(preset) + " " + Quote(cube));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Checks the .cube itself first, so a wrong bake shows apart from a difference that comes from
    // ffmpeg.
    ExpectBakedHere(cube, false, c.chain, 33);
    ASSERT_TRUE(Hald(lut16 + cube + ",format=rgb24", "out16"));
    ASSERT_TRUE(Hald(lut8 + cube, "out8"));
    EXPECT_EQ(MagickAE("hald", "out16"), "0");
    EXPECT_EQ(MagickAE("identity8", "out8"), "0");
  }
}

TEST_F(PresetBake, FfmpegAppliesTheGradedCubeAsWeDo) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  T3DLut lut;
  const std::string cube = GradedCube(lut);
  // Two different seeds for the test picture; our own tetrahedral lookup and ffmpeg's may differ
  // by one level at most.
  for (const uint32_t seed : {1u, 2u})
    EXPECT_LE(testing::WorstFfmpegDifference(lut, dir_, seed, "-vf lut3d=file=" + Quote(cube)), 1);
}

TEST_F(PresetBake, OpenColorIOReadsTheGradedCube) {
  if (!HaveTool("ociochecklut")) GTEST_SKIP() << "ociochecklut missing";
  T3DLut lut;
  const std::string cube = GradedCube(lut);
  const std::string out = testing::RunTool("ociochecklut " + Quote(cube) + " 0.5 0.5 0.5 2>&1");
  float r = 0.5f, g = 0.5f, b = 0.5f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  float R, G, B;
  // The three numbers are read from behind the last colon of the output. Without a colon
  // find_last_of gives npos, and npos + 1 wraps to 0, so the scan starts at the beginning; the
  // count of 3 then decides, and a failure prints the whole text.
  ASSERT_EQ(std::sscanf(out.c_str() + out.find_last_of(':') + 1, "%f %f %f", &R, &G, &B), 3) << out;
  EXPECT_NEAR(R, r, 1e-4) << out;
  EXPECT_NEAR(G, g, 1e-4) << out;
  EXPECT_NEAR(B, b, 1e-4) << out;
}

TEST_F(PresetBake, SizesAndEnginesAreTheOnesAskedFor) {
  const std::string preset = PresetFile("graded.chp", true, true);
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "chain" : "fixed order");
    // Two levels a channel, so 8 nodes: the smallest cube that still spans the range. A size of 1
    // is among the refused ones in the test below.
    const ToolRun run = Bake(std::string(chain ? "--chain " : "") + "--size 2 " + Quote(preset) + " " +
                             Quote(Path("small.cube")));
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectBakedHere(Path("small.cube"), true, chain, 2);
  }
}

TEST_F(PresetBake, FailuresExitNonZeroWithAMessage) {
  const std::string v1 = PresetFile("v1.chp", true, false);
  const std::string v2 = PresetFile("v2.chp", true, true);
  const std::string whole1 = Read("v1.chp"), whole2 = Read("v2.chp");
  // Only the fourth character of the magic differs and the length stays the same, so the refusal
  // can come from the magic alone.
  Write("magic.chp", "CHRX" + whole1.substr(4));
  // Ten bytes keep the 4-byte magic whole, so the tool gets past the magic check and has to fail
  // in loading, with the other message.
  Write("cut1.chp", whole1.substr(0, 10));
  Write("half1.chp", whole1.substr(0, whole1.size() / 2));
  Write("cut2.chp", whole2.substr(0, whole2.size() / 2));
  Write("empty.chp", "");
  // Shared by the cases that name an output file, and looked for after each run.
  const std::string out = Quote(Path("o.cube"));
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"no arguments", "", "usage: chromlet_bake_preset"},
           {"one file", Quote(v1), "usage: chromlet_bake_preset"},
           {"three files", Quote(v1) + " " + out + " " + out, "usage: chromlet_bake_preset"},
           {"size without number", Quote(v1) + " " + out + " --size", "usage: chromlet_bake_preset"},
           {"size 1", "--size 1 " + Quote(v1) + " " + out, "Bad LUT size 1"},
           {"size 257", "--size 257 " + Quote(v1) + " " + out, "Bad LUT size 257"},
           {"size text", "--size 3x " + Quote(v1) + " " + out, "Bad LUT size 3x"},
           {"missing file", Quote(Path("none.chp")) + " " + out, "Can not read the preset file"},
           {"empty file", Quote(Path("empty.chp")) + " " + out, "is not a Chromlet preset"},
           {"wrong magic", Quote(Path("magic.chp")) + " " + out, "is not a Chromlet preset"},
           {"version 1 cut in its header", Quote(Path("cut1.chp")) + " " + out, "Can not load the preset"},
           {"version 1 cut in half", Quote(Path("half1.chp")) + " " + out, "Can not load the preset"},
           {"version 2 cut in half", Quote(Path("cut2.chp")) + " " + out, "Can not load the preset"},
           {"unwritable output", Quote(v2) + " " + Quote(Path("no/such/folder/o.cube")), "Can not write"},
       }) {
    SCOPED_TRACE(c.name);
    // Each run must fail with its own message, so a case that fails for another reason than the
    // one it is named after is caught.
    const ToolRun run = Bake(c.args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A refused run leaves no output behind. As the path is shared, a file left by one case would
    // also fail the cases after it.
    EXPECT_FALSE(FileExistsW(Path("o.cube")));
  }
}

}  // namespace
}  // namespace chromlet
