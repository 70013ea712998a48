// A 3D LUT written as an ICC profile through Little CMS: abstract (Lab → Lab), printer and
// display (RGB device, the LUT in A2B0 and B2A0) and input (from scratch or on a base profile's
// A2B0). The tables are 'mft2' blocks of our own (LibICCAbstract) written as raw tags; their
// CLUTs are converted in place by 16-bit transforms (Lab words through cmsCreateLab2Profile on
// D50, RGB words in the working profile) while in machine byte order. The export runs in three
// stages; a failure in any of them ends it with False and no file.
#include <lcms2.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "core/LogGamma.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/TextParsing.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "lut/LibICCAbstract.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

struct TDebugLevel {
  ~TDebugLevel() {
    if (DebugMode) DebugLogAdd("T3DLut.SaveICC Finish", -1);
  }
};

void CLUTToMachineOrder(std::vector<uint8_t>& block) {
  if constexpr (std::endian::native == std::endian::little) ICCMFTData::SwapCLUT(block.data());
}
void CLUTToBigEndian(std::vector<uint8_t>& block) { CLUTToMachineOrder(block); }

// Word views of the CLUT in machine order; memcpy keeps the unaligned access defined.
uint16_t GetWord(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void PutWord(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

uint16_t ToWord(float value) { return lutdetail::LimitWord(value * 65535.0f); }

void TransformCLUT(std::vector<uint8_t>& block, cmsHTRANSFORM transform) {
  uint8_t* clut = ICCMFTData::CLUT(block.data());
  const size_t pixels = ICCMFTData::CLUTValues(block.data()) / 3;
  cmsDoTransform(transform, clut, clut, static_cast<cmsUInt32Number>(pixels));
}

// Every CLUT entry (machine order) through f(r, g, b) on 0..1 values.
template <class F>
void MapCLUT(std::vector<uint8_t>& block, F&& f) {
  uint8_t* q = ICCMFTData::CLUT(block.data());
  const size_t pixels = ICCMFTData::CLUTValues(block.data()) / 3;
  for (size_t i = 0; i < pixels; ++i, q += 6) {
    float r = GetWord(q) / 65535.0f, g = GetWord(q + 2) / 65535.0f, b = GetWord(q + 4) / 65535.0f;
    f(r, g, b);
    PutWord(q, ToWord(r));
    PutWord(q + 2, ToWord(g));
    PutWord(q + 4, ToWord(b));
  }
}

[[noreturn]] void Fail() { throw std::runtime_error("stage"); }

}  // namespace

bool T3DLut::SaveICC(const std::u16string& fileName, int32_t lutSize, void* workingProfile, uint8_t gammaKind,
                     uint32_t deviceClass, bool logC, bool gamma18, const std::u16string& baseProfileFileName,
                     int32_t renderingIntent) {
  const cmsHPROFILE working = static_cast<cmsHPROFILE>(workingProfile);
  const std::string path = WideToUTF8(fileName);
  const std::string basePath = WideToUTF8(baseProfileFileName);
  if (DebugMode)
    DebugLogAdd("T3DLut.SaveICC Start, LutSize=" + std::to_string(lutSize) +
                    ", ProfileName=" + GetProfileDescription(working) + ", BaseICC=" + basePath,
                1);
  TDebugLevel level;

  Clamp01();
  const int32_t g = lutSize % 2 == 0 ? lutSize + 1 : lutSize;
  const bool hasBase = !baseProfileFileName.empty();
  const bool abstract = deviceClass == cmsSigAbstractClass;
  const bool twoWay = deviceClass == cmsSigOutputClass || deviceClass == cmsSigDisplayClass;
  const bool fromScratchInput = !hasBase && deviceClass == cmsSigInputClass;
  const std::string name = std::filesystem::path(path).stem().string();

  TProfileHandle profile;
  TProfileHandle lab(cmsCreateLab2Profile(cmsD50_xyY()));
  std::vector<uint8_t> a, b;

  // Stage 1: profile, the A2B0 block, and the B2A0 block of two-way profiles.
  try {
    if (hasBase) {
      profile.reset(OpenProfileFromFile(baseProfileFileName));
      if (!profile) {
        ShowMessage(FillPlaceholder(_("Failed to load base ICC Profile from %s"), "%s", basePath));
        return false;
      }
    } else {
      profile.reset(cmsCreateProfilePlaceholder(nullptr));
    }
    if (!profile || !lab) Fail();
    cmsSetDeviceClass(profile.get(), static_cast<cmsProfileClassSignature>(deviceClass));
    const std::string firstName = std::filesystem::path(path).filename().string();
    if (DebugMode) DebugLogAdd("T3DLut.SaveICC running first SetProfileName to " + firstName);
    SetProfileDescriptionASCII(profile.get(), firstName);
    if (DebugMode) DebugLogAdd("T3DLut.SaveICC done SetProfileName");

    if (DebugMode) DebugLogAdd("T3DLut.SaveICC Creating transform");
    TTransformHandle t1(!working ? nullptr : cmsCreateTransform(lab.get(), TYPE_Lab_16, working, TYPE_RGB_16,
                                           static_cast<cmsUInt32Number>(renderingIntent), 0));
    if (!t1) {
      ShowMessage(_("Failed to save ICC: Can't create transform to image profile."));
      return false;
    }

    if (hasBase) {
      const cmsUInt32Number tagSize = cmsReadRawTag(profile.get(), cmsSigAToB0Tag, nullptr, 0);
      if (DebugMode) DebugLogAdd("T3DLut.SaveICC cmsSigAToB0Tag0 Size=" + std::to_string(tagSize));
      if (tagSize == 0) {
        a = ICCMFTData::Create(256, g);
        if (a.empty()) Fail();
      } else {
        a.assign(tagSize, 0);
        const cmsUInt32Number read = cmsReadRawTag(profile.get(), cmsSigAToB0Tag, a.data(), tagSize);
        if (DebugMode) DebugLogAdd("T3DLut.SaveICC Read A2B0 Size=" + std::to_string(read));
        a.resize(read);
        const bool usable = read >= ICCMFTData::kHeaderSize && std::memcmp(a.data(), "mft2", 4) == 0 &&
                            a[8] == 3 && a[9] == 3 && ICCMFTData::GridPoints(a.data()) >= 2 &&
                            ICCMFTData::IsValidSize(a.data(), read);
        if (!usable) {
          ShowMessageProc("Invalid A2B0 record of base profile " + basePath);
          return false;
        }
      }
      if (DebugMode)
        DebugLogAdd("T3DLut.SaveICC  A2B0.ClutSize=" + std::to_string(ICCMFTData::GridPoints(a.data())));
      CLUTToMachineOrder(a);
      if (DebugMode) DebugLogAdd("T3DLut.SaveICC Doing transform");
      TransformCLUT(a, t1.get());
    } else {
      a = ICCMFTData::Create(abstract || twoWay ? 2 : 256, g);
      if (a.empty()) Fail();
      CLUTToMachineOrder(a);
      if (abstract) {
        if (DebugMode) DebugLogAdd("T3DLut.SaveICC Doing transform");
        TransformCLUT(a, t1.get());
      }
    }

    if (twoWay) {
      b = ICCMFTData::Create(2, g);
      if (b.empty()) Fail();
      CLUTToMachineOrder(b);
      TransformCLUT(b, t1.get());
      MapCLUT(b, [this](float& r, float& gg, float& bb) { ProcessColorTetrahedralSingle(r, gg, bb); });
      CLUTToBigEndian(b);
    }
  } catch (...) {
    ShowMessage("Exception in T3DLut.SaveICC 1");
    return false;
  }

  // Stage 2: shaper curves of A, the LUT in A's CLUT, and A's CLUT to Lab.
  try {
    if (DebugMode) DebugLogAdd("T3DLut.SaveICC Processing LUT");
    if (!hasBase && !abstract) {
      const int32_t n = ICCMFTData::InputEntries(a.data());
      uint8_t* tables = a.data() + ICCMFTData::kHeaderSize;
      for (int32_t i = 0; i < n; ++i) {
        float t = static_cast<float>((tables[2 * i] << 8) | tables[2 * i + 1]) / 65535.0f;
        if (gamma18) t = Gamma18ToLinear(t);
        t = logC ? LinearToLogC(4.0f * t) : LinearToGammaByKind(gammaKind, t);
        if (fromScratchInput) t = LinearToGammaByKind(gkSRGB, t);
        const uint16_t word = ToWord(t);
        for (int c = 0; c < 3; ++c) {
          tables[2 * (c * n + i)] = static_cast<uint8_t>(word >> 8);
          tables[2 * (c * n + i) + 1] = static_cast<uint8_t>(word);
        }
      }
    }
    MapCLUT(a, [&](float& r, float& gg, float& bb) {
      if (fromScratchInput) {
        r = GammaToLinearByKind(gammaKind, r);
        gg = GammaToLinearByKind(gammaKind, gg);
        bb = GammaToLinearByKind(gammaKind, bb);
      }
      ProcessColorTetrahedralSingle(r, gg, bb);
    });
    TTransformHandle t2(!working ? nullptr : cmsCreateTransform(working, TYPE_RGB_16, lab.get(), TYPE_Lab_16,
                                           static_cast<cmsUInt32Number>(renderingIntent), 0));
    if (!t2) {
      ShowMessage(_("Failed to save ICC: Can't create transform to image profile."));
      return false;
    }
    TransformCLUT(a, t2.get());
    CLUTToBigEndian(a);
  } catch (...) {
    ShowMessage("Exception in T3DLut.SaveICC 2");
    return false;
  }

  // Stage 3: header, constant tags, the raw tables, the file.
  try {
    cmsHPROFILE p = profile.get();
    cmsSetColorSpace(p, abstract ? cmsSigLabData : cmsSigRgbData);
    cmsSetPCS(p, cmsSigLabData);
    const cmsCIEXYZ black{0, 0, 0};
    const cmsCIEXYZ white{0.9642, 1.0, 0.82491};
    const double chad[9] = {1.048035, 0.02301, -0.050171, 0.029724, 0.990326, -0.017075,
                            -0.009232, 0.01503, 0.752151};
    if (!cmsWriteTag(p, cmsSigMediaBlackPointTag, &black) || !cmsWriteTag(p, cmsSigMediaWhitePointTag, &white) ||
        !cmsWriteTag(p, cmsSigChromaticAdaptationTag, chad))
      Fail();
    const std::string suffix = abstract ? " AbstractICC Chromlet"
                               : deviceClass == cmsSigOutputClass ? " PrinterICC Chromlet"
                                                                   : " Chromlet";
    if (DebugMode) DebugLogAdd("T3DLut.SaveICC running GetProfileName: " + GetProfileDescription(p));
    if (DebugMode) DebugLogAdd("T3DLut.SaveICC running SetProfileName to " + name + suffix);
    if (!SetProfileDescription(p, UTF8ToWide(name + suffix))) Fail();
    const size_t aSize = ICCMFTData::Size(a.data(), a.size());
    if (!cmsWriteRawTag(p, cmsSigAToB0Tag, a.data(), static_cast<cmsUInt32Number>(aSize))) Fail();
    if (twoWay && !cmsWriteRawTag(p, cmsSigBToA0Tag, b.data(),
                                  static_cast<cmsUInt32Number>(ICCMFTData::Size(b.data(), b.size()))))
      Fail();
    if (DebugMode) DebugLogAdd("T3DLut.SaveICC Saving to File " + path);
    return cmsSaveProfileToFile(p, path.c_str()) != 0;
  } catch (...) {
    ShowMessage("Exception in T3DLut.SaveICC 3");
    return false;
  }
}

}  // namespace chromlet
