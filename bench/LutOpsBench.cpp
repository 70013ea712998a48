// Speed of the whole-LUT operations the LUT calculator runs on every stage LUT of 33 levels:
// the smoothings, the 2x resampling, every mask kind of the mask step (0..22), ApplyMask by its
// three methods, and the painted-mask editing on the 144 × 10 × 16 hue grid. Each iteration
// first restores the input planes (BM_RestorePlanes times that alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "bench/BenchLuts.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {
namespace {

// Times operations that change a LUT in place. RunOnWork holds the shared loop: it restores the
// work LUT from the source, runs one operation on it and reads a value back. LUT_OP_BENCH wraps a
// single call in that loop and registers it, and BM_MaskKind passes a switch over the mask kinds.
// The resampling, mask application and painted-mask benchmarks need other sizes or buffers and
// have loops of their own. The restore is timed too, so subtract BM_RestorePlanes to get an
// operation's own cost.
constexpr int kLevels = 33;

// A graded stage LUT: a bend, a cast, a cross-talk and a little noise.
void MakeGraded(T3DLut& lut, int n) { bench::MakeGradedLut(lut, n, 0.002f); }

struct Fixture {
  T3DLut source, work;
  Fixture() {
    MakeGraded(source, kLevels);
    work.CopyFrom(&source);
  }
  // Copies only plane contents, 35,937 × 4 = 143,748 bytes each, and neither allocates nor
  // resizes. An operation run through RunOnWork must therefore leave the work LUT at its original
  // size.
  void Restore() {
    const size_t bytes = size_t(source.NumPoints) * sizeof(float);
    std::memcpy(work.PlaneR, source.PlaneR, bytes);
    std::memcpy(work.PlaneG, source.PlaneG, bytes);
    std::memcpy(work.PlaneB, source.PlaneB, bytes);
    std::memcpy(work.PlaneWeight, source.PlaneWeight, bytes);
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

template <typename Op>
void RunOnWork(benchmark::State& state, Op op) {
  Fixture& f = F();
  for (auto _ : state) {
    f.Restore();
    op(f.work);
    benchmark::DoNotOptimize(f.work.PlaneR[17]);
  }
  state.SetItemsProcessed(state.iterations() * f.work.NumPoints);
}

void BM_RestorePlanes(benchmark::State& state) {
  RunOnWork(state, [](T3DLut&) {});
}
BENCHMARK(BM_RestorePlanes);

// The body is pasted into a lambda that captures nothing, so it can use its parameter, lut, and
// globals but no locals. Commas inside the call's own parentheses do not split the macro
// arguments.
#define LUT_OP_BENCH(name, body) \
  void BM_##name(benchmark::State& state) { RunOnWork(state, [](T3DLut& lut) { body; }); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMicrosecond)

LUT_OP_BENCH(SmoothPlane, lut.SmoothPlane(lut.PlaneR, 0.5f));
LUT_OP_BENCH(Smooth, lut.Smooth(0.5f));
LUT_OP_BENCH(SmoothSaturationExtrapolate, lut.SmoothSaturationExtrapolate(0.3f));
LUT_OP_BENCH(SmoothOffsetPair, lut.SmoothOffsetPair(0.3f));
LUT_OP_BENCH(SmoothTensions, lut.SmoothTensions(0.5f));
LUT_OP_BENCH(SmoothNoise, lut.SmoothNoise(0.5f));
LUT_OP_BENCH(SmoothMidtones, lut.SmoothMidtones(0.5f));
LUT_OP_BENCH(SmoothLuminance, lut.SmoothLuminance(0.5f));
LUT_OP_BENCH(SmoothLuminanceSXY, lut.SmoothLuminanceSXY(1.0f));
LUT_OP_BENCH(SmoothLuminanceHSL, lut.SmoothLuminanceHSL(1.0f));
LUT_OP_BENCH(Clamp01, lut.Clamp01());

void BM_DownSample2xCubic33To16(benchmark::State& state) {
  T3DLut lut;
  for (auto _ : state) {
    // Down-sampling changes the level count, so the plane restore of the fixture would not fit
    // here. A full copy brings back the 33 levels each time and is part of the measured time.
    lut.CopyFrom(&F().source);
    lut.DownSample2xCubic();
    benchmark::DoNotOptimize(lut.PlaneR[17]);
  }
}
BENCHMARK(BM_DownSample2xCubic33To16)->Unit(benchmark::kMicrosecond);

void BM_UpSample2xCubic17To33(benchmark::State& state) {
  T3DLut src, dest;
  MakeGraded(src, 17);
  for (auto _ : state) {
    // The source stays at 17 levels and the result goes to dest, so nothing has to be restored: 2
    // × 17 - 1 = 33.
    dest.UpSample2xCubic(src);
    benchmark::DoNotOptimize(dest.PlaneR[17]);
  }
}
BENCHMARK(BM_UpSample2xCubic17To33)->Unit(benchmark::kMicrosecond);

// The mask step's generators by mask kind (the painted mask of kind 22 is a hue grid; kinds 18
// and 19 compare the graded LUT with the identity).
void BM_MaskKind(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  static T3DLut painted, identity;
  // Both LUTs are static and shared by the runs of all kinds; the null plane marks the first call,
  // which fills them.
  if (painted.PlaneR == nullptr) {
    painted.SetSize3(144, 10, 16);
    // A ramp along the 144-step axis that restarts on each row: node 143 holds 1.0 and node 144
    // holds 0 again.
    for (int i = 0; i < painted.NumPoints; ++i) painted.PlaneR[i] = float(i % 144) / 143.0f;
    identity.SetSize(kLevels);
    identity.SetDefault();
  }
  const float kr = 0.9f, kg = 0.5f, kb = 0.2f;
  RunOnWork(state, [&](T3DLut& lut) {
    switch (kind) {
      case 0: case 1: case 2: MaskFromChannel(lut, kind); break;
      // Kinds 3 to 6 become channels 0 to 3, so kind 5 asks for channel 2.
      case 3: case 4: case 5: case 6: MaskFromCMYK(lut, kind - 3); break;
      case 7: MaskFromMinChannel(lut); break;
      case 8: MaskFromLuminance(lut); break;
      case 9: MaskFromHue(lut); break;
      case 10: MaskFromSaturation(lut); break;
      case 11: MaskFromWarmth(lut); break;
      case 12: MaskFromLabABDistance(lut, kr, kg, kb); break;
      case 13: MaskFromLabDistance(lut, kr, kg, kb); break;
      case 14: MaskFromHSPeABDistance(lut, kr, kg, kb); break;
      case 15: MaskFromHSPSaturation(lut, kr, kg, kb); break;
      case 16: MaskFromHSPPhase(lut, kr, kg, kb); break;
      case 17: MaskFromRGBDistance(lut, kr, kg, kb); break;
      // Kinds 18 and 19 read the untouched source, because lut is the object that receives the
      // difference.
      case 18: lut.ExtractDifference(&F().source, &identity); break;
      case 19: lut.ExtractDifferenceSXYe(&F().source, &identity); break;
      case 20: MaskFromHSP(lut); break;
      case 21: MaskFromLCH(lut); break;
      case 22: MaskFrom3DHSL(lut, painted); break;
    }
  });
}
BENCHMARK(BM_MaskKind)->DenseRange(0, 22)->Unit(benchmark::kMicrosecond);

void BM_ApplyMask(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  T3DLut mask, dest, base;
  mask.CopyFrom(&F().source);
  // The mask is derived once, before the loop, so only ApplyMask is timed.
  MaskFromLuminance(mask);
  base.SetSize(kLevels);
  base.SetDefault();
  for (auto _ : state) {
    dest.ApplyMask(F().source, mask, method, &base);
    benchmark::DoNotOptimize(dest.PlaneR[17]);
  }
  state.SetItemsProcessed(state.iterations() * F().source.NumPoints);
}
BENCHMARK(BM_ApplyMask)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_PaintedMaskEditing(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0));
  T3DLut painted;
  painted.SetSize3(144, 10, 16);
  for (auto _ : state) {
    // The operations edit the plane in place, so it is refilled on every pass and the fill counts
    // in the time. Every seventh node is set (0, 7, 14 and so on), which leaves isolated painted
    // nodes among empty ones.
    for (int i = 0; i < painted.NumPoints; ++i) painted.PlaneR[i] = (i % 7 == 0) ? 1.0f : 0.0f;
    if (op == 0) MaximumR(painted);
    if (op == 1) MinimumR(painted);
    if (op == 2) painted.SmoothMaskPlane(painted.PlaneR, 0.5f);
    benchmark::DoNotOptimize(painted.PlaneR[17]);
  }
  state.SetLabel(op == 0 ? "MaximumR" : op == 1 ? "MinimumR" : "SmoothMaskPlane");
}
BENCHMARK(BM_PaintedMaskEditing)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
