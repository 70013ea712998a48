// The convolution kernel for AVX2 with FMA: 16 registers of 8 lanes, so 6 positions × 16
// features in 12 accumulators.
#define NN_KERNEL_LANES 8
#include "platform/NeuralNetwork_Kernel.h"

namespace chromlet::nndetail {

void ConvColumnAVX2(const TConvArgs& a, int32_t ox, int32_t first, int32_t count) {
  ConvColumnWith<6, 1>(a, ox, first, count);
}

}  // namespace chromlet::nndetail
