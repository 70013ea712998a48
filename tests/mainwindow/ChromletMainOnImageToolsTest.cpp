// The on-image tools' pure rules: the cursor table, the zoom factors of a press, the marquee
// thresholds, the C/L projection and axis fold, and the white-balance refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "grading/models/DisplacementGridDots.h"
#include "mainwindow/ChromletMain_BasicPanel.h"
#include "mainwindow/ChromletMain_Distributions.h"
#include "mainwindow/ChromletMain_OnImageTools.h"

namespace chromlet {
namespace {

// Checks the rules behind the on-image tools as plain function calls, with no window, image or
// mouse. The cursor tests fill a TToolCursorInputs and read cursor numbers back. The C/L tests
// build an axis with CLAxisOf and hand it to the projection, the distribution and the picker
// arrow, which have to agree on where a colour lies. The tests share no state, but several change
// one input object step by step, so a check there depends on the flags set above it.
struct TCursorCase {
  const char* name;
  int32_t tool;
  TToolPage page;
  bool shift, alt;
  // -1 stands for no replace tool and no curves target.
  int32_t replace, target;
  int32_t cursor;
};

TEST(OnImageTools, CursorOfEveryToolAndPage) {
  using P = TToolPage;
  // Tools 2 and 34 differ by 32, as do 5, 37 and 69 in turn, yet each has its own cursor, so a
  // rule reading only the low five bits would mix them up. Alt swaps the cursors of 5 and 37.
  // Among the curves targets, Shift raises the cursor of target 3 from 21 to 24.
  const TCursorCase cases[] = {
      {"move", 0, P::Transform, false, false, -1, -1, 1},
      {"four", 1, P::CL, false, true, -1, -1, 1},
      {"pull", 2, P::Transform, false, false, -1, -1, 10},
      {"pull shift", 2, P::Transform, true, false, -1, -1, 11},
      {"pull shift C/L", 2, P::CL, true, false, -1, -1, 12},
      {"pull 2D", 2, P::Curves2D, false, false, -1, -1, 12},
      {"push", 34, P::Transform, false, false, -1, -1, 7},
      {"push shift", 34, P::Transform, true, false, -1, -1, 8},
      {"push shift C/L", 34, P::CL, true, false, -1, -1, 9},
      {"push 2D", 34, P::Curves2D, false, false, -1, -1, 9},
      {"push alt", 34, P::Transform, false, true, -1, -1, 5},
      {"marquee", 3, P::Transform, false, false, -1, -1, 13},
      {"swatch", 4, P::Transform, false, false, -1, -1, 6},
      {"swatch alt", 4, P::Transform, false, true, -1, -1, 5},
      {"zoom in", 5, P::Other, false, false, -1, -1, 2},
      {"zoom in alt", 5, P::Other, false, true, -1, -1, 3},
      {"zoom out", 37, P::Other, false, false, -1, -1, 3},
      {"zoom out alt", 37, P::Other, false, true, -1, -1, 2},
      {"zoom window", 69, P::Other, false, false, -1, -1, 4},
      {"alpha", 6, P::Other, false, false, -1, -1, 27},
      {"alpha shift", 6, P::Other, true, false, -1, -1, 28},
      {"alpha alt", 6, P::Other, false, true, -1, -1, 29},
      {"chart", 7, P::Other, false, false, -1, -1, -2},
      {"chart alt", 7, P::Other, false, true, -1, -1, 5},
      {"none", -1, P::Transform, false, false, -1, -1, -2},
      {"replace exact", -1, P::Transform, false, false, 0, -1, 19},
      {"replace lum", -1, P::Transform, false, false, 3, -1, 23},
      {"replace elsewhere", -1, P::CL, false, false, 3, -1, -2},
      {"grey", -1, P::Curves, false, false, -1, 0, 18},
      {"hue", -1, P::Curves, false, false, -1, 3, 21},
      {"hue shift", -1, P::Curves, true, false, -1, 3, 24},
      {"lum shift", -1, P::Curves, true, false, -1, 5, 26},
      {"color shift", -1, P::Curves, true, false, -1, 2, 20},
  };
  for (const TCursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TToolCursorInputs in;
    in.Tool = c.tool;
    in.Page = c.page;
    in.Shift = c.shift;
    in.Alt = c.alt;
    in.ReplaceTool = c.replace;
    in.CurvesTarget = c.target;
    EXPECT_EQ(ToolCursorOfTool(in), c.cursor);
    // With no picker, drag or pan flag set, the image view has to show exactly the tool's own
    // cursor.
    EXPECT_EQ(UpdateToolCursor(in).Image, c.cursor);
  }
}

TEST(OnImageTools, PickersDragsAndPanOverrideTheToolCursor) {
  TToolCursorInputs in;
  in.Tool = kToolPullIn;
  in.Page = TToolPage::Transform;
  EXPECT_EQ(UpdateToolCursor(in).GridEditors, 10);
  in.WhiteBalancePickerOn = true;
  TToolCursors c = UpdateToolCursor(in);
  // The picker changes Picking and View to 5 but leaves Image on the tool's cursor.
  EXPECT_EQ(c.Image, 10);
  EXPECT_EQ(c.Picking, 5);
  EXPECT_EQ(c.View, 5);
  in.Page = TToolPage::CL;  // the white-balance picker counts on the Transform page only
  EXPECT_EQ(UpdateToolCursor(in).View, 10);
  in.AxisPickerOn = true;
  EXPECT_EQ(UpdateToolCursor(in).View, 5);
  // The axis picker is still on here, so 14 instead of 5 shows that panning wins over a picker.
  in.Panning = true;
  EXPECT_EQ(UpdateToolCursor(in).View, 14);

  TToolCursorInputs curves;
  curves.Page = TToolPage::Curves;
  curves.CurvesTarget = 4;
  curves.CurveTargetDrag = true;
  EXPECT_EQ(UpdateToolCursor(curves).Image, 17);
  // The drag flag stays set, so this also fixes the order: the curves picker's 5 replaces the
  // drag's 17.
  curves.CurvesPickerOn = true;
  EXPECT_EQ(UpdateToolCursor(curves).Image, 5);

  TToolCursorInputs mask;
  mask.Page = TToolPage::Tools;
  mask.Tool = kToolMovePoint;
  EXPECT_EQ(UpdateToolCursor(mask).Picking, 5);
  // The 3D HSL mask type takes the picking cursor away and gives 1 under the same tool. Below,
  // with that type off again, a zoom tool also beats the picking cursor.
  mask.MaskType3DHSL = true;
  EXPECT_EQ(UpdateToolCursor(mask).Picking, 1);
  mask.MaskType3DHSL = false;
  mask.Tool = kToolZoomIn;
  EXPECT_EQ(UpdateToolCursor(mask).Picking, 2);
  EXPECT_EQ(UpdateToolCursor(mask).GridEditors, 0);
  EXPECT_EQ(UpdateToolCursor(mask).Before, 0);
  // Before stays 0 until the reference is shown, then takes the zoom cursor as well.
  mask.ShowReference = true;
  EXPECT_EQ(UpdateToolCursor(mask).Before, 2);
}

TEST(OnImageTools, ZoomFactorsAndMarqueeThresholds) {
  // 0.750002 is the single nearest 1 / 1.33333.
  const float out = static_cast<float>(1.0 / 1.33333);
  // The factors are compared exactly, not within a tolerance: the reciprocal has to be divided in
  // double and rounded to single once, as in the constant above.
  EXPECT_EQ(ToolZoomFactor(kToolZoomIn, false), 1.33333f);
  EXPECT_EQ(ToolZoomFactor(kToolZoomIn, true), out);
  EXPECT_EQ(ToolZoomFactor(kToolZoomOut, false), out);
  EXPECT_EQ(ToolZoomFactor(kToolZoomOut, true), 1.33333f);
  EXPECT_NEAR(out, 0.750002f, 2e-7f);
  // 0 is the answer for tools that have no fixed zoom step.
  EXPECT_EQ(ToolZoomFactor(kToolZoomWindow, false), 0.0f);
  EXPECT_EQ(ToolZoomFactor(kToolMovePoint, true), 0.0f);
  // One side of 8 is enough to zoom to the rectangle, and its sign does not matter, so a drag to
  // the left counts too. 7 by 7 is still too small.
  EXPECT_FALSE(ZoomMarqueeZoomsToRect(7, 7));
  EXPECT_TRUE(ZoomMarqueeZoomsToRect(8, 7));
  EXPECT_TRUE(ZoomMarqueeZoomsToRect(-8, 7));
  EXPECT_TRUE(AlphaMarqueeCoversImage(2, 2));
  EXPECT_FALSE(AlphaMarqueeCoversImage(3, 2));
  EXPECT_FLOAT_EQ(ImagePullStrength(false), 0.15f);
  EXPECT_FLOAT_EQ(ImagePullStrength(true), -0.15f);
}

TEST(OnImageTools, AxisFoldAndCLProjectionRoundTrip) {
  // Half turns are removed, since an axis has no direction: 135 - 180 = -45 and -100 + 180 = 80.
  // Both ends of the range can occur: 90 stays, while 270 - 360 gives -90. NaN becomes 0 so that
  // it cannot spread into the projection.
  EXPECT_FLOAT_EQ(FoldAxisAngle(45), 45);
  EXPECT_FLOAT_EQ(FoldAxisAngle(135), -45);
  EXPECT_FLOAT_EQ(FoldAxisAngle(-135), 45);
  EXPECT_FLOAT_EQ(FoldAxisAngle(90), 90);
  EXPECT_FLOAT_EQ(FoldAxisAngle(270), -90);
  EXPECT_FLOAT_EQ(FoldAxisAngle(-100), 80);
  EXPECT_EQ(FoldAxisAngle(NAN), 0.0f);

  // 45 degrees: rotation 0.75; LAB (model 0) scales by 1 / (sin + cos), HSPe (10) by 1.
  const TCLAxis lab = CLAxisOf(0.75f, 0);
  // At 45 degrees sin + cos is about 1.41421, and its reciprocal is 0.70710678.
  EXPECT_NEAR(lab.Scale, 0.70710678f, 1e-6f);
  EXPECT_FLOAT_EQ(CLAxisOf(0.75f, 10).Scale, 1.0f);
  for (float rotation : {0.0f, 0.2f, 0.5f, 0.75f, 1.0f}) {
    const TCLAxis axis = CLAxisOf(rotation, 0);
    float h1 = 0, h2 = 0, a = 0, b = 0;
    // A colour on grid 1's plane comes back from grid 1's position, one on grid 2's likewise.
    CLUnprojectGrid1(axis, 37.0f, a, b);
    CLProject(axis, a, b, h1, h2);
    // Both coordinates matter: 37 on grid 1 has to return as 37 with 0 on grid 2, otherwise a
    // position in one grid would also show up in the other.
    EXPECT_NEAR(h1, 37.0f, 1e-4f);
    EXPECT_NEAR(h2, 0.0f, 1e-4f);
    CLUnprojectGrid2(axis, -21.0f, a, b);
    CLProject(axis, a, b, h1, h2);
    EXPECT_NEAR(h1, 0.0f, 1e-4f);
    EXPECT_NEAR(h2, -21.0f, 1e-4f);
  }
  // At 0 degrees grid 1 is the first chroma axis, grid 2 the second.
  float h1 = 0, h2 = 0;
  // The scale is 1 / (0 + 1) = 1 here, so 10 and 20 come through unchanged.
  CLProject(CLAxisOf(0.5f, 0), 10.0f, 20.0f, h1, h2);
  EXPECT_NEAR(h1, 10.0f, 1e-5f);
  EXPECT_NEAR(h2, 20.0f, 1e-5f);
}

// The distribution behind the C/L grids places a colour where the grids' projection (and so the
// C/L step) puts it, at every angle and scale.
TEST(OnImageTools, CLDistributionFollowsTheGridProjection) {
  for (float rotation : {0.5f, 0.6f, 0.75f, 0.1f}) {
    const TCLAxis axis = CLAxisOf(rotation, 0);
    for (const auto& [a, b] : {std::pair{40.0f, 0.0f}, std::pair{0.0f, -30.0f}, std::pair{12.0f, 25.0f}}) {
      float h1 = 0, h2 = 0;
      CLProject(axis, a, b, h1, h2);
      // The angle and the scale are passed separately, so both have to come from the same axis;
      // the flag selects grid 2.
      EXPECT_NEAR(CLHorizontalValue(a, b, false, axis.Angle, axis.Scale), h1, 1e-4f) << rotation << " " << a << " " << b;
      EXPECT_NEAR(CLHorizontalValue(a, b, true, axis.Angle, axis.Scale), h2, 1e-4f) << rotation << " " << a << " " << b;
    }
  }
}

// The picker's arrow starts at the grid's displacement of the picked colour and points at it.
TEST(OnImageTools, CLPickerArrowShowsTheGridsMove) {
  T2DEnvelopeDots grid;
  grid.SetMinX(-1000);
  grid.SetMaxX(1000);
  grid.SetMinY(0);
  grid.SetMaxY(1000);
  grid.SetSize(9, 9);
  grid.InitializeRectangular(true);
  const TCLAxis axis = CLAxisOf(0.5f, 0);
  // Grid coordinates are ten times the colour's: chroma 20 lands at 200 and lightness 50 at 500.
  // The untouched grid moves nothing, so both ends of the arrow meet within the tolerance.
  TCLPickerArrow still = CLPickerArrow(axis, 20, 7, 50, false, grid);
  EXPECT_NEAR(still.AtX, 200, 1e-3f);
  EXPECT_NEAR(still.AtY, 500, 1e-3f);
  EXPECT_NEAR(still.DisplacedX, still.AtX, 1.0f);
  EXPECT_NEAR(still.DisplacedY, still.AtY, 1.0f);
  // Grid 2 reads the second chroma axis at 0 degrees.
  EXPECT_NEAR(CLPickerArrow(axis, 20, 7, 50, true, grid).AtX, 70, 1e-3f);
  // Every dot moved 100 to the right: the displaced end follows.
  for (int32_t c = 0; c < grid.Cols; ++c)
    for (int32_t r = 0; r < grid.Rows; ++r) {
      grid.Dots[size_t(c)][size_t(r)].X += 100;
      grid.Dots[size_t(c)][size_t(r)].Pinned = 1;
    }
  // The dots were written directly, so the flag is raised by hand before the grid is read again.
  grid.Dirty = true;
  const TCLPickerArrow moved = CLPickerArrow(axis, 20, 7, 50, false, grid);
  EXPECT_NEAR(moved.DisplacedX, moved.AtX + 100, 2.0f);
  EXPECT_NEAR(moved.DisplacedY, moved.AtY, 2.0f);
}

TEST(BasicPanel, GlobalSwatchCustomColourTexts) {
  EXPECT_TRUE(GlobalSwatchCustomColors({}).empty());
  // The position in the list gives the letter. The top byte is dropped and leading zeros are kept,
  // so 0x1F010203 becomes 010203. A longer list is cut at kCustomColourCount, as the 20 entries
  // below show.
  const std::vector<std::string> texts = GlobalSwatchCustomColors({0x00A0B0C0u, 0x1F010203u});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "ColorA=A0B0C0");
  EXPECT_EQ(texts[1], "ColorB=010203");
  EXPECT_EQ(GlobalSwatchCustomColors(std::vector<uint32_t>(20, 0)).size(), kCustomColourCount);
}

TEST(BasicPanel, WhiteBalanceRefusesDarkAndSaturatedColours) {
  auto bgra = [](uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; };
  // One low channel beside high ones counts as too saturated; 2, 3, 4, low in all three, counts as
  // too dark instead.
  EXPECT_EQ(WhiteBalanceRefusal(bgra(3, 120, 200)),
            "Can't calculate white balance for this point: color is too saturated for white balance");
  const std::string dark = WhiteBalanceRefusal(bgra(2, 3, 4));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the text carries the colour's values.
  EXPECT_EQ(dark.rfind("Can't calculate white balance for this point: color is too dark for white balance: ", 0), 0u);
  EXPECT_NE(dark.find('2'), std::string::npos);
  EXPECT_NE(dark.find('4'), std::string::npos);
  // An empty text means the colour is accepted. A channel of 3 is refused above and 5 passes here,
  // so the limit lies between them, and these cases do not fix it more closely.
  EXPECT_EQ(WhiteBalanceRefusal(bgra(5, 5, 5)), "");
  EXPECT_EQ(WhiteBalanceRefusal(bgra(128, 100, 90)), "");
}

}  // namespace
}  // namespace chromlet
