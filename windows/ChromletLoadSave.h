// The output commands of the main window: the LUT upload to the online storage, the skin mask
// made by the web service, the use report of an online LUT, the Save-LUT command and the image
// outputs (files, the image's own file, a Photoshop layer, the clipboard, the kept reference
// image). What they need of the main window comes through TLoadSaveMainWindow, which the main
// window implements (and tests fake). Uses Qt 6 Widgets for the dialogs and the clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "connections/ChromletOnlineLUTStorage.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "lut/Lib3DLUT.h"

struct FIBITMAP;
class QWidget;

namespace chromlet {

// The preferences the output commands read (the preferences window's controls).
struct TOutputPreferences {
  int32_t SaveToDirectoryMethod = 2;  // 0 image folder, 1 custom folder, 2 last used folder
  std::u16string LutSaveDirectory;
  int32_t DefaultSaveFormat = -1;     // -1 none chosen, else the "Default Save type" item
  bool AlwaysSave64 = true;
  int32_t SaveLutSize = 64;
  int32_t JPEGQuality = 2;            // -1 none, 0 "Normal (50)" … 3 "Superb (100)"
  bool SaveBackupFiles = true;
  bool AddPlusSymbolToImageFilenames = true;
  bool SaveAlphaChannel = true;
  bool CustomAfterEffects = false;
  bool MLVProducerConnection = false;
  std::u16string CustomPhotoshopExePath;
};

// The names the Save-LUT command reads and writes.
struct TLutSaveNames {
  std::u16string WorkingImageFileName;  // "*" in it: a marker text, not a file
  std::u16string PresetBaseName;
  std::u16string PresetFileName;
  bool SaveToGiven = false;             // "/SaveTo:" given: no dialog
  std::u16string SaveToFileName;        // the full name "/SaveTo:" gave
  bool Experimental = false;
};

class TLoadSaveMainWindow {
 public:
  virtual ~TLoadSaveMainWindow() = default;
  // A new LUT of size nodes per axis compiled from the current preset, nullptr on failure.
  virtual std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool includeExtLutPreset, bool maskOnly) = 0;
  virtual bool SavePresetToFile(const std::string& fileName, bool includeExtLutPreset) = 0;
  // The working image to a file, processed or not, with its name remembered or not (the window
  // hands it to the free WriteProcessedImage below).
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

  // ---- What the Save-LUT command and the image outputs need ----
  virtual TOutputPreferences OutputPreferences() const = 0;
  virtual TLutSaveNames LutSaveNames() const = 0;
  virtual void SetLutSaveNames(const std::u16string& presetBaseName, const std::u16string& presetFileName) = 0;
  // The writer dispatch: compiles, shows the format's options, writes; false when nothing was written.
  virtual bool ExportLutFile(const std::u16string& fileName) = 0;
  // A new preview is requested and the view leaves Before.
  virtual void RequestImageUpdate() = 0;
  // The full-size working image (16 bits) and the reference image; nullptr when empty.
  virtual const TImage64* OutputWorkingImage() const = 0;
  virtual const TImage64* OutputReferenceImage() const = 0;
  virtual TICCProfileBlob OutputImageProfile() const = 0;
  // "Use Alpha Channel" of the image menu.
  virtual bool OutputUseAlphaChannel() const = 0;
  // The working LUT size and the preview's LUT (the clipboard copy applies it).
  virtual int32_t OutputWorkingLutSize() const = 0;
  virtual const T3DLut* OutputPreviewLut() const = 0;
  virtual void SetSavingImage(bool saving) = 0;
  virtual void SetBackupImageFileName(const std::u16string& name) = 0;
  virtual void SetPhotoshopImageFileName(const std::u16string& name) = 0;
  // False when Photoshop cannot be reached (the window has said why).
  virtual bool ConnectToPhotoshop() = 0;
  // The owner of the dialogs.
  virtual QWidget* DialogOwner() = 0;
};

// ---- Save-LUT command ----

// The starting folder and the proposed name of the LUT save dialog.
struct TLutSaveProposal {
  std::u16string Folder;
  std::u16string Name;
  bool operator==(const TLutSaveProposal&) const = default;
};
TLutSaveProposal ProposeLutSaveName(const std::u16string& presetBaseName, const std::u16string& workingImageFileName,
                                    int32_t method, const std::u16string& lutSaveDirectory);
// The save dialog's filter (ten types) and the type index (from 1; 0 the first) of a "Default
// Save type" item (-1 none).
std::u16string LutSaveFilter();
int32_t LutSaveFilterIndex(int32_t defaultSaveFormatItem);
// The folder part of presetFileName followed by the chosen name without a final extension of 3
// or 4 characters.
std::u16string PresetFileNameAfterSave(const std::u16string& presetFileName, const std::u16string& chosen);
// Chooses the file (no dialog in save-to mode), remembers it and writes through ExportLutFile.
// True when written; false when cancelled, failed, or after an exception.
bool SaveLutWithDialog(TLoadSaveMainWindow& mainWindow);

// ---- Image outputs ----

// FreeImage's JPEG save flags for a " JPEG Save quality " item.
int32_t JpegSaveFlags(int32_t qualityItem);
// shot.tif gives shot.bak.tif (trailing blanks and a final extension of 3 or 4 characters off).
std::u16string BackupImageFileNameFor(const std::u16string& imageFileName);
// The "Save Image as..." proposal: with the "+" preference, "+" before the extension.
std::u16string ProposedImageSaveName(const std::u16string& workingImageFileName, bool addPlus);
// Writes the bitmap (FreeImage's, not freed) by the name's extension; JPEG converted to 24 bits
// with the flags of jpegFlags. The file appears whole or not at all: a sibling temporary file
// is renamed over it. False when nothing was written.
bool SaveBitmapToFile(FIBITMAP* bitmap, const std::u16string& fileName, int32_t jpegFlags);
// The same written into a new sibling temporary file (same extension), whose name is returned
// for the caller to rename or remove; empty when nothing was written.
std::u16string SaveBitmapToTemporaryFile(FIBITMAP* bitmap, const std::u16string& fileName, int32_t jpegFlags);
// The graded (or plain) full-size image through a LUT compiled at the saving size, 16 bits with
// alpha for TIFF and PNG, 8 bits for JPEG and BMP, with the image's ICC profile.
bool WriteProcessedImage(TLoadSaveMainWindow& mainWindow, const std::u16string& fileName, bool rememberAsImage,
                         bool unprocessed);
bool SaveReferenceImage(TLoadSaveMainWindow& mainWindow, const std::u16string& fileName);
void SaveImageOverwrite(TLoadSaveMainWindow& mainWindow);
void SaveImageAs(TLoadSaveMainWindow& mainWindow);
void ExportImageToPhotoshopLayer(TLoadSaveMainWindow& mainWindow);
// The processed image, halved while above 2,400,000 pixels (at most twice), onto the clipboard.
bool CopyProcessedImageToClipboard(TLoadSaveMainWindow& mainWindow);
// The halvings the clipboard copy makes of a width × height image (0, 1 or 2).
int32_t ClipboardHalvings(int32_t width, int32_t height);
// The overwrite question of "Save Image" (OK: true); tests install an answer, empty puts the
// message box back.
using TOutputConfirmProc = std::function<bool(QWidget* owner, const std::u16string& text)>;
void InstallOutputConfirmProc(TOutputConfirmProc proc);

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
