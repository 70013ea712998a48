// The tool pages frame: the page selector with its on/off switches, the page synchronisation,
// the layout of the pages on resize and the Window menu's page commands.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/StyleGUI.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/gui/Controller_Qt.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/ChromletMain_BasicPanel.h"
#include "mainwindow/ChromletMain_BlockDiagram.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

// Must equal the number of captions added in CreateToolPages and of sheets listed in ShowPage; the
// next and previous page commands also wrap around at this count.
constexpr int32_t kPageCount = 7;
constexpr int32_t kPagesRowHeight = 22;

// Resizes of the page control and the Transform sheet reach their handlers through this.
class TResizeRelay : public QObject {
 public:
  // The relay is a child of the given parent, so Qt deletes it together with that parent. The
  // callback receives the watched object, which lets one relay serve several widgets.
  TResizeRelay(QObject* parent, std::function<void(QObject*)> onResize)
      : QObject(parent), onResize_(std::move(onResize)) {}

 protected:
  // A filter sees the event before the widget does, but Qt has already set the new geometry by
  // then, so the callback can read width and height. Returning the base result lets the event go
  // on to the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      // An exception must not travel through Qt's event dispatch, so it ends here as a message.
      try {
        onResize_(watched);
      } catch (...) {
        ShowMessageProc("Exception in PageControl1Resize");
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(QObject*)> onResize_;
};

}  // namespace

// Builds in a fixed order: the selector and the empty sheets, then the page builders, then the
// selector's handlers with the first page, then the resize relay and menu commands, and last the
// registration and binding of the controls to the preset.
void TChromletMainForm::CreateToolPages() {
  PagesRadioGroup = new TKivRadioGroup(ToolsPanel);
  PagesRadioGroup->setObjectName(QStringLiteral("PagesRadioGroup"));
  PagesRadioGroup->SetColumns(kPageCount);
  PagesRadioGroup->Items().BeginUpdate();
  // The position here is the button index used throughout: 0 Channels, 1 Volume, 2 A/B, 3 C/L, 4
  // Curves, 5 2DCurves, 6 Mask. A new order needs the same change in ShowPage and in the switches
  // over the button index. PageName cuts off the bracketed prefix.
  for (const char* item : {"[x21]Channels", "[x15]Volume", "[x54]A/B", "[x34]C/L", "[x65]Curves", "[x16]2DCurves",
                           "[x37]Mask"})
    PagesRadioGroup->Items().Add(UTF8ToWide(item));
  PagesRadioGroup->Items().EndUpdate();

  // Flat pages: the selector above them chooses the sheet, the tabs stay hidden.
  PageControl1->tabBar()->hide();
  // Creates one sheet and stores it through the field reference. The order of the tabs does not
  // matter to the selector, because ShowPage picks a sheet by pointer and not by tab index.
  auto sheet = [this](QWidget*& field, const char* name, const char* caption) {
    auto* panel = new TKivPanel();
    panel->setObjectName(QString::fromLatin1(name));
    PageControl1->addTab(panel, QString::fromUtf8(_(caption)));
    field = panel;
  };
  sheet(TabSheet1, "TabSheet1", "Discrete Colors");
  sheet(TabSheet2, "TabSheet2", "Operations");
  sheet(VolumeTabSheet, "VolumeTabSheet", "Volume");
  sheet(ChannelMixerTabSheet, "ChannelMixerTabSheet", "Channels");
  sheet(ABGridTabSheet, "ABGridTabSheet", "Transform");
  sheet(CLGridTabSheet, "CLGridTabSheet", "C/L");
  sheet(CurvesTabSheet, "CurvesTabSheet", "Curves");
  sheet(Curves2DTabSheet, "Curves2DTabSheet", "2DCurves");
  sheet(ToolsTabSheet, "ToolsTabSheet", "Tools");
  sheet(BasicTabSheet, "BasicTabSheet", "Basic");
  // These two sheets have no entry in ShowPage, so no selector button brings them up.
  TabSheet1->setVisible(false);
  TabSheet2->setVisible(false);

  CreateTransformPage();
  CreateExternalLutPanel();
  CreateCurves2DPage();
  CreateChannelMixerPage();
  CreateVolumePage();
  CreateMaskPanel();
  CreateBlockDiagram();
  CreateHiddenPages();
  CreateBasicPanelTools();
  CreateCurvesPage();
  CreateCLPage();
  CreateImageTools();
  for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2})
    if (box != nullptr) box->OnPaint = [this](TDisplacementGridBox* b) { DisplacementGridBox2Paint(b); };
  AddTabPresetMenuItems();

  // Attached only after the builders have run, so a change made to the selector during
  // construction does not reach these handlers.
  PagesRadioGroup->OnChange = [this](TController* sender) { PagesRadioGroupChange(sender); };
  PagesRadioGroup->SetOnSwitchChange([this](TController* sender) { PagesRadioGroupSwitchChange(sender); });
  PagesRadioGroup->SetOnSwitchClick([this](TController* sender) { PagesRadioGroupSwitchClick(sender); });
  {
    // The lock lets the start page be set without plotting: PageControl1Change sees it and skips
    // the backgrounds. ShowPage is called as well because PagesRadioGroupChange leaves the sheet
    // alone while the effect chain is in use.
    const TUpdateLockGuard lock(State.UpdateLock);
    PagesRadioGroup->SetItemIndex(2);
    ShowPage(2);
  }

  auto* relay = new TResizeRelay(this, [this](QObject* watched) {
    if (watched == PageControl1) PageControl1Resize();
    else if (watched == ABGridTabSheet) ABGridTabSheetResize();
  });
  PageControl1->installEventFilter(relay);
  ABGridTabSheet->installEventFilter(relay);

  // Connects a menu action by name and enables it; a name without an action is skipped. The lambda
  // keeps the name as a bare pointer for its message, so it has to be a string literal or
  // something else that lives as long as the connection.
  auto hook = [this](const char* name, std::function<void()> handler) {
    if (QAction* a = Action(name)) {
      connect(a, &QAction::triggered, this, [this, handler = std::move(handler), name] {
        try {
          handler();
        } catch (...) {
          ShowMessageProc(std::string("Exception in ") + name);
        }
      });
      a->setEnabled(true);
    }
  };
  hook("Nexttab1", [this] { MenuWindowNextPageClick(); });
  hook("Prevtab1", [this] { MenuWindowPrevPageClick(); });
  hook("Turncurrenttabonoff1", [this] { Turncurrenttabonoff1Click(); });
  hook("Randomizecurrenttab1", [this] { MenuRandomizeCurrentPageClick(); });
  hook("SelectAll1", [this] { SelectAll1Click(); });
  hook("Inverseselection1", [this] { MenuEditInverseSelectionClick(); });
  hook("Deselect1", [this] { Deselect1Click(); });

  if (State.Controllers) RegisterControllersIn(*State.Controllers, ToolsPanel);
  if (State.Preset)
    State.Preset->OnLutLoaded = [this](TChromletPreset* preset, int32_t stage) { PresetParameterChanged(preset, stage); };
  BindControlsToPreset();
  if (StyleGui1 != nullptr) StyleGui1->UpdateGui(ToolsPanel, false, StyleGui1->BackgroundColor());
}

// Tests which sheet is current, not whether it is on screen, so it also holds while the window is
// hidden.
bool TChromletMainForm::PageShown(const QWidget* sheet) const {
  return sheet != nullptr && PageControl1 != nullptr && PageControl1->currentWidget() == sheet;
}

// Translates a button index to its sheet. An index out of range, such as the -1 that
// PagesRadioGroupChange passes when there is no selector, or a sheet not yet created leaves the
// current page as it is.
void TChromletMainForm::ShowPage(int32_t button) {
  QWidget* const sheets[kPageCount] = {ChannelMixerTabSheet, VolumeTabSheet, ABGridTabSheet, CLGridTabSheet,
                                       CurvesTabSheet,       Curves2DTabSheet, ToolsTabSheet};
  if (button < 0 || button >= kPageCount || sheets[button] == nullptr) return;
  PageControl1->setCurrentWidget(sheets[button]);
}

// Gives the caption without its prefix: in "[x21]Channels" the bracket closes at position 4, so
// the text from 5 on, "Channels", is returned. A caption without a bracket comes back whole, and a
// bad index gives an empty name.
std::u16string TChromletMainForm::PageName(int32_t button) const {
  if (PagesRadioGroup == nullptr || button < 0 || button >= PagesRadioGroup->Items().Count()) return {};
  const std::u16string item = PagesRadioGroup->Items().Get(button);
  const size_t close = item.find(u']');
  return close == std::u16string::npos ? item : item.substr(close + 1);
}

// Compares first, so a switch that already has the wanted state is not set again.
void TChromletMainForm::SetPageSwitch(int32_t button, bool on) {
  if (PagesRadioGroup != nullptr && PagesRadioGroup->GetSwitchState(button) != on) PagesRadioGroup->SetSwitchState(button, on);
}

// A null sender marks a call from code: the pickers are then not reset and the page is not
// synchronised.
void TChromletMainForm::PagesRadioGroupChange(TController* sender) {
  try {
    const int32_t index = PagesRadioGroup != nullptr ? PagesRadioGroup->ItemIndex() : -1;
    // With the effect chain in use the selector neither changes the sheet nor the active grid box.
    if (!UseEffectChain.load()) {
      ShowPage(index);
      if (index == 2) ActiveGridBox = DisplacementGridBox1;
      if (index == 3) {
        auto* la = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLA"));
        auto* lb = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLB"));
        // The C/L page has two grid boxes. LB stays active if it already was; otherwise LA takes
        // over.
        if (la != nullptr && ActiveGridBox != lb) ActiveGridBox = la;
        if (la != nullptr && !(lb != nullptr && lb->hasFocus())) la->SetManualFocus(true);
      }
    }
    if (sender != nullptr) ResetPickers();
    ToolKivRadioGroupChange();
    // Null is passed because the pickers were already reset above; a sender would make
    // PageControl1Change reset them again.
    if (sender != nullptr) PageControl1Change(nullptr);
    SetPickerTarget(nullptr, 0, 0);
  } catch (...) {
    ShowMessageProc("Exception in PagesRadioGroupChange");
  }
}

// Runs in two parts: with a sender it finds the button, marks what depends on that page and aligns
// the curve steps; then, unless updates are locked, it records the undo step and redraws. A null
// sender skips the first part and uses the selected button.
void TChromletMainForm::PagesRadioGroupSwitchChange(TController* sender) {
  try {
    if (PagesRadioGroup == nullptr) return;
    int32_t button = PagesRadioGroup->ItemIndex();
    if (sender != nullptr) {
      // The sender may be the switch itself or the plain button beside it. If neither matches, the
      // selected page is taken.
      for (int32_t i = 0; i < PagesRadioGroup->ButtonCount(); ++i)
        if (static_cast<TController*>(PagesRadioGroup->GetSwitchControl(i)) == sender ||
            static_cast<TController*>(PagesRadioGroup->PlainButton(i)) == sender)
          button = i;
      switch (button) {
        case 0:
        case 1:
        case 6:
          InvalidateStages(0);
          break;
        case 2:
          // Marks the other backgrounds but not the A/B one, since the page's own switch does not
          // change what it plots behind its grid. The C/L case below does the same and leaves out
          // CLDirty.
          Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
          Distributions.Curves2DDirty = Distributions.MaskDirty = Distributions.ExtLutDirty = true;
          break;
        case 3:
          Distributions.ABDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
          Distributions.Curves2DDirty = Distributions.MaskDirty = Distributions.ExtLutDirty = true;
          break;
        default:
          break;
      }
      // The one Curves button drives both curve steps of a version-1 preset.
      TChromletPreset* preset = State.Preset.get();
      // Values are compared before they are set, so a step that already agrees is not written.
      // With CurvesEnabled at 1, ModelCurves at 0 and Curves at 1, only ModelCurves is changed.
      if (preset != nullptr && !UseEffectChain.load() && preset->CurvesEnabled != nullptr) {
        const int32_t on = preset->CurvesEnabled->Value();
        if (preset->ModelCurves != nullptr && preset->ModelCurves->Enabled->Value() != on) preset->ModelCurves->Enabled->SetValue(on);
        if (preset->Curves != nullptr && preset->Curves->Enabled->Value() != on) preset->Curves->Enabled->SetValue(on);
      }
    }
    const std::u16string name = PageName(button);
    // The return comes after the marks and the curve steps, so these are up to date even under a
    // lock; only the undo step, the signal path and the image update are left out.
    if (State.UpdateLock.load() > 0) return;
    const bool on = PagesRadioGroup->GetSwitchState(button);
    // The untranslated text for switching on button 1 is "Turn on Volume tab".
    RecordUndoStep(std::string(on ? _("Turn on ") : _("Turn off ")) + WideToUTF8(name) + _(" tab"));
    DrawSignalPath();
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in PagesRadioGroupSwitchChange");
  }
}

// A click with Ctrl held resets the page's settings and then turns the page off; without Ctrl
// nothing happens here.
void TChromletMainForm::PagesRadioGroupSwitchClick(TController* sender) {
  try {
    if (sender == nullptr || !IsCtrlDown() || PagesRadioGroup == nullptr) return;
    int32_t button = -1;
    // Only the switch controls are compared, not the plain buttons as in
    // PagesRadioGroupSwitchChange, so a click from elsewhere leaves the index at -1 and ends the
    // handler.
    for (int32_t i = 0; i < PagesRadioGroup->ButtonCount(); ++i)
      if (static_cast<TController*>(PagesRadioGroup->GetSwitchControl(i)) == sender) button = i;
    if (button < 0) return;
    switch (button) {
      case 0: ChannelMixerResetGlyphSwitchClick(false); break;
      case 1: VolumeResetGlyphSwitchClick(); break;
      case 2: ResetGridButtonClick(); break;
      case 3: TransformLCResetGlyphSwitchClick(); break;
      case 4: CurvesRGBResetGlyphSwitchClick(true); break;
      case 5: Curves2DResetGlyphSwitchClick(); break;
      case 6: MaskCurveResetGlyphSwitchClick(false); break;
      default: break;
    }
    SetPageSwitch(button, false);
  } catch (...) {
    ShowMessageProc("Exception in PagesRadioGroupSwitchClick");
  }
}

// First brings the shape and size selectors in line with the edited grids, then refreshes the
// backgrounds of the shown page. The first part also runs under a caller's lock, the second does
// not.
void TChromletMainForm::PageControl1Change(QObject* sender) {
  try {
    Debug("PageControl1Change start");
    if (DisplacementGridBox1 == nullptr) return;
    {
      // The guard ends with this block, before the lock is tested below, so that test sees only
      // locks held by callers.
      const TUpdateLockGuard lock(State.UpdateLock);
      const T2DEnvelopeDots& grid = *DisplacementGridBox1->EditedGrid();
      const bool circular = grid.Circular;
      // A circular grid has as many cells as columns, an open one has one less: 8 circular columns
      // and 9 open columns both look for the item "8".
      const std::u16string cells = UTF8ToWide(std::to_string(circular ? grid.Cols : grid.Cols - 1));
      if (ABGridShapeRadioGroup != nullptr) ABGridShapeRadioGroup->SetItemIndex(circular ? 1 : 0);
      if (GridSizeRadioGroup != nullptr) {
        for (int32_t i = 0; i < GridSizeRadioGroup->Items().Count(); ++i)
          if (GridSizeRadioGroup->Items().Get(i) == cells) GridSizeRadioGroup->SetItemIndex(i);
      }
      auto* la = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLA"));
      if (GridCLSizeComboBox != nullptr && la != nullptr) {
        const std::u16string clCells = UTF8ToWide(std::to_string(la->EditedGrid()->Cols - 1));
        // The selector's items are its caption's ";"-separated texts.
        const std::u16string& items = GridCLSizeComboBox->Caption();
        int32_t item = 0;
        // With items "4;8;16" and 9 columns the text sought is "8": the first pass compares "4"
        // and moves to position 2, the second matches and selects item 1. After the last item the
        // missing separator becomes the text's size, so the next start lies past the end and the
        // loop stops.
        for (size_t from = 0; from <= items.size(); ++item) {
          const size_t to = std::min(items.find(u';', from), items.size());
          if (items.compare(from, to - from, clCells) == 0) {
            if (GridCLSizeComboBox->SelectorPosition() != item) GridCLSizeComboBox->SetSelectorPositionSilent(item);
            break;
          }
          from = to + 1;
        }
      }
    }
    if (State.UpdateLock.load() <= 0) {
      if (sender != nullptr) ResetPickers();
      // The dirty backgrounds of the page now shown.
      if (PageShown(ABGridTabSheet) && Distributions.ABDirty) PlotABDistribution(true);
      if (PageShown(Curves2DTabSheet)) Curves2DTabSheetShow();
      if (PageShown(ToolsTabSheet) && Distributions.MaskDirty) CalcMaskChannelHistogram();
      Debug("PageControl1Change Finish");
    } else {
      Debug("PageControl1Change cancel");
    }
    (void)sender;
  } catch (...) {
    ShowMessageProc("Exception in PageControl1Change");
  }
}

// Does nothing until the selector and the A/B panel exist, since a resize can arrive while the
// pages are still being built.
void TChromletMainForm::PageControl1Resize() {
  if (PagesRadioGroup == nullptr || ABPanel == nullptr) return;
  const int32_t w = PageControl1->width(), h = PageControl1->height();
  PagesRadioGroup->setGeometry(PageControl1->x(), 2, w, kPagesRowHeight);
  // The sheets are the page control's stack; their client sizes follow it.
  // The version-2 layout has moved the Basic panel off the sheet.
  const bool basicOnSheet = BasicPanel != nullptr && BasicPanel->parentWidget() == ABGridTabSheet;
  // With the Basic panel on the sheet, the A/B panel starts at 4 and is kBasicPanelHeight + 8
  // shorter than the sheet. The Basic panel follows after a gap of 4, so it ends exactly at the
  // bottom edge. The lower bound of 0 keeps a very small window from giving negative sizes.
  ABPanel->setGeometry(4, 4, std::max(0, w - 8), std::max(0, h - (basicOnSheet ? kBasicPanelHeight + 8 : kV2ABPanelMargin)));
  if (basicOnSheet)
    BasicPanel->setGeometry(4, ABPanel->y() + ABPanel->height() + 4, std::max(0, w - 8), kBasicPanelHeight);
  ABGridTabSheetResize();
  // Set before PageControl1Change, which recomputes the mask histogram only if its flag is set and
  // the Mask page is shown.
  Distributions.MaskDirty = Distributions.ExtLutDirty = true;
  PageControl1Change(nullptr);
  DrawSignalPath();
}

// Steps forward past buttons with an empty caption and wraps from 6 to 0. The number of tries is
// bounded, so the search ends even if no caption is filled. No selection counts as page 0, so the
// first step leads to 1.
void TChromletMainForm::MenuWindowNextPageClick() {
  if (PagesRadioGroup == nullptr) return;
  int32_t index = std::max(0, PagesRadioGroup->ItemIndex());
  for (int32_t tries = 0; tries < kPageCount; ++tries) {
    index = (index + 1) % kPageCount;
    if (!PagesRadioGroup->Items().Get(index).empty()) break;
  }
  PagesRadioGroup->SetItemIndex(index);
}

void TChromletMainForm::MenuWindowPrevPageClick() {
  if (PagesRadioGroup == nullptr) return;
  int32_t index = std::max(0, PagesRadioGroup->ItemIndex());
  for (int32_t tries = 0; tries < kPageCount; ++tries) {
    // The page count is added first because the remainder of a negative number is negative in C++:
    // from page 0 this gives (7 + 0 - 1) % 7 = 6.
    index = (kPageCount + index - 1) % kPageCount;
    if (!PagesRadioGroup->Items().Get(index).empty()) break;
  }
  PagesRadioGroup->SetItemIndex(index);
}

void TChromletMainForm::Turncurrenttabonoff1Click() {
  if (PagesRadioGroup == nullptr) return;
  const int32_t index = PagesRadioGroup->ItemIndex();
  if (index >= 0) PagesRadioGroup->SetSwitchState(index, !PagesRadioGroup->GetSwitchState(index));
}

// The cases use the selector's button index, so they must follow the caption order in
// CreateToolPages.
void TChromletMainForm::MenuRandomizeCurrentPageClick() {
  if (PagesRadioGroup == nullptr) return;
  // Volume and C/L have none.
  switch (PagesRadioGroup->ItemIndex()) {
    case 0: ChannelMixerRandomizeButtonClick(false); break;
    case 2: RandomizeABgridClick(); break;
    case 4: Randomizecurves1Click(); break;
    case 5: Curves2DRandomizeGlyphSwitchClick(); break;
    case 6: MaskRandomizeGlyphSwitchClick(); break;
    default: break;
  }
}

// The state is kept in the button alone; the command flips it there, so menu and button cannot
// disagree.
void TChromletMainForm::PinAll1Click() {
  if (PinAllButton != nullptr) PinAllButton->SetState(!PinAllButton->State());
}

}  // namespace chromlet
