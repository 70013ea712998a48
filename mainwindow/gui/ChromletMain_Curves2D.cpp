// The 2D curves page: three channel-pair grids with their switches, the Blend slider and the
// page's buttons; the picker readout over a grid and the white X of the picked colour.
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/Histograms.h"
#include "components/gui/ImageWithZoom.h"
#include "core/DebugLog.h"
#include "core/Images.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "core/gui/Images_Qt.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "matching/PatchgridUtils.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// The page's index in the pages' switch group: SetPageSwitch and PagesRadioGroup->GetSwitchState
// both take it, so it has to match this page's place there.
constexpr int32_t k2DCurvesPage = 5;

std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// The translated format with its one "%s" replaced.
std::string FormatText(const std::string& format, const std::string& value) {
  std::string s = format;
  // Only the first placeholder is replaced. A translation without one comes back unchanged, so the
  // value is then absent from the text.
  if (const size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, value);
  return s;
}

// The 2D curves step's input, stage 4, once the calculator has made it (the caller holds the
// document). Only stages 0 and 1 carry a valid mark, so its planes are what tells.
const T3DLut* Stage4Of(const TChromletPresetCalculator* calc) {
  // Index 4 exists only from five stage LUTs on, hence the size test before the access. The result
  // points into the calculator's own array, so a caller uses it only while it still holds the
  // document, and handles nullptr as "no input LUT yet".
  if (calc == nullptr || calc->StageLuts.size() < 5) return nullptr;
  const T3DLut& lut = calc->StageLuts[4];
  return lut.NumLevels > 2 && lut.PlaneR != nullptr ? &lut : nullptr;
}

// Byte shifts of a channel in a packed BGRA colour: blue low.
constexpr int32_t kRedShift = 16, kGreenShift = 8, kBlueShift = 0;

// Calls a function whenever the watched widget is resized, without the need to subclass that
// widget. It is a child of the QObject given to it, which deletes it together with the function it
// holds.
class TSheetResizeRelay : public QObject {
 public:
  TSheetResizeRelay(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize_(std::move(onResize)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      // An exception must not travel out of a Qt event handler into the event loop, so it ends
      // here as a message.
      try {
        onResize_();
      } catch (...) {
        ShowMessageProc("Exception in TabSheetResize");
      }
    }
    // The event is passed on rather than consumed, so the sheet still gets its own resize handling
    // after the callback.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onResize_;
};

}  // namespace

// The relay is parented to the sheet it watches, so it lives exactly as long as the sheet needs
// it. A second call for the same sheet adds a second relay, and both callbacks then run on each
// resize. A null sheet is ignored, and the callback is dropped.
void TChromletMainForm::InstallSheetResize(QWidget* sheet, std::function<void()> onResize) {
  if (sheet != nullptr) sheet->installEventFilter(new TSheetResizeRelay(sheet, std::move(onResize)));
}

// Builds one captioned slider per layout entry and stores it through the entry's Field pointer, so
// every Field must point to a live member. All the sliders share the caller's onChange; the end of
// a drag goes to one common handler for all of them.
void TChromletMainForm::AddPageSliders(QWidget* parent, std::span<const TPageSliderLayout> sliders,
                                       const std::function<void(TController*)>& onChange) {
  for (const TPageSliderLayout& slider : sliders) {
    auto* s = new TGlyphScrollBarWithCaption(parent);
    s->setObjectName(QString::fromLatin1(slider.Name));
    s->Loading = true;
    s->SetCaption(UTF8ToWide(_(slider.Caption)));
    s->SetMin(slider.Min);
    s->SetMax(slider.Max);
    s->SetValueScale(slider.Scale);
    s->SetDefaultValue(slider.Default);
    s->SetValueSilent(slider.Default);
    s->SetControllerNumber(slider.Number);
    s->Loading = false;
    // The handlers are attached after the range and default are set, so the setup calls above
    // cannot reach them and start an image update while the page is still being built.
    s->OnChange = onChange;
    s->OnChangeEnd = [this](TController* sender) { GrandMasterOpacityScrollBarChangeEnd(sender); };
    *slider.Field = s;
  }
}

// Adds a menu item whose handler may throw: the exception becomes a message naming the item
// instead of passing through Qt's signal code. The menu owns the action, and the form is the
// connection's context, so the handler is not called once the form is gone.
QAction* TChromletMainForm::AddGuardedMenuItem(QMenu* menu, const char* name, const char* caption,
                                               std::function<void()> handler) {
  QAction* a = menu->addAction(QString::fromUtf8(_(caption)));
  a->setObjectName(QString::fromLatin1(name));
  // The lambda keeps the bare name pointer, not a copy of the text, so callers must pass a string
  // that outlives the action, such as a literal.
  connect(a, &QAction::triggered, this, [handler = std::move(handler), name] {
    try {
      handler();
    } catch (...) {
      ShowMessageProc(std::string("Exception in ") + name);
    }
  });
  return a;
}

// Creates the page's controls and wires them, but gives them no positions; that is left to
// Curves2DTabSheetResize. Curves2DTabSheet must already exist, since it is the parent of the
// grids, the switches and the button panel.
void TChromletMainForm::CreateCurves2DPage() {
  // Makes one grid of 7 by 7 dots with both axes running from 0 to 1000. The three grids share one
  // set of handlers, whatever pair the handler's name mentions; each handler tells the grids apart
  // by the box it receives.
  auto grid = [this](TDisplacementGridBox*& field, const char* name) {
    field = new TDisplacementGridBox(Curves2DTabSheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetMinX(0);
    field->SetMaxX(1000);
    field->SetMinY(0);
    field->SetMaxY(1000);
    field->SetNumberOfDotsCol(7);
    field->SetNumberOfDotsRow(7);
    field->SetRotated(true);
    field->SetMargin(3);
    field->SetShowStartDotsPos(true);
    // A relayout that the box starts itself takes the same route through RelayoutHeld as the edits
    // made by RunCurves2DEdit, so both kinds of grid change are held in the same way.
    field->RelayoutGuard = [this](const std::function<void()>& relayout) { RelayoutHeld(relayout); };
    field->OnChange = [this](TDisplacementGridBox* b) { CurvesRGDisplacementGridBoxChange(b); };
    field->OnChangeEnd = [this](TDisplacementGridBox* b) { CurvesRGDisplacementGridBoxChangeEnd(b); };
    field->OnMouseMove = [this](TDisplacementGridBox* b, QMouseEvent* e) { CurvesRGDisplacementGridBoxMouseMove(b, e); };
    field->OnMouseDown = [this](TDisplacementGridBox* b, QMouseEvent* e) { CurvesRBDisplacementGridBoxMouseDown(b, e); };
    field->OnMouseUp = [this](TDisplacementGridBox* b, QMouseEvent*) { CurvesRBDisplacementGridBoxMouseUp(b); };
    field->OnPaint = [this](TDisplacementGridBox* b) { CurvesRGDisplacementGridBoxPaint(b); };
  };
  grid(CurvesRBDisplacementGridBox, "CurvesRBDisplacementGridBox");
  grid(CurvesRGDisplacementGridBox, "CurvesRGDisplacementGridBox");
  grid(CurvesGBDisplacementGridBox, "CurvesGBDisplacementGridBox");

  // A number of 0 means that the switch gets no controller number, as for the menu button below.
  auto sw = [this](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind, int32_t number) {
    field = new TGlyphSwitch(Curves2DTabSheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    if (number > 0) field->SetControllerNumber(number);
  };
  sw(Curves2DRBGlyphSwitch, "Curves2DRBGlyphSwitch", "RB", TSwitchKind::skTumbler, 81);
  sw(Curves2DRGGlyphSwitch, "Curves2DRGGlyphSwitch", "RG", TSwitchKind::skTumbler, 82);
  sw(Curves2DGBGlyphSwitch, "Curves2DGBGlyphSwitch", "GB", TSwitchKind::skTumbler, 83);
  for (TGlyphSwitch* s : {Curves2DRBGlyphSwitch, Curves2DRGGlyphSwitch, Curves2DGBGlyphSwitch}) {
    // The pair switches start in the on state. It is set silently and before OnClick is attached,
    // so building the page records no undo step.
    s->SetStateSilent(true);
    s->setToolTip(QString::fromUtf8(_("Switch 2D Curve on/off. Ctrl-click to reset grid, shift-ctrl-click for partial reset.")));
    // The switch is captured by value because the loop variable is gone by the time of a click;
    // the common handler needs it to find the matching grid.
    s->OnClick = [this, s](TController*) { Curves2DRBGlyphSwitchClick(s); };
  }

  sw(Curves2DMenuGlyphSwitch, "Curves2DMenuGlyphSwitch", "...", TSwitchKind::skButton, 0);
  // Its items come from the pages' shared tab-preset items.
  Curves2DPopupMenu = new QMenu(this);
  Curves2DPopupMenu->setObjectName(QStringLiteral("Curves2DPopupMenu"));
  Curves2DMenuGlyphSwitch->OnClick = [this](TController*) {
    Curves2DPopupMenu->popup(Curves2DMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
  };

  Curves2DButtonsPanel = new TKivPanel(Curves2DTabSheet);
  Curves2DButtonsPanel->setObjectName(QStringLiteral("Curves2DButtonsPanel"));
  Curves2DDepthScrollBar = new TGlyphScrollBarWithCaption(Curves2DButtonsPanel);
  Curves2DDepthScrollBar->setObjectName(QStringLiteral("Curves2DDepthScrollBar"));
  Curves2DDepthScrollBar->Loading = true;
  Curves2DDepthScrollBar->SetCaption(U(_("Blend")));
  Curves2DDepthScrollBar->SetMin(0);
  Curves2DDepthScrollBar->SetMax(200);
  // The Blend range of 0 to 200 has its default of 100 in the middle, so the slider can go as far
  // above the default as below it.
  Curves2DDepthScrollBar->SetDefaultValue(100);
  Curves2DDepthScrollBar->SetValueSilent(100);
  Curves2DDepthScrollBar->SetControllerNumber(30);
  Curves2DDepthScrollBar->Loading = false;
  Curves2DDepthScrollBar->OnChange = [this](TController* s) { Curves2DDepthScrollBarChange(s); };
  Curves2DDepthScrollBar->OnChangeEnd = [this](TController* s) { ScaleBPlusKnobChangeEnd(s); };

  auto button = [this](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind, int32_t number) {
    field = new TGlyphSwitch(Curves2DButtonsPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    if (number > 0) field->SetControllerNumber(number);
  };
  button(Curves2DPinAllGlyphSwitch, "Curves2DPinAllGlyphSwitch", "Pin all", TSwitchKind::skTumbler, 27);
  button(Curves2DPinNeutralsGlyphSwitch, "Curves2DPinNeutralsGlyphSwitch", "Pin neutrals", TSwitchKind::skButton, 0);
  button(Curves2DProportionalGlyphSwitch, "Curves2DProportionalGlyphSwitch", "Proportional", TSwitchKind::skTumbler, 17);
  Curves2DProportionalGlyphSwitch->SetStateSilent(true);
  button(Curves2DResetLumaGlyphSwitch, "Curves2DResetLumaGlyphSwitch", "Reset Luma", TSwitchKind::skButton, 0);
  button(Curves2DResetNeutralsGlyphSwitch, "Curves2DResetNeutralsGlyphSwitch", "Reset Neutral", TSwitchKind::skButton, 0);
  button(Curves2DSmoothGlyphSwitch, "Curves2DSmoothGlyphSwitch", "Smooth", TSwitchKind::skButton, 0);
  button(Curves2DRandomizeGlyphSwitch, "Curves2DRandomizeGlyphSwitch", "Randomize", TSwitchKind::skButton, 0);
  button(Curves2DResetGlyphSwitch, "Curves2DResetGlyphSwitch", "Reset", TSwitchKind::skButton, 0);
  button(UpdateDistributionsGlyphSwitch, "UpdateDistributionsGlyphSwitch", "Update Distributions", TSwitchKind::skButton, 0);
  // Hidden until an edit makes the backgrounds out of date. The edit handlers show it, and a
  // completed redraw in Draw2DCurvesDistribution hides it again.
  UpdateDistributionsGlyphSwitch->hide();

  Curves2DPinAllGlyphSwitch->OnChange = [this](TController* s) { Curves2DPinAllGlyphSwitchChange(s); };
  // This button's work is split over two events: the change handler pins the dots, while the click
  // handler records the undo step. Moving the undo step into the change handler would also record
  // it for changes that are not clicks.
  Curves2DPinNeutralsGlyphSwitch->OnChange = [this](TController*) { Curves2DPinNeutralsGlyphSwitchChange(); };
  Curves2DPinNeutralsGlyphSwitch->OnClick = [this](TController*) { Curves2DPinNeutralsGlyphSwitchClick(); };
  Curves2DProportionalGlyphSwitch->OnClick = [this](TController*) { Curves2DProportionalGlyphSwitchClick(); };
  Curves2DResetLumaGlyphSwitch->OnClick = [this](TController*) { Curves2DResetLumaGlyphSwitchClick(); };
  Curves2DResetNeutralsGlyphSwitch->OnClick = [this](TController*) { Curves2DResetNeutralsGlyphSwitchClick(); };
  Curves2DSmoothGlyphSwitch->OnClick = [this](TController*) { Curves2DSmoothGlyphSwitchClick(); };
  Curves2DRandomizeGlyphSwitch->OnClick = [this](TController*) { Curves2DRandomizeGlyphSwitchClick(); };
  Curves2DResetGlyphSwitch->OnClick = [this](TController*) { Curves2DResetGlyphSwitchClick(); };
  // Passing true forces a full recalculation, even if the dirty mark is not set.
  UpdateDistributionsGlyphSwitch->OnClick = [this](TController*) { Draw2DCurvesDistribution(true); };
  Curves2DTools.Down = [this](const TToolEvent& e) {
    return Curves2DColorSourceDown(e.Colour, e.Shift, e.FromReference, e.Tool);
  };

  // Installed last, because the resize handler checks only the sheet and the RB grid for null and
  // then uses the switches, the panel and the buttons directly. A resize before they exist would
  // go through null pointers.
  InstallSheetResize(Curves2DTabSheet, [this] { Curves2DTabSheetResize(); });
}

// The order is always RB, RG, GB. RunCurves2DEdit pairs its saved copies with the grids by this
// index. Entries are null until the page has been created, so code that can run earlier has to
// test them.
std::array<TDisplacementGridBox*, 3> TChromletMainForm::Curves2DGrids() const {
  return {CurvesRBDisplacementGridBox, CurvesRGDisplacementGridBox, CurvesGBDisplacementGridBox};
}

const char* TChromletMainForm::Curves2DGridName(const TDisplacementGridBox* box) const {
  if (box == CurvesRBDisplacementGridBox) return "RB";
  if (box == CurvesRGDisplacementGridBox) return "RG";
  if (box == CurvesGBDisplacementGridBox) return "GB";
  return "";
}

// Returns nullptr for a box that is not one of the three grids, so callers test the result before
// they switch anything on.
TGlyphSwitch* TChromletMainForm::Curves2DSwitchOf(const TDisplacementGridBox* box) const {
  if (box == CurvesRBDisplacementGridBox) return Curves2DRBGlyphSwitch;
  if (box == CurvesRGDisplacementGridBox) return Curves2DRGGlyphSwitch;
  if (box == CurvesGBDisplacementGridBox) return Curves2DGBGlyphSwitch;
  return nullptr;
}

// Places two grids side by side and the third centred below them, then the buttons in the space
// left over. Changing a size here also changes the backgrounds, because the handler ends by
// marking them dirty and showing the page again.
void TChromletMainForm::Curves2DTabSheetResize() {
  if (Curves2DTabSheet == nullptr || CurvesRBDisplacementGridBox == nullptr) return;
  const int32_t W = Curves2DTabSheet->width(), H = Curves2DTabSheet->height();
  // The side of each square grid is the largest that fits twice in both directions. With W = 900
  // and H = 640 it is min(300, 435) = 300: RB starts at x 8, RG at x 316, and GB at x 162, y 332,
  // ending at y 632. The outer max keeps a tiny page from giving a negative size.
  const int32_t a = std::max(0, std::min((H - 40) / 2, (W - 30) / 2));
  CurvesRBDisplacementGridBox->setGeometry(8, 28, a, a);
  CurvesRGDisplacementGridBox->setGeometry(a + 16, 28, a, a);
  CurvesGBDisplacementGridBox->setGeometry(a / 2 + 12, a + 32, a, a);
  Curves2DRBGlyphSwitch->setGeometry(a / 2 + 40 - 20, 4, 40, 20);
  Curves2DRGGlyphSwitch->setGeometry(a + a / 2 + 48 - 20, 4, 40, 20);
  Curves2DGBGlyphSwitch->setGeometry(2 * (a / 2) + 46 + a / 2 - 6, a + 32, 40, 20);
  Curves2DMenuGlyphSwitch->setGeometry(std::max(0, W - 28), 4, 22, 22);
  // The buttons go beside the lower grid, on the free corners of the page.
  const int32_t top = CurvesRBDisplacementGridBox->height() + 40;
  const int32_t left = a / 2 + 12 + a + 50;
  const int32_t panelWidth = std::max(0, W - left - 4);
  // For W = 900 and a = 300, left is 512 and the panel is 384 wide, so it goes beside the lower
  // grid. For W = 430 and H = 700, a is 200 and only 64 pixels remain, so the panel moves under
  // the grids to y 440 and takes nearly the full width.
  if (panelWidth >= 160) {
    Curves2DButtonsPanel->setGeometry(left, top, panelWidth, std::max(0, H - top));
  } else {
    Curves2DButtonsPanel->setGeometry(4, 2 * a + 40, std::max(0, W - 8), std::max(0, H - 2 * a - 40));
  }
  const int32_t bw = std::min(150, std::max(0, Curves2DButtonsPanel->width() - 10));
  Curves2DDepthScrollBar->setGeometry(5, 4, bw, 20);
  int32_t y = 30;
  // Rows are 26 pixels apart, starting below the slider. The update button comes last, so while it
  // is hidden it leaves no gap between the others.
  for (TGlyphSwitch* s : {Curves2DPinAllGlyphSwitch, Curves2DPinNeutralsGlyphSwitch, Curves2DProportionalGlyphSwitch,
                          Curves2DResetLumaGlyphSwitch, Curves2DResetNeutralsGlyphSwitch, Curves2DSmoothGlyphSwitch,
                          Curves2DRandomizeGlyphSwitch, Curves2DResetGlyphSwitch, UpdateDistributionsGlyphSwitch}) {
    s->setGeometry(5, y, bw, 22);
    y += 26;
  }
  // The backgrounds are made at the size of the grids, so a new size asks for a recalculation
  // rather than a stretch of the old pictures. Curves2DTabSheetShow passes this mark on at once.
  Distributions.Curves2DDirty = true;
  Curves2DTabSheetShow();
}

void TChromletMainForm::Curves2DTabSheetShow() {
  // The preset's grids arrive unturned; the page shows them turned by 45 degrees.
  for (TDisplacementGridBox* box : Curves2DGrids())
    if (box != nullptr) {
      if (!box->Rotated()) box->SetRotated(true);
      box->update();
    }
  // The mark is passed by value, so the called method can clear it and still know whether to
  // recalculate. With a clean mark it only fits the existing backgrounds to their boxes.
  Draw2DCurvesDistribution(Distributions.Curves2DDirty);
}

// Renews the colour clouds behind the grids. With recalculate false it just rescales backgrounds
// of the wrong size. With true it runs the 2D curves step on identity LUTs, draws each plane from
// the colours that reach it, and hands the pictures to the grids. Calculation happens while the
// document is held; setting the backgrounds comes after its release.
void TChromletMainForm::Draw2DCurvesDistribution(bool recalculate) {
  try {
    Distributions.Curves2DDirty = false;
    TDisplacementGridBox* rg = CurvesRGDisplacementGridBox;
    if (rg == nullptr || rg->width() < 1 || rg->height() < 1) return;
    // The RG grid's size stands for all three, as the page layout gives the grids the same side.
    const int32_t w = rg->width(), h = rg->height();
    const std::array<std::pair<TDisplacementGridBox*, TImage32*>, 3> shown = {
        std::pair{CurvesRBDisplacementGridBox, &Curves2DPictures.RB}, std::pair{rg, &Curves2DPictures.RG},
        std::pair{CurvesGBDisplacementGridBox, &Curves2DPictures.GB}};
    if (!recalculate) {
      for (auto [box, picture] : shown)
        if (box != nullptr && !box->Background().isNull() && box->Background().size() != box->size())
          box->SetBackground(box->Background().scaled(box->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      return;
    }
    TChromletPreset* preset = State.Preset.get();
    TChromletPresetCalculator* calc = State.PresetCalculator.get();
    {
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      const T3DLut* input = Stage4Of(calc);
      // The step on identity LUTs, its highlight view cleared: the colours after its RB plane
      // and after its RG plane.
      T3DLut afterRB, afterRG;
      bool evaluated = false;
      if (preset != nullptr && preset->Curves2D != nullptr) {
        // The level count is kept within 3 to 65, which bounds the cost of this extra evaluation.
        // If one of the four LUTs cannot be sized, evaluated stays false and the pictures are made
        // without the step's results.
        const int32_t n = std::clamp(State.LutSize, 3, 65);
        T3DLut identity, result;
        if (identity.SetSize(n) && afterRB.SetSize(n) && afterRG.SetSize(n) && result.SetSize(n)) {
          identity.SetDefault();
          afterRB.SetDefault();
          afterRG.SetDefault();
          T2DCurvesAdjustments& step = *preset->Curves2D;
          // The step is the live one in the preset, not a copy, so its view mode and selection are
          // saved here and put back below on both the normal and the throwing path. Otherwise
          // drawing a background would switch off the user's highlight view.
          const uint8_t view = step.ViewMode;
          T2DEnvelopeDots* selection = step.SelectionGrid;
          step.ViewMode = 0;
          step.SelectionGrid = nullptr;
          TColorModelPreferences prefs{};
          try {
            step.Process2i(&identity, &afterRB, &afterRG, &result, prefs);
            // Set only after Process2i has returned, so LUTs left half filled by an exception are
            // not used. The exception itself is swallowed because the clouds can still be drawn
            // without them.
            evaluated = true;
          } catch (...) {
          }
          step.ViewMode = view;
          step.SelectionGrid = selection;
        }
      }
      // The qualified name is required: inside the class, the plain name finds this method instead
      // of the free function. When the function returns false, the method ends with the old
      // backgrounds in place and the update button as it was.
      if (!::chromlet::Draw2DCurvesDistribution(true, State.ViewSource, input, nullptr, evaluated ? &afterRB : nullptr,
                                                w, h, Distributions, Curves2DPictures))
        return;
      // The blue/green plane shows the colours the GB plane gets: after both other planes.
      if (evaluated && !State.ViewSource.IsEmpty()) {
        TImage32 image{}, unused{}, sizing{};
        const TDisposeAtEnd dispose(image, unused, sizing);
        image.Realloc(State.ViewSource.GetWidth(), State.ViewSource.GetHeight());
        State.ViewSource.CopyToImage32(image);
        if (image.Data != nullptr) {
          // The order matters. afterRG was calculated from an identity LUT, so it maps colours as
          // they enter the step; the image must first go through the stage 4 LUT to become such
          // colours. Both passes write back into the same image.
          if (input != nullptr && input->NumLevels > 2) input->ProcessImage(image, image, false);
          afterRG.ProcessImage(image, image, false);
          sizing.Realloc(w, h);
          // This follows the general drawing call, so the GB picture written here is the one that
          // reaches the grid.
          Draw2DCurvesPlanes(image, unused, sizing, nullptr, nullptr, kPlaneGrey1, Curves2DPictures.GB);
        }
      }
    }
    for (auto [box, picture] : shown) {
      if (box == nullptr || picture->Data == nullptr) continue;
      QImage bitmap(1, 1, QImage::Format_RGB32);
      Image32CopyTo(*picture, bitmap);
      // The pictures have the RG grid's size, so a box that differs from it gets a scaled copy.
      if (bitmap.size() != box->size())
        bitmap = bitmap.scaled(box->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      box->SetBackground(bitmap);
      box->update();
    }
    // Reached only when the redraw went through; after an early return or an exception the button
    // stays visible if it was, and the user can try again.
    if (UpdateDistributionsGlyphSwitch != nullptr) UpdateDistributionsGlyphSwitch->hide();
  } catch (...) {
    ShowMessageProc("Exception in Draw2DCurvesDistribution");
  }
}

// Pulls the grid's dots towards a point or pushes them away, with x and y in grid units from 0 to
// 1000. After the edit it turns on the page and the pair's switch, so the result is not hidden by
// a switched-off curve, then updates the image and records the undo step.
void TChromletMainForm::Curves2DPullPush(TDisplacementGridBox* box, float x, float y, bool push) {
  if (box == nullptr) return;
  bool done = false;
  RunCurves2DEdit("Curves2DPullPush", [&] {
    box->EditedGrid()->PullInPushOut(x, y, ImagePullStrength(push), false, true, false, true, true);
    done = true;
  });
  // A throwing edit leaves through the rethrow in RunCurves2DEdit, so this test covers the
  // remaining case: the call returned without having run the edit.
  if (!done) return;
  SetPageSwitch(k2DCurvesPage, true);
  if (TGlyphSwitch* s = Curves2DSwitchOf(box); s != nullptr && !s->State()) s->SetState(true);
  box->update();
  InvalidateStages(999);
  State.UpdateImage(true, false);
  RecordUndoStep(push ? _("Push out 2D curves") : _("Pull in 2D curves"));
  if (UpdateDistributionsGlyphSwitch != nullptr) UpdateDistributionsGlyphSwitch->show();
}

// Handles a press on a colour in the image or the reference: turns the colour into a position on
// one of the grids and selects a dot, pulls or pushes, or starts a point drag there. Returns true
// when the press was used, and false to leave it to the caller.
bool TChromletMainForm::Curves2DColorSourceDown(uint32_t colour, int32_t shift, bool fromReference, int32_t tool) {
  try {
    // The grids are the step's input: the colour as the stages before it leave it.
    uint32_t in = colour;
    if (!fromReference) {
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      // Only the three colour bytes come from the LUT; the top byte is kept from the original
      // colour.
      if (const T3DLut* stage = Stage4Of(State.PresetCalculator.get()))
        in = (stage->ProcessColorBGRA32(colour) & 0x00FFFFFFu) | (colour & 0xFF000000u);
    }
    const auto grids = Curves2DGrids();
    TDisplacementGridBox* box = nullptr;
    for (TDisplacementGridBox* g : grids)
      if (g != nullptr && g->ManualFocus()) box = g;
    if (box == nullptr && std::find(grids.begin(), grids.end(), ActiveGridBox) != grids.end()) box = ActiveGridBox;
    if (box == nullptr) box = CurvesRBDisplacementGridBox;
    if (box == nullptr) return false;
    ActiveGridBox = box;
    // Scales a colour byte to grid units: 255 gives 1000 and 128 gives about 502. The horizontal
    // and vertical channels are blue and red on RB, red and green on RG, blue and green on GB; the
    // readout and paint handlers use the same pairs, and all of them must stay in step.
    const auto channel = [in](int32_t byteShift) { return float((in >> byteShift) & 0xFF) * 1000.0f / 255.0f; };
    float x = channel(kBlueShift), y = channel(kRedShift);
    if (box == CurvesRGDisplacementGridBox) {
      x = channel(kRedShift);
      y = channel(kGreenShift);
    } else if (box == CurvesGBDisplacementGridBox) {
      y = channel(kGreenShift);
    }
    const bool alt = (shift & kToolAlt) != 0;
    T2DEnvelopeDots& g = *box->EditedGrid();
    if (fromReference) {
      // Without Ctrl the old selection is dropped first; with Ctrl the nearest dot is added to it.
      if ((shift & kToolCtrl) == 0) g.DeselectAll();
      int32_t col = -1, row = -1;
      g.NearestVisibleDot(int32_t(std::lround(x)), int32_t(std::lround(y)), col, row);
      // The indices start at -1 and are checked against the grid's size, so nothing is selected
      // when no visible dot is found.
      if (col >= 0 && row >= 0 && col < g.Cols && row < g.Rows) g.Dots[size_t(col)][size_t(row)].Selected = 1;
      box->update();
      ReleaseImageMouse();
      return true;
    }
    if (tool == kToolPullIn || tool == kToolPushOut) {
      // Alt swaps the two tools: push out with Alt gives false and pulls in, pull in with Alt
      // gives true and pushes out.
      Curves2DPullPush(box, x, y, (tool == kToolPushOut) != alt);
      ReleaseImageMouse();
      return true;
    }
    if (tool == kToolMovePoint && ImageWithZoom1 != nullptr) {
      const int32_t px = int32_t(std::lround(x)), py = int32_t(std::lround(y));
      box->EditPoint(px, py);
      // Unlike the other branches, this one does not release the image mouse, because the press
      // begins a drag: the grid is set as the forward control so that it can follow the movement.
      ImageMouse.GridPointDrag = true;
      ImageWithZoom1->MouseForwardControl = box;
      if (alt)
        State.UpdateImage(true, false);
      else
        SetPickerTarget(box, px, py);
      return true;
    }
    return false;
  } catch (...) {
    ReleaseImageMouse();
    ShowMessageProc("Exception in ColorSourceMouseDown");
    return true;
  }
}

void TChromletMainForm::Curves2DChanged(bool showUpdate) {
  for (TDisplacementGridBox* box : Curves2DGrids())
    if (box != nullptr) box->update();
  if (showUpdate && UpdateDistributionsGlyphSwitch != nullptr) UpdateDistributionsGlyphSwitch->show();
}

// Runs an edit of the three grids while the calculator is held; the grids go back as they
// were when it throws.
void TChromletMainForm::RunCurves2DEdit(const char* name, const std::function<void()>& body) {
  // The copies are taken before the edit starts. All three grids are saved, even for an edit of
  // one, so the callers need not say which they touch.
  std::array<T2DEnvelopeDots, 3> before;
  const auto boxes = Curves2DGrids();
  for (size_t i = 0; i < 3; ++i)
    if (boxes[i] != nullptr) before[i].CopyFrom(*boxes[i]->EditedGrid());
  try {
    RelayoutHeld(body);
  } catch (...) {
    try {
      RelayoutHeld([&] {
        for (size_t i = 0; i < 3; ++i)
          if (boxes[i] != nullptr) boxes[i]->EditedGrid()->CopyFrom(before[i]);
      });
      Curves2DChanged(false);
    } catch (...) {
    }
    ShowMessageProc(std::string("Exception in ") + name);
    // Rethrown so that the lines after the call do not run: an edit that was rolled back must
    // leave no undo step and no switch changes behind.
    throw;
  }
}

void TChromletMainForm::CurvesRGDisplacementGridBoxChange(TDisplacementGridBox* box) {
  try {
    // While the update lock is held, the grids are being changed by code rather than by the user,
    // so neither the switches nor the image are touched.
    if (State.UpdateLock.load() > 0) return;
    SetPageSwitch(k2DCurvesPage, true);
    if (TGlyphSwitch* s = Curves2DSwitchOf(box); s != nullptr && !s->State()) s->SetState(true);
    InvalidateStages(999);
    State.UpdateImage(true, false);
    if (box != nullptr) box->update();
  } catch (...) {
    ShowMessageProc("Exception in CurvesRGDisplacementGridBoxChange");
  }
}

void TChromletMainForm::CurvesRGDisplacementGridBoxChangeEnd(TDisplacementGridBox* box) {
  try {
    // The GB grid is left out because its background shows the colours after the other two planes
    // and before its own. Moving its dots therefore leaves all three clouds valid, while a move on
    // RB or RG makes later ones out of date.
    if (box != CurvesGBDisplacementGridBox && UpdateDistributionsGlyphSwitch != nullptr) UpdateDistributionsGlyphSwitch->show();
    if (State.UpdateLock.load() > 0) return;
    const char* name = box == CurvesGBDisplacementGridBox   ? "Move G/B 2D curves"
                       : box == CurvesRGDisplacementGridBox ? "Move R/G 2D curves"
                       : box == CurvesRBDisplacementGridBox ? "Move R/B 2D curves"
                                                            : "Move 2D curves";
    RecordUndoStep(_(name));
  } catch (...) {
    ShowMessageProc("Exception in CurvesRGDisplacementGridBoxChangeEnd");
  }
}

// Sets the picker's source and result colours from a grid position. During a drag the source is
// the dot's start position and the result is where the grid now maps it; otherwise both come from
// the point under the mouse. The channel that the grid lacks stays 0.
void TChromletMainForm::Curves2DReadout(TDisplacementGridBox* box, int32_t mouseX, int32_t mouseY) {
  if (box == nullptr) return;
  PickerActive = false;
  T2DEnvelopeDots& g = *box->EditedGrid();
  const bool validDot = g.CurrentCol >= 0 && g.CurrentCol < g.Cols && g.CurrentRow >= 0 && g.CurrentRow < g.Rows;
  const bool dragging = box->Moving() && validDot;
  float x = 0, y = 0;
  if (dragging) {
    const TDotPoint& start = g.StartDots[size_t(g.CurrentCol)][size_t(g.CurrentRow)];
    x = float(start.X);
    y = float(start.Y);
  } else {
    TGridPoint p{};
    box->Calibrate(mouseX, mouseY, p, false);
    x = float(p.X);
    y = float(p.Y);
  }
  // The mouse can be outside the plotted area. Without the clamp a value could leave the range of
  // one byte and spill into a neighbouring channel when shifted.
  x = std::clamp(x, 0.0f, 1000.0f);
  y = std::clamp(y, 0.0f, 1000.0f);
  float rx = x, ry = y;
  if (dragging) {
    // Interpolation changes its arguments in place, hence the separate copies; x and y still hold
    // the source position. The second clamp is needed because a dot can be moved past the edge of
    // the range.
    g.Interpolation(rx, ry);
    rx = std::clamp(rx, 0.0f, 1000.0f);
    ry = std::clamp(ry, 0.0f, 1000.0f);
  }
  int32_t xShift = kBlueShift, yShift = kRedShift;
  if (box == CurvesRGDisplacementGridBox) {
    xShift = kRedShift;
    yShift = kGreenShift;
  } else if (box == CurvesGBDisplacementGridBox) {
    xShift = kBlueShift;
    yShift = kGreenShift;
  }
  // The source colour is cut to a whole byte and the result is rounded, so the position 500 gives
  // 127 in the first and 128 in the second.
  const auto trunc = [](float v) { return uint32_t(int32_t(v) * 255 / 1000); };
  const auto rnd = [](float v) { return uint32_t(std::lround(double(v) * 255.0 / 1000.0)); };
  PickerColor = (trunc(x) << xShift) | (trunc(y) << yShift);
  PickerResultColor = (rnd(rx) << xShift) | (rnd(ry) << yShift);
}

void TChromletMainForm::CurvesRGDisplacementGridBoxMouseMove(TDisplacementGridBox* box, QMouseEvent* event) {
  try {
    if (box == nullptr || event == nullptr) return;
    const QPoint at = event->position().toPoint();
    Curves2DReadout(box, at.x(), at.y());
    // The readout shows the grid's own result in place of the LUT's.
    const uint32_t result = PickerResultColor;
    // The result is saved before this call and put back after it, so the value worked out from the
    // grid remains, both in the field and in the colour watch.
    UpdatePicker();
    PickerResultColor = result;
    if (PickerColorWatch != nullptr) PickerColorWatch->SetColor2(BGRAToColor(result));
  } catch (...) {
    ShowMessageProc("Exception in CurvesRGDisplacementGridBoxMouseMove");
  }
}

// Serves two separate uses of a press. Alt without Shift starts a temporary view of the grid's
// nearest dot, which lasts until the mouse is released; the pull and push tools edit the grid at
// once. The modifier tests keep one press from doing both.
void TChromletMainForm::CurvesRBDisplacementGridBoxMouseDown(TDisplacementGridBox* box, QMouseEvent* event) {
  try {
    if (box == nullptr || event == nullptr) return;
    const Qt::KeyboardModifiers m = event->modifiers();
    if ((m & Qt::AltModifier) && !(m & Qt::ShiftModifier) && PageShown(Curves2DTabSheet)) {
      ActiveGridBox = box;
      // Any value other than 0 also tells the mouse-up handler that a view is active and has to be
      // ended.
      AltVisualizationMode = box == CurvesRBDisplacementGridBox ? 8 : box == CurvesRGDisplacementGridBox ? 10 : 12;
      T2DEnvelopeDots& g = *box->EditedGrid();
      TGridPoint p{};
      const QPoint at = event->position().toPoint();
      box->Calibrate(at.x(), at.y(), p, false);
      int32_t col = -1, row = -1;
      g.NearestVisibleDot(p.X, p.Y, col, row);
      // If no visible dot is found, these become -1; Curves2DReadout checks the range before it
      // uses them as indices.
      g.CurrentCol = col;
      g.CurrentRow = row;
      InvalidateStages(999);
      State.UpdateImage(true, false);
    }
    // The pull and push tools act on the pressed grid at the position under the mouse: the
    // readout's colour holds that position in the grid's two channels.
    const int32_t tool = ToolCode();
    if ((tool == kToolPullIn || tool == kToolPushOut) && !(m & (Qt::AltModifier | Qt::ControlModifier))) {
      TGridPoint p{};
      const QPoint at = event->position().toPoint();
      box->Calibrate(at.x(), at.y(), p, false);
      Curves2DPullPush(box, float(std::clamp(p.X, 0, 1000)), float(std::clamp(p.Y, 0, 1000)), tool == kToolPushOut);
    }
  } catch (...) {
    ShowMessageProc("Exception in CurvesRBDisplacementGridBoxMouseDown");
  }
}

void TChromletMainForm::CurvesRBDisplacementGridBoxMouseUp(TDisplacementGridBox*) {
  try {
    // An ordinary release ends here, which spares a full image update after each click on a grid.
    if (AltVisualizationMode == 0) return;
    AltVisualizationMode = 0;
    InvalidateStages(999);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in CurvesRBDisplacementGridBoxMouseUp");
  }
}

// Draws the X where the picked colour enters this step: the colour goes through the stage 4 LUT,
// and the grid's two channels give the position. With no such LUT there is no mark.
void TChromletMainForm::CurvesRGDisplacementGridBoxPaint(TDisplacementGridBox* box) {
  try {
    TChromletPresetCalculator* calc = State.PresetCalculator.get();
    if (box == nullptr || calc == nullptr) return;
    uint32_t c = 0;
    {
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      const T3DLut* stage = Stage4Of(calc);
      if (stage == nullptr) return;
      // The colour is copied out inside the scope, so the document is already released when the
      // drawing starts.
      c = stage->ProcessColorBGRA32InGammaProfile(PickerColor);
    }
    const auto channel = [c](int32_t shift) { return int32_t((c >> shift) & 0xFF); };
    int32_t vx = channel(kBlueShift), vy = channel(kRedShift);
    if (box == CurvesRGDisplacementGridBox) {
      vx = channel(kRedShift);
      vy = channel(kGreenShift);
    } else if (box == CurvesGBDisplacementGridBox) {
      vy = channel(kGreenShift);
    }
    TGridPoint p{};
    // The byte becomes a grid position, 200 giving 784 in whole numbers, and the last argument
    // true turns grid units into pixels; the mouse handlers pass false for the opposite direction.
    box->Calibrate(vx * 1000 / 255, vy * 1000 / 255, p, true);
    QPainter canvas(box);
    canvas.setPen(QPen(Qt::white, 1));
    DrawPixelLine(canvas, QPoint(p.X - 4, p.Y - 4), QPoint(p.X + 5, p.Y + 5));
    DrawPixelLine(canvas, QPoint(p.X - 4, p.Y + 5), QPoint(p.X + 5, p.Y - 4));
  } catch (...) {
    ShowMessageProc("Exception in CurvesRGDisplacementGridBoxPaint");
  }
}

// A plain click only names the undo step after the switch's present state. With Ctrl the click
// edits the grid instead: alone it resets the grid and turns the switch off, and with Shift it
// moves the grid by 0.1 towards its start and leaves the switch on.
void TChromletMainForm::Curves2DRBGlyphSwitchClick(TGlyphSwitch* sender) {
  try {
    TDisplacementGridBox* box = sender == Curves2DRBGlyphSwitch   ? CurvesRBDisplacementGridBox
                                : sender == Curves2DRGGlyphSwitch ? CurvesRGDisplacementGridBox
                                                                  : CurvesGBDisplacementGridBox;
    if (box == nullptr || sender == nullptr) return;
    const std::string name = Curves2DGridName(box);
    std::string undo;
    if (IsCtrlDown()) {
      SetPageSwitch(k2DCurvesPage, true);
      T2DEnvelopeDots& g = *box->EditedGrid();
      if (!IsShiftDown()) {
        RunCurves2DEdit("Curves2DRBGlyphSwitchClick", [&] { g.ResetToStart(); });
        sender->SetState(false);
        undo = FormatText(_("Reset %s 2D curve"), name);
      } else {
        RunCurves2DEdit("Curves2DRBGlyphSwitchClick", [&] { g.BlendToStart(true, false, 0.1f); });
        sender->SetState(true);
        undo = FormatText(_("Partial restore of %s 2D curve"), name);
      }
      InvalidateStages(999);
      box->update();
    } else {
      undo = FormatText(sender->State() ? _("Switch %s 2D Curve On") : _("Switch %s 2D Curve Off"), name);
    }
    RecordUndoStep(undo);
    Curves2DChanged(true);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DRBGlyphSwitchClick");
  }
}

void TChromletMainForm::Curves2DDepthScrollBarChange(TController*) {
  try {
    // The marks are set before the lock test, so even a change made by code under the lock causes
    // fresh distributions when the page is next shown.
    Distributions.Curves2DDirty = Distributions.ExtLutDirty = true;
    ImageChanged();
    if (State.UpdateLock.load() > 0) return;
    SetPageSwitch(k2DCurvesPage, true);
    // Passes the slider's own tag, where the grid edits pass 999, so the stages to recalculate are
    // chosen by this control.
    InvalidateStages(ControlTag("Curves2DDepthScrollBar"));
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DDepthScrollBarChange");
  }
}

// Resets all three grids. Shift clears the dots' values only, while a plain click rebuilds the
// grids. The page switch is then turned off under the update lock, so the single image update at
// the end covers everything.
void TChromletMainForm::Curves2DResetGlyphSwitchClick() {
  try {
    const bool shift = IsShiftDown();
    RunCurves2DEdit("Curves2DResetGlyphSwitchClick", [&] {
      // Held so that the grids' change handler leaves the RB/RG/GB switches as they were.
      const TUpdateLockGuard lock(State.UpdateLock);
      for (TDisplacementGridBox* box : Curves2DGrids()) {
        T2DEnvelopeDots& g = *box->EditedGrid();
        if (shift) {
          g.ClearValues(false);
        } else {
          box->CreateGrid();
        }
      }
    });
    RecordUndoStep(shift ? _("Reset 2D curves Brightness") : _("Reset 2D curves"));
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      SetPageSwitch(k2DCurvesPage, false);
    }
    InvalidateStages(999);
    // Rebuilt grids do not carry over the Pin all setting, so it is applied again from the switch.
    // The null sender tells the handler to add no undo step and no image update of its own.
    Curves2DPinAllGlyphSwitchChange(nullptr);
    Curves2DChanged(true);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DResetGlyphSwitchClick");
  }
}

// Makes the pins of all three grids follow the switch. It serves as the switch's handler and as a
// helper: only a call with a sender and without the update lock records an undo step and updates
// the image.
void TChromletMainForm::Curves2DPinAllGlyphSwitchChange(TController* sender) {
  try {
    if (Curves2DPinAllGlyphSwitch == nullptr) return;
    const bool on = Curves2DPinAllGlyphSwitch->State();
    RunCurves2DEdit("Curves2DPinAllGlyphSwitchChange", [&] {
      for (TDisplacementGridBox* box : Curves2DGrids()) {
        if (on) box->EditedGrid()->PinAll();
        else box->EditedGrid()->UnPinAll();
      }
    });
    Curves2DChanged(false);
    if (sender != nullptr && State.UpdateLock.load() == 0) {
      RecordUndoStep(on ? _("2D curves Pin All") : _("2D curves Unpin All"));
      State.UpdateImage(true, false);
    }
  } catch (...) {
    ShowMessageProc("Exception in Curves2DPinAllGlyphSwitchChange");
  }
}

void TChromletMainForm::Curves2DPinNeutralsGlyphSwitchChange() {
  try {
    RunCurves2DEdit("Curves2DPinNeutralsGlyphSwitchChange", [&] {
      for (TDisplacementGridBox* box : Curves2DGrids()) {
        T2DEnvelopeDots& g = *box->EditedGrid();
        // The neutral dots are those on the diagonal, where column and row are equal: (0,0) to
        // (6,6), seven dots in a 7 by 7 grid. The smaller dimension is the limit, so a grid that
        // is not square stays within its arrays.
        for (int32_t i = 0; i < std::min(g.Cols, g.Rows); ++i) g.Dots[size_t(i)][size_t(i)].Pinned = true;
      }
    });
    Curves2DChanged(false);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DPinNeutralsGlyphSwitchChange");
  }
}

void TChromletMainForm::Curves2DPinNeutralsGlyphSwitchClick() {
  try {
    RecordUndoStep(_("Pin 2D Curves neutrals"));
    State.UpdateImage(true, false);
    Curves2DChanged(true);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DPinNeutralsGlyphSwitchClick");
  }
}

// The click changes no dots. The switch takes effect later, when Smooth reads its state while Alt
// is held.
void TChromletMainForm::Curves2DProportionalGlyphSwitchClick() {
  try {
    RecordUndoStep(_("Switch 2D curves Proportional mode"));
    State.UpdateImage(true, false);
    Curves2DChanged(true);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DProportionalGlyphSwitchClick");
  }
}

void TChromletMainForm::Curves2DResetLumaGlyphSwitchClick() {
  try {
    // The full factor of 1 removes the luminance change in one go; with Shift each click applies
    // 0.1.
    const float factor = IsShiftDown() ? 0.1f : 1.0f;
    RunCurves2DEdit("Curves2DResetLumaGlyphSwitchClick", [&] {
      for (TDisplacementGridBox* box : Curves2DGrids()) ResetGridLuminance(*box->EditedGrid(), factor);
    });
    Curves2DChanged(false);
    RecordUndoStep(_("Reset 2D curves Luminance"));
    InvalidateStages(999);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DResetLumaGlyphSwitchClick");
  }
}

void TChromletMainForm::Curves2DResetNeutralsGlyphSwitchClick() {
  try {
    RunCurves2DEdit("Curves2DResetNeutralsGlyphSwitchClick", [&] {
      for (TDisplacementGridBox* box : Curves2DGrids()) {
        T2DEnvelopeDots& g = *box->EditedGrid();
        for (int32_t i = 0; i < std::min(g.Cols, g.Rows); ++i) {
          TDotPoint& d = g.Dots[size_t(i)][size_t(i)];
          d = g.StartDots[size_t(i)][size_t(i)];
          // The assignment above copies the whole start dot including its pin state, so the pin
          // has to be set after it.
          d.Pinned = true;
        }
      }
    });
    Curves2DChanged(false);
    RecordUndoStep(_("Reset 2D curves Neutral points"));
    InvalidateStages(999);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DResetNeutralsGlyphSwitchClick");
  }
}

// Smooths all three grids. Shift turns off the first two options of Smooth, and the proportional
// option needs both Alt and the Proportional switch. The keys are read before the edit, so all the
// grids get the same treatment even if a key is released meanwhile.
void TChromletMainForm::Curves2DSmoothGlyphSwitchClick() {
  try {
    const bool shift = IsShiftDown(), alt = IsAltDown();
    const bool proportional = alt && Curves2DProportionalGlyphSwitch != nullptr && Curves2DProportionalGlyphSwitch->State();
    RunCurves2DEdit("Curves2DSmoothGlyphSwitchClick", [&] {
      for (TDisplacementGridBox* box : Curves2DGrids())
        box->EditedGrid()->Smooth(!shift, !shift, false, proportional, false, true);
    });
    Curves2DChanged(false);
    InvalidateStages(999);
    State.UpdateImage(true, false);
    RecordUndoStep(_("Smooth 2D Grids"));
  } catch (...) {
    ShowMessageProc("Exception in Curves2DSmoothGlyphSwitchClick");
  }
}

void TChromletMainForm::Curves2DRandomizeGlyphSwitchClick() {
  try {
    const bool shift = IsShiftDown(), alt = IsAltDown();
    RunCurves2DEdit("Curves2DRandomizeGlyphSwitchClick", [&] {
      for (TDisplacementGridBox* box : Curves2DGrids()) {
        T2DEnvelopeDots& g = *box->EditedGrid();
        // Alt is tested first and wins when Shift is held too. Only the plain click returns the
        // grid to its start before randomizing; the other two variants are applied to the grid as
        // it stands.
        if (alt) {
          g.RandomizeCornerSteps(Random);
        } else if (shift) {
          g.RandomizeCornerRegions(400, false, Random);
        } else {
          g.ResetToStart();
          g.RandomizeCorners(400, false, Random);
        }
      }
    });
    Curves2DChanged(false);
    if (PagesRadioGroup != nullptr && !PagesRadioGroup->GetSwitchState(k2DCurvesPage)) {
      // The lock keeps the handlers that test it from reacting to the page switch, so the image is
      // updated once, after the stages have been invalidated.
      const TUpdateLockGuard lock(State.UpdateLock);
      SetPageSwitch(k2DCurvesPage, true);
    }
    InvalidateStages(999);
    State.UpdateImage(true, false);
    RecordUndoStep(_("Randomize 2D curves"), true);
  } catch (...) {
    ShowMessageProc("Exception in Curves2DRandomizeGlyphSwitchClick");
  }
}

}  // namespace chromlet
