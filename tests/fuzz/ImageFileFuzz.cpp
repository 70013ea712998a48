// Fuzz target: an image file opened by name with a working profile, as the program opens the
// user's images: the format from the content, else from the extension (".tga" here, the one
// listed format without a signature), then the embedded ICC profile into the working one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <lcms2.h>

#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "tests/fuzz/FuzzSupport.h"
#include "core/UnicodeText.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/chromlet-fuzz-" +
           std::to_string(::getpid()) + ".tga";
  }();
  return path;
}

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
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  TImage64 image;
  image.Init();
  TICCProfileBlob profile = WorkingProfile();
  LoadImage64FromFileConvertToProfile(image, UTF8ToWide(InputPath()), profile, 1.0f);
  image.Dispose();
  std::remove(InputPath().c_str());
  return 0;
}
