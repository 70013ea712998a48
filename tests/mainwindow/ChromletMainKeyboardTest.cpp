// The main window's key table: pages, tools, the developer counter, "/", Space and the
// numpad shortcuts.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "core/Images128.h"
#include "core/LogGamma.h"
#include "grading/models/DisplacementGridDots.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "mainwindow/ChromletMain_Keyboard.h"
#include "tests/support/ExternalTools.h"

namespace chromlet {
namespace {

TKeyModifiers Mods(bool shift, bool ctrl, bool alt = false, bool keypad = false) { return {shift, ctrl, alt, keypad}; }

TEST(Keyboard, DigitsSelectOrTogglePagesOutsideTextEdits) {
  THiddenKeyCounter counter;
  EXPECT_EQ(FormKeyDown('3', {}, false, false, counter).SelectPage, 3);
  EXPECT_EQ(FormKeyDown('3', {}, true, false, counter).SelectPage, 0);  // typing into an edit
  EXPECT_EQ(FormKeyDown('8', {}, false, false, counter).SelectPage, 0);
  EXPECT_EQ(FormKeyDown('5', Mods(true, false), false, false, counter).TogglePage, 5);
  EXPECT_TRUE(FormKeyDown('8', Mods(true, false), false, false, counter).ToggleExternalLut);
  EXPECT_TRUE(FormKeyDown('9', Mods(true, false), false, false, counter).ToggleMaster);
  EXPECT_EQ(FormKeyDown('5', Mods(true, true), false, false, counter).TogglePage, 0);
  EXPECT_EQ(FormKeyDown('5', Mods(false, false, false, true), false, false, counter).SelectPage, 0);
  const TKeyDownEffects q = FormKeyDown('Q', {}, false, false, counter);
  EXPECT_EQ(q.Tool, 0);
  EXPECT_TRUE(q.NextSubTool);
  EXPECT_FALSE(FormKeyDown('E', {}, false, false, counter).NextSubTool);
  EXPECT_TRUE(FormKeyDown('E', Mods(true, false), false, false, counter).NextSubTool);
  EXPECT_EQ(FormKeyDown('I', {}, false, false, counter).Tool, 7);
  EXPECT_EQ(FormKeyDown('I', Mods(false, true), false, false, counter).Tool, -1);
}

TEST(Keyboard, SharedDeveloperCounter) {
  THiddenKeyCounter counter;
  // Ctrl+Shift+W, then Ctrl+Shift+H once: H acts.
  EXPECT_EQ(FormKeyDown('W', Mods(true, true), false, false, counter).Developer, TDeveloperAction::CountOnly);
  EXPECT_EQ(FormKeyDown('H', Mods(true, true), false, false, counter).Developer,
            TDeveloperAction::ToggleExperimentalH);
  EXPECT_EQ(counter.Count, 0);
  // H alone needs two presses; the counted combinations work in text edits too.
  EXPECT_EQ(FormKeyDown('H', Mods(true, true), true, false, counter).Developer, TDeveloperAction::None);
  EXPECT_EQ(FormKeyDown('H', Mods(true, true), true, false, counter).Developer,
            TDeveloperAction::ToggleExperimentalH);
  // Ctrl+Shift+U without experimental mode does nothing.
  EXPECT_EQ(FormKeyDown('U', Mods(true, true), false, false, counter).Developer, TDeveloperAction::None);
  EXPECT_EQ(FormKeyDown('U', Mods(true, true), false, true, counter).Developer, TDeveloperAction::SpectrumPlot);
  const TKeyDownEffects g = FormKeyDown('G', Mods(true, true), false, false, counter);
  EXPECT_EQ(g.Developer, TDeveloperAction::None);
  EXPECT_TRUE(g.UpdateCaptionAfterG);
}

TEST(Keyboard, SlashSpaceAndZoom) {
  THiddenKeyCounter counter;
  for (const TKeyModifiers& m : {Mods(false, false), Mods(true, true, true)}) {
    const TKeyDownEffects e = FormKeyDown(kKeySlash, m, false, false, counter);
    EXPECT_TRUE(e.ToggleMaskPreview);
    EXPECT_TRUE(e.Handled);
    EXPECT_EQ(e.Developer, TDeveloperAction::None);
    EXPECT_EQ(e.SelectPage, 0);
  }
  const TKeyDownEffects space = FormKeyDown(kKeySpace, {}, false, false, counter);
  EXPECT_TRUE(space.SpaceHeld);
  EXPECT_FALSE(FormKeyDown(kKeySpace, {}, true, false, counter).SpaceHeld);
  EXPECT_FLOAT_EQ(FormKeyDown(kKeyEqual, Mods(false, true), false, false, counter).Zoom, kZoomInFactor);
  EXPECT_FLOAT_EQ(FormKeyDown(kKeyPlus, Mods(false, true, false, true), false, false, counter).Zoom, kZoomInFactor);
  EXPECT_FLOAT_EQ(FormKeyDown(kKeyMinus, Mods(false, true), false, false, counter).Zoom, kZoomOutFactor);
  EXPECT_EQ(FormKeyDown(kKeyPlus, Mods(false, true), false, false, counter).Zoom, 0);
}

TEST(Keyboard, NumpadShortcuts) {
  struct Case {
    int32_t key;
    bool keypad;
    int32_t key2;
    bool keypad2;
  } cases[] = {
      {'1', true, '1', false}, {'0', true, '0', false}, {'3', true, '3', false}, {'5', true, '5', true},
      {kKeyPlus, true, kKeyEqual, false}, {kKeyMinus, true, kKeyMinus, false}, {'5', false, '5', false},
      {kKeyPlus, false, kKeyPlus, false},
  };
  for (const Case& c : cases) {
    int32_t key = c.key;
    TKeyModifiers m = Mods(false, false, false, c.keypad);
    NormalizeShortcutKey(key, m);
    EXPECT_EQ(key, c.key2) << c.key;
    EXPECT_EQ(m.Keypad, c.keypad2) << c.key;
  }
}

// The grey table's lightness as Little CMS's own calculator gives it, and the red of each grey
// back within a level (both profiles sRGB).
TEST(DeveloperDumps, GreyLightnessAsTransiccReadsIt) {
  const std::string dump = GreyLightnessDump(nullptr, nullptr);
  std::istringstream lines(dump);
  std::vector<double> ours;
  std::string line, greys;
  int32_t count = 0;
  while (std::getline(lines, line)) {
    int g = -1, red = -1;
    double l = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "RGB: %d -> L: %lf -> RGB: %d", &g, &l, &red), 3) << line;
    EXPECT_EQ(g, count * 4);
    EXPECT_NEAR(red, g, 1) << line;
    ours.push_back(l);
    greys += std::to_string(g) + " " + std::to_string(g) + " " + std::to_string(g) + "\n";
    ++count;
  }
  EXPECT_EQ(count, 31);
  if (!testing::HaveTool("transicc")) GTEST_SKIP() << "transicc is not installed";
  const std::string out = testing::RunTool("printf '" + greys + "' | transicc -i '*sRGB' -o '*Lab' -n 2>/dev/null");
  std::istringstream read(out);
  size_t i = 0;
  while (std::getline(read, line) && i < ours.size()) {
    double l = 0, a = 0, b = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &l, &a, &b) != 3) continue;
    EXPECT_NEAR(ours[i], l, 0.051) << "grey " << i * 4;
    ++i;
  }
  EXPECT_EQ(i, ours.size()) << out;
}

// The corners come out in the order "/ChartXY:" takes them in, so the command line places the
// same grid again.
TEST(DeveloperDumps, ChartCornersRoundTripThroughTheCommandLineOrder) {
  TChartTool tool;
  ASSERT_TRUE(tool.MakeCustom(6, 4));
  const int32_t corners[8] = {100, 50, 104, 420, 610, 48, 612, 425};
  tool.SetGridCorners(corners);
  const std::string text = ChartCornersText(tool.Grid());
  EXPECT_EQ(text, "100,50,104,420,610,48,612,425");
  EXPECT_EQ(ChartCommandLine(0, 3, text, "/photos/chart one.jpg"),
            "/CHART:0 /CHARTMATCHMODE:3 /CHARTXY:100,50,104,420,610,48,612,425 \"/photos/chart one.jpg\"");
  EXPECT_EQ(ChartCornersText(T2DEnvelopeDots()), "");
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// Two measured patches and a dropped one between them: the numbering and the formula skip the
// dropped patch, the per-image value stands on the first line only, decimals are commas, and the
// last column is the reference decoded to linear light.
TEST(ChartMeasurementExport, OneLinePerEnabledPatch) {
  TImage128 source{}, reference{};
  source.Alloc(3, 1);
  reference.Alloc(3, 1);
  source.Data[0] = {0.1f, 0.2f, 0.3f, 1.0f};
  source.Data[1] = {0.9f, 0.9f, 0.9f, 0.0f};
  source.Data[2] = {0.5f, 0.5f, 0.5f, 1.0f};
  reference.Data[0] = {0.25f, 0.5f, 0.75f, 1.0f};
  reference.Data[1] = {0.0f, 0.0f, 0.0f, 1.0f};
  reference.Data[2] = {0.5f, 0.5f, 0.5f, 1.0f};
  const std::string text = ChartMeasurementText(source, reference, 7, 1.25f, gkLinear);
  EXPECT_EQ(text,
            "0,20000\t=C8*$G$1\t1,2500\tR: 0,3000  G: 0,2000  B: 0,1000\tR: 0,7500  G: 0,5000  B: 0,2500\t0,50000\n"
            "0,50000\t=C8*$G$2\t\tR: 0,5000  G: 0,5000  B: 0,5000\tR: 0,5000  G: 0,5000  B: 0,5000\t0,50000\n");
  // Through a gamma: the reference's last column is darker than its mean.
  const std::string srgb = ChartMeasurementText(source, reference, 0, 0, gkSRGB);
  EXPECT_NE(srgb.find("=C1*$G$2"), std::string::npos);
  EXPECT_NE(srgb.find("\t0,21404\n"), std::string::npos) << srgb;
  // Lists of different sizes give nothing.
  reference.Realloc(2, 1);
  EXPECT_EQ(ChartMeasurementText(source, reference, 0, 0, gkLinear), "");
  source.Dispose();
  reference.Dispose();
}

TEST(ChartMeasurementExport, LinesAlreadyInTheFile) {
  char name[] = "/tmp/chromlet-measurementsXXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(TextFileLineCount(name), 0);
  {
    std::FILE* f = std::fopen(name, "wb");
    std::fputs("a\nb\n\nlast without feed", f);
    std::fclose(f);
  }
  EXPECT_EQ(TextFileLineCount(name), 4);
  std::remove(name);
  EXPECT_EQ(TextFileLineCount(name), 0);
}

}  // namespace
}  // namespace chromlet
