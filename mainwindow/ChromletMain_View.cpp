/*
 * Turns a menu tag into a view mode, steps the picker through its formats and writes the picker's
 * text. These are plain functions that keep no state between calls.
 */
#include "mainwindow/ChromletMain_View.h"

#include "colour/ImagesStrings.h"

namespace chromlet {

uint8_t ViewModeOfTag(int32_t tag) {
  switch (tag) {
    case 1:
      return 1;
    case 9:
      return 9;
    case 10:
      return 8;
    default:
      return tag >= 3 && tag <= 8 ? static_cast<uint8_t>(tag - 1) : 0;
  }
}

int32_t NextPickerMode(int32_t mode, bool forward) {
  // A C++ remainder keeps the sign of the dividend, so kPickerModes is added before the second
  // one: mode -1 becomes 7 and 9 becomes 1. Stepping back adds 7, which takes 0 to 7.
  const int32_t m = ((mode % kPickerModes) + kPickerModes) % kPickerModes;
  return (m + (forward ? 1 : kPickerModes - 1)) % kPickerModes;
}

std::string PickerReadoutText(uint32_t picked, uint32_t afterFirstStage, uint32_t result, int32_t mode,
                              bool undisplaced, bool threeLines, cmsHTRANSFORM labTransform) {
  constexpr float kGamma = 2.2f;
  const TColorTextKind kind = static_cast<TColorTextKind>(((mode % kPickerModes) + kPickerModes) % kPickerModes);
  auto line = [&](uint32_t colour) {
    std::string text;
    FormatColorTextBGRA(colour, kind, labTransform, kGamma, text);
    return text;
  };
  if (undisplaced) return line(picked);
  if (threeLines) return line(picked) + "\n" + line(afterFirstStage) + "\n" + line(result);
  return line(picked) + "\n" + line(result);
}

}  // namespace chromlet
