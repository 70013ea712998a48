// Image and LUT exchange with Photoshop and After Effects: script templates filled and written
// as "Chromlet.jsx", the host's executable started with it, and flag files that tell when the
// host is done. Script and After Effects flag live in a private folder (0700, this user's)
// under TEMP. File names and the LUT name reach the scripts as escaped JavaScript string
// literals. The class registry, COM and App Paths do not exist here: those lookups find nothing
// and only a configured executable runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Guid.h"

namespace chromlet {

extern std::string PhotoshopProgID;  // "Photoshop.Application"
extern TGUID PhotoshopClassID;       // all zero until a class is found
extern std::string PhotoshopVersionLabel;

// Brings the program's window to the front after an image transfer; nothing when unset.
extern std::function<void()> BringProgramToFront;

inline constexpr int kPhotoshopImageWaitSeconds = 25;
inline constexpr int kAfterEffectsFrameWaitSeconds = 30;

// TEMP + "/Chromlet-<uid>", made 0700 when missing; "" when it exists but is not a folder of
// this user's that only this user can enter.
std::string PhotoshopExchangeFolder();
std::string PhotoshopScriptFileName();      // in that folder: "Chromlet.jsx"
std::string AfterEffectsFlagFileName();     // in that folder: "ChromletFlag.txt"

bool PhotoshopRunJavascript(const std::u16string& photoshopExe, const std::string& script);
bool AfterEffectsRunJavascript(const std::u16string& afterEffectsExe, const std::string& script);

// lutBytes is T3DLut::GetPhotoshopByteList's text.
void PhotoshopAddLut(const std::u16string& photoshopExe, const std::string& lutName, int32_t n,
                     bool shiftHeld, const std::u16string& imageFileName,
                     const std::string& lutBytes);
void PhotoshopPlaceImage(const std::u16string& photoshopExe, const std::u16string& layerName,
                         const std::u16string& imageFileName);
bool PhotoshopGetImage(const std::u16string& photoshopExe, const std::u16string& imageFileName,
                       const std::u16string& flagFileName, bool shiftHeld);
bool AfterEffectsSaveFrame(const std::u16string& afterEffectsExe, const std::u16string& pngFileName);

void CheckPhotoshopClassID(bool showDiagnostics);
std::string GetPathsByClassName(const std::string& className);

bool CreateEmptyFile(const std::u16string& path);
bool WaitForFileGone(const std::u16string& path, int seconds);
bool WaitForFile(const std::u16string& path, int seconds);

std::string WordToByteList(uint32_t value);
std::string LongToByteList(uint32_t value);
// The add-LUT-layer script for a LUT of n points (2..255; else ""). It carries an ICC v4
// device link of 6n³ + 8·(n mod 2) + 6n + 660 bytes.
std::string BuildPhotoshopLutScript(int32_t n, const std::string& lutName,
                                    const std::string& lutBytes, bool shiftHeld);

}  // namespace chromlet
