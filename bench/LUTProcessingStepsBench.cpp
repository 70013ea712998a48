// Speed of every processing step on a 33-level LUT (35,937 nodes), the size the calculator
// bakes after each control change. Each step reads an unchanged graded source and writes a
// second LUT with settings that make it do its full work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "colour/LogGamma.h"
#include "colour/RGBLabXYZ.h"
#include "grading/LUTProcessing_Basic.h"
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

constexpr int kLevels = 33;

void MakeGraded(T3DLut& lut, int n) {
  lut.FreeArrays();
  lut.SetSize(n);
  lut.SetDefault();
  for (int i = 0; i < lut.NumPoints; ++i) {
    const float r = lut.PlaneR[i], g = lut.PlaneG[i], b = lut.PlaneB[i];
    lut.PlaneR[i] = std::pow(r, 0.8f) * 0.95f + 0.03f * b;
    lut.PlaneG[i] = g * 0.9f + 0.05f * r;
    lut.PlaneB[i] = std::pow(b, 1.2f);
  }
}

struct Fixture {
  T3DLut source, dest;
  TColorModelPreferences prefs{};
  Fixture() {
    SelectColorModel(6);
    MakeGraded(source, kLevels);
    dest.CopyFrom(&source);
  }
};

template <typename Step, typename Setup>
void RunStep(benchmark::State& state, Setup setup) {
  Fixture f;
  Step step(nullptr, nullptr);
  setup(step, f);
  for (auto _ : state) {
    step.Process(&f.source, &f.dest, f.prefs);
    benchmark::DoNotOptimize(f.dest.PlaneR);
  }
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
  RunStep<TFilmCurveAdjustments>(state, [state_range = state.range(0)](TFilmCurveAdjustments& s, Fixture&) {
    s.FilmCurve->SetValue(static_cast<int32_t>(state_range));
  });
}
BENCHMARK(BM_FilmCurve)->Arg(1)->Arg(2)->Arg(3);

void BM_ExternalLUT(benchmark::State& state) {
  RunStep<TExternalLUT>(state, [](TExternalLUT& s, Fixture& f) {
    s.ExtLUTSwitch->SetValue(1);
    s.ExternalLUT.CopyFrom(&f.source);
  });
}
BENCHMARK(BM_ExternalLUT);

void BM_Master(benchmark::State& state) {
  Fixture f;
  T3DLut dry;
  MakeGraded(dry, kLevels);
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
BENCHMARK(BM_Master)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({3, 0})->Args({0, 1});

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
