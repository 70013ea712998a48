// Pure rules of the on-image tools: the tool codes of the palette, the cursor every control
// over the image shows for a tool, page, modifiers and picker state, the zoom factors of a
// press, the marquee thresholds and the C/L axis fold. No toolkit here; the window's routing
// of the mouse is mainwindow/gui/ChromletMain_OnImageTools.cpp.
#pragma once

#include <cstdint>

#include "mainwindow/ChromletMain_Keyboard.h"

namespace chromlet {

// ToolKivRadioGroup.ItemIndexWithSubtools: the button, plus 32 × the sub-tool.
enum TImageToolCode : int32_t {
  kToolNone = -1,
  kToolMovePoint = 0,
  kToolMoveFourPoints = 1,
  kToolPullIn = 2,
  kToolPushOut = 34,
  kToolMarquee = 3,
  kToolAddSwatch = 4,
  kToolZoomIn = 5,
  kToolZoomOut = 37,
  kToolZoomWindow = 69,
  kToolAlphaMarquee = 6,
  kToolChart = 7,
};

// The page of the tools panel a press lands on.
enum class TToolPage : uint8_t { Other, Transform, CL, Curves, Curves2D, Tools, ChannelMixer };

// Shift (1), Alt (2) and Ctrl (4) as ColorSourceMouseDown takes them.
inline constexpr int32_t kToolShift = 1, kToolAlt = 2, kToolCtrl = 4;

// Cursor numbers of the program's cursor slots; -2 the standard arrow, 0 the control's default.
inline constexpr int32_t kCursorDefault = 0, kCursorArrow = -2, kCursorPicker = 5, kCursorTargetShift = 17,
                         kCursorOpenHand = 14;

struct TToolCursorInputs {
  int32_t Tool = kToolNone;
  TToolPage Page = TToolPage::Other;
  bool Shift = false, Alt = false;
  int32_t ReplaceTool = -1;   // ABGridTATTypeRadioGroup item, -1 none (Transform page)
  int32_t CurvesTarget = -1;  // CurvesTATTypeRadioGroup item, -1 none (Curves page)
  bool CurveTargetDrag = false;
  bool CurvesPickerOn = false;
  bool WhiteBalancePickerOn = false;  // counts on the Transform page only
  bool AxisPickerOn = false;          // counts on the C/L page only
  bool MaskType3DHSL = false;         // the Tools page's mask type is "3D HSL"
  bool Panning = false;               // the view is in its pan mode
  bool ShowReference = false;         // "Show Reference" checked
};

struct TToolCursors {
  int32_t Image = kCursorArrow;    // C: the image cursor
  int32_t Picking = kCursorArrow;  // P: what the picking controls show
  int32_t View = kCursorArrow;     // ImageWithZoom1
  int32_t Before = kCursorDefault; // BeforeImage
  int32_t GridEditors = kCursorDefault;
};

// Steps 1 and 2 alone: the cursor of the tool on its page.
int32_t ToolCursorOfTool(const TToolCursorInputs& in);
// Every control's cursor.
TToolCursors UpdateToolCursor(const TToolCursorInputs& in);

// The factor a press zooms the view by (tool 5, tool 37, Alt swapping them); 0 for other tools.
// The keyboard's factors (ChromletMain_Keyboard.h): 1.33333 and the single nearest 1 / 1.33333.
float ToolZoomFactor(int32_t tool, bool alt);

// A zoom-window marquee whose width plus height exceeds this zooms to it; else the image fits.
inline constexpr int32_t kZoomMarqueeThreshold = 14;
bool ZoomMarqueeZoomsToRect(int32_t width, int32_t height);
// An alpha marquee whose width plus height is at most this covers the whole image.
inline constexpr int32_t kAlphaMarqueeThreshold = 4;
bool AlphaMarqueeCoversImage(int32_t width, int32_t height);

// Pull and push from the image: strength 0.15, every point when fewer than 2 are selected.
inline constexpr float kImagePullStrength = 0.15f;
inline constexpr int32_t kImagePullMinSelected = 2;
// Pull (+) or push (-): push when the tool is push-out xor Alt is held.
float ImagePullStrength(bool push);

// The C/L axis angle picked from a colour's hue angle in degrees, folded into -90..90.
float FoldAxisAngle(float hueDegrees);

// The C/L projection (a, b the grid model's chroma axes; s, c the axis angle's sine and cosine,
// k the axis scale): grid 1's horizontal (a c - b s) k, grid 2's (a s + b c) k; both grids'
// vertical is the lightness. Grid coordinates are ten times these.
struct TCLAxis {
  float Angle = 0, Sin = 0, Cos = 1, Scale = 1;
};
// From the rotation control's value 0..1: angle (p - 0.5) pi, scale CLGridAxisScale.
TCLAxis CLAxisOf(float rotation, int32_t gridColourModel);
void CLProject(const TCLAxis& axis, float a, float b, float& grid1, float& grid2);
// A horizontal position back to (a, b): grid 1 a = h c / k, b = -h s / k; grid 2 a = h s / k,
// b = h c / k.
void CLUnprojectGrid1(const TCLAxis& axis, float h, float& a, float& b);
void CLUnprojectGrid2(const TCLAxis& axis, float h, float& a, float& b);

class T2DEnvelopeDots;
// The picker's arrow on a C/L grid, in grid units: At is the picked colour (a, b, L in model
// units) projected onto grid 1 or 2, Displaced the same point moved by that grid.
struct TCLPickerArrow {
  float AtX = 0, AtY = 0, DisplacedX = 0, DisplacedY = 0;
};
TCLPickerArrow CLPickerArrow(const TCLAxis& axis, float a, float b, float l, bool grid2, T2DEnvelopeDots& grid);

}  // namespace chromlet
