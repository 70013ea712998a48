// A DNG camera profile (.dcp) in memory: colour, forward and reduction matrices for two
// calibration illuminants, the HueSatMap and LookTable hue/saturation/value tables, the tone
// curve and the profile's texts; read from a container of either byte order and written as a
// little-endian one with its entries in ascending tag order. Engine only.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "lut/dng_stream.h"
#include "lut/dng_types.h"

namespace chromlet {

class TDNGCameraProfile {
 public:
  TDNGCameraProfile();
  ~TDNGCameraProfile();
  TDNGCameraProfile(const TDNGCameraProfile&) = delete;
  TDNGCameraProfile& operator=(const TDNGCameraProfile&) = delete;

  static constexpr uint32_t kMaxEntries = 1000;

  bool BigEndian = false;
  int32_t ColorPlanes = 0;
  int32_t CalibrationIlluminant1 = 0;
  int32_t CalibrationIlluminant2 = 0;
  int32_t ProfileEmbedPolicy = 0;
  int32_t DefaultBlackRender = 0;
  int32_t HueSatMapEncoding = 0;
  int32_t HueSatMapDims[3] = {};  // hues, sats, vals
  int32_t LookTableDims[3] = {};
  int32_t LookTableEncoding = 0;  // 0 linear, 1 sRGB
  int32_t BaselineExposureOffsetD = 0;
  int32_t BaselineExposureOffsetN = 0;
  TDNGMatrix ColorMatrix1, ColorMatrix2;
  TDNGMatrix ForwardMatrix1, ForwardMatrix2;
  TDNGMatrix ReductionMatrix1, ReductionMatrix2;
  std::unique_ptr<TDNGHVTable> ToneCurve;
  std::string ProfileCopyright;
  std::string UniqueCameraModel;
  std::string ProfileCalibrationSignature;
  std::string ProfileName;
  std::vector<std::string> HeaderLog;
  std::vector<std::string> ParseLog;
  std::unique_ptr<TDNGHSVTable> HueSatMap1, HueSatMap2;
  std::unique_ptr<TDNGHSVTable> LookTable;

  // False for anything that is not a whole camera profile: a bad header, no entries, more than
  // kMaxEntries, or a value or table lying outside the data, each with one report through the
  // message procedure ("Error loading DNG, not a camera profile: MN: 0000002A", "Error loading
  // DNG, file corrupt, too many tags: 1001", ...). The stream's position is the base.
  bool LoadFromStream(std::istream& stream);
  bool LoadFromFile(const std::string& fileName);
  bool SaveToFile(const std::u16string& fileName);

  int32_t CalibrationIlluminant(int index) const;
  void SetCalibrationIlluminant(int index, int32_t value);
  TDNGMatrix ForwardMatrix(int index) const;
  TDNGHSVTable* HueSatMap(int index) const;

 private:
  bool Load(TDNGFileStream& stream, int64_t base);
  void ParseTag(TDNGFileStream& stream, int64_t base, int64_t entryAt);
  void ReadMatrixTag(TDNGFileStream& stream, uint16_t tag, uint16_t type, uint32_t count);
};

}  // namespace chromlet
