// The OpenCL C programs of the graphics-card path, kept as program texts and built at run time.
#include "lut/Lib3DLUT_OpenCL.h"

namespace chromlet {

// apply_lut: one work item per pixel. The source is CL_RGBA / CL_UNORM_INT16 (R, G, B, A
// words read as 0..1), the destination CL_RGBA / CL_UNORM_INT8 written as (B, G, R, A) so that
// the bytes read back are a TImage32 pixel. The LUT is N³ float4 with entry
// b·N² + g·N + r (red fastest). Cells, tetrahedra, weights and summing order are those of the
// processor lookup, with contraction into fused multiply-adds off, and the blend is the
// processor path's integer one (T3DLut::ProcessImage64To32 with alpha): with o the looked-up
// colour limited and rounded to 8 bits, s a source word and a the alpha word,
//   channel = (s × (255 − a div 256) + o × a) div 65535,   alpha byte = a div 256,
// so both paths give the same image. Each byte k is written as k / 255, which the CL_UNORM_INT8
// conversion (× 255, round to nearest) turns back into k.
const char* const kApplyLutKernelSource = R"CLC(
#pragma OPENCL FP_CONTRACT OFF

__constant sampler_t kNearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;

// Cell i = trunc((n − 1) v) limited to n − 2, fraction f = (n − 1) v − i (v = 1: i = n − 2, f = 1).
void AxisCell(float v, int n, int* i, float* f) {
  const float x = (float)(n - 1) * v;
  int c = (int)x;
  if (c > n - 2) c = n - 2;
  *i = c;
  *f = x - (float)c;
}

__kernel void apply_lut(__read_only image2d_t src, __write_only image2d_t dst,
                        __global const float4* lut, int n) {
  const int2 pos = (int2)(get_global_id(0), get_global_id(1));
  const float4 p = read_imagef(src, kNearest, pos);
  const float r = clamp(p.x, 0.0f, 1.0f);
  const float g = clamp(p.y, 0.0f, 1.0f);
  const float b = clamp(p.z, 0.0f, 1.0f);
  int iR, iG, iB;
  float fR, fG, fB;
  AxisCell(b, n, &iB, &fB);
  AxisCell(g, n, &iG, &fG);
  AxisCell(r, n, &iR, &fR);
  const int dR = 1, dG = n, dB = n * n;
  const int i000 = iR + dG * iG + dB * iB;
  const int i111 = i000 + dR + dG + dB;
  int i1, i2;
  float w0, w1, w2, w3;
  if (fB > fG) {
    if (fG > fR) {
      w0 = 1 - fB; w1 = fB - fG; w2 = fG - fR; w3 = fR;
      i1 = i000 + dB; i2 = i000 + dB + dG;
    } else if (fB > fR) {
      w0 = 1 - fB; w1 = fB - fR; w2 = fR - fG; w3 = fG;
      i1 = i000 + dB; i2 = i000 + dB + dR;
    } else {
      w0 = 1 - fR; w1 = fR - fB; w2 = fB - fG; w3 = fG;
      i1 = i000 + dR; i2 = i000 + dB + dR;
    }
  } else if (fR > fG) {
    w0 = 1 - fR; w1 = fR - fG; w2 = fG - fB; w3 = fB;
    i1 = i000 + dR; i2 = i000 + dG + dR;
  } else if (fR > fB) {
    w0 = 1 - fG; w1 = fG - fR; w2 = fR - fB; w3 = fB;
    i1 = i000 + dG; i2 = i000 + dG + dR;
  } else {
    w0 = 1 - fG; w1 = fG - fB; w2 = fB - fR; w3 = fR;
    i1 = i000 + dG; i2 = i000 + dB + dG;
  }
  const float4 v = w0 * lut[i000] + w1 * lut[i1] + w2 * lut[i2] + w3 * lut[i111];
  // The saturating conversion takes negatives and NaN to 0; the top is limited to 255 here.
  const uint4 o = min(convert_uint4_sat_rte(v * 255.0f), (uint4)(255));
  const uint4 s = convert_uint4_sat_rte(p * 65535.0f);
  const uint keep = 255 - (s.w >> 8);
  const float outR = (float)((s.x * keep + o.x * s.w) / 65535);
  const float outG = (float)((s.y * keep + o.y * s.w) / 65535);
  const float outB = (float)((s.z * keep + o.z * s.w) / 65535);
  const float alpha = (float)(s.w >> 8);
  write_imagef(dst, pos, (float4)(outB, outG, outR, alpha) / 255.0f);
}
)CLC";

// gaussian_blur: despite the name a uniform mean over a disc whose radius is the source
// alpha (0..1) × maskK, at most maxRadius; all four channels, edges repeated. Columns outside
// the disc (a² > radius²) are skipped rather than given the root of a negative number.
const char* const kGaussianBlurKernelSource = R"CLC(
__constant sampler_t kEdge = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void gaussian_blur(__read_only image2d_t src, __write_only image2d_t dst,
                            int maskK, int maxRadius) {
  const int2 pos = (int2)(get_global_id(0), get_global_id(1));
  const float4 centre = read_imagef(src, kEdge, pos);
  const float radius = min(centre.w * (float)maskK, (float)maxRadius);
  float4 sum = (float4)(0.0f);
  int count = 0;
  for (int a = -(int)radius; (float)a < radius + 1.0f; ++a) {
    const float h = radius * radius - (float)(a * a);
    if (h < 0.0f) continue;
    const int r = (int)sqrt(h);
    for (int b = -r; b <= r; ++b) {
      sum += read_imagef(src, kEdge, pos + (int2)(a, b));
      ++count;
    }
  }
  write_imagef(dst, pos, sum / (float)count);
}
)CLC";

}  // namespace chromlet
