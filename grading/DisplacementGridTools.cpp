/*
 * Maps grid dots through a pair of curves, and carries the channel mixer's wheel grid to and from
 * a small preset file. Saving goes from the grid to a colour matrix, from the matrix to fixed-size
 * bytes and then to disk. Loading runs the chain backwards and touches the grid only after the
 * file's size has been checked. Both directions share the same word tables and scale, so a change
 * to either affects reading and writing alike.
 */
#include "grading/DisplacementGridTools.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "colour/ChannelMixerCircular.h"
#include "core/DebugShowMessage.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/DisplacementGridDots_internal.h"
#include "grading/models/EnvGraphDots.h"

namespace chromlet {

namespace {

constexpr double kPresetScale = 100;  // 1.0 is stored as 100
// Word offsets of each output's three weights and its offset.
constexpr int kRowWord[3] = {2, 7, 12};
constexpr int kOffsetWord[3] = {5, 10, 15};
// The wheel grid of the channel mixer runs without the disk-to-triangle warp.
constexpr bool kPresetNoWarp = true;

// NaN is handled before the range tests because it fails both comparisons and would reach the
// integer cast, which is undefined for it. For example 0.333 becomes 33, and 400.0 becomes 40000
// and is stored as 32767.
int16_t ToWord(double value) {
  const double v = std::nearbyint(value * kPresetScale);
  if (std::isnan(v)) return 0;
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

void PutWord(std::array<uint8_t, kChannelMixerPresetSize>& b, int word, int16_t v) {
  // The unsigned form gives negative values a plain bit pattern to split, high byte first: -50
  // becomes 0xFFCE, stored as FF CE.
  const auto u = static_cast<uint16_t>(v);
  b[size_t(2 * word)] = static_cast<uint8_t>(u >> 8);
  b[size_t(2 * word + 1)] = static_cast<uint8_t>(u & 0xFF);
}

int16_t GetWord(const std::array<uint8_t, kChannelMixerPresetSize>& b, int word) {
  // The cast back to int16_t restores the sign, so FF CE reads as -50.
  return static_cast<int16_t>(uint16_t(b[size_t(2 * word)]) << 8 | b[size_t(2 * word + 1)]);
}

}  // namespace

void ProcessGridByCurve(T2DEnvelopeDots& grid, TEnvelopeDots& curveX, TEnvelopeDots& curveY) {
  const double dx = double(grid.MaxX) - grid.MinX, dy = double(grid.MaxY) - grid.MinY;
  // The ranges are divisors below. Only the number of columns is checked here; a column that is
  // too short makes at() throw in the loop.
  if (!(dx > 0 && dy > 0) || grid.Dots.size() != size_t(grid.Cols)) return;
  int32_t row = 0;
  try {
    for (row = 0; row < grid.Rows; ++row)
      for (int32_t col = 0; col < grid.Cols; ++col) {
        TDotPoint d = grid.Dots.at(size_t(col)).at(size_t(row));
        // With bounds 0..1000, X = 500 enters the curve at 8192, and a curve result of 32767 gives
        // 1000.
        const float cx = curveX.GetValueS(static_cast<float>((d.X - double(grid.MinX)) / dx * 16384));
        const float cy = curveY.GetValueS(static_cast<float>((d.Y - double(grid.MinY)) / dy * 16384));
        // The sum is taken in 64 bits so that adding the lower bound cannot overflow before
        // SaturateI narrows it.
        d.X = griddetail::SaturateI(int64_t(griddetail::RoundI(dx * cx / 32767)) + grid.MinX);
        d.Y = griddetail::SaturateI(int64_t(griddetail::RoundI(dy * cy / 32767)) + grid.MinY);
        d.Pinned = 1;
        grid.Dots[size_t(col)][size_t(row)] = d;
      }
  } catch (const std::exception&) {
    // Dots mapped before the exception keep their new positions.
    ShowErrorAccumulated("Exception in ProcessGridByCurve, IY=" + std::to_string(row));
  }
}

std::array<uint8_t, kChannelMixerPresetSize> ChannelMixerPresetBytes(const TColorMatrix& m) {
  // Zero filling supplies the words not written below, such as word 6 between the first offset and
  // the next weights.
  std::array<uint8_t, kChannelMixerPresetSize> b{};
  PutWord(b, 0, 1);
  PutWord(b, 1, 0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) PutWord(b, kRowWord[r] + c, ToWord(m.M[r * 3 + c]));
    PutWord(b, kOffsetWord[r], ToWord(m.Offsets[r]));
  }
  return b;
}

void ChannelMixerPresetMatrix(const std::array<uint8_t, kChannelMixerPresetSize>& bytes, TColorMatrix& m) {
  for (int r = 0; r < 3; ++r) {
    // Values come back in steps of 0.01: a weight of 0.333 was stored as 33 and returns as 0.33.
    for (int c = 0; c < 3; ++c) m.M[r * 3 + c] = GetWord(bytes, kRowWord[r] + c) / kPresetScale;
    m.Offsets[r] = static_cast<float>(GetWord(bytes, kOffsetWord[r]) / kPresetScale);
  }
}

bool SaveChannelMixerPreset(T2DEnvelopeDots& grid, const std::u16string& fileName, bool columnMode) {
  try {
    TColorMatrix m;
    GridBoxToChannelMixer(&grid, m, true, kPresetNoWarp, columnMode);
    const auto bytes = ChannelMixerPresetBytes(m);
    // A failed write and an exception both end at the one message below.
    if (SaveBufferToFile(fileName, bytes.data(), bytes.size())) return true;
  } catch (const std::exception&) {
  }
  ShowErrorAccumulated("Failed to save preset: " + WideToUTF8(fileName));
  return false;
}

bool LoadChannelMixerPreset(T2DEnvelopeDots& grid, const std::u16string& fileName, bool columnMode) {
  const std::string name = WideToUTF8(fileName);
  try {
    if (!FileExistsW(fileName)) {
      ShowErrorAccumulated("File not found: " + name);
      return false;
    }
    std::vector<uint8_t> block;
    int64_t fileSize = 0;
    // The size is known before anything beyond a preset's bytes is read.
    const bool read = LoadFileToBuffer(fileName, block, fileSize, int64_t(kChannelMixerPresetSize));
    if (read && fileSize != int64_t(kChannelMixerPresetSize)) {
      ShowErrorAccumulated("Incorrect file size: " + name);
      return false;
    }
    if (read && block.size() >= kChannelMixerPresetSize) {
      std::array<uint8_t, kChannelMixerPresetSize> bytes{};
      std::copy(block.begin(), block.begin() + kChannelMixerPresetSize, bytes.begin());
      TColorMatrix m;
      ChannelMixerPresetMatrix(bytes, m);
      ChannelMixerToGridBox(m, &grid, kPresetNoWarp, columnMode);
      return true;
    }
  } catch (const std::exception&) {
  }
  ShowErrorAccumulated("Failed to load preset: " + name);
  return false;
}

}  // namespace chromlet
