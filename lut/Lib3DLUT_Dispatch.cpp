// Loading a LUT by the extension of its file name (the text from the last "." after the last
// folder separator, compared in upper case), for callers that do not know the format: ICC
// profiles through lut/Lib3DLUTIcc, LUT images (Hald, or tiles when the name contains
// "GPUIMAGE"), .3dl and .cube files.
#include <algorithm>

#include "lut/Lib3DLUTIcc.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

namespace {

std::u16string UpperASCII(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

std::u16string UpperExtension(const std::u16string& fileName) {
  const size_t dot = fileName.find_last_of(u'.');
  const size_t separator = fileName.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) return {};
  return UpperASCII(fileName.substr(dot));
}

}  // namespace

bool IsSupportedLutFile(const std::u16string& fileName) {
  static constexpr const char16_t* kExtensions[] = {u".3DL", u".CUBE", u".PNG", u".TIF",
                                                    u".TIFF", u".ICC", u".ICM", u".DCP"};
  const std::u16string ext = UpperExtension(fileName);
  return !ext.empty() && std::ranges::any_of(kExtensions, [&](const char16_t* e) { return ext == e; });
}

bool T3DLut::LoadFromFile(const std::u16string& fileName, bool showErrors, void* workingProfile,
                          uint8_t gammaKind, bool forCaptureOne) {
  try {
    const std::u16string ext = UpperExtension(fileName);
    if (ext == u".ICC" || ext == u".ICM")
      return ICCTo3DLUT(fileName, *this, static_cast<cmsHPROFILE>(workingProfile), showErrors, gammaKind,
                        forCaptureOne);
    if (ext == u".PNG" || ext == u".TIF" || ext == u".TIFF") {
      TImage64 image;
      image.Init();
      const struct TDispose {
        TImage64& held;
        ~TDispose() { held.Dispose(); }
      } dispose{image};
      if (!LoadImage64FromFile(image, fileName, false, 1.0f)) {
        ShowMessage("Failed to load LUT from " + WideToUTF8(fileName));
        return false;
      }
      // The whole name counts, folders included: a folder of tile images marks them all.
      const bool tiles = UpperASCII(fileName).find(u"GPUIMAGE") != std::u16string::npos;
      const bool ok = tiles ? LoadFromGPUImage(image, false) : LoadFromHaldImage(image, false);
      Name = fileName;
      return ok;
    }
    if (ext == u".3DL" || ext == u".CUBE") {
      const bool is3DL = ext == u".3DL";
      try {
        if (!DirectoryExistsW(fileName))
          return is3DL ? LoadFrom3DLFile(fileName, showErrors, false, nullptr)
                       : LoadFromCubeFile(fileName, showErrors, false, nullptr);
      } catch (...) {
      }
      // A file that cannot be opened or read is an ordinary failure: reported under showErrors.
      if (showErrors)
        ShowMessage((is3DL ? "Failed to read 3DL LUT from " : "Failed to read Cube LUT from ") + WideToUTF8(fileName));
      return false;
    }
  } catch (...) {
    ShowMessage("Exception in T3DLut.LoadFromFile, FN=" + WideToUTF8(fileName));
  }
  return false;
}

}  // namespace chromlet
