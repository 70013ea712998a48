// The colour watch's toolkit-free part: the layout of its plates, letter labels, text columns
// and boxes, the readout-mode steps and the two text columns. The control is
// components/gui/KivColorWatch.h. Texts are UTF-8. Colours are TColor ($00BBGGRR). Depends on
// the colour texts of colour/ImagesStrings.h.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>

#include "core/Images.h"

namespace chromlet {

inline constexpr int32_t kColorWatchModes = 15;
// Narrower than this a watch shows plates only.
inline constexpr int32_t kColorWatchMinTextWidth = 60;
// The height of one text line.
inline constexpr int32_t kColorWatchLineHeight = 13;

struct TColorWatchOptions {
  int32_t PlateMargin = 5;
  int32_t ColorRectWidth = 40;
  bool ShowSecondNumbers = true;
  bool ShowSecondColorPlate = true;
  bool HorizontalCompare = false;
  bool ColorPlatesTogether = false;
  bool PlateBorder = true;
  bool HasTitle = false;       // Title is not empty
  bool HasPlateTitle = false;  // Color1Title or Color2Title is not empty
};

struct TWatchRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TColorWatchLayout {
  bool TextVisible = false;
  bool Plate2Visible = false;
  bool PlateOutline = false;
  int32_t TextTop = 0;
  TWatchRect Plate1, Plate2, Letter1, Letter2, DeleteBox, StatusBox, Values, Titles;
};

// With M the margin, R the plate width, W × H the watch; divisions by 2 truncate toward zero.
TColorWatchLayout ColorWatchLayout(int32_t width, int32_t height, const TColorWatchOptions& o);

inline int32_t NextReadoutMode(int32_t mode) { return (mode + 1) % kColorWatchModes; }
inline int32_t PreviousReadoutMode(int32_t mode) { return (mode + kColorWatchModes - 1) % kColorWatchModes; }

struct TColorWatchTextInput {
  TColor Color1 = 0, Color2 = 0;
  int32_t Mode = 0;
  cmsHTRANSFORM Transform = nullptr;  // to Lab; none: the built-in sRGB formulas
  float Gamma = 2.4f;
  bool ShowSecondNumbers = true;
  bool ShowDeltas = false;
  const std::string* Title = nullptr;
  const std::string* Color1Title = nullptr;
  const std::string* Color2Title = nullptr;
};

// The title column and the value column: Color1's line in the mode, then, with the second
// numbers, Color2's (or Color2 − Color1 with the deltas); a title goes first in the value
// column. A mode outside 0..14 gives empty lines. The texts are reused (cleared, then filled).
void ColorWatchTexts(const TColorWatchTextInput& in, std::string& titles, std::string& values, std::string& scratch);

}  // namespace chromlet
