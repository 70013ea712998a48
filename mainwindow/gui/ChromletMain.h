// The main window: the shell around the tool pages and the image view (tools panel, splitter,
// image panel, menu bar, skin, caption, timer), its life cycle (creation, first showing,
// closing) and its side of the preview pipeline, whose document and threads live in
// TChromletMainState (mainwindow/ChromletMain.h). It serves the plug-in link and the online
// commands through their interfaces. Main thread only, except the host calls the renderer
// makes on its own thread (CalcAnalyzer, PassPicture).
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "colour/ImagesCMS.h"
#include "components/gui/ImageWithZoom.h"
#include "connections/ChromletMidi.h"
#include "connections/ChromletSharedMemory.h"
#include "mainwindow/ChromletMain.h"
#include "windows/ChromletLoadSave.h"

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;

namespace chromlet {

class TChromletAboutForm;
class TChromletHistoryForm;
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
  // The working image from a file (the stand-in opener of the command line's first image).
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
  void ManageColorProfile(bool forced);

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

  // ---- Look Manager, sending the LUT to a host, smoothing, MIDI assignment, image window
  // (ChromletMain_Windows.cpp) ----
  struct TSecondaryWindows;
  static void FreeSecondaryWindows(TSecondaryWindows* windows);
  // Freed before the toolkit frees the children, so the image panel is back home by then.
  std::unique_ptr<TSecondaryWindows, void (*)(TSecondaryWindows*)> SecondaryWindows{nullptr, &FreeSecondaryWindows};
  // The end of FormCreate: the windows' objects and their menu items.
  void SetupSecondaryWindows();
  std::u16string LinkedLutFileName;  // /FASTCDNGLUT:
  std::u16string PresetBaseName;
  std::u16string BackupImageFileName;
  std::u16string PhotoshopImageFileName;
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
};

}  // namespace chromlet
