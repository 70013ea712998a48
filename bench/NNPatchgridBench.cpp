// The neural chart-corner detector: one DetectCorners (a forward pass of 6.45 G multiply-adds
// on 384 × 384 × 3) per kernel level and thread count, and LoadWeights of a full weight file
// (3,621,064 numbers), which the chart tool runs on every request. Random weights: there is
// no trained network.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "core/Images.h"
#include "core/UnicodeText.h"
#include "matching/NNPatchgrid.h"
#include "platform/NeuralNetwork_internal.h"

namespace chromlet {
namespace {

// Multiply-adds of the 22 layers, counted from their shapes.
double CountMultiplyAdds(const THistoricalNets& net) {
  // The loop starts at layer 1, so layer 0 adds nothing to the count.
  double total = 0;
  for (int32_t i = 1; i < net.LayerCount(); ++i) {
    const TNNetLayer& l = net.Layer(i);
    // A convolution uses its whole weight set once per output position; for any other kind each
    // weight counts once.
    const double positions =
        l.Kind() == TNNetLayerKind::ConvolutionReLU ? double(l.OutX()) * l.OutY() : 1.0;
    total += double(l.Weights().size()) * positions;
  }
  return total;
}

// Builds the weight file on the first call and returns the same path afterwards, so both
// benchmarks share one file per process. The text holds one structure line per layer, a line with
// ">", then one line of numbers for each layer that has any.
const std::string& WeightFile() {
  static const std::string path = [] {
    TPatchgridCNN cnn;
    const THistoricalNets& net = cnn.Network();
    std::string text;
    for (int32_t i = 0; i < net.LayerCount(); ++i) text += net.Layer(i).StructureLine() + "\n";
    text += ">\n";
    std::mt19937 rng(3);
    char buffer[32];
    for (int32_t i = 0; i < net.LayerCount(); ++i) {
      const TNNetLayer& l = net.Layer(i);
      const size_t n = l.Biases().size() + l.Weights().size();
      if (n == 0) continue;
      // He-scaled weights keep the activations in range through the 17 layers.
      const size_t fanIn = l.Biases().empty() ? 1 : l.Weights().size() / l.Biases().size();
      // A uniform range of ±a has variance a²/3, here 2/fanIn. With a fan-in of 54, a is 1/3 and
      // the variance 1/27.
      const float a = std::sqrt(6.0f / float(fanIn));
      std::uniform_real_distribution<float> w(-a, a), b(0.0f, 0.1f);
      for (size_t j = 0; j < n; ++j) {
        // Biases come first in a layer's line, then the weights.
        const float v = j < l.Biases().size() ? b(rng) : w(rng);
        // to_chars writes no terminating zero, so the append must stop at r.ptr.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        text.append(buffer, r.ptr);
        text += j + 1 < n ? ' ' : '\n';
      }
    }
    const std::string file =
        (std::filesystem::temp_directory_path() / "chromlet_bench_ColorChecker.dat").string();
    TPatchgridCNN writer;
    writer.Network().LoadWeightsFromText(text);
    writer.Network().SaveWeightsToFile(file);
    return file;
  }();
  return path;
}

// The kernel level outlives the benchmark, so both the refusal path and the normal end put the
// earlier one back.
void BM_DetectCorners(benchmark::State& state) {
  const int level = int(state.range(0));
  const int32_t threads = int32_t(state.range(1));
  const int saved = nndetail::SetConvKernelLevel(level);
  // Reading the level back shows whether the request was accepted; otherwise the times would be
  // reported under the wrong level.
  if (nndetail::ConvKernelLevel() != level) {
    nndetail::SetConvKernelLevel(saved);
    state.SkipWithError("kernel level not supported by this processor");
    return;
  }
  TPatchgridCNN cnn;
  cnn.LoadWeights(UTF8ToWide(WeightFile()));
  cnn.Network().SetThreadCount(threads);
  TImage32 image;
  image.Init();
  image.Alloc(1000, 750);
  std::mt19937 rng(1);
  // The fixed seed gives every level and thread count the same noise image; the OR sets the top
  // byte to 255.
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = PackedToPixel(rng() | 0xFF000000u);
  for (auto _ : state) benchmark::DoNotOptimize(cnn.DetectCorners(image));
  const double macs = CountMultiplyAdds(cnn.Network());
  state.counters["GMAC"] = macs / 1e9;
  // The library multiplies this by the iterations and divides by the elapsed time: 6.45 over 10
  // iterations in 2 s gives 32.25.
  state.counters["GMAC/s"] =
      benchmark::Counter(macs / 1e9, benchmark::Counter::kIsIterationInvariantRate);
  image.Dispose();
  nndetail::SetConvKernelLevel(saved);
}
BENCHMARK(BM_DetectCorners)
    ->ArgNames({"level", "threads"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({3, 8})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoadWeights(benchmark::State& state) {
  // Fetching the path here keeps the file's creation out of the timing.
  const std::u16string path = UTF8ToWide(WeightFile());
  for (auto _ : state) {
    // A new network each round, so its construction and destruction are timed too.
    TPatchgridCNN cnn;
    benchmark::DoNotOptimize(cnn.LoadWeights(path));
  }
  state.counters["MB"] = double(std::filesystem::file_size(WeightFile())) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(WeightFile())));
}
BENCHMARK(BM_LoadWeights)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
