#include "mainwindow/ChromletMain_Presets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/models/DisplacementGridDots.h"

namespace chromlet {

std::string UpperFileExtension(const std::u16string& fileName) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::string extension;
  for (size_t i = dot; i < fileName.size(); ++i) {
    const char16_t c = fileName[i];
    extension += c < 128 ? static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c) : '?';
  }
  return extension;
}

std::string DefaultGridSizeText(int32_t item) {
  static constexpr const char* kItems[] = {"4", "6", "8", "12", "16", "24", "32", "6C", "8C", "12C", "16C", "20C", "24C", "32C"};
  return item >= 0 && item < static_cast<int32_t>(std::size(kItems)) ? kItems[item] : "";
}

TNewGridLayout ParseDefaultGridSize(const std::string& text) {
  TNewGridLayout layout;
  if (text.empty()) return layout;
  std::string digits;
  for (const char c : text) {
    if (c == 'C' || c == 'c')
      layout.Circular = true;
    else
      digits += c;
  }
  int32_t d = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  (void)end;
  layout.Division = error == std::errc() ? d : 6;
  layout.Division = std::clamp(layout.Division, 4, 64);  // beyond 64 a grid is no longer editable
  return layout;
}

void LayOutNewPresetGrids(TChromletPreset& preset, const TNewGridLayout& layout, float modelScale) {
  const int32_t d = std::max(4, layout.Division);
  const int32_t bound = layout.Circular ? static_cast<int32_t>(std::lround(1170.0 * modelScale)) : 1000;
  if (preset.ABGrid != nullptr) {
    for (TControlledParameterGrid* p : {preset.ABGrid->Highlights, preset.ABGrid->Shadows}) {
      T2DEnvelopeDots& grid = *p->Grid;
      grid.SetBounds(-bound, -bound, bound, bound);
      if (layout.Circular) {
        grid.SetSize(d, d);
        grid.InitializeCircular(true);
      } else {
        grid.SetSize(d + 1, d + 1);
        grid.InitializeRectangular(true);
      }
    }
  }
  if (preset.CLGrid != nullptr) {
    for (TControlledParameterGrid* p : {preset.CLGrid->AL, preset.CLGrid->BL}) {
      T2DEnvelopeDots& grid = *p->Grid;
      grid.SetSize(d + 1, d + 1);
      grid.InitializeRectangular(true);
    }
  }
}

}  // namespace chromlet
