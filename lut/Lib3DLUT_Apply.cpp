// Applying a 3D LUT to image buffers: 24-bit rows, TImage32 (B, G, R, A bytes), TImage64 (R, G,
// B, A words), TImage128 (B, G, R, A singles) and TImageVBPP. Bytes enter the lookup as
// byte / 255 and words as word / 65535; outputs leave as round(255·v) or round(65535·v), halves
// to even, limited to the channel. The 8-bit and 16-bit paths run the block kernels of
// Lib3DLUT_ApplyKernel.h (4 lanes here, 8 and 16 lanes in the AVX2 and AVX-512 files, chosen
// at run time; 16 to 8 bits whole in the kernel, the other 16-bit methods finish each pixel
// here); the dithered paths and the float path run the scalar lookup. All give the same bytes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugShowMessage.h"
#include "core/ShowErrorMessage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_ApplyKernel.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

namespace lutdetail {

// Takes image buffers through a 3D LUT. The methods check LUT and buffers first; the undithered
// 8-bit path and the 16-bit paths then have PackLut interleave the planes into one node table and
// pass the pixels to the kernel selected by gKernelLevel. If the level is below 1 or PackLut
// refuses the LUT, the pixels go one by one through ProcessColorTetrahedralSingle instead. A pack
// points into the storage vector filled with it, so that vector must stay alive and unresized
// until the kernel returns. The kernel level and the list of reported texts are shared by the
// whole process, while the dither seed belongs to each thread.
void ProcessBGRA8_AVX2(const TLutPack& lut, const uint32_t* src, uint32_t* dst, int64_t count);
void LookupRGBA16_AVX2(const TLutPack& lut, const uint16_t* src, float* out, int64_t count);
void ProcessBGRA8_AVX512(const TLutPack& lut, const uint32_t* src, uint32_t* dst, int64_t count);
void ProcessRGBA16To8_AVX2(const TLutPack& lut, const uint16_t* src, uint32_t* dst, int64_t count, bool useAlpha);
void ProcessRGBA16To8_AVX512(const TLutPack& lut, const uint16_t* src, uint32_t* dst, int64_t count,
                             bool useAlpha);
void LookupRGBA16_AVX512(const TLutPack& lut, const uint16_t* src, float* out, int64_t count);

namespace {

// Level 3 needs both AVX-512 F and VL, level 2 needs AVX2, and anything lower is accepted without
// a test. The wide kernels may run only after this check, since a processor without the
// instructions would stop on them.
bool Supports(int level) {
  if (level >= 3) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  if (level == 2) return __builtin_cpu_supports("avx2");
  return true;
}

int DefaultKernelLevel() { return Supports(3) ? 3 : Supports(2) ? 2 : 1; }
std::atomic<int> gKernelLevel{DefaultKernelLevel()};

// Guards gReported, which any thread may search or extend.
std::mutex gReportedLock;
std::vector<std::string> gReported;

// Each thread starts from its own hashed id and advances its own seed, so the generator needs no
// lock.
thread_local uint32_t gDitherSeed =
    static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) | 1u;

}  // namespace

int KernelLevel() { return gKernelLevel; }

// Limits the request to 3, then steps down to a level the processor supports: 9 on a machine with
// AVX2 but no AVX-512 becomes 3, then 2. Values below 1 are stored as given and switch the kernels
// off, because the callers test for at least 1. The previous level is returned so that a caller
// can restore it.
int SetKernelLevel(int level) {
  const int previous = gKernelLevel.load();
  level = level > 3 ? 3 : level;
  while (level > 1 && !Supports(level)) --level;
  gKernelLevel = level;
  return previous;
}

void ReportOnceThreadSafe(const std::string& text) {
  {
    // The lock covers only the search and the insertion. It is released before the message is
    // shown, so other threads need not wait for the display.
    std::lock_guard<std::mutex> hold(gReportedLock);
    // Texts are compared whole, so a message that differs in one character counts as new.
    if (std::find(gReported.begin(), gReported.end(), text) != gReported.end()) return;
    gReported.push_back(text);
  }
  ShowMessageThreadSafe(text);
}

void ResetReportedOnce() {
  std::lock_guard<std::mutex> hold(gReportedLock);
  gReported.clear();
}

// Affects only the calling thread; a repeatable dither needs the seed set on the thread that does
// the drawing.
void SetDitherSeed(uint32_t seed) { gDitherSeed = seed; }

// u in [0, 1) from the 32-bit linear congruential generator of this thread.
double DitherRandom() {
  // Unsigned overflow supplies the modulus 2^32. Seed 0 is valid too: it steps to 1, then to
  // 134775814.
  gDitherSeed = gDitherSeed * 134775813u + 1u;
  // The division is done in double, where it is exact. The largest seed, 4294967295, stays below
  // 1, whereas a single would round it up to 1.0.
  return static_cast<double>(gDitherSeed) / 4294967296.0;
}

// Returns false for a missing LUT, an axis with fewer than 2 levels (no cell to interpolate in) or
// too many nodes; callers then take the scalar path. On success pack points into storage.
bool PackLut(const T3DLut& lut, std::vector<float>& storage, TLutPack& pack) {
  if (lut.PlaneR == nullptr || lut.NumLevelsRH < 2 || lut.NumLevelsGS < 2 || lut.NumLevelsBL < 2)
    return false;
  const int64_t count = lut.NodeCount();
  // Exactly 2^24 nodes, a 256³ LUT, still passes.
  if (count > int64_t(1) << 24) return false;  // node numbers stay exact as singles
  storage.resize(static_cast<size_t>(count) * 4);
  float* node = storage.data();
  // The planes are copied in their own order, red fastest. The fourth float pads a node to 16
  // bytes, the size of one SSE load.
  for (int64_t i = 0; i < count; ++i, node += 4) {
    node[0] = lut.PlaneB[i];
    node[1] = lut.PlaneG[i];
    node[2] = lut.PlaneR[i];
    node[3] = 0.0f;
  }
  // The last three values are the node steps along red, green and blue: a LUT of 33 levels per
  // axis gets 1, 33 and 1089.
  pack = TLutPack{storage.data(), lut.NumLevelsRH, lut.NumLevelsGS, lut.NumLevelsBL,
                  1, lut.NumLevelsRH, lut.NumLevelsRH * lut.NumLevelsGS};
  return true;
}

void ProcessBGRA8(const TLutPack& lut, const uint32_t* src, uint32_t* dst, int64_t count) {
  if (gKernelLevel >= 3) ProcessBGRA8_AVX512(lut, src, dst, count);
  else if (gKernelLevel == 2) ProcessBGRA8_AVX2(lut, src, dst, count);
  else KProcessBGRA8<32, 4>(lut, src, dst, count);
}

void ProcessRGBA16To8(const TLutPack& lut, const uint16_t* src, uint32_t* dst, int64_t count, bool useAlpha) {
  if (gKernelLevel >= 3) ProcessRGBA16To8_AVX512(lut, src, dst, count, useAlpha);
  else if (gKernelLevel == 2) ProcessRGBA16To8_AVX2(lut, src, dst, count, useAlpha);
  else KProcessRGBA16To8<32, 4>(lut, src, dst, count, useAlpha);
}

// out must hold 4·count floats. The three variants differ only in how many pixels they plan at
// once.
void LookupRGBA16(const TLutPack& lut, const uint16_t* src, float* out, int64_t count) {
  if (gKernelLevel >= 3) LookupRGBA16_AVX512(lut, src, out, count);
  else if (gKernelLevel == 2) LookupRGBA16_AVX2(lut, src, out, count);
  else KLookupRGBA16<4>(lut, src, out, count);
}

// The plain per-pixel form of the 8-bit method without dithering.
void ProcessImageReference(const T3DLut& lut, const TImage32& src, TImage32& dest) {
  ProcessPixels32(src, dest, int64_t(dest.Width) * dest.Height,
                  [](uint8_t byte) { return byte / 255.0f; },
                  [&lut](float& r, float& g, float& b) { lut.ProcessColorTetrahedralSingle(r, g, b); });
}

// Returns the number of pixels to process, or -1 once a problem has been reported. An empty image
// gives 0, which is not an error.
int64_t CheckProcessImage(bool lutReady, int32_t lutSize, const TImage32& src, const TImage32& dest) {
  if (!lutReady) {
    ReportOnceThreadSafe("T3DLUT.ProcessImage: LUT not initialized! Processing canceled!");
    return -1;
  }
  if (dest.Data == nullptr) {
    ReportOnceThreadSafe("T3DLUT.ProcessImage: Image not initialized! LUT Processing canceled!");
    return -1;
  }
  // The destination's dimensions set the amount of work, widened to 64 bits before multiplying.
  // The source may hold more pixels than that, but not fewer.
  const int64_t count = int64_t(dest.Width) * dest.Height;
  if (src.Data == nullptr || count > src.Size || count > dest.Size) {
    ShowMessage("Exception in T3DLut.ProcessImage, x=0, y=0 width=" + std::to_string(dest.Width) +
                " LutSize=" + std::to_string(lutSize) +
                " SrcImg.Data=" + std::to_string(reinterpret_cast<uintptr_t>(src.Data)) +
                " DestImg.Data=" + std::to_string(reinterpret_cast<uintptr_t>(dest.Data)));
    return -1;
  }
  return count;
}

}  // namespace lutdetail

using namespace lutdetail;

namespace {

void ShowColorSpaceCaution(const char* method, const T3DLut& lut, int32_t width, int32_t height) {
  ShowErrorMessageDialog("Error", std::string("T3DLut.") + method + " caution: LUT Colorspace = " +
              GetLutColorSpaceName(lut.ColorSpace) + " Name: " + WideToUTF8(lut.Name) +
              " SrcWidth=" + std::to_string(width) + " SrcHeight=" + std::to_string(height));
}

// Checks of the 16-bit and float methods: equal sizes, a LUT, both buffers. The texts name the
// method given for each check; false after the report (no report for a missing buffer).
template <typename Src, typename Dest>
bool ImagesFit(const T3DLut& lut, const Src& src, const Dest& dest, const char* sizeMethod,
               const char* lutMethod) {
  // Only the pixel counts are compared, so a 200 x 100 source fits a 100 x 200 destination.
  if (src.Size != dest.Size) {
    ShowMessage(std::string("Error T3DLut.") + sizeMethod + " - different image sizes!");
    return false;
  }
  if (lut.NumLevels <= 0 || lut.PlaneR == nullptr) {
    ShowMessage(std::string("T3DLUT.") + lutMethod + ": LUT not initialized! Processing canceled!");
    return false;
  }
  return src.Data != nullptr && dest.Data != nullptr;
}

// Float outputs (B, G, R, 0 per pixel) of 16-bit pixels, kernel or scalar, in chunks.
constexpr int64_t kChunk = 1024;

template <typename Finish>
void ForEachLookup16(const T3DLut& lut, const TRGBAPixel64* src, int64_t count, Finish finish) {
  // Declared outside the loop: pack points into this vector for every chunk.
  std::vector<float> storage;
  TLutPack pack;
  // Packing happens once per call, and its result decides the path for the whole image.
  const bool fast = gKernelLevel >= 1 && PackLut(lut, storage, pack);
  // Room for 1024 pixels of 4 floats, 16 KB on the stack. The scalar branch leaves the fourth
  // float of each pixel unset, so finish must read only the first three.
  alignas(64) float out[4 * kChunk];
  for (int64_t start = 0; start < count; start += kChunk) {
    const int64_t n = std::min(kChunk, count - start);
    if (fast) {
      LookupRGBA16(pack, reinterpret_cast<const uint16_t*>(src + start), out, n);
    } else {
      for (int64_t j = 0; j < n; ++j) {
        const TRGBAPixel64 p = src[start + j];
        float r = p.R / 65535.0f, g = p.G / 65535.0f, b = p.B / 65535.0f;
        // Replaces r, g and b in place with the LUT output.
        lut.ProcessColorTetrahedralSingle(r, g, b);
        out[4 * j] = b;
        out[4 * j + 1] = g;
        out[4 * j + 2] = r;
      }
    }
    // finish gets the pixel's index in the whole image, not in the chunk, and runs after all
    // lookups of the chunk. Writing back into the source buffer therefore cannot disturb a lookup
    // of the same chunk.
    for (int64_t j = 0; j < n; ++j) finish(start + j, out + 4 * j);
  }
}

}  // namespace

void T3DLut::ProcessImage(const TImage32& src, TImage32& dest, bool dither) const {
  // Here either NumLevels or the red axis size is enough to count as a ready LUT.
  const int64_t count = CheckProcessImage(
      (NumLevels >= 1 || NumLevelsRH >= 1) && PlaneR != nullptr, NumLevels, src, dest);
  if (count < 0) return;
  std::vector<float> storage;
  TLutPack pack;
  // Dithering rules out the kernel, because each channel value passes through DitheredInput first.
  // PackLut comes last in the test so that the table is built only when it will be used.
  if (!dither && gKernelLevel >= 1 && PackLut(*this, storage, pack)) {
    ProcessBGRA8(pack, reinterpret_cast<const uint32_t*>(src.Data),
                 reinterpret_cast<uint32_t*>(dest.Data), count);
  } else if (!dither) {
    ProcessImageReference(*this, src, dest);
  } else {
    ProcessPixels32(src, dest, count, DitheredInput,
                    [this](float& r, float& g, float& b) { ProcessColorTetrahedralSingle(r, g, b); });
  }
  CopyMargins(src, dest);
}

// 24-bit rows: the TImage32 header describing 3 bytes a pixel (B, G, R), no alpha.
void T3DLut::ProcessImage24(const TImage32& src, TImage32& dest, bool dither) const {
  if (NumLevels < 1 || PlaneR == nullptr) {
    ReportOnceThreadSafe("T3DLUT.ProcessImage24: LUT not initialized! Processing canceled!");
    return;
  }
  if (dest.Data == nullptr) {
    ReportOnceThreadSafe("T3DLUT.ProcessImage24: Image not initialized! LUT Processing canceled!");
    return;
  }
  const int64_t count = int64_t(dest.Width) * dest.Height;
  // The source is measured by width times height here, not by Size as in CheckProcessImage.
  if (src.Data == nullptr || count > int64_t(src.Width) * src.Height) {
    ShowMessage("Exception in T3DLut.ProcessImage24, x=0, y=0");
    return;
  }
  const auto* in = reinterpret_cast<const uint8_t*>(src.Data);
  auto* out = reinterpret_cast<uint8_t*>(dest.Data);
  // i counts bytes, three per pixel, and runs through the buffer without a step at row ends.
  for (int64_t i = 0; i < count * 3; i += 3) {
    // The dither draws R, G, B in this order, as the 8-bit method does; memory holds B, G, R.
    float r = dither ? DitheredInput(in[i + 2]) : in[i + 2] / 255.0f;
    float g = dither ? DitheredInput(in[i + 1]) : in[i + 1] / 255.0f;
    float b = dither ? DitheredInput(in[i]) : in[i] / 255.0f;
    ProcessColorTetrahedralSingle(r, g, b);
    out[i] = LimitByte(255.0f * b);
    out[i + 1] = LimitByte(255.0f * g);
    out[i + 2] = LimitByte(255.0f * r);
  }
  CopyMargins(src, dest);
}

void T3DLut::ProcessImage64(const TImage64& src, TImage64& dest, bool useAlpha) const {
  // The caution does not stop the processing.
  if (ColorSpace != lcsProfileRGB) ShowColorSpaceCaution("ProcessImage64", *this, src.Width, src.Height);
  if (!ImagesFit(*this, src, dest, "ProcessImage64", "ProcessImage64")) return;
  // The lookup delivers B, G, R, so o[2] is red. The destination's alpha is not written, with or
  // without useAlpha.
  ForEachLookup16(*this, src.Data, src.Size, [&](int64_t i, const float* o) {
    const TRGBAPixel64 s = src.Data[i];
    const uint16_t r = LimitWord(65535.0f * o[2]), g = LimitWord(65535.0f * o[1]),
                   b = LimitWord(65535.0f * o[0]);
    TRGBAPixel64& d = dest.Data[i];
    if (useAlpha) {
      // 64-bit weights keep the products out of int, where 65535·65535 would overflow. With source
      // 10000, output 20000 and alpha 32768 the sum is 983030000, and div 65535 gives 15000. Alpha
      // 0 returns the source exactly and alpha 65535 the LUT output.
      const uint64_t a = s.A, na = 65535 - a;
      d.R = static_cast<uint16_t>((s.R * na + r * a) / 65535);
      d.G = static_cast<uint16_t>((s.G * na + g * a) / 65535);
      d.B = static_cast<uint16_t>((s.B * na + b * a) / 65535);
    } else {
      d.R = r;
      d.G = g;
      d.B = b;
    }
  });
}

// quiet suppresses only the colour space caution; failed checks are still reported.
void T3DLut::ProcessImage128(const TImage128& src, TImage128& dest, float strength, bool quiet) const {
  if (!quiet && ColorSpace != lcsProfileRGB)
    ShowColorSpaceCaution("ProcessImage128", *this, src.Width, src.Height);
  if (!ImagesFit(*this, src, dest, "ProcessImage128", "ProcessImage128")) return;
  // Strength 0.25 with source 0.4 and LUT output 0.8 gives 0.25·0.8 + 0.75·0.4 = 0.5. The result
  // is not limited to 0..1, and alpha is copied unchanged.
  const float keep = 1 - strength;
  for (int64_t i = 0; i < src.Size; ++i) {
    const TBGRAPixel128 s = src.Data[i];
    float r = s.R, g = s.G, b = s.B;
    ProcessColorTetrahedralSingle(r, g, b);
    dest.Data[i] = TBGRAPixel128{strength * b + keep * s.B, strength * g + keep * s.G,
                                 strength * r + keep * s.R, s.A};
  }
}

void T3DLut::ProcessImage64To32(const TImage64& src, TImage32& dest, bool useAlpha) const {
  if (!ImagesFit(*this, src, dest, "ProcessImage64To32", "ProcessImage64")) return;
  std::vector<float> storage;
  TLutPack pack;
  // The kernel does blending, rounding and alpha itself, so nothing is left to finish. If the LUT
  // cannot be packed, ForEachLookup16 below fails to pack it as well and runs the scalar lookup.
  if (gKernelLevel >= 1 && PackLut(*this, storage, pack)) {
    ProcessRGBA16To8(pack, reinterpret_cast<const uint16_t*>(src.Data), reinterpret_cast<uint32_t*>(dest.Data),
                     src.Size, useAlpha);
    return;
  }
  ForEachLookup16(*this, src.Data, src.Size, [&](int64_t i, const float* o) {
    const TRGBAPixel64 s = src.Data[i];
    const uint32_t r = LimitByte(255.0f * o[2]), g = LimitByte(255.0f * o[1]),
                   b = LimitByte(255.0f * o[0]);
    TBGRAPixel32& d = dest.Data[i];
    if (useAlpha) {
      // The 16-bit source channel weighs in at 8-bit scale.
      const uint64_t a = s.A, na = 255 - a / 256;
      // With source 30000, output 200 and alpha 32768, na is 255 - 128 = 127, and (3810000 +
      // 6553600) div 65535 gives 158. The highest case, source 65535 and output 255 at alpha 255,
      // still gives 255, so the cast cuts nothing off.
      d.R = static_cast<uint8_t>((s.R * na + r * a) / 65535);
      d.G = static_cast<uint8_t>((s.G * na + g * a) / 65535);
      d.B = static_cast<uint8_t>((s.B * na + b * a) / 65535);
    } else {
      d.R = static_cast<uint8_t>(r);
      d.G = static_cast<uint8_t>(g);
      d.B = static_cast<uint8_t>(b);
    }
    // The high byte of the source alpha is stored in both modes.
    d.A = static_cast<uint8_t>(s.A / 256);
  });
}

// Writes the LUT's red output into the destination's alpha and leaves its R, G and B alone, so the
// destination may already hold a finished picture.
void T3DLut::ProcessImage64ToAlpha(const TImage64& src, TImage64& dest) const {
  if (!ImagesFit(*this, src, dest, "ProcessImage64", "ProcessImage64")) return;
  ForEachLookup16(*this, src.Data, src.Size,
                  [&](int64_t i, const float* o) { dest.Data[i].A = LimitWord(65535.0f * o[2]); });
}

void T3DLut::ProcessImageVBPP(const TImageVBPP& src, TImage32& dest, bool dither, bool useAlpha) const {
  // An 8-bit buffer takes precedence when both are present. dither matters only on this path,
  // useAlpha only on the 16-bit one.
  if (src.Image32.Data != nullptr) ProcessImage(src.Image32, dest, dither);
  else ProcessImage64To32(src.Image64, dest, useAlpha);
}

}  // namespace chromlet
