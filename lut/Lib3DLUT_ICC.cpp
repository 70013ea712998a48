// A 3D LUT written as an ICC profile through Little CMS: abstract (Lab → Lab), printer and
// display (RGB device, the LUT in A2B0 and B2A0) and input (from scratch or on a base profile's
// A2B0). The tables are 'mft2' blocks of our own (LibICCAbstract) written as raw tags.
// lut16Type carries Lab in the legacy 16-bit words of ICC v2 (L* 0..100 as 0..0xFF00, a* and
// b* −128..127.996 as 0..0xFFFF, 0 at 0x8000) in profiles of every version; Little CMS's
// TYPE_Lab_16 is the v4 encoding (L* 100 = 0xFFFF, 0 at 0x8080) and must not fill them.
// Grid nodes are converted as singles, never through 16-bit words. A2B0 nodes outside the working space (Lab grid
// nodes of abstract profiles, a base profile's results) keep their distance beyond the space's
// surface through the LUT (ExtendedLookup): clipped, they fold onto the surface, and colours
// inside it near the surface interpolate from the folded nodes.
// The export runs in three stages; a failure in any of them ends it with False and no file.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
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

uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint16_t ToWord(float value) { return lutdetail::LimitWord(value * 65535.0f); }

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The CLUT's nodes (big-endian words) as three singles each: legacy Lab words as L*, a*, b*,
// or RGB words / 65535.
std::vector<float> ReadCLUT(std::vector<uint8_t>& block, bool lab) {
  const uint8_t* q = ICCMFTData::CLUT(block.data());
  std::vector<float> values(ICCMFTData::CLUTValues(block.data()));
  for (size_t i = 0; i < values.size(); i += 3, q += 6) {
    const cmsUInt16Number words[3] = {GetBE16(q), GetBE16(q + 2), GetBE16(q + 4)};
    if (lab) {
      cmsCIELab v;
      cmsLabEncoded2FloatV2(&v, words);
      values[i] = float(v.L), values[i + 1] = float(v.a), values[i + 2] = float(v.b);
    } else {
      for (int k = 0; k < 3; ++k) values[i + size_t(k)] = float(words[k]) / 65535.0f;
    }
  }
  return values;
}

// Back into the CLUT: Lab as legacy words (Little CMS limits L* to 0..100.39 and a*, b* to
// −128..127.996), RGB as round(v × 65535) limited to 0..65535.
void WriteCLUT(std::vector<uint8_t>& block, const std::vector<float>& values, bool lab) {
  uint8_t* q = ICCMFTData::CLUT(block.data());
  for (size_t i = 0; i + 2 < values.size(); i += 3, q += 6) {
    cmsUInt16Number words[3];
    if (lab) {
      const cmsCIELab v{Finite(values[i]), Finite(values[i + 1]), Finite(values[i + 2])};
      cmsFloat2LabEncodedV2(words, &v);
    } else {
      for (int k = 0; k < 3; ++k) words[k] = ToWord(values[i + size_t(k)]);
    }
    PutBE16(q, words[0]);
    PutBE16(q + 2, words[1]);
    PutBE16(q + 4, words[2]);
  }
}

void Transform(cmsHTRANSFORM transform, std::vector<float>& values) {
  cmsDoTransform(transform, values.data(), values.data(), static_cast<cmsUInt32Number>(values.size() / 3));
}

// The LUT over all of RGB: inside the cube its tetrahedral lookup; outside, the lookup at the
// nearest point of the cube plus the distance to it. An identity stays an identity everywhere,
// and a node beyond the working space is not folded onto its surface.
void ExtendedLookup(const T3DLut& lut, float* rgb) {
  float c[3];
  for (int k = 0; k < 3; ++k) c[k] = std::clamp(Finite(rgb[k]), 0.0f, 1.0f);
  float r = c[0], g = c[1], b = c[2];
  lut.ProcessColorTetrahedralSingle(r, g, b);
  const float out[3] = {r, g, b};
  for (int k = 0; k < 3; ++k) rgb[k] = out[k] + (Finite(rgb[k]) - c[k]);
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
  std::vector<float> aValues;  // A's nodes in working-space RGB until stage 2 makes them Lab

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
    TTransformHandle t1(!working ? nullptr : cmsCreateTransform(lab.get(), TYPE_Lab_FLT, working, TYPE_RGB_FLT,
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
      if (DebugMode) DebugLogAdd("T3DLut.SaveICC Doing transform");
      aValues = ReadCLUT(a, true);
      Transform(t1.get(), aValues);
    } else {
      a = ICCMFTData::Create(abstract || twoWay ? 2 : 256, g);
      if (a.empty()) Fail();
      aValues = ReadCLUT(a, abstract);
      if (abstract) {
        if (DebugMode) DebugLogAdd("T3DLut.SaveICC Doing transform");
        Transform(t1.get(), aValues);
      }
    }

    if (twoWay) {
      b = ICCMFTData::Create(2, g);
      if (b.empty()) Fail();
      std::vector<float> values = ReadCLUT(b, true);
      Transform(t1.get(), values);
      // The device side holds 0..1 only: Lab nodes beyond the working space are limited to it
      // before the LUT, as the device values are after it.
      for (size_t i = 0; i < values.size(); i += 3) {
        float r = Finite(values[i]), gg = Finite(values[i + 1]), bb = Finite(values[i + 2]);
        ProcessColorTetrahedralSingle(r, gg, bb);
        values[i] = r, values[i + 1] = gg, values[i + 2] = bb;
      }
      WriteCLUT(b, values, false);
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
        float t = static_cast<float>(GetBE16(tables + 2 * i)) / 65535.0f;
        if (gamma18) t = Gamma18ToLinear(t);
        t = logC ? LinearToLogC(4.0f * t) : LinearToGammaByKind(gammaKind, t);
        if (fromScratchInput) t = LinearToGammaByKind(gkSRGB, t);
        const uint16_t word = ToWord(t);
        for (int c = 0; c < 3; ++c) PutBE16(tables + 2 * (c * n + i), word);
      }
    }
    for (size_t i = 0; i < aValues.size(); i += 3) {
      float* v = &aValues[i];
      if (fromScratchInput)
        for (int k = 0; k < 3; ++k) v[k] = GammaToLinearByKind(gammaKind, v[k]);
      ExtendedLookup(*this, v);
    }
    TTransformHandle t2(!working ? nullptr : cmsCreateTransform(working, TYPE_RGB_FLT, lab.get(), TYPE_Lab_FLT,
                                           static_cast<cmsUInt32Number>(renderingIntent), 0));
    if (!t2) {
      ShowMessage(_("Failed to save ICC: Can't create transform to image profile."));
      return false;
    }
    Transform(t2.get(), aValues);
    WriteCLUT(a, aValues, true);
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
