// Speed of every processing step (and the mask) on a 33-level LUT (35,937 nodes), the size the calculator
// bakes after each control change. Each step reads an unchanged graded source and writes a
// second LUT with settings that make it do its full work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/BenchLuts.h"
#include "core/LogGamma.h"
#include "colour/RGBLabXYZ.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "grading/LUTProcessing_Clipping.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_FilmCurve.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBContrast.h"

namespace chromlet {
namespace {

// Times the grading steps one at a time on prepared LUTs. RunStep builds a Fixture, lets a setup
// lambda change the step's controls or the fixture itself, and then times repeated Process calls
// from source to dest. BM_Master, BM_2DCurves and BM_Mask write the same loop by hand, because
// their entry points take more LUTs than Process does. Setup has to be complete before the loop
// starts, since the step and the LUTs are reused by every iteration and nothing is reset between
// passes.
constexpr int kLevels = 33;

void MakeGraded(T3DLut& lut, int n) { bench::MakeGradedLut(lut, n); }

struct Fixture {
  T3DLut source, dest;
  TColorModelPreferences prefs{};
  Fixture() {
    SelectColorModel(6);
    MakeGraded(source, kLevels);
    // Copying source gives dest the same level count before the first timed pass.
    dest.CopyFrom(&source);
  }
};

template <typename Step, typename Setup>
void RunStep(benchmark::State& state, Setup setup) {
  Fixture f;
  Step step(nullptr, nullptr);
  // Setup gets the fixture as well as the step, so a benchmark can also change the input LUT, as
  // BM_BasicSceneReferred does, or copy from it, as BM_ExternalLUT does.
  setup(step, f);
  for (auto _ : state) {
    step.Process(&f.source, &f.dest, f.prefs);
    // Marks the output as used, so the optimizer cannot treat the pass as work without a result.
    benchmark::DoNotOptimize(f.dest.PlaneR);
  }
  // Items are LUT nodes, so the reported rate is nodes per second and can be compared between
  // steps.
  state.SetItemsProcessed(state.iterations() * f.source.NumPoints);
}

void BM_Basic(benchmark::State& state) {
  RunStep<TBasicAdjustments>(state, [](TBasicAdjustments& s, Fixture&) {
    s.Exposure->SetValue(0.55f);
    s.Temperature->SetValue(0.6f);
    s.Blacks->SetValue(0.3f);
    s.DynamicRange->SetValue(0.6f);
  });
}
BENCHMARK(BM_Basic);

void BM_BasicSceneReferred(benchmark::State& state) {
  RunStep<TBasicAdjustments>(state, [](TBasicAdjustments& s, Fixture& f) {
    s.Exposure->SetValue(0.55f);
    s.Blacks->SetValue(0.7f);
    // These changes come after the fixture copied source into dest, so dest did not receive them
    // through that copy.
    f.source.GammaEncoded = false;
    f.source.WhiteR = f.source.WhiteG = f.source.WhiteB = 0.9f;
  });
}
BENCHMARK(BM_BasicSceneReferred);

void BM_LogDecoder(benchmark::State& state) {
  RunStep<TLogDecoderAdjustments>(state, [](TLogDecoderAdjustments& s, Fixture&) { s.InputLog->SetValue(lkLogC); });
}
BENCHMARK(BM_LogDecoder);

void BM_LogEncoder(benchmark::State& state) {
  RunStep<TLogEncoderAdjustments>(state, [](TLogEncoderAdjustments& s, Fixture&) { s.OutputLog->SetValue(lkSLog3); });
}
BENCHMARK(BM_LogEncoder);

void BM_Clipping(benchmark::State& state) {
  RunStep<TClippingAdjustments>(state, [](TClippingAdjustments& s, Fixture&) {
    s.HighlightRecovery->SetValue(0.5f);
    s.ColorRecovery->SetValue(0.5f);
  });
}
BENCHMARK(BM_Clipping);

void BM_ModelSaturation(benchmark::State& state) {
  RunStep<TModelSaturationAdjustments>(state,
                                       [](TModelSaturationAdjustments& s, Fixture&) { s.Saturation->SetValue(0.7f); });
}
BENCHMARK(BM_ModelSaturation);

void BM_RGBContrast(benchmark::State& state) {
  RunStep<TRGBContrastAdjustments>(state, [](TRGBContrastAdjustments& s, Fixture&) { s.Contrast->SetValue(0.8f); });
}
BENCHMARK(BM_RGBContrast);

void BM_FilmCurve(benchmark::State& state) {
  // The setup signature carries no benchmark state, so the curve number is copied into the lambda
  // by its capture.
  RunStep<TFilmCurveAdjustments>(state, [state_range = state.range(0)](TFilmCurveAdjustments& s, Fixture&) {
    s.FilmCurve->SetValue(static_cast<int32_t>(state_range));
  });
}
BENCHMARK(BM_FilmCurve)->Arg(1)->Arg(2)->Arg(3);

void BM_ExternalLUT(benchmark::State& state) {
  RunStep<TExternalLUT>(state, [](TExternalLUT& s, Fixture& f) {
    s.ExtLUTSwitch->SetValue(1);
    // The external LUT is filled from the input itself, so the lookup runs through a LUT with as
    // many levels as the one being processed.
    s.ExternalLUT.CopyFrom(&f.source);
  });
}
BENCHMARK(BM_ExternalLUT);

void BM_Master(benchmark::State& state) {
  Fixture f;
  T3DLut dry;
  MakeGraded(dry, kLevels);
  // Scaling green makes dry differ from f.source, so the blend has two different inputs: a green
  // of 0.5 becomes 0.4 here.
  for (int i = 0; i < dry.NumPoints; ++i) dry.PlaneG[i] *= 0.8f;
  TMasterAdjustments step(nullptr, nullptr);
  step.BlendingMode->SetValue(7);
  step.ColorModel->SetValue(static_cast<int32_t>(state.range(0)));
  step.Saturation->SetValue(0.7f);
  step.Smooth->SetValue(static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    step.ProcessCombine(&f.source, &dry, &f.dest, f.prefs);
    benchmark::DoNotOptimize(f.dest.PlaneR);
  }
  state.SetItemsProcessed(state.iterations() * f.source.NumPoints);
}
// The first number is the colour model and the second the Smooth setting. The last pair repeats
// model 0 with Smooth at 1, so comparing it with the first pair shows what smoothing costs.
BENCHMARK(BM_Master)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({3, 0})->Args({0, 1});

// Moves every dot of a grid a little, so lookups interpolate between displaced dots.
void Displace(T2DEnvelopeDots& grid, int32_t dx, int32_t dy, int32_t value) {
  for (auto& column : grid.Dots)
    for (TDotPoint& d : column) {
      // X and Y are shifted from where they stand while Value is overwritten, so a second call on
      // the same grid would move the dots again but leave Value unchanged.
      d.X += dx;
      d.Y += dy;
      d.Value = value;
      d.Pinned = 1;
    }
  // The dots are edited in place without going through a grid method, so the change has to be
  // flagged by hand.
  grid.Dirty = true;
}

void BM_ChannelMixer(benchmark::State& state) {
  RunStep<TChannelMixerAdjustments>(state, [](TChannelMixerAdjustments& s, Fixture&) {
    s.Enabled->SetValue(1);
    TColorMatrix m;
    // The two entries written here add up to 1 (0.2 + 0.8); the others keep what TColorMatrix
    // starts with.
    m.M[1] = 0.2;
    m.M[0] = 0.8;
    s.SetMatrix(m);
    s.ClipProtect->SetValue(1);
    s.SaturationLimit->SetValue(0.8f);
    s.NegativeMasking->SetValue(1);
  });
}
BENCHMARK(BM_ChannelMixer);

void BM_Volume(benchmark::State& state) {
  RunStep<TVolumeAdjustments>(state, [](TVolumeAdjustments& s, Fixture&) {
    s.Enabled->SetValue(1);
    s.VolumeGrid->Grid->Dots[0][0].Y = 500;
    s.VolumeGrid->Grid->Dots[0][0].Value = 30;
  });
}
BENCHMARK(BM_Volume);

void BM_ABGrid(benchmark::State& state) {
  RunStep<TABGridAdjustments>(state, [](TABGridAdjustments& s, Fixture&) {
    s.Enabled->SetValue(1);
    s.Double->SetValue(1);
    // The two grids are shifted in different directions, by (30, -20) and (-10, 25), so they do
    // not hold the same displacement.
    Displace(*s.Highlights->Grid, 30, -20, 10);
    Displace(*s.Shadows->Grid, -10, 25, -10);
  });
}
BENCHMARK(BM_ABGrid);

void BM_CLGrid(benchmark::State& state) {
  RunStep<TCLGridAdjustments>(state, [](TCLGridAdjustments& s, Fixture&) {
    s.Enabled->SetValue(1);
    s.GridRotation->SetValue(0.6f);
    Displace(*s.AL->Grid, 20, 10, 5);
    Displace(*s.BL->Grid, -20, 10, -5);
  });
}
BENCHMARK(BM_CLGrid);

void BM_ModelCurves(benchmark::State& state) {
  RunStep<TModelCurvesAdjustments>(state, [](TModelCurvesAdjustments& s, Fixture&) {
    s.Enabled->SetValue(1);
    // All four curves are switched on, but only Luminance and Saturation get an extra dot below.
    // The other two run with the shape they were constructed with.
    for (auto* on : {s.LuminanceCurveEnabled, s.LumaSatCurveEnabled, s.SatLumaCurveEnabled, s.SaturationCurveEnabled})
      on->SetValue(1);
    s.Luminance->Curve->AddDot(8192, 18000, 0);
    s.Saturation->Curve->AddDot(4000, 9000, 0);
  });
}
BENCHMARK(BM_ModelCurves);

void BM_RGBCurves(benchmark::State& state) {
  RunStep<TRGBCurvesAdjustments>(state, [mode = state.range(0)](TRGBCurvesAdjustments& s, Fixture&) {
    s.Enabled->SetValue(1);
    s.RGBEnabled->SetValue(1);
    s.MasterEnabled->SetValue(1);
    s.CurveMode->SetValue(static_cast<int32_t>(mode));
    s.HueRotation->SetValue(0.55f);
    s.Master->Curve->AddDot(8192, 19000, 0);
    s.Red->Curve->AddDot(8192, 15000, 0);
  });
}
// The dots and the hue rotation are the same in all four runs, so differences in time come from
// the curve mode.
BENCHMARK(BM_RGBCurves)->Arg(0)->Arg(1)->Arg(3)->Arg(7);

void BM_2DCurves(benchmark::State& state) {
  Fixture f;
  T2DCurvesAdjustments step(nullptr, nullptr);
  step.Enabled->SetValue(1);
  step.RBEnabled->SetValue(1);
  step.RGEnabled->SetValue(1);
  step.GBEnabled->SetValue(1);
  step.Proportional->SetValue(1);
  // Only the RB grid is displaced; RG and GB are enabled but keep their initial dots.
  Displace(*step.RB->Grid, 20, 10, 20);
  for (auto _ : state) {
    step.Process2i(&f.source, nullptr, nullptr, &f.dest, f.prefs);
    benchmark::DoNotOptimize(f.dest.PlaneR);
  }
  state.SetItemsProcessed(state.iterations() * f.source.NumPoints);
}
BENCHMARK(BM_2DCurves);

void BM_Mask(benchmark::State& state) {
  Fixture f;
  // The local source is a separate object from f.source. Both, like original and mask, come from
  // the same generator with the same arguments.
  T3DLut original, mask, source;
  MakeGraded(original, kLevels);
  MakeGraded(source, kLevels);
  MakeGraded(mask, kLevels);
  TMaskAdjustments step(nullptr, nullptr);
  step.MaskType->SetValue(static_cast<int32_t>(state.range(0)));
  step.Curve1->Curve->SetKind(0);
  for (auto _ : state) {
    step.ProcessMask(&f.source, &original, &source, &mask, &f.dest, f.prefs);
    benchmark::DoNotOptimize(f.dest.PlaneR);
  }
  state.SetItemsProcessed(state.iterations() * f.source.NumPoints);
}
BENCHMARK(BM_Mask)->Arg(8)->Arg(13)->Arg(20);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
