// Commands that hand the grade to the online services: the LUT upload to the online storage,
// the skin mask made by the web service, and the use report of an online LUT. What they need
// of the main window comes through TLoadSaveMainWindow, which the main window implements (and
// tests fake). Uses Qt 6 Widgets for the upload dialog.
#pragma once

#include <cstdint>
#include <functional>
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

// ---- Sending the LUT to a host application (ChromletLoadSave_Host.cpp) ----

// The preferences' " Photoshop connection ".
enum class TPhotoshopConnection { Automation, CustomPhotoshop, CustomAfterEffects, MLVProducer };

// What the three send commands need of the main window.
class TSendLutHost {
 public:
  virtual ~TSendLutHost() = default;
  virtual std::u16string LinkedLutFileName() = 0;
  virtual void SetPresetBaseName(const std::u16string& name) = 0;
  // The writer dispatch: compiled at the saving size, written by the name's extension.
  virtual bool ExportLut(const std::u16string& fileName) = 0;
  virtual void ShowNotification(const std::string& text) = 0;
  virtual void UpdateImage() = 0;
  virtual bool ExperimentalG() { return false; }
  virtual TPhotoshopConnection PhotoshopConnection() = 0;
  virtual std::u16string CustomPhotoshopExePath() = 0;
  // False when it could not connect (it has reported why).
  virtual bool ConnectToPhotoshop() = 0;
  // Documents open in the connected Photoshop; -1 when it cannot be asked.
  virtual int32_t PhotoshopOpenDocuments() { return -1; }
  virtual std::u16string WorkingImageFileName() = 0;
  virtual std::u16string BackupImageFileName() = 0;
  virtual std::u16string PresetFileName() = 0;
  virtual void SetPhotoshopImageFileName(const std::u16string& name) = 0;
  // The working image with its ICC profile at its own depth.
  virtual bool SaveWorkingImage(const std::u16string& fileName) = 0;
  virtual const T3DLut* ResultLut() = 0;
  virtual void ReportLutExport() = 0;
  virtual void SetBusyCursor(bool busy) { (void)busy; }
};

inline constexpr int kPluginSendRetries = 30;
inline constexpr int kPluginSendRetryMs = 100;
inline constexpr const char* kMLVProducerExePathValue = "HKEY_CURRENT_USER\\Software\\MLVProducer\\ExePath";

// One hand-over of the preset to the plug-in (SavePresetForPlugin; tests replace it).
extern std::function<bool()> SavePresetForPluginProc;
// Between the plug-in's tries (a sleep of the main thread; tests replace it).
extern std::function<void(int ms)> PluginRetrySleep;

// The preset file to the plug-in; with wait up to 30 more tries 100 ms apart. True when the
// plug-in took it; false too when a try failed with an exception.
bool SendLutToPlugin(TSendLutHost& host, bool wait);
// The LUT into the file the host application named. True only when it was written.
bool SendLutToLinkedFile(TSendLutHost& host);
// The LUT to Photoshop as a Color Lookup layer, or to MLVProducer as a .3dl file (customName:
// the menu item "Send 3DLUT to Photoshop with custom name" ran it).
void SendLutToPhotoshop(TSendLutHost& host, bool customName);

}  // namespace chromlet
