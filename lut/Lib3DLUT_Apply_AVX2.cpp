// The image kernels with 8 lanes, built with -mavx2 and called only after the processor has been
// asked for AVX2. Includes nothing but the kernel, whose code has internal linkage.
#include "lut/Lib3DLUT_ApplyKernel.h"

namespace chromlet::lutdetail {

void ProcessBGRA8_AVX2(const TLutPack& lut, const uint32_t* src, uint32_t* dst, int64_t count) {
  KProcessBGRA8<32, 8>(lut, src, dst, count);
}

void ProcessRGBA16To8_AVX2(const TLutPack& lut, const uint16_t* src, uint32_t* dst, int64_t count, bool useAlpha) {
  KProcessRGBA16To8<32, 8>(lut, src, dst, count, useAlpha);
}

void LookupRGBA16_AVX2(const TLutPack& lut, const uint16_t* src, float* out, int64_t count) {
  KLookupRGBA16<8>(lut, src, out, count);
}

}  // namespace chromlet::lutdetail
