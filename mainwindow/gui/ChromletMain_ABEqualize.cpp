// The A/B grids' popup commands that lay the first A/B grid from the working image's colours:
// "Equalize Hue" spreads the image's hues evenly, "Equalize A/B" flattens both chroma
// distributions and "Match A/B to Reference" moves them onto the reference image's. The
// histograms, plots and curves are the components' and the matching's routines.
#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/Histograms.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "core/Images.h"
#include "core/ParallelLoops.h"
#include "core/Sample32.h"
#include "core/UnicodeText.h"
#include "components/gui/KivRadioGroup.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/DisplacementGridTools.h"
#include "grading/models/EnvGraphDots.h"
#include "mainwindow/gui/ChromletMain.h"
#include "matching/ColorChecker.h"
#include "matching/CurvesExtractor.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Each command takes an 8-bit copy of the view's source image, mapped through the preset
// calculator's second stage LUT when there is one, and gathers colour statistics from it. Those
// become rotations of a circular grid's outer dots, or a pair of curves run over a rectangular
// grid. LayOutABGridForEqualizing must come before the dots are written, since it sets them up
// afresh, and FinishABEqualizing after, since it interpolates, records the undo step and renders.
// When the copy fails, the command ends silently with the grid untouched.
constexpr int32_t kHalveAbove = 1048576;
constexpr int64_t kBandRows = 32;

// body(first row, rows) over runs of whole bands of rows on the loop threads (the loop counts
// pixels, in grains of whole bands).
template <typename Body>
void ForRowBands(int32_t width, int32_t rows, Body&& body) {
  // An empty area leaves early, because the width is the divisor below.
  if (width <= 0 || rows <= 0) return;
  ParallelFor(int64_t(width) * rows, width * kBandRows, [&](int64_t begin, int64_t end) {
    // The start rounds down to a row and the end rounds up. With width 100 and 70 rows the grain
    // is 3200 pixels, so pixels 3200 to 6400 give rows 32 to 63 and a last run from 6400 to 7000
    // gives rows 64 to 69. A run has to start on a row boundary, or two threads would work on the
    // same row.
    const int32_t top = int32_t(begin / width), bottom = int32_t((end + width - 1) / width);
    body(top, bottom - top);
  });
}

// An 8-bit copy of an image, halved when asked and it is above the limit, then through the
// LUT when it has planes (mapped in bands of rows).
bool EightBitCopy(const TImageVBPP& source, const T3DLut* lut, TImage32& image, bool halve = false) {
  // On success the caller has to dispose of image; false means there is no picture to work on.
  source.CopyToImage32(image);
  if (image.Data == nullptr || image.Size <= 0) return false;
  // Halving comes before the LUT, so fewer pixels need mapping. A picture of exactly 1048576
  // pixels stays whole.
  if (halve && image.Size > kHalveAbove) image.HalfSize();
  if (lut != nullptr && lut->PlaneR != nullptr) {
    TImage32 mapped{};
    if (!mapped.Alloc(image.Width, image.Height)) {
      image.Dispose();
      return false;
    }
    ForRowBands(image.Width, image.Height, [&](int32_t top, int32_t rows) {
      TImage32 from{}, to{};
      from.ViewRows(image, top, rows);
      to.ViewRows(mapped, top, rows);
      lut->ProcessImage(from, to, false);
    });
    // Alloc was given just a width and a height, so the margins are carried over by hand.
    mapped.MarginLeft = image.MarginLeft;
    mapped.MarginRight = image.MarginRight;
    mapped.MarginTop = image.MarginTop;
    mapped.MarginBottom = image.MarginBottom;
    // The unmapped pixels are released before image takes over the mapped picture, which gets no
    // Dispose here.
    image.Dispose();
    image = mapped;
  }
  return true;
}

}  // namespace

void TChromletMainForm::SetupABEqualizeCommands() {
  if (TransformPopupMenu == nullptr) return;
  TransformPopupMenu->addSeparator();
  const auto item = [this](const char* name, const char* caption, void (TChromletMainForm::*run)()) {
    QAction* a = TransformPopupMenu->addAction(QString::fromUtf8(_(caption)));
    // The object name stays the same in every language, while the caption goes through the
    // translation.
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
  };
  item("EqualizeHue1", "Equalize Hue", &TChromletMainForm::EqualizeHue1Click);
  item("EqualizeAB1", "Equalize A/B", &TChromletMainForm::EqualizeAB1Click);
  item("MatchABtoreference1", "Match A/B to Reference", &TChromletMainForm::MatchABtoreference1Click);
}

// The size group's click handler is called directly after the last size is selected, and the grid
// is fetched after that, so the dots are initialised on the grid in its final size.
void TChromletMainForm::LayOutABGridForEqualizing(bool circular) {
  ABGridShapeRadioGroup->SetItemIndex(circular ? 1 : 0);
  GridSizeRadioGroup->SetItemIndex(GridSizeRadioGroup->Items().Count() - 1);
  GridSizeRadioGroupClick();
  T2DEnvelopeDots* grid = DisplacementGridBox1->EditedGrid();
  RelayoutHeld([grid, circular] {
    if (circular) {
      grid->InitializeCircular(true);
      grid->ClearValues(false);
    } else {
      grid->InitializeRectangular(true);
    }
  });
}

// The dots must be final on entry: the grid is interpolated before it is redrawn, recorded for
// undo and used for the new rendering.
void TChromletMainForm::FinishABEqualizing(const std::string& undoName) {
  DisplacementGridBox1->EditedGrid()->InterpolateAndFixGrid();
  DisplacementGridBox1->Invalidate();
  SetPageSwitch(2, true);
  InvalidateStages(999);
  RecordUndoStep(undoName);
  State.UpdateImage(true, false);
}

void TChromletMainForm::EqualizeHue1Click() {
  if (WorkingImage().IsEmpty()) {
    ShowMessageProc(_("No image for processing. Can't continue."));
    return;
  }
  try {
    const std::u16string last = GridSizeRadioGroup->Items().Get(GridSizeRadioGroup->Items().Count() - 1);
    int32_t k = std::atoi(WideToUTF8(last).c_str());
    // The bin count follows the number in the last grid size's text; "24" gives 24 bins, while 23
    // or less, or text with no leading number, gives 32.
    if (k <= 23) k = 32;
    TImage32 image{};
    if (!EightBitCopy(ImageWithZoom1->Source, State.PresetCalculator ? &State.PresetCalculator->StageLuts[1] : nullptr,
                      image))
      return;
    TImage64 plot{};
    plot.Alloc(128, 128);
    plot.Clear();
    const TPlotTransform t{64.0f / 105, 64.0f / 105, 64, 64};
    PlotChromaDistribution64(image, plot, t, 95, 5);
    image.Dispose();
    ScaleCountsTo255(plot);
    TSample32 h;
    HueHistogramFromPlot(plot, h, k);
    plot.Dispose();
    // Smoothing before the accumulation keeps neighbouring spokes from turning by very different
    // amounts.
    for (int pass = 0; pass < 3; ++pass) FilterBoxWindow3Loop(h);
    // The normalised running sum less the diagonal tells how far the hues stray from an even
    // spread; an even histogram leaves about zero everywhere. Taking off the mean keeps the whole
    // wheel from turning one way.
    h.CumulateExclusive();
    h.Normalize();
    h.SubtractDiagonal();
    h.AddValue(-h.Mean());
    LayOutABGridForEqualizing(true);
    T2DEnvelopeDots* grid = DisplacementGridBox1->EditedGrid();
    // Only the last dot of each spoke is turned here; the interpolation in FinishABEqualizing
    // deals with the rest. The smaller count keeps the index inside both the grid and the
    // histogram. A deviation of 0.1 turns a spoke by 0.1 * -2 * pi * 0.9, about -0.57 radians.
    const int32_t spokes = std::min(grid->Cols, h.Length);
    for (int32_t i = 0; i < spokes; ++i)
      grid->Dots[size_t(i)][size_t(grid->Rows - 1)].Rotate(h[i] * -2 * float(std::numbers::pi) * 0.9f);
    FinishABEqualizing("A/B Hues Equalize");
  } catch (...) {
    ShowMessageProc("Exception in EqualizeHue");
  }
}

void TChromletMainForm::EqualizeAB1Click() {
  if (WorkingImage().IsEmpty()) {
    ShowMessageProc(_("No image for processing. Can't continue."));
    return;
  }
  try {
    TImage32 image{};
    if (!EightBitCopy(ImageWithZoom1->Source, State.PresetCalculator ? &State.PresetCalculator->StageLuts[1] : nullptr,
                      image))
      return;
    TSample32 l(256), x(256), y(256);
    CalcModelChannelHistograms(image, l, x, false, 10, y);
    image.Dispose();
    TEnvelopeDots cx, cy;
    // The two axes are equalized independently, so each curve depends on its own histogram alone.
    EqualizeHistogramByCurve(x, cx, 0, 255, false);
    EqualizeHistogramByCurve(y, cy, 0, 255, false);
    LayOutABGridForEqualizing(false);
    ProcessGridByCurve(*DisplacementGridBox1->EditedGrid(), cx, cy);
    FinishABEqualizing("A/B equalize");
  } catch (...) {
    ShowMessageProc("Exception in EqualizeAB");
  }
}

void TChromletMainForm::MatchABtoreference1Click() {
  if (WorkingImage().IsEmpty()) {
    ShowMessageProc(_("No image for processing. Can't continue."));
    return;
  }
  if (ImageWithZoom1->ReferenceImage.IsEmpty()) {
    ShowMessageProc(_("No reference image for processing. Can't continue."));
    return;
  }
  try {
    TImage32 source{};
    // The A/B step's input: halved first, then through its input stage.
    if (!EightBitCopy(ImageWithZoom1->Source, State.PresetCalculator ? &State.PresetCalculator->StageLuts[1] : nullptr,
                      source, true))
      return;
    TImage32 ref{};
    ImageWithZoom1->ReferenceImage.CopyToImage32(ref);
    TSample32 sl(256), sx(256), sy(256), rl(256), rx(256), ry(256);
    // Both pictures are measured with the same settings, so their histograms can be compared bin
    // by bin.
    CalcModelChannelHistograms(source, sl, sx, false, 10, sy);
    CalcModelChannelHistograms(ref, rl, rx, false, 10, ry);
    source.Dispose();
    ref.Dispose();
    for (TSample32* s : {&sx, &sy, &rx, &ry}) {
      s->SubtractPeakPercent(5);
      // Clipping has to follow the subtraction, which can push sparsely filled bins below zero.
      s->ClipNegative();
    }
    TEnvelopeDots cx, cy, rcx, rcy;
    EqualizeHistogramByCurve(sx, cx, 0, 255, false);
    EqualizeHistogramByCurve(sy, cy, 0, 255, false);
    EqualizeHistogramByCurve(rx, rcx, -1, -1, true);
    EqualizeHistogramByCurve(ry, rcy, -1, -1, true);
    // The experimental mode shows the second axis' curves in the curve debug window.
    if (ExperimentalMode) {
      CurveDebugViewProc(cy, "Source B");
      CurveDebugViewProc(rcy, "Reference B");
    }
    // Each source curve is changed in place into the combined mapping from source to reference,
    // which is why the debug view above has to come first to show the source curve alone.
    cx.ApplyCurve(rcx);
    cy.ApplyCurve(rcy);
    if (ExperimentalMode) CurveDebugViewProc(cy, "Source B to reference");
    LayOutABGridForEqualizing(false);
    ProcessGridByCurve(*DisplacementGridBox1->EditedGrid(), cx, cy);
    FinishABEqualizing("A/B equalize");
  } catch (...) {
    ShowMessageProc("Exception in MatchABToReference");
  }
}

}  // namespace chromlet
