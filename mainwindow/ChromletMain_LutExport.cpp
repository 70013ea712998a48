/*
 * Turns a file extension and the dialog choices into the writer, the LUT size and the names used
 * for an export. The extension picks the writer, and the writer then decides whether the size is
 * fixed, taken from the PNG options or the caller's own. Nothing here writes a file or keeps state
 * between calls.
 */
#include "mainwindow/ChromletMain_LutExport.h"

#include <map>

#include "core/MiscPortable.h"

namespace chromlet {

TLutWriter LutWriterOfExtension(const std::string& extension) {
  static const std::map<std::string, TLutWriter> kWriters = {
      {".ACV", TLutWriter::ACV},     {".LRTEMPLATE", TLutWriter::LRTemplate}, {".XML", TLutWriter::DCP},
      {".DCP", TLutWriter::DCP},     {".LUT", TLutWriter::Houdini},           {".CUBE", TLutWriter::Cube},
      {".SPI3D", TLutWriter::SPI3D}, {".ICC", TLutWriter::ICC},               {".ICM", TLutWriter::ICC},
      {".CMS", TLutWriter::Nucoda},  {".CHS", TLutWriter::Compact},           {".PNG", TLutWriter::PNG},
      {".CSP", TLutWriter::Cinespace}, {".3DL", TLutWriter::ThreeDL},
  };
  // The match is exact, so a lower-case extension or one without its dot gives None.
  const auto it = kWriters.find(extension);
  return it == kWriters.end() ? TLutWriter::None : it->second;
}

int32_t TPngExportOptions::Size() const {
  if (Format == 2) return 32;
  const bool strip = Format == 1;
  if (SizeItem == 1) return strip ? 32 : 64;
  return strip ? 16 : 25;
}

uint32_t TIccExportOptions::DeviceClass() const {
  static constexpr uint32_t kClasses[4] = {0x61627374, 0x70727472, 0x6D6E7472, 0x73636E72};  // abst prtr mntr scnr
  // A Type outside 0 to 3 falls back to the first class instead of reading past the table.
  return kClasses[Type >= 0 && Type < 4 ? Type : 0];
}

int32_t ExportLutSize(TLutWriter writer, int32_t savingSize, const TPngExportOptions& png) {
  switch (writer) {
    case TLutWriter::Cinespace:
      return 32;
    case TLutWriter::DCP:
      return 128;
    case TLutWriter::PNG:
      return png.Size();
    default:
      return savingSize;
  }
}

std::string LutHeaderText(const std::string& imageProfileName, const std::string& outputLogName) {
  return "#IMAGEPROFILE " + imageProfileName + "\r\n#OUTPUTGAMMA " +
         (outputLogName.empty() ? imageProfileName : outputLogName) + "\r\n";
}

std::u16string DcpOutputName(const std::u16string& fileName, const std::u16string& baseProfile, int32_t count) {
  if (count <= 1) return fileName;
  const std::u16string stem = RemoveFileExtW(fileName);
  // Taken from where the stem ends, so it includes the dot: "look.dcp" over "base.dcp" becomes
  // "look_base.dcp".
  const std::u16string extension = fileName.substr(stem.size());
  return stem + u"_" + RemoveFileExtW(ExtractFileNameW(baseProfile)) + extension;
}

}  // namespace chromlet
