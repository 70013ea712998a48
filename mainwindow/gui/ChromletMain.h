// The main window: the shell around the tool pages and the image view (tools panel, splitter,
// image panel, menu bar, skin, caption, timer), its life cycle (creation, first showing,
// closing) and its side of the preview pipeline, whose document and threads live in
// TChromletMainState (mainwindow/ChromletMain.h). It serves the plug-in link and the online
// commands through their interfaces. Main thread only, except the host calls the renderer
// makes on its own thread (CalcAnalyzer, PassPicture).
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "colour/ImagesCMS.h"
#include "components/FileDrop.h"
#include "components/gui/ImageWithZoom.h"
#include "core/RecentFiles.h"
#include "connections/ChromletMidi.h"
#include "connections/ChromletSharedMemory.h"
#include "mainwindow/ChromletMain.h"
#include "mainwindow/ChromletMain_AnalyzerFeed.h"
#include "mainwindow/ChromletMain_Distributions.h"
#include "mainwindow/ChromletMain_ExternalLut.h"
#include "mainwindow/ChromletMain_Keyboard.h"
#include "windows/ChromletLoadSave.h"

class QAction;
class QKeySequence;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;

namespace chromlet {

class TChromletAboutForm;
class TChromletAnalyzerForm;
class TChromletColorMatchDlg;
class TChromletColorMatrixDlg;
class TChromletGradientMatchingDlg;
class TMainMatchHost;
class TChromletBatchProcessingForm;
class TChromletDCPSaveDialogForm;
class TChromletHistoryForm;
class TChromletICCSaveDialogForm;
class TChromletPNGSaveDialogForm;
class TChromletPreferencesForm;
class TChromletWhatsNewForm;
class TFileDrop;
class TKivPanel;
class TKivRadioGroup;
class TPopupNotifier;
class TProgressCancelDialog;
class TStyleGui;

// LibRaw's version text (in a unit of its own: LibRaw's and FreeImage's headers do not mix).
std::string LibRawVersionText();

class TChromletMainForm : public QMainWindow,
                          public TChromletMainHost,
                          public TPluginLinkHost,
                          public TLoadSaveMainWindow {
  Q_OBJECT

 public:
  // Runs FormCreate. The preferences are read through prefs (not owned; nullptr: defaults).
  explicit TChromletMainForm(TPreferencesSource* prefs = nullptr, QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TChromletMainForm() override;

  TChromletMainState State;

  // ---- The form's parts, by the layout's names ----
  TStyleGui* StyleGui1 = nullptr;
  TKivPanel* ToolsPanel = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* ImagePanel = nullptr;
  TImageWithZoom* ImageWithZoom1 = nullptr;
  TKivPanel* ColorCheckerGridKivPanel = nullptr;
  QTabWidget* PageControl1 = nullptr;
  TKivPanel* BottomToolsPanel = nullptr;
  TKivRadioGroup* VersionRadioGroup = nullptr;
  QTimer* Timer1 = nullptr;
  // Menu items by their layout names ("MenuExit", "ShowResult1", ...).
  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;

  // ---- The other windows: made after this one (it must not touch them while it is being
  // created), parented to it, handed over by AttachForms ----
  struct TForms {
    TProgressCancelDialog* ProgressCancel = nullptr;
    TChromletWhatsNewForm* WhatsNew = nullptr;
    TChromletAboutForm* About = nullptr;
    TChromletHistoryForm* History = nullptr;
  };
  TForms Forms;
  void AttachForms(const TForms& forms);
  std::unique_ptr<TPopupNotifier> PopupNotifier;
  // The image panel's drop target (the other three drop targets arrive with their controls).
  TFileDrop* ImagePanelFileDrop = nullptr;

  // ---- State of the window (Parts of the window's state and shell) ----
  // The working image's file; the plug-in link's WorkingImageFileName() gives its name part.
  std::u16string WorkingImageFileNameW;
  std::u16string ReferenceImageFileName;
  std::u16string PresetFileName = u"Empty preset";
  std::u16string ImageProfileName;
  bool PluginMode = false;
  bool LinkedFileMode = false;
  bool SaveToGiven = false;
  bool SavingImage = false;
  bool ExperimentalMode = false;
  bool ExperimentalH = false;
  int32_t ICCMode = 0;
  int32_t PickerMode = 0;
  double MatchTimeTotal = 0;  // ms, the matching tools add to it
  int32_t MatchCount = 0;
  double LastChartMatchTime = 0;  // ms
  TImage64 ReferenceImage{};
  TCMSTransforms DisplayTransforms;
  cmsHTRANSFORM LabTransform = nullptr;  // image profile to Lab
  std::unique_ptr<TChromletMIDIListener> MidiListener;
  TUpdateCheck UpdateCheck;
  std::string SiteAddress, SiteAddressRU;  // settings; empty: "Visit site..." does nothing
  static inline bool InterfaceTranslated = false;
  static inline int32_t BottomPanelHeight = 32;
  static inline int32_t PagesTopHeight = 26;

  // ---- Life cycle ----
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();

  // ---- Pipeline, the window's side ----
  void ImageChanged();
  void RepaintImageView();
  void GetProcessingBitmap();
  void ImagePanelResize();
  void ImageWithZoom1Change();
  void ImageWithZoom1Resize();
  // The view's hook for its "Before" picture: ViewSource, its view mode, the display transform.
  void RenderBefore();
  // The program messages, posted: $0410 an image update, $0411 the repaints, $0412 a MIDI
  // short message.
  void PostUpdateImage();
  void PostRenderDone();
  void PostMidiMessage(uint32_t packed);
  // The working image from a file: LoadImage, silent, fitted.
  bool LoadWorkingImage(const std::u16string& fileName);

  // ---- Edit loop: binding of the controls, stage invalidation, undo ----
  // Binds every control of the tool pages to its parameter of the preset; silent.
  void BindControlsToPreset();
  // Drops the cached stage LUTs from the stage of the control's Tag on (999: the A/B grid).
  void InvalidateStages(int32_t tag);
  // Records the current preset as the newest state of the current version.
  void AddUndoStep(const std::string& name, bool notify = false);

  // ---- Shell ----
  void UpdateCaption();
  TCaptionState CaptionState() const;
  void ShowNotification(const std::u16string& text);
  void SwitchLanguage();
  void UpdateLanguageCaptions();
  void SwitchInterface();
  void FormResize();
  void Timer1Timer();
  void MenuExitClick();
  void Nextwindow1Click();
  void Visitsite1Click();
  void WhatsNew1Click();
  void About1Click();
  void MenuWindowHistoryClick();
  // The About box's text (lines separated by line feeds).
  std::u16string AboutText() const;
  // The release notes the What's New window shows.
  static std::u16string ReleaseNotes();
  void SetupFileDrops();
  void ImagePanelFileDropDrop();
  void StyleGui1Click(bool shift, bool ctrl);
  void ManageColorProfile(bool forceReload, bool forceReload2 = false);

  // ---- Settings and command line (the parts the start-up needs) ----
  void LoadSettingsFromRegistry(bool full);
  void SaveSettingsToRegistry();
  void ProcessCommandLineSettings();
  void ProcessCommandLineLoading();
  void ProcessCommandLineOperations();
  std::vector<std::u16string> CommandLine;  // the program's arguments after its name

  TChromletPreferences Preferences() const;
  // The kept files' folder: the application-data folder + "Chromlet/".
  static std::u16string KeptFilesFolder();

  // ---- TChromletMainHost ----
  TCalcRequest BakeInputs() override;
  TRenderPass PassInputs() override;
  bool OpenCLEnabled() override;
  void ShowResult() override;
  void PublishResultLut() override;
  void AfterCalculation() override;
  bool CalcAnalyzer(const TImage32& viewOutput) override;
  void PassPicture(const TImage32& picture) override;
  void PassRefresh() override;

  // ---- TPluginLinkHost ----
  TImage64& WorkingImage() override;
  std::string WorkingImageFileName() override;
  bool ModalPluginMode() override;
  bool RendererBlock() override { return State.RendererBlock(); }
  void RendererCreate() override { State.RendererCreate(); }
  void UpdateImage() override { State.UpdateImage(true, false); }
  void SourceImageChanged() override;
  void SetImageProfile(const std::string& profileName, const TICCProfileBlob& blob) override;
  void ApplyImageProfiles() override;
  void RefreshAfterNewImage() override;
  void BringToFront() override;
  bool SavePresetToFile(const std::u16string& fileName) override;
  void SetUnmodified() override;

  // ---- TLoadSaveMainWindow ----
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool includeExtLutPreset, bool maskOnly) override;
  bool SavePresetToFile(const std::string& fileName, bool includeExtLutPreset) override;
  bool WriteProcessedImage(const std::string& fileName, bool processed, bool rememberName) override;
  bool LoadAlphaFromImageFile(const std::string& fileName) override;
  void ShowNotification(const std::string& text) override;
  std::string InputCurveNames() const override;
  int32_t InputCurvePosition() const override;
  void SetWorkingImageFileName(const std::string& name) override;
  void SetPresetFileName(const std::string& name) override;
  std::string AccountPassword() const override;
  bool AllowStatistics() const override;
  std::string ProgramVersionText() const override;

  // ---- Matching dialogs, colour matrix dialog, analyzer window (ChromletMain_Match.cpp) ----
  TChromletColorMatchDlg* ColorMatchDlg = nullptr;
  TChromletGradientMatchingDlg* GradientMatchingDlg = nullptr;
  TChromletColorMatrixDlg* ColorMatrixDlg = nullptr;
  TChromletAnalyzerForm* AnalyzerForm = nullptr;
  std::shared_ptr<TMainMatchHost> MatchHost;  // shared: its type stays private to its unit
  // Made with the other forms (after this one), parented to it.
  void CreateMatchingForms();
  void MenuEditAutoMatchcolorstoReference1Click();
  void MenuEditAutoMatchcolorgradienttoReferenceClick();
  // The ten analyzer view items into the window's switches, and the window shown.
  void MenuViewAveragesClick();
  void ViewAnalyzerwindowClick();
  // ---- Image documents, settings, command line and colour management ----
  // Documents: the working image is ImageWithZoom1->Source, the reference its ReferenceImage.
  std::u16string RawSourceFileName;  // the raw or EXR file behind a "_LogC.tif" working image
  std::u16string LastImageFolder;
  std::u16string ImageProfileSource;
  TICCProfileBlob ImageProfileBlob;
  TICCProfileBlob ReferenceProfileBlob;
  FIBITMAP* MetadataBitmap = nullptr;  // metadata of the last image file loaded
  int32_t LastImageWidth = 0, LastImageHeight = 0;
  TColor LogMaximumColor = 0;  // the log decoder's maximum colour after a raw load
  TRecentFiles RecentImages, RecentPresets, RecentSwatches, RecentLuts, RecentChannelMixerPresets,
      RecentProofingProfiles;
  void LoadFile(const std::u16string& fileName, bool warnExistingTiff, bool resolveLastNames);
  bool LoadImage(const std::u16string& fileName, bool silent, bool zoomToFit, bool warnExistingTiff);
  void LoadReferencePicture(const std::u16string& fileName);
  void HandleDroppedFiles(const TFileNameList& list);
  void LoadImageButtonClick();
  void MenuLoadreferenceimageClick();
  void MenuFileLoadNextFileClick(bool next);
  void MenuFileLoadNextReferenceFileClick(bool next);
  void PasteButtonClick();
  void Pasteimageasreference1Click();
  void ShowReference1Click();
  void TurnCW1Click(bool clockwise);
  void FlipVertical1Click();
  void FlipHorizontal1Click();
  void FileInformation1Click();
  std::u16string FileInformationText();
  // The menu items of these commands, hooked once the menus exist.
  void SetupDocumentMenus();
  void FreeDocuments();

  // Settings (the preferences' own controls are stored by the preferences window)
  int32_t DeltaEType = 0;
  std::u16string ProofingProfileFileName = u"<none>";
  void ApplySettings();
  void MenuFilePreferencesClick();

  // Command line: the parameters are CommandLine[0..], the passes' index 1.. as ParamStr's.
  std::vector<bool> CommandLineConsumed;
  bool NoColorManagement = false;
  bool ExperimentalSteps = false;
  bool ExperimentalG = false;
  int32_t MatchingSortOrder = 0;
  std::u16string LinkedLutFileName;
  void DoAction(const std::u16string& name, const std::u16string& argument);
  // "/Action:ExportLut:" until the LUT writer dispatch arrives: the formats the LUT engine writes
  // by extension (.cube, .3dl), at the save size.
  bool ExportLutForCommandLine(const std::u16string& fileName);

  // Colour management
  cmsHPROFILE ImageProfile = nullptr;
  cmsHPROFILE MonitorProfile = nullptr;
  cmsHPROFILE ProofingProfile = nullptr;
  cmsHTRANSFORM ProofingTransform = nullptr;
  // (1) image 8-bit BGRA to Lab D50 v2 float is LabTransform; (2)..(6) follow.
  std::array<cmsHTRANSFORM, 5> MoreLabTransforms{};
  float ImageGamma = 2.4f;
  std::u16string CustomICC;
  std::u16string MonitorProfileText = u"<none>";
  std::u16string LoadedMonitorProfileFileName;
  std::u16string SystemMonitorProfileFileName;
  std::string SystemMonitorProfileData;  // the X11 property's bytes behind that name
  bool MonitorProfileFailureShown = false;
  void LoadColorProfile(const std::u16string& fileName);
  void MakeCMSTransforms();
  void MakeLABTransforms();
  void FreeLabTransforms();
  void FreeDisplayTransforms();
  void LoadInputProfile();
  uint8_t GetImageColorSpace();
  bool AssignImageProfileBlob(TICCProfileBlob blob, bool assignOnly);
  bool AssignImageProfileFile(const std::u16string& fileName, bool assignOnly);
  void ConvertReferenceToImageProfile();
  bool LoadProofingProfile(const std::u16string& fileName);
  void UpdateWatchesColorProfiles();
  void MenuEditConvertClick(const std::string& profileName, bool assignOnly);
  void MenuImageExportimageprofileClick(const std::u16string& fileName = {});
  // The root window's "_ICC_PROFILE" of the screen that shows the window (X11 only); empty
  // without one.
  std::string ReadX11MonitorProfile(int32_t& screenNumber, std::string& screenName);
  // The caption of "Current profile loaded:".
  std::u16string CurrentProfileCaption() const;
  void FreeColorManagement();
  void SetupColorManagementMenus();
  cmsHPROFILE DiscardSourceProfile = nullptr;  // the sRGB shown while image profiles are discarded
  // ---- Analyzer feed, colour distributions, External LUT (mainwindow/gui/ChromletMain_AnalyzerFeed.cpp,
  // ChromletMain_ExternalLut.cpp) ----
  // The Window menu's ten scope checks and the analyzer's selectors and options (main thread;
  // the menu and the analyzer window set them). FormShown, the lock and the picker are added
  // when the snapshot is taken.
  TAnalyzerSettings AnalyzerOptions;
  TAnalyzerFeed AnalyzerFeed;
  TAnalyzerSink* AnalyzerSink = nullptr;  // the analyzer window, when it exists
  TColor PickerColor = 0;
  TChromletDistributionCalculator Distributions;
  std::u16string LastExtLutFileName;
  // The snapshot the renderer's next pass reads (ProcessImageStart).
  void TakeAnalyzerSnapshot();
  // Main thread, a view changed: the renderer held, the data computed, then shown.
  bool RefreshAnalyzer(bool vectorscopeOnly);
  void UpdateAnalyzerWindow();
  // The External LUT: read, load (switch, new image, undo step) by the file's extension.
  bool ReadExternalLutFile(const std::u16string& fileName);
  bool LoadExternalLut(const std::u16string& fileName);
  T3DLut* ExternalLutStep();
  // "Calculate Reverse LUT" under the progress dialog; Cancel leaves the LUT.
  bool ExtLUTCalculateReverseLUTClick();
  // The key preview (mainwindow/gui/ChromletMain_Keyboard.cpp): every key of the window
  // before its focused control; true when the key was used up.
  THiddenKeyCounter HiddenKeyCounter;
  bool SpaceHeld = false;
  void InstallKeyPreview();
  bool FormKeyDown(int32_t key, const TKeyModifiers& modifiers, bool textEditFocused);
  void KeySpaceReleased();
  bool TriggerShortcut(const QKeySequence& keys);
  // The Image menu's pixel tools (mainwindow/gui/ChromletMain_ImageTools.cpp).
  void ConnectImageToolMenus();
  void AfterImageRecordsChanged();
  void SplitImageToReferenceClick(bool vertical);
  void CropToAlphaSelectionClick();
  void CropCenterPartClick();
  // "Experimental: Create Skin Mask": notifies only when the mask was set.
  void MenuImageAlphaExperimantalCreateSkinMaskClick();
  // ---- Save-LUT, image outputs, preferences, export option dialogs, batch
  // (ChromletMain_Output.cpp) ----
  struct TOutputForms {
    TChromletICCSaveDialogForm* ICCSave = nullptr;
    TChromletDCPSaveDialogForm* DCPSave = nullptr;
    TChromletPNGSaveDialogForm* PNGSave = nullptr;
    TChromletBatchProcessingForm* Batch = nullptr;
    TChromletPreferencesForm* Preferences = nullptr;
  };
  TOutputForms OutputForms;
  // Hands the forms over, reads the preferences from the settings and binds the output menus.
  void AttachOutputForms(const TOutputForms& forms);
  std::u16string PresetBaseName;
  std::u16string SaveToFileName;  // the full name "/SaveTo:" gave
  std::u16string BackupImageFileName;
  std::u16string PhotoshopImageFileName;
  void LoadPreferencesFromRegistry();
  void SavePreferencesToRegistry();
  void MenuFileBatchprocessingClick();
  bool SaveLutWithDialog();
  TOutputPreferences OutputPreferences() const override;
  TLutSaveNames LutSaveNames() const override;
  void SetLutSaveNames(const std::u16string& presetBaseName, const std::u16string& presetFileName) override;
  bool ExportLutFile(const std::u16string& fileName) override;
  void RequestImageUpdate() override;
  const TImage64* OutputWorkingImage() const override;
  const TImage64* OutputReferenceImage() const override;
  TICCProfileBlob OutputImageProfile() const override;
  bool OutputUseAlphaChannel() const override;
  int32_t OutputWorkingLutSize() const override;
  const T3DLut* OutputPreviewLut() const override;
  void SetSavingImage(bool saving) override;
  void SetBackupImageFileName(const std::u16string& name) override;
  void SetPhotoshopImageFileName(const std::u16string& name) override;
  bool ConnectToPhotoshop() override;
  QWidget* DialogOwner() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void RetranslateMenus();
  void RunBlock(const char* block, const std::string& failureText, const std::function<void()>& body);
  void EndOfMoveOrSize();

  TPreferencesSource* prefs_;
  TDefaultPreferences defaultPrefs_;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  std::map<std::string, std::string> englishCaptions_;  // menu item name → its English caption
  QTimer* endOfMoveTimer_ = nullptr;
  std::atomic<uint64_t> viewGeneration_{0};
  int32_t repaintDepth_ = 0;
  bool closeDone_ = false;
  bool destroyed_ = false;
  QObject* keyPreview_ = nullptr;
  bool overlayHiddenBySpace_ = false;
};

}  // namespace chromlet
