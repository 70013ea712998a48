// The chart matching methods that grade through the preset's own steps: the white balance and
// exposure of the Basic step, the channel mixer's matrix, the Curves page's R, G and B curves
// and the first A/B grid, each fitted on the chart's colour pairs. The 3D LUT method is
// ChromletMain_Chart.cpp's MakeMatchingLUT.
#include <chrono>
#include <cmath>
#include <numbers>
#include <sstream>

#include "colour/ChannelMixerCircular.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivRadioGroup.h"
#include "core/DebugLog.h"
#include "core/LogGamma.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "lut/LUTProcessing.h"
#include "lut/Lib3DLUT.h"
#include "grading/models/EnvGraphDots.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "matching/ColorChecker.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Page numbers for SetPageSwitch, and the ExternalLUTPosition value that MatchCurvesAndMatrix sets
// and MatchColorPairs tests. Both must use the same constant, or the fit would miss the
// linearization LUT.
constexpr int32_t kChannelsPageSwitch = 0;
constexpr int32_t kCurvesPageSwitch = 4;
constexpr int32_t kABPageSwitch = 2;
constexpr int32_t kExtLutInput = 0;

// Copies pixel by pixel so that the fits can convert colours in place while the caller's pairs
// stay as sampled. The target's pixels are released by the caller with Dispose.
void CopyList(const TImage128& from, TImage128& to) {
  to.Realloc(from.Width, from.Height);
  for (int32_t k = 0; k < from.Size; ++k) to.Data[k] = from.Data[k];
}

}  // namespace

// Bakes the log decoder, then the Basic step, into a 33-level cube through which MatchColorPairs
// reads the source colours. False means that a step is absent or the cube could not be sized, and
// the caller then linearizes by gamma instead.
bool TChromletMainForm::ChartDecodingLut(T3DLut& lut) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr || preset->LogDecoder == nullptr || preset->Basic == nullptr) return false;
  constexpr int32_t kDecodingLutSize = 33;
  if (!lut.SetSize(kDecodingLutSize)) return false;
  lut.SetDefault();
  // The calculator's run-time fields of the Basic step are borrowed and go back as they were.
  const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
  TBasicAdjustments& basic = *preset->Basic;
  const float offR = basic.ChannelOffsetR, offG = basic.ChannelOffsetG, offB = basic.ChannelOffsetB;
  const bool skipWB = basic.SkipWhiteBalance, skipExposure = basic.SkipExposure;
  TColorModelPreferences prefs{};
  prefs.GammaKind = BakeInputs().ImageGammaKind;
  preset->LogDecoder->Process(&lut, &lut, prefs);
  // White balance and exposure are what the fit has to find, so they are kept out of the cube.
  // Left in, the present gains would already be in the source colours and the fitted ones would
  // come out relative to them.
  basic.ChannelOffsetR = basic.ChannelOffsetG = basic.ChannelOffsetB = 0;
  basic.SkipWhiteBalance = true;
  basic.SkipExposure = true;
  basic.Process(&lut, &lut, prefs);
  basic.ChannelOffsetR = offR;
  basic.ChannelOffsetG = offG;
  basic.ChannelOffsetB = offB;
  basic.SkipWhiteBalance = skipWB;
  basic.SkipExposure = skipExposure;
  return true;
}

// Position 0 stands for no decoding, and a negative position counts the same.
bool TChromletMainForm::ChartLogDecodingSelected() const {
  return InputLogComboBox != nullptr && InputLogComboBox->SelectorPosition() > 0;
}

// Fits exposure and matrix on linear copies of the pairs, then writes the result into the preset.
// In log mode the gains go to the Basic step and the matrix to the mixer; otherwise one combined
// matrix goes to the mixer. With whiteBalanceOnly it stops after the Basic step. A missing
// exposure does not make it return false.
bool TChromletMainForm::MatchColorPairs(TChartPairs& pairs, bool curvesAfter, bool fitOffsets, bool whiteBalanceOnly,
                                        bool doMatrix) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr || preset->Basic == nullptr || preset->ChannelMixer == nullptr) return false;
  if (pairs.Source.Size <= 0 || pairs.Reference.Size <= 0) {
    ShowMessageProc(_("No color samples for matching."));
    return false;
  }
  if (pairs.Source.Size < 2 || pairs.Reference.Size < 2) {
    ShowMessageProc(_("Not enough color samples for matching."));
    return false;
  }
  try {
    const auto started = std::chrono::steady_clock::now();
    TBasicAdjustments* basic = preset->Basic;
    // The fits see the colours without the white balance they are to replace.
    RelayoutHeld([&] {
      // Outside log mode the sliders stay at 0.5 after a full match, because the gains then go
      // into the mixer's matrix.
      basic->Temperature->SetValue(0.5f);
      basic->Tint->SetValue(0.5f);
    });
    const bool logMode = ChartLogDecodingSelected();
    T3DLut decoding;
    const bool decode = logMode && ChartDecodingLut(decoding);
    TChannelMixerAdjustments* mixer = preset->ChannelMixer;
    // Both sides into linear light as the channel mixer mixes.
    const bool autoGamma = mixer->AutoGamma->Value() != 0;
    const uint8_t kind = BakeInputs().ImageGammaKind;
    // A slider value of 0.5 gives a power of 2.25. Negative inputs are clamped to 0 below because
    // a fractional power of a negative number is NaN.
    const float power = mixer->ChannelMixerGamma->Value() * 3.5f + 0.5f;
    const auto linear = [&](float v) {
      return autoGamma ? GammaToLinearByKind(kind, v) : std::pow(std::max(v, 0.0f), power);
    };
    TImage128 m{}, o{};
    CopyList(pairs.Source, m);
    CopyList(pairs.Reference, o);
    TExternalLUT* ext = preset->ExternalLUT;
    // The source passes through the external LUT only when it sits at the input, is switched on
    // and holds data. This is how the curves baked by MatchCurvesAndMatrix reach the matrix fit.
    const bool throughExt = ext != nullptr && preset->ExternalLUTPosition != nullptr &&
                            preset->ExternalLUTPosition->Value() == kExtLutInput && ext->ExtLUTSwitch->Value() != 0 &&
                            ext->ExternalLUT.NumLevelsRH > 1 && ext->ExternalLUT.PlaneR != nullptr;
    // A slider at 0.75 gives 1, the LUT's full effect; 0.5 gives 0, no effect; 1 gives 2, which
    // extrapolates past the LUT's result.
    const float blend = ext != nullptr ? ext->Blend->Value() * 4 - 2 : 1;
    for (int32_t k = 0; k < m.Size; ++k) {
      TBGRAPixel128& c = m.Data[k];
      if (throughExt) {
        float r = c.R, g = c.G, b = c.B;
        ext->ExternalLUT.ProcessColorTetrahedralSingle(r, g, b);
        c.R += (r - c.R) * blend, c.G += (g - c.G) * blend, c.B += (b - c.B) * blend;
      }
      // The decoding cube replaces the gamma conversion for the source. The reference below is not
      // log footage, so it goes through the gamma conversion in both modes.
      if (decode)
        decoding.ProcessColorTetrahedralSingle(c.R, c.G, c.B);
      else
        c.R = linear(c.R), c.G = linear(c.G), c.B = linear(c.B);
    }
    for (int32_t k = 0; k < o.Size; ++k) {
      TBGRAPixel128& c = o.Data[k];
      c.R = linear(c.R), c.G = linear(c.G), c.B = linear(c.B);
    }
    // Maps the slider to an offset around zero: 0.5 becomes 0 and 0.75 becomes 0.5. toMixer
    // applies the inverse.
    const float offsets[3] = {mixer->OffsetR->Value() * 2 - 1, mixer->OffsetG->Value() * 2 - 1,
                              mixer->OffsetB->Value() * 2 - 1};
    setCursor(Qt::WaitCursor);
    // The window is disabled while the fit reports its progress, so the preset cannot be edited
    // from it meanwhile. The catch block has to undo this and the cursor too.
    setEnabled(false);
    const TChartFit fit = FitChartPairs(m, o, offsets, fitOffsets, doMatrix && !whiteBalanceOnly,
                                        [this](int32_t percent) { ShowChartMatchProgress(percent); });
    setEnabled(true);
    unsetCursor();
    m.Dispose();
    o.Dispose();
    if (!fit.ExposureFound && !whiteBalanceOnly)
      ShowMessageProc(_("Matching problem: can not find exposure. Please check that there are enough grayscale "
                        "patches in the reference. Matching will continue, but results can be incorrect."));
    LastChartMatchTime = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (fit.ExposureFound && (logMode || whiteBalanceOnly)) {
      RelayoutHeld([&] {
        // Elements 0, 4 and 8 are the diagonal of the 3x3 matrix, that is the R, G and B gains.
        basic->SetWhiteBalanceFromColor(true, !whiteBalanceOnly, float(fit.Exposure.M[0]), float(fit.Exposure.M[4]),
                                        float(fit.Exposure.M[8]), 0, false);
      });
      RecordUndoStep("Match Chart Step 1: White balance");
    }
    if (whiteBalanceOnly) {
      InvalidateStages(0);
      return true;
    }
    // Replaces the mixer's whole matrix and its three offsets together, so nothing of the previous
    // mix remains.
    const auto toMixer = [&](const TColorMatrix& d, const float (&mixerOffsets)[3]) {
      ChannelMixerMatrixCommand(
          [&](TColorMatrix& matrix) {
            for (int i = 0; i < 9; ++i) matrix.M[i] = d.M[i];
            return true;
          },
          std::string(), false);
      mixer->OffsetR->SetValue((mixerOffsets[0] + 1) / 2);
      mixer->OffsetG->SetValue((mixerOffsets[1] + 1) / 2);
      mixer->OffsetB->SetValue((mixerOffsets[2] + 1) / 2);
    };
    const float fittedOffsets[3] = {fit.Exposure.Offsets[0], fit.Exposure.Offsets[1], fit.Exposure.Offsets[2]};
    if (logMode) {
      // In log mode the gains go to the Basic step, which works on the decoded colours; the
      // mixer keeps a matrix whose rows sum to 1.
      TColorMatrix d = fit.Matrix;
      // The fitted matrix is written and recorded as it stands first, which gives undo a state
      // before its gains move to the Basic step.
      toMixer(d, fittedOffsets);
      RecordUndoStep("Match Chart Step 2: matrix without WB");
      float g0 = 1, g1 = 1, g2 = 1;
      // Takes the row gains out of d. If that fails, gains of 1 leave the Basic step with the
      // exposure fit alone.
      if (!MatrixExtractWhiteBalance(d, g0, g1, g2)) g0 = g1 = g2 = 1;
      TColorMatrix b = fit.Exposure;
      double sum = 0;
      for (const double v : b.M) sum += v;
      // The mean gain, when only the diagonal is filled: gains 2, 1 and 1.5 sum to 4.5, so g is
      // 1.5 and b keeps 1.33, 0.67 and 1. Brightness is thus passed apart from the colour balance.
      // A sum near zero is not divided by.
      const double g = sum / 3;
      if (g > 0.01) MatrixScaleDouble(b, 1 / g);
      RelayoutHeld([&] {
        basic->SetWhiteBalanceFromColor(true, true, float(b.M[0]) * g0, float(b.M[4]) * g1, float(b.M[8]) * g2,
                                        float(g), false);
      });
      // The second write carries d after its gains were taken out; without it they would be
      // applied in both steps.
      toMixer(d, fittedOffsets);
    } else {
      toMixer(fit.Combined, fit.Combined.Offsets);
    }
    SetPageSwitch(kChannelsPageSwitch, true);
    if (curvesAfter) {
      // Envelopes 1 to 3 are the R, G and B curves; envelope 0 is left alone. Each is reset to two
      // dots before the new fit.
      for (int i = 1; i < 4; ++i) CurvesMRGBGraphBox->GetEnvelope(i).ResetDots(2);
      LinearizeColorPairs(pairs, true, true);
    }
    InvalidateStages(0);
    State.UpdateImage(true, false);
    return true;
  } catch (...) {
    setEnabled(true);
    unsetCursor();
    ShowMessageProc("Exception in MatchColorPairs");
    return false;
  }
}

// Fits the R, G and B curves that take the source colours, as they arrive at the Curves step, to
// the reference, and then shows the Curves page. The pairs themselves are not changed.
bool TChromletMainForm::LinearizeColorPairs(TChartPairs& pairs, bool option1, bool option2) {
  try {
    if (DebugMode) DebugLogAdd("CHMF.LinearizeColorPairs");
    TImage128 source{}, reference{};
    CopyList(pairs.Source, source);
    CopyList(pairs.Reference, reference);
    // The colours as they reach the Curves step.
    // The colours as they reach the Curves step, in the working space's RGB whatever model the
    // stage's LUT holds them in.
    const T3DLut* stage = State.PresetCalculator ? &State.PresetCalculator->StageLuts[3] : nullptr;
    T3DLut toCurves;
    if (stage != nullptr && stage->PlaneR != nullptr && toCurves.SetSize3(stage->NumLevelsRH, stage->NumLevelsGS,
                                                                          stage->NumLevelsBL)) {
      TColorModelPreferences prefs = stage->ColorModelPreferences;
      prefs.GammaKind = BakeInputs().ImageGammaKind;
      ProcessColorModelConversion(stage, &toCurves, lcsProfileRGB, &prefs);
      for (int32_t k = 0; k < source.Size; ++k)
        toCurves.ProcessColorTetrahedralSingle(source.Data[k].R, source.Data[k].G, source.Data[k].B);
    }
    TBooleanArray flags = pairs.NeutralFlags;
    // Gives every source patch a flag; patches without one count as not neutral.
    flags.resize(size_t(source.Size), false);
    const bool ok = ColorCheckerMakeLinearizeCurves(source, reference, flags, option1, option2,
                                                    CurvesMRGBGraphBox->GetEnvelope(1), CurvesMRGBGraphBox->GetEnvelope(2),
                                                    CurvesMRGBGraphBox->GetEnvelope(3));
    source.Dispose();
    reference.Dispose();
    if (!ok) return false;
    // The dots have been replaced directly, so the curves are recalculated before they are drawn.
    for (int i = 1; i < 4; ++i) CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
    CurvesMRGBRadioGroup->SetSwitchState(1, true);
    SetPageSwitch(kCurvesPageSwitch, true);
    CurvesMRGBGraphBox->Invalidate();
    return true;
  } catch (...) {
    ShowMessageProc("Exception in LinearizeColorPairs");
    return false;
  }
}

// Fits the curves on a fresh preset, bakes them into a LUT, restores the user's preset with that
// LUT at its input, and then fits the matrix behind it. The log selector is cleared before saving,
// so the restored preset and the matrix fit both work without decoding.
bool TChromletMainForm::MatchCurvesAndMatrix(TChartPairs& pairs, bool doMatrix, bool shift) {
  if (InputLogComboBox != nullptr && InputLogComboBox->SelectorPosition() != 0) {
    InputLogComboBox->SetItemIndex(0);
    InputLogComboBoxChange();
  }
  std::stringstream saved;
  if (!WritePresetToStream(saved, true)) return false;
  // The document keeps its own name through the reload.
  const std::u16string name = PresetFileName;
  // The fresh preset keeps the user's own grading out of the curve fit and out of the baked LUT.
  NewPreset(false);
  State.UpdateImage(true, true);
  const bool curves = LinearizeColorPairs(pairs, true, !shift) && CurvesMRGBGraphBox->GetEnvelope(1).Count > 1;
  T3DLUTWithStatistics linearization;
  if (curves) {
    CompileLUTandloaditasexternalLUT1andResetClick(true);
    // The copy has to be taken before the saved preset is loaded, since loading replaces the
    // external LUT.
    if (T3DLut* e = PresetExternalLut()) linearization.CopyFrom(e);
  }
  saved.seekg(0);
  // The fresh preset is still in place if loading fails, so the current undo entry brings the
  // user's state back.
  if (!LoadPresetFromStream(saved, name, false)) {
    RestoreCurrentUndoEntry();
    return false;
  }
  PresetFileName = name;
  // If no curves were made, the matrix is still fitted, just without a linearization LUT.
  if (curves && linearization.PlaneR != nullptr) {
    State.BeginStructureChange();
    if (T3DLut* e = PresetExternalLut()) {
      e->CopyFrom(&linearization);
      e->Name = u"Color chart linearization LUT";
    }
    State.EndStructureChange();
    SetExternalLutPosition(kExtLutInput);
    SetExternalLutSwitch(true);
    UpdateExtLutName();
  }
  InvalidateStages(0);
  Distributions.ABDirty = true;
  // No curves are asked for afterwards, because they already sit in the input LUT.
  return MatchColorPairs(pairs, false, false, false, doMatrix);
}

// Derives hue, chroma and lightness curves over the hue circle from the pairs, then reads them at
// each spoke of the A/B grid to move its dots.
bool TChromletMainForm::MatchABGridToChart(TChartPairs& pairs) {
  TEnvelopeDots hue, chroma, lightness;
  TBooleanArray flags = pairs.NeutralFlags;
  // Sized to the shorter list, so each complete pair has a flag.
  flags.resize(size_t(std::min(pairs.Source.Size, pairs.Reference.Size)), false);
  MakeHueCurvesFromPairs(pairs.Source, pairs.Reference, flags, ExperimentalMode, hue, chroma, lightness);
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    LayOutABGridForEqualizing(true);
    T2DEnvelopeDots* grid = DisplacementGridBox1->EditedGrid();
    RelayoutHeld([&] {
      const int32_t spokes = grid->Cols, rings = grid->Rows;
      for (int32_t i = 0; i < spokes && rings > 0; ++i) {
        // The hue circle spans 16384 units. With 6 spokes, spoke 1 lies at 2730; multiplying
        // before dividing keeps the rounding from adding up.
        const int32_t h = i * 16384 / spokes;
        // A curve value of 4096 gives a scale of 1 and 32768 gives 8. An empty chroma curve leaves
        // the distances as laid out.
        const float scale = chroma.Count > 0 ? chroma.GetValueS(float(h)) / 32768 * 8 : 1;
        const int32_t value = int32_t(std::lround(lightness.GetValueS(float(h)) / 32768 * 127));
        // Ring 0 is skipped, so its dots are neither scaled nor given a lightness value.
        for (int32_t r = 1; r < rings; ++r) {
          TDotPoint& d = grid->Dots[size_t(i)][size_t(r)];
          d.X = int32_t(std::lround(d.X * scale));
          d.Y = int32_t(std::lround(d.Y * scale));
          d.Value = value;
        }
        TDotPoint& outer = grid->Dots[size_t(i)][size_t(rings - 1)];
        // A curve value of 32768 is a full turn and 8192 a quarter turn. Only the outermost dot is
        // rotated and pinned here; the interpolation after the loop needs all spokes to be set
        // first.
        outer.Rotate(hue.GetValueS(float(h)) / 32768 * 2 * float(std::numbers::pi));
        outer.Pinned = 1;
      }
      grid->InterpolateUntouchedDots();
    });
    DisplacementGridBox1->Invalidate();
  }
  SetPageSwitch(kABPageSwitch, true);
  InvalidateStages(0);
  return true;
}

}  // namespace chromlet
