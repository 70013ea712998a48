// The main window's document and preview pipeline without the toolkit: the preset, its
// calculator, the result LUT, the view-sized buffers, the LUT calculator and the renderer, the
// update lock and the flags the threads read, the requests that turn edits into bakes and
// passes, and the window shell's pure parts (the caption, the daily update check). The window
// (mainwindow/gui) owns one TChromletMainState and implements TChromletMainHost; tests fake it.
//
// Threads: the main thread writes the document holding DocumentMutex (its event loop holds it
// from each wake-up to the next sleep); the calculator bakes under it; the renderer takes it to
// copy ResultLut. ViewSource, ViewOutput and the display transforms change only while the
// renderer is held. Every request carries what the threads read of the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "colour/ImagesCMS.h"
#include "connections/ChromletSharedMemory.h"
#include "core/Images.h"
#include "core/ImagesVBPP.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/DocumentMutex.h"
#include "mainwindow/LUTCalculator.h"
#include "mainwindow/LutRenderer.h"

namespace chromlet {

inline constexpr const char* kProgramVersionText = "1.54";
inline constexpr float kProgramVersion = 1.54f;

// What one bake reads of the window, taken on the main thread by UpdateImage.
struct TCalcRequest {
  uint8_t ViewMode = 0;        // the image view's diagnostic view (grid weights, luma band, ...)
  TGridBoxState GridBox;       // the grid editor in use; its grid belongs to the preset
  float AxisScale = 1.0f;      // the C/L grid's axis scale from its rotation control
  int32_t LumaBandCentre = 0;  // the saturation/luminance curve editor's band
  bool ClipToWhite = false;    // the preference "Clip to white"
  uint8_t ImageGammaKind = 0;  // the working image's gamma kind
};

// The preferences the main window reads, with the preferences dialog's defaults.
struct TChromletPreferences {
  int32_t Language = 0;  // 0 "Auto", 1 English, 2 French, 3 Italian, 4 Russian, 5 Spanish, 6, 7 Chinese
  int32_t LUTSize = 25;
  int32_t DefaultPickerMode = 0;
  bool OpenCLEnable = false;
  bool ClipToWhite = false;
  bool ModalPluginMode = true;
  bool ConfirmExit = true;
  bool SaveReferenceImage = true;
  bool SaveSwatchesOnClose = true;
  bool DisablePopupNotifiers = false;
  bool BorderColorPlanes = false;  // "Only Border Color Planes" behind the A/B and C/L grids

  // Image documents, settings, command line and colour management
  int32_t SaveLutSize = 64;  // not stored; "/LutSize:" sets it
  bool AlwaysSave64 = true;
  std::string AlwaysSave64Caption = "Always save 3DLUT with size 64";
  int32_t LibRawColor = 3;       // " RAW Color space " item
  int32_t LibrawDemosaic = -1;   // item; -1 none chosen
  int32_t LibrawHighlights = -1;  // item; -1 none chosen
  int32_t LibrawDenoise = 0;
  bool LibrawUniWB = false;
  bool LoadWhiteBalanceFromRaw = true;
  bool LoadColorMatrixFromRaw = true;
  bool LibrawReloadRaw = false;
  bool RawSettingsChanged = false;
  bool OpenEXRinSRGB = true;
  bool WarnAboutLogLoading = true;
  int32_t CMSIntent = 0;        // 0 perceptual, 1 relative, 2 saturation, 3 absolute
  int32_t BackgroundColor = 0;  // item of "Background Color"
  int32_t DefaultGridSize = 8;  // item of "Default grid size" (8: "8C"); -1 none chosen
  std::string LutSaveDirectory;
  int32_t DefaultColorModel = 10;      // "Default color model" item (10 "HSPe"); -1 none chosen
  bool DontSavePresetsToLUTs = false;
};

// The one way the main window reads its preferences.
class TPreferencesSource {
 public:
  virtual ~TPreferencesSource() = default;
  virtual TChromletPreferences Preferences() const = 0;
  // What the command line and the settings upgrades change.
  virtual void SetPreferences(const TChromletPreferences& values) = 0;
  // The preferences window, when there is one: shown modally (true on OK), its controls read
  // from and written to the settings store with the window's own values.
  virtual bool HasWindow() const { return false; }
  virtual bool ShowModal() { return false; }
  virtual void LoadFromSettings() {}
  virtual void SaveToSettings() {}
};

// The dialog's defaults, until the preferences window exists.
class TDefaultPreferences : public TPreferencesSource {
 public:
  TChromletPreferences Values;
  TChromletPreferences Preferences() const override { return Values; }
  void SetPreferences(const TChromletPreferences& values) override { Values = values; }
};

// What the pipeline asks of the window.
class TChromletMainHost {
 public:
  virtual ~TChromletMainHost() = default;
  // Main thread, at UpdateImage and at ProcessImageStart.
  virtual TCalcRequest BakeInputs() = 0;
  virtual TRenderPass PassInputs() = 0;
  virtual bool OpenCLEnabled() = 0;
  // UpdateImage(ShowResult): the image view visible, "Show Before" switched off.
  virtual void ShowResult() = 0;
  // Main thread, after a bake: the result to the plug-in link (unless modal plug-in mode).
  virtual void PublishResultLut() = 0;
  // Main thread, after the pass was asked for: chart differences, histograms, grid repaints.
  virtual void AfterCalculation() = 0;
  // Renderer thread: analyzer data of ViewOutput; false is reported.
  virtual bool CalcAnalyzer(const TImage32& viewOutput) = 0;
  // Renderer thread: the pass's picture for the image view (copy it).
  virtual void PassPicture(const TImage32& picture) = 0;
  // Main thread: RepaintImageView, UpdateAnalyzerWindow, UpdatePicker.
  virtual void PassRefresh() = 0;
};

class TChromletMainState : public TLutRendererOwner {
 public:
  // idleEventName: the calculator's named event (tests give their own).
  explicit TChromletMainState(TChromletMainHost& host, std::string idleEventName = kLutCalculatorIdleEventName);
  // Stops the threads (StopThreads) when they still run.
  ~TChromletMainState() override;
  TChromletMainState(const TChromletMainState&) = delete;
  TChromletMainState& operator=(const TChromletMainState&) = delete;

  TChromletMainHost& Host;
  TDocumentMutex DocumentMutex;

  // The update lock: above 0 no request is made; 1 while the window is created.
  std::atomic<int32_t> UpdateLock{1};
  std::atomic<bool> FormShown{false};
  std::atomic<bool> Closing{false};
  bool RendererDeferred = false;
  bool Unmodified = true;
  bool HistogramRefreshPending = false;

  // Made by the window's creation blocks, each of which may fail: users check for nullptr.
  std::unique_ptr<TControllersArray> Controllers;
  std::unique_ptr<T3DLUTWithStatistics> ResultLut;
  std::unique_ptr<TChromletPreset> Preset;
  std::unique_ptr<TChromletPresetCalculator> PresetCalculator;
  std::unique_ptr<TLUTCalculator> LutCalculator;
  std::unique_ptr<TLutRenderer> LutRendererThread;

  int32_t LutSize = 25;
  TImageVBPP ViewSource;
  TImage32 ViewOutput{};
  const TCMSTransforms* DisplayTransforms = nullptr;  // the window's; changed with the renderer held

  std::atomic<int32_t> CalcTimeTotal{0};  // ms in CalcLutTransform since start or the last About box
  std::atomic<int32_t> CalcCount{0};

  // Creation steps (the window's creation blocks call them).
  void CreateCalculator();
  // ResultLut, the preset on Controllers and its calculator; LUTs sized 2, identity.
  void CreateDocument();

  // Main thread. Requests a new image: nothing unless FormShown, a renderer and the lock at 0.
  void UpdateImage(bool showResult, bool sync);
  // The bake of the current request (calculator thread, or main thread on the sync path),
  // with the document held.
  void CalcLut();
  void CalcLutTransform(T3DLut* dest, const TCalcRequest& request);
  // Main thread after every bake.
  void LUTCalculationFinished();
  // Rebuilds a mask key LUT with the calculator held.
  void RecalcMaskKeyLut(T3DLut& maskKey);

  void ProcessImageStart();
  void RendererCreate();
  bool RendererBlock();
  void WaitForRenderer();

  // Drops the cached stage LUTs from the stage on (0 also the mask LUTs and the chain's cache).
  void InvalidateStages(int32_t stage);
  // The working LUT size (at least 3): the calculator held, every stage LUT resized, one bake.
  void SetLutSize(int32_t n);
  // A structural change (preset load, block deletions): the calculator held, the request's
  // grid dropped, since it may point into what the change frees. End requests one image.
  void BeginStructureChange();
  void EndStructureChange();
  // The view-sized buffers at a new size, the renderer held meanwhile; true when they changed.
  bool ReallocViewBuffers(int32_t width, int32_t height);
  // The FormClose part: the renderer held, the calculator ended, then the renderer.
  void StopThreads();

  // The request the next bake reads (under the document).
  const TCalcRequest& PendingRequest() const { return request_; }

  // TLutRendererOwner
  TDocumentMutex& Document() override { return DocumentMutex; }
  const T3DLut& ResultLutToCopy() override;
  const TImageVBPP& PassSource() override { return ViewSource; }
  TImage32& PassOutput() override { return ViewOutput; }
  const TCMSTransforms* PassTransforms() override { return DisplayTransforms; }
  bool PassWanted() override { return FormShown.load(); }
  bool CalcAnalyzer() override { return Host.CalcAnalyzer(ViewOutput); }
  void PassPicture(const TImage32& picture) override { Host.PassPicture(picture); }
  void PassRefresh() override { Host.PassRefresh(); }

 private:
  std::string idleEventName_;
  TCalcRequest request_;
  TColorModelPreferences calcPreferences_{};
  T3DLUTWithStatistics emptyLut_;
};

// ---- The window shell's pure parts ----

// What the caption shows, gathered by the window.
struct TCaptionState {
  std::u16string WorkingImageFileName;
  std::u16string ImageProfileName;
  bool DiscardImageProfiles = false;  // "Discard image profiles for displaying" checked
  bool Unmodified = true;
  bool HasProofingTransform = true;   // false: colour management disabled
  bool HasImageToLabTransform = true;
  bool ExperimentalMode = false;
  bool ChainEngine = false;
  bool ExperimentalH = false;
  bool ClipWarnings = false;
  bool PluginLutMappingOpen = false;
  bool PluginImageMappingOpen = false;
  std::string PluginCaption;  // the image block's caption text
  int32_t PluginPresetNumber = 0;
  bool SavingImage = false;
};
std::u16string BuildCaption(const TCaptionState& state);

// The language code of the preferences' language index: 1 "EN" … 7 "ZH_HK"; "Auto" (0) and
// anything else "", the system's language.
std::string LanguageCodeOfIndex(int32_t index);

// The daily update check: started once per run, on the first tick after the 60th while the
// window is shown, and only when a day has passed since the last one and an address is set.
class TUpdateCheck {
 public:
  std::string Address;          // the service's base address; empty: no request
  double LastUpdateCheck = 0;   // days (the date-time of the settings)
  bool UpdateCheckStarted = false;
  int32_t Ticks = 0;

  // One second of the window's timer; true when the request starts now (CheckForUpdate).
  bool Tick(bool formShown, double now);
  bool CheckForUpdate(double now);
  // The reply as the text worker delivers it (address, 0xF8, reply): a version above 1.54
  // shows the message; one above 0.9 records now as the last check (true).
  bool HandleUpdateReply(const std::string& text, double now);
  // Starts the GET of the address; the window hands the reply to HandleUpdateReply.
  std::function<void(const std::string& address)> StartRequest;
};

// Now as the settings store it: days since 1899-12-30.
double NowAsDateTime();

}  // namespace chromlet
