// The main window's analyzer feed: the snapshot of its checks for the renderer's next pass,
// the renderer-thread computation, the main thread's refresh after a view change and the hand
// over to the analyzer window.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QThread>

#include <cmath>
#include <exception>

#include "components/Histograms.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/KivRadioGroup.h"
#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"
#include "core/Images.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "matching/GradientAnalyzer.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletAnalyzerWindow.h"

namespace chromlet {

namespace {

// Analyzer data goes through a snapshot, a calculation and a publication. TakeAnalyzerSnapshot
// copies the window's controls into AnalyzerOptions and hands a completed copy to AnalyzerFeed.
// Calc then fills the feed's buffers, called by CalcAnalyzer on the renderer thread or by
// RefreshAnalyzer while the renderer is held. UpdateAnalyzerWindow publishes the result through
// this sink to ShowAnalyzerData, which draws the displays that are switched on. Swatch and picker
// marks are added at drawing time, so moving them needs no new calculation.
class TAnalyzerWindowSink : public TAnalyzerSink {
 public:
  // The sink keeps a plain reference, so the form has to outlive it; the form holds the sink in
  // AnalyzerWindowSink.
  explicit TAnalyzerWindowSink(TChromletMainForm& form) : form_(form) {}
  void ShowAnalyzerData(const TAnalyzerSettings& settings, const TAnalyzerBuffers& buffers) override {
    form_.ShowAnalyzerData(settings, buffers);
  }

 private:
  TChromletMainForm& form_;
};

QImage ToBitmap(const TImage32& image) {
  // An empty picture still gives a valid 1 by 1 black bitmap, as both sides are raised to at least
  // one.
  QImage bitmap(std::max(image.Width, 1), std::max(image.Height, 1), QImage::Format_BGR888);
  bitmap.fill(Qt::black);
  Image32CopyTo(image, bitmap);
  return bitmap;
}

// The histogram kinds in the analyzer menu's order.
TAnalyzerHistogramKind HistogramKindOfItem(int32_t item) {
  // Item 0 and any index outside the list fall back to RGB.
  switch (item) {
    case 1: return TAnalyzerHistogramKind::Luminance;
    case 2: return TAnalyzerHistogramKind::Saturation;
    case 3: return TAnalyzerHistogramKind::SaturationLuminance;
    case 4: return TAnalyzerHistogramKind::Hue;
    default: return TAnalyzerHistogramKind::RGB;
  }
}

// The plain integer mean of the three channels is repeated in each byte: 0x204060 holds 96, 64 and
// 32, whose mean 64 gives 0x404040. Bits above the low 24 are dropped.
TColor Grey(TColor c) {
  const uint32_t g = ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3;
  return TColor(g | g << 8 | g << 16);
}

// Red sits in the low byte, so it takes the 0.299 weight. For 0x204060 the sum is 28.7 + 37.6 +
// 3.6, which rounds to 70.
int32_t Luma(TColor c) {
  return int32_t(std::lround(0.299 * (c & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c >> 16 & 0xFF)));
}

// Halves round away from zero, so 2.5 becomes "3" and -2.5 becomes "-3".
std::string Rounded(float value) { return std::to_string(std::lround(value)); }

}  // namespace

void TChromletMainForm::ConnectAnalyzerFeed() {
  if (AnalyzerForm == nullptr) return;
  // AnalyzerSink is a plain pointer to the object held here, so replacing AnalyzerWindowSink means
  // setting both. UpdateAnalyzerWindow does nothing while the pointer is null.
  AnalyzerWindowSink = std::make_unique<TAnalyzerWindowSink>(*this);
  AnalyzerSink = AnalyzerWindowSink.get();
  AnalyzerForm->OnCalcAnalyzer = [this](bool vectorscopeOnly) { RefreshAnalyzer(vectorscopeOnly); };
  AnalyzerForm->OnUpdateAnalyzerWindow = [this] { UpdateAnalyzerWindow(); };
  AnalyzerForm->OnUpdateGradientAnalyzer = [this] { UpdateGradientAnalyzer(false); };
  // A swatch change redraws from the buffers already calculated; no new analysis is started.
  AnalyzerForm->OnSwatchesChanged = [this] {
    UpdateAnalyzerWindow();
    RedrawSwatchMarks();
  };
  AnalyzerForm->OnSwatchAdded = [this](TKivColorWatch* swatch) { WireSwatchMouse(swatch); };
  // The action may be absent from the menu, in which case the marks of local swatches stay off.
  if (QAction* a = Action("MenuViewSwatchesOnVectorscope")) {
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, [this] { MenuViewSwatchesOnVectorscopeClick(); });
  }
}

// The new check state is not passed on: DrawVectorscopeMarks reads it from the action when the
// window is redrawn.
void TChromletMainForm::MenuViewSwatchesOnVectorscopeClick() {
  // The A/B and C/L distributions carry the swatch crosses too; they redraw with their page.
  Distributions.ABDirty = Distributions.CLDirty = true;
  UpdateAnalyzerWindow();
}

void TChromletMainForm::TakeAnalyzerSnapshot() {
  // The analyzer's controls are read on the main thread only; another thread keeps the last.
  if (AnalyzerForm != nullptr && QThread::currentThread() == qApp->thread()) {
    const TAnalyzerOptions o = AnalyzerForm->CurrentOptions();
    // Writing through the reference keeps these values in the form, so a later call from another
    // thread can reuse them.
    TAnalyzerSettings& a = AnalyzerOptions;
    a.AnalyzerVisible = AnalyzerForm->isVisible();
    a.Histogram = o.On[adHistogram];
    a.Waveform = o.On[adWaveform];
    a.Vectorscope = o.On[adVectorscope];
    a.Averages = o.On[adAverages];
    a.ColorSort = o.On[adColorSort];
    a.ColorCircle = o.On[adColorCircle];
    a.LutCurves = o.On[adLutCurves];
    a.LutStatistics = o.On[adLutStatistics];
    a.GradientAnalyzer = o.On[adGradient];
    a.ColorSwatches = o.On[adSwatches];
    a.Source = o.Source;
    a.Mode = o.Mode;
    a.HistogramKind = HistogramKindOfItem(o.HistogramKind);
    a.Parade = o.WaveformParade;
    if (QWidget* w = AnalyzerForm->Displays[adWaveform]) {
      // The waveform is sized from its widget, with a floor of 2 for one that has not been laid
      // out or is collapsed.
      a.WaveformWidth = std::max(w->width(), 2);
      a.WaveformHeight = std::max(w->height(), 2);
    }
    a.VectorscopeSideView = o.VectorscopeSideView;
    a.VectorscopeYUVCube = o.VectorscopeCube;
    a.VectorscopeDrag = float(o.VectorscopeDrag);
    a.VectorscopeMagnify = o.VectorscopeMagnify;
    a.CurvesLockToNeutral = o.CurvesLockToNeutral;
    a.CurvesGrayscaleOppositeColors = o.CurvesOppositeColors;
    if (QAction* before = Action("MenuViewShowBefore1")) a.ShowBefore = before->isChecked();
  }
  // The values below are refreshed on every call, whichever thread makes it, and go into the copy
  // alone, so AnalyzerOptions keeps just what came from the controls.
  TAnalyzerSettings s = AnalyzerOptions;
  s.FormShown = State.FormShown.load();
  s.UpdateLock = State.UpdateLock.load();
  s.PickerColor = BGRAToColor(PickerColor);
  AnalyzerFeed.TakeSnapshot(s);
}

// Renderer thread, after its pass: the LUT it applied (its own copy) and the pictures it just
// read and made.
bool TChromletMainForm::CalcAnalyzer(const TImage32& viewOutput) {
  // The inputs hold pointers to pictures and a LUT that belong to others, so those have to stay in
  // place until Calc returns.
  TAnalyzerInputs in;
  in.ViewOutput = &viewOutput;
  in.ViewSource = &State.ViewSource;
  // The renderer's own LUT copy matches the picture it has just made, whereas State.ResultLut may
  // already have moved on.
  if (State.LutRendererThread) in.ResultLut = &State.LutRendererThread->LutCopy;
  // The reference picture belongs to the image view (main thread): the renderer's passes
  // describe the view only; the reference is analysed by RefreshAnalyzer.
  return AnalyzerFeed.Calc(false, in);
}

bool TChromletMainForm::RefreshAnalyzer(bool vectorscopeOnly) {
  // The snapshot comes first because Calc works from the settings last handed to the feed.
  TakeAnalyzerSnapshot();
  // ViewOutput has one writer: the renderer, held here between passes.
  const bool held = State.RendererBlock();
  TAnalyzerInputs in;
  in.ViewOutput = &State.ViewOutput;
  in.ViewSource = &State.ViewSource;
  in.ResultLut = State.ResultLut.get();
  TImage32 reference{};
  // The 8-bit reference is released on every way out, including an exception from the calculation.
  const TDisposeAtEnd dispose(reference);
  // Without a reference picture both reference inputs stay as they were initialised. With one, the
  // feed gets it at its original depth and as the 8-bit copy made here.
  if (ImageWithZoom1 != nullptr && ImageWithZoom1->ReferenceWorkImage.Data != nullptr) {
    in.Reference16 = &ImageWithZoom1->ReferenceWorkImage;
    reference.Realloc(in.Reference16->Width, in.Reference16->Height);
    in.Reference16->CopyToImage32(reference);
    in.Reference = &reference;
  }
  const bool ok = AnalyzerFeed.Calc(vectorscopeOnly, in);
  // The renderer is let go only if this call stopped it, and before the window is redrawn, so
  // drawing does not hold up the next pass.
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  UpdateAnalyzerWindow();
  return ok;
}

void TChromletMainForm::UpdateAnalyzerWindow() {
  if (AnalyzerSink == nullptr) return;
  // The picker may have moved since the last pass: what is drawn reads the current one.
  TakeAnalyzerSnapshot();
  // The closing flag goes along so that the feed can take a shutdown into account when publishing.
  AnalyzerFeed.Publish(*AnalyzerSink, State.Closing.load());
}

// The drawing is split into four guarded groups, so an exception in one shows its message and the
// later groups are still drawn.
void TChromletMainForm::ShowAnalyzerData(const TAnalyzerSettings& s, const TAnalyzerBuffers& b) {
  TChromletAnalyzerForm* w = AnalyzerForm;
  if (w == nullptr || !s.AnalyzerVisible) return;
  try {
    if (s.Histogram) UpdateAnalyzerHistogram(s, b);
    const TColor avg = b.Average, dark = b.Darkest, bright = b.Brightest;
    // Each watch pairs a measured colour with a neutral one: the darkest with black, the average
    // with its own grey and the brightest with white.
    w->AverageWatches[0]->SetColor1(dark);
    w->AverageWatches[0]->SetColor2(0);
    w->AverageWatches[1]->SetColor1(avg);
    w->AverageWatches[1]->SetColor2(Grey(avg));
    w->AverageWatches[2]->SetColor1(bright);
    w->AverageWatches[2]->SetColor2(0xFFFFFF);
    for (TKivColorWatch* watch : w->AverageWatches) watch->update();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdateAnalyzerWindow 1");
  }
  try {
    // A display whose buffer has no data is skipped and keeps the picture it had.
    if (s.Waveform && b.Waveform.Data != nullptr) w->SetDisplayImage(adWaveform, ToBitmap(b.Waveform));
    if (s.LutCurves && b.Curves.Data != nullptr) w->SetDisplayImage(adLutCurves, ToBitmap(b.Curves));
    if (s.ColorSort && b.ColorSort.Data != nullptr) w->SetDisplayImage(adColorSort, ToBitmap(b.ColorSort));
    if (s.Vectorscope) DrawVectorscopeMarks(s, b);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdateAnalyzerWindow 2");
  }
  try {
    if (s.LutStatistics) {
      // Statistics that are not valid leave the old text standing, but the variability below is
      // still updated, as it is measured from the LUT directly.
      if (b.StatisticsValid) w->LutStatisticLabel->setText(QString::fromStdString(b.Statistics.AsString()));
      UpdateLutVariability();
    }
    if (s.ColorCircle)
      w->SetDisplayImage(adColorCircle, ToBitmap(s.ShowBefore ? b.WheelCopy : b.ProcessedWheel));
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdateAnalyzerWindow 3");
  }
  try {
    if (s.GradientAnalyzer) UpdateGradientAnalyzer(false);
    if (s.ColorSwatches) {
      const T3DLut* lut = State.ResultLut.get();
      for (int32_t i = 0; i < w->SwatchCount(); ++i) {
        TKivColorWatch* swatch = w->SwatchAt(i);
        if (swatch == nullptr) continue;
        // A global swatch stands for a fixed colour, so its second half repeats the first and its
        // numbers are hidden. A local one shows its colour after the LUT, or unchanged when there
        // is no LUT or it is empty.
        const bool global = swatch->Status() == "G";
        swatch->SetShowSecondNumbers(!global);
        swatch->SetShowSecondColorPlate(!global);
        const TColor c = swatch->Color1();
        swatch->SetColor2(global || lut == nullptr || IsLutEmpty(lut) ? c : TColor(lut->ProcessColor(c)));
        swatch->update();
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdateAnalyzerWindow 4");
  }
}

void TChromletMainForm::UpdateAnalyzerHistogram(const TAnalyzerSettings& s, const TAnalyzerBuffers& b) {
  try {
    TImage32 picture{};
    const TDisposeAtEnd dispose(picture);
    picture.Realloc(256, 200);
    picture.Clear();
    // The mark in the histogram follows the picker's result colour, split with red in the low
    // byte.
    const TColor r = BGRAToColor(PickerResultColor);
    const int32_t red = int32_t(r & 0xFF), green = int32_t(r >> 8 & 0xFF), blue = int32_t(r >> 16 & 0xFF);
    switch (s.HistogramKind) {
      case TAnalyzerHistogramKind::RGB:
        DrawRGBHistogram(b.Histograms[0], b.Histograms[1], b.Histograms[2], red, green, blue, true, picture);
        break;
      case TAnalyzerHistogramKind::Saturation:
        // Saturation is marked as the spread of the channels: 200, 120 and 80 put the mark at 120.
        DrawLHistogram(b.Histograms[0], picture, true, std::max({red, green, blue}) - std::min({red, green, blue}));
        break;
      case TAnalyzerHistogramKind::Luminance:
      case TAnalyzerHistogramKind::SaturationLuminance:
        // The combined saturation and luminance view is marked by luminance, like the plain
        // luminance one.
        DrawLHistogram(b.Histograms[0], picture, true, Luma(r));
        break;
      case TAnalyzerHistogramKind::Hue: {
        float h = 0, sat = 0, l = 0;
        RGBToHSL(float(red) / 255, float(green) / 255, float(blue) / 255, h, sat, l);
        // The hue is scaled to the 256 columns, so 0.5 lands on column 128.
        DrawLHistogram(b.Histograms[0], picture, true, int32_t(std::lround(h * 255)));
        break;
      }
    }
    // Alpha is set after the drawing, so the whole picture is opaque whatever the drawing left
    // there.
    for (int32_t i = 0; i < picture.Size; ++i) picture.Data[i].A = 255;
    AnalyzerForm->SetDisplayImage(adHistogram, ToBitmap(picture));
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdateAnalyzerHistogram");
  }
}

void TChromletMainForm::DrawVectorscopeMarks(const TAnalyzerSettings& s, const TAnalyzerBuffers& b) {
  TChromletAnalyzerForm* w = AnalyzerForm;
  QWidget* image = w ? w->Displays[adVectorscope] : nullptr;
  // Nothing is drawn for a hidden window, a display of 10 rows or fewer, or a vectorscope that has
  // not been calculated.
  if (image == nullptr || !w->isVisible() || image->height() <= 10 || b.Vectorscope.Data == nullptr) return;
  try {
    TImage32 scope{};
    const TDisposeAtEnd dispose(scope);
    scope.Realloc(b.Vectorscope.Width, b.Vectorscope.Height);
    // Marks go onto a copy; the buffer stays unmarked, so old crosses do not pile up when the
    // picker or a swatch moves.
    scope.Copy(b.Vectorscope, false);
    // A drag of 50 gives an angle of 0.25, and a magnify setting of 0 means a zoom of 1.
    const float angle = s.VectorscopeDrag / 200.0f, zoom = float(s.VectorscopeMagnify + 1);
    auto mark = [&](TColor c, TColor pen) {
      VectorscopeDrawMark(scope, s.VectorscopeSideView, float(c & 0xFF), float(c >> 8 & 0xFF), float(c >> 16 & 0xFF),
                          pen, angle, zoom);
    };
    const bool localPoints = [&] {
      QAction* a = Action("MenuViewSwatchesOnVectorscope");
      return a != nullptr && a->isChecked();
    }();
    // Global swatches are marked in white by their own colour. Local ones are marked in yellow by
    // their second colour, and only while the menu item is checked.
    for (const TSwatchState& swatch : w->SwatchStates()) {
      if (!swatch.Local)
        mark(swatch.Color1, 0xFFFFFF);
      else if (localPoints)
        mark(swatch.Color2, 0x00FFFF);
    }
    // The picker's mark has its own guard, so a failure there still leaves the scope and the
    // swatch marks to be shown.
    try {
      mark(BGRAToColor(PickerResultColor), 0xFFFFFF);
    } catch (const std::exception&) {
      ShowMessageThreadSafe("Exception in DrawVectorscopeMarks C");
    }
    // The scope is 512 square; the image shows it at the layout's size.
    QImage bitmap = ToBitmap(scope);
    // Scaling leaves 4 pixels free in each direction: a 300 by 300 display gets a 296 by 296
    // bitmap. It is skipped when the widths already agree.
    if (image->width() > 4 && image->width() != bitmap.width())
      bitmap = bitmap.scaled(image->width() - 4, image->height() - 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    w->SetDisplayImage(adVectorscope, bitmap);
  } catch (const std::exception&) {
    ShowMessageThreadSafe("Exception in DrawVectorscopeMarks");
  }
}

void TChromletMainForm::UpdateLutVariability() {
  TChromletAnalyzerForm* w = AnalyzerForm;
  const T3DLut* lut = State.ResultLut.get();
  // Without a LUT the label and the stored text keep their last values.
  if (w == nullptr || lut == nullptr) return;
  AnalyzerVariabilityText = LutVariabilityText(MeasureLutVariability(*lut, BGRAToColor(PickerColor)));
  w->LutStatisticVariativityLabel->setText(QString::fromStdString(AnalyzerVariabilityText));
}

void TChromletMainForm::UpdateGradientAnalyzer(bool recalculated) {
  TChromletAnalyzerForm* w = AnalyzerForm;
  // The switch is read from the window here, not from a snapshot, because the window also calls
  // this method directly.
  if (w == nullptr || !w->Switches[adGradient]->State()) return;
  try {
    std::vector<TSwatchState> swatches = w->SwatchStates();
    const bool showBefore = [&] {
      QAction* a = Action("MenuViewShowBefore1");
      return a != nullptr && a->isChecked();
    }();
    const T3DLut* lut = State.ResultLut.get();
    // Swatches of one kind are counted first so that the picture is exactly as wide as their
    // number. With none of that kind the picture stays unallocated, which the null checks on Data
    // below rely on.
    auto collect = [&](bool local) {
      TImage128 colors{};
      int32_t n = 0;
      for (const TSwatchState& x : swatches) n += x.Local == local ? 1 : 0;
      if (n == 0) return colors;
      colors.Alloc(n, 1);
      int32_t i = 0;
      for (const TSwatchState& x : swatches) {
        if (x.Local != local) continue;
        TColor c = x.Color1;
        // Local colours go through the LUT to show the graded result. They stay as picked when the
        // view shows the state before grading, when the caller passes recalculated, or when there
        // is no usable LUT.
        if (local && !showBefore && !recalculated && lut != nullptr && !IsLutEmpty(lut)) c = TColor(lut->ProcessColor(c));
        // The channels are stored blue first, so the high byte of the colour comes first and red
        // third, scaled to 0 to 1.
        colors.Data[i++] = {float(c >> 16 & 0xFF) / 255, float(c >> 8 & 0xFF) / 255, float(c & 0xFF) / 255, 1};
      }
      return colors;
    };
    TImage128 local = collect(true), global = collect(false);
    TDoubleGradientAnalyzer analyzer;
    analyzer.Target.CalculateGradientBounds(global);
    analyzer.Source.CalculateGradientBounds(local);
    // A hue shift needs both kinds of swatch; with one missing it is reported as 0.
    const float shift = local.Data && global.Data ? analyzer.CalculateRanges() : 0.0f;
    local.Dispose();
    global.Dispose();
    TImage32 picture{};
    const TDisposeAtEnd dispose(picture);
    picture.Realloc(256, 140);
    picture.Clear();
    QWidget* panel = w->Displays[adGradient];
    // The second source choice brings the global swatches to the front; otherwise the local ones
    // are drawn on top.
    const bool reference = w->AnalyzerSourceRadioGroup->ItemIndex() == 1;
    const TGradientAnalyzer& back = reference ? analyzer.Source : analyzer.Target;
    const TGradientAnalyzer& front = reference ? analyzer.Target : analyzer.Source;
    // Both drawings get the same hue and saturation limits, so the two gradients can be compared
    // by position.
    DrawGradientAnalyzer(back, picture, analyzer.HueMin, analyzer.SatMax, analyzer.SatMin, analyzer.HueMax);
    for (int32_t i = 0; i < picture.Size; ++i) {
      TBGRAPixel32& p = picture.Data[i];
      // The gradient drawn first is dimmed by squeezing its contrast to a quarter around 64: 0
      // becomes 48, 64 stays and 255 becomes 111. This must happen before the second drawing,
      // which would otherwise be dimmed too.
      for (uint8_t* v : {&p.B, &p.G, &p.R}) *v = uint8_t(64 + (int32_t(*v) - 64) * 64 / 256);
    }
    DrawGradientAnalyzer(front, picture, analyzer.HueMin, analyzer.SatMax, analyzer.SatMin, analyzer.HueMax);
    for (int32_t i = 0; i < picture.Size; ++i) picture.Data[i].A = 255;
    // The window's gradient image is 128 rows: the 140-row picture is fitted into it.
    QImage bitmap = ToBitmap(picture);
    // If the image label is not found or is too low, the picture is passed on at its own size.
    if (auto* shown = panel->findChild<QLabel*>("GradientAnalyzerImage"); shown != nullptr && shown->height() > 4)
      bitmap = bitmap.scaled(shown->width(), shown->height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    w->SetDisplayImage(adGradient, bitmap);
    // Hues outside 0 to 1 are wrapped before they are shown: -0.05 reads as 342 degrees and 1.1 as
    // 36. The range and the shift are differences and are not wrapped.
    auto hue = [](float h) { return Rounded((h - std::floor(h)) * 360); };
    const std::string texts[7] = {
        _("Hue: ") + hue(analyzer.HueMin) + "\u00B0",
        _("Range: ") + Rounded((analyzer.HueMax - analyzer.HueMin) * 360) + "\u00B0",
        _("Hue: ") + hue(analyzer.HueMax) + "\u00B0",
        _("Sat: ") + Rounded(analyzer.SatMin * 100) + "%",
        _("Range: ") + Rounded((analyzer.SatMax - analyzer.SatMin) * 100) + "%",
        _("Sat: ") + Rounded(analyzer.SatMax * 100) + "%",
        _("Avg hue shift: ") + Rounded(shift * 360) + "\u00B0"};
    const char* names[7] = {"GradientAnalyzerMinHueLabel", "GradientAnalyzerHueRangeLabel",
                            "GradientAnalyzerMaxHueLabel", "GradientAnalyzerMinSatLabel",
                            "GradientAnalyzerSatRangeLabel", "GradientAnalyzerMaxSatLabel",
                            "GradientAnalyzerStatisticsLabel"};
    AnalyzerGradientText.clear();
    for (int k = 0; k < 7; ++k) {
      // Labels are created on the first call and found by name afterwards, so repeated updates do
      // not add more; the panel owns them. Index 4, for instance, sits in the middle of the
      // saturation row at x 88, y 142.
      auto* label = panel->findChild<QLabel*>(names[k]);
      if (label == nullptr) {
        label = new QLabel(panel);
        label->setObjectName(names[k]);
        label->show();
      }
      // Under the 128-row picture: the hue row, the saturation row, the shift.
      label->setGeometry(k == 6 ? 4 : 4 + (k % 3) * 84, k < 3 ? 129 : k < 6 ? 142 : 155, k == 6 ? 250 : 84, 13);
      QFont small = label->font();
      small.setPixelSize(11);
      label->setFont(small);
      label->setStyleSheet("color: #C8C8C8; background: transparent");
      label->setText(QString::fromStdString(texts[k]));
      // The same seven texts are kept in one string, separated by six bars.
      AnalyzerGradientText += texts[k] + (k < 6 ? "|" : "");
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdateGradientAnalyzer");
  }
}

}  // namespace chromlet
