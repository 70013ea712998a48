// Fuzz target: the base profile of an ICC input-profile export (T3DLut::SaveICC reads the file
// by name, takes its 'mft2' A2B0 table and writes the profile back with the table replaced).
// A profile SaveICC writes must open again in Little CMS with an A2B0 of the size it declares.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <lcms2.h>

#include "core/LogGamma.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/LibICCAbstract.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  static const cmsHPROFILE working = cmsCreate_sRGBProfile();
  static T3DLut* const lut = [] {
    auto* l = new T3DLut;
    l->SetSize(5);
    l->SetDefault();
    return l;
  }();
  const std::string base = fuzz::WriteInputFile(data, size, ".icc");
  if (base.empty()) return 0;
  const std::string out = base + ".out.icc";
  // The input's size picks the class and the LogC shapers, so both base paths are reached.
  const uint32_t cls = (size & 1) ? cmsSigInputClass : cmsSigAbstractClass;
  if (lut->SaveICC(UTF8ToWide(out), 5, working, gkSRGB, cls, (size & 2) != 0, false, UTF8ToWide(base),
                   INTENT_RELATIVE_COLORIMETRIC)) {
    cmsHPROFILE written = cmsOpenProfileFromFile(out.c_str(), "r");
    if (!written) __builtin_trap();
    const cmsUInt32Number tagSize = cmsReadRawTag(written, cmsSigAToB0Tag, nullptr, 0);
    std::vector<uint8_t> a2b0(tagSize);
    if (tagSize < ICCMFTData::kHeaderSize || cmsReadRawTag(written, cmsSigAToB0Tag, a2b0.data(), tagSize) != tagSize ||
        !ICCMFTData::IsValidSize(a2b0.data(), tagSize))
      __builtin_trap();
    cmsCloseProfile(written);
  }
  std::remove(out.c_str());
  std::remove(base.c_str());
  return 0;
}
