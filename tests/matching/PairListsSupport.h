// Test helper: colour-pair lists as one-row TImage128 records that free themselves.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/Images128.h"

namespace chromlet::testing {

struct OwnedList {
  TImage128 Image;
  OwnedList() { Image.Init(); }
  explicit OwnedList(const std::vector<TBGRAPixel128>& colours) {
    Image.Init();
    Assign(colours);
  }
  ~OwnedList() { Image.Dispose(); }
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  void Assign(const std::vector<TBGRAPixel128>& colours) {
    Image.Dispose();
    if (colours.empty()) return;
    Image.Alloc(int32_t(colours.size()), 1);
    for (size_t i = 0; i < colours.size(); ++i) Image.Data[i] = colours[i];
  }
  std::vector<TBGRAPixel128> Colours() const {
    return std::vector<TBGRAPixel128>(Image.Data, Image.Data + Image.Size);
  }
  TBGRAPixel128& operator[](int i) { return Image.Data[i]; }
  operator TImage128&() { return Image; }
};

// R, G, B and weight, in that order.
inline TBGRAPixel128 C(float r, float g, float b, float w = 1) { return MakePixel128(r, g, b, w); }

}  // namespace chromlet::testing
