// Fuzz target: an image file opened by name with a working profile, as the program opens the
// user's images: the format from the content, else from the extension (".tga" here, the one
// listed format without a signature), then the embedded ICC profile into the working one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <lcms2.h>

#include "colour/ImagesCMS.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "tests/fuzz/FuzzSupport.h"
#include "core/UnicodeText.h"

namespace {

const chromlet::TICCProfileBlob& WorkingProfile() {
  static const chromlet::TICCProfileBlob blob = [] {
    chromlet::TICCProfileBlob b;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    chromlet::SaveProfileToBlob(srgb, b);
    cmsCloseProfile(srgb);
    return b;
  }();
  return blob;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  InstallImagesCMS();  // as the program does at start-up
  const std::string path = fuzz::WriteInputFile(data, size, ".tga");
  if (path.empty()) return 0;
  TImage64 image;
  image.Init();
  TICCProfileBlob profile = WorkingProfile();
  LoadImage64FromFileConvertToProfile(image, UTF8ToWide(path), profile, 1.0f);
  image.Dispose();
  std::remove(path.c_str());
  return 0;
}
