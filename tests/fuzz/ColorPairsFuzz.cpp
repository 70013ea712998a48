// libFuzzer target of the matching LUT: colour pairs as a chart file or a sampled chart gives
// them (any floats, NaN and infinity included, any weights and flags) through averaging, the
// mesh build and the lookup of every node of a small LUT.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "matching/ColorPairs.h"
#include "matching/LutProfileMaking.h"
#include "tests/fuzz/ColorPairsFuzzFormat.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  uint8_t method = 0, options = 0;
  std::vector<fuzz::FuzzPair> pairs;
  if (!fuzz::DecodeColorPairs(data, size, method, options, pairs)) return 0;
  TImage128 src, dst;
  src.Init();
  dst.Init();
  TBooleanArray flags;
  if (!pairs.empty()) {
    src.Alloc(int32_t(pairs.size()), 1);
    dst.Alloc(int32_t(pairs.size()), 1);
    for (size_t i = 0; i < pairs.size(); ++i) {
      const auto& p = pairs[i];
      src.Data[i] = MakePixel128(p.Source[0], p.Source[1], p.Source[2], p.Source[3]);
      dst.Data[i] = MakePixel128(p.Destination[0], p.Destination[1], p.Destination[2], p.Destination[3]);
      flags.push_back(p.Neutral);
    }
  }
  int32_t i = 0, j = 0;
  FindContradictingColorPairs(src, dst, i, j);
  T3DLUTWithStatistics lut;
  lut.SetSize(5);
  CreateProfileLUT(lut, src, dst, flags, false, true, options & 1, false, 0, options & 4 ? 0.15f : 0, method % 10,
                   nullptr, options & 2);
  // Whatever the pairs, the result is a LUT of finite values in 0..1.
  for (int32_t k = 0; k < lut.NumPoints; ++k)
    if (!(lut.PlaneR[k] >= 0 && lut.PlaneR[k] <= 1 && lut.PlaneG[k] >= 0 && lut.PlaneG[k] <= 1 &&
          lut.PlaneB[k] >= 0 && lut.PlaneB[k] <= 1))
      __builtin_trap();
  src.Dispose();
  dst.Dispose();
  return 0;
}
