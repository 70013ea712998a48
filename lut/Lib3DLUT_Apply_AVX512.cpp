// The image kernels with 16 lanes, built with AVX-512 (F, VL) and called only after the
// processor has been asked for it. Includes nothing but the kernel, whose code has internal
// linkage.
#include "lut/Lib3DLUT_ApplyKernel.h"

namespace chromlet::lutdetail {

void ProcessBGRA8_AVX512(const TLutPack& lut, const uint32_t* src, uint32_t* dst, int64_t count) {
  KProcessBGRA8<32, 16>(lut, src, dst, count);
}

void ProcessRGBA16To8_AVX512(const TLutPack& lut, const uint16_t* src, uint32_t* dst, int64_t count,
                             bool useAlpha) {
  KProcessRGBA16To8<32, 16>(lut, src, dst, count, useAlpha);
}

void LookupRGBA16_AVX512(const TLutPack& lut, const uint16_t* src, float* out, int64_t count) {
  KLookupRGBA16<16>(lut, src, out, count);
}

}  // namespace chromlet::lutdetail
