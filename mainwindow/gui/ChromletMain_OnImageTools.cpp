// The on-image tools: the tool palette, the target-tool groups, the pickers, the cursors and the
// routing of the image view's mouse to the colour-driven tools of the page shown. The pages
// built elsewhere hang their tools on the dispatch points (TPageToolHooks); the A/B and C/L
// grid tools (DoTool, DoInTool) and the zooms and marquees are here.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/LibColorSpaces.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/ColorWheelController.h"
#include "components/gui/Cursors.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/MultiRangeScrollbar.h"
#include "core/DebugLog.h"
#include "lut/Lib3DLUT.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletPreferences.h"

namespace chromlet {

namespace {

// Height of the tools row in pixels. The width below is the most one of the eight palette columns
// gets, so the palette never grows beyond 8 * 46 = 368 pixels.
constexpr int32_t kPaletteHeight = 26;
constexpr int32_t kPaletteButtonWidth = 46;

// Deselects a group, keeping its item as -(index + 1).
void Deselect(TKivRadioGroup* group) {
  // Item 2 becomes -3. A group that is already negative is left alone, so a second call does not
  // overwrite the remembered item.
  if (group != nullptr && group->ItemIndex() >= 0) group->SetItemIndex(-(group->ItemIndex() + 1));
}

// Selects the remembered item of a deselected group; false when it has none.
bool RestoreRemembered(TKivRadioGroup* group) {
  // -3 gives back item 2. Item 0 is kept as -1, the same value as "nothing selected", so it counts
  // as not remembered; ResetPickers covers that for the palette by selecting item 0 itself.
  if (group == nullptr || group->ItemIndex() >= -1) return false;
  group->SetItemIndex(-group->ItemIndex() - 1);
  return true;
}

// Callers tell three cases apart: 0 and up is a live item, -1 is no item (also for a null group),
// and below -1 is an item put aside by Deselect.
int32_t Selected(const TKivRadioGroup* group) { return group != nullptr ? group->ItemIndex() : -1; }

// Turns Qt's modifiers into the bit mask that the tool events carry. The bits combine, so Shift
// with Alt sets both. It reads the modifiers of the event itself, not the keyboard's present
// state.
int32_t ShiftBits(Qt::KeyboardModifiers m) {
  return ((m & Qt::ShiftModifier) ? kToolShift : 0) | ((m & Qt::AltModifier) ? kToolAlt : 0) |
         ((m & Qt::ControlModifier) ? kToolCtrl : 0);
}

// The tools row follows the bottom panel: it sits in the gap above it.
class TToolRowRelay : public QObject {
 public:
  // The parent owns the filter, so it needs no delete by the caller. The relay keeps its own copy
  // of the layout function, which therefore must capture only what lives as long as the parent.
  TToolRowRelay(QObject* parent, std::function<void()> layout) : QObject(parent), layout_(std::move(layout)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The row is placed by hand with setGeometry, so it must be laid out again whenever a watched
    // panel moves or changes size.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
      // Qt does not support exceptions passing through its event dispatch, so they are caught
      // here.
      try {
        layout_();
      } catch (...) {
        ShowMessageProc("Exception in the tools row layout");
      }
    }
    // The event is only observed: passing it to the base class lets the panel still handle its own
    // move or resize.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> layout_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building the palette and the groups

void TChromletMainForm::CreateImageTools() {
  // Each group gets its first selection before its OnChange is assigned further down, so none of
  // the change handlers runs while some of the controls they use do not exist yet.
  ToolKivRadioGroup = new TKivRadioGroup(ToolsPanel);
  ToolKivRadioGroup->setObjectName(QStringLiteral("ToolKivRadioGroup"));
  ToolKivRadioGroup->SetColumns(8);
  ToolKivRadioGroup->Items().BeginUpdate();
  // Eight entries for the eight columns. A backtick separates a caption from its hint, and "|>"
  // starts each of several subtools that share one column, as Pull and Push do. The order matters:
  // the mouse code compares tool codes with plain numbers such as 0 to 3.
  const std::string items[] = {
      _("Move") + std::string("`") + _("Move single point"),
      _("Mv4") + std::string("`") + _("Move four points around current color"),
      std::string("|>") + _("Pull") + "`" + _("Pull in") + "`" + _("Pull points into current color") + "|>" + _("Push") +
          "`" + _("Push out") + "`" + _("Push points away from current color"),
      _("Sel") + std::string("`") + _("Select grid points by marquee selection over image"),
      _("Add") + std::string("`") + _("Add color to color swatches palette"),
      std::string("|>") + _("Zm+") + "`" + _("Zoom in") + "`" + _("Zoom in") + "|>" + _("Zm-") + "`" +
          _("Zoom out") + "`" + _("Zoom out") + "|>" + _("ZmW") + "`" + _("Zoom window") + "`" + _("Zoom window"),
      _("Alpha") + std::string("`") + _("Alpha channel marquee selection"),
      _("Chart") + std::string("`") + _("Color chart grid tool"),
  };
  for (const std::string& item : items) ToolKivRadioGroup->Items().Add(UTF8ToWide(item));
  ToolKivRadioGroup->Items().EndUpdate();
  // All-off must be allowed, because choosing a target tool or a picker deselects the palette
  // through a negative index.
  ToolKivRadioGroup->AllowAllOff = true;
  ToolKivRadioGroup->SetItemIndex(0);

  // Builds one target-tool group with a column per caption and nothing selected. The whole
  // caption, including a hint after the backtick, is the key given to the translation, so changing
  // either part changes the key.
  auto group = [this](TKivRadioGroup*& field, const char* name, std::initializer_list<const char*> captions) {
    field = new TKivRadioGroup(ToolsPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetColumns(static_cast<int32_t>(captions.size()));
    field->Items().BeginUpdate();
    for (const char* c : captions) field->Items().Add(UTF8ToWide(_(c)));
    field->Items().EndUpdate();
    field->AllowAllOff = true;
    field->SetItemIndex(-1);
  };
  group(ABGridTATTypeRadioGroup, "ABGridTATTypeRadioGroup", {"Exact`Exact color replace tool", "Color", "Hue", "Lum`Luminance"});
  group(CurvesTATTypeRadioGroup, "CurvesTATTypeRadioGroup", {"Grey", "Exact", "Color", "Hue", "Sat", "Lum"});
  group(ModelCurvesTATTypeRadioGroup, "ModelCurvesTATTypeRadioGroup", {"Grey", "Exact", "Color", "Hue", "Sat", "Lum"});
  ModelCurvesTATTypeRadioGroup->hide();
  CurvesPickerColorShape = new TKivColorPlate(ToolsPanel);
  CurvesPickerColorShape->setObjectName(QStringLiteral("CurvesPickerColorShape"));
  CurvesPickerColorShape->Loading = true;
  CurvesPickerColorShape->SetColor(0x808080);
  CurvesPickerColorShape->Loading = false;
  CurvesPickerColorShape->hide();
  // The lambda takes minus by value because it is called long after the loop variable is gone.
  // Both buttons start hidden; ModelCurvesTATTypeRadioGroupChange shows them together with the
  // colour plate.
  for (const bool minus : {true, false}) {
    auto* button = new TGlyphSwitch(ToolsPanel);
    button->setObjectName(QString::fromLatin1(minus ? "CurvesColorLMinusGlyphSwitch" : "CurvesColorLPlusGlyphSwitch"));
    button->SetCaption(minus ? u"L-" : u"L+");
    button->SetKind(TSwitchKind::skButton);
    button->OnClick = [this, minus](TController*) { CurvesColorLMinusGlyphSwitchChange(minus); };
    button->hide();
    (minus ? CurvesColorLMinusGlyphSwitch : CurvesColorLPlusGlyphSwitch) = button;
  }

  ToolKivRadioGroup->OnChange = [this](TController*) { ToolKivRadioGroupChange(); };
  ABGridTATTypeRadioGroup->OnChange = [this](TController*) { ABGridTATTypeRadioGroupChange(); };
  CurvesTATTypeRadioGroup->OnChange = [this](TController*) { CurvesTATTypeRadioGroupChange(); };
  ModelCurvesTATTypeRadioGroup->OnChange = [this](TController*) { ModelCurvesTATTypeRadioGroupChange(); };

  // Captures only this, so the copies held by the two event filters stay usable after
  // CreateImageTools returns. It reads the panels anew on each call.
  auto layout = [this] {
    if (BottomToolsPanel == nullptr || ToolKivRadioGroup == nullptr) return;
    // Above the bottom panel, or the tools panel's bottom once the panel is the window's.
    const int32_t bottom = BottomToolsPanel->parentWidget() == ToolsPanel ? BottomToolsPanel->y() : ToolsPanel->height();
    const int32_t top = bottom - kPaletteHeight - 4;
    // The palette takes what it needs up to 56 % of the row, the target-tool group the rest.
    const int32_t row = std::max(0, ToolsPanel->width() - 8);
    // With a panel 608 wide the row is 600 and the palette gets min(368, 336) = 336. The target
    // group then starts at 346 with 258 pixels left: the A/B group takes its full 248, the curves
    // group is cut from 264 to 258.
    const int32_t paletteWidth = std::min(8 * kPaletteButtonWidth, row * 56 / 100);
    ToolKivRadioGroup->setGeometry(4, top, paletteWidth, kPaletteHeight);
    const int32_t left = 4 + paletteWidth + 6;
    const int32_t width = std::max(0, ToolsPanel->width() - left - 4);
    // Both target groups share the same place. This works because their visibility follows the
    // page shown, and each belongs to a different page.
    ABGridTATTypeRadioGroup->setGeometry(left, top, std::min(width, 4 * 62), kPaletteHeight);
    CurvesTATTypeRadioGroup->setGeometry(left, top, std::min(width, 6 * 44), kPaletteHeight);
  };
  BottomToolsPanel->installEventFilter(new TToolRowRelay(this, layout));
  // The version-2 layout's bottom panel is the window's: the tools panel's height places the row.
  ToolsPanel->installEventFilter(new TToolRowRelay(this, layout));
  // The filters react only to later moves and resizes, so the first placement is made here.
  layout();
  // The real-window scripts aim at these.
  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this](int) { QTimer::singleShot(200, this, [this] { LogImageToolRects(); }); });

  // The view reports presses, moves and releases separately from a finished marquee. The first
  // three go through the Image1Mouse handlers to the ColorSource routines, the last goes to
  // ImageWithZoom1Selection.
  ImageWithZoom1->OnMouseDown = [this](TImageWithZoom*, QMouseEvent* e) { Image1MouseDown(e); };
  ImageWithZoom1->OnMouseMove = [this](TImageWithZoom*, QMouseEvent* e) { Image1MouseMove(e); };
  ImageWithZoom1->OnMouseUp = [this](TImageWithZoom*, QMouseEvent* e) { Image1MouseUp(e); };
  ImageWithZoom1->OnSelection = [this](TImageWithZoom*) { ImageWithZoom1Selection(); };
  // The palette's change handler is run again although the tool is the same, because marquee mode
  // and the cursor depend on the page as well as on the tool.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    try {
      if (ABGridTATTypeRadioGroup != nullptr) ABGridTATTypeRadioGroup->setVisible(PageShown(ABGridTabSheet));
      if (CurvesTATTypeRadioGroup != nullptr) CurvesTATTypeRadioGroup->setVisible(PageShown(CurvesTabSheet));
      ToolKivRadioGroupChange();
    } catch (...) {
      ShowMessageProc("Exception in the image tools' page change");
    }
  });
  // currentChanged reports only later changes, so the page already open is handled here.
  ABGridTATTypeRadioGroup->setVisible(PageShown(ABGridTabSheet));
  CurvesTATTypeRadioGroup->setVisible(PageShown(CurvesTabSheet));
}

// ---------------------------------------------------------------------------------------------
// Selection of tools and pickers

int32_t TChromletMainForm::ToolCode() const {
  // Subtools have codes of their own, so Pull and Push differ here although they share one palette
  // item. Use this, not ItemIndex, to compare with the kTool constants.
  return ToolKivRadioGroup != nullptr ? ToolKivRadioGroup->ItemIndexWithSubtools() : kToolNone;
}

// Names the page that decides where an image press goes. A page not listed gives Other, for which
// ColorSourceMouseDown merely frees the mouse once the tools common to all pages have had their
// turn.
TToolPage TChromletMainForm::ShownToolPage() const {
  if (PageShown(ABGridTabSheet)) return TToolPage::Transform;
  if (PageShown(CLGridTabSheet)) return TToolPage::CL;
  if (PageShown(CurvesTabSheet)) return TToolPage::Curves;
  if (PageShown(Curves2DTabSheet)) return TToolPage::Curves2D;
  if (PageShown(ToolsTabSheet)) return TToolPage::Tools;
  if (PageShown(ChannelMixerTabSheet)) return TToolPage::ChannelMixer;
  return TToolPage::Other;
}

// Brings everything that depends on the palette into line with the chosen tool: the other groups,
// the pickers, marquee mode, the grid editors, the mixer's rule selectors, the chart tool and last
// the cursor. It also runs on page changes, so it must be harmless to repeat with the same tool.
void TChromletMainForm::ToolKivRadioGroupChange() {
  try {
    if (ToolKivRadioGroup == nullptr) return;
    const int32_t last = ToolKivRadioGroup->ButtonCount() - 1;
    // Keeps the index on an existing button before it is turned into a tool code.
    if (ToolKivRadioGroup->ItemIndex() > last) ToolKivRadioGroup->SetItemIndex(last);
    const int32_t tool = ToolCode();
    // Only a live palette tool puts the target groups and pickers aside. When the palette was
    // itself deselected in favour of one of those, its negative index skips this block; otherwise
    // the new choice would be undone at once.
    if (ToolKivRadioGroup->ItemIndex() >= 0) {
      Deselect(ABGridTATTypeRadioGroup);
      Deselect(CurvesTATTypeRadioGroup);
      ResetPickers();
    }
    const TToolPage page = ShownToolPage();
    // The alpha and zoom marquees work on every page. The grid marquee is limited to the three
    // pages for which SelectGridPointsInRect has something to select.
    if (ImageWithZoom1 != nullptr)
      ImageWithZoom1->SelectionMode =
          (tool == kToolMarquee && (page == TToolPage::Transform || page == TToolPage::CL || page == TToolPage::Tools)) ||
          tool == kToolAlphaMarquee || tool == kToolZoomWindow;
    const bool pull = tool == kToolPullIn || tool == kToolPushOut;
    // Set in both directions on each change, so that leaving pull or push gives point dragging
    // back to the editors. BoundControl may not find a box, and the cast then skips it.
    for (const char* name : {"DisplacementGridBox1", "DisplacementGridBox2", "DisplacementGridBoxLA", "DisplacementGridBoxLB",
                             "CurvesRBDisplacementGridBox", "CurvesRGDisplacementGridBox", "CurvesGBDisplacementGridBox"})
      if (auto* box = qobject_cast<TDisplacementGridBox*>(BoundControl(name))) box->AllowPointsMove = !pull;
    // The channel-mixer rule selectors show for pull and push only, their "Total" labels otherwise.
    for (const char* name : {"CMRedRuleRadioGroup", "CMGreenRuleRadioGroup", "CMBlueRuleRadioGroup"})
      if (QWidget* w = ToolsPanel->findChild<QWidget*>(QString::fromLatin1(name))) w->setVisible(pull);
    // Tells the chart tool about the change of tool through the same hook that receives presses.
    // The event is all zero apart from the tool code and the result is ignored, so a hook must
    // check the code before it treats the call as a click.
    if (ChartTools.Down) ChartTools.Down(TToolEvent{0, 0, 0, 0, 0, 0, 0, 0, false, tool});
    UpdateToolCursor();
  } catch (...) {
    ShowMessageProc("Exception in ToolKivRadioGroupChange");
  }
}

void TChromletMainForm::ABGridTATTypeRadioGroupChange() {
  try {
    // A negative index means the group was deselected by another choice, which has already
    // arranged the rest; only the cursor needs refreshing then.
    if (Selected(ABGridTATTypeRadioGroup) >= 0) {
      Deselect(ToolKivRadioGroup);
      ResetPickers();
    }
    UpdateToolCursor();
  } catch (...) {
    ShowMessageProc("Exception in ABGridTATTypeRadioGroupChange");
  }
}

void TChromletMainForm::CurvesTATTypeRadioGroupChange() {
  try {
    const int32_t item = Selected(CurvesTATTypeRadioGroup);
    // Below -1 the item is only put aside while another tool is active, so nothing may be reset.
    // Exactly -1 means no item is selected, and ResetPickers then makes sure that some tool is.
    if (item < -1) return;
    if (item == -1) {
      ResetPickers();
    } else {
      Deselect(ToolKivRadioGroup);
      if (ModelCurvesTATTypeRadioGroup != nullptr) ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
      // Targets act on the R, G and B curves.
      if (auto* mrgb = qobject_cast<TKivRadioGroup*>(BoundControl("CurvesMRGBRadioGroup")))
        if (mrgb->ItemIndex() == 0) mrgb->SetItemIndex(1);
      if (CurvesColorPickerGlyphSwitch != nullptr && CurvesColorPickerGlyphSwitch->State())
        CurvesColorPickerGlyphSwitch->SetStateSilent(false);
    }
    UpdateToolCursor();
  } catch (...) {
    ShowMessageProc("Exception in CurvesTATTypeRadioGroupChange");
  }
}

// The model target group and the curves target group exclude each other. Each clears the other
// with -1 instead of Deselect, so neither brings back an item the other replaced.
void TChromletMainForm::ModelCurvesTATTypeRadioGroupChange() {
  try {
    const int32_t item = Selected(ModelCurvesTATTypeRadioGroup);
    if (item < -1) return;
    // The colour plate, its two lightness buttons and the picker belong to the targets after the
    // first one, "Grey"; item 0 therefore hides them just as no selection does.
    for (QWidget* w : std::initializer_list<QWidget*>{CurvesPickerColorShape, CurvesColorLMinusGlyphSwitch,
                                                      CurvesColorLPlusGlyphSwitch, CurvesColorPickerGlyphSwitch})
      if (w != nullptr) w->setVisible(item > 0);
    if (CurvesColorPickerGlyphSwitch != nullptr) CurvesColorPickerGlyphSwitch->SetStateSilent(false);
    if (item == -1) {
      ResetPickers();
    } else {
      Deselect(ToolKivRadioGroup);
      if (CurvesTATTypeRadioGroup != nullptr) CurvesTATTypeRadioGroup->SetItemIndex(-1);
    }
    UpdateToolCursor();
  } catch (...) {
    ShowMessageProc("Exception in ModelCurvesTATTypeRadioGroupChange");
  }
}

// Moves the plate's colour two units of lightness down or up in the sXYe model, keeping the two
// chroma values. A lightness of 99 goes to 100, not 101.
void TChromletMainForm::CurvesColorLMinusGlyphSwitchChange(bool minus) {
  if (CurvesPickerColorShape == nullptr) return;
  const TColorModelRecord* model = ColorModelRecordOf(gcmSXYe);
  if (model == nullptr) return;
  const TColor c = CurvesPickerColorShape->Color();
  float l = 0, x = 0, y = 0;
  // TColor holds red in its low byte and blue in the third, the reverse of the 0xAARRGGBB colours
  // that the image view returns. Mixing the two layouts would swap red and blue.
  model->RGBToModel(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, l, x,
                    y);
  l = std::clamp(l + (minus ? -2.0f : 2.0f), 0.0f, 100.0f);
  float r = 0, g = 0, b = 0;
  model->ModelToRGB(l, x, y, r, g, b);
  // A changed lightness can leave the RGB range at the same chroma, so each channel is clamped
  // before rounding; otherwise a value above 255 would spill into the next channel's bits.
  auto byte = [](float v) { return static_cast<TColor>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  CurvesPickerColorShape->SetColor(byte(r) | byte(g) << 8 | byte(b) << 16);
}

// The picker borrows the mouse from the curve target. Switching it on puts target 4 aside as -5,
// and switching it off selects 4 again.
void TChromletMainForm::CurvesColorPickerGlyphSwitchChange() {
  try {
    if (CurvesColorPickerGlyphSwitch == nullptr) return;
    if (CurvesColorPickerGlyphSwitch->State()) {
      if (Selected(CurvesTATTypeRadioGroup) >= 0) Deselect(CurvesTATTypeRadioGroup);
    } else if (Selected(CurvesTATTypeRadioGroup) < -1) {
      RestoreRemembered(CurvesTATTypeRadioGroup);
    }
    UpdateToolCursor();
  } catch (...) {
    ShowMessageProc("Exception in CurvesColorPickerGlyphSwitchChange");
  }
}

void TChromletMainForm::ToolsMask1ColorPickerButtonChange(TGlyphSwitch* sender) {
  try {
    if (sender == nullptr) return;
    // Switching the mask picker on puts all three tool groups aside; switching it off goes through
    // ResetPickers, which brings a palette tool back.
    if (sender->State()) SuspendImageTools();
    else ResetPickers();
    UpdateToolCursor();
  } catch (...) {
    ShowMessageProc("Exception in ToolsMask1ColorPickerButtonChange");
  }
}

// Returns from any picker to an ordinary tool. Pickers that are on go off, target groups whose
// page is not shown are put aside, and if that leaves no live item the palette is restored.
void TChromletMainForm::ResetPickers() {
  for (TGlyphSwitch* picker : {WhiteBalancePickerGlyphSwitch, CLGridRotationPickerGSwitch, ToolsMask1ColorPickerButton,
                               CurvesColorPickerGlyphSwitch})
    if (picker != nullptr && picker->State()) picker->SetStateSilent(false);
  if (!PageShown(ABGridTabSheet)) Deselect(ABGridTATTypeRadioGroup);
  if (!PageShown(CurvesTabSheet)) Deselect(CurvesTATTypeRadioGroup);
  // Checked after the target groups have been dealt with, so that an item on a hidden page does
  // not count as a tool in use. Item 0 serves when nothing is remembered, which also covers a
  // remembered item 0.
  if (ToolKivRadioGroup != nullptr && Selected(ToolKivRadioGroup) < 0 && Selected(ABGridTATTypeRadioGroup) < 0 &&
      Selected(CurvesTATTypeRadioGroup) < 0) {
    if (!RestoreRemembered(ToolKivRadioGroup)) ToolKivRadioGroup->SetItemIndex(0);
  }
  if (ModelCurvesTATTypeRadioGroup != nullptr) ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
}

// Puts the groups aside but keeps their items in the negative index, so ResetPickers or the curves
// picker can bring them back.
void TChromletMainForm::SuspendImageTools() {
  Deselect(ToolKivRadioGroup);
  Deselect(ABGridTATTypeRadioGroup);
  Deselect(CurvesTATTypeRadioGroup);
}

// Collects all the state that the cursor choice depends on, so the choice itself is a function of
// this record alone. Group values may be negative here, and controls that do not exist count as
// switched off.
TToolCursorInputs TChromletMainForm::ToolCursorInputs() const {
  TToolCursorInputs in;
  in.Tool = ToolCode();
  in.Page = ShownToolPage();
  in.Shift = IsShiftDown();
  in.Alt = IsAltDown();
  in.ReplaceTool = Selected(ABGridTATTypeRadioGroup);
  in.CurvesTarget = Selected(CurvesTATTypeRadioGroup);
  in.CurveTargetDrag = ImageMouse.CurveTargetDrag;
  in.CurvesPickerOn = CurvesColorPickerGlyphSwitch != nullptr && CurvesColorPickerGlyphSwitch->State();
  in.WhiteBalancePickerOn = WhiteBalancePickerGlyphSwitch != nullptr && WhiteBalancePickerGlyphSwitch->State();
  in.AxisPickerOn = CLGridRotationPickerGSwitch != nullptr && CLGridRotationPickerGSwitch->State();
  in.MaskType3DHSL = MaskTypeIs3DHSL ? MaskTypeIs3DHSL() : false;
  in.Panning = ImageWithZoom1 != nullptr && ImageWithZoom1->Panning();
  in.ShowReference = ImageWithZoom1 != nullptr && ImageWithZoom1->ShowReference();
  return in;
}

void TChromletMainForm::UpdateToolCursor() {
  // Handlers may ask for a cursor while the form is still being built; before it is shown the
  // request is dropped.
  if (!State.FormShown.load() || ImageWithZoom1 == nullptr) return;
  try {
    // The namespace must be written out: inside the class the plain name finds this member
    // function and hides the free one.
    const TToolCursors c = chromlet::UpdateToolCursor(ToolCursorInputs());
    // The default number removes the widget's own cursor, so it takes its parent's again. The
    // arrow is set explicitly and so overrides the parent.
    auto apply = [](QWidget* w, int32_t number) {
      if (w == nullptr) return;
      if (number == kCursorDefault) w->unsetCursor();
      else if (number == kCursorArrow) w->setCursor(Qt::ArrowCursor);
      else w->setCursor(ScreenCursor(number));
    };
    apply(ImageWithZoom1, c.View);
    for (const char* name : {"DisplacementGridBox1", "DisplacementGridBox2", "DisplacementGridBoxLA", "DisplacementGridBoxLB",
                             "CurvesRBDisplacementGridBox", "CurvesRGDisplacementGridBox", "CurvesGBDisplacementGridBox"})
      apply(BoundControl(name), c.GridEditors);
  } catch (...) {
    ShowMessageProc("Exception in UpdateToolCursor");
  }
}

// The unit depends on the control: view pixels for the image, grid units (tenths of a model unit)
// for a displacement grid. Use the coordinates only together with the target.
void TChromletMainForm::SetPickerTarget(QWidget* control, int32_t x, int32_t y) {
  PickerTarget = control;
  PickerTargetX = x;
  PickerTargetY = y;
}

// ---------------------------------------------------------------------------------------------
// Colours

uint32_t TChromletMainForm::ColorThroughStage(int32_t stage, uint32_t colour) const {
  const TChromletPresetCalculator* calc = State.PresetCalculator.get();
  // With no calculator or no such stage the colour comes back unchanged, so callers can go on with
  // the input colour without testing for failure.
  if (calc == nullptr || stage < 0 || stage >= static_cast<int32_t>(calc->StageLuts.size())) return colour;
  const T3DLut& lut = calc->StageLuts[size_t(stage)];
  // Stages 0 and 1 are kept between bakes and flagged; 2 to 5 are made again by every bake and
  // never flagged: theirs is the last bake's, read when it ends in the image's RGB (stage 2 stays
  // in the grid model).
  if (stage < 2 ? !lut.Valid : IsLutEmpty(&lut) || lut.ColorSpace != lcsProfileRGB) return colour;
  const uint32_t out = const_cast<T3DLut&>(lut).ProcessColorBGRA32(colour);
  // The table supplies colour only and the pixel keeps its alpha: input 0x80FF0000 with table
  // result 0xFF00FF00 gives 0x8000FF00.
  return (out & 0x00FFFFFFu) | (colour & 0xFF000000u);
}

// Reads a 0xAARRGGBB colour, ignoring alpha, and converts it with the preset's colour model, or
// with the general RGBToModel when that is not available. 0xFFFF8000 enters as 1.0, 0.502 and 0.
// The results are in model units; the grids work in tenths, hence the factor 10 at the callers.
void TChromletMainForm::ColorToGridModel(uint32_t colour, float& l, float& a, float& b) const {
  const float r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  const float bl = static_cast<float>(colour & 0xFF) / 255.0f;
  const TColorModelRecord* model =
      State.Preset ? ColorModelRecordOf(static_cast<uint8_t>(State.Preset->ColorModelParameter->Value())) : nullptr;
  if (model != nullptr && model->RGBToModel != nullptr) model->RGBToModel(r, g, bl, l, a, b);
  else RGBToModel(r, g, bl, l, a, b);
}

int32_t TChromletMainForm::PickerAreaRadius() const {
  // The preferences' "Color picker area": 1x1, 3x3, ... 11x11 is the radius 0..5.
  QWidget* prefs = OutputForms.Preferences;
  // Looked up by object name on each call, so a change in the preferences applies to the next
  // sample. Without the form or the combo box the radius is 1, that is 3x3.
  if (prefs != nullptr)
    if (auto* combo = prefs->findChild<TKivComboBoxController*>(QStringLiteral("PickerAreaComboBox")))
      return std::clamp(combo->SelectorPosition(), 0, 5);
  return 1;
}

std::string TChromletMainForm::PreferenceText(const char* comboName, const std::string& fallback) const {
  QWidget* prefs = OutputForms.Preferences;
  // The fallback is returned only when the form or the combo box is not there, not when the
  // selected text is empty.
  if (prefs != nullptr)
    if (auto* combo = prefs->findChild<TKivComboBoxController*>(QString::fromLatin1(comboName)))
      return combo->GetItemText(combo->SelectorPosition());
  return fallback;
}

void TChromletMainForm::ReleaseImageMouse() {
  // Releases only a grab made by Image1MouseDown, as recorded in Captured. It can therefore be
  // called twice, or on a path that never grabbed the mouse.
  if (ImageMouse.Captured && ImageWithZoom1 != nullptr) ImageWithZoom1->releaseMouse();
  ImageMouse.Captured = false;
}

// ---------------------------------------------------------------------------------------------
// The image's mouse

void TChromletMainForm::Image1MouseDown(QMouseEvent* event) {
  try {
    if (event == nullptr || event->button() != Qt::LeftButton || ImageWithZoom1 == nullptr) return;
    const int32_t tool = ToolCode();
    // The alpha marquee is dealt with when the selection is finished, in ImageWithZoom1Selection,
    // so the press needs no colour and no capture.
    if (tool == kToolAlphaMarquee) return;
    if (State.ViewSource.IsEmpty() || State.PresetCalculator == nullptr) return;
    const int32_t shift = ShiftBits(event->modifiers());
    const bool alt = (shift & kToolAlt) != 0, shiftDown = (shift & kToolShift) != 0;
    const TToolPage page = ShownToolPage();
    // Cleared on each press and set again only for Alt without Shift on the tools listed. The
    // number then tells the later steps to show the cell under the colour instead of editing: 5 on
    // the A/B page, 6 or 7 on the C/L page depending on its active grid, 9 on the 2D curves.
    AltVisualizationMode = 0;
    if (alt && !shiftDown && (tool == 0 || tool == 1 || tool == 2 || tool == 3 || tool == kToolPushOut)) {
      if (page == TToolPage::Transform) AltVisualizationMode = 5;
      else if (page == TToolPage::Curves2D) AltVisualizationMode = 9;
      else if (page == TToolPage::CL)
        AltVisualizationMode = ActiveGridBox != nullptr && ActiveGridBox->objectName() == QLatin1String("DisplacementGridBoxLB") ? 7 : 6;
      InvalidateStages(0);
    }
    ImageMouse.Down = true;
    const QPoint at = event->position().toPoint();
    // A factor of 0 means that the tool does not zoom. A zooming click ends here without a grab;
    // Image1MouseUp clears Down afterwards.
    if (const float zoom = ToolZoomFactor(tool, alt); zoom != 0) {
      ImageWithZoom1->ZoomAt(at.x(), at.y(), zoom);
      return;
    }
    ImageMouse.X = at.x();
    ImageMouse.Y = at.y();
    ImageMouse.Screen = event->globalPosition().toPoint();
    if (at.y() < 0 || at.y() >= ImageWithZoom1->height()) return;
    bool fromReference = false;
    const uint32_t colour = ImageWithZoom1->GetColorAt(at.x(), at.y(), fromReference, PickerAreaRadius());
    // The grab keeps moves and the release coming when the pointer leaves the view during a drag.
    // From here on, each path that starts no drag has to call ReleaseImageMouse, as the catch
    // block below does too.
    ImageWithZoom1->grabMouse();
    ImageMouse.Captured = true;
    SetPickerTarget(ImageWithZoom1, at.x(), at.y());
    // Here y comes before x. Both are int32_t, so swapping them would still compile.
    ColorSourceMouseDown(colour, event->button(), at.y(), at.x(), fromReference, shift);
  } catch (...) {
    ReleaseImageMouse();
    ShowMessageProc("Exception in TMainForm.Image1MouseDown");
  }
}

void TChromletMainForm::Image1MouseMove(QMouseEvent* event) {
  try {
    if (event == nullptr || ImageWithZoom1 == nullptr || !State.ResultLut) return;
    const QPoint at = event->position().toPoint();
    const int32_t shift = ShiftBits(event->modifiers());
    ImageMouse.FromReference = false;
    const bool inside = ImageWithZoom1->rect().contains(at);
    const bool gridDrag = ActiveGridBox != nullptr && ActiveGridBox->Moving();
    if (inside) {
      // During a grid drag the stored position stays where it was, since the pointer is then
      // moving a point and not choosing a place in the image.
      if (!gridDrag) {
        ImageMouse.X = at.x();
        ImageMouse.Y = at.y();
        ImageMouse.Screen = event->globalPosition().toPoint();
      }
      // A curve target drag keeps the colour it started with. Sampling under the moving pointer
      // would change the target while it is being adjusted.
      if (!ImageMouse.CurveTargetDrag) {
        bool fromReference = false;
        ImageMouse.Source = ImageWithZoom1->GetColorAt(at.x(), at.y(), fromReference, PickerAreaRadius());
        ImageMouse.FromReference = fromReference;
        {
          // The lock covers only the table lookup. Its own block ends it before UpdatePicker and
          // the tool hooks run.
          const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
          // Reference pixels are shown as they are, so the preset's table is not applied to them.
          ImageMouse.Processed =
              fromReference ? ImageMouse.Source : State.ResultLut->ProcessColorBGRA32(ImageMouse.Source);
        }
        PickerColor = ImageMouse.Source;
        PickerUndisplaced = fromReference;
        PickerActive = true;
      }
    }
    // Dragging on the Tools page widens (Alt: narrows) the HSP and LCH key ranges.
    if (ImageMouse.Down && ShownToolPage() == TToolPage::Tools && MaskTools.Move) {
      TToolEvent e;
      e.Colour = ImageMouse.Source;
      e.X = at.x();
      e.Y = at.y();
      e.Shift = (shift & kToolAlt) ? shift : (shift | kToolShift);
      e.FromReference = ImageMouse.FromReference;
      e.Tool = ToolCode();
      MaskTools.Move(e);
    }
    UpdatePicker();
    // In the A/B visualisation the highlighted cell follows the pointer. The colour is taken as it
    // enters the grids, its lightness chooses the grid, and the old position is cleared before the
    // image is drawn again.
    if ((AltVisualizationMode == 2 || AltVisualizationMode == 5) && !gridDrag) {
      float l = 0, a = 0, b = 0;
      ColorToGridModel(ColorThroughStage(1, ImageMouse.Source), l, a, b);
      SelectActiveABGrid(false, l);
      if (ActiveGridBox != nullptr) ActiveGridBox->SetCurrentPosition(-1);
      State.UpdateImage(true, false);
    }
    // Outside the view Source is still the last colour sampled inside, while x and y are the real
    // pointer position. Drags that work by distance therefore continue beyond the edge.
    ColorSourceMouseMove(ImageMouse.Source, shift, at.y(), at.x(), ImageMouse.FromReference);
  } catch (...) {
    ShowMessageProc("Exception in TMainForm.Image1MouseMove");
  }
}

void TChromletMainForm::Image1MouseUp(QMouseEvent* event) {
  try {
    // This return also skips the cleanup at the end, so releasing another button does not end a
    // drag made with the left one.
    if (event == nullptr || event->button() != Qt::LeftButton) return;
    if (!State.ViewSource.IsEmpty() && ImageWithZoom1 != nullptr) {
      const TToolPage page = ShownToolPage();
      const int32_t tool = ToolCode();
      // A grid drag started from the image ends in its editor: the view forwarded the release.
      const bool gridRelease = ActiveGridBox != nullptr && page != TToolPage::Tools && page != TToolPage::Curves &&
                               page != TToolPage::ChannelMixer && ImageMouse.GridPointDrag;
      // Tool codes below 5 take the colour under the pointer at the moment of release; the others
      // finish with the colour that the last move left in Source.
      if (!gridRelease && tool < 5) {
        const QPoint at = event->position().toPoint();
        ImageMouse.X = at.x();
        ImageMouse.Y = at.y();
        bool fromReference = false;
        const uint32_t colour = ImageWithZoom1->GetColorAt(at.x(), at.y(), fromReference, PickerAreaRadius());
        ColorSourceMouseUp(colour, ShiftBits(event->modifiers()));
      } else if (!gridRelease) {
        ColorSourceMouseUp(ImageMouse.Source, ShiftBits(event->modifiers()));
      }
    }
  } catch (...) {
    ShowMessageProc("Exception in TMainForm.Image1MouseUp");
  }
  // Kept outside the try block so that a failing hook cannot leave the form believing the button
  // is down or holding the mouse.
  ImageMouse.Down = false;
  ImageMouse.CurveSetPointDrag = false;
  ImageMouse.GridPointDrag = false;
  ReleaseImageMouse();
}

// ---------------------------------------------------------------------------------------------
// The colour-driven tools

void TChromletMainForm::ColorSourceMouseDown(uint32_t colour, Qt::MouseButton /*button*/, int32_t y, int32_t x,
                                             bool fromReference, int32_t shift) {
  try {
    // Colour is the pixel as seen, In the same pixel after the EffectInputColor hook, or unchanged
    // without that hook. L, A and B are computed from In, so the A/B grid tools start from In and
    // not from the raw pixel.
    TToolEvent e;
    e.Colour = colour;
    e.In = EffectInputColor ? EffectInputColor(colour) : colour;
    e.X = x;
    e.Y = y;
    e.Shift = shift;
    e.FromReference = fromReference;
    e.Tool = ToolCode();
    ImageMouse.StartX = x;
    ImageMouse.StartY = y;
    ColorToGridModel(e.In, e.L, e.A, e.B);
    const bool alt = (shift & kToolAlt) != 0, shiftDown = (shift & kToolShift) != 0, ctrl = (shift & kToolCtrl) != 0;
    const int32_t tool = e.Tool;
    // Shift with Alt adds a swatch whatever the tool. It is tested first so that neither the page
    // tools nor the Alt picker take the click.
    if (tool == kToolAddSwatch || (shiftDown && alt)) {
      if (AddColorToSwatches) AddColorToSwatches(colour, fromReference, ctrl);
      ReleaseImageMouse();
      return;
    }
    // A hook that returns true has taken the press and is responsible for the captured mouse. With
    // false the press goes on as if the chart tool were not there.
    if (tool == kToolChart && ChartTools.Down && ChartTools.Down(e)) return;
    const TToolPage page = ShownToolPage();
    if (page == TToolPage::Curves2D) {
      if (Curves2DTools.Down && Curves2DTools.Down(e)) return;
      ReleaseImageMouse();
      return;
    }
    const bool curvesPicker = CurvesColorPickerGlyphSwitch != nullptr && CurvesColorPickerGlyphSwitch->State();
    // Alt alone picks the brush colour, except with tools 0 to 3 and push-out, where
    // Image1MouseDown already uses it for the visualisation, and with the alpha marquee, where it
    // removes from the selection.
    const bool altPick = alt && !shiftDown && !(tool >= 0 && tool <= 3) && tool != kToolAlphaMarquee && tool != kToolPushOut;
    if (fromReference || altPick || curvesPicker) {
      // Reference pixels, and fully transparent ones while alpha is in use, become the brush
      // colour unprocessed; others are taken as In.
      const bool useAlpha = ImageWithZoom1 != nullptr && ImageWithZoom1->UseAlphaChannel && (colour >> 24) == 0;
      BrushColor = (fromReference || useAlpha) ? colour : e.In;
      // The curves page receives a picked colour through its release hook. Shift is -1 instead of
      // a key mask, which lets the hook tell a pick from the end of a drag.
      if (CurvesTools.Up && curvesPicker) CurvesTools.Up(TToolEvent{BrushColor, BrushColor, 0, 0, 0, x, y, -1, false, tool});
      ReleaseImageMouse();
      // A press on the reference while the A/B page is shown continues into the switch, which also
      // selects the grid point nearest to that colour.
      if (!fromReference || page != TToolPage::Transform) return;
    }
    switch (page) {
      case TToolPage::CL: {
        const uint32_t in2 = ColorThroughStage(2, colour);
        float l = 0, a = 0, b = 0;
        ColorToGridModel(in2, l, a, b);
        if (CLGridRotationPickerGSwitch != nullptr && CLGridRotationPickerGSwitch->State()) {
          // The chroma angle in degrees is folded to the range of an axis, because opposite hues
          // lie on the same line. A folded angle of 45 sets the slider to (45 + 90) / 180 = 0.75.
          const float hue = std::atan2(b, a) * 180.0f / std::numbers::pi_v<float>;
          if (auto* bar = dynamic_cast<TController*>(BoundControl("CLGridRotationGlyphScrollBar"))) {
            // The slider shows -90..90 degrees over its controller range 0..1.
            bar->SetControllerValueS((FoldAxisAngle(hue) + 90.0f) / 180.0f);
          }
          ReleaseImageMouse();
          return;
        }
        const TCLAxis axis = State.Preset && State.Preset->CLGrid != nullptr
                                 ? CLAxisOf(State.Preset->CLGrid->GridRotation->Value(),
                                            State.Preset->ColorModelParameter->Value())
                                 : TCLAxis{};
        // CLProject splits the chroma along the rotated axes: h1 is the horizontal position on the
        // LA grid and h2 the one on LB. Lightness is the vertical position on both.
        float h1 = 0, h2 = 0;
        CLProject(axis, a, b, h1, h2);
        auto* la = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLA"));
        auto* lb = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLB"));
        // Visualisation only marks the cell as current and moves no point. The mouse stays
        // captured until the button is released.
        if (AltVisualizationMode == 6 || AltVisualizationMode == 7) {
          if (ActiveGridBox != nullptr) {
            const bool second = ActiveGridBox == lb;
            int32_t col = -1, row = -1;
            ActiveGridBox->EditedGrid()->PositionToCell((second ? h2 : h1) * 10, l * 10, col, row);
            ActiveGridBox->EditedGrid()->CurrentCol = col;
            ActiveGridBox->EditedGrid()->CurrentRow = row;
            ActiveGridBox->update();
          }
          return;
        }
        // A grid with manual focus wins, LA before LB. Otherwise the C/L grid used last stays
        // active, and if the active grid belongs to another page there is nothing to edit.
        if (la != nullptr && la->ManualFocus()) ActiveGridBox = la;
        else if (lb != nullptr && lb->ManualFocus()) ActiveGridBox = lb;
        else if (ActiveGridBox != la && ActiveGridBox != lb) {
          ReleaseImageMouse();
          return;
        }
        if (!fromReference) {
          // Lightness is passed unscaled and the chroma in tenths. The last argument is 0 because
          // DoTool takes the vertical position on a C/L grid from the lightness.
          DoTool(colour, l, shift, (ActiveGridBox == lb ? h2 : h1) * 10, 0);
        } else {
          for (TDisplacementGridBox* box : {la, lb}) {
            if (box == nullptr) continue;
            T2DEnvelopeDots& g = *box->EditedGrid();
            if (!ctrl) g.DeselectAll();
            int32_t col = -1, row = -1;
            g.PositionToCell((box == lb ? h2 : h1) * 10, l * 10, col, row);
            if (col >= 0 && row >= 0 && col < g.Cols && row < g.Rows) g.Dots[size_t(col)][size_t(row)].Selected = 1;
            box->update();
          }
          ReleaseImageMouse();
        }
        return;
      }
      case TToolPage::ChannelMixer:
        // The mouse stays captured only if the hook exists and accepts the press; in both other
        // cases it is freed at once. The Tools and Curves pages follow the same rule.
        if (!(ChannelMixerTools.Down && ChannelMixerTools.Down(e))) ReleaseImageMouse();
        return;
      case TToolPage::Tools:
        if (!(MaskTools.Down && MaskTools.Down(e))) ReleaseImageMouse();
        return;
      case TToolPage::Transform: {
        if (ActiveGridBox == nullptr) ActiveGridBox = DisplacementGridBox1;
        ImageMouse.TransformPress = ImageMouse.Screen;
        if (AltVisualizationMode == 2 || AltVisualizationMode == 5) {
          if (ActiveGridBox != nullptr) {
            int32_t col = -1, row = -1;
            ActiveGridBox->EditedGrid()->PositionToCell(e.A * 10, e.B * 10, col, row);
            ActiveGridBox->EditedGrid()->CurrentCol = col;
            ActiveGridBox->EditedGrid()->CurrentRow = row;
            ActiveGridBox->update();
          }
          return;
        }
        if (!fromReference) {
          // The white balance picker goes before the grid tools: while it is on, the click sets
          // the balance and leaves the grid points alone.
          if (WhiteBalancePickerGlyphSwitch != nullptr && WhiteBalancePickerGlyphSwitch->State()) {
            WhiteBalancePick(colour, true);
            ReleaseImageMouse();
          } else {
            DoTool(colour, e.L, shift, e.A * 10, e.B * 10);
          }
        } else {
          // A reference press edits nothing. It chooses the grid for this lightness and selects
          // the point of the colour, replacing the selection unless Ctrl is held.
          SelectActiveABGrid(false, e.L);
          if (ActiveGridBox != nullptr) {
            T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
            if (!ctrl) g.DeselectAll();
            int32_t col = -1, row = -1;
            g.PositionToCell(e.A * 10, e.B * 10, col, row);
            // PositionToCell starts from -1 and may give no usable cell, so both indices are
            // checked before they are used on the dots.
            if (col >= 0 && row >= 0 && col < g.Cols && row < g.Rows) g.Dots[size_t(col)][size_t(row)].Selected = 1;
            ActiveGridBox->update();
            UpdateHueSat();
          }
        }
        return;
      }
      case TToolPage::Curves: {
        TToolEvent c = e;
        // The curve tools read the colour through "Transform A/B" (In) and "Transform All" (Colour).
        c.In = ColorThroughStage(2, colour);
        c.Colour = ColorThroughStage(3, colour);
        if (!(CurvesTools.Down && CurvesTools.Down(c))) ReleaseImageMouse();
        return;
      }
      default:
        ReleaseImageMouse();
        return;
    }
  } catch (...) {
    ReleaseImageMouse();
    ShowMessageProc("Exception in ColorSourceMouseDown");
  }
}

// Applies the current tool to the grid point of a colour. The position a, b is in tenths of a
// model unit but l is not, so a lightness of 52.3 becomes 523 on a C/L grid. The Replace tools
// move that point toward BrushColor; the move tools start a drag that the grid editor continues.
void TChromletMainForm::DoTool(uint32_t colour, float l, int32_t shift, float a, float b) {
  try {
    float bl = 0, ba = 0, bb = 0;
    ColorToGridModel(BrushColor, bl, ba, bb);
    const TToolPage page = ShownToolPage();
    auto* la = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLA"));
    auto* lb = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLB"));
    if (page == TToolPage::Transform) {
      SelectActiveABGrid(true, l);
      SetPageSwitch(2, true);
    } else if (page == TToolPage::CL) {
      if (ActiveGridBox != lb) ActiveGridBox = la;
      SetPageSwitch(3, true);
    }
    // Read only now, because the lines above may have changed the active grid to the one that fits
    // the page and the lightness.
    TDisplacementGridBox* box = ActiveGridBox;
    if (box == nullptr) {
      ReleaseImageMouse();
      return;
    }
    // The grid point of the colour: (first, second chroma) on the A/B grids, (chroma, lightness)
    // on the C/L grids.
    const bool cl = box == la || box == lb;
    const float px = a, py = cl ? l * 10 : b;
    float brushX = ba * 10, brushY = bb * 10;
    // The brush colour must be projected on the same axes as the clicked colour, or the point
    // would be moved along a different direction of hue.
    if (cl) {
      const TCLAxis axis = State.Preset && State.Preset->CLGrid != nullptr
                               ? CLAxisOf(State.Preset->CLGrid->GridRotation->Value(),
                                          State.Preset->ColorModelParameter->Value())
                               : TCLAxis{};
      float h1 = 0, h2 = 0;
      CLProject(axis, ba, bb, h1, h2);
      brushX = (box == lb ? h2 : h1) * 10;
      brushY = bl * 10;
    }
    const int32_t tool = ToolCode();
    switch (tool) {
      // The press becomes a drag in the grid editor: the view forwards the following mouse events
      // to the box, and GridPointDrag makes Image1MouseUp leave the release to it. The mouse is
      // deliberately not released here.
      case kToolMovePoint:
      case kToolMarquee:
        DisplacementGridBox1ChangeStart(box);
        // The editor takes whole tenths; rounding instead of cutting off keeps negative chroma
        // from shifting toward zero.
        box->EditPoint(static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(py)));
        ImageMouse.GridPointDrag = true;
        ImageWithZoom1->MouseForwardControl = box;
        SetPickerTarget(box, static_cast<int32_t>(px), static_cast<int32_t>(py));
        return;
      case kToolMoveFourPoints:
        box->EditFourPoints(static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(py)));
        ImageMouse.GridPointDrag = true;
        ImageWithZoom1->MouseForwardControl = box;
        SetPickerTarget(box, static_cast<int32_t>(px), static_cast<int32_t>(py));
        return;
      case kToolPullIn:
      case kToolPushOut: {
        const bool push = tool == kToolPushOut;
        bool done = false;
        // One click is one complete step, so it runs as a grid command and the mouse is freed
        // afterwards. The done flag stays false if the command does not run its body.
        RunGridCommand(push ? "Push Out tool" : "Pull In tool", [&] {
          DoInTool(l, shift, a, cl ? l * 10 : b, push);
          done = true;
        });
        // With Alt or Ctrl DoInTool returns without a change, so no undo step is recorded for such
        // a click.
        if (done && (shift & (kToolAlt | kToolCtrl)) == 0) RecordUndoStep(push ? _("Push Out tool") : _("Pull In tool"));
        ReleaseImageMouse();
        return;
      }
      default: break;
    }
    // Reached when the palette has no grid tool selected, so the target group decides. Indices put
    // aside are negative and are turned away here, before the value is used to index the names.
    const int32_t replace = Selected(ABGridTATTypeRadioGroup);
    if (replace < 0 || replace > 3) {
      ReleaseImageMouse();
      ShowMessageProc(_("No tool selected"));
      return;
    }
    static const char* const kReplaceNames[4] = {"Color Replace in Exact mode", "Color Replace in Color mode",
                                                  "Color Replace in Hue mode", "Color Replace in Luminance mode"};
    // Exact: lightness, saturation and hue; Color: saturation and hue; Hue: hue; Luminance: lightness.
    const bool move = replace <= 2, scale = replace <= 1, setValue = replace == 0 || replace == 3;
    RunGridCommand("DoTool", [&] {
      // On a C/L grid the two lightness arguments are in tenths like the positions, on an A/B grid
      // in plain units: a brush lightness of 50 is passed as 500 or as 50.
      box->ApplyToolAt(cl ? brushY : bl, px, py, cl ? py : l, brushX, brushY, move, scale, setValue);
      box->NotifyChange(false);
    });
    // Recorded after the change, so the undo step holds the finished edit, and before the image is
    // drawn again.
    RecordUndoStep(_(kReplaceNames[replace]));
    State.UpdateImage(true, false);
    ReleaseImageMouse();
    (void)colour;
  } catch (...) {
    ReleaseImageMouse();
    ShowMessageProc("Exception in DoTool");
  }
}

void TChromletMainForm::DoInTool(float /*l*/, int32_t shift, float x, float y, bool push) {
  // Only an unmodified click or one with Shift pulls or pushes. DoTool tests the same bits before
  // it records undo; keep the two in step.
  if ((shift & (kToolAlt | kToolCtrl)) != 0 || ActiveGridBox == nullptr) return;
  try {
    TDisplacementGridBox* box = ActiveGridBox;
    T2DEnvelopeDots& g = *box->EditedGrid();
    const bool cl = box->objectName() == QLatin1String("DisplacementGridBoxLA") ||
                    box->objectName() == QLatin1String("DisplacementGridBoxLB");
    const bool shiftDown = (shift & kToolShift) != 0;
    // With fewer selected points than the minimum the tool works on the whole grid, so a click has
    // an effect without a selection.
    const bool allDots = g.SelectedCount() < kImagePullMinSelected;
    // A/B: Shift turns the points only (hue); C/L: Shift moves them only horizontally.
    g.PullInPushOut(x, y, ImagePullStrength(push), true, allDots, !cl && shiftDown, true, !(cl && shiftDown));
    box->update();
    box->NotifyChange(false);
  } catch (...) {
    ShowMessageProc("Exception in DoInTool");
  }
}

// Sends a move to the hook whose drag is running, as marked by the flags in ImageMouse; the first
// flag found wins. L, A and B are not filled in, so a hook that needs them must compute them from
// the colour.
void TChromletMainForm::ColorSourceMouseMove(uint32_t colour, int32_t shift, int32_t y, int32_t x, bool fromReference) {
  try {
    TToolEvent e;
    e.Colour = colour;
    e.X = x;
    e.Y = y;
    e.Shift = shift;
    e.FromReference = fromReference;
    e.Tool = ToolCode();
    if (ImageMouse.CurveTargetDrag || ImageMouse.CurveSetPointDrag) {
      // The same two stages as in the press on the Curves page, so colours during the drag can be
      // compared with those at its start.
      e.In = ColorThroughStage(2, colour);
      e.Colour = ColorThroughStage(3, colour);
      if (CurvesTools.Move) CurvesTools.Move(e);
      return;
    }
    if (ImageMouse.ChannelMixerDrag) {
      if (ChannelMixerTools.Move) ChannelMixerTools.Move(e);
      return;
    }
    if (ImageMouse.Mask3DPaintDrag) {
      if (MaskTools.Move) MaskTools.Move(e);
      return;
    }
    // The 2D curves have no drag flag of their own and get moves whenever the button is down on
    // their page.
    if (ImageMouse.Down && ShownToolPage() == TToolPage::Curves2D && Curves2DTools.Move) Curves2DTools.Move(e);
  } catch (...) {
    ShowMessageProc("Exception in ColorSourceMouseMove");
  }
}

// Ends the drag that is running, choosing the hook by flag first and by page otherwise. The event
// carries no position; Image1MouseUp may have stored one in ImageMouse just before.
void TChromletMainForm::ColorSourceMouseUp(uint32_t colour, int32_t shift) {
  try {
    TToolEvent e;
    e.Colour = colour;
    e.Shift = shift;
    e.Tool = ToolCode();
    if (ImageMouse.ChannelMixerDrag) {
      if (ChannelMixerTools.Up) ChannelMixerTools.Up(e);
    } else if (ImageMouse.Mask3DPaintDrag || ShownToolPage() == TToolPage::Tools) {
      if (MaskTools.Up) MaskTools.Up(e);
    } else if (ImageMouse.CurveTargetDrag || ImageMouse.CurveSetPointDrag) {
      if (CurvesTools.Up) CurvesTools.Up(e);
    } else if (ShownToolPage() == TToolPage::Curves2D) {
      if (Curves2DTools.Up) Curves2DTools.Up(e);
    }
    // The flags are cleared only after the hook has run, so it can still see which drag is ending.
    // The cursor is chosen after that, because it depends on CurveTargetDrag.
    ImageMouse.ChannelMixerDrag = false;
    ImageMouse.Mask3DPaintDrag = false;
    ImageMouse.CurveTargetDrag = false;
    ImageMouse.CurveSetPointDrag = false;
    UpdateToolCursor();
  } catch (...) {
    ShowMessageProc("Exception in ColorSourceMouseUp");
  }
}

// ---------------------------------------------------------------------------------------------
// Marquees

void TChromletMainForm::ImageWithZoom1Selection() {
  try {
    if (ImageWithZoom1 == nullptr) return;
    TImageWithZoom& view = *ImageWithZoom1;
    const int32_t tool = ToolCode();
    // A marquee can be drawn in any direction, so its corners are put in order before widths are
    // computed or the pixels are walked.
    const int32_t x1 = std::min(view.SelectionX1, view.SelectionX2), x2 = std::max(view.SelectionX1, view.SelectionX2);
    const int32_t y1 = std::min(view.SelectionY1, view.SelectionY2), y2 = std::max(view.SelectionY1, view.SelectionY2);
    if (tool == kToolMarquee) {
      SelectGridPointsInRect(IsAltDown());
    } else if (tool == kToolZoomWindow) {
      // A marquee judged too small to zoom to, such as a plain click, fits the whole image
      // instead.
      if (!ZoomMarqueeZoomsToRect(x2 - x1, y2 - y1)) {
        view.ZoomToFit();
      } else if (view.ActivePane != nullptr && view.ActivePane->View != nullptr) {
        // Zoom so the marquee fills the pane, about its centre.
        const double fx = static_cast<double>(view.ActivePane->Width) / std::max(1, x2 - x1);
        const double fy = static_cast<double>(view.ActivePane->Height) / std::max(1, y2 - y1);
        // The smaller factor keeps the whole marquee visible: a 200x100 marquee in an 800x600 pane
        // gives 4 and 6, so the zoom is 4. The max with 1 above avoids dividing by zero for a
        // marquee without extent.
        const double f = std::min(fx, fy);
        view.ZoomAt((x1 + x2) / 2, (y1 + y2) / 2, static_cast<float>(f));
      }
    } else if (tool == kToolAlphaMarquee) {
      TImage64& source = view.Source.Image64;
      if (source.IsEmpty() || view.ActivePane == nullptr) return;
      // If the marquee counts as covering the image, the image's own bounds are used, so rounding
      // between pane and image cannot leave out a border.
      const bool covers = AlphaMarqueeCoversImage(x2 - x1, y2 - y1);
      const bool shift = IsShiftDown(), alt = IsAltDown();
      const int32_t ix1 = covers ? 0 : view.PaneToImageX(x1, *view.ActivePane);
      const int32_t iy1 = covers ? 0 : view.PaneToImageY(y1, *view.ActivePane);
      const int32_t ix2 = covers ? source.Width : view.PaneToImageX(x2, *view.ActivePane);
      const int32_t iy2 = covers ? source.Height : view.PaneToImageY(y2, *view.ActivePane);
      // Without keys the old selection is cleared first and the marquee replaces it. Shift keeps
      // it and adds the rectangle, Alt keeps it and sets the rectangle to 0; with both keys Alt
      // decides the value.
      if (!shift && !alt) source.SetAlphaRect(0, 0, source.Width, source.Height, 0);
      source.SetAlphaRect(ix1, iy1, ix2, iy2, alt ? 0 : 65535);
      if (!view.UseAlphaChannel) {
        ShowMessageProc(_("You are editing alpha channel, but alpha channel usage is disabled. It will be enabled now. "
                          "You can disable it again using Image - Use Alpha channel menu"));
        // The lock lasts to the end of this block only, so it is gone again before the full update
        // below.
        const TUpdateLockGuard lock(State.UpdateLock);
        if (QAction* a = Action("UseAlphaChannel1")) a->setChecked(true);
        view.UseAlphaChannel = true;
      }
      // The view is told that its source has changed first; then the processing bitmap is made
      // from the new alpha, and the image is updated from that.
      view.SourceImageChanged();
      GetProcessingBitmap();
      State.UpdateImage(true, false);
    }
  } catch (...) {
    ShowMessageProc("Exception in ImageWithZoom1Selection");
  }
}

// Selects the grid points belonging to the colours inside the marquee, on the A/B or C/L grids
// according to the page. The Tools page has its own handling through a hook, to which alone the
// Alt state is passed.
void TChromletMainForm::SelectGridPointsInRect(bool alt) {
  try {
    if (ImageWithZoom1 == nullptr) return;
    const TToolPage page = ShownToolPage();
    if (page == TToolPage::Tools) {
      if (MaskMarqueeSelection) MaskMarqueeSelection(alt);
      return;
    }
    auto* la = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLA"));
    auto* lb = qobject_cast<TDisplacementGridBox*>(BoundControl("DisplacementGridBoxLB"));
    // Without Shift the marquee replaces the selection, and it is cleared on all four grids, not
    // just on those of the page shown.
    if (!IsShiftDown())
      for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2, la, lb})
        if (box != nullptr) box->EditedGrid()->DeselectAll();
    TImageWithZoom& view = *ImageWithZoom1;
    const int32_t x1 = std::min(view.SelectionX1, view.SelectionX2), x2 = std::max(view.SelectionX1, view.SelectionX2);
    const int32_t y1 = std::min(view.SelectionY1, view.SelectionY2), y2 = std::max(view.SelectionY1, view.SelectionY2);
    // The axis depends only on the preset, so it is worked out once instead of for each pixel.
    const TCLAxis axis = State.Preset && State.Preset->CLGrid != nullptr
                             ? CLAxisOf(State.Preset->CLGrid->GridRotation->Value(),
                                        State.Preset->ColorModelParameter->Value())
                             : TCLAxis{};
    // Many pixels fall into the same cell; setting the flag to 1 again changes nothing, so no
    // check for duplicates is needed. Positions that give no cell are ignored.
    auto select = [](TDisplacementGridBox* box, float x, float y) {
      if (box == nullptr) return;
      T2DEnvelopeDots& g = *box->EditedGrid();
      int32_t col = -1, row = -1;
      g.PositionToCell(x, y, col, row);
      if (col >= 0 && row >= 0 && col < g.Cols && row < g.Rows) g.Dots[size_t(col)][size_t(row)].Selected = 1;
    };
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      // Visits each pixel of the marquee, both edges included. Radius 0 takes the pixel alone,
      // since averaging with neighbours could select points for colours that are not in the area.
      for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) {
          bool inReference = false;
          const uint32_t c = ColorThroughStage(1, view.GetColorAt(x, y, inReference, 0));
          float l = 0, a = 0, b = 0;
          ColorToGridModel(c, l, a, b);
          if (page == TToolPage::Transform) {
            // Each pixel's lightness may switch the active A/B grid, so one marquee can select
            // points on both grids. The active grid is afterwards the one chosen by the last
            // pixel.
            SelectActiveABGrid(false, l);
            select(ActiveGridBox, a * 10, b * 10);
          } else if (page == TToolPage::CL) {
            float h1 = 0, h2 = 0;
            CLProject(axis, a, b, h1, h2);
            select(la, h1 * 10, l * 10);
            select(lb, h2 * 10, l * 10);
          }
        }
    }
    // Listeners are told once, after the whole area has been read, rather than for each pixel.
    if (ActiveGridBox != nullptr) {
      ActiveGridBox->update();
      if (ActiveGridBox->OnSelectDots) ActiveGridBox->OnSelectDots(ActiveGridBox);
    }
    for (TDisplacementGridBox* box : {la, lb})
      if (box != nullptr) box->update();
    UpdateHueSat();
  } catch (...) {
    ShowMessageProc("Exception in SelectGridPointsInRect");
  }
}

// In debug mode, writes one line per visible control with its object name, global x and y, width
// and height. Hidden or absent controls give no line, so a reader must go by the name and not by
// the order.
void TChromletMainForm::LogImageToolRects() {
  if (!DebugMode || !isVisible()) return;
  // The casts give all elements one type; a braced list of different widget classes could not be
  // used in this loop otherwise.
  for (QWidget* w : {static_cast<QWidget*>(ImageWithZoom1), static_cast<QWidget*>(WhiteBalancePickerGlyphSwitch),
                     static_cast<QWidget*>(CurvesTATTypeRadioGroup), static_cast<QWidget*>(CurvesMasterModeGlyphSwitch),
                     static_cast<QWidget*>(CurvesMRGBRadioGroup), static_cast<QWidget*>(ColorWheelOffset),
                     static_cast<QWidget*>(RingsMultiRangeScrollBar)}) {
    if (w == nullptr || !w->isVisible()) continue;
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    DebugLogAdd("CHMF.Rect " + w->objectName().toStdString() + " " + std::to_string(at.x()) + " " +
                std::to_string(at.y()) + " " + std::to_string(w->width()) + " " + std::to_string(w->height()));
  }
}

}  // namespace chromlet
