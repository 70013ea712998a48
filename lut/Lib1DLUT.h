// The 1D LUT: three independent curves (R, G, B planes) sampled at N equally spaced inputs,
// entry i belonging to the input i / (N - 1). The weight plane is allocated and unused.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/Images.h"
#include "lut/LibLUT.h"

namespace chromlet {


class T1DLut : public TLut {
 public:
  bool SetSize(int32_t n);
  void SetSizeIfChanged(int32_t n);
  void SetDefault();
  void ProcessColor1DSingle(float& r, float& g, float& b) const;
  void ProcessImage(const TImage32& src, TImage32& dest, bool dither) const;
  // A 1D .cube file: LUT_1D_SIZE 2..65537, then one "R G B" line per entry.
  bool LoadFromCUBE(const std::u16string& fileName, bool showErrors);

  // "1DLB" stream record.
  void SaveToStream(std::ostream& stream);
  bool LoadFromStream(std::istream& stream, bool& changed);

 private:
  bool ReadCube1D(const std::u16string& fileName, bool showErrors);
};

}  // namespace chromlet
