// Internals of the network shared by the kernels and the tests: the arguments of one
// convolution, the kernel levels chosen at run time and the plain reference loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chromlet::nndetail {

struct TConvArgs {
  const float* Input = nullptr;   // SizeX × SizeY × Depth volume
  const float* Packed = nullptr;  // weights in the kernel's order (NeuralNetwork_Kernel.h)
  const float* PaddedBias = nullptr;  // biases, padded with zeros to whole blocks of 16
  float* Output = nullptr;        // OutX × OutY × Features volume
  int32_t SizeY = 0, Depth = 0, K = 0, Features = 0, OutX = 0, OutY = 0;
  ptrdiff_t ColumnStride = 0;  // SizeY · Depth: from one input column to the next
  ptrdiff_t BlockStride = 0;   // K · K · Depth · 16: from one packed block to the next
};

constexpr int32_t kFeatureBlock = 16;

// Column ox for feature blocks first .. first + count − 1, at each level: 1 baseline x86-64,
// 2 AVX2 with FMA, 3 AVX-512.
void ConvColumnBaseline(const TConvArgs& a, int32_t ox, int32_t first, int32_t count);
void ConvColumnAVX2(const TConvArgs& a, int32_t ox, int32_t first, int32_t count);
void ConvColumnAVX512(const TConvArgs& a, int32_t ox, int32_t first, int32_t count);

// The level in use (the best the processor has unless a test asked for less); the setter
// returns the previous level and never goes above what the processor supports.
int ConvKernelLevel();
int SetConvKernelLevel(int level);

// Repacks weights in the file's order (filter, kx, ky, d) into blocks of 16 features.
void PackConvolutionWeights(const float* weights, int32_t features, int32_t k, int32_t depth,
                            std::vector<float>& packed);

// The plain loops, summed in double: what the kernels are checked against.
void ConvolutionReLUReference(const float* input, int32_t sizeX, int32_t sizeY, int32_t depth,
                              const float* weights, const float* biases, int32_t features,
                              int32_t k, float* output);

}  // namespace chromlet::nndetail
