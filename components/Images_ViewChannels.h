// The view modes of a display image, recoloured in place on the renderer thread once per
// preview frame: single channels, grey, blacks/whites, CMYK black, false colour, and the clip
// warning of ImagesClipWarning. Single integer passes, no allocation. No toolkit here.
#pragma once

#include <array>
#include <cstdint>

#include "core/Images.h"

namespace chromlet {

// 0 normal, 1 clip warning, 2 red, 3 green, 4 blue, 5 alpha channel, 6 grey, 7 blacks/whites,
// 8 CMYK black, 9 false colour; any other value leaves the image as it is.
using TViewMode = uint8_t;

// Ten bands of packed colours (red low, as TColor) by luma 0 … 255.
extern const std::array<TColor, 256> FalseColorTable;

void ImageApplyViewMode(TImage32& image, TViewMode mode);

// Channel 0 red, 1 green, 2 blue, 3 alpha. Source and dest of different pixel counts change
// nothing (as in every routine here).
void Image32ChannelView(const TImage32& source, TImage32& dest, int channel);
void Image32LumaView(const TImage32& source, TImage32& dest);
void Image32BlacksWhitesView(const TImage32& source, TImage32& dest);
void Image32MaxChannelView(const TImage32& source, TImage32& dest);
// Only the pixels inside the image's margins (those of dest); the margins stay.
void Image32FalseColorView(const TImage32& source, TImage32& dest);

}  // namespace chromlet
