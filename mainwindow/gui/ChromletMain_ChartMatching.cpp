// The chart matching methods that grade through the preset's own steps: the white balance and
// exposure of the Basic step, the channel mixer's matrix, the Curves page's R, G and B curves
// and the first A/B grid, each fitted on the chart's colour pairs. The 3D LUT method is
// ChromletMain_Chart.cpp's MakeMatchingLUT.
#include <chrono>
#include <cmath>
#include <numbers>
#include <sstream>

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
#include "lut/Lib3DLUT.h"
#include "grading/models/EnvGraphDots.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "matching/ColorChecker.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr int32_t kChannelsPageSwitch = 0;
constexpr int32_t kCurvesPageSwitch = 4;
constexpr int32_t kABPageSwitch = 2;
constexpr int32_t kExtLutInput = 0;

void CopyList(const TImage128& from, TImage128& to) {
  to.Realloc(from.Width, from.Height);
  for (int32_t k = 0; k < from.Size; ++k) to.Data[k] = from.Data[k];
}

}  // namespace

bool TChromletMainForm::ChartLogDecodingSelected() const {
  return InputLogComboBox != nullptr && InputLogComboBox->SelectorPosition() > 0;
}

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
    TChannelMixerAdjustments* mixer = preset->ChannelMixer;
    // Both sides into linear light as the channel mixer mixes.
    const bool autoGamma = mixer->AutoGamma->Value() != 0;
    const uint8_t kind = BakeInputs().ImageGammaKind;
    const float power = mixer->ChannelMixerGamma->Value() * 3.5f + 0.5f;
    const auto linear = [&](float v) {
      return autoGamma ? GammaToLinearByKind(kind, v) : std::pow(std::max(v, 0.0f), power);
    };
    TImage128 m{}, o{};
    CopyList(pairs.Source, m);
    CopyList(pairs.Reference, o);
    TExternalLUT* ext = preset->ExternalLUT;
    const bool throughExt = ext != nullptr && preset->ExternalLUTPosition != nullptr &&
                            preset->ExternalLUTPosition->Value() == kExtLutInput && ext->ExtLUTSwitch->Value() != 0 &&
                            ext->ExternalLUT.NumLevelsRH > 1 && ext->ExternalLUT.PlaneR != nullptr;
    for (int32_t k = 0; k < m.Size; ++k) {
      TBGRAPixel128& c = m.Data[k];
      if (throughExt) ext->ExternalLUT.ProcessColorTetrahedralSingle(c.R, c.G, c.B);
      c.R = linear(c.R), c.G = linear(c.G), c.B = linear(c.B);
    }
    for (int32_t k = 0; k < o.Size; ++k) {
      TBGRAPixel128& c = o.Data[k];
      c.R = linear(c.R), c.G = linear(c.G), c.B = linear(c.B);
    }
    const float offsets[3] = {mixer->OffsetR->Value() * 2 - 1, mixer->OffsetG->Value() * 2 - 1,
                              mixer->OffsetB->Value() * 2 - 1};
    setCursor(Qt::WaitCursor);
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
    if (whiteBalanceOnly) {
      if (fit.ExposureFound) {
        RelayoutHeld([&] {
          preset->Basic->SetWhiteBalanceFromColor(true, false, float(fit.Exposure.M[0]), float(fit.Exposure.M[4]),
                                                  float(fit.Exposure.M[8]), 0, false);
        });
        RecordUndoStep("Match Chart Step 1: White balance");
      }
      InvalidateStages(0);
      return true;
    }
    ChannelMixerMatrixCommand(
        [&](TColorMatrix& matrix) {
          for (int i = 0; i < 9; ++i) matrix.M[i] = fit.Combined.M[i];
          return true;
        },
        std::string(), false);
    mixer->OffsetR->SetValue((fit.Combined.Offsets[0] + 1) / 2);
    mixer->OffsetG->SetValue((fit.Combined.Offsets[1] + 1) / 2);
    mixer->OffsetB->SetValue((fit.Combined.Offsets[2] + 1) / 2);
    SetPageSwitch(kChannelsPageSwitch, true);
    if (curvesAfter) {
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

bool TChromletMainForm::LinearizeColorPairs(TChartPairs& pairs, bool option1, bool option2) {
  try {
    if (DebugMode) DebugLogAdd("CHMF.LinearizeColorPairs");
    TImage128 source{}, reference{};
    CopyList(pairs.Source, source);
    CopyList(pairs.Reference, reference);
    // The colours as they reach the Curves step.
    const T3DLut* toCurves = State.PresetCalculator ? &State.PresetCalculator->StageLuts[3] : nullptr;
    if (toCurves != nullptr && toCurves->PlaneR != nullptr)
      for (int32_t k = 0; k < source.Size; ++k)
        toCurves->ProcessColorTetrahedralSingle(source.Data[k].R, source.Data[k].G, source.Data[k].B);
    TBooleanArray flags = pairs.NeutralFlags;
    flags.resize(size_t(source.Size), false);
    const bool ok = ColorCheckerMakeLinearizeCurves(source, reference, flags, option1, option2,
                                                    CurvesMRGBGraphBox->GetEnvelope(1), CurvesMRGBGraphBox->GetEnvelope(2),
                                                    CurvesMRGBGraphBox->GetEnvelope(3));
    source.Dispose();
    reference.Dispose();
    if (!ok) return false;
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

bool TChromletMainForm::MatchCurvesAndMatrix(TChartPairs& pairs, bool doMatrix, bool shift) {
  if (InputLogComboBox != nullptr && InputLogComboBox->SelectorPosition() != 0) {
    InputLogComboBox->SetItemIndex(0);
    InputLogComboBoxChange();
  }
  std::stringstream saved;
  if (!WritePresetToStream(saved, true)) return false;
  // The document keeps its own name through the reload.
  const std::u16string name = PresetFileName;
  NewPreset(false);
  State.UpdateImage(true, true);
  const bool curves = LinearizeColorPairs(pairs, true, !shift) && CurvesMRGBGraphBox->GetEnvelope(1).Count > 1;
  T3DLUTWithStatistics linearization;
  if (curves) {
    CompileLUTandloaditasexternalLUT1andResetClick(true);
    if (T3DLut* e = PresetExternalLut()) linearization.CopyFrom(e);
  }
  saved.seekg(0);
  if (!LoadPresetFromStream(saved, name, false)) {
    RestoreCurrentUndoEntry();
    return false;
  }
  PresetFileName = name;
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
  return MatchColorPairs(pairs, false, false, false, doMatrix);
}

bool TChromletMainForm::MatchABGridToChart(TChartPairs& pairs) {
  TEnvelopeDots hue, chroma, lightness;
  TBooleanArray flags = pairs.NeutralFlags;
  flags.resize(size_t(std::min(pairs.Source.Size, pairs.Reference.Size)), false);
  MakeHueCurvesFromPairs(pairs.Source, pairs.Reference, flags, ExperimentalMode, hue, chroma, lightness);
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    LayOutABGridForEqualizing(true);
    T2DEnvelopeDots* grid = DisplacementGridBox1->EditedGrid();
    RelayoutHeld([&] {
      const int32_t spokes = grid->Cols, rings = grid->Rows;
      for (int32_t i = 0; i < spokes && rings > 0; ++i) {
        const int32_t h = i * 16384 / spokes;
        const float scale = chroma.Count > 0 ? chroma.GetValueS(float(h)) / 32768 * 8 : 1;
        const int32_t value = int32_t(std::lround(lightness.GetValueS(float(h)) / 32768 * 127));
        for (int32_t r = 1; r < rings; ++r) {
          TDotPoint& d = grid->Dots[size_t(i)][size_t(r)];
          d.X = int32_t(std::lround(d.X * scale));
          d.Y = int32_t(std::lround(d.Y * scale));
          d.Value = value;
        }
        TDotPoint& outer = grid->Dots[size_t(i)][size_t(rings - 1)];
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
