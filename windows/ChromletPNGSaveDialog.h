// The PNG LUT options without the toolkit: the layouts, their two sizes, the LUT size a choice
// compiles at. The dialog is windows/gui/ChromletPNGSaveDialog.
#pragma once

#include <array>
#include <cstdint>

namespace chromlet {

enum class TPNGLayout : int32_t { GPUImage = 0, Unity = 1, AmplifyColor = 2, HALD = 3 };

// The two items of " LUT Size " for a layout: 16 and 32 for Unity and AmplifyColor, else 25 and 64.
std::array<int32_t, 2> PNGSizeItems(int32_t layout);
// The size group is hidden for AmplifyColor.
bool PNGSizeGroupVisible(int32_t layout);
// The LUT size of a choice: AmplifyColor always 32; otherwise the chosen item's number (item 0
// when none is chosen).
int32_t PNGLutSize(int32_t layout, int32_t sizeItem);

struct TPNGSaveOptions {
  int32_t Layout = 0;
  int32_t SizeItem = 0;
  int32_t LutSize() const { return PNGLutSize(Layout, SizeItem); }
};

}  // namespace chromlet
