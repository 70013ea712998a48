#include "mainwindow/ChromletMain_OnImageTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "grading/LUTProcessing_CLGrid.h"
#include "grading/models/DisplacementGridDots.h"

namespace chromlet {

int32_t ToolCursorOfTool(const TToolCursorInputs& in) {
  int32_t cursor = kCursorArrow;
  const int32_t t = in.Tool;
  const bool plainAlt = t == 0 || t == 1 || t == 2 || t == 3 || t == 5 || t == 6 || t == 37 || t == 69;
  if (in.Alt && !plainAlt) {
    cursor = kCursorPicker;
  } else {
    switch (t) {
      case kToolMovePoint:
      case kToolMoveFourPoints: cursor = 1; break;
      case kToolPullIn:
        if (in.Page == TToolPage::Curves2D) cursor = 12;
        else if (in.Shift) cursor = in.Page == TToolPage::CL ? 12 : 11;
        else cursor = 10;
        break;
      case kToolMarquee: cursor = 13; break;
      case kToolAddSwatch: cursor = 6; break;
      case kToolZoomIn: cursor = in.Alt ? 3 : 2; break;
      case kToolZoomOut: cursor = in.Alt ? 2 : 3; break;
      case kToolZoomWindow: cursor = 4; break;
      case kToolAlphaMarquee: cursor = in.Alt ? 29 : in.Shift ? 28 : 27; break;
      case kToolPushOut:
        if (in.Page == TToolPage::Curves2D) cursor = 9;
        else if (in.Shift) cursor = in.Page == TToolPage::CL ? 9 : 8;
        else cursor = 7;
        break;
      default: cursor = kCursorArrow; break;
    }
  }
  if (in.Page == TToolPage::Transform && in.ReplaceTool >= 0 && in.ReplaceTool <= 3) {
    static constexpr int32_t kReplace[4] = {19, 20, 21, 23};
    cursor = kReplace[in.ReplaceTool];
  } else if (in.Page == TToolPage::Curves && in.CurvesTarget >= 0 && in.CurvesTarget <= 5) {
    static constexpr int32_t kTarget[6] = {18, 19, 20, 21, 22, 23};
    static constexpr int32_t kShifted[6] = {18, 19, 20, 24, 25, 26};
    cursor = (in.Shift || in.CurveTargetDrag) ? kShifted[in.CurvesTarget] : kTarget[in.CurvesTarget];
  }
  return cursor;
}

TToolCursors UpdateToolCursor(const TToolCursorInputs& in) {
  TToolCursors out;
  out.Image = in.CurvesPickerOn ? kCursorPicker : in.CurveTargetDrag ? kCursorTargetShift : ToolCursorOfTool(in);
  if ((in.WhiteBalancePickerOn && in.Page == TToolPage::Transform) || (in.AxisPickerOn && in.Page == TToolPage::CL)) {
    out.Picking = kCursorPicker;
  } else {
    out.Picking = out.Image;
    const int32_t t = in.Tool;
    if (in.Page == TToolPage::Tools && !in.MaskType3DHSL && t != 5 && t != 6 && t != 37 && t != 69)
      out.Picking = kCursorPicker;
  }
  out.View = in.Panning ? kCursorOpenHand : out.Picking;
  out.Before = in.ShowReference ? out.Picking : kCursorDefault;
  out.GridEditors = (in.Tool == kToolPullIn || in.Tool == kToolMarquee || in.Tool == kToolPushOut) ? out.Image
                                                                                                    : kCursorDefault;
  return out;
}

float ToolZoomFactor(int32_t tool, bool alt) {
  if (tool == kToolZoomIn) return alt ? kZoomOutFactor : kZoomInFactor;
  if (tool == kToolZoomOut) return alt ? kZoomInFactor : kZoomOutFactor;
  return 0;
}

bool ZoomMarqueeZoomsToRect(int32_t width, int32_t height) {
  return std::abs(width) + std::abs(height) > kZoomMarqueeThreshold;
}

bool AlphaMarqueeCoversImage(int32_t width, int32_t height) {
  return std::abs(width) + std::abs(height) <= kAlphaMarqueeThreshold;
}

// 0.3 × (0.5 - direction), direction 1 for push.
float ImagePullStrength(bool push) { return push ? -kImagePullStrength : kImagePullStrength; }

float FoldAxisAngle(float hueDegrees) {
  if (!std::isfinite(hueDegrees)) return 0;
  float a = std::fmod(hueDegrees, 360.0f);
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  if (a > 90) a -= 180;
  if (a < -90) a += 180;
  return a;
}

TCLAxis CLAxisOf(float rotation, int32_t gridColourModel) {
  TCLAxis axis;
  axis.Angle = (rotation - 0.5f) * std::numbers::pi_v<float>;
  axis.Sin = std::sin(axis.Angle);
  axis.Cos = std::cos(axis.Angle);
  axis.Scale = CLGridAxisScale(rotation, gridColourModel);
  return axis;
}

void CLProject(const TCLAxis& axis, float a, float b, float& grid1, float& grid2) {
  grid1 = (a * axis.Cos - b * axis.Sin) * axis.Scale;
  grid2 = (a * axis.Sin + b * axis.Cos) * axis.Scale;
}

void CLUnprojectGrid1(const TCLAxis& axis, float h, float& a, float& b) {
  const float k = axis.Scale != 0 ? axis.Scale : 1.0f;
  a = h * axis.Cos / k;
  b = -h * axis.Sin / k;
}

void CLUnprojectGrid2(const TCLAxis& axis, float h, float& a, float& b) {
  const float k = axis.Scale != 0 ? axis.Scale : 1.0f;
  a = h * axis.Sin / k;
  b = h * axis.Cos / k;
}

TCLPickerArrow CLPickerArrow(const TCLAxis& axis, float a, float b, float l, bool grid2, T2DEnvelopeDots& grid) {
  float h1 = 0, h2 = 0;
  CLProject(axis, a, b, h1, h2);
  TCLPickerArrow arrow;
  arrow.AtX = 10.0f * (grid2 ? h2 : h1);
  arrow.AtY = 10.0f * std::min(l, 100.0f);
  arrow.DisplacedX = arrow.AtX;
  arrow.DisplacedY = arrow.AtY;
  grid.Interpolation(arrow.DisplacedX, arrow.DisplacedY);
  return arrow;
}

}  // namespace chromlet
