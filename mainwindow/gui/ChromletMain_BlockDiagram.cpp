// The block diagram under the tool pages: the version-1 row of fixed steps, the effect chain's
// graph with the chain engine on, its mouse handling, adding and deleting steps, the block
// selection and the queries of the step being edited.
#include <QAction>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivImage.h"
#include "components/gui/LabelBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_Classes.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/gui/BlockDiagrams.h"
#include "grading/gui/LUTProcessing_EffectChain_Qt.h"
#include "mainwindow/ChromletMain_BasicPanel.h"
#include "mainwindow/ChromletMain_BlockDiagram.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Accepts indexes from 0 up to one below the count, so with 4 blocks 0 and 3 pass while -1 and 4
// fail. Callers test here before they index Blocks, as a hit test can give -1 for no block.
bool ValidBlock(const TLUTEffectChain& chain, int32_t i) { return i >= 0 && i < chain.BlockCount(); }

// Flattens the graph into four numbers a block plus the output index, so two snapshots can be
// compared with a plain !=; three blocks give 13 numbers. Captions, cells and on/off states are
// left out, so a change in those alone does not count as a rewire.
std::vector<int32_t> Wiring(const TLUTEffectChain& chain) {
  std::vector<int32_t> v;
  for (const TLUTEffectBlock& b : chain.Blocks) v.insert(v.end(), {b.BlockType, b.Input1, b.Input2, b.Input3});
  v.push_back(chain.OutputBlock);
  return v;
}

// Only the first %s is replaced, and a format without one comes back unchanged: "Move %s Block"
// with "Mask" gives "Move Mask Block". Plain text replacement means a percent sign in a
// translation or caption is never read as a format code.
std::string FormatName(const std::string& format, const std::string& value) {
  std::string s = format;
  if (const size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, value);
  return s;
}

// Writes left, top, width and height in that order, in screen coordinates, so the widget must
// already have its place when this is called.
void LogScreenRect(const QWidget* w, const std::string& name) {
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  DebugLogAdd("CHMF.Rect " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
              std::to_string(w->width()) + " " + std::to_string(w->height()));
}

// Height of the picture in both layouts. The version-1 row shows a slice of the same picture, so
// block coordinates mean the same in either layout.
constexpr int32_t kDiagramHeight = 95;
// The version-1 row shows in the 32-pixel bottom panel: the picture from row 1's top on.
constexpr int32_t kVersion1Top = 17;

}  // namespace

// Looks at the preset's mode alone. Whether the chain engine is on is a separate question, so code
// that needs both also tests UseEffectChain.
bool TChromletMainForm::IsVersion2Preset() const { return State.Preset && State.Preset->Mode == 2; }

// Builds the image, its buttons and both menus once the bottom panel exists, and does nothing
// without it. Placing comes last, because the buttons must exist before PlaceSignalPathImage can
// lay them out.
void TChromletMainForm::CreateBlockDiagram() {
  if (BottomToolsPanel == nullptr) return;
  SignalPathImage = new TKivImage(BottomToolsPanel);
  SignalPathImage->setObjectName(QStringLiteral("SignalPathImage"));
  // Without tracking, Qt sends move events only while a button is held, and the block under the
  // idle mouse could not be highlighted.
  SignalPathImage->setMouseTracking(true);
  // The handlers add SignalPathTop to turn a widget row into a picture row. In the version-1
  // layout a press at y = 5 is picture row 5 + 17 = 22; in the version-2 layout the offset is 0.
  SignalPathImage->OnMouseDown = [this](TKivImage*, QMouseEvent* e) {
    SignalPathImageMouseDown(e->button(), int32_t(e->position().x()), int32_t(e->position().y()) + SignalPathTop);
  };
  SignalPathImage->OnMouseMove = [this](TKivImage*, QMouseEvent* e) {
    SignalPathImageMouseMove(int32_t(e->position().x()), int32_t(e->position().y()) + SignalPathTop);
  };
  SignalPathImage->OnMouseUp = [this](TKivImage*, QMouseEvent* e) {
    SignalPathImageMouseUp(e->button(), (e->modifiers() & Qt::ShiftModifier) != 0, int32_t(e->position().x()),
                           int32_t(e->position().y()) + SignalPathTop);
  };
  SignalPathImage->OnDblClick = [this](TKivImage*) { SignalPathImageDblClick(); };

  AddEffectGlyphSwitch = new TGlyphSwitch(BottomToolsPanel);
  AddEffectGlyphSwitch->setObjectName(QStringLiteral("AddEffectGlyphSwitch"));
  AddEffectGlyphSwitch->SetKind(TSwitchKind::skButton);
  AddEffectGlyphSwitch->SetCaption(u"+");
  // Stays hidden until ArrangeV2Layout shows it, and ArrangeV1Layout hides it again.
  AddEffectGlyphSwitch->hide();
  AddEffectPopupMenu = new QMenu(this);
  AddEffectPopupMenu->setObjectName(QStringLiteral("AddEffectPopupMenu"));
  // Type is the block type handed to InsertEffect, and the same number SelectChainEffect switches
  // on. A new entry here needs a matching case there for its page to open.
  const struct {
    const char* Name;
    const char* Caption;
    int32_t Type;
  } items[] = {{"MenuAddChannelMixer", "Channel Mixer", 5}, {"MenuAddAB", "A/B", 7},        {"MenuAddModelCurves", "Model Curves", 9},
               {"AddRGBCurves", "RGB Curves", 13},          {"MenuAddExtLUT", "Ext. LUT", 16}, {"MenuAddMask", "Mask", 17},
               {"MenuAddMaster", "Master", 15}};
  for (const auto& item : items) {
    QAction* a = AddEffectPopupMenu->addAction(QString::fromUtf8(_(item.Caption)));
    a->setObjectName(QString::fromLatin1(item.Name));
    a->setData(item.Type);
    // The lambda outlives this function, so it takes a copy of the number and not a reference into
    // the local table.
    const int32_t type = item.Type;
    connect(a, &QAction::triggered, this, [this, type] { MenuAddEffectClick(type); });
  }
  AddEffectGlyphSwitch->OnClick = [this](TController*) {
    // The menu opens at the button's right edge. popup() returns at once with the menu on screen,
    // so its rectangle can be logged straight after.
    AddEffectPopupMenu->popup(AddEffectGlyphSwitch->mapToGlobal(QPoint(AddEffectGlyphSwitch->width(), 0)));
    if (DebugMode) LogScreenRect(AddEffectPopupMenu, "AddEffectPopupMenu");
  };
  CreateDiagramButtons();
  BlockDiagramPopupMenu = new QMenu(this);
  BlockDiagramPopupMenu->setObjectName(QStringLiteral("BlockDiagramPopupMenu"));
  QAction* del = BlockDiagramPopupMenu->addAction(QString::fromUtf8(_("Delete")));
  del->setObjectName(QStringLiteral("BlockMenuDeleteEffect"));
  connect(del, &QAction::triggered, this, [this] { BlockMenuDeleteEffectClick(); });

  // Hooks this chain to the form: a change of structure rebinds the controls, while a step
  // switched on or off only needs a redraw.
  if (State.Preset && State.Preset->Chain != nullptr) {
    State.Preset->Chain->OnStructureChange = [this](TControlledParameter*) { ChainStructureChanged(); };
    State.Preset->Chain->OnEffectEnabled = [this](TControlledParameter*) { DrawSignalPath(); };
  }
  PlaceSignalPathImage();
}

void TChromletMainForm::CreateDiagramButtons() {
  // Takes the pointer by reference, so the form's own member is filled in. Each button starts
  // hidden, and PlaceDiagramButtons decides later whether it shows.
  auto button = [this](TGlyphSwitch*& field, const char* name, const char* caption, const char* hint) {
    field = new TGlyphSwitch(BottomToolsPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(TSwitchKind::skButton);
    field->SetCaption(UTF8ToWide(_(caption)));
    field->Hint = UTF8ToWide(_(hint));
    field->setToolTip(QString::fromStdString(_(hint)));
    field->hide();
  };
  button(SaveTo3dLutButton, "SaveTo3dLutButton", "Save 3DLUT", "Export 3DLUT File...");
  button(ImageFromPhotoshopGlyphSwitch, "ImageFromPhotoshopGlyphSwitch", "Image from PS",
         "Import image from Photoshop");
  button(LutToPhotoshopGlyphSwitch, "LutToPhotoshopGlyphSwitch", "LUT to PS", "Send 3DLUT to Photoshop");
  SaveTo3dLutButton->OnClick = [this](TController*) { SaveTo3dLutButtonClick(); };
  // The image menu's command, so the button and the menu item import the same way.
  ImageFromPhotoshopGlyphSwitch->OnClick = [this](TController*) {
    // A missing or disabled menu command makes the click do nothing.
    if (QAction* a = Action("ImportimagefromPhotoshop1"); a != nullptr && a->isEnabled()) a->trigger();
  };
  LutToPhotoshopGlyphSwitch->OnClick = [this](TController*) { LUTToPhotoshopButtonClick(false); };
}

void TChromletMainForm::SaveTo3dLutButtonClick() {
  if (DebugMode) DebugLogAdd("SaveTo3DLUT Click", 0);
  SaveLutWithDialog();
}

// Stacks Compare and the three diagram buttons in the strip right of the graph. It runs with every
// placement of the image, so a change of mode or width shows at the next redraw. A null
// SaveTo3dLutButton means the buttons are not built yet.
void TChromletMainForm::PlaceDiagramButtons() {
  if (SaveTo3dLutButton == nullptr || BottomToolsPanel == nullptr) return;
  const std::array<TGlyphSwitch*, 4> column = {CompareCheckBox, SaveTo3dLutButton, ImageFromPhotoshopGlyphSwitch,
                                               LutToPhotoshopGlyphSwitch};
  // The host modes send to the plug-in or the linked project; an image from the host only
  // without the plug-in.
  if (PluginMode || LinkedFileMode) {
    LutToPhotoshopGlyphSwitch->SetCaption(UTF8ToWide(_("Apply")));
    // The plug-in's text wins when both modes are set.
    const std::string hint = PluginMode ? _("Send preset to Chromlet Plug-In")
                                        : _("Apply LUT to Fast Cinema DNG Processor project");
    LutToPhotoshopGlyphSwitch->Hint = UTF8ToWide(hint);
    LutToPhotoshopGlyphSwitch->setToolTip(QString::fromStdString(hint));
    LutToPhotoshopGlyphSwitch->update();
  }
  if (!DiagramV2Layout) {
    // Starts at 1, because Compare at index 0 stays visible in the version-1 layout, where
    // ArrangeV1Layout gives it its place.
    for (size_t i = 1; i < column.size(); ++i) column[i]->hide();
    return;
  }
  // The strip is the panel's last 100 pixels with a margin of 4 on both sides: a 1000-pixel panel
  // gives left 904 and width 92. PlaceSignalPathImage keeps the same 100 pixels free, so the two
  // numbers must change together.
  const int32_t left = std::max(0, BottomToolsPanel->width() - 100) + 4;
  const int32_t width = std::max(20, BottomToolsPanel->width() - left - 4);
  int32_t top = 2;
  for (TGlyphSwitch* s : column) {
    if (s == nullptr) continue;
    s->setGeometry(left, top, width, 22);
    // A hidden image button still takes its slot, so the last button stays at the same height with
    // or without the plug-in. The tops are 2, 26, 50 and 74.
    s->setVisible(!(s == ImageFromPhotoshopGlyphSwitch && PluginMode));
    s->raise();
    top += 24;
  }
}

// Sets the image's geometry and SignalPathTop together. The mouse handlers and
// ShowSignalPathPicture both rely on that offset, so one must not change without the other.
void TChromletMainForm::PlaceSignalPathImage() {
  if (SignalPathImage == nullptr || BottomToolsPanel == nullptr) return;
  PlaceDiagramButtons();
  if (DiagramV2Layout) {
    // The whole picture is shown, so widget rows and picture rows are equal.
    SignalPathTop = 0;
    SignalPathImage->setGeometry(0, 2, std::max(0, BottomToolsPanel->width() - 100), kDiagramHeight);
  } else {
    // Between the picker's readout and the version selector.
    SignalPathTop = kVersion1Top;
    // A 1000-pixel panel leaves 1000 - 400 - 195 = 405 pixels for the row. At 600 pixels the right
    // margin shrinks to 5 and 195 pixels remain.
    const int32_t left = 400, right = BottomToolsPanel->width() > 700 ? 195 : 5;
    SignalPathImage->setGeometry(left, 0, std::max(0, BottomToolsPanel->width() - left - right), BottomToolsPanel->height());
  }
}

// Gathers what the version-1 row shows into a plain value, so the drawing code needs no access to
// the form. Some blocks follow the preset's own switches and others the switches of the pages row;
// without a preset the default state is returned.
TSignalRowState TChromletMainForm::SignalRowState() const {
  TSignalRowState s;
  TChromletPreset* p = State.Preset.get();
  if (p == nullptr) return s;
  // A missing parameter counts as off.
  auto on = [](TControlledParameterInteger* v) { return v != nullptr && v->Value() != 0; };
  auto page = [this](int32_t i) { return PagesRadioGroup != nullptr && PagesRadioGroup->GetSwitchState(i); };
  s.MaskDestination = p->MaskDestination != nullptr ? p->MaskDestination->Value() : 0;
  s.ExtLutPosition = p->ExternalLUTPosition != nullptr ? p->ExternalLUTPosition->Value() : 0;
  s.ExtLutOn = p->ExternalLUT != nullptr && on(p->ExternalLUT->ExtLUTSwitch);
  s.LogDecoder = p->LogDecoder != nullptr && on(p->LogDecoder->InputLog);
  s.LogEncoder = p->LogEncoder != nullptr && on(p->LogEncoder->OutputLog);
  // Taken from the knobs: either one away from zero lights the block.
  s.WhiteBalance = (TransformWhiteBalanceKnob != nullptr && TransformWhiteBalanceKnob->GetValue() != 0) ||
                   (TransformTintKnob != nullptr && TransformTintKnob->GetValue() != 0);
  // The numbers are item positions in the pages row, so reordering its items means changing them
  // here. SelectChainEffect uses the same 6 for the mask.
  s.ChannelMixer = page(0);
  s.Volume = page(1);
  s.AB = page(2);
  s.CL = page(3);
  s.Curves = page(4);
  s.Curves2D = page(5);
  s.Mask = page(6);
  s.Master = p->Master != nullptr && on(p->Master->MasterSwitch);
  return s;
}

// LayOutVersion1Row decides columns, captions and colours; this method only paints the result.
// Wires of the main row go first, then the boxes, then the two extra wires of a tall mask.
void TChromletMainForm::DrawVersion1Row(QImage& picture, const TSignalRowState& state) {
  QPainter canvas(&picture);
  // The picture is reused between draws and a new QImage starts with undefined pixels, so the
  // whole area is filled each time.
  canvas.fillRect(picture.rect(), QColor(48, 48, 48));
  canvas.setPen(QColor(80, 80, 80));
  QFont font = canvas.font();
  font.setPixelSize(11);
  canvas.setFont(font);
  const TRowLayout layout = LayOutVersion1Row(state);
  constexpr int32_t kWire = 0x808080, kActive = 0xFFFFFF, kOff = 0x666666;
  // The input wire into column 0, then each block's wire into the next column.
  int32_t last = 0;
  // Finds the last column used in row 1. If that is 4, the loop below draws five wires, from -1 to
  // 0 up to 3 to 4; with no block in row 1 a single wire into column 0 remains.
  for (const TRowBlock& b : layout.Blocks)
    if (b.Row == 1) last = std::max(last, b.Column);
  for (int32_t c = -1; c < last; ++c) DrawWire(canvas, c, 1, kWire, 0, 1, c + 1);
  for (const TRowBlock& b : layout.Blocks) {
    // A negative column marks a block that has no place in the row.
    if (b.Column < 0) continue;
    const int32_t text = b.Active ? kActive : kOff;
    if (b.Tall) DrawBlockBoxTall(canvas, b.Column, b.Row, b.Caption, b.Fill, b.Frame, text);
    else DrawBlockBox(canvas, b.Column, b.Row, b.Caption, b.Fill, b.Frame, text);
    // A block outside the main wire gets its own from the left edge, along row 2.
    if (!b.Wired) DrawWire(canvas, -1, 2, kWire, 0, 2, b.Column);
  }
  if (layout.MaskColumn >= 0 && layout.MaskTall) {
    // The key into the mask's lower half, the masked part's start into its top.
    DrawWire(canvas, layout.MaskKeyColumn, layout.MaskKeyRow, kWire, 1, 1, layout.MaskColumn);
    DrawWire(canvas, layout.MaskedFromColumn, 1, kWire, -1, 1, layout.MaskColumn);
  }
}

// Redraws the diagram from the current preset: place the image, size the picture, paint the graph
// or the fixed row, then show it. No exception leaves this method, so handlers can call it as
// their last step, even after an edit is already done.
void TChromletMainForm::DrawSignalPath() {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || SignalPathImage == nullptr) return;
    // Comes before the picture is sized, because the picture takes its width from the image.
    PlaceSignalPathImage();
    Distributions.ExtLutDirty = false;
    // The version-2 graph selects the pages; without the chain engine the row does.
    if (PagesRadioGroup != nullptr) PagesRadioGroup->setVisible(!(IsVersion2Preset() && UseEffectChain.load()));
    // At least one pixel wide, as a QImage of zero width is null and cannot be painted on.
    const int32_t w = std::max(1, SignalPathImage->width());
    if (SignalPathPicture.width() != w || SignalPathPicture.height() != kDiagramHeight)
      SignalPathPicture = QImage(w, kDiagramHeight, QImage::Format_RGB32);
    // Asks for the engine and a chain, not for the preset's version: a version-1 preset that has a
    // chain is also drawn as a graph, and then the pages row above stays visible.
    if (UseEffectChain.load() && preset->Chain != nullptr) {
      // The namespace is spelled out because the plain name would find this method and not the
      // free drawing function.
      chromlet::DrawSignalPath(*preset->Chain, SignalPathPicture, DiagramHoverBlock);
      if (DebugMode) LogDiagramCells();
    } else {
      DrawVersion1Row(SignalPathPicture, SignalRowState());
    }
    ShowSignalPathPicture();
    // A successful draw ends the run of failures, so the next failure shows a box again.
    SignalPathFailureShown = false;
  } catch (...) {
    // Nearly every handler draws the diagram: one box per run of failures, the rest logged.
    if (!SignalPathFailureShown) ShowMessageProc("Exception in DrawSignalPath");
    else DebugLogAdd("Exception in DrawSignalPath");
    SignalPathFailureShown = true;
  }
}

// Builds one line describing the graph, compares it with the last one logged and writes the
// details only when they differ. Without this, each mouse move would fill the log. The caller has
// already checked the preset and its chain.
void TChromletMainForm::LogDiagramCells() {
  const TLUTEffectChain& chain = *State.Preset->Chain;
  // The blocks' cells for the real-window scripts, each time the graph or its place changes.
  const QPoint at = SignalPathImage->mapToGlobal(QPoint(0, 0));
  std::string cells = std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(chain.ActiveBlock);
  // A block without a visible cell still adds a dash, so position in the text keeps matching the
  // block index. A block in column 2, row 1 with input 0 adds " 2,1,0".
  for (const TLUTEffectBlock& b : chain.Blocks)
    cells += b.Placed && !b.Hidden
                 ? " " + std::to_string(b.Column) + "," + std::to_string(b.Row) + "," + std::to_string(b.Input1)
                 : " -";
  if (cells == DiagramCellsLogged) return;
  DiagramCellsLogged = cells;
  LogScreenRect(SignalPathImage, "SignalPathImage");
  for (int32_t i = 0; i < chain.BlockCount(); ++i) {
    const TLUTEffectBlock& b = chain.Blocks[size_t(i)];
    if (b.Placed && !b.Hidden)
      DebugLogAdd("CHMF.Cell " + std::to_string(i) + " " + std::to_string(b.Column) + " " + std::to_string(b.Row) + " " +
                  std::to_string(b.Input1) + " " + (i == chain.ActiveBlock ? "active " : "- ") + b.Caption);
  }
  // Marks the end of the list, so a reader of the log knows that no more cells follow.
  DebugLogAdd("CHMF.Cells end");
}

// Hands the widget only the rows it can show. In a version-1 panel 32 pixels high that is min(32,
// 95 - 17) = 32 rows, starting at row 17; in the version-2 layout it is all 95.
void TChromletMainForm::ShowSignalPathPicture() {
  if (SignalPathImage == nullptr) return;
  const int32_t h = std::min(SignalPathImage->height(), SignalPathPicture.height() - SignalPathTop);
  SignalPathImage->SetBackground(SignalPathPicture.copy(0, SignalPathTop, SignalPathPicture.width(), std::max(1, h)));
  SignalPathImage->update();
}

// Records the pressed block for any button, as the release and the Delete command need it later. A
// drag starts only with the left button on a version-2 preset.
void TChromletMainForm::SignalPathImageMouseDown(Qt::MouseButton button, int32_t x, int32_t y) {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Chain == nullptr) return;
    // A negative result means no block. Values of 100 and more stand for a block's input: 103
    // belongs to block 3.
    DiagramPressedBlock = preset->Chain->BlockAtPoint(x, y);
    if (IsVersion2Preset() && button == Qt::LeftButton) {
      preset->Chain->DraggedBlock = DiagramPressedBlock;
      // No drag position is known until the first move sets one.
      preset->Chain->DragX = preset->Chain->DragY = -1;
    }
    DrawSignalPath();
  } catch (...) {
    ShowMessageProc("Exception in SignalPathImageMouseDown");
  }
}

// With no drag running, it updates the highlighted block. During a drag it shows what the graph
// would look like if the button were released here, and the preset's own chain stays as it is.
void TChromletMainForm::SignalPathImageMouseMove(int32_t x, int32_t y) {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Chain == nullptr) return;
    TLUTEffectChain& chain = *preset->Chain;
    const int32_t source = chain.DraggedBlock;
    if (source < 0) {
      DiagramHoverBlock = chain.BlockAtPoint(x, y);
      DrawSignalPath();
      return;
    }
    DiagramHoverBlock = chain.NearestBlock(x, y, source < 100);
    if (!IsVersion2Preset()) {
      DrawSignalPath();
      return;
    }
    // The preview is drawn from a copy that shares the steps and their LUTs: nothing of the
    // preset's is rewired, freed or told.
    TLUTEffectChain copy(nullptr);
    // Set before the structure is copied in, so the lock already holds while the copy is filled
    // and rewired.
    copy.UpdateLock = 1;
    copy.CopyStructureFrom(chain);
    // Runs the same call the release makes on the real chain, so the preview and the drop follow
    // the same rules. When editing is not allowed, the dragged block moves over an unchanged
    // graph.
    if (DiagramEditingAllowed) copy.ChangeByUser(source, DiagramHoverBlock);
    copy.DragX = x;
    copy.DragY = y;
    copy.DraggedBlock = source;
    const int32_t w = std::max(1, SignalPathImage->width());
    if (SignalPathPicture.width() != w) SignalPathPicture = QImage(w, kDiagramHeight, QImage::Format_RGB32);
    // Draws the copy directly; the form's DrawSignalPath would paint the preset's chain over the
    // preview.
    chromlet::DrawSignalPath(copy, SignalPathPicture, source);
    ShowSignalPathPicture();
  } catch (...) {
    ShowMessageProc("Exception in SignalPathImageMouseMove");
  }
}

// Sorts a release into a click or a drop by comparing the block under the mouse with the pressed
// one. On the pressed block, Shift toggles the step, the right button opens the menu and any other
// button selects. On a different block it rewires the graph.
void TChromletMainForm::SignalPathImageMouseUp(Qt::MouseButton button, bool shift, int32_t x, int32_t y) {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Chain == nullptr) return;
    // Runs before the reference to the chain is taken, so the reference is to the chain the preset
    // holds after the conversion.
    if (!IsVersion2Preset() && ExperimentalMode) ConvertPresetToV2();
    TLUTEffectChain& chain = *preset->Chain;
    // Clearing DraggedBlock puts mouse moves back to highlighting, and the redraw replaces the
    // last preview with the real graph.
    auto endDrag = [&] {
      chain.DraggedBlock = -1;
      DrawSignalPath();
    };
    // A press on empty ground does nothing, even if the button is released over a block.
    if (DiagramPressedBlock < 0) {
      endDrag();
      return;
    }
    const int32_t source = chain.DraggedBlock;
    const int32_t target = chain.NearestBlock(x, y, source < 0 || source < 100);
    if (target < 0) {
      endDrag();
      return;
    }
    if (target == DiagramPressedBlock) {
      if (shift) {
        // SignalPathImageDblClick works on the highlighted block, so the clicked one must be set
        // first.
        DiagramHoverBlock = target;
        SignalPathImageDblClick();
      } else if (button == Qt::RightButton) {
        if (!DiagramMenusSilent) {
          // popup() does not wait for a choice. DiagramPressedBlock therefore keeps its value
          // after this handler ends, for BlockMenuDeleteEffectClick to read.
          BlockDiagramPopupMenu->popup(QCursor::pos());
          if (DebugMode) LogScreenRect(BlockDiagramPopupMenu, "BlockDiagramPopupMenu");
        }
      } else {
        SelectChainEffect(target);
      }
    } else if (source >= 0 && DiagramEditingAllowed) {
      // Strips the input part: 103 and 3 both lead to block 3.
      const int32_t block = source % 100;
      // Read before the edit, while the index still belongs to the graph the user dragged in.
      const std::string caption = ValidBlock(chain, block) ? chain.Blocks[size_t(block)].Caption : std::string();
      const std::vector<int32_t> before = Wiring(chain);
      HoldCalculatorFor([&] { chain.ChangeByUser(source, target); });
      // A refused rewire (a cycle) leaves the graph as it was and History without a step.
      if (Wiring(chain) != before) {
        HistogramRefreshPending = true;
        RecordUndoStep(FormatName(source >= 100 ? _("Reconnect %s Block input") : _("Move %s Block"), caption));
        State.UpdateImage(true, false);
      } else if (DebugMode) {
        DebugLogAdd("CHMF.Diagram unchanged " + std::to_string(source) + " " + std::to_string(target));
      }
    }
    endDrag();
  } catch (...) {
    ShowMessageProc("Exception in SignalPathImageMouseUp");
  }
}

// Turns the highlighted step on or off. It serves both a double click, where mouse moves have set
// the block, and Shift with a click.
void TChromletMainForm::SignalPathImageDblClick() {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Chain == nullptr || DiagramHoverBlock < 0) return;
    TLUTEffectChain& chain = *preset->Chain;
    // The remainder lets a hit on a block's input toggle the block itself.
    const int32_t block = DiagramHoverBlock % 100;
    TLUTProcessingUnit* step = chain.GetEffect(block);
    if (step == nullptr) return;
    // Decided once, because the undo text further down must name the new state after the step has
    // already changed.
    const bool on = !step->IsActive();
    HoldCalculatorFor([&] {
      step->SetEnabled(on);
      // Cleared in the same hold as the switch, so the calculator cannot run between the two.
      chain.Blocks[size_t(block)].Valid = false;
    });
    RecordUndoStep(FormatName(on ? _("Switch %s effect On") : _("Switch %s effect Off"), chain.Blocks[size_t(block)].Caption));
    HistogramRefreshPending = true;
    State.UpdateImage(true, false);
    DrawSignalPath();
  } catch (...) {
    ShowMessageProc("Exception in SignalPathImageDblClick");
  }
}

// Callers pass lambdas that capture locals by reference and read the results right after the call,
// so the edit has to be finished on return.
bool TChromletMainForm::HoldCalculatorFor(const std::function<void()>& edit) {
  // The calculator reads the chain without a lock: a structural edit waits for it first.
  RelayoutHeld(edit);
  return true;
}

void TChromletMainForm::ConvertPresetToV2() {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr) return;
  HoldCalculatorFor([preset] { preset->ConvertToV2(); });
}

// Gate for adding and deleting steps. With the chain engine on, a version-1 preset is converted
// and the edit goes ahead. With it off the edit is refused, though ExperimentalMode still
// converts, so a later attempt can pass. A true result also means State.Preset is not null, which
// the callers rely on.
bool TChromletMainForm::StructuralEditAllowed() {
  if (!DiagramEditingAllowed) {
    ShowMessageProc(_("Sorry, you can't change the block diagram"));
    return false;
  }
  if (!IsVersion2Preset() && UseEffectChain.load()) ConvertPresetToV2();
  if (!IsVersion2Preset()) {
    if (ExperimentalMode) {
      ConvertPresetToV2();
      return false;
    }
    ShowMessageProc(_("Sorry, you can't change the block diagram for Version 1 Preset"));
    return false;
  }
  return true;
}

// Inserts a step next to the active block, selects it and then records the undo step, so the
// recorded state includes the new selection.
void TChromletMainForm::MenuAddEffectClick(int32_t type) {
  try {
    if (!StructuralEditAllowed()) return;
    TLUTEffectChain& chain = *State.Preset->Chain;
    // Looked up before the insertion, while the active block's index and wiring are still the old
    // ones.
    const int32_t position = chain.FindConsumer(chain.ActiveBlock);
    int32_t added = -1;
    HoldCalculatorFor([&] {
      TLUTProcessingUnit* step = chain.InsertEffect(type, position);
      // The index is asked for after the insertion, since only then does the step have a place in
      // the chain. It stays -1 if no step was found, and the selection is then left alone.
      added = chain.IndexOfEffect(step);
      State.Preset->FindStepsByType();
    });
    if (added >= 0) SelectChainEffect(added);
    const std::string name = type >= 0 && type < int32_t(EffectNames.size()) ? std::string(EffectNames[size_t(type)]) : "";
    RecordUndoStep(FormatName(_("Add %s"), _(name.c_str())));
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in MenuAddEffectClick");
  }
}

void TChromletMainForm::BlockMenuDeleteEffectClick() {
  try {
    if (!StructuralEditAllowed()) return;
    TLUTEffectChain& chain = *State.Preset->Chain;
    // A negative value stays negative under %, so the line below still rejects it.
    const int32_t block = DiagramPressedBlock % 100;
    // Block 0 cannot be deleted.
    if (DiagramPressedBlock < 0 || !ValidBlock(chain, block) || block == 0) return;
    // Moves the selection to the block's first input while the block still exists, so the controls
    // are bound to another step before this one goes.
    if (block == chain.ActiveBlock) SelectChainEffect(chain.GetInput1Of(block));
    // Copied, as the undo text is built after the block has left the chain.
    const std::string caption = chain.Blocks[size_t(block)].Caption;
    HoldCalculatorFor([&] {
      State.BeginStructureChange();
      chain.DeleteEffect(block);
      State.Preset->FindStepsByType();
      State.EndStructureChange();
    });
    // After the deletion the old number may name another block or none. Clearing it makes a second
    // Delete without a new press do nothing.
    DiagramPressedBlock = -1;
    DrawSignalPath();
    State.UpdateImage(true, false);
    RecordUndoStep(FormatName(_("Delete %s block"), caption));
  } catch (...) {
    ShowMessageProc("Exception in BlockMenuDeleteEffectClick");
  }
}

// Makes a block the active one, binds the controls of its type and brings up its sheet. Block 0,
// an index outside the chain and a type without a page leave the previous selection as it was.
void TChromletMainForm::SelectChainEffect(int32_t index) {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Chain == nullptr || index < 1) return;
    TLUTEffectChain& chain = *preset->Chain;
    if (!ValidBlock(chain, index)) return;
    const int32_t type = chain.Blocks[size_t(index)].BlockType;
    // The range test comes first, as it guards the table lookup after it.
    if (type < 0 || type >= int32_t(EffectHasPage.size()) || !EffectHasPage[size_t(type)]) return;
    // Set before the controls are bound, because CurrentEffect and EffectInputLut answer from the
    // active block.
    chain.ActiveBlock = index;
    QWidget* sheet = nullptr;
    switch (type) {
      case 5:
        BindChannelMixerControls();
        UpdateChannelMixerLabels();
        sheet = ChannelMixerTabSheet;
        break;
      case 6: BindVolumeControls(); sheet = VolumeTabSheet; break;
      case 7: BindABGridControls(); sheet = ABGridTabSheet; break;
      case 8: BindCLGridControls(); sheet = CLGridTabSheet; break;
      // Model curves and RGB curves share one sheet, so what it edits depends on which bind ran
      // last.
      case 9: BindModelCurvesControls(); sheet = CurvesTabSheet; break;
      case 13: BindRGBCurvesControls(); sheet = CurvesTabSheet; break;
      case 14: Bind2DCurvesControls(); sheet = Curves2DTabSheet; break;
      case 17:
        BindMaskControls();
        if (PagesRadioGroup != nullptr) PagesRadioGroup->SetItemIndex(6);
        sheet = ToolsTabSheet;
        ShowToolsPanels(false, true, false);
        break;
      case 15:
        BindMasterControls();
        sheet = ToolsTabSheet;
        ShowToolsPanels(false, false, true);
        break;
      case 16:
        BindExternalLutControls();
        sheet = ToolsTabSheet;
        // A version-2 preset shows the external LUT panel alone; a version-1 preset keeps the mask
        // and master panels beside it.
        ShowToolsPanels(true, !IsVersion2Preset(), !IsVersion2Preset());
        break;
      default: break;
    }
    if (sheet != nullptr && PageControl1 != nullptr) PageControl1->setCurrentWidget(sheet);
    if (DebugMode)
      DebugLogAdd("CHMF.Select " + std::to_string(index) + " " +
                  (sheet != nullptr ? sheet->objectName().toStdString() : std::string("-")));
    DrawSignalPath();
    // Both handlers are called directly, so they also run when the sheet was already the current
    // one, as when going from one curves step to another.
    PagesRadioGroupChange(nullptr);
    PageControl1Change(nullptr);
  } catch (...) {
    ShowMessageProc("Exception in SelectChainEffect");
  }
}

void TChromletMainForm::ShowToolsPanels(bool externalLut, bool mask, bool master) {
  if (ExternalLutKivPanel != nullptr) ExternalLutKivPanel->setVisible(externalLut);
  if (MaskPanel != nullptr) MaskPanel->setVisible(mask);
  if (MasterPanel != nullptr) MasterPanel->setVisible(master);
}

// Moves the window to the graph layout. The flag and heights are set first, since the resize and
// placing methods read them. Panels that already have their new parent are not moved again, so a
// repeated call does no harm to the layout.
void TChromletMainForm::ArrangeV2Layout() {
  DiagramV2Layout = true;
  BottomPanelHeight = 120;
  // The bottom panel leaves the tools panel for the window's bottom edge, so the graph has the
  // window's width; the window's contents end above it.
  if (BottomToolsPanel != nullptr && BottomToolsPanel->parentWidget() != this) {
    BottomToolsPanel->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    BottomToolsPanel->show();
  }
  setContentsMargins(0, 0, 0, BottomPanelHeight);
  // The Basic panel (its raw rows under the sliders) leaves the Transform sheet for the tools
  // panel under the pages row; the pages start below it, the A/B panel takes the sheet.
  if (BasicPanel != nullptr && ToolsPanel != nullptr && BasicPanel->parentWidget() != ToolsPanel) {
    BasicPanel->setParent(ToolsPanel);
    BasicPanel->show();
  }
  PlaceV2BasicPanel();
  // PagesTop adds kV2PagesBelowTop back in this layout, so the sum puts the pages 4 pixels below
  // the Basic panel.
  PagesTopHeight = kV2BasicPanelTop + kBasicPanelHeight + 4 - kV2PagesBelowTop;
  if (AddEffectGlyphSwitch != nullptr) {
    AddEffectGlyphSwitch->setGeometry(10, 10, 30, 22);
    AddEffectGlyphSwitch->show();
    // The button lies on top of the diagram image and would be covered without this.
    AddEffectGlyphSwitch->raise();
  }
  if (MaskDirectOutGlyphSwitch != nullptr) MaskDirectOutGlyphSwitch->show();
  if (MaskDestinationComboBox != nullptr) MaskDestinationComboBox->hide();
  if (MaskDestinationLabelBox != nullptr) MaskDestinationLabelBox->hide();
  FormResize();
  ToolsTabSheetResize();
  PlaceSignalPathImage();
  // Converted before the selection below, so the block is looked up in the version-2 graph.
  ConvertPresetToV2();
  // Starts on the first A/B block, type 7. The lower bound of 1 covers a search that finds none,
  // as SelectChainEffect ignores anything smaller.
  if (State.Preset && State.Preset->Chain != nullptr) SelectChainEffect(std::max(1, State.Preset->Chain->FindFirstBlockOfType(7)));
  DrawSignalPath();
  // Screen rectangles for the real-window scripts.
  if (DebugMode)
    for (QWidget* w : std::initializer_list<QWidget*>{SignalPathImage, AddEffectGlyphSwitch, CompareCheckBox, SaveTo3dLutButton,
                                                      ImageFromPhotoshopGlyphSwitch, LutToPhotoshopGlyphSwitch})
      if (w != nullptr && w->isVisible()) LogScreenRect(w, w->objectName().toStdString());
}

// Undoes ArrangeV2Layout step by step and returns at once if that layout is not in use.
void TChromletMainForm::ArrangeV1Layout() {
  if (!DiagramV2Layout) return;
  DiagramV2Layout = false;
  BottomPanelHeight = 32;
  PagesTopHeight = 26;
  // Back into the tools panel before the margin goes: the resize it runs keeps a margin for a
  // bottom panel still on the window.
  if (BottomToolsPanel != nullptr && ToolsPanel != nullptr && BottomToolsPanel->parentWidget() != ToolsPanel) {
    BottomToolsPanel->setParent(ToolsPanel);
    BottomToolsPanel->show();
  }
  setContentsMargins(0, 0, 0, 0);
  if (BasicPanel != nullptr && ABGridTabSheet != nullptr && BasicPanel->parentWidget() != ABGridTabSheet) {
    BasicPanel->setParent(ABGridTabSheet);
    BasicPanel->show();
  }
  if (AddEffectGlyphSwitch != nullptr) AddEffectGlyphSwitch->hide();
  // Compare leaves the diagram's button column for its place left of the picker's readout.
  if (CompareCheckBox != nullptr) CompareCheckBox->setGeometry(5, 5, 80, 22);
  if (MaskDirectOutGlyphSwitch != nullptr) MaskDirectOutGlyphSwitch->hide();
  if (MaskDestinationComboBox != nullptr) MaskDestinationComboBox->show();
  if (MaskDestinationLabelBox != nullptr) MaskDestinationLabelBox->show();
  // The Tools sheet holds all three panels again, in their places.
  ShowToolsPanels(true, true, true);
  ToolsTabSheetResize();
  FormResize();
  // The Basic panel's place on its sheet and the A/B panel's height above it.
  if (PageControl1 != nullptr) PageControl1Resize();
  PlaceSignalPathImage();
  DrawSignalPath();
}

// Switches between the two grading paths, then refreshes the image and the window's layout. The
// switch changes first, as the drawing and layout calls after it read the new value.
void TChromletMainForm::ToggleChainEngine() {
  try {
    // The calculator reads the switch while it bakes.
    HoldCalculatorFor([] { UseEffectChain.store(!UseEffectChain.load()); });
    // Results baked by one engine must not be reused by the other, so the stages are dropped from
    // the first one on and the mask and external LUT are marked for rebuilding.
    State.InvalidateStages(0);
    Distributions.MaskDirty = Distributions.ExtLutDirty = true;
    UpdateCaption();
    DrawSignalPath();
    State.UpdateImage(true, false);
    if (UseEffectChain.load()) {
      ArrangeV2Layout();
    } else {
      ArrangeV1Layout();
      // The pages row selects the steps again.
      BindControlsToPreset();
      if (PagesRadioGroup != nullptr) {
        PagesRadioGroup->show();
        PagesRadioGroupChange(nullptr);
      }
    }
  } catch (...) {
    ShowMessageProc("Exception in ToggleChainEngine");
  }
}

// Has an effect only while the panel sits in the tools panel. The width leaves the same margin
// right as left, and never goes below zero in a narrow window.
void TChromletMainForm::PlaceV2BasicPanel() {
  if (!DiagramV2Layout || BasicPanel == nullptr || ToolsPanel == nullptr || BasicPanel->parentWidget() != ToolsPanel) return;
  BasicPanel->setGeometry(kV2BasicPanelLeft, kV2BasicPanelTop, std::max(0, ToolsPanel->width() - 2 * kV2BasicPanelLeft),
                          kBasicPanelHeight);
}

// In the version-1 layout this is PagesTopHeight itself, 26 once ArrangeV1Layout has run.
int32_t TChromletMainForm::PagesTop() const { return PagesTopHeight + (DiagramV2Layout ? kV2PagesBelowTop : 0); }

// Runs when the chain reports a change of its structure. While updates are locked it does nothing.
// Otherwise the steps are looked up again before the controls are bound, because binding to the
// old ones would edit steps the chain may no longer hold.
void TChromletMainForm::ChainStructureChanged() {
  if (State.UpdateLock.load() > 0 || !State.Preset) return;
  State.Preset->FindStepsByType();
  ActiveGridBox = nullptr;
  BindControlsToPreset();
  DrawSignalPath();
}

// With the engine on and a version-2 preset the active block decides; otherwise the visible sheet
// does. On that second path the Curves sheet stands for the model curves and the Tools sheet for
// the mask. Null means no preset or no matching page, so callers must check.
TLUTProcessingUnit* TChromletMainForm::CurrentEffect() const {
  TChromletPreset* p = State.Preset.get();
  if (p == nullptr) return nullptr;
  // Without the chain engine a version-2 preset is graded and paged as version 1.
  if (p->Mode == 2 && p->Chain != nullptr && UseEffectChain.load()) return p->Chain->GetActiveEffect();
  if (PageShown(ChannelMixerTabSheet)) return p->ChannelMixer;
  if (PageShown(VolumeTabSheet)) return p->Volume;
  if (PageShown(ABGridTabSheet)) return p->ABGrid;
  if (PageShown(CLGridTabSheet)) return p->CLGrid;
  if (PageShown(CurvesTabSheet)) return p->ModelCurves;
  if (PageShown(ToolsTabSheet)) return p->Mask;
  return nullptr;
}

// Gives 0 for anything but a version-2 preset with a chain. The engine switch is not asked here.
int32_t TChromletMainForm::CurrentEffectType() const {
  TChromletPreset* p = State.Preset.get();
  if (p == nullptr || p->Mode != 2 || p->Chain == nullptr) return 0;
  return p->Chain->GetActiveEffectType();
}

// Finds the LUT that feeds a step. With the chain engine on, the argument is ignored and the
// output of the active block's first input is returned. Without it, the step is matched to one of
// the calculator's stages. The caller gets a borrowed pointer, which may be null.
T3DLut* TChromletMainForm::EffectInputLut(TLUTProcessingUnit* step) const {
  TChromletPreset* p = State.Preset.get();
  TChromletPresetCalculator* calc = State.PresetCalculator.get();
  if (p == nullptr || calc == nullptr) return nullptr;
  if (UseEffectChain.load()) {
    if (p->Chain == nullptr) return nullptr;
    const TLUTEffectBlock* input = p->Chain->GetInput1Block(p->Chain->ActiveBlock);
    return input != nullptr ? input->OutputLut.get() : nullptr;
  }
  // A null argument means the step being edited.
  if (step == nullptr) step = CurrentEffect();
  int32_t stage = -1;
  // Known steps are matched first and the visible page is only a fallback. The mask reads stage 0,
  // the A/B grid and channel mixer stage 1, the curves stage 3 and the 2D curves stage 4; the CL
  // page gives stage 2.
  if (step != nullptr && (step == p->ABGrid || step == p->ChannelMixer)) stage = 1;
  else if (step != nullptr && (step == p->ModelCurves || step == p->Curves)) stage = 3;
  else if (step != nullptr && step == p->Curves2D) stage = 4;
  else if (step != nullptr && step == p->Mask) stage = 0;
  else if (PageShown(ABGridTabSheet)) stage = 1;
  else if (PageShown(CLGridTabSheet)) stage = 2;
  if (stage < 0) return nullptr;
  // Points into the calculator's own storage, so it must not be freed or kept beyond the
  // calculator's life.
  return &calc->StageLuts[size_t(stage)];
}

}  // namespace chromlet
