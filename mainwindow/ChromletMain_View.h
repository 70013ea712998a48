// Pure parts of the image view modes and the colour picker: the view mode of each "Show
// separate channels" item, the picker's format cycle and its readout text. No toolkit here.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>

namespace chromlet {

// By the item's Tag: 1 clip warnings, 2 normal, 3..8 modes 2..7, 9 false colours (mode 9),
// 10 CMYK black (mode 8); 0 for any other Tag.
uint8_t ViewModeOfTag(int32_t tag);

inline constexpr int32_t kPickerModes = 8;
// The next format (forward) or the previous one, cyclic over 0..7.
int32_t NextPickerMode(int32_t mode, bool forward);

// The readout lines (separated by line feeds) of packed BGRA colours in the picker's format:
// the picked colour alone while it is already a result colour; otherwise the picked colour and
// the result, with the colour after the first stage between them when three lines are asked for.
std::string PickerReadoutText(uint32_t picked, uint32_t afterFirstStage, uint32_t result, int32_t mode,
                              bool undisplaced, bool threeLines, cmsHTRANSFORM labTransform);

}  // namespace chromlet
