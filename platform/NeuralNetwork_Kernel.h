// The convolution kernel, compiled once per instruction set (NeuralNetwork_Conv*.cpp) with
// the block sizes that suit its registers. The including file defines NN_KERNEL_LANES (4, 8
// or 16 singles per register); the code uses the compiler's generic vector types, which it
// maps onto that instruction set. P output positions along y times NB blocks of 16 features
// are summed in registers, one broadcast input value against 16 packed weights at a time.
//
// Packed weights: features in blocks of 16 (the last padded with zeros), each block ordered
// kx, then ky, then input depth d, then the 16 features: index
// ((block · K + kx) · K · D + ky · D + d) · 16 + f. For a fixed kx the input window of one
// output is K · D consecutive values of the input volume (depth fastest, then y), so the inner
// loop walks the input and the weights linearly.
//
// Every output value is bias + Σ over kx, then ky, then d, in that order, whatever the block
// sizes or the thread that computes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/NeuralNetwork_internal.h"

#ifndef NN_KERNEL_LANES
#error "NN_KERNEL_LANES must be defined before including this file"
#endif

namespace chromlet::nndetail {

// Each kernel file compiles these for its own instruction set; the unnamed namespace keeps the
// copies apart, so the linker never mixes one file's code into another's.
namespace {

typedef float TVec __attribute__((vector_size(NN_KERNEL_LANES * sizeof(float))));
// The same vector read from or written to any float address.
typedef float TVecUnaligned __attribute__((vector_size(NN_KERNEL_LANES * sizeof(float)), aligned(4)));

constexpr int kLanes = NN_KERNEL_LANES;
constexpr int kVectorsPerBlock = kFeatureBlock / kLanes;

template <int P, int NB>
inline void ConvTile(const TConvArgs& a, const float* in, const float* w, const float* bias,
                     float* out, int32_t fCount) {
  constexpr int Q = NB * kVectorsPerBlock;  // vectors of features
  TVec acc[P][Q];
#pragma GCC unroll 16
  for (int p = 0; p < P; ++p)
#pragma GCC unroll 8
    for (int q = 0; q < Q; ++q) acc[p][q] = TVec{};
  const int32_t run = a.K * a.Depth;
  const ptrdiff_t blockStride = a.BlockStride;
  for (int32_t kx = 0; kx < a.K; ++kx) {
    const float* col = in + ptrdiff_t(kx) * a.ColumnStride;
    const float* wk = w + ptrdiff_t(kx) * run * kFeatureBlock;
    for (int32_t j = 0; j < run; ++j) {
      const float* wj = wk + ptrdiff_t(j) * kFeatureBlock;
      TVec wv[Q];
#pragma GCC unroll 8
      for (int q = 0; q < Q; ++q)
        wv[q] = *reinterpret_cast<const TVecUnaligned*>(
            wj + (q / kVectorsPerBlock) * blockStride + (q % kVectorsPerBlock) * kLanes);
#pragma GCC unroll 16
      for (int p = 0; p < P; ++p) {
        const TVec v = col[ptrdiff_t(p) * a.Depth + j] - TVec{};  // broadcast; x − 0 is exact
#pragma GCC unroll 8
        for (int q = 0; q < Q; ++q) acc[p][q] += v * wv[q];
      }
    }
  }
  TVec b[Q];
  for (int q = 0; q < Q; ++q) {
    float lanes[kLanes] = {};
    for (int i = 0; i < kLanes; ++i)
      if (q * kLanes + i < fCount) lanes[i] = bias[q * kLanes + i];
    b[q] = *reinterpret_cast<const TVecUnaligned*>(lanes);
  }
  for (int p = 0; p < P; ++p) {
    float* o = out + ptrdiff_t(p) * a.Features;
    for (int q = 0; q < Q; ++q) {
      TVec s = acc[p][q] + b[q];
      s = s < 0.0f ? TVec{} : s;  // NaN stays NaN
      if ((q + 1) * kLanes <= fCount) {
        *reinterpret_cast<TVecUnaligned*>(o + q * kLanes) = s;
      } else {
        for (int i = 0; q * kLanes + i < fCount; ++i) o[q * kLanes + i] = s[i];
      }
    }
  }
}

// A tile of fewer than P positions at the end of a column.
template <int P, int NB>
inline void ConvTail(int32_t count, const TConvArgs& a, const float* in, const float* w,
                     const float* bias, float* out, int32_t fCount) {
  if constexpr (P > 1) {
    if (count == P - 1) return ConvTile<P - 1, NB>(a, in, w, bias, out, fCount);
    return ConvTail<P - 1, NB>(count, a, in, w, bias, out, fCount);
  }
}

// Column ox of the output for feature blocks first .. first + count − 1 (blocks of 16).
template <int P, int NB>
inline void ConvColumnWith(const TConvArgs& a, int32_t ox, int32_t first, int32_t count) {
  const int32_t oy = a.OutY;
  for (int32_t block = first; block < first + count;) {
    const int nb = (NB == 2 && block + 1 < first + count) ? 2 : 1;
    const int32_t f0 = block * kFeatureBlock;
    const int32_t fCount = std::min(a.Features - f0, kFeatureBlock * nb);
    const float* w = a.Packed + ptrdiff_t(block) * a.BlockStride;
    const float* bias = a.PaddedBias + f0;
    for (int32_t y = 0; y < oy; y += P) {
      const float* in = a.Input + ptrdiff_t(ox) * a.ColumnStride + ptrdiff_t(y) * a.Depth;
      float* out = a.Output + (ptrdiff_t(ox) * oy + y) * a.Features + f0;
      const int32_t left = oy - y;
      if constexpr (NB == 2) {
        if (nb == 2) {
          if (left >= P) ConvTile<P, 2>(a, in, w, bias, out, fCount);
          else ConvTail<P, 2>(left, a, in, w, bias, out, fCount);
          continue;
        }
      }
      if (left >= P) ConvTile<P, 1>(a, in, w, bias, out, fCount);
      else ConvTail<P, 1>(left, a, in, w, bias, out, fCount);
    }
    block += nb;
  }
}

}  // namespace

}  // namespace chromlet::nndetail
