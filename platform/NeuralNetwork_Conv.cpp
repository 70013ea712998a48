// The convolution kernel at the baseline level (SSE2: 16 registers of 4 lanes, so 3 positions
// × 16 features), the level choice and the plain reference loops.
#include <algorithm>
#include <atomic>

// Must precede the kernel header, which sizes its vector types from it: 4 lanes make 4 vectors per
// block of 16 features.
#define NN_KERNEL_LANES 4
#include "platform/NeuralNetwork_Kernel.h"
#include "platform/NeuralNetwork_internal.h"

namespace chromlet::nndetail {

namespace {

bool Supports(int level) {
  if (level >= 3) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  if (level == 2) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return true;
}

int BestLevel() { return Supports(3) ? 3 : Supports(2) ? 2 : 1; }
std::atomic<int> gLevel{BestLevel()};

}  // namespace

int ConvKernelLevel() { return gLevel; }

int SetConvKernelLevel(int level) {
  // The request is clamped to 1..3 and then lowered until the processor supports it: 7 becomes 3,
  // and 2 where AVX2 and FMA are the best available. The earlier level is returned so that a
  // caller can restore it.
  const int previous = gLevel.load();
  level = std::clamp(level, 1, 3);
  while (level > 1 && !Supports(level)) --level;
  gLevel = level;
  return previous;
}

void ConvColumnBaseline(const TConvArgs& a, int32_t ox, int32_t first, int32_t count) {
  ConvColumnWith<3, 1>(a, ox, first, count);
}

void PackConvolutionWeights(const float* weights, int32_t features, int32_t k, int32_t depth,
                            std::vector<float>& packed) {
  const int32_t blocks = (features + kFeatureBlock - 1) / kFeatureBlock;
  const ptrdiff_t window = ptrdiff_t(k) * k * depth;  // kx, ky, d of one filter
  packed.assign(size_t(blocks) * size_t(window) * kFeatureBlock, 0.0f);
  for (int32_t f = 0; f < features; ++f) {
    // Feature 18 lands in block 1 at slot 2 of each group of 16, so its weight i = 2 goes to
    // block[34]. Slots past the last feature keep the zeros from assign.
    float* block = packed.data() + ptrdiff_t(f / kFeatureBlock) * window * kFeatureBlock;
    const float* filter = weights + ptrdiff_t(f) * window;
    for (ptrdiff_t i = 0; i < window; ++i) block[i * kFeatureBlock + f % kFeatureBlock] = filter[i];
  }
}

void ConvolutionReLUReference(const float* input, int32_t sizeX, int32_t sizeY, int32_t depth,
                              const float* weights, const float* biases, int32_t features,
                              int32_t k, float* output) {
  const int32_t outX = sizeX - k + 1, outY = sizeY - k + 1;
  for (int32_t x = 0; x < outX; ++x)
    for (int32_t y = 0; y < outY; ++y)
      for (int32_t f = 0; f < features; ++f) {
        // Sums in double, while the kernels sum in float and add the bias last, so compare results
        // with a tolerance. The weights are read in file order, not packed.
        double s = biases[f];
        const float* w = weights + ptrdiff_t(f) * k * k * depth;
        for (int32_t kx = 0; kx < k; ++kx)
          for (int32_t ky = 0; ky < k; ++ky)
            for (int32_t d = 0; d < depth; ++d)
              s += double(*w++) * input[(ptrdiff_t(x + kx) * sizeY + (y + ky)) * depth + d];
        output[(ptrdiff_t(x) * outY + y) * features + f] = s < 0 ? 0.0f : float(s);
      }
}

}  // namespace chromlet::nndetail
