// Camera raw files through LibRaw's C interface: a linear 16-bit TImage64 with the camera's
// colour matrix into the output space, the as-shot white balance, the highlight clip level and
// the camera and lens data as EXIF tags. LibRaw's headers stay inside Images_LibRaw.cpp (their
// typedefs clash with FreeImage's), so the handle is passed here as an opaque pointer.
#pragma once

#include <string>

#include "core/ColorMatrix.h"
#include "core/Images64.h"

struct FIBITMAP;

namespace chromlet {

// The 23 extensions of camera raw files, as masks separated by ";".
inline constexpr const char* kRawMasks =
    "*.3fr;*.ari;*.arw;*.crw;*.cr2;*.cr3;*.dcr;*.dng;*.eip;*.fff;*.iiq;*.mef;*.mos;*.mrw;*.mxf;"
    "*.nef;*.orf;*.pef;*.r3d;*.raf;*.rw2;*.srw;*.x3f";

// LibRaw's output colour numbers, passed through.
enum TRawOutputColor : int {
  kRawOutputCamera = 0,
  kRawOutputSRGB = 1,
  kRawOutputAdobeRGB = 2,
  kRawOutputProPhotoRGB = 4,
};

bool IsRawFile(const std::u16string& fileName);

// The capabilities of the LibRaw build in use, by the names of its own capability flags.
void LibRawCapabilitiesText(std::string& text);

// Decodes a raw file into a linear 16-bit image (A = 65535). See the source for the steps.
// Matrix, MulR/G/B and ClipLevel keep what was written into them when the load fails later.
bool LoadImage64FromRawFile(TImage64& image, const std::u16string& fileName, int outputColor,
                            FIBITMAP* metadataBitmap, TColorMatrix& matrix, float& mulR,
                            float& mulG, float& mulB, int noiseReduction, int demosaic,
                            int highlights, TRGBAPixel64& clipLevel, bool unitMultipliers);

// Writes the camera, lens and shot data of an opened LibRaw handle (libraw_data_t*) into the
// bitmap's EXIF sub-directory.
void AddRawMetadataTags(void* libRawHandle, FIBITMAP* bitmap);

}  // namespace chromlet
