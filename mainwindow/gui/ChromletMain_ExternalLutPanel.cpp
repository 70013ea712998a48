// The External LUT panel of the Tools page: its controls and their handlers, the thumbnail and
// the name label, the popup menu's operations on the preset's External LUT, compiling the grade
// into it, swapping the two and the embedded preset. The file reading is ChromletMain_ExternalLut.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <exception>
#include <sstream>

#include "components/gui/FileDrop.h"
#include "colour/RGBLabXYZ.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/FitGridsToLut.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/ProgressCancelDialog.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/RecentFiles_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "core/ImagesColorModels.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/LUTUtils.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/ChromletMain_Settings.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Turns the UTF-8 that `_()` and the string constants give into the UTF-16 that the controls'
// captions and the LUT names take.
std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// The key the window's settings keep the recent lists under.
constexpr const char* kRecentListsKey = "Chromlet";

// A click that does not leave through an exception.
void Guarded(const char* name, const std::function<void()>& handler) {
  // Qt does not carry exceptions through its event loop, so a handler's failure must end here. The
  // message carries the handler's name, which is what tells one failing click from another. An
  // exception not derived from std::exception still passes through.
  try {
    handler();
  } catch (const std::exception&) {
    ShowMessageProc(std::string("Exception in ") + name);
  }
}

// The two thumbnail backgrounds: a hue/saturation wheel on grey, and hue across with
// lightness down.
void DrawThumbnailBackground(TImage32& image, int32_t mode) {
  // The size has to agree with the 75 x 75 label in CreateExternalLutPanel and with the QImage
  // that UpdateExtLutName copies this picture into.
  image.Realloc(75, 75);
  if (mode == 0) {
    image.FillColor(0xFF808080);
    image.DrawHSLWheel(128);
  } else {
    for (int32_t y = 0; y < 75; ++y)
      for (int32_t x = 0; x < 75; ++x) {
        float r = 0, g = 0, b = 0;
        // Hue is divided by 75 and lightness by 74 on purpose different ends: x = 74 gives hue
        // 0.987, so the red of x = 0 is not repeated at the right edge, while y = 0 gives
        // lightness 1 (white) and y = 74 exactly 0 (black).
        HSLToRGB(float(x) / 75, 0.8f, 1.0f - float(y) / 74, r, g, b);
        // The bytes go in as blue, green, red, alpha. Adding 0.5 before the cast rounds instead of
        // cutting off: 0.5 * 255 = 127.5 becomes 128.
        image.Pixel(x, y) = {uint8_t(b * 255 + 0.5f), uint8_t(g * 255 + 0.5f), uint8_t(r * 255 + 0.5f), 255};
      }
  }
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i].A = 255;
}

// Gives a plain QLabel mouse clicks without deriving a label class. The QObject parent passed in
// owns the filter, so the `new` at the call sites needs no delete. An empty function leaves that
// mouse button to the label's own handling.
class TNameLabelFilter : public QObject {
 public:
  TNameLabelFilter(QObject* parent, std::function<void(QPoint)> onRight, std::function<void()> onClick)
      : QObject(parent), onRight_(std::move(onRight)), onClick_(std::move(onClick)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A handled press returns true, which ends the event before the label sees it. Other events,
    // and presses with no function set, go on to the base filter.
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::RightButton && onRight_) {
        // The position is handed over in screen coordinates because QMenu::popup expects them.
        onRight_(e->globalPosition().toPoint());
        return true;
      }
      if (e->button() == Qt::LeftButton && onClick_) {
        onClick_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(QPoint)> onRight_;
  std::function<void()> onClick_;
};

// The A/B grids fitted to a LUT through the window: the grids of the preset's A/B step, the
// Transform page's selectors, the preview LUT baked with the calculator held.
class TFormABApproximationHost : public TABApproximationHost {
 public:
  explicit TFormABApproximationHost(TChromletMainForm& form) : form_(form) {}
  // Puts the grade into the state in which candidates are compared: the A/B grid on, the curves
  // and the External LUT off, so that the baked result is not shaped by the very LUT that the
  // grids are to imitate. EndApproximation gives back the curves' state.
  void BeginApproximation() override {
    TChromletPreset* p = form_.State.Preset.get();
    if (p == nullptr || p->ABGrid == nullptr) return;
    form_.ResetGridButtonClick();
    const TUpdateLockGuard lock(form_.State.UpdateLock);
    // Read before the curves are switched off on the next line. The other way round,
    // EndApproximation would find false here and leave the user's curves off.
    curvesOn_ = p->Curves != nullptr && p->Curves->IsActive();
    if (p->Curves) p->Curves->SetEnabled(false);
    p->ABGrid->Enabled->SetValue(1);
    // Takes the update lock again inside the one held here. The lock is a counter, so nesting is
    // fine and the outer guard still holds afterwards.
    form_.SetExternalLutSwitch(false);
    form_.InvalidateStages(0);
    form_.State.InvalidateStages(0);
  }
  // Writes one candidate into the preset and the page's selectors. FitAndBake reads the colour
  // model, the threshold and the twist back from the preset, so this has to come before it for
  // each candidate.
  void SetCandidate(int32_t colorModel, int32_t shape, float hueTwist, float threshold) override {
    TChromletPreset* p = form_.State.Preset.get();
    if (p == nullptr || p->ABGrid == nullptr) return;
    {
      const TUpdateLockGuard lock(form_.State.UpdateLock);
      if (p->ColorModelParameter) p->ColorModelParameter->SetValue(colorModel);
      if (form_.ABGridShapeRadioGroup) form_.ABGridShapeRadioGroup->SetItemIndex(shape);
      if (p->HueTwist) p->HueTwist->SetValue(hueTwist);
      // The threshold is written just for a double grid, the case with separate highlight and
      // shadow grids to divide; for a single one the preset's value stays as it was.
      if (p->ABGrid->Double->GetBoolean()) p->ABGrid->HSThreshold->SetValue(threshold);
    }
    form_.GridSizeRadioGroupClick();  // it stands still under the lock
  }
  // Fits the grids to the target under the current candidate, then bakes the whole grade to see
  // what they give. The result is the state's own ResultLut: the caller must not free it, and the
  // next bake writes over it. Null means that there is no preset, no A/B step or no result LUT to
  // work with.
  const T3DLut* FitAndBake(const T3DLut& target, int32_t layers) override {
    TChromletPreset* p = form_.State.Preset.get();
    if (p == nullptr || p->ABGrid == nullptr || !form_.State.ResultLut) return nullptr;
    // The model is selected before the fit, so that the fit works in the candidate's colour model
    // and not in the one selected last.
    if (p->ColorModelParameter) SelectColorModel(uint8_t(p->ColorModelParameter->Value()));
    FitGridsToLut(target, p->ABGrid->Highlights->Grid.get(), p->ABGrid->Shadows->Grid.get(), layers,
                  p->ABGrid->HSThreshold->Value(), p->HueTwist ? p->HueTwist->Value() : 0.0f);
    form_.State.InvalidateStages(0);
    TLUTCalculator* calculator = form_.State.LutCalculator.get();
    // The background calculator is stopped first and the document lock taken after it. CalcLut
    // then has the result LUT to itself.
    if (calculator) calculator->Block();
    {
      const TDocumentMutex::TMainScope document(form_.State.DocumentMutex, true);
      form_.State.CalcLut();
    }
    // Reached after the inner scope has given the document lock back, so the calculator does not
    // wake up to a lock that this thread still holds.
    if (calculator && calculator->Blocked()) calculator->Unblock();
    return form_.State.ResultLut.get();
  }
  // Turns the count into whole percents: 3 of 8 gives 300 / 8 = 37. A total of zero reports 100
  // instead of dividing by it. Without a callback the answer is false, the same as the stand-by
  // callback of the reverse LUT gives, and the work goes on.
  bool Progress(int32_t done, int32_t total) override {
    if (!progress_) return false;
    return progress_(total > 0 ? done * 100 / total : 100);
  }
  // Restores the curves' switch alone. The A/B grid stays on and the External LUT off, because the
  // grids now stand in for the LUT. The argument is not used: the restoring is the same however
  // the search ended.
  void EndApproximation(bool) override {
    TChromletPreset* p = form_.State.Preset.get();
    if (p != nullptr && p->Curves != nullptr) {
      const TUpdateLockGuard lock(form_.State.UpdateLock);
      p->Curves->SetEnabled(curvesOn_);
    }
    form_.InvalidateStages(0);
  }
  void AddUndoStep(const std::string& name) override { form_.RecordUndoStep(name); }
  void UpdateImage() override { form_.State.UpdateImage(true, false); }
  // Set from outside by ExtractABgridfromExtLUT1Click when a Shift search shows the progress
  // dialog, and left empty for the plain fit.
  TLutProgressCallback progress_;

 private:
  TChromletMainForm& form_;
  // Whether the curves were active when BeginApproximation ran; meaningful from then until
  // EndApproximation.
  bool curvesOn_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building the panel

void TChromletMainForm::CreateExternalLutPanel() {
  // Without the Tools page no panel is built. That is why the methods below test the controls for
  // null before they touch them.
  if (ToolsTabSheet == nullptr) return;
  ExternalLutKivPanel = new TKivPanel(ToolsTabSheet);
  ExternalLutKivPanel->setObjectName(QStringLiteral("ExternalLutKivPanel"));
  ExternalLutKivPanel->setGeometry(0, 0, 520, 84);

  ExternalLutImage = new QLabel(ExternalLutKivPanel);
  ExternalLutImage->setObjectName(QStringLiteral("ExternalLutImage"));
  ExternalLutImage->setGeometry(4, 4, 75, 75);
  ExternalLutImage->setToolTip(QString::fromUtf8(_("Click to change the preview picture")));
  // A left click alone is wired: the empty first function lets right clicks pass through to the
  // label.
  ExternalLutImage->installEventFilter(new TNameLabelFilter(ExternalLutImage, {}, [this] { ExternalLutImageClick(); }));

  // Takes the member pointer by reference, so that one call both creates the control and stores it
  // in the form's field. The controls share the top row and the height of 22; left and width are
  // all that places them.
  auto button = [this](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind, int32_t left,
                       int32_t width) {
    field = new TGlyphSwitch(ExternalLutKivPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    field->setGeometry(left, 4, width, 22);
  };
  button(ExternalLUTGlyphSwitch, "ExternalLUTGlyphSwitch", "Ext. LUT", TSwitchKind::skTumbler, 84, 74);
  ExternalLUTGlyphSwitch->SetControllerNumber(80);
  ExternalLUTGlyphSwitch->setToolTip(QString::fromUtf8(_("Switch External LUT on/off")));
  UtilityLUTModeComboBox = new TKivComboBoxController(ExternalLutKivPanel);
  UtilityLUTModeComboBox->setObjectName(QStringLiteral("UtilityLUTModeComboBox"));
  // The order of the captions is the meaning of the stored position: Input 0, After WB 1, Middle
  // 2, Output 3, Mask 4, Masked alt. 5. The handlers below compare with these numbers, so a
  // translation must keep six parts in this order.
  UtilityLUTModeComboBox->SetCaption(U(_("Input;After WB;Middle;Output;Mask;Masked alt.")));
  UtilityLUTModeComboBox->SelectorModesCount = 6;
  UtilityLUTModeComboBox->SetControllerNumber(41);
  UtilityLUTModeComboBox->setGeometry(162, 4, 96, 22);
  UtilityLUTModeComboBox->setToolTip(QString::fromUtf8(_("External LUT position")));
  button(LoadUtilityLutButton, "LoadUtilityLutButton", "Load LUT...", TSwitchKind::skButton, 262, 84);
  button(ExtLutPrevGlyphSwitch, "ExtLutPrevGlyphSwitch", "<", TSwitchKind::skButton, 350, 24);
  button(ExtLutNextGlyphSwitch, "ExtLutNextGlyphSwitch", ">", TSwitchKind::skButton, 378, 24);
  button(ExtCurveRandomizeGlyphSwitch, "ExtCurveRandomizeGlyphSwitch", "Random", TSwitchKind::skButton, 406, 62);
  ExtCurveRandomizeGlyphSwitch->setToolTip(QString::fromUtf8(_("Load a random 3DLUT from the folder")));
  button(ExtLUTMenuGlyphSwitch, "ExtLUTMenuGlyphSwitch", "...", TSwitchKind::skButton, 472, 32);

  UtilityLutNameLabelBox = new QLabel(ExternalLutKivPanel);
  UtilityLutNameLabelBox->setObjectName(QStringLiteral("UtilityLutNameLabelBox"));
  UtilityLutNameLabelBox->setGeometry(86, 30, 418, 18);
  UtilityLutNameLabelBox->setText(QString::fromUtf8(_(kNoExtLutCaption)));
  UtilityLutNameLabelBox->setStyleSheet(QStringLiteral("color: #C8C8C8"));

  ExtLutBlendScrollBar = new TGlyphScrollBarWithCaption(ExternalLutKivPanel);
  ExtLutBlendScrollBar->setObjectName(QStringLiteral("ExtLutBlendScrollBar"));
  ExtLutBlendScrollBar->Loading = true;
  ExtLutBlendScrollBar->SetCaption(U(_("LUT Blend")));
  // The step's blend 0.75 is the LUT as it is: -200..200 puts it at 100.
  ExtLutBlendScrollBar->SetMin(-200);
  // The range spans 400 units, so 100 lies at (100 + 200) / 400 = 0.75 of it. The default and the
  // starting value have to move along if the range is ever changed.
  ExtLutBlendScrollBar->SetMax(200);
  ExtLutBlendScrollBar->SetDefaultValue(100);
  ExtLutBlendScrollBar->SetValueSilent(100);
  ExtLutBlendScrollBar->SetControllerNumber(60);
  ExtLutBlendScrollBar->Loading = false;
  ExtLutBlendScrollBar->setGeometry(84, 54, 420, 24);

  ExternalLUTGlyphSwitch->OnClick = [this](TController*) { Guarded("ExternalLUTGlyphSwitchClick", [this] { ExternalLUTGlyphSwitchClick(); }); };
  // The click handler records and redraws but marks no stage as outdated itself; this is where the
  // switch does that.
  ExternalLUTGlyphSwitch->OnChange = [this](TController*) { InvalidateStages(0); };
  UtilityLUTModeComboBox->OnChange = [this](TController*) {
    Guarded("UtilityLUTModeComboBoxChange", [this] { UtilityLUTModeComboBoxChange(); });
  };
  ExtLutBlendScrollBar->OnChange = [this](TController*) { Guarded("ExtLutBlendScrollBarChange", [this] { ExtLutBlendScrollBarChange(); }); };
  // The end of a drag goes to the handler shared with another scroll bar, while OnChange above
  // follows the drag and records no undo step of its own.
  ExtLutBlendScrollBar->OnChangeEnd = [this](TController* sender) { GrandMasterOpacityScrollBarChangeEnd(sender); };
  LoadUtilityLutButton->OnClick = [this](TController*) { Guarded("LoadUtilityLutButtonClick", [this] { LoadUtilityLutButtonClick(); }); };
  ExtLutPrevGlyphSwitch->OnClick = [this](TController*) { StepExternalLutClick(TExtLutStep::Previous); };
  ExtLutNextGlyphSwitch->OnClick = [this](TController*) { StepExternalLutClick(TExtLutStep::Next); };
  ExtCurveRandomizeGlyphSwitch->OnClick = [this](TController*) { StepExternalLutClick(TExtLutStep::Random); };
  ExtLUTMenuGlyphSwitch->OnClick = [this](TController*) {
    // popup returns at once and the menu then lives on its own. The point is the button's top left
    // corner in screen coordinates.
    if (ExternalLutPopupMenu) ExternalLutPopupMenu->popup(ExtLUTMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
  };

  ExtLUTNamePopupMenu = new QMenu(this);
  ExtLUTNamePopupMenu->setObjectName(QStringLiteral("ExtLUTNamePopupMenu"));
  QAction* copyName = ExtLUTNamePopupMenu->addAction(QString::fromUtf8(_("Copy Ext. LUT Name")));
  copyName->setObjectName(QStringLiteral("CopyExtLUTName1"));
  connect(copyName, &QAction::triggered, this, [this] { CopyExtLUTName1Click(); });
  // The mirror of the thumbnail's filter: the right button opens the copy menu, and the empty
  // second function leaves left clicks alone.
  UtilityLutNameLabelBox->installEventFilter(new TNameLabelFilter(
      UtilityLutNameLabelBox, [this](QPoint at) { ExtLUTNamePopupMenu->popup(at); }, {}));

  // Has to come before the UpdateExtLutName at the end, which looks up the delete command in this
  // menu and shows or hides it.
  BuildExternalLutPopupMenu();

  // A dropped LUT file goes to the External LUT.
  auto* drop = new TFileDrop(this);
  drop->setObjectName(QStringLiteral("ExternalLutFileDrop"));
  drop->OnDrop = [this](TFileDrop* sender) {
    const TFileNameList& files = sender->WideFileNames();
    // Of several dropped files the first is loaded and the rest are ignored.
    if (files.Count() > 0) LoadExternalLut(files.Get(0));
    UpdateExtLutName();
  };
  drop->SetDropControl(ExternalLutKivPanel);
  drop->SetEnableDrop(true);

  // The Edit menu's commands that work on the External LUT.
  auto hook = [this](const char* name, std::function<void()> handler) {
    // A window without an action of this name is skipped silently, so a misspelt name shows up as
    // a menu command that does nothing.
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      // The connection keeps `name` as a bare pointer and uses it when the command fires, long
      // after this function has returned. Pass string literals, not the buffer of a temporary
      // string.
      connect(a, &QAction::triggered, this, [handler = std::move(handler), name] { Guarded(name, handler); });
    }
  };
  hook("MenuEditSwitchcurrentandExtLut", [this] { MenuEditSwitchcurrentandExtLutClick(); });
  hook("CompileLUTandloaditasexternalLUT1andReset", [this] { CompileLUTandloaditasexternalLUT1andResetClick(true); });
  hook("CompileLUTloaditasexternalLUT1", [this] { CompileLUTandloaditasexternalLUT1andResetClick(false); });
  hook("MenuSelectpreviousExtLUT", [this] { StepExternalLutClick(TExtLutStep::Previous); });
  hook("MenuSelectNextExtLUT", [this] { StepExternalLutClick(TExtLutStep::Next); });
  // Last, because it writes to the label, the thumbnail, the switch, the selector and the menu
  // made above.
  UpdateExtLutName();
}

void TChromletMainForm::BuildExternalLutPopupMenu() {
  ExternalLutPopupMenu = new QMenu(this);
  ExternalLutPopupMenu->setObjectName(QStringLiteral("ExternalLutPopupMenu"));
  // Adds one guarded command. As with the Edit menu hooks, `name` is kept as a pointer and must be
  // a literal. It is also the object name: UpdateExtLutName finds DeleteExternalLUTPreset1 by it,
  // so renaming that one must be done in both places.
  auto item = [this](const char* name, const char* caption, std::function<void()> handler) {
    QAction* a = ExternalLutPopupMenu->addAction(QString::fromUtf8(_(caption)));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [handler = std::move(handler), name] { Guarded(name, handler); });
    return a;
  };
  item("ResetExternalLUT1", "Reset External LUT", [this] {
    // The wrapper is needed because ChangeExternalLut asks its operation whether the LUT changed,
    // and a reset counts as a change in every case.
    ChangeExternalLut("Reset External LUT", [](T3DLut& e) {
      ResetExternalLut(e);
      return true;
    });
  });
  item("ExtractcurvefromExtLUT2", "Extract RGB Curves from Ext. LUT", [this] { ExtractcurvefromExtLUT1Click(); });
  item("ExtractABgridfromExtLUT1", "Extract A/B grid from Ext. LUT", [this] { ExtractABgridfromExtLUT1Click(); });
  item("ExtractchannelmixerfromExtLUT1", "Extract channel mixer from Ext. LUT",
       [this] { ExtractchannelmixerfromExtLUT1Click(); });
  item("ExtractRGBCurvesABgridfromExtLUT1", "Extract RGB Curves + A/B grid from Ext. LUT",
       [this] { ExtractRGBCurvesABgridfromExtLUT1Click(); });
  ExternalLutPopupMenu->addSeparator();
  item("LoadExtLUTPresetloosingcurrentpresetsettings1", "Load Ext.LUT Preset (Discarding current preset tools)",
       [this] { LoadExtLUTPresetloosingcurrentpresetsettings1Click(); });
  item("DeleteExternalLUTPreset1", "Delete External LUT Preset", [this] { DeleteExternalLUTPreset1Click(); });
  ExternalLutPopupMenu->addSeparator();
  item("LUTStatistics1", "Show LUT Statistics...", [this] {
    // Reads the LUT without changing it, so it records no undo step and holds no calculator back.
    if (T3DLut* e = ExternalLutStep()) ShowMessage(ExternalLutStatisticsText(*e));
  });
  // The operation is passed as it is: when it returns false, ChangeExternalLut records nothing and
  // the image is not recalculated.
  item("ResizeLUTx2Cubic1", "Resize LUT x2 (Cubic)", [this] { ChangeExternalLut("Resize LUT x2 (Cubic)", ResizeExternalLutX2); });
  item("ResizeLUT21", "Resize LUT /2", [this] { ChangeExternalLut("Resize LUT /2", HalveExternalLut); });
  item("ProcessExtLUTbyitselfDoubleeffect2", "Process Ext. LUT by itself (Double effect)", [this] {
    ChangeExternalLut("Process Ext. LUT by itself (Double effect)", ProcessExternalLutByItself);
  });
  item("SmoothExtLUT1", "Smooth Ext. LUT...", [this] {
    // Does not go through ChangeExternalLut, so the label and the signal path are refreshed here.
    SmoothExtLutClick();
    UpdateExtLutName();
    DrawSignalPath();
  });
  QMenu* convert = ExternalLutPopupMenu->addMenu(QString::fromUtf8(_("Convert LUT color profile")));
  auto conversion = [this, convert](const char* name, const char* caption, TExtLutProfileTarget target) {
    QAction* a = convert->addAction(QString::fromUtf8(_(caption)));
    a->setObjectName(QString::fromLatin1(name));
    // `target` and `name` are captured by value because the connection outlives this call; the
    // same goes for the operation made inside it. The conversions share one undo name, whichever
    // target was chosen.
    connect(a, &QAction::triggered, this, [this, target, name] {
      Guarded(name, [this, target] {
        ChangeExternalLut("Convert Ext. LUT color profile",
                          [target](T3DLut& e) { return ConvertExternalLutProfile(e, target); });
      });
    });
  };
  conversion("ConvertLUTsRGBAdobeRGB", "sRGB to AdobeRGB", TExtLutProfileTarget::AdobeRGB);
  conversion("ConvertLUTsRGBMelissaRGB", "sRGB to MelissaRGB", TExtLutProfileTarget::MelissaRGB);
  conversion("ConvertLUTsRGBProphoto", "sRGB to ProPhoto", TExtLutProfileTarget::ProPhoto);
  item("ExtLUTCalculateReverseLUT", "Calculate Reverse LUT", [this] {
    // The call returns false when there is no LUT or the inversion did not finish, and then the
    // label is still right. On success it redraws the image and records its step, but leaves the
    // label to this line.
    if (ExtLUTCalculateReverseLUTClick()) UpdateExtLutName();
  });
  ExternalLutPopupMenu->addSeparator();
  QMenu* recent = ExternalLutPopupMenu->addMenu(QString::fromUtf8(_("Recent 3DLUTs")));
  recent->setObjectName(QStringLiteral("ExtLutMenuRecentLuts"));
  // The list reports the chosen file through this callback, so it is set once here and serves the
  // entries of each later rebuild of the submenu.
  RecentLuts.OnOpenFile = [this](const std::u16string& name) { LoadRecentExtLut(name); };
  // The list comes from the settings after the menus are made: built when shown.
  connect(recent, &QMenu::aboutToShow, this, [this, recent] { UpdateMenu(RecentLuts, recent); });
}

// LoadExternalLut refreshes the label after a success; the call here covers a failed load as well.
void TChromletMainForm::LoadRecentExtLut(const std::u16string& fileName) {
  LoadExternalLut(fileName);
  UpdateExtLutName();
}

void TChromletMainForm::RememberExtLutFile(const std::u16string& fileName) {
  RecentLuts.Add(fileName);
  // Stored at once: a program that is killed keeps the list.
  RecentLuts.SaveToRegistry(kRecentListsKey, kRecentListNames[3]);
  // The submenu is found by its object name. Before the panel exists there is none, and the list
  // is then built when the submenu is first shown.
  if (auto* recent = findChild<QMenu*>(QStringLiteral("ExtLutMenuRecentLuts"))) UpdateMenu(RecentLuts, recent);
}

// ---------------------------------------------------------------------------------------------
// The name label and the thumbnail

T3DLut* TChromletMainForm::PresetExternalLut() {
  // The pointer goes into the current preset and lasts no longer than that preset's step. After
  // NewPreset or LoadPresetFromStream it has to be fetched again, as the swap and the decomposing
  // below do.
  return State.Preset && State.Preset->ExternalLUT ? &State.Preset->ExternalLUT->ExternalLUT : nullptr;
}

// Brings the panel in line with the preset: thumbnail, caption, tooltip, delete command, switch
// and selector. It writes no preset value and records nothing, so it can be called after any
// change, and more than once.
void TChromletMainForm::UpdateExtLutName() {
  if (UtilityLutNameLabelBox == nullptr || ExternalLutImage == nullptr) return;
  TImage32 thumbnail{};
  // The picture's memory is released when the method leaves, by whichever way it does.
  const TDisposeAtEnd dispose(thumbnail);
  DrawThumbnailBackground(thumbnail, ExtLutThumbnailMode);
  const T3DLut* lut = ExternalLutStep();
  QString caption = QString::fromUtf8(_(kNoExtLutCaption)), hint = caption;
  if (lut != nullptr) {
    // The background is graded in place, source and target being the same picture, so the
    // thumbnail shows what the LUT does to known colours. With an empty LUT, or one of a single
    // level, the plain background stays.
    if (!IsLutEmpty(lut) && lut->NumLevelsRH > 1) lut->ProcessImage(thumbnail, thumbnail, false);
    if (!lut->Name.empty() && !IsLutEmpty(lut)) {
      // The suffix is measured first by asking for the caption of an empty name, and the path gets
      // what is left. With the label's 418 pixels and a suffix of 60 that is 418 - 60 - 4 = 354. A
      // suffix of 400 would leave 14, so the floor of 40 applies.
      const std::string suffix = ExtLutCaption(lut, "");
      const QFontMetrics metrics(UtilityLutNameLabelBox->font());
      const int room = UtilityLutNameLabelBox->width() - metrics.horizontalAdvance(QString::fromStdString(suffix)) - 4;
      const std::u16string shortened = ShortenPathToWidth(lut->Name, metrics, std::max(room, 40));
      caption = QString::fromStdString(ExtLutCaption(lut, WideToUTF8(shortened)));
      // The tooltip keeps the full name, since the caption may have lost part of it.
      hint = QString::fromStdU16String(lut->Name);
    }
  }
  UtilityLutNameLabelBox->setText(caption);
  UtilityLutNameLabelBox->setToolTip(hint);
  if (ExternalLutPopupMenu != nullptr)
    if (QAction* a = ExternalLutPopupMenu->findChild<QAction*>(QStringLiteral("DeleteExternalLUTPreset1")))
      a->setVisible(ExtLutHasPreset(PresetExternalLut()));
  // Set once more after the LUT has been over the picture, whatever it left in the alpha bytes.
  for (int32_t i = 0; i < thumbnail.Size; ++i) thumbnail.Data[i].A = 255;
  // Blue comes first here too, in keeping with the byte order of the thumbnail's pixels.
  QImage bitmap(75, 75, QImage::Format_BGR888);
  Image32CopyTo(thumbnail, bitmap);
  ExternalLutImage->setPixmap(QPixmap::fromImage(bitmap));
  ExternalLutImage->update();
  // The switch and the selector follow the preset (a load or an undo changed them).
  if (State.Preset && State.Preset->ExternalLUT && ExternalLUTGlyphSwitch)
    ExternalLUTGlyphSwitch->SetStateSilent(State.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean());
  // Set silently: the ordinary way would run the selector's OnChange, which records an undo step
  // and would answer an undo with a new step.
  if (State.Preset && State.Preset->ExternalLUTPosition && UtilityLUTModeComboBox)
    UtilityLUTModeComboBox->SetSelectorPositionSilent(State.Preset->ExternalLUTPosition->Value());
}

void TChromletMainForm::ExternalLutImageClick() {
  // Alternates between 0 and 1, the two backgrounds of DrawThumbnailBackground. It is a matter of
  // display, so there is no undo step and no new calculation of the image.
  ExtLutThumbnailMode = (ExtLutThumbnailMode + 1) % 2;
  UpdateExtLutName();
}

void TChromletMainForm::CopyExtLUTName1Click() {
  // Copies the LUT's full name, not the shortened caption on the label.
  if (const T3DLut* e = PresetExternalLut()) QApplication::clipboard()->setText(QString::fromStdU16String(e->Name));
}

// ---------------------------------------------------------------------------------------------
// The panel's handlers

void TChromletMainForm::SetExternalLutSwitch(bool on) {
  if (!State.Preset || !State.Preset->ExternalLUT) return;
  // Preset and control change together under the lock, which marks this as the program's doing and
  // not a click. Invalidating, redrawing and the undo step are left to the caller, so that several
  // such changes can make one step.
  const TUpdateLockGuard lock(State.UpdateLock);
  State.Preset->ExternalLUT->ExtLUTSwitch->SetValue(on ? 1 : 0);
  if (ExternalLUTGlyphSwitch) ExternalLUTGlyphSwitch->SetStateSilent(on);
}

// Takes the selector's index, 0 to 5, without checking it. Like SetExternalLutSwitch it updates
// the preset and the control together and leaves redrawing and undo to the caller.
void TChromletMainForm::SetExternalLutPosition(int32_t item) {
  if (!State.Preset || !State.Preset->ExternalLUTPosition) return;
  const TUpdateLockGuard lock(State.UpdateLock);
  State.Preset->ExternalLUTPosition->SetValue(item);
  if (UtilityLUTModeComboBox) UtilityLUTModeComboBox->SetSelectorPositionSilent(item);
  // The position decides where the step sits in the chain, so the chain is rebuilt, and the
  // calculator must not walk through it meanwhile.
  State.BeginStructureChange();
  State.Preset->UpdateChain();
  State.EndStructureChange();
}

void TChromletMainForm::LoadUtilityLutButtonClick() {
  const std::u16string filter = U(
      "All LUT types (*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp)|*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;"
      "*.dcp|3DL files (*.3dl)|*.3dl|Cube files (*.cube)|*.cube|Abstract and Input ICC profiles (*.icc; *.icm)|*.icc;"
      "*.icm|HALD images (*.png;*.tif;*.tiff)|*.png;*.tif;*.tiff|*.*|*.*");
  // Starts in the folder of the last LUT. A cancelled dialog gives an empty name, and then nothing
  // is loaded.
  const std::u16string chosen = NewOpenFileDialog(this, filter, ExtractFilePathW(LastExtLutFileName));
  if (!chosen.empty()) LoadUtilityLutFile(chosen);
  State.UpdateImage(true, false);
}

bool TChromletMainForm::LoadUtilityLutFile(const std::u16string& fileName) {
  // The switch goes on only with the LUT the file held: a refused file changes nothing.
  if (!ReadExternalLutFile(fileName)) return false;
  // From here on the file is known to be good: a refused one gets neither a place in the recent
  // list nor an undo step.
  RememberExtLutFile(fileName);
  SetExternalLutSwitch(true);
  UpdateExtLutName();
  // Recorded after both the LUT and its switch are in place, so one undo step covers the two. The
  // text holds the file's name without its folder.
  RecordUndoStep(_("Load External LUT from ") + WideToUTF8(ExtractFileNameW(fileName)));
  return true;
}

void TChromletMainForm::UtilityLUTModeComboBoxChange() {
  ImageChanged();
  SetExternalLutPosition(UtilityLUTModeComboBox ? UtilityLUTModeComboBox->SelectorPosition() : 0);
  InvalidateStages(0);
  // SetExternalLutPosition has already released its own lock, so a count above zero means that an
  // outer operation is setting the selector. The position is then stored and the stages
  // invalidated, but drawing and undo are left to that operation.
  if (State.UpdateLock.load() == 0) {
    PageControl1Change(nullptr);
    UpdateExtLutName();
    DrawSignalPath();
    State.UpdateImage(true, false);
    RecordUndoStep(_("Switch External LUT Mode"));
  }
}

// Runs for each change while the bar is dragged, so it does just what the picture needs and
// records no undo step.
void TChromletMainForm::ExtLutBlendScrollBarChange() {
  if (State.Preset && State.Preset->Chain && State.Preset->ExternalLUT) {
    // The calculator may be using the chain's cached results, so the step's cache is dropped under
    // the document lock. The lock ends before the image is updated.
    const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
    State.Preset->Chain->ResetCache(State.Preset->ExternalLUT);
  }
  InvalidateStages(ControlTag("ExtLutBlendScrollBar"));
  State.UpdateImage(true, false);
}

void TChromletMainForm::ExternalLUTGlyphSwitchClick() {
  // Read as it stands at the click, to choose the undo text. The stages are invalidated by the
  // switch's OnChange, not here.
  const bool on = ExternalLUTGlyphSwitch != nullptr && ExternalLUTGlyphSwitch->State();
  RecordUndoStep(on ? _("Switch Ext. LUT On") : _("Switch Ext. LUT Off"));
  DrawSignalPath();
  State.UpdateImage(true, false);
}

void TChromletMainForm::StepExternalLutClick(TExtLutStep step) {
  std::string message;
  const std::u16string found = StepExtLutFile(LastExtLutFileName, step, message);
  if (found.empty()) {
    // An empty result with a message is told to the user; without one the click ends silently.
    // Either way the current LUT and the remembered file stay.
    if (!message.empty()) ShowNotification(_(message.c_str()));
    return;
  }
  // Set before loading, and whether or not the load succeeds. The next click then goes on from
  // this file instead of running into the same unreadable one again.
  LastExtLutFileName = found;
  LoadExternalLut(found);
  UpdateExtLutName();
}

// ---------------------------------------------------------------------------------------------
// Operations on the preset's External LUT

bool TChromletMainForm::ChangeExternalLut(const std::string& undoName, const std::function<bool(T3DLut&)>& operation) {
  // The common frame for the menu's operations on the LUT. The operation works in place and
  // returns whether it changed anything; label, signal path, undo step and image follow just when
  // it did.
  T3DLut* e = PresetExternalLut();
  if (e == nullptr) return false;
  // The calculator reads the step's LUT: it waits while the operation replaces it.
  State.BeginStructureChange();
  bool changed = false;
  // An exception is caught here, not left to Guarded, so that EndStructureChange is still reached.
  // Otherwise the calculator would be kept waiting after the message. It counts as no change.
  try {
    changed = operation(*e);
  } catch (const std::exception&) {
    changed = false;
  }
  State.EndStructureChange();
  if (!changed) return false;
  Distributions.ExtLutDirty = true;
  InvalidateStages(0);
  RecordUndoStep(_(undoName.c_str()));
  UpdateExtLutName();
  DrawSignalPath();
  State.UpdateImage(true, false);
  return true;
}

// Bakes the current grade into the preset's External LUT. With `reset` the tools then start from a
// new preset, and the LUT carries the look alone; without it they keep their settings and work on
// top of it.
void TChromletMainForm::CompileLUTandloaditasexternalLUT1andResetClick(bool reset) {
  if (!State.Preset || !State.Preset->ExternalLUT) return;
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    // Compiled before anything is changed: NewPreset would throw away the grade that is being
    // baked, and a failed compile returns here with the preset as it was.
    std::unique_ptr<T3DLUTWithStatistics> compiled = CompileLut(LutSizeForSaving(), true, false);
    if (!compiled) return;
    if (reset) NewPreset(false);
    SetExternalLutPosition(0);
    SetExternalLutSwitch(true);
    // Fetched after NewPreset, since a pointer taken earlier would belong to the preset that it
    // replaced.
    T3DLut* e = PresetExternalLut();
    if (e == nullptr) return;
    State.BeginStructureChange();
    e->CopyFrom(compiled.get());
    // The stream is rebuilt from its whole text, so the LUT owns a stream of its own that starts
    // at the beginning.
    if (compiled->PresetStream) e->PresetStream = std::make_unique<std::stringstream>(compiled->PresetStream->str());
    e->Name = U(kCompiledExtLutName);
    State.EndStructureChange();
  }
  UpdateExtLutName();
  DrawSignalPath();
  RecordUndoStep(_("Compile 3DLUT to external LUT"));
  InvalidateStages(0);
  State.UpdateImage(true, false);
  PageControl1Change(nullptr);
}

// Exchanges the two halves of the look: the grade is compiled to a LUT, the preset embedded in the
// External LUT becomes the grade, and the compiled LUT takes the External LUT's place. The
// compiled LUT can bring its own preset along, which is what lets a second swap go back.
void TChromletMainForm::MenuEditSwitchcurrentandExtLutClick() {
  TChromletPreset* preset = State.Preset.get();
  T3DLut* e = PresetExternalLut();
  if (preset == nullptr || e == nullptr) return;
  // A LUT with fewer than 3 levels is taken as none, and the swap goes on with a new preset as the
  // other half. A real LUT without a preset is refused, because its colours can not be turned back
  // into tool settings here.
  if (!ExtLutHasPreset(e) && e->NumLevelsRH >= 3) {
    ShowMessage(_("Can not swap current and Ext. LUT: external LUT doesnt't contain preset"));
    return;
  }
  const int32_t size = LutSizeForSaving();
  // The position is read now because loading the other preset below replaces it.
  const int32_t pos = preset->ExternalLUTPosition ? preset->ExternalLUTPosition->Value() : 0;
  bool maskAlt = false;
  std::unique_ptr<T3DLUTWithStatistics> compiled;
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    maskAlt = pos == 5 && preset->Mask != nullptr && preset->Mask->Enabled->GetBoolean();
    // At the input or the output the LUT would simply be baked into the compiled grade, and its
    // look would come back twice: as a preset and inside the new LUT.
    if (pos == 0 || pos == 3) SetExternalLutSwitch(false);
    // The mask goes off before the compile and back on, inverted, once the halves have changed
    // places.
    if (maskAlt) preset->Mask->Enabled->SetValue(0);
    // The master section belongs to neither half. Its switch is remembered, turned off for the
    // compile, and set on whatever preset is current afterwards.
    const bool master = preset->Master != nullptr && preset->Master->MasterSwitch->GetBoolean();
    if (preset->Master) preset->Master->MasterSwitch->SetValue(0);
    // The grade without the External LUT and the master section.
    compiled = CompileLut(size, false, false);
    std::unique_ptr<std::stringstream> embedded;
    // Copied out while `e` is still valid: loading the preset replaces the step that owns the
    // stream.
    if (ExtLutHasPreset(e)) embedded = std::make_unique<std::stringstream>(e->PresetStream->str());
    if (embedded) {
      LoadPresetFromStream(*embedded, u"Embedded preset", maskAlt);
      if (maskAlt) SetExternalLutPosition(5);
    } else {
      NewPreset(true);
    }
    // NewPreset and LoadPresetFromStream may have replaced the preset, so the old pointer is not
    // used past this line.
    preset = State.Preset.get();
    SetExternalLutSwitch(true);
    if (maskAlt && preset && preset->Mask) {
      // With the LUT as the masked alternative, the mask decides which half works where. The
      // halves have changed places, so the mask is turned round to keep each look on its own area.
      preset->Mask->Invert->SetValue(preset->Mask->Invert->GetBoolean() ? 0 : 1);
      SetExternalLutPosition(5);
      preset->Mask->Enabled->SetValue(1);
    }
    if (preset && preset->Master) preset->Master->MasterSwitch->SetValue(master ? 1 : 0);
    e = PresetExternalLut();
    if (compiled && e != nullptr) {
      State.BeginStructureChange();
      e->CopyFrom(compiled.get());
      // Cleared first, so that a compiled LUT without a preset does not keep the old one, which is
      // now the current grade.
      e->PresetStream.reset();
      if (compiled->PresetStream) e->PresetStream = std::make_unique<std::stringstream>(compiled->PresetStream->str());
      e->Name = U(kCompiledExtLutName);
      State.EndStructureChange();
    }
    const bool extOn = preset && preset->ExternalLUT && preset->ExternalLUT->ExtLUTSwitch->GetBoolean();
    // Changes the mask destination just when it stands at 0; a destination chosen otherwise is
    // kept.
    auto maskDestination = [&] {
      if (preset && preset->MaskDestination && preset->MaskDestination->Value() == 0) preset->MaskDestination->SetValue(6);
    };
    // The order of the two looks must survive. At Input (0) the LUT came before the grade; now its
    // preset is the grade, so the compiled LUT must come after it, at Output (3). From Output it
    // goes to Input for the same reason.
    if (pos == 0) {
      SetExternalLutPosition(3);
      maskDestination();
    } else if (pos == 3 || !extOn) {
      SetExternalLutPosition(0);
      maskDestination();
      SetExternalLutSwitch(true);
    }
  }
  UpdateExtLutName();
  DrawSignalPath();
  InvalidateStages(0);
  // Each tool may have new values now, so the distributions are all marked for redrawing, not just
  // the External LUT's.
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty =
      Distributions.Curves2DDirty = Distributions.MaskDirty = Distributions.ExtLutDirty = true;
  RecordUndoStep(_("Swap current and external LUT"));
  State.UpdateImage(true, false);
}

void TChromletMainForm::LoadExtLUTPresetloosingcurrentpresetsettings1Click() {
  T3DLut* e = PresetExternalLut();
  if (e == nullptr) return;
  // A LUT below 3 levels is as good as none, and the command does nothing. For a real LUT without
  // a preset the user is told why.
  if (!ExtLutHasPreset(e)) {
    if (e->NumLevelsRH >= 3) ShowMessage(_("Can not load preset from Ext. LUT: external LUT doesn't contain preset"));
    return;
  }
  // Loads from a copy because the preset being loaded replaces the current one, and with it the
  // LUT that owns the original stream.
  std::stringstream copy(e->PresetStream->str());
  LoadPresetFromStream(copy, u"Embedded preset", false);
  RecordUndoStep(_("Load Ext.LUT Preset"));
  UpdateExtLutName();
}

void TChromletMainForm::DeleteExternalLUTPreset1Click() {
  T3DLut* e = PresetExternalLut();
  if (e == nullptr) return;
  // Drops the stored settings and leaves the LUT's nodes alone. The picture can not change, so no
  // stage is invalidated and no image update is asked for.
  e->PresetStream.reset();
  UpdateExtLutName();
  DrawSignalPath();
  RecordUndoStep(_("Delete External LUT Preset"));
}

// Moves part of the LUT's look into the RGB curves, then takes that part out of the LUT so that
// both together give the old result. Returns true when the LUT was rewritten; the caller does the
// redrawing and the undo step.
bool TChromletMainForm::ExtractCurvesFromExternalLut(bool byLuma) {
  TChromletPreset* preset = State.Preset.get();
  T3DLut* e = PresetExternalLut();
  if (preset == nullptr || e == nullptr || preset->Curves == nullptr) return false;
  if (IsLutEmpty(e)) {
    ShowMessage(_("Can't extract RGB curves from 3DLUT because it's empty."));
    return false;
  }
  TRGBCurvesAdjustments& curves = *preset->Curves;
  ExtractCurvesFromLUT(*e, *curves.Red->Curve, *curves.Green->Curve, *curves.Blue->Curve, byLuma);
  // The dots were written directly, so each curve is recalculated before it is read, and its
  // listener, where there is one, is told afterwards.
  for (TControlledParameterCurve* c : {curves.Red, curves.Green, curves.Blue}) {
    c->Curve->Recalc();
    if (c->Curve->OnChange) c->Curve->OnChange(c->Curve->Editor);
  }
  const int32_t pos = preset->ExternalLUTPosition ? preset->ExternalLUTPosition->Value() : 0;
  if (pos != 0 && pos != 2 && pos != 3) {
    ShowMessage(_("Before extracting curves from 3DLUT please set 3DLUT position to Input or Output. This will affect "
                  "the method of curves compensation."));
    return false;
  }
  State.BeginStructureChange();
  // The LUT is rewritten node by node from its old content, so the old content is kept in a copy
  // to read from.
  T3DLut copy;
  copy.CopyFrom(e);
  // At Output the curves C run before the LUT, so L = C then L', and C is taken off the LUT's
  // input. At Input or Middle they run after it, so L = L' then C, and C is taken off its output.
  if (pos == 3)
    ProcessLUTRemoveCurveOnInput(copy, *e, *curves.Red->Curve, *curves.Green->Curve, *curves.Blue->Curve);
  else
    ProcessLUTRemoveCurveOnOutput(copy, *e, *curves.Red->Curve, *curves.Green->Curve, *curves.Blue->Curve);
  MarkExternalLutChanged(*e);
  State.EndStructureChange();
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    curves.SetEnabled(true);
    if (preset->TabSwitches != nullptr) preset->TabSwitches->SetSwitch(4, true);
    SetPageSwitch(4, true);
  }
  return true;
}

// Fits a matrix to the LUT, gives it to the channel mixer, and takes its effect out of the LUT by
// applying the inverse mix. The mixer itself serves to bake that inverse, so it holds the inverse
// matrix for a while and gets the fitted one back at the end.
void TChromletMainForm::ExtractchannelmixerfromExtLUT1Click() {
  TChromletPreset* preset = State.Preset.get();
  T3DLut* e = PresetExternalLut();
  TChannelMixerAdjustments* mixer = CurrentChannelMixer();
  if (preset == nullptr || e == nullptr || mixer == nullptr) return;
  if (IsLutEmpty(e)) {
    ShowMessage(_("Can not extract channel mixer matrix: External LUT is empty."));
    return;
  }
  try {
    const TCalcRequest inputs = BakeInputs();
    const bool autoGamma = ChannelMixerAutoGammaGlyphSwitch != nullptr && ChannelMixerAutoGammaGlyphSwitch->State();
    // The scroll bar counts in hundredths: 220 stands for an exponent of 2.2. Without the control
    // the exponent is 1.
    const float exponent =
        ChannelMixerGammaGlyphScrollBar != nullptr ? static_cast<float>(ChannelMixerGammaGlyphScrollBar->GetValue()) / 100.0f : 1.0f;
    TColorMatrix fitted;
    e->FitColorMatrix(autoGamma ? inputs.ImageGammaKind : uint8_t(14), fitted, exponent);
    RelayoutHeld([&] { mixer->SetMatrix(fitted); });
    ChannelMixerDisplacementGridBoxChange(ChannelMixerDisplacementGridBox);
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      // What the matrix explains comes out of the LUT: the inverse mix, applied to it.
      ChannelMixerInverseButtonClick();
      mixer->Darken->SetValue(0.5f);
      mixer->Lighten->SetValue(0.5f);
      mixer->SaturationLimit->SetValue(10.0f);
      mixer->ClipProtect->SetValue(0);
      TColorModelPreferences prefs = e->ColorModelPreferences;
      prefs.GammaKind = inputs.ImageGammaKind;
      if (const TColorModelRecord* record = ColorModelRecordOf(static_cast<uint8_t>(preset->ColorModelParameter->Value()))) {
        prefs.ToModel = record->RGBToModel;
        prefs.FromModel = record->ModelToRGB;
      }
      // Starts from a default LUT of the External LUT's size and runs it through the mixer, which
      // holds the inverse matrix at this point. The result is the inverse mix as a LUT that can be
      // joined with the other.
      T3DLut inverse;
      inverse.SetSize(e->NumLevels);
      inverse.SetDefault();
      inverse.ColorModelPreferences = prefs;
      {
        const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
        mixer->Process(&inverse, &inverse, prefs);
      }
      // An inverse matrix easily leads outside 0..1, and these values may serve as positions to
      // look up in the other LUT.
      inverse.Clamp01();
      State.BeginStructureChange();
      // The result is written into `*e`, so its old content has to be read from a copy.
      T3DLut before;
      before.CopyFrom(e);
      // Before the LUT where it sits after the input, else after it.
      const int32_t pos = preset->ExternalLUTPosition ? preset->ExternalLUTPosition->Value() : 0;
      // For example, at Output (3) the mixer M runs first, so the new LUT is the inverse of M
      // followed by the old LUT. At Input (0) or After WB (1) the mixer runs later, so the inverse
      // is applied to the old LUT's result.
      if (pos > 1) inverse.ProcessLutByLutCubic(*e, before, 1.0f);
      else before.ProcessLutByLutCubic(*e, inverse, 1.0f);
      MarkExternalLutChanged(*e);
      State.EndStructureChange();
      UpdateExtLutName();
      DrawSignalPath();
      // The mixer still holds the inverse used for the baking. Without this line the grade would
      // apply the inverse and not the fitted matrix.
      RelayoutHeld([&] { mixer->SetMatrix(fitted); });
      if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
    }
    InvalidateStages(0);
    RecordUndoStep(_("Extract channel mixer matrix from External LUT"));
    State.UpdateImage(true, false);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractchannelmixerfromExtLUT1Click");
  }
}

// Fits the preset's A/B grids to the External LUT and switches the LUT off, as the grids now give
// its look. Returns the remaining difference as the optimizer reports it, or -1 when there is no
// LUT or grid to work with.
float TChromletMainForm::ExtractABgridfromExtLUT1Click() {
  T3DLut* e = PresetExternalLut();
  if (e == nullptr || !State.Preset || State.Preset->ABGrid == nullptr) return -1;
  if (IsLutEmpty(e)) return -1;
  float delta = -1;
  try {
    // The fit reads the LUT while the grade changes around it: a copy, every node counted.
    T3DLut target;
    target.CopyFrom(e);
    target.ResetWeights();
    // Shift asks for the search over candidates, which takes longer and therefore shows the
    // progress dialog. Without it the grids are fitted with no dialog.
    const bool search = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    TFormABApproximationHost host(*this);
    TProgressCancelDialog* dialog = search ? Forms.ProgressCancel : nullptr;
    if (dialog != nullptr) {
      dialog->StartProgress(u"Optimize A/B approximation...");
      host.progress_ = dialog->ProgressCallback();
    }
    delta = OptimizeABApproximation(target, search, State.Preset->ABGrid->Double->GetBoolean(), host);
    if (dialog != nullptr) dialog->hide();
    SetPageSwitch(2, true);
    SetExternalLutSwitch(false);
    InvalidateStages(0);
    // The decomposing below calls this method with the update lock held and records a step of its
    // own for the whole operation. The test keeps a second step from appearing inside it.
    if (State.UpdateLock.load() == 0 && delta >= 0) RecordUndoStep(_("Extract A/B grid from Ext. LUT"));
    UpdateExtLutName();
    DrawSignalPath();
    State.UpdateImage(true, false);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractABgridFromExtLUTClick");
  }
  return delta;
}

// Splits the LUT L into curves K followed by a residual C. The curves are extracted within a new,
// temporary preset, the user's grade is then brought back, C is fitted into its A/B grids, and K
// becomes the External LUT at the input.
void TChromletMainForm::ExtractRGBCurvesABgridfromExtLUT1Click() {
  T3DLut* e = PresetExternalLut();
  if (e == nullptr) return;
  if (IsLutEmpty(e)) {
    ShowMessage(_("Can't decompose 3DLUT because it's empty."));
    return;
  }
  try {
    // The residual C: the LUT with its grey-axis curves taken off its input.
    T3DLut residual;
    residual.CopyFrom(e);
    std::stringstream kept;
    // The grade is saved before NewPreset clears it. The LUT was copied just above for the same
    // reason: the step it came from does not outlast that call.
    WritePresetToStream(kept, false);
    NewPreset(false);
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Curves == nullptr) return;
    TRGBCurvesAdjustments& curves = *preset->Curves;
    ExtractCurvesFromLUT(residual, *curves.Red->Curve, *curves.Green->Curve, *curves.Blue->Curve, false);
    for (TControlledParameterCurve* c : {curves.Red, curves.Green, curves.Blue}) {
      c->Curve->Recalc();
      if (c->Curve->OnChange) c->Curve->OnChange(c->Curve->Editor);
    }
    // Taken off the input because K will run first: L = K then C, so C is L with the inverse
    // curves in front of it.
    ProcessLUTRemoveCurveOnInput(residual, residual, *curves.Red->Curve, *curves.Green->Curve, *curves.Blue->Curve);
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      curves.SetEnabled(true);
      if (preset->TabSwitches != nullptr) preset->TabSwitches->SetSwitch(4, true);
      SetPageSwitch(4, true);
    }
    InvalidateStages(0);
    State.InvalidateStages(0);
    // The curves alone as a LUT (K) of the External LUT's size.
    T3DLut curvesLut;
    curvesLut.SetSize(residual.NumLevelsRH);
    curvesLut.SetDefault();
    {
      const int32_t n = curvesLut.NumLevelsRH * curvesLut.NumLevelsGS * curvesLut.NumLevelsBL;
      TEnvelopeDots* channel[3] = {curves.Red->Curve.get(), curves.Green->Curve.get(), curves.Blue->Curve.get()};
      float* planes[3] = {curvesLut.PlaneR, curvesLut.PlaneG, curvesLut.PlaneB};
      // The default LUT's nodes run from 0 to 1 and the curves have their own scales. A node at
      // 0.5 asks the curve at half of kMaxX, and the answer is divided by kMaxY to come back to
      // 0..1.
      constexpr float in = float(TEnvelopeDots::kMaxX), out = float(TEnvelopeDots::kMaxY);
      for (int32_t k = 0; k < 3; ++k)
        for (int32_t i = 0; i < n; ++i)
          planes[k][i] = std::clamp(channel[k]->GetValueS(planes[k][i] * in) / out, 0.0f, 1.0f);
    }
    curvesLut.Name = U(_("Curves from Ext. LUT"));
    // The grade from before, the residual fitted into its A/B grids, then the curves LUT back.
    kept.seekg(0);
    // Replaces the temporary preset, and `curves` with it. That is why the curves had to be baked
    // into curvesLut before this line; neither `preset` nor `curves` may be used after it.
    LoadPresetFromStream(kept, u"TmpPreset", false);
    // Put into the External LUT for a moment, because that is where ExtractABgridfromExtLUT1Click
    // takes its target from.
    if (T3DLut* r = PresetExternalLut()) {
      State.BeginStructureChange();
      r->CopyFrom(&residual);
      State.EndStructureChange();
    }
    {
      // Keeps the fit from recording an undo step of its own. Shift held during this command still
      // turns on the longer search there.
      const TUpdateLockGuard lock(State.UpdateLock);
      ExtractABgridfromExtLUT1Click();
    }
    if (T3DLut* r = PresetExternalLut()) {
      State.BeginStructureChange();
      // The residual has done its work and lives in the grids now, so the curves LUT may take its
      // place.
      r->CopyFrom(&curvesLut);
      r->Name = curvesLut.Name;
      State.EndStructureChange();
    }
    // Input, so that the curves run before the grids, which is the order in which the LUT was
    // split. The switch must be set again on the next line because the A/B fit has turned it off.
    SetExternalLutPosition(0);
    SetExternalLutSwitch(true);
    RecordUndoStep(_("Extract RGB Curves and A/B grid from Ext. LUT"));
    UpdateExtLutName();
    DrawSignalPath();
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractRGBCurvesABgridfromExtLUT1Click");
  }
}

void TChromletMainForm::ExtractcurvefromExtLUT1Click() {
  // Shift chooses the extraction by luma. The decomposing above does not offer this choice and
  // passes false.
  const bool shift = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
  if (!ExtractCurvesFromExternalLut(shift)) return;
  // Reached just when the LUT was rewritten; the refusals have shown their own message, and no
  // undo step is recorded for them.
  InvalidateStages(0);
  PageControl1Change(nullptr);
  UpdateExtLutName();
  DrawSignalPath();
  RecordUndoStep(_("Extract RGB curves from Ext. LUT"));
  State.UpdateImage(true, false);
}

}  // namespace chromlet
