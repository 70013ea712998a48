// Pieces of the raw loader that the tests reach without a raw file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Images_LibRaw.h"

namespace chromlet::libraw_internal {

// The loader, with the pixel count above which LibRaw's processed buffer is read instead of a
// memory image (64,000,000 in LoadImage64FromRawFile).
bool LoadImage64FromRawFileLimited(TImage64& image, const std::u16string& fileName,
                                   int outputColor, FIBITMAP* metadataBitmap,
                                   TColorMatrix& matrix, float& mulR, float& mulG, float& mulB,
                                   int noiseReduction, int demosaic, int highlights,
                                   TRGBAPixel64& clipLevel, bool unitMultipliers,
                                   std::int64_t memoryImageLimit);

// The capability names for a bit set as libraw_capabilities reports it, joined by ", ";
// "Default" when no bit is set.
std::string CapabilitiesText(unsigned bits);

// Highlight clip level of the decoded image: any highlight mode other than clipping (0)
// lets values run past the sensor's white, so the grading treats 42000 as clipped.
std::uint16_t ClipLevelFor(int highlights);

struct TMultipliers {
  float R = 1, G = 1, B = 1;
};

// As-shot white balance relative to the daylight multipliers (cam and pre, four each).
TMultipliers AsShotMultipliers(const std::array<float, 4>& cam, const std::array<float, 4>& pre);

// Row-major 3 × 3.
using TMatrix3 = std::array<double, 9>;

// The wide spaces from linear sRGB: LibRaw's camera matrix into sRGB is multiplied from the
// left by one of these for Adobe RGB (2) and ProPhoto RGB (4). Identity for other codes.
TMatrix3 OutputSpaceFromSRGB(int outputColor);

// a × b, each entry summed left to right (the order of the colour matrix algebra's product).
TMatrix3 MatrixProduct(const TMatrix3& a, const TMatrix3& b);

// The multipliers carried into the output space: i := M × (1/R, 1/G, 1/B), then 1/max(1e-5, i).
TMultipliers CarryMultipliers(const TMatrix3& m, TMultipliers mul);

// A private temporary file (mode 0600) with a unique name in folder, removed when the object
// goes. When it cannot be made, Path() names the folder and pattern tried and every call fails.
class TRawSwapFile {
 public:
  explicit TRawSwapFile(const std::string& folder);
  ~TRawSwapFile();
  TRawSwapFile(const TRawSwapFile&) = delete;
  TRawSwapFile& operator=(const TRawSwapFile&) = delete;

  const std::string& Path() const { return path_; }
  bool Write(const void* data, std::uint64_t size);
  // Reads at most capacity bytes from the start; -1 on a read error.
  std::int64_t Read(void* data, std::uint64_t capacity);
  std::int64_t FileSize() const;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace chromlet::libraw_internal
