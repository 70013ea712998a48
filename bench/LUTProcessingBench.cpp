// Speed of the per-stage primitives the preset calculator runs on every stage LUT of 33 levels:
// log and gamma decoding and encoding, soft clip, lift/gamma/gain and the shadows/midtones/
// highlights wheels, the arctangent contrast, the colour-kind conversions, the curve mask
// primitives, curve extraction and removal and the model re-mapping. Each reads an unchanged
// graded source and writes a second LUT, so no iteration restores anything.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/BenchLuts.h"
#include "colour/LibColorDecisionList.h"
#include "core/LogGamma.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/LUTProcessing.h"
#include "lut/LUTUtils.h"
#include "lut/Lib3DLUTConversions.h"

namespace chromlet {
namespace {

// 33 levels per axis make 33 * 33 * 33 = 35937 nodes, the amount of work in one pass over a LUT.
constexpr int kLevels = 33;

void MakeGraded(T3DLut& lut, int n) { bench::MakeGradedLut(lut, n, 0.002f); }

// Holds the inputs common to all benchmarks here. The source is graded once and must stay
// unchanged, because every later benchmark reads it again; operations write to dest or to their
// own curves.
struct Fixture {
  T3DLut source, dest;
  TEnvelopeDots curve;
  TColorModelPreferences prefs{};
  Fixture() {
    MakeGraded(source, kLevels);
    // Copying the source gives dest its size and storage before any timing, so the operations
    // write into memory that already exists.
    dest.CopyFrom(&source);
    curve.Count = 0;
    // Five dots that lift the middle: x = 8192, half of 16384, maps to 19500 of 32767, about 0.6.
    // The ends stay at 0 and at full scale. Recalc follows once all dots are in place, since it
    // works from them.
    for (auto [x, y] : {std::pair{0, 0}, {4096, 11000}, {8192, 19500}, {12288, 26500}, {16384, 32767}})
      curve.Dots[curve.Count++] = TEnvelopeDot{x, y, 0};
    curve.Recalc();
    prefs.GammaKind = gkSRGB;
    prefs.Strength = 0.2f;
  }
};

// Built on the first call, which Run makes before its loop, so no benchmark's timing includes the
// grading of the source.
Fixture& F() {
  static Fixture f;
  return f;
}

// Each benchmark passes its operation as a lambda, and as a template parameter it adds no indirect
// call to the timing. Reading one dest value after each pass keeps the compiler from dropping the
// work, and counting the LUT's points makes the reported rate nodes per second.
template <typename Op>
void Run(benchmark::State& state, Op op) {
  Fixture& f = F();
  for (auto _ : state) {
    op(f);
    benchmark::DoNotOptimize(f.dest.PlaneR[17]);
  }
  state.SetItemsProcessed(state.iterations() * f.source.NumPoints);
}

void BM_LutLogToLinear_LogC(benchmark::State& s) {
  Run(s, [](Fixture& f) { LutLogToLinear(f.source, f.dest, lkLogC, nullptr); });
}
void BM_ProcessGammaToLog_SLog3(benchmark::State& s) {
  Run(s, [](Fixture& f) { ProcessGammaToLog(f.source, f.dest, lkSLog3); });
}
void BM_LutLinearToGamma_sRGB(benchmark::State& s) {
  Run(s, [](Fixture& f) { LutLinearToGamma(f.source, f.dest, gkSRGB, 2.4f); });
}
void BM_LutGammaToLinear_sRGB(benchmark::State& s) {
  Run(s, [](Fixture& f) { LutGammaToLinear(f.source, f.dest, gkSRGB, 2.4f); });
}
void BM_ProcessLUTSoftClip(benchmark::State& s) {
  Run(s, [](Fixture& f) { ProcessLUTSoftClip(f.source, f.dest, f.prefs, 0.2f, 0.3f); });
}
void BM_ProcessLGG(benchmark::State& s) {
  TLGGValues v;
  // The wheel positions are turned into lift, gamma and gain values once, before the loop, so only
  // the pass over the LUT is timed. The lambda refers to v, which lives until Run returns.
  ColorWheelsToLGG({10, 20, 5}, {-15, 5, 0}, {0, 30, 10}, v);
  Run(s, [&](Fixture& f) { ProcessLGG(f.source, f.dest, v, 0.8f, 0.1f, 0.9f); });
}
void BM_ProcessSMHWheels(benchmark::State& s) {
  TWheelOffsets w;
  ColorWheelsToRGBOffsets({10, 20, 5}, {-15, 5, 0}, {0, 30, 10}, w.Wheels);
  // The three splits ascend and divide the tonal range into equal quarters. Like the wheel
  // offsets, they are set up outside the timing.
  w.Splits[0] = 0.25f, w.Splits[1] = 0.5f, w.Splits[2] = 0.75f;
  Run(s, [&](Fixture& f) { ProcessSMHWheels(f.source, f.dest, w, 0.8f); });
}
void BM_ProcessRGBContrast(benchmark::State& s) {
  Run(s, [](Fixture& f) { ProcessRGBContrast(f.source, f.dest, 0.4f, 0.5f); });
}
void BM_ConvertLutRGBToCustom(benchmark::State& s) {
  // The preferences come from the fixture, with the sRGB gamma kind and a strength of 0.2, and are
  // the same for each benchmark that passes them.
  Run(s, [](Fixture& f) { ConvertLutRGBToCustom(f.source, f.dest, f.prefs); });
}
void BM_ProcessColorModelConversion_ToLinear(benchmark::State& s) {
  Run(s, [](Fixture& f) { ProcessColorModelConversion(&f.source, &f.dest, lcsLinearRGB, &f.prefs); });
}
void BM_ProcessLUTMaskApplyCurve(benchmark::State& s) {
  Run(s, [](Fixture& f) { ProcessLUTMaskApplyCurve(f.source, f.dest, f.curve); });
}
void BM_Process2DCurves(benchmark::State& s) {
  // One curve serves all three channels. Each channel still gets its own argument, so the call has
  // the same form as with three different curves.
  Run(s, [](Fixture& f) { Process2DCurves(f.source, f.dest, &f.curve, &f.curve, &f.curve); });
}
void BM_ExtractCurvesFromLUT(benchmark::State& s) {
  // This operation yields curves instead of a LUT. The three targets are declared outside the
  // lambda and reused by each iteration, while dest is left alone.
  TEnvelopeDots r, g, b;
  Run(s, [&](Fixture& f) { ExtractCurvesFromLUT(f.source, r, g, b, false); });
}
void BM_ProcessLUTRemoveCurveOnOutput(benchmark::State& s) {
  // Removal on the output and removal on the input take identical arguments, so their two timings
  // can be compared directly.
  Run(s, [](Fixture& f) { ProcessLUTRemoveCurveOnOutput(f.source, f.dest, f.curve, f.curve, f.curve); });
}
void BM_ProcessLUTRemoveCurveOnInput(benchmark::State& s) {
  Run(s, [](Fixture& f) { ProcessLUTRemoveCurveOnInput(f.source, f.dest, f.curve, f.curve, f.curve); });
}
void BM_ConvertLUT_RGBtoSXY(benchmark::State& s) {
  Run(s, [](Fixture& f) { ConvertLUT_RGBtoSXY(f.source, f.dest); });
}
void BM_ConvertLUT_RGBtoHSL(benchmark::State& s) {
  Run(s, [](Fixture& f) { ConvertLUT_RGBtoHSL(f.source, f.dest); });
}

// Registered without arguments or a unit, so each benchmark runs in a single configuration and
// reports in the library's default nanoseconds.
BENCHMARK(BM_LutLogToLinear_LogC);
BENCHMARK(BM_ProcessGammaToLog_SLog3);
BENCHMARK(BM_LutLinearToGamma_sRGB);
BENCHMARK(BM_LutGammaToLinear_sRGB);
BENCHMARK(BM_ProcessLUTSoftClip);
BENCHMARK(BM_ProcessLGG);
BENCHMARK(BM_ProcessSMHWheels);
BENCHMARK(BM_ProcessRGBContrast);
BENCHMARK(BM_ConvertLutRGBToCustom);
BENCHMARK(BM_ProcessColorModelConversion_ToLinear);
BENCHMARK(BM_ProcessLUTMaskApplyCurve);
BENCHMARK(BM_Process2DCurves);
BENCHMARK(BM_ExtractCurvesFromLUT);
BENCHMARK(BM_ProcessLUTRemoveCurveOnOutput);
BENCHMARK(BM_ProcessLUTRemoveCurveOnInput);
BENCHMARK(BM_ConvertLUT_RGBtoSXY);
BENCHMARK(BM_ConvertLUT_RGBtoHSL);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
