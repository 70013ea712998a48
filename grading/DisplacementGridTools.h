// Tools that work on a displacement grid from outside: mapping every dot through two curves,
// and the channel-mixer wheel grid as a 44-byte channel mixer preset file (".cha").
//
// ".cha": 22 big-endian signed 16-bit words: version 1, monochrome 0, then for the red, green
// and blue outputs the three input weights and the offset, each Round(value x 100), and a 0;
// the rest 0. Values beyond the word range are stored as the nearest word.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace chromlet {

class T2DEnvelopeDots;
class TEnvelopeDots;
struct TColorMatrix;

// X through curveX and Y through curveY (0..16384 in, 0..32767 out, over the grid's bounds);
// every dot is pinned. A grid with an empty range on either axis is left alone.
void ProcessGridByCurve(T2DEnvelopeDots& grid, TEnvelopeDots& curveX, TEnvelopeDots& curveY);

// columnMode is the camera-calibration layout of the wheel; the wheel runs without its warp.
bool LoadChannelMixerPreset(T2DEnvelopeDots& grid, const std::u16string& fileName, bool columnMode);
bool SaveChannelMixerPreset(T2DEnvelopeDots& grid, const std::u16string& fileName, bool columnMode);

constexpr size_t kChannelMixerPresetSize = 44;
// The file's bytes for a matrix, and the matrix of a file's bytes (tests and tools).
std::array<uint8_t, kChannelMixerPresetSize> ChannelMixerPresetBytes(const TColorMatrix& m);
void ChannelMixerPresetMatrix(const std::array<uint8_t, kChannelMixerPresetSize>& bytes, TColorMatrix& m);

}  // namespace chromlet
