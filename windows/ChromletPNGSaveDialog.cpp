/*
 * Turns a PNG layout and a two-way size choice into a LUT size; PNGLutSize reads PNGSizeItems'
 * pair, so the offered and compiled sizes stay equal.
 */
#include "windows/ChromletPNGSaveDialog.h"

namespace chromlet {

std::array<int32_t, 2> PNGSizeItems(int32_t layout) {
  if (layout == int32_t(TPNGLayout::Unity) || layout == int32_t(TPNGLayout::AmplifyColor)) return {16, 32};
  return {25, 64};
}

bool PNGSizeGroupVisible(int32_t layout) { return layout != int32_t(TPNGLayout::AmplifyColor); }

int32_t PNGLutSize(int32_t layout, int32_t sizeItem) {
  if (layout == int32_t(TPNGLayout::AmplifyColor)) return 32;
  return PNGSizeItems(layout)[sizeItem == 1 ? 1 : 0];
}

}  // namespace chromlet
