// Image documents without the toolkit: what the file opener does with a name (by its
// upper-cased extension), the raw decoder's output space and the profile a raw load assigns,
// the LogC side file's name and the log decoder's maximum colour. The window's opener
// (mainwindow/gui/ChromletMain_Documents.cpp) acts on these. Depends on core only.
#pragma once

#include <cstdint>
#include <string>

#include "core/ColorMatrix.h"
#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

enum class TFileOpenAction {
  Nothing,  // "DEBUG" and "DEBUG.TXT" only switch the debug log on
  ExternalLut,
  ChartFile,
  BatchPreset,
  ChannelMixerPreset,
  Swatches,
  PresetXML,
  Preset,
  LRTemplateCurves,
  SplineCurve,
  JSONCurves,
  ACVCurves,
  CaptureOneCurves,
  Image,
};

// The upper-cased extension with its dot ("" without one); a dot inside a folder name is none.
std::string UpperExtension(const std::u16string& fileName);
TFileOpenAction FileOpenActionOf(const std::u16string& fileName);
// ".XMP", ".3DL", ".CUBE" and ".CMS" may carry a preset, which opens in place of the file.
bool MayCarryPreset(const std::u16string& fileName);
// The file part without its extension is "*LAST*" (any case).
bool IsLastImageName(const std::u16string& fileName);
// "*LAST*.ACO", "*LAST*.LUX", "*LAST*.CHP", "*LAST*.CUBE": which recent list stands for it.
enum class TLastNameList { None, Swatches, Presets, Luts };
TLastNameList LastNameListOf(const std::u16string& fileName);

// The raw decoder's output space (TRawOutputColor) of the preferences' " RAW Color space "
// item: sRGB, AdobeRGB, ProPhoto, then the three camera-space items.
int32_t RawOutputColorOfItem(int32_t item);
// The built-in profile a raw (or EXR, output space 0) load assigns: "sRGB", "AdobeRGB (1998)"
// or "ProPhoto RGB".
std::string RawAssignedProfileName(int32_t outputColor, int32_t item);
// The camera matrix taken into the working space of the camera-space items 4 (AdobeRGB) and 5
// (ProPhoto): the linear sRGB-to-space matrix times the camera's; other items keep it.
TColorMatrix RawMatrixForItem(const TColorMatrix& camera, int32_t item);

// The side file beside a raw or EXR file: the name without its extension (trailing spaces and
// an extension of 3 or 4 characters taken off) + "_LogC.tif", doubled separators collapsed.
std::u16string LogCSideFileName(const std::u16string& fileName);
// A raw maximum value (16-bit) as the log decoder's byte: round(LogC(8 m / 65535) x 255).
int32_t LogMaximumByte(uint16_t maximum);
// The log decoder's maximum colour (red in the low byte): the raw maxima as bytes, each raised to
// the channel of the image's brightest colour, measured on an 8-bit copy after a 3 x 3 minimum
// filter so that single hot pixels do not count.
TColor LogMaximumColorOf(const TRGBAPixel64& rawMaximum, const TImage64& logImage);

}  // namespace chromlet
