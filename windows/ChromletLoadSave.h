// Commands that hand the grade to the online services: the LUT upload to the online storage,
// the skin mask made by the web service, and the use report of an online LUT. What they need
// of the main window comes through TLoadSaveMainWindow, which the main window implements (and
// tests fake). Uses Qt 6 Widgets for the upload dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connections/ChromletOnlineLUTStorage.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

class TLoadSaveMainWindow {
 public:
  virtual ~TLoadSaveMainWindow() = default;
  // A new LUT of size nodes per axis compiled from the current preset, nullptr on failure.
  virtual std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool includeExtLutPreset, bool maskOnly) = 0;
  virtual bool SavePresetToFile(const std::string& fileName, bool includeExtLutPreset) = 0;
  // The working image to a file, processed or not, with its name remembered or not.
  virtual bool WriteProcessedImage(const std::string& fileName, bool processed, bool rememberName) = 0;
  // The working image's alpha channel from an image file; false when it could not be set.
  virtual bool LoadAlphaFromImageFile(const std::string& fileName) = 0;
  virtual void ShowNotification(const std::string& text) = 0;
  // The input-curve list as its drop-down holds it (";"-separated, "Off" first, "Load Custom
  // 1DLUT" last) and the current position in it.
  virtual std::string InputCurveNames() const = 0;
  virtual int32_t InputCurvePosition() const = 0;
  virtual void SetWorkingImageFileName(const std::string& name) = 0;
  virtual void SetPresetFileName(const std::string& name) = 0;
  // The preferences' account password and "Enable usage statistics".
  virtual std::string AccountPassword() const = 0;
  virtual bool AllowStatistics() const = 0;
  virtual std::string ProgramVersionText() const = 0;
};

// Logs in when needed, shows the upload dialog (prefilled from entry when given), compiles a
// 25-point LUT and sends it with the preset. True when the service answered 1.
bool LUTSubmitOnline(TLoadSaveMainWindow& mainWindow, const TOnlineLutRecord* entry);

// Sends the working image to the skin-mask service and sets its alpha channel from the
// reply. True only when the mask was set; the caller notifies then.
bool CreateSkinMaskOnline(TLoadSaveMainWindow& mainWindow);

// Tells the storage that the online LUT the grade came from was used, when the preferences
// allow usage statistics.
void ReportLutExport(TLoadSaveMainWindow& mainWindow);

// A folder under TEMP that only this user can enter (0700), made once per run; the upload's
// and the skin mask's files go there. Empty when it cannot be made.
std::string PrivateTempFolder();

}  // namespace chromlet
