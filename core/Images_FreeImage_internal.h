// Pieces of the image-file loader that the tests and fuzz targets reach directly: the list of
// formats handed to FreeImage and the header checks made before it decodes a byte of pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace chromlet::freeimage_internal {

// The most pixels an image record holds (its pixel count is an int32).
constexpr std::int64_t kMaxImagePixels = INT32_MAX;
// Any well-formed file may claim this many pixels whatever its size: the decoders, the
// conversions and the 16-bit record of such an image stay near 100 MB together. Above it, a
// compressed file must be large enough for its claim at the best ratio its coding reaches.
constexpr std::int64_t kFreePixels = std::int64_t(1) << 22;

// Whether FreeImage may decode files of this format (FreeImage's FREE_IMAGE_FORMAT number):
// JPEG, PNG, PSD, TIFF, EXR, GIF, TGA and ICO, the formats the program lists.
bool IsAcceptedFormat(int fif);

// Why FreeImage must not decode these bytes as the given accepted format, or empty when they
// may go ahead: the header's sizes and offsets against the bytes present and the pixel limits.
// Reads only inside data[0 .. size).
std::string CheckImageBytes(int fif, const std::uint8_t* data, std::size_t size);

}  // namespace chromlet::freeimage_internal
