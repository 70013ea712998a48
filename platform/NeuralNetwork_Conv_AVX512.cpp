// The convolution kernel for AVX-512: 32 registers of 16 lanes, so 12 positions × 32
// features in 24 accumulators.
#define NN_KERNEL_LANES 16
#include "platform/NeuralNetwork_Kernel.h"

namespace chromlet::nndetail {

void ConvColumnAVX512(const TConvArgs& a, int32_t ox, int32_t first, int32_t count) {
  ConvColumnWith<12, 2>(a, ox, first, count);
}

}  // namespace chromlet::nndetail
