// Colour swatch files: the version 1 section of an Adobe Color Swatch file (.aco) into a
// one-row TImage32 and back. Engine code: no toolkit.
//
// Layout, every number an unsigned 16-bit big-endian word: version (0 or 1 read, 1 written),
// count (1..768), then per colour 10 bytes: colour space (0 RGB, 8 grey, others not read) and
// four components w, x, y, z. RGB: R, G, B, alpha are the high bytes of w, x, y, z (written as
// byte × 257). Grey: R = G = B = w × 255 / 10000 and alpha z × 255 / 10000 (levels 0..10000).
// Anything after the first count × 10 + 4 bytes (a later section) is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Images.h"

namespace chromlet {

inline constexpr int32_t kMaxPaletteColors = 768;

// Swatches becomes Count × 1 pixels, cleared first, so an ignored colour reads as 0. Faults go
// to ShowMessageProc with the file name and give false.
bool LoadPaletteFile(const std::u16string& fileName, TImage32& swatches);
// Writes every pixel as an RGB colour; refuses an empty image ("No colors to save!") and more
// than 768 colours, which no reader takes. True when the whole file was written.
bool SavePaletteFile(const std::u16string& fileName, const TImage32& swatches);

// The reader on a block in memory; name is only used in the reports.
bool LoadPaletteFromBuffer(const uint8_t* data, size_t size, const std::string& name,
                           TImage32& swatches);

}  // namespace chromlet
