#include "components/ImagesClipWarning.h"

#include <array>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// The 15 rules indexed by a pixel's clip bits (bit 0 R, 1 G, 2 B at 255) and crush bits (at 0).
// A clip wins over a crush; more clipped channels win over fewer.
struct TRuleTable {
  // R, G, B written, or −1 for "unchanged".
  std::array<std::array<int16_t, 3>, 64> Colour;
  constexpr TRuleTable() : Colour() {
    for (int clip = 0; clip < 8; ++clip)
      for (int crush = 0; crush < 8; ++crush) {
        std::array<int16_t, 3> c = {-1, -1, -1};
        if (clip != 0) {
          for (int k = 0; k < 3; ++k) c[k] = (clip >> k) & 1 ? 255 : 32;
          if (clip == 7) c = {32, 32, 32};
        } else if (crush != 0) {
          for (int k = 0; k < 3; ++k) c[k] = (crush >> k) & 1 ? 128 : 0;
        }
        Colour[size_t(clip | crush << 3)] = c;
      }
  }
};
constexpr TRuleTable kRules;

}  // namespace

void ProcessImage32ClipWarning(const TImage32& source, TImage32& dest) {
  if (source.Size != dest.Size) {
    ShowMessage("ProcessImage32ClipWarning error - sizes are different");
    return;
  }
  if (!source.Data || !dest.Data || source.Size <= 0) return;
  for (int32_t i = 0; i < source.Size; ++i) {
    TBGRAPixel32 p = source.Data[i];
    if (p.A != 0) {
      const int clip = (p.R == 255) | (p.G == 255) << 1 | (p.B == 255) << 2;
      const int crush = (p.R == 0) | (p.G == 0) << 1 | (p.B == 0) << 2;
      const auto& c = kRules.Colour[size_t(clip | crush << 3)];
      if (c[0] >= 0) {
        p.R = uint8_t(c[0]);
        p.G = uint8_t(c[1]);
        p.B = uint8_t(c[2]);
      }
    }
    dest.Data[i] = p;
  }
}

}  // namespace chromlet
