// The View menu's handlers: what the image view shows (result, Before, reference, mask
// preview, comparisons, a single channel, clip warnings, false colours), its zooms, the
// Before picture, and the colour picker's readout that follows the cursor. Main thread only.
#include "mainwindow/gui/ChromletMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

#include "colour/RGBLabXYZ.h"
#include "colour/gui/ImagesCMS_Qt.h"
#include "components/Images_ViewChannels.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "core/DebugLog.h"
#include "core/Images.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "colour/LibColorSpaces.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_Masks.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_Distributions.h"
#include "mainwindow/ChromletMain_Mask.h"
#include "mainwindow/ChromletMain_View.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletAnalyzerWindow.h"

namespace chromlet {

namespace {

void Debug(const std::string& text) {
  if (DebugMode) DebugLogAdd(text, 0);
}

// The colour through a cached stage, in the picture's gamma whatever space the stage ends in
// (a stage after log decoding or a linear mix ends in linear RGB).
uint32_t StageColor(const T3DLut& lut, uint32_t colour) {
  // A stage that isn't built, or has fewer than the two levels interpolation needs, passes the
  // colour through unchanged.
  if (!lut.Valid || lut.NumLevelsRH < 2 || lut.PlaneR == nullptr) return colour;
  const uint32_t out = lut.ColorSpace == lcsProfileRGB ? lut.ProcessColorBGRA32Unchecked(colour)
                                                       : lut.ProcessColorBGRA32InGammaProfile(colour);
  // Only the colour comes from the LUT; the top byte is kept from the input. An input of
  // 0x80112233 with a LUT result of 0xFFAABBCC returns 0x80AABBCC.
  return (out & 0x00FFFFFFu) | (colour & 0xFF000000u);
}

QString Q8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The two factors multiply to almost exactly 1, so one step in and one step out return to
// practically the same zoom. Change them as a pair.
constexpr float kZoomIn = 1.33333f;
constexpr float kZoomOut = 0.750001847743988f;

// The "Show separate channels" items and their Tags.
struct TChannelItem {
  const char* Name;
  int32_t Tag;
};
// Name finds the menu action and, with "Copy" appended, its twin in the popup menu. The Tags must
// stay distinct, because the item whose Tag matches is the one that gets checked.
constexpr TChannelItem kChannelItems[] = {
    {"Showclipwarnings2", 1},    {"SingleChannelRGB", 2},        {"SingleChannelRed", 3},
    {"SingleChannelGreen", 4},   {"SingleChannelBlue", 5},       {"SingleChannelAlpha", 6},
    {"SingleChannelGrayscale", 7}, {"SingleChannelBlacksWhites", 8}, {"SingleChannelFalseColors", 9},
    {"SingleChannelCMYKBlack", 10},
};

// An action that doesn't exist reads as unchecked, so callers need no null test.
bool Checked(const TChromletMainForm& form, const char* name) {
  const QAction* a = form.Action(name);
  return a != nullptr && a->isChecked();
}

// setChecked doesn't emit triggered, so handlers can correct their own and other items here
// without starting those items' handlers.
void SetChecked(const TChromletMainForm& form, const char* name, bool on) {
  if (QAction* a = form.Action(name)) a->setChecked(on);
}

// Hands a widget's mouse presses to a function of the window.
class TPressFilter : public QObject {
 public:
  TPressFilter(QObject* parent, std::function<void(Qt::MouseButton)> onPress)
      : QObject(parent), onPress_(std::move(onPress)) {}

 protected:
  // The press is reported and then passed on, so the widget still does its own work with it. The
  // parent given to the constructor owns the filter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) onPress_(static_cast<QMouseEvent*>(event)->button());
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(Qt::MouseButton)> onPress_;
};

// One-letter shortcuts must not act behind a dialog.
bool ModalWindowShowing() { return QApplication::activeModalWidget() != nullptr; }

}  // namespace

// Enables the View actions and connects them, then builds the popup menu and the bottom panel's
// controls. To be run once, since another run would double the connections and create the widgets
// again.
void TChromletMainForm::SetupViewCommands() {
  auto hook = [this](const char* name, auto handler) {
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      connect(a, &QAction::triggered, this, handler);
    }
  };
  // The zoom handlers capture this pointer by value, so the image view has to exist before this
  // call and stay the same object afterwards.
  TImageWithZoom* view = ImageWithZoom1;
  hook("MenuImageZoomfull1", [view] { if (view) view->ZoomToFit(); });
  hook("MenuImageZoom111", [view] { if (view) view->ZoomActualSize(); });
  hook("MenuImageZoom1", [view] { if (view) view->ZoomAt(-1, -1, kZoomIn); });
  hook("MenuImageZoomout1", [view] { if (view) view->ZoomAt(-1, -1, kZoomOut); });
  hook("Zoomreferencein1", [view] { if (view) view->ZoomReferenceAt(-1, -1, kZoomIn); });
  hook("Zoomreferenceout1", [view] { if (view) view->ZoomReferenceAt(-1, -1, kZoomOut); });
  hook("Zoomreferencefull1", [view] { if (view) view->ZoomReferenceToFit(); });
  hook("Switchpickerformat1", [this] {
    if (PickerColorWatch != nullptr) PickerColorWatch->NextReadoutMode();
  });
  // Qt flips a checkable action before it emits triggered, so handlers that call Checked() on
  // their own item read the new state.
  hook("MenuViewSyncReferenceZoom", [this] {
    if (ImageWithZoom1 != nullptr) ImageWithZoom1->SetSyncReferenceZoom(Checked(*this, "MenuViewSyncReferenceZoom"));
  });
  hook("ShowResult1", [this] { ShowResult1Click(); });
  hook("MenuViewShowBefore1", [this] { MenuViewShowBefore1Click(); });
  hook("Showmaskpreview1", [this] { Showmaskpreview1Click(); });
  hook("Compare1", [this] { Compare1Click(); });
  hook("Comparevertical1", [this] { Comparevertical1Click(); });
  hook("Splitcompare1", [this] { Splitcompare1Click(); });
  hook("ViewSwapBeforeAfter1", [this] {
    if (ImageWithZoom1 != nullptr) ImageWithZoom1->SetCompareSwap(Checked(*this, "ViewSwapBeforeAfter1"));
    ImagePanelResize();
  });
  hook("Showclipwarnings1", [this] { Showclipwarnings1Click(); });
  hook("MenuViewColorPlane", [this] { MenuViewColorPlaneClick(); });
  hook("ColordistributiononABandCLCheckBox", [this] { MenuViewColorPlaneClick(); });
  hook("Updatehistograms1", [this] { Updatehistograms1Click(); });
  // The grids that exist so far show their start positions (the C/L grids arrive with their page).
  hook("Showstartpoints1", [this] {
    for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2})
      if (box != nullptr) box->SetShowStartDotsPos(Checked(*this, "Showstartpoints1"));
  });
  hook("Startpointsonlyforpinnedpoints1", [this] {
    for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2})
      if (box != nullptr) box->SetShowStartDotsPosOnlyTouched(Checked(*this, "Startpointsonlyforpinnedpoints1"));
  });
  for (const TChannelItem& item : kChannelItems) {
    if (QAction* a = Action(item.Name)) {
      // SingleChannelRGBClick reads the Tag back from the action's data; without it the conversion
      // would give 0, which is none of the Tags.
      a->setData(item.Tag);
      hook(item.Name, [this, a] { SingleChannelRGBClick(a); });
    }
  }
  if (QMenu* channels = Menu("MenuViewShowseparatechannels")) channels->menuAction()->setEnabled(true);

  // The image view's popup menu carries a copy of the channel items.
  ImagePopupMenu = new QMenu(this);
  ImagePopupMenu->setObjectName(QStringLiteral("ImagePopupMenu"));
  QMenu* copy = ImagePopupMenu->addMenu(Q8(_("Show separate channels")));
  copy->setObjectName(QStringLiteral("MenuViewShowseparatechannelsCopy"));
  for (const TChannelItem& item : kChannelItems) {
    QAction* original = Action(item.Name);
    if (original == nullptr) continue;
    QAction* a = copy->addAction(original->text());
    a->setObjectName(QString::fromLatin1(item.Name) + QStringLiteral("Copy"));
    a->setCheckable(true);
    a->setChecked(original->isChecked());
    a->setData(item.Tag);
    // The copy hands over the original action, so both menus share one path, and
    // SingleChannelRGBClick then sets the check marks in both.
    connect(a, &QAction::triggered, this, [this, original] { SingleChannelRGBClick(original); });
  }

  // Without the bottom panel these controls aren't created, which is why other methods test them
  // for null and fall back on the menu items.
  if (BottomToolsPanel != nullptr) {
    CompareCheckBox = new TGlyphSwitch(BottomToolsPanel);
    CompareCheckBox->setObjectName(QStringLiteral("CompareCheckBox"));
    CompareCheckBox->SetKind(TSwitchKind::skTumbler);
    CompareCheckBox->SetCaption(UTF8ToWide(_("Compare")));
    CompareCheckBox->Hint = UTF8ToWide(_("Compare Before / After (right click: stacked)"));
    CompareCheckBox->setToolTip(Q8(_("Compare Before / After (right click: stacked)")));
    CompareCheckBox->setGeometry(5, 5, 80, 22);
    CompareCheckBox->OnClick = [this](TController*) { CompareCheckBoxClick(); };
    // OnClick serves the normal click; the filter adds the right button, which changes the
    // direction of the comparison.
    CompareCheckBox->installEventFilter(
        new TPressFilter(CompareCheckBox, [this](Qt::MouseButton b) { CompareCheckBoxMouseDown(b); }));

    PickerColorWatch = new TKivColorWatch(BottomToolsPanel);
    PickerColorWatch->setObjectName(QStringLiteral("PickerColorWatch"));
    PickerColorWatch->setGeometry(92, 3, 50, 26);
    PickerColorWatch->SetShowSecondColorPlate(true);
    PickerColorWatch->SetColorPlatesTogether(true);
    PickerColorWatch->Editable = false;
    // Its plate is a colour source as a swatch's is.
    WireSwatchMouse(PickerColorWatch);

    PickerLabelOld = new QLabel(BottomToolsPanel);
    PickerLabelOld->setObjectName(QStringLiteral("PickerLabelOld"));
    PickerLabelOld->setGeometry(146, 0, 250, 32);
    PickerLabelOld->setStyleSheet(QStringLiteral("color: #E0E0E0; font-size: 10px;"));
    PickerLabelOld->setToolTip(Q8(_("Picker: left click next format, right click previous")));
    PickerLabelOld->installEventFilter(
        new TPressFilter(PickerLabelOld, [this](Qt::MouseButton b) { PickerLabelOldMouseDown(b); }));
  }
  if (ImageWithZoom1 != nullptr) {
    ImageWithZoom1->OnMouseMove = [this](TImageWithZoom*, QMouseEvent* e) {
      ImageWithZoom1MouseMove(static_cast<int32_t>(e->position().x()), static_cast<int32_t>(e->position().y()));
    };
    ImageWithZoom1->OnMouseLeave = [this](TImageWithZoom*) { ImageWithZoom1MouseLeave(); };
    // Qt emits customContextMenuRequested only under this policy. The point it gives is relative
    // to the widget, so it is mapped to the screen before the popup opens.
    ImageWithZoom1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImageWithZoom1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ImagePopupMenu->popup(ImageWithZoom1->mapToGlobal(at)); });
  }
}

void TChromletMainForm::ApplyCompareToView() {
  if (ImageWithZoom1 == nullptr) return;
  const bool compare = CompareCheckBox != nullptr ? CompareCheckBox->State() : Checked(*this, "Compare1");
  ImageWithZoom1->Compare = compare;
  ImageWithZoom1->SplitCompare = compare && Checked(*this, "Splitcompare1");
  ImageWithZoom1->SetCompareSwap(Checked(*this, "ViewSwapBeforeAfter1"));
  ImageWithZoom1->SetVerticalCompare(CompareVertical);
}

// Builds the caption from two independent parts: "After" while comparing, "Mask" during mask
// preview, "After Mask" for both, and an empty caption for neither.
void TChromletMainForm::UpdateViewCaption() {
  if (ImageWithZoom1 == nullptr) return;
  std::string caption = CompareCheckBox != nullptr && CompareCheckBox->State() ? _("After") : std::string();
  if (MaskPreview) caption += (caption.empty() ? "" : " ") + _("Mask");
  ImageWithZoom1->ViewZoomMain.Caption = UTF8ToWide(caption);
}

// Pushes the check marks of the menu into the view, so handlers must set the items before they
// call this. The caption reads the Compare switch instead of the item, so those two have to agree
// by then as well.
void TChromletMainForm::ViewModeRefresh() {
  if (ImageWithZoom1 != nullptr) {
    ImageWithZoom1->SetShowBefore(Checked(*this, "MenuViewShowBefore1"));
    ImageWithZoom1->Compare = Checked(*this, "Compare1");
    ImageWithZoom1->SetShowReference(Checked(*this, "ShowReference1"));
    ImageWithZoom1->update();
  }
  UpdateViewCaption();
  const bool referenceShown = Checked(*this, "ShowReference1");
  for (const char* name : {"Zoomreferencein1", "Zoomreferenceout1", "Zoomreferencefull1"})
    if (QAction* a = Action(name)) a->setEnabled(referenceShown);
}

void TChromletMainForm::ShowResult1Click() {
  // A click on the item when it was already checked has just unchecked it, so the mark is forced
  // back on.
  SetChecked(*this, "ShowResult1", true);
  SetChecked(*this, "MenuViewShowBefore1", false);
  SetChecked(*this, "Showmaskpreview1", false);
  MaskPreview = false;
  ViewModeRefresh();
}

void TChromletMainForm::MenuViewShowBefore1Click() {
  const bool before = Checked(*this, "MenuViewShowBefore1");
  // Turning Before on outside a comparison also hides the reference; during a comparison the
  // reference may stay.
  if (!Checked(*this, "Compare1") && before) SetChecked(*this, "ShowReference1", false);
  SetChecked(*this, "ShowResult1", !before);
  ViewModeRefresh();
  if (ImageWithZoom1 != nullptr) ImageWithZoom1->InvalidateBefore();
}

// The flag flips along with the item's own toggle. ShowResult1Click clears both at once, which
// keeps them in step. Switching the preview off marks the result as the shown view.
void TChromletMainForm::Showmaskpreview1Click() {
  if (!Checked(*this, "Showmaskpreview1")) SetChecked(*this, "ShowResult1", true);
  MaskPreview = !MaskPreview;
  ViewModeRefresh();
}

void TChromletMainForm::Compare1Click() {
  if (ModalWindowShowing()) {
    // The item toggled itself: put it back.
    SetChecked(*this, "Compare1", CompareCheckBox != nullptr && CompareCheckBox->State());
    return;
  }
  // The switch has to take the item's new state first: CompareCheckBoxClick reads the switch and
  // writes it back to the item, so an old value there would cancel the click.
  if (CompareCheckBox != nullptr) CompareCheckBox->SetStateSilent(Checked(*this, "Compare1"));
  CompareCheckBoxClick();
}

// Flips the direction and turns comparison on in either case, also when the click goes back from
// vertical. Behind a dialog the item is reset from CompareVertical, which holds the real state.
void TChromletMainForm::Comparevertical1Click() {
  if (ModalWindowShowing()) {
    SetChecked(*this, "Comparevertical1", CompareVertical);
    return;
  }
  if (CompareCheckBox != nullptr) CompareCheckBox->SetStateSilent(true);
  SetChecked(*this, "Compare1", true);
  CompareVertical = !CompareVertical;
  SetChecked(*this, "Comparevertical1", CompareVertical);
  ViewModeRefresh();
  // Runs after ViewModeRefresh, which sets Compare but neither the split, the swap nor the
  // direction; those come from here.
  ApplyCompareToView();
  ImagePanelResize();
  if (ImageWithZoom1 != nullptr) ImageWithZoom1->InvalidateBefore();
}

// Switches comparison on before anything else, since the split takes effect only with it.
// Unchecking the split therefore leaves a plain comparison on, not the single picture.
void TChromletMainForm::Splitcompare1Click() {
  if (ModalWindowShowing()) {
    SetChecked(*this, "Splitcompare1", ImageWithZoom1 != nullptr && ImageWithZoom1->SplitCompare);
    return;
  }
  SetChecked(*this, "Compare1", true);
  if (CompareCheckBox != nullptr) CompareCheckBox->SetStateSilent(true);
  CompareCheckBoxClick();
  ImageWithZoom1Change();
  ApplyCompareToView();
  ImagePanelResize();
  State.UpdateImage(true, false);
}

// The common path for the switch, Compare1 and Splitcompare1. The state is copied to the menu item
// before ViewModeRefresh, which reads the item.
void TChromletMainForm::CompareCheckBoxClick() {
  const bool on = CompareCheckBox != nullptr ? CompareCheckBox->State() : Checked(*this, "Compare1");
  SetChecked(*this, "Compare1", on);
  // Leaving a comparison that showed the reference goes back to the plain result, with mask
  // preview off too. ShowReference1 is cleared first because ShowResult1Click refreshes the view
  // from it.
  if (!on && Checked(*this, "ShowReference1")) {
    SetChecked(*this, "ShowReference1", false);
    ShowResult1Click();
  }
  ViewModeRefresh();
  ApplyCompareToView();
  ImagePanelResize();
  ImageWithZoom1Change();
}

// A right press changes the direction without turning comparison on, unlike the Comparevertical1
// menu item.
void TChromletMainForm::CompareCheckBoxMouseDown(Qt::MouseButton button) {
  if (button != Qt::RightButton) return;
  CompareVertical = !CompareVertical;
  SetChecked(*this, "Comparevertical1", CompareVertical);
  ApplyCompareToView();
  ImagePanelResize();
}

// The item is a shortcut into the channel items: checked selects Tag 1, and unchecked goes back to
// SingleChannelRGB with Tag 2.
void TChromletMainForm::Showclipwarnings1Click() {
  UpdateCaption();
  SingleChannelRGBClick(Checked(*this, "Showclipwarnings1") ? Action("Showclipwarnings1") : Action("SingleChannelRGB"));
}

void TChromletMainForm::SingleChannelRGBClick(QAction* item) {
  if (item == nullptr) {
    ShowMessageProc("SingleChannelRGBClick error = sender=nil");
    return;
  }
  // Showclipwarnings1 isn't in kChannelItems and gets no data in SetupViewCommands, so it is
  // recognised by its pointer and given Tag 1.
  const int32_t tag = item == Action("Showclipwarnings1") ? 1 : item->data().toInt();
  if (ImageWithZoom1 != nullptr) ImageWithZoom1->ViewMode = ViewModeOfTag(tag);
  SetChecked(*this, "Showclipwarnings1", tag == 1);
  UpdateCaption();
  // Both channel submenus (the View menu's and the popup's copy) check the item of this Tag.
  for (const TChannelItem& c : kChannelItems) {
    // Set for each item in both directions, so the items behave as one group, and a click that
    // unchecked the current item is put right.
    SetChecked(*this, c.Name, c.Tag == tag);
    if (ImagePopupMenu != nullptr)
      if (auto* copy = ImagePopupMenu->findChild<QAction*>(QString::fromLatin1(c.Name) + QStringLiteral("Copy")))
        copy->setChecked(c.Tag == tag);
  }
  if (ImageWithZoom1 != nullptr) {
    // The Before picture has the view mode worked into its pixels, so a new mode means that it
    // must be rendered again, not just repainted.
    ImageWithZoom1->InvalidateBefore();
    ImageWithZoom1->InvalidateReference();
    ImageWithZoom1->update();
  }
  State.UpdateImage(false, false);
}

// Builds the picture for the Before pane from the reference if that is shown, otherwise from the
// view source with the view mode and the display conversion applied. Without a pane or a source it
// returns and the former bitmap stays.
void TChromletMainForm::RenderBefore() {
  Debug("RenderBefore");
  try {
    TImageWithZoom& view = *ImageWithZoom1;
    if (view.ViewZoomBefore.Pane == nullptr) return;
    // With the reference shown, the Before picture is the reference, not the working image.
    if (view.ShowReference()) {
      // copy() makes a deep copy, so the two panes don't share pixels.
      view.ViewZoomBefore.Bitmap = view.ViewZoomReference.Bitmap.copy();
      return;
    }
    if (State.ViewSource.IsEmpty()) return;
    // The view mode is applied in place, so it works on a copy and leaves State.ViewSource
    // untouched for the next render. The display conversion comes after it, on the way into the
    // bitmap.
    TImage32 work;
    work.Init();
    State.ViewSource.CopyToImage32(work);
    if (view.ViewMode != 0) ImageApplyViewMode(work, view.ViewMode);
    QImage bitmap(work.Width, work.Height, QImage::Format_BGR888);
    Image32CMSCopyToDisplay(work, bitmap, &DisplayTransforms, false);
    work.Dispose();
    view.ViewZoomBefore.Bitmap = std::move(bitmap);
  } catch (...) {
    ShowMessageProc("Exception in RenderBefore");
  }
}

// Sends the picked colour through the cached LUTs, then refreshes what depends on it: readout,
// colour plates, curve markers, grids, analyzer and gradient strip. It runs on each mouse move
// over the image, so work for hidden pages is mostly skipped.
void TChromletMainForm::UpdatePicker() {
  if (!State.ResultLut) return;
  try {
    // The picked colour through the cached stages: 0 for the three-line readout, 1 into the A/B
    // grid, 2 into the model curves and the other grids, 3 into the RGB curves.
    uint32_t stage[4] = {PickerColor, PickerColor, PickerColor, PickerColor};
    // The picked colour as the mask keys it: what the histograms behind the mask curves count.
    uint32_t maskKey = 0;
    bool keyed = false;
    {
      // The LUTs are read under the document mutex, and the results are kept in locals. The scope
      // closes before the widgets are updated, so the lock isn't held during that work.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      PickerResultColor = PickerUndisplaced ? PickerColor : State.ResultLut->ProcessColorBGRA32(PickerColor);
      TChromletPresetCalculator* calc = State.PresetCalculator.get();
      // With PickerUndisplaced set, or without a calculator, the four entries keep the picked
      // colour they were initialised with.
      if (!PickerUndisplaced && calc != nullptr)
        for (int32_t i = 0; i < 4; ++i) stage[i] = StageColor(calc->StageLuts[size_t(i)], PickerColor);
      if (calc != nullptr) {
        const T3DLut& key = calc->MaskWorkLut;
        // Levels and planes are tested here because the lookup below is the unchecked one. If the
        // key LUT isn't usable, keyed stays false and the mask curves show no marker.
        keyed = key.Valid && key.NumLevels >= 2 && key.PlaneR != nullptr && key.PlaneG != nullptr && key.PlaneB != nullptr;
        if (keyed) maskKey = key.ProcessColorBGRA32Unchecked(PickerColor);
      }
    }
    const std::string text = PickerReadoutText(PickerColor, ExperimentalG ? stage[0] : PickerColor, PickerResultColor,
                                               PickerMode, PickerUndisplaced, ExperimentalG, nullptr);
    if (PickerLabelOld != nullptr) PickerLabelOld->setText(Q8(text));
    if (PickerColorWatch != nullptr) {
      PickerColorWatch->SetColor1(BGRAToColor(PickerColor));
      PickerColorWatch->SetColor2(BGRAToColor(PickerResultColor));
    }
    MarkPickerOnCurves(PickerActive ? stage[2] : 0, PickerActive ? stage[3] : 0, PickerActive);
    MarkPickerOnMaskCurves(maskKey, PickerActive && keyed);
    if (PickerActive && PageShown(Curves2DTabSheet))
      for (QWidget* box : {static_cast<QWidget*>(CurvesRBDisplacementGridBox), static_cast<QWidget*>(CurvesRGDisplacementGridBox),
                           static_cast<QWidget*>(CurvesGBDisplacementGridBox)})
        if (box != nullptr) box->update();
    // While a grid point is being dragged, the model colour stays fixed. It also stays when the
    // cursor leaves the image, so the gradient strip keeps the last colour.
    const bool dragging = ActiveGridBox != nullptr && ActiveGridBox->Moving();
    if (PickerActive && !dragging) {
      const bool abPage = ABGridTabSheet != nullptr && PageControl1 != nullptr &&
                          PageControl1->currentWidget() == ABGridTabSheet;
      float l = 0, a = 0, b = 0;
      ColorToGridModel(PickerUndisplaced ? PickerColor : stage[abPage ? 1 : 2], l, a, b);
      // The order is a, b, lightness: the gradient strip takes the first two, and its marker line
      // takes the third.
      PickerModelColor = {a, b, l};
    }
    if (PageShown(CLGridTabSheet)) DrawCLAxisPlane();
    // Looked up by name, with null skipped, because the C/L grids don't exist until their page has
    // been created.
    for (const char* name : {"DisplacementGridBox1", "DisplacementGridBox2", "DisplacementGridBoxLA", "DisplacementGridBoxLB"})
      if (QWidget* box = BoundControl(name)) box->update();
    if (AnalyzerForm != nullptr && AnalyzerForm->isVisible()) UpdateAnalyzerWindow();
    if (PageShown(ABGridTabSheet)) DrawABGradientStrip();
  } catch (...) {
    ShowMessageProc("Exception in UpdatePicker");
  }
}

void TChromletMainForm::MarkPickerOnCurves(uint32_t modelInput, uint32_t curvesInput, bool mark) {
  const bool curvesPage = CurvesTabSheet != nullptr && PageControl1 != nullptr && PageControl1->currentWidget() == CurvesTabSheet;
  const auto markAt = [](TEnvelopeDots& curve, float x) {
    // A negative position removes the marker. Other values are limited to 0 to 1 and scaled to the
    // curve's width, so 0.5 lands in the middle and 1.2 on the right edge.
    curve.SetMarkerX(x < 0 ? -1 : static_cast<int32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * TEnvelopeDots::kMaxX)));
  };
  if (CurvesSaturationLuminanceGraphBox != nullptr) {
    // Luminance and Sat/Luma run along lightness, Luma/Sat and Sat/Sat along chroma.
    float lightness = -1, chroma = -1;
    if (mark && curvesPage) {
      float l = 0, a = 0, b = 0;
      ColorToGridModel(modelInput, l, a, b);
      lightness = l / 100.0f;
      // Chroma is the distance from the grey axis, with 130 as full width: a = 30 and b = 40 give
      // 50, or about 0.38 of the axis. Lightness 50 gives 0.5.
      chroma = std::sqrt(a * a + b * b) / 130.0f;
    }
    for (int32_t i = 0; i < 4; ++i) markAt(CurvesSaturationLuminanceGraphBox->GetEnvelope(i), i <= 1 ? lightness : chroma);
    CurvesSaturationLuminanceGraphBox->update();
  }
  if (CurvesMRGBGraphBox != nullptr) {
    float parts[4] = {-1, -1, -1, -1};  // master, R, G, B
    if (mark && curvesPage) {
      const int32_t mode = CurvesMasterModeGlyphSwitch != nullptr ? CurvesMasterModeGlyphSwitch->SelectorPosition() : 0;
      // The bytes are red, green and blue from high to low: 0x00FF8000 gives r = 1, g = about
      // 0.502 and b = 0. The split then fills parts, with the master value in entry 0.
      const float r = static_cast<float>((curvesInput >> 16) & 0xFF) / 255.0f;
      const float g = static_cast<float>((curvesInput >> 8) & 0xFF) / 255.0f;
      const float b = static_cast<float>(curvesInput & 0xFF) / 255.0f;
      CurvesMasterModeSplit(r, g, b, mode, parts[1], parts[2], parts[3], parts[0]);
    }
    // On other pages, or with no active picker, parts still holds -1, so this same loop also
    // clears old markers.
    for (int32_t i = 0; i < 4; ++i) markAt(CurvesMRGBGraphBox->GetEnvelope(i), parts[i]);
    CurvesMRGBGraphBox->update();
  }
}

// Places the markers from the bytes of the mask key. For the key 0x00804020 the three curves get
// 128, 64 and 32 out of 255. Without a mask, type 8 supplies the layout.
void TChromletMainForm::MarkPickerOnMaskCurves(uint32_t key, bool mark) {
  const bool toolsPage = PageShown(ToolsTabSheet);
  const TMaskAdjustments* mask = CurrentMask();
  const TMaskTypeLayout layout = MaskTypeLayoutOf(mask != nullptr ? mask->MaskType->Value() : 8);
  // Curve 1 reads the key's red byte; the three-curve types read red, green and blue in turn.
  TEnvelopeGraphBox* const boxes[3] = {Mask1CurveEnvelopeGraphBox, Mask2CurveEnvelopeGraphBox, Mask3CurveEnvelopeGraphBox};
  constexpr int32_t kShifts[3] = {16, 8, 0};
  for (int32_t i = 0; i < 3; ++i) {
    TEnvelopeGraphBox* box = boxes[i];
    if (box == nullptr) continue;
    int32_t x = -1;
    // Curve 1 is marked for each type without the 3D view, curves 2 and 3 only where the type uses
    // three. In the remaining cases x stays -1, which takes the marker away.
    if (mark && toolsPage && !layout.Show3D && (i == 0 || layout.ThreeCurves))
      x = static_cast<int32_t>(std::lround(double((key >> kShifts[i]) & 0xFF) / 255.0 * TEnvelopeDots::kMaxX));
    // The marker is kept both on the current curve and on envelope 0. If both are already in place
    // the box isn't repainted, which saves work while the mouse moves.
    if (box->CurrentCurve().MarkerX == x && box->GetEnvelope(0).MarkerX == x) continue;
    box->CurrentCurve().SetMarkerX(x);
    box->GetEnvelope(0).SetMarkerX(x);
    box->update();
  }
}

// Redraws the strip behind the A/B grid for the picker's a and b and installs it as the control's
// background. The line for the picked lightness is added separately in ABGradientImagePaint.
void TChromletMainForm::DrawABGradientStrip() {
  if (ABGradientImage == nullptr || DisplacementGridBox1 == nullptr) return;
  try {
    const int32_t height = ABGradientImage->height();
    if (height <= 1) return;
    const bool twoGrids = DoubleCheckBox != nullptr && DoubleCheckBox->Checked();
    const int32_t balance =
        ShadowsHighlightsBalanceScrollBar != nullptr ? std::clamp(ShadowsHighlightsBalanceScrollBar->GetValue(), -100, 100) : 0;
    // Left empty when the picker shows undisplaced colours, so no grid is applied to the strip.
    TABDisplacer displace;
    if (!PickerUndisplaced)
      displace = [this](int32_t grid, float, float& a, float& b) {
        // Grid 2 uses the second box and other numbers the first. If the box or its edited grid is
        // missing, a and b stay unchanged.
        TDisplacementGridBox* box = grid == 2 ? DisplacementGridBox2 : DisplacementGridBox1;
        if (box != nullptr && box->EditedGrid() != nullptr) box->EditedGrid()->Interpolation(a, b);
      };
    TImage32 strip{};
    // Releases the strip's pixels on each way out, including the early return for an empty strip
    // and an exception. It must outlive the conversion to the background image.
    struct TDisposeStrip {
      TImage32& image;
      ~TDisposeStrip() { image.Dispose(); }
    } disposeStrip{strip};
    chromlet::DrawABGradient(strip, height, PickerModelColor[0], PickerModelColor[1], displace, twoGrids, balance);
    if (strip.Data == nullptr) return;
    ABGradientImage->SetBackground(Image32ToOpaqueImage(strip));
  } catch (...) {
    ShowMessageProc("Exception in DrawABGradient");
  }
}

void TChromletMainForm::ABGradientImagePaint(QPainter& canvas) {
  if (ABGradientImage == nullptr) return;
  // Entry 2 is the lightness. It is limited to 0 to 100 before it is turned into a row and a line
  // colour, so a value outside the range is drawn at the end of the strip.
  const float l = std::clamp(PickerModelColor[2], 0.0f, 100.0f);
  const int32_t row = ABGradientMarkerRow(l, ABGradientImage->height());
  const uint32_t colour = ABGradientMarkerColor(l);
  canvas.setPen(QPen(QColor::fromRgb(colour), 1));
  DrawPixelLine(canvas, QPoint(0, row), QPoint(ABGradientImage->width(), row));
}

void TChromletMainForm::PickerLabelOldMouseDown(Qt::MouseButton button) {
  // The left button goes to the next format and the others to the previous one. UpdatePicker then
  // rewrites the text for the colour last picked, without waiting for a mouse move.
  PickerMode = NextPickerMode(PickerMode, button == Qt::LeftButton);
  UpdatePicker();
}

void TChromletMainForm::ImageWithZoom1MouseMove(int32_t x, int32_t y) {
  if (ImageWithZoom1 == nullptr) return;
  bool inReference = false;
  PickerColor = ImageWithZoom1->GetColorAt(x, y, inReference, 0);
  // Must be set before UpdatePicker, which otherwise clears the markers instead of placing them.
  PickerActive = true;
  UpdatePicker();
}

// Ends the marking but keeps PickerColor, so the readout goes on showing the last colour while the
// markers on the curves disappear.
void TChromletMainForm::ImageWithZoom1MouseLeave() {
  PickerActive = false;
  // Repainted here as well because UpdatePicker returns at once when there is no result LUT.
  if (DisplacementGridBox1 != nullptr) DisplacementGridBox1->update();
  UpdatePicker();
}

}  // namespace chromlet
