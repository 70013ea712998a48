// The A/B backgrounds and what the window redraws of the visible page after a calculation.
#include <QAction>

#include <algorithm>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/KivComboBox.h"
#include "core/gui/Images_Qt.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_Distributions.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "windows/gui/ChromletAnalyzerWindow.h"

namespace chromlet {

// Collects what the plots need from menus, preferences and swatches, paints the A/B picture into
// its grid boxes, and chooses which plots of the visible page to draw again. The general grid
// settings are built first, the A/B settings extend them, and PlotStepDistribution adds what comes
// from the step's input LUT before the drawing function runs under the document lock. The stale
// flags in Distributions and the pictures in ABPictures and CLPictures are the shared state: the
// view commands set flags, and UpdateCurrentHistogram turns them into a plan and carries it out. A
// refresh that had to wait is remembered in HistogramRefreshPending and made up by
// RedrawAfterCalculation.
TDistributionSettings TChromletMainForm::GridPlotSettings() const {
  TDistributionSettings s;
  auto checked = [this](const char* name) {
    QAction* a = Action(name);
    return a != nullptr && a->isChecked();
  };
  s.ColorPlane = checked("MenuViewColorPlane");
  s.ShowDistribution = checked("ColordistributiononABandCLCheckBox");
  s.ChartPoints = checked("ColorCheckerpoints1");
  s.BorderColorPlanes = Preferences().BorderColorPlanes;
  // The patches are gathered only when the points are shown; otherwise the field keeps its
  // default.
  if (s.ChartPoints) s.ChartPatches = ChartPatchesForPlots();
  s.GlobalSwatches = GlobalSwatchesForPlots();
  return s;
}

TDistributionSettings TChromletMainForm::ABDistributionSettings() const {
  TDistributionSettings s = GridPlotSettings();
  s.DoubleGrid = DoubleCheckBox != nullptr && DoubleCheckBox->Checked();
  // A scroll bar position outside the range is cut to it, so 130 gives 100; without the scroll bar
  // the default balance stays.
  if (ShadowsHighlightsBalanceScrollBar != nullptr)
    s.Balance = std::clamp(ShadowsHighlightsBalanceScrollBar->GetValue(), -100, 100);
  if (DisplacementGridBox1 != nullptr) {
    s.ZoomX = float(DisplacementGridBox1->ZoomX());
    s.ZoomY = float(DisplacementGridBox1->ZoomY());
  }
  return s;
}

void TChromletMainForm::PlotABDistribution(bool recompute) {
  if (DisplacementGridBox1 == nullptr || !isVisible()) return;
  const int32_t w = DisplacementGridBox1->width(), h = DisplacementGridBox1->height();
  // A box that has not been laid out yet has no area to plot into, so nothing is computed for it.
  if (w <= 0 || h <= 0) return;
  const bool drawn = PlotStepDistribution(
      State.Preset ? State.Preset->ABGrid : nullptr, ABDistributionSettings(),
      [&](const T3DLut* input, const TDistributionSettings& s) {
        // The namespace has to be written out: inside a member function the plain name would find
        // the method of the same name and not the free function.
        return chromlet::PlotABDistribution(recompute, State.ViewSource, input, s, w, h, Distributions, ABPictures);
      });
  if (!drawn) return;
  DisplacementGridBox1->SetBackground(Image32ToOpaqueImage(ABPictures.First));
  if (DisplacementGridBox2 != nullptr) {
    // Without the double grid both boxes show the one picture.
    const TImage32& second = ABPictures.Second.Data != nullptr ? ABPictures.Second : ABPictures.First;
    DisplacementGridBox2->SetBackground(Image32ToOpaqueImage(second));
    DisplacementGridBox2->update();
  }
  DisplacementGridBox1->update();
}

// The settings come by value, so the hue twist set here stays within this one plot. Without a
// step, or without an input LUT for it, the plot function still runs and gets a null input.
bool TChromletMainForm::PlotStepDistribution(
    TLUTProcessingUnit* step, TDistributionSettings s,
    const std::function<bool(const T3DLut*, const TDistributionSettings&)>& plot) {
  const T3DLut* input = step != nullptr ? EffectInputLut(step) : nullptr;
  if (input != nullptr) s.HueTwist = input->ColorModelPreferences.Strength;
  // The stage LUT is the calculator's: read between its passes.
  const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
  // The lock lives until this return has finished, so the whole plot, and not just the lookup of
  // the LUT, runs while it is held.
  return plot(input, s);
}

// The first shown tab in this order decides. The volume and channel mixer tabs share one answer,
// and a page without a distribution gives Other.
TDistributionPage TChromletMainForm::ShownDistributionPage() const {
  if (PageShown(ABGridTabSheet)) return TDistributionPage::AB;
  if (PageShown(CLGridTabSheet)) return TDistributionPage::CL;
  if (PageShown(CurvesTabSheet)) return TDistributionPage::Curves;
  if (PageShown(Curves2DTabSheet)) return TDistributionPage::Curves2D;
  if (PageShown(ToolsTabSheet)) return TDistributionPage::Tools;
  if (PageShown(VolumeTabSheet) || PageShown(ChannelMixerTabSheet)) return TDistributionPage::Volume;
  return TDistributionPage::Other;
}

std::vector<TModelPoint> TChromletMainForm::GlobalSwatchesForPlots() const {
  std::vector<TModelPoint> points;
  if (AnalyzerForm == nullptr) return points;
  for (const TSwatchState& s : AnalyzerForm->SwatchStates()) {
    if (s.Local) continue;
    TModelPoint m;
    // The grid model reads red from bits 16..23, a TColor keeps it in the low byte.
    const uint32_t c = s.Color1;
    // Swaps the two outer bytes and keeps the green one: a TColor of 0x332211 becomes 0x112233.
    ColorToGridModel(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF), m.L, m.X, m.Y);
    points.push_back(m);
  }
  return points;
}

void TChromletMainForm::RedrawSwatchMarks() {
  // The cached pictures hold no marks: stretching them again and marking is enough.
  const TDistributionPage page = ShownDistributionPage();
  // Passing false asks for no new computation, which needs a cached picture to work from; a page
  // that has none yet is left alone.
  if (page == TDistributionPage::AB && ABPictures.CachedFirst.Data != nullptr) PlotABDistribution(false);
  if (page == TDistributionPage::CL && CLPictures.CachedFirst.Data != nullptr) PlotCLDistribution(false);
}

// The page change redraws only some pages itself: the shown page's stale pictures follow.
void TChromletMainForm::MenuViewColorPlaneClick() {
  // Both flags are set before the page change, so the page that is not shown now also counts as
  // stale when it is opened later.
  Distributions.ABDirty = Distributions.CLDirty = true;
  PageControl1Change(nullptr);
  if (State.UpdateLock.load() <= 0) UpdateCurrentHistogram();
}

void TChromletMainForm::Updatehistograms1Click() {
  // Unlike the colour plane switch, this marks just the page in view.
  MarkPageDirty(Distributions, ShownDistributionPage());
  PageControl1Change(nullptr);
  if (State.UpdateLock.load() <= 0) UpdateCurrentHistogram();
}

void TChromletMainForm::UpdateCurrentHistogram() {
  // Cleared before the work, so that a request raised during the drawing below is not lost.
  HistogramRefreshPending = false;
  try {
    const TDistributionPage page = ShownDistributionPage();
    TRedrawContext context;
    context.V1Preset = !IsVersion2Preset();
    TLUTEffectChain* chain = State.Preset ? State.Preset->Chain : nullptr;
    // The active block is asked for only with a chain and a version 2 preset; otherwise the
    // context keeps its defaults for it.
    if (chain != nullptr && !context.V1Preset) {
      context.ActiveBlockChanged = chain->GetActiveChanged();
      context.ActiveBlockType = chain->GetActiveEffectType();
    }
    // A grid box that does not exist counts as having a background.
    context.VolumeHasBackground =
        VolumeDisplacementGridBox == nullptr || !VolumeDisplacementGridBox->Background().isNull();
    // The plan decides and the lines below carry it out in turn. An exception in one of them ends
    // the pass, so the redraws after it are skipped too.
    const TDistributionRedraws r = UpdateCurrentHistogramPlan(Distributions, page, context);
    if (r.AB) {
      PlotABDistribution(true);
      // The chain's change mark is taken back only when the A/B redraw was asked for; a plan
      // without it leaves the mark for a later pass.
      if (chain != nullptr) chain->SetActiveBlockChanged(false);
    }
    if (r.CL) PlotCLDistribution(true);
    if (r.SatLum || r.MasterRGB) DrawCurvesHistograms(false);
    if (r.Curves2D) Draw2DCurvesDistribution(true);
    if (r.Mask) CalcMaskChannelHistogram();
    if (r.ExtLut) DrawSignalPath();
    if (r.HSLMask) DrawHSLMaskImage();
    if (r.VolumePlane) VolumeTabSheetResize();
  } catch (...) {
    ShowMessageProc("Exception in UpdateCurrentHistogram");
  }
}

void TChromletMainForm::RedrawAfterCalculation() {
  // The postponed refresh comes before the test of the chart points, because it is due whether or
  // not the points are shown.
  if (HistogramRefreshPending) UpdateCurrentHistogram();
  if (QAction* points = Action("ColorCheckerpoints1"); points == nullptr || !points->isChecked()) return;
  // Only a repaint is scheduled here; no picture is computed again.
  if (PageShown(ABGridTabSheet) && DisplacementGridBox1 != nullptr) DisplacementGridBox1->update();
  if (PageShown(CLGridTabSheet) && DisplacementGridBoxLA != nullptr && DisplacementGridBoxLB != nullptr) {
    DisplacementGridBoxLA->update();
    DisplacementGridBoxLB->update();
  }
}

}  // namespace chromlet
