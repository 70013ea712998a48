// The Image menu's pixel tools and the host exchanges of the main window without the toolkit:
// alpha from a mask file, crops, the split into image and reference, baking a LUT into the
// image, and what the host transfers need (exchange files, the MLVProducer and custom host
// executables, the Photoshop class name). The window holds the renderer around them and
// refreshes after them.
#pragma once

#include <cstdint>
#include <string>

#include "core/Images64.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

// The mask file's green channel × 257 becomes the image's alpha over the common area. Reports
// "File not found: " or "File to load file: " and leaves the alpha.
bool LoadAlphaFromImageFile(const std::u16string& fileName, TImage64& image);

// Crops to the pixels with alpha above 0; none: "Please select rectangle with alpha selection
// tool first" and the image stays.
bool CropToAlphaSelection(TImage64& image);
// The centre from (W div 4, H div 4) to (3W div 4, 3H div 4).
void CropCenterPart(TImage64& image);
// Vertically: the reference becomes rows H div 2 .. H − 1, the image keeps H div 2 rows;
// horizontally the same with columns.
bool SplitImageToReference(TImage64& image, TImage64& reference, bool vertical);
// The image through the LUT (blended by alpha with useAlpha).
bool BakeLutIntoImage(TImage64& image, const T3DLut& lut, bool useAlpha);

// The exchange files of the host transfers, in PhotoshopExchangeFolder() ("" when the folder
// cannot be had).
std::u16string HostExchangeFile(const char* name);
inline constexpr const char* kPhotoshopImageName = "ChromletImage.tif";
inline constexpr const char* kAfterEffectsImageName = "ChromletImage.png";
inline constexpr const char* kHuepadImageName = "ChromletImage.jpg";
inline constexpr const char* kHostFlagName = "ChromletFlag.txt";

// "Photoshop.Application" for connection 0, else with ".<i + 4 (+1 above 5)>0".
std::string PhotoshopProgIDForConnection(int32_t index);

// The MLVProducer program from the settings path, ".exe" added without an extension; "" with
// the message when the path is missing or the file is not there.
std::u16string MLVProducerExecutable(std::string& message);
// Runs it as "<exe> -save-still <file>" (an argument vector, no shell) and waits.
bool RunMLVProducerSaveStill(const std::u16string& exe, const std::u16string& exchangeFile);
// The configured host executables; "" with the message when missing.
std::u16string CustomPhotoshopExecutable(const std::u16string& folder, std::string& message);
std::u16string CustomAfterEffectsExecutable(const std::u16string& folder, std::string& message);

}  // namespace chromlet

namespace chromlet {

// A frame from a configured After Effects (custom folder): the exchange PNG the host wrote, or
// "" with the message ("Failed to load image from After Effects" when the host did not answer).
std::u16string ImageFromCustomAfterEffects(const std::u16string& folder, std::string& message);
// The document from a configured Photoshop through the flag file; "" with the message.
std::u16string ImageFromCustomPhotoshop(const std::u16string& folder, bool shiftHeld, std::string& message);

}  // namespace chromlet
