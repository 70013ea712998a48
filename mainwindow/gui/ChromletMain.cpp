// The main window's life cycle and its side of the pipeline.
#include "mainwindow/gui/ChromletMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "colour/LCMS2Utils.h"
#include "components/Images_ViewChannels.h"
#include "components/gui/ChromletAbout.h"
#include "components/gui/ChromletHistory.h"
#include "components/gui/FileDrop.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/ProgressCancelDialog.h"
#include "components/gui/QuickStartTip.h"
#include "components/gui/StyleGUI.h"
#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "colour/gui/ImagesCMS_Qt.h"
#include "core/gui/ChromletWhatsNew.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "platform/MainThread.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
QString Q8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The creation block a test makes fail, to see start-up go on ("1.7" etc.), from the
// environment; none in normal runs.
bool BlockFailsForTest(const char* block) {
  const char* wanted = std::getenv("CHROMLET_TEST_FAIL_FORMCREATE_BLOCK");
  return wanted != nullptr && std::string(wanted) == block;
}

// The calculator's idle event is one name for the whole machine, which the host plug-in opens.
// Window tests that run side by side take one of their own per process.
std::string IdleEventName() {
  if (std::getenv("CHROMLET_TEST_PRIVATE_IDLE_EVENT") == nullptr) return kLutCalculatorIdleEventName;
  return std::string(kLutCalculatorIdleEventName) + "-" + std::to_string(getpid());
}

// The working image's own file name part.
std::u16string NamePart(const std::u16string& path) {
  // Both kinds of slash count, whichever comes last: "a/b\c.tif" gives "c.tif". A path without one
  // is returned whole, and a path that ends in one gives an empty name.
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TChromletMainForm::TChromletMainForm(TPreferencesSource* prefs, QWidget* parent)
    : QMainWindow(parent), State(*this, IdleEventName()), prefs_(prefs != nullptr ? prefs : &defaultPrefs_) {
  setObjectName(QStringLiteral("ChromletMainForm"));
  setWindowTitle(QStringLiteral("Chromlet"));
  FormCreate();
}

TChromletMainForm::~TChromletMainForm() {
  // Runs before the members are destroyed, so the threads that call back into this form are
  // stopped while it is still whole.
  FormDestroy();
  MaskViewPicture.Dispose();
}

TChromletPreferences TChromletMainForm::Preferences() const { return prefs_->Preferences(); }

std::u16string TChromletMainForm::KeptFilesFolder() {
  const std::u16string base = GetAppDataFolder();
  // An empty base stays empty, which FormClose takes as having no place to save to. The folder
  // name is joined without a separator, so the base has to end with one.
  return base.empty() ? base : base + u"Chromlet/";
}

// Confines a failure to one creation block: whatever body throws is reported with the given text
// and the caller goes on with the next block. What body did before it threw stays done, so later
// code has to test for parts that may not exist, such as the view or the result LUT. The test hook
// throws before body starts, as if the block had failed at once.
void TChromletMainForm::RunBlock(const char* block, const std::string& failureText, const std::function<void()>& body) {
  try {
    if (BlockFailsForTest(block)) throw 1;
    body();
  } catch (...) {
    ShowMessageProc(failureText);
  }
}

// ---------------------------------------------------------------------------------------------
// Creation

void TChromletMainForm::FormCreate() {
  SetDebugLogProgramName("Chromlet");
  Debug("*** Chromlet start ***");
  // mid(1) leaves out the program's own name, so CommandLine holds the arguments alone.
  for (const QString& argument : QCoreApplication::arguments().mid(1)) CommandLine.push_back(argument.toStdU16String());
  RunBlock("1.11", "Exception in FormCreate 1.11 + " + std::to_string(CommandLine.size()), [this] {
    MidiListener = std::make_unique<TChromletMIDIListener>();
    State.CreateCalculator();
    const std::u16string temp = GetTempFolder();
    if (temp.empty() || !QFileInfo(Q(temp)).isDir()) {
      std::string text = _("Warning! Temp folder (%s) does not exists. This may cause problems using the program. "
                           "Please create this directory or change the folder in system preferences (Windows only)");
      const size_t at = text.find("%s");
      // The placeholder is replaced by hand, two characters for the path; a translation without it
      // is shown unchanged.
      if (at != std::string::npos) text.replace(at, 2, WideToUTF8(temp));
      ShowMessageProc(text);
    }
  });
  // Held above 0 while the window is built, so that changes of the view caused by the layout
  // return early from ImageWithZoom1Change instead of starting a pass.
  State.UpdateLock = 1;
  RunBlock("1.12", "Exception in FormCreate 1.12", [] { UseLanguage("EN"); });
  RunBlock("1.3", "Exception in FormCreate 1.3", [this] {
    BuildLayout();
    BuildMenus();
    SetupDocumentMenus();
    SetupPresetAndUndoCommands();
    SetupViewCommands();
    Debug("CHMF.FormCreate 1");
  });
  RunBlock("1.4", "Exception in FormCreate 1.4", [this] { PopupNotifier = std::make_unique<TPopupNotifier>(this); });
  RunBlock("1.5", "Exception in FormCreate 1.5", [this] {
    // An sRGB image shown on an sRGB display until the monitor's profile is read.
    DisplayTransforms.SourceProfile = cmsCreate_sRGBProfile();
    cmsHPROFILE display = cmsCreate_sRGBProfile();
    CreateCMSTransforms(DisplayTransforms, display, nullptr, 0, INTENT_PERCEPTUAL);
    // A Little CMS transform does not need the profiles it was made from, so the display profile
    // can be closed here. The source profile stays open, as ImageProfile goes on using it.
    cmsCloseProfile(display);
    // One handle under two names: closing it through either leaves the other dangling.
    ImageProfile = DisplayTransforms.SourceProfile;
    MakeLABTransforms();
    State.DisplayTransforms = &DisplayTransforms;
    if (ImageWithZoom1 != nullptr) {
      ImageWithZoom1->SetCMSTransform(&DisplayTransforms);
      ImageWithZoom1->OnRenderBefore = [this](TImageWithZoom*) { RenderBefore(); };
    }
    // The view starts with its pane captions; the main pane's is "After" only while comparing.
    UpdateViewCaption();
    State.Unmodified = true;
  });
  RunBlock("1.7", "Chromlet: Exception in FormCreate 1.7", [this] { State.CreateDocument(); });
  InstallKeyPreview();
  ConnectImageToolMenus();
  ConnectUpdateCheck();
  RunBlock("1.8", "Chromlet: Exception in FormCreate 1.8", [this] { CreateToolPages(); });
  RunBlock("1.8", "Exception in CreateChartTool", [this] { CreateChartTool(); });
  RunBlock("2", "Chromlet: Exception in FormCreate 2", [this] {
    State.ViewOutput.Init();
    // ResultLut is null when creating the document failed in block 1.7. Otherwise it starts as a
    // default LUT of size 2, so it has content before the first bake.
    if (State.ResultLut) {
      State.ResultLut->SetSizeIfChanged(2);
      State.ResultLut->SetDefault();
    }
  });
  RunBlock("3", "Chromlet: Exception in FormCreate 3", [this] {
    ImagePanelResize();
    UpdateCaption();
    State.UpdateLock = 0;
    Debug("CHMF.FormCreate End");
  });
  // Repeated outside the block: if block 3 throws before its own reset, the lock would otherwise
  // stay at 1 and the view's changes would be ignored from then on.
  State.UpdateLock = 0;
  SetPluginLinkHost(this);
  RunBlock("4", "Chromlet: Exception in FormCreate 4", [this] { SetupSecondaryWindows(); });
}

// ---------------------------------------------------------------------------------------------
// First showing

void TChromletMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored; only a show made by the program runs FormShow.
  if (!event->spontaneous()) FormShow();
}

void TChromletMainForm::FormShow() {
  Debug("MainForm.FormShow start", 1);
  SwitchInterface();
  if (StyleGui1 != nullptr) {
    StyleGui1->UpdateGui(this, false, StyleGui1->BackgroundColor());
    if (ImageWithZoom1 != nullptr) ImageWithZoom1->SetBackgroundColor(StyleGui1->BackgroundColor());
  }
  PickerMode = Preferences().DefaultPickerMode;
  if (State.Closing.load()) {
    // Queued, so the window closes from the event loop after the show event has ended, not in the
    // middle of it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    Debug("MainForm.FormShow end **********************************", -1);
    return;
  }
  try {
    if (BlockFailsForTest("FormShow")) throw 1;
    Debug("Rendering GUI start");
    Debug("Rendering GUI end");
    SetupFileDrops();
    // Thrown as an int to land in the silent handler below instead of the one that shows a
    // message. The throw of the test hook above ends there as well.
    if (!State.ResultLut) throw 0;
    LoadSettingsFromRegistry(true);
    SetupDefaultPreset();
    Debug("Indexation start");
    UpdateCaption();
    Debug("CHMF.FS4");
    // Only the first showing resizes here, as FormShown is set a few steps further down.
    if (!State.FormShown.load()) {
      FormResize();
    }
    Debug("Drawing color planes");
    Debug("Processing command line");
    ProcessCommandLineSettings();
    // Has to be set before GetProcessingBitmap below, which returns at once while it is false and
    // would leave the renderer without a source.
    State.FormShown = true;
    ProcessCommandLineLoading();
    RunPendingMainThreadCalls();
    Debug("Switching language");
    SwitchLanguage();
    Debug("Updating CM");
    State.RendererCreate();
    // Fills ViewSource and sizes ViewOutput before UpdateImage asks for an image, since a pass
    // reads both.
    GetProcessingBitmap();
    State.UpdateImage(true, false);
    Debug("Processing command line operations");
    ProcessCommandLineOperations();
    // Tested a second time because the command line has been worked through since the first test.
    if (State.Closing.load()) {
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else {
      SetupFileDrops();
      if (MidiListener) {
        // A plain pointer to an object that State owns; FormDestroy therefore drops the listener
        // first. Device number 0 opens no input.
        MidiListener->Controllers = State.Controllers.get();
        if (MidiListener->DeviceNumber != 0) MidiListener->OpenMidiIn(true);
      }
      UpdateCaption();
    }
  } catch (int) {
    // No result LUT: creation failed and was reported; the window stays as it is.
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in FormShow 1");
  }
  Debug("MainForm.FormShow end **********************************", -1);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TChromletMainForm::closeEvent(QCloseEvent* event) {
  // Once a close has gone through, further close events are accepted at once, so the question is
  // not asked again and the settings are not saved twice.
  if (closeDone_) {
    event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  closeDone_ = true;
  event->accept();
}

bool TChromletMainForm::FormCloseQuery() {
  bool canClose = true;
  try {
    // Asks only about changes made in a window that has been shown, and only when the preference
    // wants it; otherwise closing is allowed straight away. When both modes are set, the text for
    // the linked file replaces the one for the plug-in.
    if (!State.Unmodified && State.FormShown.load() && Preferences().ConfirmExit) {
      std::string question = _("Save 3DLUT before closing %s?");
      if (PluginMode) question = _("Save 3DLUT Preset to Plug-in before closing %s?");
      if (LinkedFileMode) question = _("Save 3DLUT to Fast Cinema DNG Processor before closing %s?");
      if (const size_t at = question.find("%s"); at != std::string::npos) question.replace(at, 2, "Chromlet");
      const auto answer = QMessageBox::question(this, Q8(_("Confirmation")), Q8(question),
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Cancel keeps the window open and No lets it close unsaved. With Yes the result of sending
      // or saving decides, so a dialog that reports false keeps the window open too.
      if (answer == QMessageBox::Cancel) canClose = false;
      if (answer == QMessageBox::Yes)
        canClose = PluginMode || LinkedFileMode ? SendLutToHostForClose() : SaveLutWithDialog();
    }
  } catch (...) {
    ShowMessageProc("Exception in CanClose");
  }
  Debug(std::string("CHMF.CanClose finish CanClose=") + (canClose ? "True" : "False"));
  return canClose;
}

void TChromletMainForm::FormClose() {
  try {
    Debug("CHMF.FormClose start");
    const std::u16string kept = KeptFilesFolder();
    // The reference image is written only when the preference asks for it, one is loaded and the
    // folder is known. The folder is made first, as it may not exist yet.
    if (Preferences().SaveReferenceImage && ImageWithZoom1 != nullptr && ImageWithZoom1->ReferenceImage.Data != nullptr &&
        !kept.empty()) {
      QDir().mkpath(Q(kept));
      chromlet::SaveReferenceImage(*this, kept + u"Reference.tif");
    }
    SaveKeptSwatches();
    // Cleared before the threads stop: from here on GetProcessingBitmap returns early, so a late
    // event no longer touches the view's buffers.
    State.FormShown = false;
    for (TFileDrop* drop : {ImagePanelFileDrop, CurvesFileDrop})
      if (drop != nullptr) {
        // Drops are switched off and detached from their controls first, so no file can arrive
        // while the window is being taken down.
        drop->SetEnableDrop(false);
        drop->SetDropControl(nullptr);
      }
    SaveSettingsToRegistry();
    // FormDestroy calls this again, because a form can be destroyed without having been closed;
    // StopThreads has to bear a second call.
    State.StopThreads();
    Debug("CHMF.FormClose end");
  } catch (...) {
    ShowMessageProc("Exception in Chromlet.Close");
  }
}

void TChromletMainForm::FormDestroy() {
  // Makes a second call do nothing, so the freeing below happens once.
  if (destroyed_) return;
  destroyed_ = true;
  try {
    Debug("CHMF.FormDestroy start");
    // The listener goes first, since it holds a plain pointer to the controllers in State.
    MidiListener.reset();
    State.Closing = true;
    State.RendererBlock();
    SetPluginLinkHost(nullptr);
    CloseSharedImageMapping();
    CloseSharedLutMapping();
  } catch (...) {
    Debug("Exception in FormDestroy 1");
    ShowMessage("Exception in FormDestroy 1");
  }
  try {
    // In a try block of its own, so the threads are stopped even when something above threw. It
    // also comes before the colour management is freed, as a running pass uses the display
    // transforms without a lock.
    State.StopThreads();
    State.DisplayTransforms = nullptr;
    // The view gives up its pointer before FreeColorManagement, or it could paint with transforms
    // that are gone.
    if (ImageWithZoom1 != nullptr) ImageWithZoom1->SetCMSTransform(nullptr);
    FreeColorManagement();
    FreeDocuments();
    PopupNotifier.reset();
  } catch (...) {
    Debug("Exception in FormDestroy 2");
    ShowMessageProc("Exception in FormDestroy 2");
  }
  Debug("CHMF.FormDestroy finish");
}

// ---------------------------------------------------------------------------------------------
// The pipeline, the window's side

void TChromletMainForm::ImageChanged() {
  try {
    // The caption is renewed only on the step from unmodified to modified, not for every change of
    // a drag. The chain's active block is invalidated every time.
    if (State.Unmodified) {
      State.Unmodified = false;
      UpdateCaption();
    }
    if (State.Preset && State.Preset->Chain != nullptr) State.Preset->Chain->InvalidateActiveBlock();
  } catch (...) {
    ShowMessageProc("Exception in TChromletMainForm.ImageChanged");
  }
}

void TChromletMainForm::RepaintImageView() {
  if (repaintDepth_ > 0) return;
  ++repaintDepth_;
  // update() only schedules a paint, and Qt merges several requests into one, so calling this
  // after every pass is cheap.
  if (ImageWithZoom1 != nullptr) ImageWithZoom1->update();
  --repaintDepth_;
}

void TChromletMainForm::GetProcessingBitmap() {
  // Copies the visible part of the working image into ViewSource, the input of the render passes.
  // There is nothing to copy for before the window is shown, after closing has begun or without a
  // view.
  if (State.Closing.load() || !State.FormShown.load() || ImageWithZoom1 == nullptr) return;
  Debug("GetProcessingBitmap start", 1);
  // The zoom is worked out before the visible part is made, and the frame taken after that belongs
  // to this zoom.
  ImageWithZoom1->RecalcZooms(true, false);
  ImageWithZoom1->MakeVisiblePartMain();
  const TImageWithZoom::TMainWorkFrame frame = ImageWithZoom1->MainWorkFrame();
  if (!frame.Image || frame.Image->Data == nullptr || frame.Image->Width < 1 || frame.Image->Height < 1) {
    Debug("GetProcessingBitmap finish", -1);
    return;
  }
  const TImage64& visible = *frame.Image;
  // The renderer reads ViewSource without a lock: it is held for every copy, not only when
  // the size changes.
  const bool held = State.RendererBlock();
  try {
    // Both buffers are checked, since a pass needs source and output of one size; with equal sizes
    // they are kept and only the pixels are replaced. ViewOutput may have no data yet even when
    // the sizes agree, for instance 0 by 0 before the first allocation.
    if (State.ViewSource.Image64.Width != visible.Width || State.ViewSource.Image64.Height != visible.Height ||
        State.ViewOutput.Width != visible.Width || State.ViewOutput.Height != visible.Height ||
        State.ViewOutput.Data == nullptr) {
      State.ViewSource.Realloc(visible.Width, visible.Height, true);
      State.ViewOutput.Realloc(visible.Width, visible.Height);
    }
    std::copy(visible.Data, visible.Data + visible.Size, State.ViewSource.Image64.Data);
    // The renderer takes the margins from the source, copies them to the output and divides them
    // among the strips, so they have to travel with the pixels.
    State.ViewSource.Image64.MarginLeft = visible.MarginLeft;
    State.ViewSource.Image64.MarginRight = visible.MarginRight;
    State.ViewSource.Image64.MarginTop = visible.MarginTop;
    State.ViewSource.Image64.MarginBottom = visible.MarginBottom;
    // Stored while the renderer is held, so the number belongs to the pixels just copied.
    // PassPicture sends it along with the picture made from them.
    viewGeneration_ = frame.Generation;
  } catch (...) {
    ShowMessageProc("Chromlet: GetProcessingBitmap - Exception 3");
  }
  if (State.UpdateLock.load() > 0) {
    Debug("GetProcessingBitmap cancel", -1);
    return;
  }
  try {
    ImageWithZoom1->InvalidateBefore();
    if (held) State.RendererCreate();
  } catch (...) {
    ShowMessageProc("Chromlet: GetProcessingBitmap - Exception 5");
  }
  Debug("GetProcessingBitmap finish", -1);
}

void TChromletMainForm::ImagePanelResize() {
  Debug("ImagePanelResize start");
  if (ImageWithZoom1 != nullptr && ImagePanel != nullptr) {
    // Qt can deliver the view's resize event from inside setGeometry, so the renderer is held
    // before the geometry changes.
    State.RendererBlock();
    ImageWithZoom1->setGeometry(ImagePanel->rect());
    State.RendererCreate();
  }
  GetProcessingBitmap();
  State.ProcessImageStart();
  Debug("ImagePanelResize finish");
}

void TChromletMainForm::ImageWithZoom1Change() {
  if (State.UpdateLock.load() > 0) return;
  try {
    GetProcessingBitmap();
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in ImageWithZoom1Change 1");
  }
  try {
    // In a try block of its own, so a pass is still asked for when fetching the bitmap failed and
    // was reported.
    State.ProcessImageStart();
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in ImageWithZoom1Change 2");
  }
}

void TChromletMainForm::ImageWithZoom1Resize() {
  Debug("ImageWithZoomResize start");
  State.RendererBlock();
  if (State.UpdateLock.load() == 0) {
    // The source is copied at the new size before the renderer goes on and the next pass is asked
    // for; the other order would render the old size first.
    GetProcessingBitmap();
    State.RendererCreate();
    State.ProcessImageStart();
  }
  Debug("ImageWithZoomResize finish");
}

void TChromletMainForm::PostUpdateImage() {
  // A queued call runs later in the event loop of the form's thread, so other threads can post it
  // too. As the form is the context object, Qt drops calls still waiting when it is destroyed.
  QMetaObject::invokeMethod(this, [this] { State.UpdateImage(true, false); }, Qt::QueuedConnection);
}

void TChromletMainForm::PostRenderDone() {
  QMetaObject::invokeMethod(this, [this] { PassRefresh(); }, Qt::QueuedConnection);
}

void TChromletMainForm::PostMidiMessage(uint32_t packed) {
  QMetaObject::invokeMethod(this, [this, packed] {
    // packed is captured by value, as the sender has moved on by the time this runs. The listener
    // is tested here and not at posting, since it may be gone by then.
    if (MidiListener) MidiListener->HandleMidiMessage(packed);
  }, Qt::QueuedConnection);
}

void TChromletMainForm::AttachForms(const TForms& forms) {
  Forms = forms;
  // A form that is not there is null, and its menu item is disabled below. The history form
  // reports back through two callbacks: one unchecks its menu item, the other jumps to the chosen
  // step.
  if (Forms.History != nullptr) {
    Forms.History->UncheckMenuWindowHistory = [this] {
      if (QAction* a = Action("MenuWindowHistory")) a->setChecked(false);
    };
    Forms.History->SelectHistoryStep = [this](int index) { SelectHistoryStep(index); };
    UpdateCaptionUndo();
  }
  if (QAction* a = Action("WhatsNew1")) a->setEnabled(Forms.WhatsNew != nullptr);
  if (QAction* a = Action("About1")) a->setEnabled(Forms.About != nullptr);
  if (QAction* a = Action("MenuWindowHistory")) a->setEnabled(Forms.History != nullptr);
}

// ---------------------------------------------------------------------------------------------
// TChromletMainHost

TCalcRequest TChromletMainForm::BakeInputs() {
  TCalcRequest request;
  // Without a preset or its grid, AxisScale keeps the default of the request.
  if (State.Preset && State.Preset->CLGrid != nullptr)
    request.AxisScale = CLGridAxisScale(State.Preset->CLGrid->GridRotation->Value(),
                                        State.Preset->ColorModelParameter->Value());
  request.ClipToWhite = Preferences().ClipToWhite;
  FillGridRequest(request);
  return request;
}

TRenderPass TChromletMainForm::PassInputs() {
  TRenderPass pass;
  pass.UseOpenCL = Preferences().OpenCLEnable;
  if (ImageWithZoom1 != nullptr) pass.ViewMode = ImageWithZoom1->ViewMode;
  // Taken together with the other inputs, since CalcAnalyzer runs later on the renderer thread,
  // when the window may have moved on.
  TakeAnalyzerSnapshot();
  pass.Analyzer = AnalyzerOptions.AnalyzerVisible;
  return pass;
}

bool TChromletMainForm::OpenCLEnabled() { return Preferences().OpenCLEnable; }

void TChromletMainForm::ShowResult() {
  if (ImageWithZoom1 != nullptr) ImageWithZoom1->setVisible(true);
}

void TChromletMainForm::PublishResultLut() {
  // In modal plug-in mode nothing is published here, so a bake does not reach the plug-in by this
  // way.
  if (!Preferences().ModalPluginMode && State.ResultLut) PublishLutToPlugin(*State.ResultLut);
}

void TChromletMainForm::AfterCalculation() {
  // The differences are calculated before the redraw, so that it can show the values of the new
  // bake.
  CalculateColorCheckerDeltaE();
  RedrawAfterCalculation();
}

void TChromletMainForm::PassPicture(const TImage32& picture) {
  // The view's own 24-bit format: a picture of another format would be replaced by a blank
  // one at the view's next change.
  QImage bitmap(picture.Width, picture.Height, QImage::Format_BGR888);
  // Qt returns a null image for an empty size or when memory runs out; such a picture is dropped
  // and the view keeps the one it has.
  if (bitmap.isNull()) return;
  Image32CopyTo(picture, bitmap);
  // Runs on the renderer thread, so the bitmap is posted to the view instead of set directly. It
  // is a copy of its own, because the renderer reuses its picture for the next pass. The QPointer
  // turns null if the view is deleted before the post arrives.
  TImageWithZoom::PostMainBitmap(QPointer<TImageWithZoom>(ImageWithZoom1), std::move(bitmap), viewGeneration_.load());
}

void TChromletMainForm::PassRefresh() {
  RepaintImageView();
  ChartViewRefresh();
  UpdateAnalyzerWindow();
  // The readout and the marks follow the new grade, not only the cursor.
  UpdatePicker();
}

// ---------------------------------------------------------------------------------------------
// TPluginLinkHost

TImage64& TChromletMainForm::WorkingImage() { return ImageWithZoom1->Source.Image64; }

std::string TChromletMainForm::WorkingImageFileName() { return WideToUTF8(NamePart(WorkingImageFileNameW)); }

bool TChromletMainForm::ModalPluginMode() { return Preferences().ModalPluginMode; }

void TChromletMainForm::SetImageProfile(const std::string& profileName, const TICCProfileBlob& /*blob*/) {
  ImageProfileName = UTF8ToWide(profileName);
  UpdateCaption();
}

void TChromletMainForm::ApplyImageProfiles() { ManageColorProfile(true, false); }

void TChromletMainForm::RefreshAfterNewImage() {}

void TChromletMainForm::BringToFront() {
  raise();
  activateWindow();
}

void TChromletMainForm::SetUnmodified() {
  State.Unmodified = true;
  UpdateCaption();
}

// ---------------------------------------------------------------------------------------------
// TLoadSaveMainWindow

bool TChromletMainForm::WriteProcessedImage(const std::string& fileName, bool processed, bool rememberName) {
  // The namespace is spelled out because the member of the same name would hide the free function.
  // The flags change places and one changes sense: processed true arrives as false in the last
  // position.
  return chromlet::WriteProcessedImage(*this, UTF8ToWide(fileName), rememberName, !processed);
}

// The converted text is wide, so this picks the other overload and does not call itself.
void TChromletMainForm::ShowNotification(const std::string& text) { ShowNotification(UTF8ToWide(text)); }

// The names form one list separated by semicolons, so position 0, which InputCurvePosition
// returns, is "Off".
std::string TChromletMainForm::InputCurveNames() const { return "Off;" + _("Load Custom 1DLUT..."); }

int32_t TChromletMainForm::InputCurvePosition() const { return 0; }

void TChromletMainForm::SetWorkingImageFileName(const std::string& name) {
  WorkingImageFileNameW = UTF8ToWide(name);
  UpdateCaption();
}

void TChromletMainForm::SetPresetFileName(const std::string& name) { PresetFileName = UTF8ToWide(name); }



std::string TChromletMainForm::ProgramVersionText() const { return kProgramVersionText; }

}  // namespace chromlet
