// Image documents without the toolkit.
#include "mainwindow/ChromletMain_Documents.h"

#include <algorithm>
#include <cmath>

#include "components/Histograms.h"
#include "core/Images_LibRaw.h"
#include "core/LogGamma.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {

// Both slash kinds count as separators, so Windows and POSIX paths work alike. A name without one
// comes back whole, and one ending in a separator gives an empty string.
std::u16string FilePart(const std::u16string& fileName) {
  const size_t slash = fileName.find_last_of(u"/\\");
  return slash == std::u16string::npos ? fileName : fileName.substr(slash + 1);
}

std::string UpperFilePart(const std::u16string& fileName) { return UpperCase(WideToUTF8(FilePart(fileName))); }

// The product puts a on the left, so a colour passes through m first and then a. The sums read m,
// not r, so entries already written cannot feed later ones.
TColorMatrix Product(const double (&a)[9], const TColorMatrix& m) {
  TColorMatrix r = m;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[row * 3 + k] * m.M[k * 3 + col];
      r.M[row * 3 + col] = sum;
    }
  return r;
}

}  // namespace

std::string UpperExtension(const std::u16string& fileName) {
  // Searching the file part alone is what keeps a folder's dot out: "v1.2/scan" gives "", while
  // "v1.2/scan.tar.gz" gives ".GZ".
  const std::string file = UpperFilePart(fileName);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? std::string() : file.substr(dot);
}

TFileOpenAction FileOpenActionOf(const std::u16string& fileName) {
  const std::string file = UpperFilePart(fileName);
  // This has to come before the extension tests, or "debug.txt" would be opened as a chart file.
  if (file == "DEBUG" || file == "DEBUG.TXT") return TFileOpenAction::Nothing;
  const std::string ext = UpperExtension(fileName);
  using A = TFileOpenAction;
  if (ext == ".3DL" || ext == ".CUBE" || ext == ".ICC" || ext == ".ICM" || ext == ".DCP" || ext == ".XML" ||
      ext == ".CMS")
    return A::ExternalLut;
  if (ext == ".CIE" || ext == ".TXT") return A::ChartFile;
  if (ext == ".LUB") return A::BatchPreset;
  if (ext == ".CHA") return A::ChannelMixerPreset;
  if (ext == ".ACO") return A::Swatches;
  if (ext == ".LUX") return A::PresetXML;
  if (ext == ".CHP") return A::Preset;
  if (ext == ".LRTEMPLATE") return A::LRTemplateCurves;
  if (ext == ".RTC") return A::SplineCurve;
  if (ext == ".JSON") return A::JSONCurves;
  if (ext == ".ACV") return A::ACVCurves;
  if (ext == ".COPRESET") return A::CaptureOneCurves;
  // Whatever the table does not name, including a file without an extension or an .XMP, is taken
  // for an image.
  return A::Image;
}

bool MayCarryPreset(const std::u16string& fileName) {
  const std::string ext = UpperExtension(fileName);
  return ext == ".XMP" || ext == ".3DL" || ext == ".CUBE" || ext == ".CMS";
}

bool IsLastImageName(const std::u16string& fileName) {
  const std::string file = UpperFilePart(fileName);
  const size_t dot = file.rfind('.');
  // Without a dot, rfind gives npos and substr keeps the whole name, so a bare "*last*" matches
  // too. Just the last extension is cut: "*last*.a.b" does not match.
  return file.substr(0, dot) == "*LAST*";
}

TLastNameList LastNameListOf(const std::u16string& fileName) {
  const std::string file = UpperFilePart(fileName);
  if (file == "*LAST*.ACO") return TLastNameList::Swatches;
  if (file == "*LAST*.LUX" || file == "*LAST*.CHP") return TLastNameList::Presets;
  if (file == "*LAST*.CUBE") return TLastNameList::Luts;
  return TLastNameList::None;
}

int32_t RawOutputColorOfItem(int32_t item) {
  switch (item) {
    case 0: return kRawOutputSRGB;
    case 1: return kRawOutputAdobeRGB;
    case 2: return kRawOutputProPhotoRGB;
    default: return kRawOutputCamera;
  }
}

std::string RawAssignedProfileName(int32_t outputColor, int32_t item) {
  // The item matters when the decoder delivers camera space: 3 gives sRGB, 4 AdobeRGB, and 5 falls
  // through to ProPhoto.
  if (outputColor == kRawOutputSRGB || item == 3) return "sRGB";
  if (outputColor == kRawOutputAdobeRGB || item == 4) return "AdobeRGB (1998)";
  return "ProPhoto RGB";
}

TColorMatrix RawMatrixForItem(const TColorMatrix& camera, int32_t item) {
  // Linear sRGB to AdobeRGB and to ProPhoto RGB, rows first.
  static constexpr double kToAdobe[9] = {0.715146, 0.284856, 0, 0, 1, 0, 0, 0.041166, 0.958839};
  // Each row of both tables sums to 1 within rounding (0.529317 + 0.330092 + 0.140588 = 0.999997),
  // so equal red, green and blue stay equal and greys remain neutral.
  static constexpr double kToProPhoto[9] = {0.529317, 0.330092, 0.140588, 0.098368, 0.873465,
                                            0.028169, 0.016879, 0.117663, 0.865457};
  if (item == 4) return Product(kToAdobe, camera);
  if (item == 5) return Product(kToProPhoto, camera);
  return camera;
}

std::u16string LogCSideFileName(const std::u16string& fileName) {
  std::u16string name = fileName;
  TrimRightSpacesW(name);
  const size_t slash = name.find_last_of(u"/\\");
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
    // Length decides what counts as an extension: "a.tiff" becomes "a_LogC.tif", but "scan.v2"
    // keeps its two-character ending and becomes "scan.v2_LogC.tif".
    const size_t extLength = name.size() - dot - 1;
    if (extLength == 3 || extLength == 4) name.erase(dot);
  }
  name += u"_LogC.tif";
  std::u16string collapsed;
  for (char16_t c : name) {
    const bool separator = c == u'/' || c == u'\\';
    // A separator is dropped only when it repeats the same character, so "a//b" becomes "a/b"
    // while a mixed pair stays.
    if (separator && !collapsed.empty() && collapsed.back() == c) continue;
    collapsed += c;
  }
  return collapsed;
}

int32_t LogMaximumByte(uint16_t maximum) {
  // The maximum is scaled so that 65535 stands for linear 8.0. The float factor comes first, which
  // keeps the division from being an integer one.
  return static_cast<int32_t>(std::lround(LinearToLogC(8.0f * maximum / 65535.0f) * 255.0f));
}

TColor LogMaximumColorOf(const TRGBAPixel64& rawMaximum, const TImage64& logImage) {
  int32_t bytes[3] = {LogMaximumByte(rawMaximum.R), LogMaximumByte(rawMaximum.G), LogMaximumByte(rawMaximum.B)};
  // Without pixels the raw maxima alone decide the colour.
  if (logImage.Data != nullptr && logImage.Width > 0 && logImage.Height > 0) {
    TImage32 copy, filtered;
    copy.Init();
    filtered.Init();
    logImage.CopyToImage32(copy);
    filtered.Alloc(copy.Width, copy.Height);
    for (int32_t y = 0; y < copy.Height; ++y)
      for (int32_t x = 0; x < copy.Width; ++x) {
        uint8_t low[3] = {255, 255, 255};
        // An isolated 255 among pixels of 40 becomes 40, and a 3 x 3 patch of 255 keeps just its
        // centre. The result goes to a second image because later pixels still need their
        // unfiltered neighbours.
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            // Clamping repeats the border pixels, so edges and images one pixel wide need no
            // special case.
            const int32_t sx = std::clamp(x + dx, 0, copy.Width - 1), sy = std::clamp(y + dy, 0, copy.Height - 1);
            const TBGRAPixel32 p = copy.Row(sy)[sx];
            low[0] = std::min(low[0], p.R);
            low[1] = std::min(low[1], p.G);
            low[2] = std::min(low[2], p.B);
          }
        // The pixel is filled blue first, whereas low holds red first, hence the reversed indices.
        filtered.Row(y)[x] = {low[2], low[1], low[0], 255};
      }
    TColor darkest = 0, brightest = 0;
    CalcAverageColor(filtered, false, darkest, brightest);
    for (int c = 0; c < 3; ++c) bytes[c] = std::max(bytes[c], static_cast<int32_t>((brightest >> (8 * c)) & 0xFF));
    copy.Dispose();
    filtered.Dispose();
  }
  // The clamp must precede the shifts, since a byte above 255 or below 0 would spill into the
  // neighbouring channels' bits.
  return static_cast<TColor>(std::clamp(bytes[0], 0, 255)) | static_cast<TColor>(std::clamp(bytes[1], 0, 255)) << 8 |
         static_cast<TColor>(std::clamp(bytes[2], 0, 255)) << 16;
}

}  // namespace chromlet
