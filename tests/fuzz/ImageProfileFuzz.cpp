// Fuzz target: an image's embedded profile (or a monitor profile from the X11 root window) as
// the main window takes it: opened from memory, refused unless RGB, named, and classified into a
// gamma kind through its image-to-Lab transform.
#include <cstddef>
#include <cstdint>

#include <lcms2.h>

#include "mainwindow/ChromletMain_ColorManagement.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  cmsHPROFILE profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
  if (profile == nullptr) return 0;
  if (cmsGetColorSpace(profile) == cmsSigRgbData) {
    const std::string name = ProfileNameWithVersion(profile);
    (void)ImageGammaOfProfileName(name);
    cmsHTRANSFORM lab = CreateImageToLabTransform(profile);
    const int32_t byte24 = LightnessByteOfGrey(lab, 24);
    const int32_t byte16 = LightnessByteOfGrey(lab, 16);
    if (GammaKindOfLightness(byte24, byte16, name) > 15) __builtin_trap();
    if (lab != nullptr) cmsDeleteTransform(lab);
  }
  cmsCloseProfile(profile);
  return 0;
}
