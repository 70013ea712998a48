// Profile to LUT: the 729 × 729 Hald identity of level 9 (81 steps a channel, red fastest,
// words k·65535 div 80) goes through 16-bit Little CMS transforms and is read back as an 81³ LUT
// (node values word / 65535):
//   abstract: working RGB → Lab → profile (Lab → Lab) → Lab → working RGB, absolute colorimetric
//   input:    curved identity → profile (device RGB) → working RGB, perceptual
// Lab travels as Little CMS's packed 16-bit Lab (6 bytes a pixel) inside the 8-byte pixels of
// the second image. Profiles and transforms live only inside one call.
#include "lut/Lib3DLUTIcc.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "colour/LogGammaImg.h"
#include "colour/RGBLabXYZ_internal.h"
#include "core/LogGamma.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "platform/Guid.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr int32_t kHaldLevel = 9;  // 81 nodes an axis

struct TOwnedImage64 {
  TImage64 image;
  TOwnedImage64() { image.Init(); }
  ~TOwnedImage64() { image.Dispose(); }
  TOwnedImage64(const TOwnedImage64&) = delete;
  TOwnedImage64& operator=(const TOwnedImage64&) = delete;
};

// The translated pattern with the file name in place of its %s.
std::string WithName(std::string_view english, const std::string& name) {
  return FillPlaceholder(_(english), "%s", name);
}

// Every word of R, G and B through round(F(v / 65535) · 65535), limited to 0..65535: one table
// entry per word.
void ApplyInputToneCurve(TImage64& image) {
  std::vector<uint16_t> table(65536);
  for (uint32_t v = 0; v < table.size(); ++v)
    table[v] = colour_internal::RoundToWord(double(InputProfileToneCurve(static_cast<float>(v) / 65535.0f)) * 65535.0);
  for (int32_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    p.R = table[p.R];
    p.G = table[p.G];
    p.B = table[p.B];
  }
}

// From the read position to the end, in slices: the memory follows the bytes that are there.
std::string ReadRest(std::istream& stream) {
  std::string bytes;
  char slice[1 << 16];
  while (stream.read(slice, sizeof slice) || stream.gcount() > 0) bytes.append(slice, size_t(stream.gcount()));
  stream.clear();
  return bytes;
}

}  // namespace

float InputProfileToneCurve(float x) {
  const double d = x;
  return static_cast<float>(d * 1.0134926319497795 * (1.0 - 0.9823980822781633 * std::exp(-9.253395395571978 * d)) +
                            9.825138857849394e-6);
}

bool ICCTo3DLUT(const std::u16string& fileName, T3DLut& lut, cmsHPROFILE workingProfile, bool showMessages,
                uint8_t gammaKind, bool forCaptureOne) {
  const std::string name8 = WideToUTF8(fileName);
  try {
    if (fileName.empty()) return false;
    if (!FileExistsW(fileName)) {
      if (showMessages) ShowMessage(WithName("Can't load profile from %s: File not found", name8));
      return false;
    }
    std::ifstream file(name8, std::ios::binary);
    if (!file) {
      if (showMessages) ShowMessage(WithName("Can't load profile from %s: File can not be opened", name8));
      return false;
    }
    return ICCTo3DLUTFromStream(file, fileName, lut, workingProfile, showMessages, gammaKind, forCaptureOne);
  } catch (...) {
    if (showMessages) ShowMessage("Exception in ICCTo3DLUT, FN=" + name8);
    return false;
  }
}

bool ICCTo3DLUTFromStream(std::istream& stream, const std::u16string& fileName, T3DLut& lut,
                          cmsHPROFILE workingProfile, bool showMessages, uint8_t gammaKind, bool forCaptureOne) {
  const std::string name8 = WideToUTF8(fileName);
  const auto fail = [&](const char* pattern) {
    if (showMessages) ShowMessage(WithName(pattern, name8));
    return false;
  };
  try {
    const TProfileHandle lab(cmsCreateLab2Profile(cmsD50_xyY()));
    TProfileHandle profile;
    {
      const std::string bytes = ReadRest(stream);
      if (!bytes.empty() && bytes.size() <= UINT32_MAX)
        profile.reset(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    }
    if (!profile) return fail("Can't load profile from %s: File corrupt?");
    const cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
    const bool abstract = kind == cmsSigAbstractClass;
    if (!abstract && kind != cmsSigInputClass)
      return fail("Can't load profile from %s: not Abstract or Input class!");

    // Little CMS takes no missing profile: without a working profile no transform can be made.
    // Its precalculated 16-bit pipelines stray up to 0.17 from its own float results on the Lab
    // round trip (saturated colours) and by 0.002 in deep shadows; unoptimised they stay within
    // the 16-bit rounding.
    const auto transform = [&](cmsHPROFILE in, cmsUInt32Number inFormat, cmsHPROFILE out,
                               cmsUInt32Number outFormat, cmsUInt32Number intent) {
      return in != nullptr && out != nullptr
                 ? cmsCreateTransform(in, inFormat, out, outFormat, intent, cmsFLAGS_NOOPTIMIZE)
                 : nullptr;
    };
    TTransformHandle first, second;
    if (abstract) {
      first.reset(transform(workingProfile, TYPE_RGBA_16, lab.get(), TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC));
      if (!first) return fail("Can't create transform from profile %s: Wrong profile type?");
      second.reset(transform(lab.get(), TYPE_Lab_16, profile.get(), TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC));
      if (!second) return fail("Can't create transform 2 from profile %s: Wrong profile type?");
    } else {
      first.reset(transform(profile.get(), TYPE_RGBA_16, workingProfile, TYPE_RGBA_16, INTENT_PERCEPTUAL));
      if (!first) return fail("Can't create transform from profile %s: Wrong profile type?");
    }

    TOwnedImage64 identity, work;
    identity.image.CreateHaldIdentity(kHaldLevel);
    if (identity.image.Data == nullptr || !work.image.Alloc(identity.image.Width, identity.image.Height))
      return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
    const auto pixels = static_cast<cmsUInt32Number>(identity.image.Size);
    if (!abstract) {
      Image64ProfileGammaToLinear(identity.image, gammaKind);
      if (forCaptureOne) Image64ProfileLinearToGamma(identity.image, gkGamma18);
      ApplyInputToneCurve(identity.image);
    }
    // Alpha words are not transformed: give the output opaque ones.
    work.image.SetAlpha(65535);
    cmsDoTransform(first.get(), identity.image.Data, work.image.Data, pixels);
    first.reset();
    if (abstract) {
      cmsDoTransform(second.get(), work.image.Data, work.image.Data, pixels);
      second.reset();
      const TTransformHandle back(
          transform(lab.get(), TYPE_Lab_16, workingProfile, TYPE_RGBA_16, INTENT_ABSOLUTE_COLORIMETRIC));
      if (!back) return fail("Can't create transform 3 from profile %s: Wrong profile type?");
      cmsDoTransform(back.get(), work.image.Data, identity.image.Data, pixels);
    }
    profile.reset();
    if (!lut.LoadFromHaldImage(abstract ? identity.image : work.image, true)) return false;
    lut.Name = fileName;
    return true;
  } catch (...) {
    return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  }
}

bool SaveCostyleFile(const std::u16string& fileName, const std::u16string& profileName,
                     const std::u16string& styleName) {
  try {
    std::string text = "<?xml version=\"1.0\"?>\n<SL Engine=\"1100\">\n<E K=\"ICCProfile\" V=\"";
    text += EscapeXML(WideToUTF8(profileName));
    text += "\" />\n<E K=\"Name\" V=\"";
    text += EscapeXML(WideToUTF8(styleName));
    text += "\" />\n<E K=\"StyleSource\" V=\"Styles\" />\n<E K=\"UUID\" V=\"" + GUIDToString(NewGUID()) +
            "\" />\n</SL>\n";
    return SaveStringToFile(fileName, text, ShowMessageProc);
  } catch (...) {
    return false;
  }
}

}  // namespace chromlet
