// Fuzz target: the LUT tag readers on any text (tag lines from files, replies and search
// boxes). The levels read back must spell a line that reads back as the same levels, and any
// tag bytes, also beyond the word tables, must spell without reading outside them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  T3DLUTWithStatistics lut;
  lut.Tags[4] = uint8_t(SaturationTagFromText(text));
  lut.Tags[5] = uint8_t(SkinSaturationTagFromText(text));
  lut.Tags[6] = uint8_t(SkinLuminanceTagFromText(text));
  lut.Tags[7] = uint8_t(CastTagFromText(text));
  lut.Tags[8] = uint8_t(ContrastTagFromText(text));
  lut.Tags[9] = uint8_t(HueChangeTagFromText(text));
  for (int h = 0; h < 6; ++h) lut.Tags[size_t(10 + h)] = uint8_t(HueLevelTagFromText(text, h));
  HueLevelTagFromText(text, int(size % 9) - 2);
  InputCurveFromText(text);

  const std::string line = lut.TagsAsString();
  bool same = SaturationTagFromText(line) == lut.Tags[4] && SkinSaturationTagFromText(line) == lut.Tags[5] &&
              SkinLuminanceTagFromText(line) == lut.Tags[6] && CastTagFromText(line) == lut.Tags[7] &&
              ContrastTagFromText(line) == lut.Tags[8] && HueChangeTagFromText(line) == lut.Tags[9];
  for (int h = 0; h < 6; ++h) same = same && HueLevelTagFromText(line, h) == lut.Tags[size_t(10 + h)];
  if (!same) __builtin_trap();

  for (size_t k = 0; k < lut.Tags.size() && k < size; ++k) lut.Tags[k] = data[k];
  lut.TagsAsString();
  return 0;
}
