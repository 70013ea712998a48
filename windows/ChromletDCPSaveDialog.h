// The DNG camera profile options without the toolkit: the look-table dimensions of the
// drop-down and the choices ExportLut reads. The dialog is windows/gui/ChromletDCPSaveDialog.
// "LUT designed for LogC" is shown there and has no effect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace chromlet {

inline constexpr const char* kDCPDimensionItems[] = {"36H 16S 16V",  "36H 16S 32V",  "36H 32S 16V",
                                                     "36H 32S 32V",  "120H 16S 32V", "180H 16S 64V"};

// The leading integer of the text's n-th blank-separated word (1-based), 0 when it has none.
int32_t DCPDivisionOf(std::string_view itemText, int32_t word);

struct TDCPSaveOptions {
  bool InheritHSV = true;
  bool InheritLookTable = true;
  bool InheritToneCurve = true;
  bool ResetWhiteBalance = true;
  int32_t HueDivisions = 180;
  int32_t SatDivisions = 16;
  int32_t ValDivisions = 64;
  std::u16string BaseProfile;        // a file name or a mask
  std::u16string LightroomPresetsFolder;
};

}  // namespace chromlet
