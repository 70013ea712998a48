// The "Discrete Colors" (TabSheet1) and "Operations" (TabSheet2) pages. Both are
// built with the window and never shown; their values are not part of the preset. "Discrete
// Colors" shows its LUT (the Qt-free CalcLutKuler of mainwindow/ChromletMain_Mask) only as a
// preview while Alt is held on one of its knobs; "Operations" only records undo steps.
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

#include <algorithm>
#include <string>

#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/Knob.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {
namespace {
std::u16string U(const std::string& text) { return UTF8ToWide(text); }
}  // namespace

// Builds both pages, or nothing at all when either tab sheet is missing. The control pointers may
// therefore still be null, which is why KulerSettingsFromPage and the mouse handlers test them.
void TChromletMainForm::CreateHiddenPages() {
  if (TabSheet1 == nullptr || TabSheet2 == nullptr) return;
  QWidget* p = TabSheet1;
  // Ctrl+click brings a knob to its default.
  auto knob = [this](QWidget* parent, const std::string& name, int32_t min, int32_t max, int32_t value, int32_t tag,
                     int32_t byDefault) {
    // The handlers are attached after SetValue, so the start values given here do not reach
    // ScaleBPlusKnobChange or record anything.
    auto* k = new TKnob(parent);
    k->setObjectName(QString::fromStdString(name));
    k->SetMin(min);
    k->SetMax(max);
    k->SetValue(value);
    k->SetDefaultValue(byDefault);
    // The tag is the k that ScaleBPlusKnobChange hands to ShowMask: the colour row 0..4 on the
    // first page, -1 for the variation limit and 0 on the Operations knobs.
    k->setProperty("Tag", tag);
    k->OnChange = [this](TController* s) { ScaleBPlusKnobChange(s); };
    k->OnChangeEnd = [this](TController* s) { ScaleBPlusKnobChangeEnd(s); };
    return k;
  };
  // k counts from 0 for the arrays and tags, while the object names count from 1: k = 2 builds
  // Color3SShape, Color3Shape and their three knobs.
  for (int32_t k = 0; k < 5; ++k) {
    const std::string n = std::to_string(k + 1);
    auto* source = new TKivColorPlate(p);
    source->setObjectName(QString::fromStdString("Color" + n + "SShape"));
    source->Loading = true;
    source->SetColor(0x808080);
    source->Loading = false;
    auto* target = new TKivColorPlate(p);
    target->setObjectName(QString::fromStdString("Color" + n + "Shape"));
    target->Loading = true;
    target->SetColor(0x808080);
    target->Loading = false;
    // Only the source plate listens to the press. Its right button switches the pair's target on
    // and off, and a null event counts as a press of another button.
    source->OnMouseDown = [this, k](TController*, QMouseEvent* e) {
      Color1SShapeMouseDown(k, e != nullptr && e->button() == Qt::RightButton);
    };
    for (TKivColorPlate* plate : {source, target}) {
      plate->OnMouseUp = [this, k, plate](TController*, QMouseEvent* e) {
        // The right button has done its work on the press, so its release must not open the colour
        // dialog.
        if (e != nullptr && e->button() == Qt::RightButton) return;
        // The plate is looked up when the release comes, by which time the arrays below are
        // filled. Sources give 0..4 and targets 5..9: the target of row 2 gives 7, which
        // Color1ShapeMouseUp turns back into 2.
        Color1ShapeMouseUp(plate == KulerSourceShapes[size_t(k)] ? k : k + 5);
      };
    }
    KulerSourceShapes[size_t(k)] = source;
    KulerTargetShapes[size_t(k)] = target;
    // Start value and Ctrl+click default differ for these three: priority and variation start at 0
    // and go to 100, the luminosity range starts at 0 and goes to 50.
    KulerPriorityKnobs[size_t(k)] = knob(p, "Color" + n + "PriorityKnob", -100, 100, 0, k, 100);
    KulerVariationKnobs[size_t(k)] = knob(p, "Color" + n + "VariationKnob", -100, 100, 0, k, 100);
    KulerLumRangeKnobs[size_t(k)] = knob(p, "Color" + n + "LumRangeKnob", 0, 100, 0, k, 50);
    // Rows are 40 pixels apart, at y = 30, 70, 110, 150 and 190. The last knob ends at 222, just
    // above the luminosity bar at 235, so a sixth row would need the controls below moved.
    const int32_t y = 30 + k * 40;
    source->setGeometry(5, y, 30, 30);
    target->setGeometry(40, y, 30, 30);
    KulerPriorityKnobs[size_t(k)]->setGeometry(80, y, 32, 32);
    KulerVariationKnobs[size_t(k)]->setGeometry(120, y, 32, 32);
    KulerLumRangeKnobs[size_t(k)]->setGeometry(160, y, 32, 32);
  }
  VariationLimitKnob = knob(p, "VariationLimitKnob", 0, 100, 50, -1, 100);
  VariationLimitKnob->setGeometry(200, 30, 32, 32);
  LuminosityScrollBar = new TGlyphScrollBarWithCaption(p);
  LuminosityScrollBar->setObjectName(QStringLiteral("LuminosityScrollBar"));
  LuminosityScrollBar->Loading = true;
  LuminosityScrollBar->SetCaption(U(_("Luminosity")));
  LuminosityScrollBar->SetMin(0);
  LuminosityScrollBar->SetMax(255);
  LuminosityScrollBar->SetValue(0);
  LuminosityScrollBar->Loading = false;
  // Attached after the range and value are set, so building the bar asks for no recalculation.
  LuminosityScrollBar->OnChange = [this](TController*) { BrightnessScrollBarChange(); };
  LuminosityScrollBar->setGeometry(5, 235, 230, 20);
  ModeSelectiveRadioButton = new QRadioButton(QString::fromUtf8(_("Selective")), p);
  ModeSelectiveRadioButton->setObjectName(QStringLiteral("ModeSelectiveRadioButton"));
  ModeTotalRadioButton = new QRadioButton(QString::fromUtf8(_("Total")), p);
  ModeTotalRadioButton->setObjectName(QStringLiteral("ModeTotalRadioButton"));
  // Both buttons have the page as parent, so Qt keeps them exclusive, and KulerSettingsFromPage
  // needs to read only the Total one.
  ModeSelectiveRadioButton->setChecked(true);
  ModeSelectiveRadioButton->setGeometry(5, 4, 90, 20);
  ModeTotalRadioButton->setGeometry(100, 4, 90, 20);
  SmoothRadioGroup = new TKivRadioGroup(p);
  SmoothRadioGroup->setObjectName(QStringLiteral("SmoothRadioGroup"));
  SmoothRadioGroup->Items().BeginUpdate();
  for (const char* item : {"No smoothing", "Smooth x1", "Smooth x5", "Smooth x10", "Smooth x25"})
    SmoothRadioGroup->Items().Add(U(_(item)));
  SmoothRadioGroup->Items().EndUpdate();
  // Item 2 is "Smooth x5", the same value KulerSettingsFromPage falls back to without this group.
  // It is chosen before OnClick is attached.
  SmoothRadioGroup->SetItemIndex(2);
  SmoothRadioGroup->OnClick = [this](TController*) { BrightnessScrollBarChange(); };
  SmoothRadioGroup->setGeometry(5, 260, 120, 110);
  ColorChoserRadioGroup = new TKivRadioGroup(p);
  ColorChoserRadioGroup->setObjectName(QStringLiteral("ColorChoserRadioGroup"));
  ColorChoserRadioGroup->SetColumns(10);
  ColorChoserRadioGroup->Items().BeginUpdate();
  // Item 2k is the source and 2k + 1 the target of row k, so "3S" is item 4. The captions skip the
  // translation.
  for (const char* item : {"1S", "1", "2S", "2", "3S", "3", "4S", "4", "5S", "5"}) ColorChoserRadioGroup->Items().Add(U(item));
  ColorChoserRadioGroup->Items().EndUpdate();
  ColorChoserRadioGroup->setGeometry(5, 375, 300, 22);
  for (const char* text : {"Ctrl-Shift-CapsLock to pick color", "Luminosity", "Variation limit", "Var", "Chroma", "LumRange"}) {
    // No pointer is kept: the page owns the labels and deletes them. They are hidden one by one,
    // so they would stay hidden even if the page were shown.
    auto* label = new QLabel(QString::fromUtf8(_(text)), p);
    label->setVisible(false);
  }

  // "Operations": its LUT routine is empty, so its controls record undo steps and recalculate.
  QWidget* q = TabSheet2;
  // Value serves twice, as the start value and as the Ctrl+click default, so here a reset returns
  // a knob to where it began.
  struct TOp {
    const char* Name;
    int32_t Min, Max, Value;
  };
  int32_t x = 5;
  for (const TOp& op : {TOp{"LabHUERotateKnob", 0, 360, 0}, {"ScaleAPlusKnob", -200, 200, 100}, {"ScaleAMinusKnob", -200, 200, 100},
                        {"ScaleBPlusKnob", -200, 200, 100}, {"ScaleBMinusKnob", -200, 200, 100}, {"ShiftAKnob", -50, 50, 0},
                        {"ShiftBKnob", -50, 50, 0}, {"WhiteBalanceKnob", 0, 200, 100}, {"TintKnob", 0, 200, 100},
                        {"ContrastKnob", -100, 100, 0}, {"BrightnessKnob", -100, 100, 0}, {"SaturationKnob", -100, 100, 0},
                        {"ChannelOperationDepthKnob", -100, 100, 0}}) {
    TKnob* k = knob(q, op.Name, op.Min, op.Max, op.Value, 0, op.Value);
    k->setGeometry(x, 5, 32, 32);
    // Thirteen knobs 36 pixels apart put the last one at x = 437.
    x += 36;
    // The position in OperationKnobs is the position in the table above, so reordering the table
    // changes what an index refers to.
    OperationKnobs.push_back(k);
  }
  RotateHueBackCheckBox = new QCheckBox(QString::fromUtf8(_("Rotate Back")), q);
  RotateHueBackCheckBox->setObjectName(QStringLiteral("RotateHueBackCheckBox"));
  RotateHueBackCheckBox->setGeometry(5, 45, 120, 20);
  connect(RotateHueBackCheckBox, &QCheckBox::toggled, this, [this] { ScaleBPlusKnobChangeEnd(nullptr); });
  SrcChannelComboBox = new TKivComboBoxController(q);
  SrcChannelComboBox->setObjectName(QStringLiteral("SrcChannelComboBox"));
  SrcChannelComboBox->SetCaption(U(_("Constant;Lightness;RGB Red;RGB Green;RGB Blue;RGB 50%Red+%0Green;LAB A;LAB A+;LAB A-;"
                                     "LAB B;LAB B+;LAB B-;Saturation")));
  // Must equal the number of entries in the caption, which is translated as one string: a
  // translation has to keep all 13 parts and their order.
  SrcChannelComboBox->SelectorModesCount = 13;
  SrcChannelComboBox->OnChange = [this](TController* s) { ScaleBPlusKnobChangeEnd(s); };
  SrcChannelComboBox->setGeometry(130, 45, 160, 22);
}

TKulerSettings TChromletMainForm::KulerSettingsFromPage() const {
  TKulerSettings s;
  for (size_t i = 0; i < 5; ++i) {
    TKulerPair& pair = s.Pairs[i];
    // A row that was never built keeps the default values of TKulerPair.
    if (KulerSourceShapes[i] == nullptr) continue;
    pair.Source = KulerSourceShapes[i]->Color();
    pair.Target = KulerTargetShapes[i]->Color();
    // The target plate's visibility is the pair's on/off state. The page itself is never shown, so
    // isVisible would be false for every plate; isVisibleTo ignores the hidden page and its
    // parents.
    pair.Active = KulerTargetShapes[i]->isVisibleTo(TabSheet1);
    pair.Priority = KulerPriorityKnobs[i]->Value();
    pair.PriorityPosition = KulerPriorityKnobs[i]->GetFraction();
    pair.Variation = KulerVariationKnobs[i]->Value();
    pair.LumRange = KulerLumRangeKnobs[i]->Value();
  }
  s.Total = ModeTotalRadioButton != nullptr && ModeTotalRadioButton->isChecked();
  // These fallbacks (50, 0 and 2, with Total off) repeat the start values of CreateHiddenPages, so
  // settings read without the page match those of an untouched one.
  s.VariationLimit = VariationLimitKnob != nullptr ? VariationLimitKnob->Value() : 50;
  s.Luminosity = LuminosityScrollBar != nullptr ? LuminosityScrollBar->GetValue() : 0;
  s.Smoothing = SmoothRadioGroup != nullptr ? SmoothRadioGroup->ItemIndex() : 2;
  return s;
}

// Runs while a knob on either page is being moved. A null sender or one that is not a TKnob fails
// the cast and is ignored.
void TChromletMainForm::ScaleBPlusKnobChange(TController* sender) {
  try {
    auto* k = dynamic_cast<TKnob*>(sender);
    if (k == nullptr) return;
    k->SetHintText(U(std::to_string(k->Value())));
    if (IsAltDown()) ShowMask(k->property("Tag").toInt());
  } catch (...) {
    ShowMessageProc("Exception in ScaleBPlusKnobChange");
  }
}

void TChromletMainForm::BrightnessScrollBarChange() {
  // A nonzero UpdateLock means that controls are being set in bulk or updates are held back, so
  // the change is left without a recalculation.
  if (State.UpdateLock.load() == 0) State.UpdateImage(true, false);
}

// Takes 0..4 for a source and 5..9 for a target plate. Cancelling the dialog returns before the
// mask LUT or any stage is invalidated.
void TChromletMainForm::Color1ShapeMouseUp(int32_t k) {
  try {
    TKivColorPlate* plate = k < 5 ? KulerSourceShapes[size_t(k)] : KulerTargetShapes[size_t(k - 5)];
    if (plate == nullptr) return;
    SetSwatchCustomColours();
    if (!plate->EditColor()) return;
    // A colour of -1 is replaced by black, so that value does not go on into the settings.
    if (plate->Color() == TColor(-1)) plate->SetColor(0);
    if (TChromletPresetCalculator* calc = State.PresetCalculator.get()) {
      // The document mutex covers only the clearing of the flag and is released before the update
      // is requested.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      calc->MaskLut.Valid = false;
    }
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Color1ShapeMouseUp");
  }
}

// k is the row, 0..4. Any button invalidates the mask LUT and asks for an update; only the right
// one also flips the target's visibility, which KulerSettingsFromPage reads as Active.
void TChromletMainForm::Color1SShapeMouseDown(int32_t k, bool rightButton) {
  try {
    if (rightButton && KulerTargetShapes[size_t(k)] != nullptr)
      KulerTargetShapes[size_t(k)]->setVisible(!KulerTargetShapes[size_t(k)]->isVisibleTo(TabSheet1));
    // The mask LUT is rebuilt by the bake that follows.
    if (TChromletPresetCalculator* calc = State.PresetCalculator.get()) {
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      calc->MaskLut.Valid = false;
    }
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Color1SShapeMouseDown");
  }
}

void TChromletMainForm::CalcLutKuler(int32_t k) {
  if (!State.ResultLut) return;
  // The qualified name is needed, since inside the class the plain name would find this method. It
  // works on State.ResultLut itself, not on a copy.
  chromlet::CalcLutKuler(*State.ResultLut, KulerSettingsFromPage(), k);
}

void TChromletMainForm::ShowMask(int32_t k) {
  try {
    if (State.ViewSource.IsEmpty() || !State.ResultLut) return;
    // The renderer is stopped before the mutex is taken, because the result LUT and the output
    // picture are both rewritten below on the calling thread.
    State.RendererBlock();
    const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
    const int32_t w = State.ViewSource.GetWidth(), h = State.ViewSource.GetHeight();
    // The output is reallocated only when its size differs or it has no data, so repeated calls
    // during a knob drag reuse the buffer.
    if (State.ViewOutput.Width != w || State.ViewOutput.Height != h || State.ViewOutput.Data == nullptr)
      State.ViewOutput.Realloc(w, h);
    CalcLutKuler(k);
    State.ResultLut->ProcessImageVBPP(State.ViewSource, State.ViewOutput, false, true);
    PassPicture(State.ViewOutput);
    PassRefresh();
  } catch (...) {
    ShowMessageProc("Exception in ShowMask");
  }
}

}  // namespace chromlet
