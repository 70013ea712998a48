// Pure parts of the LUT writer dispatch: which writer an extension selects and at what size the
// preset is compiled for it, the header text of the text writers, the names of the DNG camera
// profiles written over several base profiles, and the choices of the PNG, ICC and DCP option
// dialogs as the dispatch reads them. No toolkit here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chromlet {

enum class TLutWriter {
  None,
  ACV,
  LRTemplate,
  DCP,  // ".dcp" and ".xml": a DNG camera profile over a base profile
  Houdini,
  Cube,
  SPI3D,
  ICC,
  Nucoda,
  Compact,
  PNG,
  Cinespace,
  ThreeDL,
};

// By the upper-cased extension with its dot (".CUBE"); None for any other.
TLutWriter LutWriterOfExtension(const std::string& extension);

// "PNG Format" items and the two "LUT Size" items each layout offers.
struct TPngExportOptions {
  int32_t Format = 0;    // 0 GPUImage, 1 Unity, 2 AmplifyColor, 3 HALD
  int32_t SizeItem = 0;  // 0 the smaller size, 1 the larger
  // 16 or 32 (Unity, AmplifyColor), 25 or 64 (GPUImage, HALD); AmplifyColor is always 32.
  int32_t Size() const;
};

struct TIccExportOptions {
  int32_t Type = 0;  // 0 "Abstract Profile", 1 "Printer Profile", 2 "Display Profile", 3 "Input Profile"
  bool LogCLut = false;
  bool ResetWhiteBalance = true;
  bool Gamma18 = true;
  bool CreateCostyle = true;
  bool BaseOnICCProfile = false;
  std::u16string BaseICCFile;
  uint32_t DeviceClass() const;  // 'abst', 'prtr', 'mntr', 'scnr'
};

struct TDcpExportOptions {
  bool InheritHSV = true;
  bool InheritLookTable = true;
  bool InheritToneCurve = true;
  bool ResetWhiteBalance = true;
  int32_t Hues = 180, Sats = 16, Vals = 64;  // "180H 16S 64V"
  std::u16string BaseDCPFile;                // a name or a mask
  std::u16string LightroomPresetsFolder;
};

// The dialogs the dispatch shows. Each Show returns false for anything but OK; the options
// keep their values between exports.
class TLutExportOptionsSource {
 public:
  virtual ~TLutExportOptionsSource() = default;
  virtual bool ShowPng(TPngExportOptions& options) = 0;
  virtual bool ShowIcc(int32_t lutSize, TIccExportOptions& options) = 0;
  virtual bool ShowDcp(int32_t lutSize, TDcpExportOptions& options) = 0;
};

// The dialogs' defaults, confirmed at once, until the dialogs exist; tests set Accept and the
// options.
class TDefaultLutExportOptions : public TLutExportOptionsSource {
 public:
  bool Accept = true;
  bool ShowPng(TPngExportOptions&) override { return Accept; }
  bool ShowIcc(int32_t, TIccExportOptions&) override { return Accept; }
  bool ShowDcp(int32_t, TDcpExportOptions&) override { return Accept; }
};

// The nodes per axis the preset is compiled at: .csp 32, .dcp and .xml 128, a PNG layout its
// own, the rest the size for saving.
int32_t ExportLutSize(TLutWriter writer, int32_t savingSize, const TPngExportOptions& png);

// Two lines, each ended by CR LF: "#IMAGEPROFILE " + the image profile, "#OUTPUTGAMMA " + the
// output log's name, or the image profile while no output log is chosen.
std::string LutHeaderText(const std::string& imageProfileName, const std::string& outputLogName);

// The output name of the DNG camera profile made over one of count base profiles: the name
// itself for one; otherwise the name's stem + "_" + the base profile's file name without
// extension + the name's extension, since the writer names its file "<camera model> <name>" and
// base profiles of one camera would overwrite each other.
std::u16string DcpOutputName(const std::u16string& fileName, const std::u16string& baseProfile, int32_t count);

}  // namespace chromlet
