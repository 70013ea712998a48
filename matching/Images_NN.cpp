#include "matching/Images_NN.h"

#include "core/ShowMessageUniversal.h"

namespace chromlet {

void CopyImage32ToNetVolume(const TImage32& image, TNNetVolume& volume, float scale) {
  // A volume of another depth would be indexed wrongly too.
  if (volume.SizeX() != image.Width || volume.SizeY() != image.Height || volume.Depth() != 3 ||
      (image.Size > 0 && !image.Data)) {
    ShowMessageProc("Error in CopyImage32ToNetVolume, Sizes mismatch");
    return;
  }
  // byte × (scale / 255) rather than byte / 255 × scale: for scale 255 the factor is exactly 1.
  const float k = scale / 255.0f;
  float* out = volume.Data();
  for (int32_t x = 0; x < image.Width; ++x)
    for (int32_t y = 0; y < image.Height; ++y) {
      const TBGRAPixel32 p = image.Pixel(x, y);
      *out++ = float(p.R) * k;
      *out++ = float(p.G) * k;
      *out++ = float(p.B) * k;
    }
}

}  // namespace chromlet
