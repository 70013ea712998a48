// The chart lighting compensation applied to a 6000 × 4000 16-bit image through a 14 × 10
// chart (140 patches): every pixel searches the patches' grid dots for its nearest cell.
#include <benchmark/benchmark.h>

#include "core/ShowMessageUniversal.h"
#include "matching/ColorChecker.h"
#include "matching/PatchgridUtils.h"

namespace chromlet {
namespace {

// Times spreading a chart's lighting correction over an image. The chart table is filled in step
// with samples that grow brighter from left to right, CompensateDeviations works out the
// corrections from the two, and only their application to the picture is timed. The table has to
// come out valid first, or the benchmark stops with an error. Quiet takes the place of the message
// box, so no message holds up the run.
void Quiet(const std::string&) {}

void BM_ApplyCompensation6000x4000(benchmark::State& state) {
  ShowMessageProc = &Quiet;
  constexpr int kCols = 14, kRows = 10;
  TPatchgridTable table;
  table.Columns = kCols;
  table.Rows = kRows;
  table.Alloc(kCols * kRows);
  TImage128 sampled;
  sampled.Alloc(kCols, kRows);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      TPatchgridPatch& p = table.Patch(c, r);
      // The whole border is neutral, and inside it every second patch, as on a chessboard.
      const bool neutral = (c + r) % 2 == 0 || c == 0 || r == 0 || c == kCols - 1 || r == kRows - 1;
      p.Neutral = neutral;
      // Neutrals get three levels: a sum c + r of 4 gives 20, 6 gives 50, and the odd sums found
      // on the border give 95.
      p.L = neutral ? ((c + r) % 4 == 0 ? 20.0f : (c + r) % 4 == 2 ? 50.0f : 95.0f) : 60.0f;
      // The light rises from 0.70 in the first column to 0.96 in the last.
      const float v = (p.L == 20 ? 0.05f : p.L == 50 ? 0.3f : p.L == 95 ? 0.9f : 0.5f) * (0.7f + 0.02f * float(c));
      sampled.Pixel(c, r) = MakePixel128(v, v, v, 1);
    }
  float mb, mw;
  int32_t bi, wi;
  CompensateDeviations(table, sampled, mb, mw, bi, wi);
  if (!table.CompensationValid) {
    state.SkipWithError("compensation not valid");
    return;
  }
  T2DEnvelopeDots grid;
  grid.SetSize(kCols, kRows);
  grid.SetBounds(0, 0, 6000, 4000);
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      // The last dot lies at 5500, 3720, inside the image bounds.
      grid.Dots[size_t(c)][size_t(r)].X = 300 + c * 400;
      grid.Dots[size_t(c)][size_t(r)].Y = 300 + r * 380;
    }
  TImage64 image;
  image.Alloc(6000, 4000);
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = {uint16_t(i * 7), uint16_t(i * 13), uint16_t(i * 3), 65535};
  for (auto _ : state) {
    PatchgridApplyCompensationToImage(image, table, grid);
    benchmark::ClobberMemory();
  }
  image.Dispose();
  sampled.Dispose();
}
BENCHMARK(BM_ApplyCompensation6000x4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
