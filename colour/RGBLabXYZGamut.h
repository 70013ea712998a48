// The gamut limit tables of the grid colour models: for each of eight model planes, the largest
// plane radius that the model's inverse still maps into the RGB cube, by lightness and hue.
// The inverses shorten an out-of-cube (X, Y) to that radius, so such colours keep lightness and
// hue and lose only chroma. The tables are computed from the inverses on first use.
// Depends on the model inverse cores only (no gamma tables, no Little CMS).
#pragma once

#include <array>
#include <cstdint>

namespace chromlet {

enum TGamutTable : std::uint8_t {
  gtLXY = 0,
  gtMXY = 1,
  gtMXYe = 2,
  gtMABe = 3,
  gtLab = 4,
  gtHSP = 5,
  gtHSP3 = 6,
  gtHSPItten = 7,
};

constexpr int kGamutTableCount = 8;
constexpr int kGamutRows = 512;     // row r: L = r * 100 / 511
constexpr int kGamutColumns = 513;  // column c: hue c / 512 of a turn; column 512 repeats 0
constexpr float kGamutUnlimited = 300.0f;  // every radius the model produces is reachable

// One switch per table, all on; a caller skips its table's limit when its switch is off.
extern std::array<bool, kGamutTableCount> GamutLimitEnabled;

// Shortens (X, Y) to the table's radius at (L, hue); hue = atan2(X, Y) / 2pi, from +Y to +X.
void GamutLimitXY(float L, float& X, float& Y, TGamutTable table);

// The same lookup for a hue already given as a fraction of a turn; Chroma := min(Chroma, limit).
void GamutLimitPolar(float& Hue, float& Chroma, float L, TGamutTable table);

// The largest of the neighbouring entries that both lookups use.
float GamutLimitLookup(float L, float hue, TGamutTable table);

// Row-major kGamutRows x kGamutColumns entries, built on the first call.
const float* GamutLimitTable(TGamutTable table);

}  // namespace chromlet
