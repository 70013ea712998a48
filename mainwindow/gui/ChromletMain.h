// The main window: the shell around the tool pages and the image view (tools panel, splitter,
// image panel, menu bar, skin, caption, timer), its life cycle (creation, first showing,
// closing) and its side of the preview pipeline, whose document and threads live in
// TChromletMainState (mainwindow/ChromletMain.h). It serves the plug-in link and the online
// commands through their interfaces. Main thread only, except the host calls the renderer
// makes on its own thread (CalcAnalyzer, PassPicture).
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>

#include <array>
#include <atomic>
#include <iosfwd>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "colour/ImagesCMS.h"
#include "components/FileDrop.h"
#include "components/gui/ImageWithZoom.h"
#include "core/RecentFiles.h"
#include "core/Sample32.h"
#include "connections/ChromletMidi.h"
#include "connections/ChromletSharedMemory.h"
#include "core/RecentFiles.h"
#include "grading/UndoRedo.h"
#include "mainwindow/ChromletMain.h"
#include "mainwindow/ChromletMain_AnalyzerFeed.h"
#include "mainwindow/ChromletMain_Binding.h"
#include "mainwindow/ChromletMain_BlockDiagram.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "mainwindow/ChromletMain_CommandLine.h"
#include "mainwindow/ChromletMain_Distributions.h"
#include "mainwindow/ChromletMain_Documents.h"
#include "mainwindow/ChromletMain_ExternalLut.h"
#include "mainwindow/ChromletMain_Keyboard.h"
#include "mainwindow/ChromletMain_Mask.h"
#include "mainwindow/ChromletMain_LutExport.h"
#include "windows/ChromletColorMatrixDialog.h"
#include "mainwindow/ChromletMain_CurveTools.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "windows/ChromletLoadSave.h"

class QAction;
class QCheckBox;
class QRadioButton;
class QKeySequence;
class QLabel;
class QMenu;
class QPainter;
class QSplitter;
class QTabWidget;
class QTimer;

namespace chromlet {

class TChannelMixerAdjustments;
class TKivImage;
class TLUTProcessingUnit;
class T3DLut;
class TMaskAdjustments;
class TKivColorPlate;
class TKnob;
class TKivImageDraggable;
class TEnvelopeGraphBox;
class TEnvelopeDots;
struct TDotPoint;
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
class TController;
class TColorWheelController;
class TDisplacementGridBox;
class TEnvelopeGraphBox;
class TMultiRangeScrollBar;
class TGlyphScrollBar;
class TGlyphSwitch;
class TKivCheckBox;
class TKivComboBoxController;
class TGlyphScrollBarWithCaption;
class TLabelBox;
class TFileDrop;
class TGlyphSwitch;
class TKivColorPlate;
class TKivColorWatch;
class THistogram3D;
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
  TCMSTransforms DisplayTransforms;
  cmsHTRANSFORM LabTransform = nullptr;  // image profile to Lab
  std::unique_ptr<TChromletMIDIListener> MidiListener;
  TUpdateCheck UpdateCheck;
  std::string SiteAddress, SiteAddressRU;  // settings; empty: "Visit site..." does nothing
  static inline bool InterfaceTranslated = false;
  int32_t BottomPanelHeight = 32;  // per window: the version-2 layout changes both
  int32_t PagesTopHeight = 26;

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
  // ---- Binding, stage invalidation, the tool pages, the grid boxes and the A/B page ----
  // Parts of the tool pages (created by CreateToolPages; none before).
  TKivRadioGroup* PagesRadioGroup = nullptr;
  QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *VolumeTabSheet = nullptr, *ChannelMixerTabSheet = nullptr,
          *ABGridTabSheet = nullptr, *CLGridTabSheet = nullptr, *CurvesTabSheet = nullptr,
          *Curves2DTabSheet = nullptr, *ToolsTabSheet = nullptr, *BasicTabSheet = nullptr;
  TKivPanel* ABPanel = nullptr;
  TKivPanel* BasicPanel = nullptr;
  TDisplacementGridBox* DisplacementGridBox1 = nullptr;
  TDisplacementGridBox* DisplacementGridBox2 = nullptr;
  TDisplacementGridBox* ActiveGridBox = nullptr;
  TKivRadioGroup* GridSizeRadioGroup = nullptr;
  TKivRadioGroup* ABGridShapeRadioGroup = nullptr;
  TKivCheckBox* DoubleCheckBox = nullptr;
  TGlyphScrollBar* ShadowsHighlightsBalanceScrollBar = nullptr;
  TGlyphSwitch *AffectShadowsCheckBox = nullptr, *AffectHighlightsCheckBox = nullptr;
  TGlyphSwitch *DoubleGridCopyDownGlyphSwitch = nullptr, *DoubleGridCopyUpGlyphSwitch = nullptr,
               *DoubleGridSwapGlyphSwitch = nullptr;
  TGlyphSwitch *ResetGridButton = nullptr, *SmoothButton = nullptr, *PinAllButton = nullptr;
  TLabelBox *HueLabelBox = nullptr, *SatLabelBox = nullptr, *LumLabelBox = nullptr;
  TGlyphSwitch *TransformResetHueGlyphSwitch = nullptr, *TransformResetSaturationGlyphSwitch = nullptr,
               *TransformResetDotLumGlyphSwitch = nullptr;
  TKivComboBoxController* ABLumaModeComboBox = nullptr;
  TGlyphSwitch* TransformPopupMenuGlyphSwitch = nullptr;
  QMenu* TransformPopupMenu = nullptr;
  // The Transform sliders keep their layout names ("...Knob").
  TGlyphScrollBarWithCaption *TransformSaturationKnob = nullptr, *TransformContrastKnob = nullptr, *TransformPivotKnob = nullptr,
        *TransformHueTwistKnob = nullptr, *TransformBrightnessKnob = nullptr, *TransformWhiteBalanceKnob = nullptr,
        *TransformTintKnob = nullptr, *TransformExposureKnob = nullptr;
  // The colour under the cursor over a grid box: model units (chroma, chroma, lightness),
  // packed BGRA, and through the result LUT.
  std::array<float, 3> GridPickerModelColor{};
  uint32_t GridPickerColor = 0, GridPickerResultColor = 0;
  uint8_t AltVisualizationMode = 0;
  // The Hue, Sat and Lum boxes' values when the mouse went down on one of them; while the
  // drag lasts the edits start from them and from the backup grid.
  std::array<int32_t, 3> BoxDragStart{};
  bool BoxDragActive = false;
  // Every random edit draws from this one generator (tests seed it).
  std::mt19937 Random{std::random_device{}()};
  // The last undo step this part recorded, and how many (what the history will show).
  std::string LastUndoStepName;
  int32_t UndoStepsRecorded = 0;

  void CreateToolPages();
  void CreateTransformPage();
  // Debug log: where the page selector, the Saturation slider and an A/B dot sit on the screen.
  void LogControlRects();
  void TransformBrightnessKnobChange(TController* sender);
  // The control of a binding row's name among the tool pages, or nullptr.
  QWidget* BoundControl(std::string_view name) const;
  // Rows whose controls are not on the pages yet (their pages come later).
  std::vector<std::string> WaitingBindings() const;
  void BindRow(const TBindingRow& row);
  void BindStepRows(TBindingStep step);
  void BindChannelMixerControls();
  void BindVolumeControls();
  void BindTransformPageControls();
  void BindABGridControls();
  void BindCLGridControls();
  void BindModelCurvesControls();
  void BindRGBCurvesControls();
  void Bind2DCurvesControls();
  void BindMaskControls();
  void BindExternalLutControls();
  void BindMasterControls();
  void BindBasicControls();
  void BindLogEncoderControls();
  void BindLogDecoderControls();
  void BindModelSaturationControls();
  void BindRGBContrastControls();
  void PresetParameterChanged(TChromletPreset* preset, int32_t stage);
  void GrandMasterOpacityScrollBarChange(TController* sender);
  void GrandMasterOpacityScrollBarChangeEnd(TController* sender);
  void ScaleBPlusKnobChangeEnd(TController* sender);
  std::string ChangeEndUndoName(TController* sender) const;
  void RecordUndoStep(const std::string& name, bool notify = false);
  // Runs an A/B grid command; when it fails, both A/B grids go back to their backups, the
  // failure is reported and no undo step stays recorded by it.
  void RunGridCommand(const char* name, const std::function<void()>& body);
  // The same for a step of a Hue/Sat/Lum drag, which copies nothing: the active grid goes back
  // to its backup, the state the drag started from.
  void RunGridEdit(const char* name, const std::function<void()>& body);
  // What a bake reads of the grid pages: the diagnostic view and the grid in hand.
  void FillGridRequest(TCalcRequest& request);
  void DrawSignalPath();

  // Pages frame.
  void PagesRadioGroupChange(TController* sender);
  void PagesRadioGroupSwitchChange(TController* sender);
  void PagesRadioGroupSwitchClick(TController* sender);
  void PageControl1Change(QObject* sender);
  void PageControl1Resize();
  void MenuWindowNextPageClick();
  void MenuWindowPrevPageClick();
  void Turncurrenttabonoff1Click();
  void MenuRandomizeCurrentPageClick();
  void PinAll1Click();
  void ShowPage(int32_t button);
  // The page name of a button for undo texts ("Channels").
  std::u16string PageName(int32_t button) const;
  void SetPageSwitch(int32_t button, bool on);
  bool PageShown(const QWidget* sheet) const;

  // Grid boxes.
  void SetupGridBox(TDisplacementGridBox* box);
  void DisplacementGridBox1MouseDown(TDisplacementGridBox* box, QMouseEvent* event);
  void DisplacementGridBox1MouseMove(TDisplacementGridBox* box, QMouseEvent* event);
  void DisplacementGridBox1MouseUp(TDisplacementGridBox* box);
  void DisplacementGridBox1ChangeStart(TDisplacementGridBox* box);
  void DisplacementGridBox1Change(TDisplacementGridBox* box);
  void DisplacementGridBox1ChangeEnd(TDisplacementGridBox* box);
  void DisplacementGridBox1SelectDots(TDisplacementGridBox* box);
  void DisplacementGridBox1ManualFocusChange(TDisplacementGridBox* box);
  void SetExclusiveManualFocus(TDisplacementGridBox* box);
  std::string GridChangeEndUndoName(TDisplacementGridBox* box) const;
  void SelectAll1Click();
  void MenuEditInverseSelectionClick();
  void Deselect1Click();
  void Selectallpinneddots1Click();
  void Selectallmoveddots1Click();
  void Expandselection1Click();
  void Saveselection1Click();
  void Restoreselection1Click();
  void PinAllButtonChange(TController* sender);
  void PinAllButtonClick();
  void Pinallselecteddots1Click();
  // Runs a re-layout of a grid the calculator reads while the calculator is held.
  void RelayoutHeld(const std::function<void()>& relayout);

  // The A/B page.
  void ABGridTabSheetResize();
  void GridSizeRadioGroupClick();
  void DoubleCheckBoxChange();
  void DoubleCheckBoxClick();
  void DoubleGridCopyDownGlyphSwitchClick();
  void DoubleGridCopyUpGlyphSwitchClick();
  void DoubleGridSwapGlyphSwitchClick();
  void ShadowsHighlightsBalanceScrollBarChange();
  void ShadowsHighlightsBalanceScrollBarChangeEnd(TController* sender);
  void ShadowsHighlightsBalanceScrollBarMouseDown();
  void SelectActiveABGrid(bool setFocus, float lightness);
  void AffectShadowsCheckBoxClick(TGlyphSwitch* sender);
  void ResetGridButtonClick();
  void SmoothButtonClick();
  void HueLabelBoxMouseDown();
  void HueLabelBoxChange();
  void HueLabelBoxChangeEnd();
  void HueLabelBoxDblClick();
  void SatLabelBoxChange();
  void SatLabelBoxChangeEnd();
  void SatLabelBoxDblClick();
  void LumLabelBoxChange();
  void LumLabelBoxChangeEnd();
  void LumLabelBoxDblClick();
  // The Hue/Sat/Lum entries with the typed text (the double clicks ask for it).
  void SetHueFromText(const std::u16string& text);
  void SetSatFromText(const std::u16string& text);
  void SetLumFromText(const std::u16string& text);
  void TransformResetHueGlyphSwitchClick();
  // What the three reset switches of the Transform page do after their reset.
  void AfterTransformGridReset(const std::string& undoName);
  void TransformResetSaturationGlyphSwitchClick();
  void TransformResetDotLumGlyphSwitchClick();
  void ABLumaModeComboBoxChange();
  void Resetalltransform1Click();
  void ResetLumachanges1Click();
  void TransformSmoothTensionsSelectClick();
  void Removeoverlappings1Click();
  void RandomizeABgridClick();
  void MenuEditSelectColorRedClick(int32_t tag);
  void MenuEditSelectColorNeutralsClick(int32_t tag);
  void UpdateHueSat();
  void PlotABDistribution(bool recompute);
  // Text the user typed for a Hue/Sat/Lum entry; tests answer it.
  std::function<bool(const std::u16string& caption, std::u16string& text)> AskNumberText;

  // ---- Presets, undo and versions, LUT compile and export, view modes and the picker ----
  // Three versions of the grade, each with its own history; the first entry of each is the
  // default preset.
  std::array<TUndoRedoList, 3> UndoLists;
  TUndoRedoList* CurrentUndoList = &UndoLists[0];
  int32_t CurrentVersion = 0;
  std::string EmptyPresetStream;  // the default preset's bytes
  // Hooks the Edit, File and View items of these commands (FormCreate).
  void SetupPresetAndUndoCommands();
  // The binary preset of the current form (version 2 while the chain engine is on).
  bool WritePresetToStream(std::ostream& stream, bool includeExtLutPreset);
  // Replaces the preset by the stream's; false (reported) leaves the preset as the reader
  // left it: callers restore the current undo entry.
  bool LoadPresetFromStream(std::istream& stream, const std::u16string& name, bool maskPageOn);
  bool LoadPresetFromBytes(const std::vector<uint8_t>& bytes, const std::u16string& name, bool maskPageOn);
  // After a failed load: the current undo entry back into the preset.
  void RestoreCurrentUndoEntry();
  void Undo();
  void MenuEditUndoClick();
  void MenuEditRedoClick();
  void UpdateCaptionUndo();
  void SelectHistoryStep(int32_t index);
  void SelectVersion(int32_t version);
  void CopyFromVersion(int32_t version);
  // Run once by FormShow: working LUT size, the default preset, the first entry of each list.
  void SetupDefaultPreset();
  void NewPreset(bool maskPageOn);
  // The A/B and C/L grids of a new preset by the preferences' default grid size and model.
  void LayOutNewPresetGrids();
  void MenuFileNew1Click();
  void SetPresetName(const std::u16string& fileName);
  // Preset files (RecentPresets, RecentChannelMixerPresets: stored as soon as they change).
  bool SavePresetToFile(const std::u16string& fileName, bool includeExtLutPreset);
  void MenuPresetSaveButtonClick();
  // Saves to the name as "Save preset as..." does once it is chosen: ".lux" as tag text.
  bool SavePresetAs(const std::u16string& fileName);
  bool LoadPreset(const std::u16string& fileName);
  bool LoadPresetXML(const std::u16string& fileName);
  // The preset embedded in a LUT file; false when there is none or it does not load.
  bool LoadPresetFile(const std::u16string& fileName, bool flag);
  bool Load3DL(const std::u16string& fileName);
  void Import3DLFileexperimental1Click();
  void LoadPresetClick();
  // "Load preset..." once the name is chosen.
  void LoadPresetNamed(const std::u16string& fileName);
  void LoadRecentPreset(const std::u16string& fileName);
  void AddRecentPreset(const std::u16string& fileName);
  // Tab presets: one step as tag text.
  bool SaveTabPreset(const std::u16string& fileName, const TControlledParameter* step);
  bool LoadABGridPreset(const std::u16string& fileName);
  // Channel-mixer presets (.cha).
  bool LoadChannelMixerPreset(const std::u16string& fileName);
  bool SaveChannelMixerPreset(const std::u16string& fileName);
  void MenuLoadchannelmixerSettingsClick();
  void MenuSavechannelmixersettingsClick();
  void LoadRecentChannelMixerPreset(const std::u16string& fileName);
  // The working LUT size; below 5 reported (below 2 refused).
  void SetLUTSize(int32_t n);
  int32_t LutSizeForSaving() const;
  // The option dialogs ExportLut shows (nullptr: their defaults, confirmed) and the choices
  // they keep between exports.
  TLutExportOptionsSource* LutExportOptions = nullptr;  // the option dialogs once attached
  TPngExportOptions PngExportOptions;
  TIccExportOptions IccExportOptions;
  TDcpExportOptions DcpExportOptions;
  // Writes the LUT, profile or curve file the extension names.
  bool ExportLut(const std::u16string& fileName);
  // View modes and the colour picker.
  bool CompareVertical = false;
  bool MaskPreview = false;  // the mask page's preview switch, until the page exists
  uint32_t PickerColor = 0;        // packed BGRA
  uint32_t PickerResultColor = 0;  // packed BGRA
  std::array<float, 3> PickerModelColor{};  // first and second chroma axis, lightness
  bool PickerActive = false;
  bool PickerUndisplaced = false;
  TGlyphSwitch* CompareCheckBox = nullptr;
  TKivColorWatch* PickerColorWatch = nullptr;
  QLabel* PickerLabelOld = nullptr;
  QMenu* ImagePopupMenu = nullptr;
  void SetupViewCommands();
  void ViewModeRefresh();
  void UpdateViewCaption();
  // What ImagePanelResize hands the view: compare, split, swap, stacked.
  void ApplyCompareToView();
  void ShowResult1Click();
  void MenuViewShowBefore1Click();
  void Showmaskpreview1Click();
  void Compare1Click();
  void Comparevertical1Click();
  void Splitcompare1Click();
  void CompareCheckBoxClick();
  void CompareCheckBoxMouseDown(Qt::MouseButton button);
  void Showclipwarnings1Click();
  void SingleChannelRGBClick(QAction* item);
  void UpdatePicker();
  void PickerLabelOldMouseDown(Qt::MouseButton button);
  void ImageWithZoom1MouseMove(int32_t x, int32_t y);
  void ImageWithZoom1MouseLeave();
  // ---- Look Manager, sending the LUT to a host, smoothing, MIDI assignment, image window
  // (ChromletMain_Windows.cpp) ----
  struct TSecondaryWindows;
  static void FreeSecondaryWindows(TSecondaryWindows* windows);
  // Freed before the toolkit frees the children, so the image panel is back home by then.
  std::unique_ptr<TSecondaryWindows, void (*)(TSecondaryWindows*)> SecondaryWindows{nullptr, &FreeSecondaryWindows};
  // The end of FormCreate: the windows' objects and their menu items.
  void SetupSecondaryWindows();
  void MenuLookmanagerClick();
  // A new working image: the Look Manager re-renders while shown, else remembers it.
  void LookManagerImageChanged();
  void MenuViewSeparateimageWindowClick();
  void MenuFileControllerassignmentClick();
  // "Smooth Ext. LUT...".
  void SmoothExtLutClick();
  // The "LUT to PS" button and the two "Send 3DLUT to Photoshop" items, by the host mode.
  void LUTToPhotoshopButtonClick(bool customName);
  QWidget* LookManagerWindow() const;
  QWidget* SeparateImageWindow() const;
  QWidget* ControlsDialog() const;
  QWidget* SmoothDialog() const;
  // ---- Analyzer window feed, External LUT panel, DoAction actions, image tools and keys
  // (ChromletMain_AnalyzerFeed.cpp, ChromletMain_ExternalLut.cpp, ChromletMain_CommandLine.cpp,
  // ChromletMain_ImageTools.cpp, ChromletMain_Keyboard.cpp) ----
  // The analyzer window as the feed's sink and its hooks; made with the window.
  std::unique_ptr<TAnalyzerSink> AnalyzerWindowSink;
  void ConnectAnalyzerFeed();
  void ShowAnalyzerData(const TAnalyzerSettings& settings, const TAnalyzerBuffers& buffers);
  void UpdateAnalyzerHistogram(const TAnalyzerSettings& settings, const TAnalyzerBuffers& buffers);
  void DrawVectorscopeMarks(const TAnalyzerSettings& settings, const TAnalyzerBuffers& buffers);
  void UpdateGradientAnalyzer(bool recalculated);
  void UpdateLutVariability();
  void MenuViewSwatchesOnVectorscopeClick();
  // What the analyzer shows, for tests and the log: the last texts put on it.
  std::string AnalyzerGradientText, AnalyzerVariabilityText;
  // The External LUT panel of the Tools page and its commands (ChromletMain_ExternalLutPanel.cpp).
  TKivPanel* ExternalLutKivPanel = nullptr;
  TKivComboBoxController* UtilityLUTModeComboBox = nullptr;
  TGlyphSwitch* ExternalLUTGlyphSwitch = nullptr;
  TGlyphSwitch* LoadUtilityLutButton = nullptr;
  TGlyphSwitch* ExtLutPrevGlyphSwitch = nullptr;
  TGlyphSwitch* ExtLutNextGlyphSwitch = nullptr;
  TGlyphSwitch* ExtCurveRandomizeGlyphSwitch = nullptr;
  TGlyphSwitch* ExtLUTMenuGlyphSwitch = nullptr;
  TGlyphScrollBarWithCaption* ExtLutBlendScrollBar = nullptr;
  QLabel* UtilityLutNameLabelBox = nullptr;
  QLabel* ExternalLutImage = nullptr;
  QMenu* ExternalLutPopupMenu = nullptr;
  QMenu* ExtLUTNamePopupMenu = nullptr;
  int32_t ExtLutThumbnailMode = 0;
  void CreateExternalLutPanel();
  void BuildExternalLutPopupMenu();
  T3DLut* PresetExternalLut();
  void UpdateExtLutName();
  void ExternalLutImageClick();
  void CopyExtLUTName1Click();
  void SetExternalLutSwitch(bool on);
  void SetExternalLutPosition(int32_t item);
  void LoadUtilityLutButtonClick();
  // "Load LUT..." after the dialog: read, switch on, undo step; a refused file changes nothing.
  bool LoadUtilityLutFile(const std::u16string& fileName);
  void UtilityLUTModeComboBoxChange();
  void ExtLutBlendScrollBarChange();
  void ExternalLUTGlyphSwitchClick();
  void StepExternalLutClick(TExtLutStep step);
  // A popup-menu operation: the LUT changed with the calculator waiting, then stages, undo
  // step, label, diagram and image; false (nothing recorded) when it did not change it.
  bool ChangeExternalLut(const std::string& undoName, const std::function<bool(T3DLut&)>& operation);
  void CompileLUTandloaditasexternalLUT1andResetClick(bool reset);
  void MenuEditSwitchcurrentandExtLutClick();
  void LoadExtLUTPresetloosingcurrentpresetsettings1Click();
  void DeleteExternalLUTPreset1Click();
  bool ExtractCurvesFromExternalLut(bool byLuma);
  void ExtractcurvefromExtLUT1Click();
  // "Extract A/B grid from Ext. LUT" (Shift: the search over models and shapes); the average
  // difference left, -1 when nothing was fitted.
  float ExtractABgridfromExtLUT1Click();
  // The LUT decomposed: its curves into the Curves page (and, compiled, the External LUT), the
  // rest into the A/B grids of the grade from before.
  void ExtractRGBCurvesABgridfromExtLUT1Click();
  // The recent 3DLUTs (ExtLutMenuRecentLuts): a loaded file goes first and is stored at once.
  void LoadRecentExtLut(const std::u16string& fileName);
  void RememberExtLutFile(const std::u16string& fileName);
  // "Process image with current LUT and reset settings" (ChromletMain_ImageTools.cpp).
  void ProcessimagewithcurrentLUTandresetsettings1Click();
  // The reference the image view shows and its pane's refresh.
  TImage64& ViewReferenceImage();
  void RefreshReferencePane();
  // A pixel change of the working image with the renderer held, then the view and the image.
  bool ChangeWorkingPixels(const std::function<void(TImage64&)>& change);
  void Resizeimageto501Click();
  void Swapworkandreferenceimages1Click();
  void MenuImageSnapshotprocessedimageasreference1Click();
  // Answers an OK/Cancel question (tests set it); empty: the toolkit's box.
  std::function<bool(const std::string&)> AskConfirmation;
  // The update check's request through the HTTP text worker (ChromletMain_Settings.cpp).
  void ConnectUpdateCheck();

  // ---- 2D curves, channel mixer and Volume pages, Mask page, master section, block diagram,
  // hidden pages (ChromletMain_Curves2D.cpp, _ChannelMixer.cpp, _Volume.cpp, _Mask.cpp,
  // _BlockDiagram.cpp, _HiddenPages.cpp) ----
  // Runs onResize whenever the sheet changes size.
  void InstallSheetResize(QWidget* sheet, std::function<void()> onResize);
  // A popup-menu command named for the tests and the settings; an exception ends in a message.
  QAction* AddGuardedMenuItem(QMenu* menu, const char* name, const char* caption, std::function<void()> handler);
  // A page's labelled slider: named for its binding row, with its range, default, scale and MIDI number.
  struct TPageSliderLayout {
    TGlyphScrollBarWithCaption** Field;
    const char* Name;
    const char* Caption;
    int32_t Min, Max, Default, Number;
    float Scale;
  };
  void AddPageSliders(QWidget* parent, std::span<const TPageSliderLayout> sliders,
                      const std::function<void(TController*)>& onChange);
  // 2D curves page.
  TDisplacementGridBox *CurvesRBDisplacementGridBox = nullptr, *CurvesRGDisplacementGridBox = nullptr,
                       *CurvesGBDisplacementGridBox = nullptr;
  TGlyphSwitch *Curves2DRBGlyphSwitch = nullptr, *Curves2DRGGlyphSwitch = nullptr, *Curves2DGBGlyphSwitch = nullptr;
  TKivPanel* Curves2DButtonsPanel = nullptr;
  TGlyphScrollBarWithCaption* Curves2DDepthScrollBar = nullptr;
  TGlyphSwitch *Curves2DPinAllGlyphSwitch = nullptr, *Curves2DPinNeutralsGlyphSwitch = nullptr,
               *Curves2DProportionalGlyphSwitch = nullptr, *Curves2DResetLumaGlyphSwitch = nullptr,
               *Curves2DResetNeutralsGlyphSwitch = nullptr, *Curves2DSmoothGlyphSwitch = nullptr,
               *Curves2DRandomizeGlyphSwitch = nullptr, *Curves2DResetGlyphSwitch = nullptr,
               *UpdateDistributionsGlyphSwitch = nullptr;
  void CreateCurves2DPage();
  std::array<TDisplacementGridBox*, 3> Curves2DGrids() const;
  const char* Curves2DGridName(const TDisplacementGridBox* box) const;
  TGlyphSwitch* Curves2DSwitchOf(const TDisplacementGridBox* box) const;
  void Curves2DTabSheetResize();
  void Curves2DTabSheetShow();
  void Curves2DChanged(bool showUpdate);
  void RunCurves2DEdit(const char* name, const std::function<void()>& body);
  // PickerColor and PickerResultColor for the mouse at (x, y) over a 2D grid.
  void Curves2DReadout(TDisplacementGridBox* box, int32_t x, int32_t y);
  void CurvesRGDisplacementGridBoxChange(TDisplacementGridBox* box);
  void CurvesRGDisplacementGridBoxChangeEnd(TDisplacementGridBox* box);
  void CurvesRGDisplacementGridBoxMouseMove(TDisplacementGridBox* box, QMouseEvent* event);
  void CurvesRBDisplacementGridBoxMouseDown(TDisplacementGridBox* box, QMouseEvent* event);
  void CurvesRBDisplacementGridBoxMouseUp(TDisplacementGridBox* box);
  void CurvesRGDisplacementGridBoxPaint(TDisplacementGridBox* box);
  void Curves2DRBGlyphSwitchClick(TGlyphSwitch* sender);
  void Curves2DDepthScrollBarChange(TController* sender);
  void Curves2DPinAllGlyphSwitchChange(TController* sender);
  void Curves2DPinNeutralsGlyphSwitchChange();
  void Curves2DPinNeutralsGlyphSwitchClick();
  void Curves2DProportionalGlyphSwitchClick();
  void Curves2DResetLumaGlyphSwitchClick();
  void Curves2DResetNeutralsGlyphSwitchClick();
  void Curves2DSmoothGlyphSwitchClick();
  void Curves2DRandomizeGlyphSwitchClick();
  void Curves2DResetGlyphSwitchClick();
  // The grids' backgrounds: where the view's colours fall on each plane (recalculate false only
  // stretches the pictures shown to the grids' sizes).
  T2DCurvesPictures Curves2DPictures;
  void Draw2DCurvesDistribution(bool recalculate);
  // The pull (push: away) of every dot of a grid around (x, y) in 0..1000, its undo step.
  void Curves2DPullPush(TDisplacementGridBox* box, float x, float y, bool push);
  // An image tool's press on the 2D curves page; false when the tool does nothing here.
  bool Curves2DColorSourceDown(uint32_t colour, int32_t shift, bool fromReference, int32_t tool);
  // "Save Tab preset to file..." of the page menus: the step by the item's name (the volume
  // step for any other name). The seam answers the save dialog in the tests.
  std::function<std::u16string(const std::string& filter)> AskTabPresetFileName;
  void mnuVolumeSavePagePresetToFileClick(const std::string& senderName);
  // Channel mixer page.
  TDisplacementGridBox* ChannelMixerDisplacementGridBox = nullptr;
  TLabelBox *ChannelMixerRedLabelBox = nullptr, *ChannelMixerGreenLabelBox = nullptr, *ChannelMixerBlueLabelBox = nullptr,
            *ChannelMixerTotalRLabelBox = nullptr, *ChannelMixerTotalGLabelBox = nullptr,
            *ChannelMixerTotalBLabelBox = nullptr, *ChannelMixerRedOffsetLabelBox = nullptr,
            *ChannelMixerGreenOffsetLabelBox = nullptr, *ChannelMixerBlueOffsetLabelBox = nullptr,
            *ChannelMixerAutoGammaLabel = nullptr;
  TGlyphScrollBarWithCaption *ChannelMixerLightenGlyphScrollBar = nullptr, *ChannelMixerDarkenGlyphScrollBar = nullptr,
                             *ChannelMixerGammaGlyphScrollBar = nullptr,
                             *ChannelMixerSaturationLimitGlyphScrollBar = nullptr;
  TKivComboBoxController *ChannelMixerLumaModeComboBox = nullptr, *ChannelMixerModeComboBox = nullptr;
  TGlyphSwitch *ChannelMixerResetGlyphSwitch = nullptr, *ChannelMixerClipProtectGlyphSwitch = nullptr,
               *ChannelMixerClipMaskGlyphSwitch = nullptr, *ChannelMixerAutoGammaGlyphSwitch = nullptr,
               *ChannelMixerSatMinusGlyphSwitch = nullptr, *ChannelMixerSatPlusGlyphSwitch = nullptr,
               *ChannelMixerHueLeftGlyphSwitch = nullptr, *ChannelMixerHueRightGlyphSwitch = nullptr,
               *ChannelMixerRandomizeButton = nullptr, *ChannelMixerPopupMenuGlyphSwitch = nullptr;
  QMenu *ChannelMixerPopupMenu = nullptr, *ChannelMixerRecentMenu = nullptr;
  // The primaries and whites of "Create color space transform matrix..." (tests answer it;
  // unset: the colour matrix dialog). given is the prefilled matrix with Shift, else nullptr.
  std::function<bool(const TColorMatrix* given, TMatrixSide& in, TMatrixSide& out)> AskColorSpaceSides;
  void CreateChannelMixerPage();
  TChannelMixerAdjustments* CurrentChannelMixer() const;
  void ChannelMixerTabSheetResize();
  void UpdateChannelMixerLabels();
  void ChannelMixerDisplacementGridBoxChange(TDisplacementGridBox* sender);
  // Reads the matrix, transforms it (false: unchanged), writes it back, then the wheel change,
  // InvalidateStages (1), the undo step (none when empty) and the image update.
  bool ChannelMixerMatrixCommand(const std::function<bool(TColorMatrix&)>& transform, const std::string& undo,
                                 bool wheelSender);
  void ChannelMixerRedLabelBoxDblClick(int32_t row);
  bool SetChannelMixerRowFromText(int32_t row, const std::string& text);
  // The image tools on the channel-mixer page: the rule selectors of pull and push (over the
  // "Total" labels), the colour drag of tool 0, the randomise of tool 1.
  TKivRadioGroup *CMRedRuleRadioGroup = nullptr, *CMGreenRuleRadioGroup = nullptr, *CMBlueRuleRadioGroup = nullptr;
  struct TChannelMixerColorDrag {
    TColorMatrix Matrix;
    float First[3] = {0, 0, 0}, Second[3] = {0, 0, 0};
    int32_t X = 0, Y = 0;
  };
  TChannelMixerColorDrag ChannelMixerColorDrag;
  void CreateChannelMixerTools();
  // A picked colour in linear light: by the image's gamma kind with Auto on, else the power.
  void ChannelMixerDecodePicked(uint32_t colour, float c[3]);
  bool ChannelMixerColorSourceDown(uint32_t colour, int32_t shift, int32_t tool, int32_t x, int32_t y);
  void ChannelMixerColorDragMove(int32_t x, int32_t y);
  // A line of text from the user (AskNumberText when a test set it).
  bool AskPageText(const std::u16string& caption, std::u16string& text);
  void ChannelMixerResetExposureGlyphSwitchClick();
  void Resetchannelmixerwhitebalance1Click();
  void ChannelMixerInverseButtonClick();
  void ChannelMixerHueLeftGlyphSwitchClick(bool plus, bool inputSide);
  void ChannelMixerSatMinusGlyphSwitchClick(bool plus);
  void ChannelMixerResetGlyphSwitchClick(bool partial);
  void Resetall1Click();
  void ChannelMixerRandomizeButtonClick(bool shift);
  void Autooffset1Click();
  float LinearOfPickedChannel(float v) const;
  // inverse(M_out) x M_in of two sides' primaries and whites; false when a white has y 0.
  static bool ColorSpaceTransformMatrix(const TMatrixSide& in, const TMatrixSide& out, TColorMatrix& result);
  void Createcolorspacetransformmatrix1Click(bool compose);
  void ChannelMixerLightenGlyphScrollBarChange(TController* sender);
  void ChannelMixerRedOffsetLabelBoxChange(TController* sender);
  void ChannelMixerRedOffsetLabelBoxChangeEnd(TController* sender);
  void ChannelMixerOptionChange();
  void ChannelMixerSwitchClick(const std::string& undo);
  void ChannelMixerAutoGammaGlyphSwitchChange();
  void ChannelMixerLumaModeComboBoxChange();
  void ChannelMixerModeComboBoxChange();
  // Volume page.
  TDisplacementGridBox* VolumeDisplacementGridBox = nullptr;
  TGlyphSwitch *VolumeCheckBox = nullptr, *VolumeResetGlyphSwitch = nullptr, *MakeLightnessCurveGlyphSwitch = nullptr,
               *VolumePopupMenuGlyphSwitch = nullptr;
  TLabelBox* VolumeLabelBox = nullptr;
  TGlyphScrollBarWithCaption *VolumeLightenGlyphScrollBar = nullptr, *VolumeDarkenGlyphScrollBar = nullptr,
                             *VolumeGammaGlyphScrollBar = nullptr, *VolumeChangeLimitGlyphScrollBar = nullptr;
  TKivComboBoxController *VolumeLumaModeComboBox = nullptr, *VolumeModeComboBox = nullptr;
  QMenu* VolumePopupMenu = nullptr;
  // "Red:   33%\t\tGreen: 33%\t\tBlue:  33%" for the wheel's first dot.
  static std::string VolumeReadoutText(const TDotPoint& dot);
  void CreateVolumePage();
  void VolumeTabSheetResize();
  void VolumeDisplacementGridBoxChange(TDisplacementGridBox* sender);
  void VolumeDisplacementGridBoxMouseDown(QMouseEvent* event);
  void VolumeDisplacementGridBoxMouseUp();
  void VolumeLabelBoxDblClick();
  bool SetVolumeFromText(const std::string& text);
  void VolumeModeComboBoxChange();
  void VolumeResetGlyphSwitchClick();
  void VolumeCheckBoxClick();
  void VolumeLightenGlyphScrollBarChange();
  void VolumeLumaModeComboBoxChange();
  // The compensating luminance curve of the view (the Curves page's curve reset first).
  bool MakeLuminanceCurveInto(TEnvelopeDots& curve);
  void MakeLightnessCurveGlyphSwitchClick();
  // Mask page (the Tools sheet's mask panel) and master section.
  TKivPanel *MaskPanel = nullptr, *MasterPanel = nullptr, *Mask3DPanel = nullptr;
  TGlyphSwitch *ToolsMaskEnableGlyphSwitch = nullptr, *MaskPreviewGlyphSwitch = nullptr,
               *ToolsMask1ColorPickerButton = nullptr, *MaskHueMinusGlyphSwitch = nullptr,
               *MaskHuePlusGlyphSwitch = nullptr, *MaskSatMinusGlyphSwitch = nullptr, *MaskSatPlusGlyphSwitch = nullptr,
               *MaskInvertGlyphSwitch = nullptr, *MaskDirectOutGlyphSwitch = nullptr, *MaskRandomizeGlyphSwitch = nullptr,
               *Mask1EnableCurveGlyphSwitch = nullptr, *Mask2EnableCurveGlyphSwitch = nullptr,
               *Mask3EnableCurveGlyphSwitch = nullptr, *MaskCurveResetGlyphSwitch = nullptr,
               *MasksPopupMenuGlyphSwitch = nullptr;
  std::array<TGlyphSwitch*, 7> Mask3DButtons{};  // Expand, Contract, Clear, Fill, Smooth, Sharpen, Invert
  TKivComboBoxController *Mask1ChannelComboBoxController = nullptr, *MaskMethodComboBox = nullptr,
                         *MaskDestinationComboBox = nullptr;
  TLabelBox *MaskMethodLabelBox = nullptr, *MaskDestinationLabelBox = nullptr;
  TKivColorPlate* ToolsMask1ColorShape = nullptr;
  TEnvelopeGraphBox *Mask1CurveEnvelopeGraphBox = nullptr, *Mask2CurveEnvelopeGraphBox = nullptr,
                    *Mask3CurveEnvelopeGraphBox = nullptr;
  TKivImageDraggable* LutHSLMaskImage = nullptr;
  QMenu* MasksPopupMenu = nullptr;
  std::array<TSample32, 3> MaskHistograms;
  std::array<int32_t, 2> MaskHistogramRange{0, 255};
  int32_t MaskViewAngle = 0;
  TImage32 MaskViewPicture{};
  TGlyphSwitch *MasterGlyphSwitch = nullptr, *MasterSmoothGlyphSwitch = nullptr, *MasterResetButton = nullptr;
  TGlyphScrollBarWithCaption *GrandMasterOpacityScrollBar = nullptr, *MasterLuminanceScrollBar = nullptr,
                             *MasterHueScrollBar = nullptr, *MasterSaturationScrollBar = nullptr;
  TKivComboBoxController *LutModeComboBox = nullptr, *MasterColorModelComboBox = nullptr;
  void CreateMaskPanel();
  void CreateMasterPanel();
  TMaskAdjustments* CurrentMask() const;
  void ToolsTabSheetResize();
  void LayOutMaskPanel();
  // Marks the mask-key LUT, the first (raw key) and the second mask LUT invalid.
  void DropMaskLuts(bool key, bool first, bool second);
  bool MaskPickerDown(uint32_t colour);
  bool MaskKeyRangesDown(uint32_t colour, int32_t shift);
  // "3D HSL": the colour into the 3D mask (Alt: out of it), its cell alone or with its
  // neighbours for tool 1; begin starts the painting drag.
  bool Mask3DSplat(uint32_t colour, int32_t shift, int32_t tool, bool begin);
  void MaskChanged();
  void Mask1ChannelComboBoxControllerChange(TController* sender);
  void CalcMaskChannelHistogram();
  void Mask1EnableCurveGlyphSwitchClick(TGlyphSwitch* sender);
  void MaskPreviewGlyphSwitchChange();
  void MaskInvertGlyphSwitchClick();
  void ToolsMask1ColorShapeChange();
  void MaskHueMinusGlyphSwitchChange(int32_t button);  // 0 H-, 1 H+, 2 S-, 3 S+
  void MaskCurveResetGlyphSwitchClick(bool menu);
  void MaskRandomizeGlyphSwitchClick();
  void Mask3DExpandGlyphSwitchClick(int32_t button);
  void DrawHSLMaskImage();
  void LutHSLMaskImageDragged();
  void Create3DHSLMaskfromAlphaSelection1Click();
  void Create3DHLSmaskfromLocalswatches1Click();
  void ToolsMaskEnableGlyphSwitchClick();
  void LutModeComboBoxChange();
  void MasterGlyphSwitchClick(bool ctrl);
  void MasterSmoothGlyphSwitchClick();
  void MasterResetButtonChange();
  // Block diagram.
  TKivImage* SignalPathImage = nullptr;
  QImage SignalPathPicture;
  int32_t SignalPathTop = 0;  // the picture's row shown at the image's top
  int32_t DiagramHoverBlock = -1;
  int32_t DiagramPressedBlock = -1;
  bool DiagramEditingAllowed = false;
  bool DiagramV2Layout = false;
  bool DiagramMenusSilent = false;  // tests: the block menu does not open
  bool HistogramRefreshPending = false;
  bool SignalPathFailureShown = false;
  TGlyphSwitch* AddEffectGlyphSwitch = nullptr;
  QMenu *AddEffectPopupMenu = nullptr, *BlockDiagramPopupMenu = nullptr;
  void CreateBlockDiagram();
  void PlaceSignalPathImage();
  // The version-2 layout's Basic panel follows the tools panel's width; the pages' top.
  void PlaceV2BasicPanel();
  int32_t PagesTop() const;
  // The LUT and host buttons beside the version-2 diagram (hidden in the version-1 row).
  TGlyphSwitch *SaveTo3dLutButton = nullptr, *ImageFromPhotoshopGlyphSwitch = nullptr,
               *LutToPhotoshopGlyphSwitch = nullptr;
  void CreateDiagramButtons();
  void PlaceDiagramButtons();
  void SaveTo3dLutButtonClick();
  bool IsVersion2Preset() const;
  TSignalRowState SignalRowState() const;
  static void DrawVersion1Row(QImage& picture, const TSignalRowState& state);
  void ShowSignalPathPicture();
  void SignalPathImageMouseDown(Qt::MouseButton button, int32_t x, int32_t y);
  void SignalPathImageMouseMove(int32_t x, int32_t y);
  void SignalPathImageMouseUp(Qt::MouseButton button, bool shift, int32_t x, int32_t y);
  void SignalPathImageDblClick();
  // Runs a structural edit of the chain with the calculator held.
  bool HoldCalculatorFor(const std::function<void()>& edit);
  void ConvertPresetToV2();
  // The refusals of adding and deleting (with their messages); a version-1 preset converted.
  bool StructuralEditAllowed();
  void MenuAddEffectClick(int32_t type);
  void BlockMenuDeleteEffectClick();
  void SelectChainEffect(int32_t index);
  void ArrangeV2Layout();
  // Back to the version-1 layout: the Basic panel on the Transform sheet, the 32-px row.
  void ArrangeV1Layout();
  // Ctrl+Shift+N's second press: the chain engine on or off, every stage recalculated.
  void ToggleChainEngine();
  void ChainStructureChanged();
  TLUTProcessingUnit* CurrentEffect() const;
  int32_t CurrentEffectType() const;
  T3DLut* EffectInputLut(TLUTProcessingUnit* step = nullptr) const;
  // The experimental mode's items: the chart's black and white sampling, diagram editing.
  void ShowExperimentalItems();
  // The Tools sheet's External LUT, mask and master panels shown or hidden.
  void ShowToolsPanels(bool externalLut, bool mask, bool master);
  // DEBUG: the version-2 graph's cells, logged when they change.
  std::string DiagramCellsLogged;
  void LogDiagramCells();

  // ---- The hidden "Discrete Colors" (TabSheet1) and "Operations" (TabSheet2) pages ----
  void CreateHiddenPages();
  std::array<TKivColorPlate*, 5> KulerSourceShapes{}, KulerTargetShapes{};
  // Priority, lum-range and variation knobs of the five pairs.
  std::array<TKnob*, 5> KulerPriorityKnobs{}, KulerLumRangeKnobs{}, KulerVariationKnobs{};
  TKnob* VariationLimitKnob = nullptr;
  TGlyphScrollBarWithCaption* LuminosityScrollBar = nullptr;
  QRadioButton *ModeSelectiveRadioButton = nullptr, *ModeTotalRadioButton = nullptr;
  TKivRadioGroup *SmoothRadioGroup = nullptr, *ColorChoserRadioGroup = nullptr;
  std::vector<TKnob*> OperationKnobs;
  QCheckBox* RotateHueBackCheckBox = nullptr;
  TKivComboBoxController* SrcChannelComboBox = nullptr;
  // The pages' settings as the Qt-free CalcLutKuler reads them.
  TKulerSettings KulerSettingsFromPage() const;
  void ScaleBPlusKnobChange(TController* sender);
  void BrightnessScrollBarChange();
  void Color1ShapeMouseUp(int32_t k);
  void Color1SShapeMouseDown(int32_t k, bool rightButton);
  void ShowMask(int32_t k);
  void CalcLutKuler(int32_t k);
  void CalcLutOperations() {}
  // ---- On-image tools: the palette, the target-tool groups, the pickers and the routing of
  // the image's mouse (ChromletMain_OnImageTools.cpp) ----
  TKivRadioGroup* ToolKivRadioGroup = nullptr;
  TKivRadioGroup *ABGridTATTypeRadioGroup = nullptr, *CurvesTATTypeRadioGroup = nullptr,
                 *ModelCurvesTATTypeRadioGroup = nullptr;
  // The four pickers; each page builds its own (nullptr until then).
  TGlyphSwitch *WhiteBalancePickerGlyphSwitch = nullptr, *CLGridRotationPickerGSwitch = nullptr,
               *CurvesColorPickerGlyphSwitch = nullptr;  // ToolsMask1ColorPickerButton: with the Mask page
  // "Reference color used for replace color tools" (packed BGRA).
  uint32_t BrushColor = 0xFF808080u;
  // The hidden model-curve target panel's colour and its lightness steps: shown with the
  // model-curve group's items above 0.
  TKivColorPlate* CurvesPickerColorShape = nullptr;
  TGlyphSwitch *CurvesColorLMinusGlyphSwitch = nullptr, *CurvesColorLPlusGlyphSwitch = nullptr;
  // "L-" (minus) or "L+": the shape's colour 2 lighter or darker in SXYe, held to 0..100.
  void CurvesColorLMinusGlyphSwitchChange(bool minus);
  // What a press on the image started and the colour under the mouse.
  struct TImageMouse {
    bool Down = false;        // a left press on the image, until its release
    bool Captured = false;    // the view grabbed the mouse
    int32_t X = 0, Y = 0;     // last position over the view
    QPoint Screen;            // its screen position
    QPoint TransformPress;    // screen position of the last press on the Transform page
    int32_t StartX = 0, StartY = 0;
    uint32_t Source = 0, Processed = 0;  // under the mouse, and through the result LUT
    bool FromReference = false;
    bool ChannelMixerDrag = false, ChannelMixerDragShift = false;
    bool CurveTargetDrag = false, CurveSetPointDrag = false;
    bool Mask3DPaintDrag = false;
    bool GridPointDrag = false;  // an A/B or C/L point taken by EditPoint / EditFourPoints
  };
  TImageMouse ImageMouse;
  // Where a picked colour is shown (the view, a swatch's watch, the chart's watch).
  QPointer<QWidget> PickerTarget;
  int32_t PickerTargetX = 0, PickerTargetY = 0;
  // A colour-driven event as the pages' tools receive it. In is the colour through the chain's
  // input LUT; L, A, B its grid-model coordinates (model units).
  struct TToolEvent {
    uint32_t Colour = 0, In = 0;
    float L = 0, A = 0, B = 0;
    int32_t X = 0, Y = 0;
    int32_t Shift = 0;  // kToolShift | kToolAlt | kToolCtrl
    bool FromReference = false;
    int32_t Tool = -1;
  };
  // The dispatch points of the pages other units build: a page's tools hang their handlers
  // here; each returns true when it took the event. Down runs at the press, Move on every move
  // while the press lasts (a drag), Up at the release.
  struct TPageToolHooks {
    std::function<bool(const TToolEvent&)> Down, Move, Up;
  };
  TPageToolHooks Curves2DTools, ChannelMixerTools, MaskTools, ChartTools, CurvesTools;
  // Tool 4 and Shift+Alt: the colour into the swatches (ctrl or a reference colour marks it).
  std::function<void(uint32_t colour, bool fromReference, bool ctrl)> AddColorToSwatches;
  // The chain's input LUT of the block diagram, when there is one: colour → colour.
  std::function<uint32_t(uint32_t)> EffectInputColor;
  // The Tools page's marquee (SelectGridPointsInRect there paints the 3D mask).
  std::function<void(bool alt)> MaskMarqueeSelection;
  // The Tools page's mask type is "3D HSL" (for the cursors).
  std::function<bool()> MaskTypeIs3DHSL;
  void CreateImageTools();
  int32_t ToolCode() const;
  TToolPage ShownToolPage() const;
  void ToolKivRadioGroupChange();
  void ABGridTATTypeRadioGroupChange();
  void CurvesTATTypeRadioGroupChange();
  void ModelCurvesTATTypeRadioGroupChange();
  void CurvesColorPickerGlyphSwitchChange();
  void ToolsMask1ColorPickerButtonChange(TGlyphSwitch* sender);
  void ResetPickers();
  void SuspendImageTools();
  void UpdateToolCursor();
  TToolCursorInputs ToolCursorInputs() const;
  void SetPickerTarget(QWidget* control, int32_t x, int32_t y);
  void Image1MouseDown(QMouseEvent* event);
  void Image1MouseMove(QMouseEvent* event);
  void Image1MouseUp(QMouseEvent* event);
  void ImageWithZoom1Selection();
  void ColorSourceMouseDown(uint32_t colour, Qt::MouseButton button, int32_t y, int32_t x, bool fromReference,
                            int32_t shift);
  void ColorSourceMouseMove(uint32_t colour, int32_t shift, int32_t y, int32_t x, bool fromReference);
  void ColorSourceMouseUp(uint32_t colour, int32_t shift);
  // The grid tool at a colour; a and b are the grid model's chroma coordinates times 10.
  void DoTool(uint32_t colour, float l, int32_t shift, float a, float b);
  // Pull in (push false) or push out around the colour's point of ActiveGridBox.
  void DoInTool(float l, int32_t shift, float a, float b, bool push);
  void SelectGridPointsInRect(bool alt);
  // Releases the view's mouse capture (every path of a press ends here).
  void ReleaseImageMouse();
  // A colour through stage LUT n of the calculator (the colour itself without a valid one).
  uint32_t ColorThroughStage(int32_t stage, uint32_t colour) const;
  // A packed BGRA colour in the grid colour model: lightness and the two chroma axes.
  void ColorToGridModel(uint32_t colour, float& l, float& a, float& b) const;
  int32_t PickerAreaRadius() const;
  // The text of a preferences selector's chosen item (fallback without the window).
  std::string PreferenceText(const char* comboName, const std::string& fallback) const;
  // ---- Curves page, curve target tools, curve files and transfers (ChromletMain_Curves.cpp,
  // ChromletMain_CurveFiles.cpp) ----
  TKivRadioGroup *SatLumRadioGroup = nullptr, *CurvesMRGBRadioGroup = nullptr;
  TEnvelopeGraphBox *CurvesSaturationLuminanceGraphBox = nullptr, *CurvesMRGBGraphBox = nullptr;
  TEnvelopeGraphBox* ActiveCurveBox = nullptr;
  TGlyphSwitch *CurvesMasterModeGlyphSwitch = nullptr, *CurvesMasterBeforeAfterGlyphSwitch = nullptr;
  TGlyphScrollBarWithCaption *CurvesRGBDepthGlyphScrollBar = nullptr, *RGBCurvesHueGlyphScrollBar = nullptr,
                             *RGBCurvesGamutExtensionScrollBar = nullptr;
  TColorWheelController *ColorWheelOffset = nullptr, *ColorWheelGamma = nullptr, *ColorWheelGain = nullptr;
  TMultiRangeScrollBar* RingsMultiRangeScrollBar = nullptr;
  TGlyphSwitch *CurvesSaturationLuminocityResetButton = nullptr, *CurvesMRGBResetGlyphSwitch = nullptr,
               *CurvesTransposeGlyphSwitch = nullptr, *CurvesSmoothGlyphSwitch = nullptr,
               *CurvesRandomizeGlyphSwitch = nullptr, *CurvesGradeGlyphSwitch = nullptr,
               *CurvesRGBInvertGlyphSwitch = nullptr, *CurvesAutoBlackButton = nullptr, *CurvesAutoWhiteButton = nullptr,
               *CurvesMasterToRGBGlyphSwitch = nullptr, *DegradeMaskedSwitch = nullptr,
               *CurvesImportInvertedGlyphSwitch = nullptr, *CurvesPopupMenuGlyphSwitch = nullptr,
               *CurvesMRGBPopupMenuGlyphSwitch = nullptr;
  TKivComboBoxController* CurvesExtractorMethodComboBox = nullptr;
  QMenu *CurvesPopupMenu = nullptr, *MRGBCurvesPopupMenu = nullptr;
  TCurvesHistograms CurvesHistograms;
  // A target press: its origin colour (through "Transform All"), the output at the press and y.
  TRGB CurveToolOrigin{}, CurveToolCurrent{};
  int32_t CurveToolPressY = 0;
  void CreateCurvesPage();
  void CurvesTabSheetResize();
  void DrawCurvesHistograms(bool recompute);
  void UpdateCurvesWheelsVisibility();
  void UpdateRGBCurvesNamesAndColors();
  void RGBCurvesHueGlyphScrollBarChange(bool fromSlider);
  void CurvesLuminanceGraphBoxChange(TEnvelopeGraphBox* sender);
  void CurvesLuminanceGraphBoxChangeEnd(TEnvelopeGraphBox* sender);
  std::string CurveName(TEnvelopeGraphBox* box, int32_t index) const;
  void SatLumRadioGroupChange();
  void SatLumRadioGroupSwitchClick(TController* sender);
  void ResetModelCurve(int32_t index);
  void ResetColorCurves(bool master, bool rgb);
  void CurvesMRGBRadioGroupChange();
  void CurvesMRGBRadioGroupSwitchClick(TController* sender);
  void CurvesMasterModeGlyphSwitchChange();
  void CurvesMasterModeGlyphSwitchClick();
  void BakeWheelsIntoCurves(int32_t mode);
  void CurvesMasterBeforeAfterGlyphSwitchClick();
  void CurvesRGBDepthGlyphScrollBarChange();
  void ColorWheelOffsetChange();
  void ColorWheelOffsetChangeEnd(TColorWheelController* wheel);
  void CurvesResetLumaGlyphSwitchClick(bool model);
  void CurvesRGBResetGlyphSwitchClick(bool fromPageSwitch);
  void ResetLabCurvesMenuItemClick();
  void CurvesTransposeGlyphSwitchChange();
  void CurvesSmoothGlyphSwitchClick();
  void Randomizecurves1Click();
  void SwapLuminanceMastercurves1Click();
  void Removeshelfareas1Click(int32_t which);  // 0 Luminance, 1 Master, 2 R, G, B
  void RemoveRGBnonmonotonicdots1Click();
  void MakeRGBcurvesmonotonousClick();
  TCurveSet ColorCurveSet() const;
  int32_t Selected3(const TKivRadioGroup* group) const;
  bool CurvesMouseDown(const TToolEvent& e);
  bool CurvesMouseMove(const TToolEvent& e);
  bool CurvesMouseUp(const TToolEvent& e);
  // Curve files, extraction and transfers.
  void LoadRGBCurvesMenuItemClick();
  void SaveRGBCurvesMenuItemClick();
  bool LoadRGBCurves(const std::u16string& fileName);
  bool SaveRGBCurves(const std::u16string& fileName);
  void Loadsinglecurve1Click();
  void Savesinglecurve1Click();
  bool LoadPhotoshopCurves(const std::u16string& fileName);
  bool LoadCaptureOneCurvesFile(const std::u16string& fileName);
  void MenuEditImportcurvesfromfileClick();
  bool ExtractCurves(const std::u16string& fileName);
  bool ExtractCurvesImg(TImage32& image);
  void CurvesGradeGlyphSwitchClick();
  void CurvesRGBInvertGlyphSwitchClick();
  void CurvesAutoBlackButtonClick(bool black);
  void EqualizeLuminancecurve1Click();
  void CurvesMasterToRGBGlyphSwitchClick();
  void CurvesMenuApplySaturationcurvetoABgridClick();
  void ExtractSaturationcurvefromABgrid1Click();
  // The working image at 8 bits (halved above 1,048,576 pixels when asked) through the input
  // stage of the curves, with the mask in its alpha when masked.
  bool CurvesStepInputImage(TImage32& image, bool halve, bool masked);
  // Runs a curve command; a failure puts the four colour curves back from the editor's backup.
  void RunCurvesCommand(const char* failure, const std::function<void()>& body);
  // File names the curve dialogs return (tests answer them; empty: cancelled).
  std::function<std::u16string(bool save, const std::string& filter)> AskCurveFileName;
  // ---- Basic and log panel, colour model selector (ChromletMain_BasicPanel.cpp) ----
  // Temperature and tint so that the colour (packed BGRA) becomes neutral; false (reported)
  // when it cannot be balanced.
  bool WhiteBalancePick(uint32_t colour, bool throughLogDecoder);
  // The colour in linear light as the Basic step sees it.
  bool PickedColorToLinear(uint32_t colour, float& r, float& g, float& b, bool throughLogDecoder);
  TGlyphSwitch *BasicWhiteBalanceAutoGlyphSwitch = nullptr, *AutomaticallyMaximumGlyphSwitch = nullptr;
  TKivComboBoxController *InputLogComboBox = nullptr, *OutputLogComboBox = nullptr,
                         *FilmCurveComboBoxController = nullptr;
  TKivColorPlate* LogMaximumColorShape = nullptr;
  void CreateBasicPanelTools();
  void WhiteBalancePickerGlyphSwitchClick();
  void BasicWhiteBalanceAutoGlyphSwitchClick();
  void InputLogComboBoxChange();
  // "Load Custom 1DLUT": the file into the decoder's custom curve; the selector ends on "Custom".
  void InputLogComboBoxClick();
  void OutputLogComboBoxChange();
  void FilmCurveComboBoxControllerChange();
  void LogMaximumColorShapeEdit();
  void AutomaticallyMaximumGlyphSwitchClick();

  // ---- Colour chart tool (mainwindow/gui/ChromletMain_Chart.cpp) ----
  std::unique_ptr<TChartTool> ChartTool;
  bool ChartToolSelected = false;  // tool 7 of the tool palette
  bool ChartMatchAfterCommandLine = false;  // "/ChartXY:" given: Match after the loop
  bool ChartGridPlacedOnView = false;  // placed once the view had its size, or by the user
  bool ChartIgnoreLowSaturatedPatches = true;  // the preferences' values until they hold them
  int32_t ChartExtrapolationLimitPosition = 5;
  TChartMeasurement LastChartMeasurement;
  TDisplacementGridBox* ColorCheckerDisplacementGridBox = nullptr;
  TKivComboBoxController *ColorCheckerTypeComboBox = nullptr, *ColorCheckerMatchingModeComboBox = nullptr;
  TGlyphSwitch *ColorCheckerGridEditResetGlyphSwitch = nullptr, *ColorCheckerMatchGlyphSwitch = nullptr,
               *ColorCheckerGridEditDoneGlyphSwitch = nullptr, *PatchgridPopupMenuGlyphSwitch = nullptr,
               *ColorCheckerPanelPinGlyphSwitch = nullptr;
  QLabel *DeltaELabel = nullptr, *MaxDeltaELabel = nullptr, *SelectedDeltaELabel = nullptr,
         *ColorCheckerNoiseLabel = nullptr, *CheckerContrastLabel = nullptr, *ColorCheckerExposureLabel = nullptr,
         *ColorCheckerDeviationLabel = nullptr, *PatchgridPatchNeutralLabel = nullptr;
  QMenu* PatchgridPopupMenu = nullptr;
  QAction* PatchgridExposureCompensationMenuItem = nullptr;
  // The chart commands' questions (QMessageBox buttons in and out) and typed texts; tests answer.
  std::function<int(const std::string& text, const std::string& caption, int buttons)> ChartAsk;
  std::function<bool(const std::string& caption, std::string& text)> ChartAskText;
  int ChartQuestion(const std::string& text, const std::string& caption, int buttons);
  bool AskChartText(const std::string& caption, std::string& text);
  void CreateChartTool();
  void LayoutChartPanel();
  bool ChartEventFilter(QObject* watched, QEvent* event);
  void SelectChartTool(bool selected);
  void ColorCheckerTypeComboBoxChange();
  bool LoadChartFile(const std::u16string& fileName);
  bool SaveChartFile(const std::u16string& fileName, bool blackLevels);
  void InitializeColorCheckerGrid();
  void PlaceChartGridBox();
  void UpdateChartToolVisibility();
  void UpdateColorCheckerGridBackground();
  // After a renderer pass: the grid editor over the view's pane, its background the new picture.
  void ChartViewRefresh();
  void CalculateColorCheckerDeltaE();
  void DeltaELabelClick(bool shift);
  void PatchgridPatchNeutralLabelClick();
  void ShowChartMatchProgress(int32_t percent);
  void ColorCheckerGridEditResetGlyphSwitchClick(bool shift, bool ctrl);
  void DetectPatchgrid();
  void DetectPatchgridNN();
  bool ChartPairsForMatching(TChartPairs& pairs);
  void ColorCheckerMatchGlyphSwitchClick(bool shift, bool alt, bool ctrl);
  // busy: the hourglass and the disabled window, undone by the caller's guard.
  bool MakeMatchingLUT(TChartPairs& pairs, bool shift, const std::function<void()>& busy);
  void PatchgridCaptureHALDtoExtLUT1Click(bool shift);
  void ApplyChartExposure(bool shiftReference);
  void ColorCheckerGridEditAddWatchGlyphSwitchClick(bool shift);
  void CollectSwatchColors(TImage128& source, TImage128& reference);
  void ChartCommandLine(TCommandLineSwitch which, const std::u16string& value);
  TGlyphSwitch *ColorCheckerRotateCWGlyphSwitch = nullptr, *ColorCheckerRotateCCWGlyphSwitch = nullptr;
  // Plate 1 "Ref:" the selected patch's reference, plate 2 "Cur:" its colour after the grade.
  TKivColorWatch* ColorCheckerSelectedColorWatch = nullptr;
  // Tag 1 clockwise, -1 counter-clockwise.
  void ColorCheckerRotateCWGlyphSwitchClick(int32_t tag);
  // 0 blacks, 1 greys, 2 whites.
  void SampleChartLevels(int32_t kind);
  // 0 D50, 1 D60, 2 D65; false ("!" shown) when the temperature gives no white point.
  bool SetChartWhitePoint(int32_t which);
  void ApplyChartCompensationToImage();
  void ColorCheckerpoints1Click();
  // The kept reference colours in the grid colour model, for the marks on the A/B and C/L plots
  // while "Color Chart points" is checked; empty otherwise.
  std::vector<TModelPoint> ChartPatchesForPlots() const;
  // A press on a plate starts the current colour tool at the plate's colour; the release ends it.
  void ChartWatchPlateDown(bool reference, int32_t shift);
  void ChartWatchPlateUp(bool reference, int32_t shift);
  // The matching methods through the preset's steps (ChromletMain_ChartMatching.cpp).
  bool ChartLogDecodingSelected() const;
  // The preset's log decoding and Basic step on an identity LUT, white balance and exposure bypassed.
  bool ChartDecodingLut(T3DLut& lut);
  bool MatchColorPairs(TChartPairs& pairs, bool curvesAfter, bool fitOffsets, bool whiteBalanceOnly, bool doMatrix);
  bool LinearizeColorPairs(TChartPairs& pairs, bool option1, bool option2);
  bool MatchABGridToChart(TChartPairs& pairs);
  // "Curves+Matrix": the linearisation curves baked alone into the External LUT at the input,
  // then the matrix fit on what they give.
  bool MatchCurvesAndMatrix(TChartPairs& pairs, bool doMatrix, bool shift);
  // The colour swatches (ChromletMain_Swatches.cpp). Colours are packed with red in the low byte.
  std::shared_ptr<THistogram3D> PaletteHistogram;  // the palette's, made on first use
  TKivColorWatch* AddSwatchColor(TColor color, bool global);
  // Pixel i of a one-row image becomes swatch i's colour, or a new local swatch.
  void SetSwatchColorsFromImage(const TImage32& image);
  void Clearcolorwatches1Click();
  void ClearReferencecolorwatches1Click();
  void MenuEditCreateColorPaletteFromImageClick();
  void WireSwatchMouse(TKivColorWatch* swatch);
  void ColorSwatchColorMouseDown(TKivColorWatch* swatch, QMouseEvent* event, QPoint at);
  void ColorSwatchColorMouseMove(TKivColorWatch* swatch, QMouseEvent* event, QPoint at);
  void ColorSwatchColorMouseUp(TKivColorWatch* swatch, int32_t shift);
  // A/B equalisation (mainwindow/gui/ChromletMain_ABEqualize.cpp): three items of the A/B popup.
  void SetupABEqualizeCommands();
  void LayOutABGridForEqualizing(bool circular);
  void FinishABEqualizing(const std::string& undoName);
  void EqualizeHue1Click();
  void EqualizeAB1Click();
  void MatchABtoreference1Click();
  // ---- Wirings of the match, output and secondary windows (ChromletMain_Match.cpp,
  // _Output.cpp, _Windows.cpp) ----
  // A dialog closed with Cancel: the preset back from the current undo entry, no step added.
  void RestorePresetFromCurrentUndoEntry(const std::u16string& name);
  // The close's "Yes" in plug-in or linked-file mode: the LUT to the host; false keeps the
  // window open.
  bool SendLutToHostForClose();
  // The upload dialog's LUT name and short name: the file name part of the path, without its
  // extension (nothing for an empty one).
  void SetUploadDialogNames(const std::u16string& path);
  // The image popup's "Change background color" (the preferences' BackgroundColorComboBox).
  void ChangeBackgroundColorClick(int32_t tag);

  // --- C/L page ---
  TDisplacementGridBox *DisplacementGridBoxLA = nullptr, *DisplacementGridBoxLB = nullptr;
  TGlyphScrollBarWithCaption* CLGridRotationGlyphScrollBar = nullptr;
  TKivComboBoxController* GridCLSizeComboBox = nullptr;
  TGlyphSwitch *GridCLPinAllButton = nullptr, *GridCLPinNeutralsButton = nullptr,
               *TransformLCResetGlyphSwitch = nullptr, *TransformLCSmoothGlyphSwitch = nullptr,
               *TransformLCResetLGlyphSwitch = nullptr, *TransformLCSmoothLGlyphSwitch = nullptr,
               *TransformLCResetAGlyphSwitch = nullptr, *TransformLCResetBGlyphSwitch = nullptr,
               *TransformLCSmoothAGlyphSwitch = nullptr, *TransformLCSmoothBGlyphSwitch = nullptr,
               *CLGridPopupMenuGlyphSwitch = nullptr;
  QMenu* CLPopupMenu = nullptr;
  TCLAxis CLAxis;  // the axis angle, its sine and cosine, and its scale
  void CreateCLPage();
  void CLGridTabSheetResize();
  void CLGridRotationGlyphScrollBarChange();
  void CLGridTabSheetShow();
  void TransformLCResetGlyphSwitchClick();
  void TransformLCSmoothGlyphSwitchClick();
  void TransformLCResetLGlyphSwitchClick();
  void TransformLCSmoothLGlyphSwitchClick();
  void TransformLCResetAGlyphSwitchClick();
  void TransformLCResetBGlyphSwitchClick();
  void TransformLCSmoothAGlyphSwitchClick();
  void TransformLCSmoothBGlyphSwitchClick();
  void GridCLSizeComboBoxClick();
  void GridCLPinAllButtonChange(TController* sender);
  void GridCLPinAllButtonClick();
  void GridCLPinNeutralsButtonClick();
  // item: 0 "Reset all", 1..4 grid 1 (whole, chroma, luma, depth), 5..8 the same of grid 2.
  void MenuCLResetAllMenuItemClick(int32_t item);
  void MenuCLGridSmoothTensionsClick();
  void MenuCLGridRemoveOverlappingsClick();

 private:
  void RepaintCLGrids();
  void ReLayCLGrid(TDisplacementGridBox* box);
  void SmoothCLGrids(bool luma);
  void SmoothOneCLGrid(TDisplacementGridBox* box, const std::string& undo);

 public:
  // ---- Command line and the file opener's other kinds (ChromletMain_CommandLine.cpp), the
  // output forms' language (ChromletMain_Output.cpp) ----
  // LoadFile's files that are neither images nor curves: presets, LUTs, profiles, charts,
  // swatches, batch and channel-mixer presets, each to the command that owns its kind, and
  // the preset a LUT file carries. False for images and curves, which LoadFile opens itself.
  bool OpenFileOfKind(const std::u16string& fileName, TFileOpenAction action);
  // The preferences, option and batch forms in the current language (start-up and changes).
  void RetranslateOutputForms();

  // --- C/L and Curves page backgrounds, the axis picture and the C/L menu's extra items ---
  TKivImage* CLAxisPositionImage = nullptr;
  TGridPairPictures CLPictures;
  // What the C/L backgrounds read of the window's checks, the grids and the axis.
  TDistributionSettings CLDistributionSettings() const;
  void PlotCLDistribution(bool recalculate);
  void DrawCLAxisPlane();
  void CLGridRotationGlyphScrollBarChangeEnd(TController* sender);
  // The picker's arrow and the target frame over a C/L grid.
  void DisplacementGridBoxCLPaint(TDisplacementGridBox* box);
  void MenuCLSavePagePresetToFileClick();
  // Test hook: the name the C/L preset save asks for (empty: the dialog).
  std::function<std::u16string()> AskCLPresetFileName;
  // The raw row of the Basic panel and the grid colour model selector.
  TGlyphScrollBarWithCaption *LogRecoveryGlyphScrollBar = nullptr, *ColorRecoveryGlyphScrollBar = nullptr,
                             *BlacksGlyphScrollBar = nullptr, *DynamicRangeScrollBar = nullptr;
  TKivComboBoxController* ColorModelComboBox = nullptr;
  void ColorModelRadioGroupClick();
  void TransformWhiteBalanceKnob1Change(TController* sender);
  // The analyzer's "G" swatches (TColor), in swatch order.
  std::vector<uint32_t> GlobalSwatchColours() const;
  // Fills the colour dialog's custom colours from the "G" swatches (the rest left as they were).
  void SetSwatchCustomColours();
  // Edit menu Alt+1..Alt+5 (tag 1 the luminance curve; 2..5 master, red, green, blue).
  void Editmastercurve1Click(int32_t tag);
  // The ring slider's rail: how the wheels move the greys from black to white.
  void DrawRingRail();
  // The wheels' picture: every point in the cast the wheels give it.
  void DrawCurvesWheelBackground();
  // With DEBUG: the screen rectangles of the view, the white-balance picker and the curve targets.
  void LogImageToolRects();

  // ---- Picker marks on the editors, the A/B grids' overlay, tab presets (ChromletMain_View.cpp,
  // ChromletMain_GridBoxes.cpp, ChromletMain_Presets.cpp) ----
  // The picked colour's curve positions (through the model-curve and RGB-curve inputs) on the
  // Curves page's editors; elsewhere, or without mark, the markers are cleared.
  void MarkPickerOnCurves(uint32_t modelInput, uint32_t curvesInput, bool mark);
  // OnPaint of both A/B boxes: the picker arrow and the target frames over the active grid.
  void DisplacementGridBox2Paint(TDisplacementGridBox* box);
  // The step a tab-preset menu item writes (the volume step for any other item).
  TControlledParameter* TabPresetStep(const QAction* item) const;
  TControlledParameter* TabPresetStep(const std::string& itemName) const;
  void mnuVolumeSavePagePresetToFileClick(const QAction* item);
  void LoadABgridpreset1Click();
  void AddTabPresetMenuItems();
  // Ctrl+Shift+C in experimental mode: the grey lightness table, the controllers' dump and the
  // chart grid's corners (with its command line on the clipboard), each in a message.
  void DeveloperDumps();
  // Ctrl+Shift+B in experimental mode: the chart's measured and reference colours as
  // spreadsheet lines, to the clipboard, appended to CheckerMeasurements.txt in the kept-files
  // folder and shown. False when sampling fails or measures too few patches.
  bool ChartMeasurementExport();
  // A DCP's colour matrix (already in the image's primaries) into the channel-mixer grid: the
  // External LUT moves to "Output", the grid's change runs and the Channels page goes on.
  void ApplyCameraMatrixToMixer(const TColorMatrix& matrix);
  // "Extract channel mixer from Ext. LUT": the LUT's fitted matrix into the mixer, the LUT
  // keeping only what the matrix does not explain.
  void ExtractchannelmixerfromExtLUT1Click();
  // The drop targets of the Curves page and the External LUT panel.
  TFileDrop *CurvesFileDrop = nullptr, *ExternalLutFileDrop = nullptr;
  void SetupLaterFileDrops();
  void FileDrop2Drop(const std::u16string& fileName);
  void FileDrop3Drop(const std::u16string& fileName);
  // "ColorSwatches.aco" in the kept-files folder: written at close, read at the next start.
  void SaveKeptSwatches();
  void LoadKeptSwatches();
  // The picker's marks on the mask curves and the A/B gradient strip, the 2D curves page's
  // popup, the apply-to-plug-in command (ChromletMain_View.cpp, _Transform.cpp, _Curves2D.cpp,
  // _Windows.cpp).
  // The picked colour's mask key (red for curve 1; red, green, blue for the three-curve
  // types) on the Tools page; elsewhere, without mark or for the 3D mask, the markers cleared.
  void MarkPickerOnMaskCurves(uint32_t key, bool mark);
  // The 22-pixel strip beside the balance slider: the picked A/B left, displaced right.
  TKivImage* ABGradientImage = nullptr;
  void DrawABGradientStrip();
  // OnPaint of the strip: the line at the picked lightness.
  void ABGradientImagePaint(QPainter& canvas);
  TGlyphSwitch* Curves2DMenuGlyphSwitch = nullptr;
  QMenu* Curves2DPopupMenu = nullptr;
  // The preset compiled at the saving size, published to the plug-in and handed over; true
  // when the plug-in took it.
  bool ApplyLutToPlugin();

  // ---- Backgrounds redrawn after a calculation, the A/B backgrounds (ChromletMain_Redraws.cpp) ----
  TGridPairPictures ABPictures;
  // What every grid plot reads of the View menu's checks, the preferences and the swatches.
  TDistributionSettings GridPlotSettings() const;
  // What the A/B backgrounds read besides: the grids and the balance.
  TDistributionSettings ABDistributionSettings() const;
  // A grid pair's distribution: the step's input LUT and its hue twist handed to the plot,
  // which runs between the calculator's passes; the plot's answer (false: nothing drawn).
  bool PlotStepDistribution(TLUTProcessingUnit* step, TDistributionSettings s,
                            const std::function<bool(const T3DLut*, const TDistributionSettings&)>& plot);
  // Redraws what is stale on the visible page only; clears HistogramRefreshPending.
  void UpdateCurrentHistogram();
  // After each calculation: the pending refresh and the chart marks over the grids.
  void RedrawAfterCalculation();
  // Global swatch marks and the View menu's plane items (ChromletMain_Redraws.cpp):
  // the "G" swatches in the grid colour model, marked on the A/B and C/L plots;
  std::vector<TModelPoint> GlobalSwatchesForPlots() const;
  // the shown A/B or C/L plot stretched again with the marks of the swatches now;
  void RedrawSwatchMarks();
  // "Color plane" (F6) and "A/B and C/L color distribution": both plots stale, then the page change;
  void MenuViewColorPlaneClick();
  // "Update histograms" (F5): the shown page's pictures stale, then the page change.
  void Updatehistograms1Click();
  TDistributionPage ShownDistributionPage() const;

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
  std::unique_ptr<TLutExportOptionsSource> outputFormsExportOptions_;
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
};

}  // namespace chromlet
