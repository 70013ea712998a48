// The block kernel of the image application, written once with GCC vector extensions and
// compiled once per instruction set (Lib3DLUT_Apply.cpp for baseline x86-64 with 4 lanes,
// Lib3DLUT_Apply_AVX2.cpp with 8 lanes). Everything here has internal linkage and uses no
// library templates, so no code built for a wider instruction set can be shared with another
// translation unit by the linker.
//
// Arithmetic is the tetrahedral reference's, operation for operation in single precision:
// v = byte / 255, x = (n - 1)·v, i = trunc(x) limited to n - 2, f = x - i; the tetrahedron of the
// reference's strict comparisons; (((w0·V0 + w1·V1) + w2·V2) + w3·V3) per channel. The node
// table holds B, G, R and a zero per node, red fastest, so one 16-byte load reads a node.
#pragma once

#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace chromlet::lutdetail {

// The LUT's planes repacked for the kernels.
struct TLutPack {
  const float* Nodes;  // B, G, R, 0 per node
  int32_t NR, NG, NB;  // axis sizes, each >= 2
  int32_t DR, DG, DB;  // node steps along the axes: 1, NR, NR·NG
};

namespace {

template <int W>
struct KVec;
template <>
struct KVec<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(16)));
};
template <>
struct KVec<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef int32_t I __attribute__((vector_size(32)));
};
template <>
struct KVec<16> {
  typedef float F __attribute__((vector_size(64)));
  typedef int32_t I __attribute__((vector_size(64)));
};

// Limit to 0..255 of the value rounded halves to even; NaN gives 0.
inline uint32_t KLimitByte(float v) {
  if (!(v >= 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(__builtin_nearbyintf(v));
}

// The tetrahedra of W colours: weights and the byte offsets of three of the four nodes (the
// fourth is the first plus Top).
template <int W>
struct KPlan {
  alignas(64) float W0[W], W1[W], W2[W], W3[W];
  alignas(64) int32_t O0[W], O1[W], O2[W];
};

// Cells, fractions and tetrahedra of W colours given as channel values over a divisor (255 for
// bytes, 65535 for words), written to entries at .. at + W - 1 of a plan of P colours.
template <int W, int P>
__attribute__((always_inline)) inline void KPlanBlock(const TLutPack& lut, typename KVec<W>::I ri,
                                                      typename KVec<W>::I gi, typename KVec<W>::I bi,
                                                      float divisor, KPlan<P>& plan, int at) {
  typedef typename KVec<W>::F F;
  typedef typename KVec<W>::I I;
  const F r = __builtin_convertvector(ri, F) / divisor;
  const F g = __builtin_convertvector(gi, F) / divisor;
  const F b = __builtin_convertvector(bi, F) / divisor;

  const F xR = static_cast<float>(lut.NR - 1) * r;
  const F xG = static_cast<float>(lut.NG - 1) * g;
  const F xB = static_cast<float>(lut.NB - 1) * b;
  // Cell indices are small integers, exact as singles: limit and combine them in float, which
  // baseline SSE2 does in single instructions.
  F iR = __builtin_convertvector(__builtin_convertvector(xR, I), F);
  F iG = __builtin_convertvector(__builtin_convertvector(xG, I), F);
  F iB = __builtin_convertvector(__builtin_convertvector(xB, I), F);
  const F lastR = F{} + static_cast<float>(lut.NR - 2), lastG = F{} + static_cast<float>(lut.NG - 2),
          lastB = F{} + static_cast<float>(lut.NB - 2);
  iR = iR > lastR ? lastR : iR;
  iG = iG > lastG ? lastG : iG;
  iB = iB > lastB ? lastB : iB;
  const F fR = xR - iR;
  const F fG = xG - iG;
  const F fB = xB - iB;

  // The reference's branches: c1 = fB > fG; under c1, c2 = fG > fR then c3 = fB > fR; else
  // c4 = fR > fG then c5 = fR > fB.
  const I c1 = fB > fG, c2 = fG > fR, c3 = fB > fR, c4 = fR > fG, c5 = fR > fB;
  // Offsets in bytes of 16-byte nodes.
  const I dR = I{} + lut.DR * 16, dG = I{} + lut.DG * 16, dB = I{} + lut.DB * 16;
  //              case: 1    2    3    4    5    6
  // largest fraction:  fB   fB   fR   fR   fG   fG   (its axis gives the first step)
  // middle fraction:   fG   fR   fB   fG   fR   fB   (its axis gives the second step)
  // smallest fraction: fR   fG   fG   fB   fB   fR
  const I c23 = c2 | c3;
  const F hi = c1 ? (c23 ? fB : fR) : (c4 ? fR : fG);
  const F mid = c1 ? (c2 ? fG : (c3 ? fR : fB)) : (c4 ? fG : (c5 ? fR : fB));
  const F lo = c1 ? (c2 ? fR : fG) : (c4 ? fB : (c5 ? fB : fR));
  const I step1 = c1 ? (c23 ? dB : dR) : (c4 ? dR : dG);
  const I step2 = step1 + (c1 ? (c2 ? dG : (c3 ? dR : dB)) : (c4 ? dG : (c5 ? dR : dB)));
  // At most 256³ nodes: the node number is below 2^24 and exact as a single, and so is 16 times it.
  const I base = __builtin_convertvector(
      (iR * static_cast<float>(lut.DR) + iG * static_cast<float>(lut.DG) + iB * static_cast<float>(lut.DB)) *
          16.0f,
      I);

  const F one = F{} + 1.0f;
  const F v0 = one - hi, v1 = hi - mid, v2 = mid - lo;
  const I s1 = base + step1, s2 = base + step2;
  std::memcpy(plan.W0 + at, &v0, sizeof v0);
  std::memcpy(plan.W1 + at, &v1, sizeof v1);
  std::memcpy(plan.W2 + at, &v2, sizeof v2);
  std::memcpy(plan.W3 + at, &lo, sizeof lo);
  std::memcpy(plan.O0 + at, &base, sizeof base);
  std::memcpy(plan.O1 + at, &s1, sizeof s1);
  std::memcpy(plan.O2 + at, &s2, sizeof s2);
}

// (((w0·V0 + w1·V1) + w2·V2) + w3·V3) of colour j: B, G, R and 0.
template <int W>
__attribute__((always_inline)) inline __m128 KNodeSum(const char* nodes, int32_t top,
                                                      const KPlan<W>& plan, int j) {
  const char* n0 = nodes + plan.O0[j];
  __m128 acc = _mm_mul_ps(_mm_set1_ps(plan.W0[j]), _mm_loadu_ps(reinterpret_cast<const float*>(n0)));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(plan.W1[j]),
                                   _mm_loadu_ps(reinterpret_cast<const float*>(nodes + plan.O1[j]))));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(plan.W2[j]),
                                   _mm_loadu_ps(reinterpret_cast<const float*>(nodes + plan.O2[j]))));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(plan.W3[j]),
                                   _mm_loadu_ps(reinterpret_cast<const float*>(n0 + top))));
  return acc;
}

// W opaque pixels at once: the node sums of several pixels share one wide register (two with
// AVX2, four with AVX-512), each pixel's weight broadcast across its own 128-bit lane. The
// arithmetic per channel is that of KNodeSum. Output limit(round(255·v)) with alpha 255.
template <int W>
__attribute__((always_inline)) inline void KOpaqueBlock(const char* nodes, int32_t top,
                                                        const KPlan<W>& plan, uint32_t* res) {
#if defined(__AVX512F__)
  if constexpr (W % 16 == 0) {
    const __m512 k255 = _mm512_set1_ps(255.0f), zero = _mm512_setzero_ps();
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto node4 = [nodes](const int32_t* off, int q, int32_t add) {
      __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(reinterpret_cast<const float*>(nodes + off[q] + add)));
      v = _mm512_insertf32x4(v, _mm_loadu_ps(reinterpret_cast<const float*>(nodes + off[q + 1] + add)), 1);
      v = _mm512_insertf32x4(v, _mm_loadu_ps(reinterpret_cast<const float*>(nodes + off[q + 2] + add)), 2);
      v = _mm512_insertf32x4(v, _mm_loadu_ps(reinterpret_cast<const float*>(nodes + off[q + 3] + add)), 3);
      return v;
    };
    for (int q = 0; q < W; q += 4) {
      const int sixteen = q & ~15, k = q & 15;
      const __m512 w0 = _mm512_load_ps(plan.W0 + sixteen), w1 = _mm512_load_ps(plan.W1 + sixteen);
      const __m512 w2 = _mm512_load_ps(plan.W2 + sixteen), w3 = _mm512_load_ps(plan.W3 + sixteen);
      const __m512i idx = _mm512_set_epi32(k + 3, k + 3, k + 3, k + 3, k + 2, k + 2, k + 2, k + 2, k + 1,
                                           k + 1, k + 1, k + 1, k, k, k, k);
      __m512 acc = _mm512_mul_ps(_mm512_permutexvar_ps(idx, w0), node4(plan.O0, q, 0));
      acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_permutexvar_ps(idx, w1), node4(plan.O1, q, 0)));
      acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_permutexvar_ps(idx, w2), node4(plan.O2, q, 0)));
      acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_permutexvar_ps(idx, w3), node4(plan.O0, q, top)));
      const __m512 t = _mm512_min_ps(_mm512_max_ps(_mm512_mul_ps(acc, k255), zero), k255);
      const __m128i bytes = _mm512_cvtusepi32_epi8(_mm512_cvtps_epi32(t));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(res + q), _mm_or_si128(bytes, alpha));
    }
    return;
  }
#endif
#if defined(__AVX2__)
  if constexpr (W % 8 == 0) {
    const __m256 k255 = _mm256_set1_ps(255.0f), zero = _mm256_setzero_ps();
    auto node2 = [nodes](const int32_t* off, int q, int32_t add) {
      const __m256 v =
          _mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(nodes + off[q] + add)));
      return _mm256_insertf128_ps(v, _mm_loadu_ps(reinterpret_cast<const float*>(nodes + off[q + 1] + add)), 1);
    };
    for (int q = 0; q < W; q += 2) {
      const int eight = q & ~7, k = q & 7;
      const __m256 w0 = _mm256_load_ps(plan.W0 + eight), w1 = _mm256_load_ps(plan.W1 + eight);
      const __m256 w2 = _mm256_load_ps(plan.W2 + eight), w3 = _mm256_load_ps(plan.W3 + eight);
      const __m256i idx = _mm256_set_epi32(k + 1, k + 1, k + 1, k + 1, k, k, k, k);
      __m256 acc = _mm256_mul_ps(_mm256_permutevar8x32_ps(w0, idx), node2(plan.O0, q, 0));
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w1, idx), node2(plan.O1, q, 0)));
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w2, idx), node2(plan.O2, q, 0)));
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w3, idx), node2(plan.O0, q, top)));
      const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(acc, k255), zero), k255);
      __m256i v = _mm256_cvtps_epi32(t);
      v = _mm256_packs_epi32(v, v);
      v = _mm256_packus_epi16(v, v);
      res[q] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v))) | 0xFF000000u;
      res[q + 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(v, 1))) | 0xFF000000u;
    }
    return;
  }
#endif
  const __m128 k255 = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
  for (int j = 0; j < W; ++j) {
    const __m128 acc = KNodeSum<W>(nodes, top, plan, j);
    __m128i q = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(acc, k255), zero), k255));
    q = _mm_packs_epi32(q, q);
    q = _mm_packus_epi16(q, q);
    res[j] = static_cast<uint32_t>(_mm_cvtsi128_si32(q)) | 0xFF000000u;
  }
}

// 8-bit BGRA pixels: alpha 0 copies the pixel; alpha 255 takes the LUT output; other alphas
// blend round(a·out + (255 - a)·in). Src and Dst may be the same buffer. Blocks of W pixels,
// planned V at a time (V the register's lanes).
template <int W, int V>
__attribute__((always_inline)) inline void KProcessBGRA8(const TLutPack& lut, const uint32_t* src,
                                                         uint32_t* dst, int64_t count) {
  typedef typename KVec<V>::I I;
  KPlan<W> plan;
  alignas(64) uint32_t px[W];
  alignas(64) uint32_t res[W];
  const char* nodes = reinterpret_cast<const char*>(lut.Nodes);
  const int32_t top = (lut.DR + lut.DG + lut.DB) * 16;
  const __m128 k255 = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
  for (int64_t start = 0; start < count; start += W) {
    const int n = count - start < W ? static_cast<int>(count - start) : W;
    if (n == W) std::memcpy(px, src + start, sizeof px);
    else {
      std::memset(px, 0, sizeof px);
      std::memcpy(px, src + start, sizeof(uint32_t) * n);
    }
    for (int at = 0; at < W; at += V) {
      I p;
      std::memcpy(&p, px + at, sizeof p);
      KPlanBlock<V, W>(lut, (p >> 16) & 255, (p >> 8) & 255, p & 255, 255.0f, plan, at);
    }
    uint32_t all = 0xFFFFFFFFu;
    for (int j = 0; j < W; ++j) all &= px[j];
    if (n == W && all >> 24 == 255) {
      KOpaqueBlock<W>(nodes, top, plan, res);
      std::memcpy(dst + start, res, sizeof res);
      continue;
    }
    for (int j = 0; j < W; ++j) {
      const __m128 acc = KNodeSum<W>(nodes, top, plan, j);
      const uint32_t a = px[j] >> 24;
      if (a == 255) {
        // limit(round(255·v)): max first so NaN becomes 0, conversion rounds halves to even.
        __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(acc, k255), zero), k255);
        __m128i q = _mm_cvtps_epi32(t);
        q = _mm_packs_epi32(q, q);
        q = _mm_packus_epi16(q, q);
        res[j] = static_cast<uint32_t>(_mm_cvtsi128_si32(q)) | 0xFF000000u;
      } else if (a == 0) {
        res[j] = px[j];
      } else {
        alignas(16) float o[4];
        _mm_store_ps(o, acc);
        const float fa = static_cast<float>(a), fna = static_cast<float>(255 - a);
        const float rin = static_cast<float>((px[j] >> 16) & 255) / 255.0f;
        const float gin = static_cast<float>((px[j] >> 8) & 255) / 255.0f;
        const float bin = static_cast<float>(px[j] & 255) / 255.0f;
        res[j] = KLimitByte(fa * o[2] + fna * rin) << 16 | KLimitByte(fa * o[1] + fna * gin) << 8 |
                 KLimitByte(fa * o[0] + fna * bin) | a << 24;
      }
    }
    std::memcpy(dst + start, res, sizeof(uint32_t) * n);
  }
}

// 16-bit RGBA words (R, G, B, A) to 8-bit BGRA pixels, each channel limit(round(255·v)) of its
// word / 65535. Without useAlpha the alpha byte is the word's alpha div 256. With it, a pixel of
// alpha 65535 takes the LUT output (and alpha 255); any other alpha a blends each channel in
// integers, (s·(255 - a div 256) + o·a) div 65535 cut to a byte, s the source word: the word
// weighs in at 8-bit scale. Blocks of W pixels, planned V at a time.
template <int W, int V>
__attribute__((always_inline)) inline void KProcessRGBA16To8(const TLutPack& lut, const uint16_t* src,
                                                             uint32_t* dst, int64_t count, bool useAlpha) {
  typedef typename KVec<V>::I I;
  typedef uint64_t U __attribute__((vector_size(8 * V)));
  KPlan<W> plan;
  alignas(64) uint64_t px[W];
  alignas(64) uint32_t res[W];
  const char* nodes = reinterpret_cast<const char*>(lut.Nodes);
  const int32_t top = (lut.DR + lut.DG + lut.DB) * 16;
  const __m128 k255 = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
  for (int64_t start = 0; start < count; start += W) {
    const int n = count - start < W ? static_cast<int>(count - start) : W;
    if (n == W) std::memcpy(px, src + 4 * start, sizeof px);
    else {
      std::memset(px, 0, sizeof px);
      std::memcpy(px, src + 4 * start, sizeof(uint64_t) * n);
    }
    // Little-endian words: R in bits 0..15, G 16..31, B 32..47, A 48..63.
    for (int at = 0; at < W; at += V) {
      U p;
      std::memcpy(&p, px + at, sizeof p);
      KPlanBlock<V, W>(lut, __builtin_convertvector(p & 0xFFFF, I), __builtin_convertvector((p >> 16) & 0xFFFF, I),
                       __builtin_convertvector((p >> 32) & 0xFFFF, I), 65535.0f, plan, at);
    }
    bool opaque = !useAlpha;
    if (useAlpha) {
      uint64_t all = ~uint64_t{0};
      for (int j = 0; j < n; ++j) all &= px[j];
      opaque = all >> 48 == 0xFFFF;
    }
    if (opaque) {
      KOpaqueBlock<W>(nodes, top, plan, res);
      if (!useAlpha)
        for (int j = 0; j < n; ++j) res[j] = (res[j] & 0x00FFFFFFu) | static_cast<uint32_t>(px[j] >> 56) << 24;
      std::memcpy(dst + start, res, sizeof(uint32_t) * n);
      continue;
    }
    for (int j = 0; j < n; ++j) {
      const __m128 acc = KNodeSum<W>(nodes, top, plan, j);
      __m128i q = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(acc, k255), zero), k255));
      q = _mm_packs_epi32(q, q);
      q = _mm_packus_epi16(q, q);
      const uint32_t o = static_cast<uint32_t>(_mm_cvtsi128_si32(q));  // B, G, R, 0
      const uint32_t a = static_cast<uint32_t>(px[j] >> 48);
      if (a == 65535) {
        res[j] = o | 0xFF000000u;
        continue;
      }
      // At most 65535·255 + 255·65535: the sums fit 32 bits.
      const uint32_t na = 255 - a / 256;
      auto blend = [&](int word, int shift) {
        const uint32_t s = static_cast<uint32_t>(px[j] >> (16 * word)) & 0xFFFF;
        return static_cast<uint32_t>(static_cast<uint8_t>((s * na + ((o >> shift) & 255) * a) / 65535)) << shift;
      };
      res[j] = blend(2, 0) | blend(1, 8) | blend(0, 16) | (a / 256) << 24;
    }
    std::memcpy(dst + start, res, sizeof(uint32_t) * n);
  }
}

// 16-bit RGBA words to float outputs, 4 per pixel in the order B, G, R, 0.
template <int W>
__attribute__((always_inline)) inline void KLookupRGBA16(const TLutPack& lut, const uint16_t* src,
                                                         float* out, int64_t count) {
  typedef typename KVec<W>::I I;
  KPlan<W> plan;
  const char* nodes = reinterpret_cast<const char*>(lut.Nodes);
  const int32_t top = (lut.DR + lut.DG + lut.DB) * 16;
  for (int64_t start = 0; start < count; start += W) {
    const int n = count - start < W ? static_cast<int>(count - start) : W;
    I ri{}, gi{}, bi{};
    for (int j = 0; j < n; ++j) {
      const uint16_t* s = src + 4 * (start + j);
      ri[j] = s[0];
      gi[j] = s[1];
      bi[j] = s[2];
    }
    KPlanBlock<W, W>(lut, ri, gi, bi, 65535.0f, plan, 0);
    for (int j = 0; j < n; ++j) _mm_storeu_ps(out + 4 * (start + j), KNodeSum<W>(nodes, top, plan, j));
  }
}

}  // namespace
}  // namespace chromlet::lutdetail
