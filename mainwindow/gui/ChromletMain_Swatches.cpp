// The colour swatches as the main window uses them: adding one (from the swatch tool, the
// chart or a palette), clearing them, a palette of 21 colours clustered from the working image,
// and a swatch plate pressed as the colour source of the current colour tool.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>

#include "components/gui/KivColorWatch.h"
#include "core/Images.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "mainwindow/gui/ChromletMain.h"
#include "matching/Histograms3D.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletAnalyzerWindow.h"

namespace chromlet {

namespace {

// Both the number of clusters asked of the histogram and the base of the limit on clustering
// rounds, 21 * 21 + 1 = 442.
constexpr int32_t kPaletteColors = 21;

// Keys held together are OR-ed, so Shift with Ctrl gives kToolShift | kToolCtrl; with none held
// the result is 0.
int32_t ShiftBitsOfSwatch(Qt::KeyboardModifiers m) {
  return ((m & Qt::ShiftModifier) ? kToolShift : 0) | ((m & Qt::AltModifier) ? kToolAlt : 0) |
         ((m & Qt::ControlModifier) ? kToolCtrl : 0);
}

}  // namespace

// The lambdas hold the form's this pointer, so the form has to outlive any swatch that can still
// call them.
void TChromletMainForm::WireSwatchMouse(TKivColorWatch* swatch) {
  if (swatch == nullptr) return;
  swatch->OnColorMouseDown = [this](TKivColorWatch* s, QMouseEvent* e, QPoint p) { ColorSwatchColorMouseDown(s, e, p); };
  swatch->OnColorMouseMove = [this](TKivColorWatch* s, QMouseEvent* e, QPoint p) { ColorSwatchColorMouseMove(s, e, p); };
  swatch->OnColorMouseUp = [this](TKivColorWatch* s, QMouseEvent* e, QPoint) {
    ColorSwatchColorMouseUp(s, ShiftBitsOfSwatch(e->modifiers()));
  };
}

// Returns null when there is no analyzer window or it gives no swatch. A caller adding several
// colours raises State.UpdateLock first, which leaves out the event processing and the redraws
// here.
TKivColorWatch* TChromletMainForm::AddSwatchColor(TColor color, bool global) {
  if (AnalyzerForm == nullptr) CreateMatchingForms();
  if (AnalyzerForm == nullptr) return nullptr;
  TKivColorWatch* swatch = AnalyzerForm->AddSwatch(global ? "G" : "L", color);
  if (swatch == nullptr) return nullptr;
  const bool unlocked = State.UpdateLock.load() == 0;
  // User input is held back, so no click or key can start another command while the swatch is half
  // set up.
  if (unlocked) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The swatches are of no use unseen: the panel and the analyzer window show.
  for (const char* name : {"AnalyzerColorSwatches1", "Analyzerwindow1"})
    if (QAction* a = Action(name); a != nullptr && a->isCheckable() && !a->isChecked()) a->trigger();
  if (AnalyzerForm != nullptr && !AnalyzerForm->isVisible() && State.FormShown.load()) AnalyzerForm->show();
  // The second colour is the first one passed through the result LUT; without a LUT both are the
  // same.
  if (State.ResultLut && State.ResultLut->PlaneR != nullptr)
    swatch->SetColor2(BGRAToColor(State.ResultLut->ProcessColorBGRA32(ColorToBGRA(color))));
  else
    swatch->SetColor2(color);
  AnalyzerForm->LayoutSwatches();
  if (unlocked) {
    UpdateAnalyzerWindow();
    UpdateToolCursor();
    if (global) RedrawSwatchMarks();
  }
  return swatch;
}

// Reads the first Width pixels, one colour each. Existing swatches are recoloured by index,
// missing ones are added as "L", and swatches beyond Width stay as they are.
void TChromletMainForm::SetSwatchColorsFromImage(const TImage32& image) {
  if (AnalyzerForm == nullptr) CreateMatchingForms();
  if (AnalyzerForm == nullptr || image.Data == nullptr) return;
  for (int32_t i = 0; i < image.Width; ++i) {
    const TBGRAPixel32& p = image.Data[i];
    // TColor carries red in its low byte: R 255, G 128, B 0 packs to 0x0080FF.
    const TColor c = TColor(p.R | (p.G << 8) | (p.B << 16));
    if (i < AnalyzerForm->SwatchCount()) {
      AnalyzerForm->SwatchAt(i)->SetColor1(c);
    } else {
      // With the lock raised AddSwatchColor skips its own refresh; the single UpdateAnalyzerWindow
      // after the loop serves all the colours.
      ++State.UpdateLock;
      AddSwatchColor(c, false);
      --State.UpdateLock;
    }
  }
  UpdateAnalyzerWindow();
}

void TChromletMainForm::Clearcolorwatches1Click() {
  if (AnalyzerForm != nullptr) AnalyzerForm->ClearSwatches(false);
  UpdateAnalyzerWindow();
  Distributions.ABDirty = Distributions.CLDirty = true;
  PageControl1Change(nullptr);
  RedrawSwatchMarks();
}

void TChromletMainForm::ClearReferencecolorwatches1Click() {
  if (AnalyzerForm != nullptr) AnalyzerForm->ClearSwatches(true);
  UpdateAnalyzerWindow();
  Distributions.ABDirty = Distributions.CLDirty = true;
  PageControl1Change(nullptr);
  RedrawSwatchMarks();
}

// Clears the swatches, clusters the working image's histogram and shows the cluster colours sorted
// by luminance.
void TChromletMainForm::MenuEditCreateColorPaletteFromImageClick() {
  const TImage64& image = WorkingImage();
  if (image.Data == nullptr || image.Size <= 0) {
    ShowMessageProc(_("To use this function, please load the image first."));
    return;
  }
  setCursor(Qt::WaitCursor);
  try {
    Clearcolorwatches1Click();
    if (!PaletteHistogram) PaletteHistogram = std::make_shared<THistogram3D>(64);
    THistogram3D& h = *PaletteHistogram;
    // The histogram object is kept between calls, so the counts of the previous image must go
    // before this one is added.
    h.Clear();
    h.AddImage(image);
    if (h.PrepareClusters(kPaletteColors)) {
      // IterateClusters returning false ends the clustering early; otherwise it stops after 442
      // rounds.
      for (int32_t round = 0; round < kPaletteColors * kPaletteColors + 1; ++round)
        if (!h.IterateClusters()) {
          SetSwatchColorsFromImage(h.Images[0]);
          break;
        }
      h.FreeLabels();
      // Covers the case where the rounds ran out. After an early end it recolours the same
      // swatches by index and adds none.
      SetSwatchColorsFromImage(h.Images[0]);
      if (AnalyzerForm != nullptr) AnalyzerForm->SortSwatchesByLuminance();
    }
    UpdateCaption();
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in MenuEditCreateColorPaletteFromImageClick");
  }
  // Reached after success and after an exception alike, so the wait cursor does not stay.
  unsetCursor();
  UpdateToolCursor();
}

// The plate's first colour is kept in PickerColor and handed on as if picked from an image; y goes
// before x in this call.
void TChromletMainForm::ColorSwatchColorMouseDown(TKivColorWatch* swatch, QMouseEvent* event, QPoint at) {
  if (swatch == nullptr || event == nullptr) return;
  PickerColor = ColorToBGRA(swatch->Color1());
  setFocus();
  ColorSourceMouseDown(PickerColor, event->button(), at.y(), at.x(), swatch->Status() == "G",
                       ShiftBitsOfSwatch(event->modifiers()));
}

void TChromletMainForm::ColorSwatchColorMouseMove(TKivColorWatch* swatch, QMouseEvent* event, QPoint at) {
  if (swatch == nullptr || event == nullptr) return;
  PickerColor = ColorToBGRA(swatch->Color1());
  PickerResultColor = State.ResultLut && State.ResultLut->PlaneR != nullptr
                          ? State.ResultLut->ProcessColorBGRA32(PickerColor)
                          : PickerColor;
  UpdatePicker();
  ColorSourceMouseMove(PickerColor, ShiftBitsOfSwatch(event->modifiers()), at.y(), at.x(), swatch->Status() == "G");
}

// Has no position or colour of its own: it finishes with the PickerColor left by the last press or
// move.
void TChromletMainForm::ColorSwatchColorMouseUp(TKivColorWatch* swatch, int32_t shift) {
  if (swatch == nullptr) return;
  SetPickerTarget(nullptr, 0, 0);
  ColorSourceMouseUp(PickerColor, shift);
}

}  // namespace chromlet
