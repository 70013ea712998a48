/*
 * Applies LUTs to 8-bit, 16-bit, 24-bit and float images and checks the pixels that come out,
 * mostly by running the fast kernels against a plain or scalar lookup and comparing exact results.
 * Helpers build a graded LUT and test images, which the tests allocate after Init and release with
 * Dispose. The kernel level, the dither seed and the memory of messages already reported are
 * shared by the whole program. A test therefore sets them right before the call that depends on
 * them, and the kernel tests restore the level through a guard.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;
using testing::MessageCapture;

// A graded LUT with curves, channel crosstalk and values outside 0..1.
void MakeGraded(T3DLut& lut, int nR, int nG, int nB) {
  // Equal axes go through SetSize and unequal ones through SetSize3, so both ways of sizing a LUT
  // reach the kernels. A failed assertion leaves only this helper, not the test that called it.
  if (nR == nG && nG == nB) ASSERT_TRUE(lut.SetSize(nR));
  else ASSERT_TRUE(lut.SetSize3(nR, nG, nB));
  int64_t i = 0;
  for (int b = 0; b < nB; ++b)
    for (int g = 0; g < nG; ++g)
      for (int r = 0; r < nR; ++r, ++i) {
        // Node positions are scaled to 0..1 by the last index, so an axis needs at least 2 nodes.
        const float R = float(r) / (nR - 1), G = float(g) / (nG - 1), B = float(b) / (nB - 1);
        // Red runs from -0.03 at black to 1.1 - 0.03 + 0.05 = 1.12 at white, so the kernels must
        // limit results at both ends when they write bytes.
        lut.PlaneR[i] = std::pow(R, 0.8f) * 1.1f - 0.03f + 0.05f * B;
        lut.PlaneG[i] = 0.9f * G + 0.07f * R * B;
        // Blue falls to 0 - 0.1 + 0.02 = -0.08 where green is full and blue is 0.
        lut.PlaneB[i] = std::pow(B, 1.3f) - 0.1f * G + 0.02f;
      }
}

void FillRandom(TImage32& img, int w, int h, uint32_t seed, bool randomAlpha) {
  img.Init();
  ASSERT_TRUE(img.Alloc(w, h));
  std::mt19937 rng(seed);
  // One random word supplies the four bytes of a pixel. The word is drawn whether or not alpha is
  // used, so equal seeds give equal colours in both modes.
  for (int i = 0; i < img.Size; ++i) {
    const uint32_t v = rng();
    img.Data[i] = TBGRAPixel32{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                               randomAlpha ? uint8_t(v >> 24) : uint8_t(255)};
  }
  // Random bytes may miss the special cases, so the first three pixels are set to fully
  // transparent, opaque and half-covered. The image must have at least three pixels.
  if (randomAlpha) {
    img.Data[0].A = 0;
    img.Data[1].A = 255;
    img.Data[2].A = 128;
  }
}

// Smooth gradients with flat areas and repeated values, as in photographs.
void FillPhotoLike(TImage32& img, int w, int h) {
  img.Init();
  ASSERT_TRUE(img.Alloc(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = float(x) / w, v = float(y) / h;
      // The sine is moved into 0..1, and the other channels stay below 256 as well, so the
      // conversions to a byte do not leave its range.
      const float sky = 0.5f + 0.5f * std::sin(6 * u + 2 * v);
      img.Data[y * w + x] = TBGRAPixel32{uint8_t(255 * sky), uint8_t(200 * v + 40 * u),
                                         uint8_t(x < w / 3 ? 255 : 250 * u * v), 255};
    }
}

// Remembers the kernel level on construction and puts it back on destruction, also when an
// assertion ends the test early. Otherwise later tests would run at whatever level was set last.
struct KernelGuard {
  int saved = lutdetail::KernelLevel();
  ~KernelGuard() { lutdetail::SetKernelLevel(saved); }
};

// Every kernel level the processor has must give the bytes of the plain per-pixel lookup.
void ExpectKernelsGiveReferenceBytes(const T3DLut& lut, const TImage32& src) {
  TImage32 expected, got;
  expected.Init();
  got.Init();
  ASSERT_TRUE(expected.Alloc(src.Width, src.Height));
  ASSERT_TRUE(got.Alloc(src.Width, src.Height));
  // The reference result is computed once and serves all levels.
  lutdetail::ProcessImageReference(lut, src, expected);
  for (int level : {1, 2, 3}) {
    // A level the processor lacks does not take effect, which shows when the level is read back.
    // It is skipped, since the comparison would only test some other level again.
    if (lutdetail::SetKernelLevel(level), lutdetail::KernelLevel() != level) continue;
    SCOPED_TRACE(::testing::Message() << "level " << level);
    // Dithering stays off because it adds random numbers, which would hide or imitate a difference
    // between kernels.
    lut.ProcessImage(src, got, false);
    EXPECT_EQ(0, std::memcmp(expected.Data, got.Data, size_t(src.Size) * 4));
  }
  expected.Dispose();
  got.Dispose();
}

TEST(T3DLutApply, KernelsGiveTheReferenceBytes) {
  KernelGuard guard;
  struct Shape {
    int nR, nG, nB;
  };
  // The sizes include a LUT of a single cell, one with unequal axes and a large one. An index
  // calculation that assumes equal steps for all axes fails on 37 × 5 × 5.
  for (const Shape& s : {Shape{33, 33, 33}, Shape{2, 2, 2}, Shape{17, 17, 17}, Shape{37, 5, 5}, Shape{65, 65, 65}}) {
    T3DLut lut;
    MakeGraded(lut, s.nR, s.nG, s.nB);
    // Kind 0 is random and opaque, kind 1 random with mixed alpha, kind 2 smooth with flat areas.
    // The widths 131 and 203 are odd, so rows do not divide evenly into blocks of pixels and the
    // leftover pixels are tested too.
    for (int kind = 0; kind < 3; ++kind) {
      TImage32 src;
      if (kind == 2) FillPhotoLike(src, 203, 37);
      else FillRandom(src, 131, 29, 7u + kind, kind == 1);
      SCOPED_TRACE(::testing::Message() << s.nR << "x" << s.nG << "x" << s.nB << " image " << kind);
      ExpectKernelsGiveReferenceBytes(lut, src);
      src.Dispose();
    }
  }
}

TEST(T3DLutApply, SixteenBitKernelsGiveTheScalarResults) {
  KernelGuard guard;
  T3DLut lut;
  MakeGraded(lut, 33, 33, 33);
  TImage64 src;
  src.Init();
  ASSERT_TRUE(src.Alloc(97, 13));
  std::mt19937 rng(8);
  for (int i = 0; i < src.Size; ++i)
    src.Data[i] = TRGBAPixel64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
  // Runs the three 16-bit methods at one level and returns the raw results, so that levels can be
  // compared as plain vectors.
  auto run = [&](int level, std::vector<uint8_t>& to32, std::vector<uint16_t>& to64) {
    lutdetail::SetKernelLevel(level);
    TImage32 d32;
    TImage64 d64;
    d32.Init();
    d64.Init();
    ASSERT_TRUE(d32.Alloc(97, 13));
    ASSERT_TRUE(d64.Alloc(97, 13));
    lut.ProcessImage64To32(src, d32, true);
    lut.ProcessImage64(src, d64, true);
    // Writes into the image that ProcessImage64 has just filled, so one comparison covers the
    // colours from the first call and the alpha from the second.
    lut.ProcessImage64ToAlpha(src, d64);
    to32.assign(reinterpret_cast<uint8_t*>(d32.Data), reinterpret_cast<uint8_t*>(d32.Data) + d32.Size * 4);
    to64.assign(reinterpret_cast<uint16_t*>(d64.Data), reinterpret_cast<uint16_t*>(d64.Data) + d64.Size * 4);
    d32.Dispose();
    d64.Dispose();
  };
  std::vector<uint8_t> ref32, got32;
  std::vector<uint16_t> ref64, got64;
  // Level 0 is the scalar lookup and provides the values the other levels have to match.
  run(0, ref32, ref64);
  // No level is skipped here: if a requested one is not available, whatever runs in its place must
  // still give the scalar result.
  for (int level : {1, 2, 3}) {
    run(level, got32, got64);
    EXPECT_EQ(got32, ref32) << level;
    EXPECT_EQ(got64, ref64) << level;
  }
  src.Dispose();
}

// The 16-to-8-bit kernel: opaque blocks take the whole-block path, a block with one translucent
// pixel the per-pixel blend; without useAlpha every block is whole and the alpha byte is the
// word's. Non-finite nodes must come out as the scalar lookup gives them.
TEST(T3DLutApply, SixteenToEightBitKernelsGiveTheScalarBytes) {
  KernelGuard guard;
  T3DLut lut;
  MakeGraded(lut, 17, 17, 17);
  // The LUT has 17 × 17 × 17 = 4913 nodes, so these three indices are valid and lie in different
  // parts of the grid.
  lut.PlaneR[100] = std::nanf("");
  lut.PlaneG[2000] = INFINITY;
  lut.PlaneB[3000] = -INFINITY;
  TImage64 src;
  src.Init();
  ASSERT_TRUE(src.Alloc(131, 7));
  std::mt19937 rng(12);
  for (int kind = 0; kind < 3; ++kind) {
    for (int i = 0; i < src.Size; ++i) {
      const auto word = [&] { return static_cast<uint16_t>(rng()); };
      // 0: opaque; 1: opaque but one pixel in 40; 2: any alpha, the ends included.
      uint16_t a = 65535;
      // 65280 is 255 × 256: its high byte is full but the word is not. A check for opaque pixels
      // that looked at the high byte alone would send this pixel down the wrong path.
      if (kind == 1 && i % 40 == 7) a = 65280;
      if (kind == 2) a = i % 5 == 0 ? 0 : i % 5 == 1 ? 65535 : word();
      // The braces evaluate from left to right, so the random sequence is the same on every run.
      // Every ninth blue is full, which puts the lookup on the upper edge of the last cell.
      src.Data[i] = TRGBAPixel64{word(), word(), i % 9 == 0 ? uint16_t(65535) : word(), a};
    }
    for (const bool useAlpha : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "image " << kind << " useAlpha " << useAlpha);
      // Uses EXPECT for the allocation, because ASSERT returns without a value and this lambda
      // returns the bytes.
      auto run = [&](int level) {
        lutdetail::SetKernelLevel(level);
        TImage32 d;
        d.Init();
        EXPECT_TRUE(d.Alloc(src.Width, src.Height));
        lut.ProcessImage64To32(src, d, useAlpha);
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(d.Data), reinterpret_cast<uint8_t*>(d.Data) + d.Size * 4);
        d.Dispose();
        return bytes;
      };
      const std::vector<uint8_t> expected = run(0);
      for (int level : {1, 2, 3}) {
        // run sets the level itself. It is set here first only to learn whether the processor has
        // it.
        if (lutdetail::SetKernelLevel(level), lutdetail::KernelLevel() != level) continue;
        EXPECT_EQ(run(level), expected) << "level " << level;
      }
    }
  }
  src.Dispose();
}

TEST(T3DLutApply, KernelsAgreeOnNonFiniteNodes) {
  KernelGuard guard;
  T3DLut lut;
  MakeGraded(lut, 9, 9, 9);
  lut.PlaneR[100] = std::nanf("");
  lut.PlaneG[200] = INFINITY;
  lut.PlaneB[300] = -INFINITY;
  // Finite, but far beyond the range of an integer, so the value has to be limited before it is
  // converted. Converted first, it could give different bytes in different kernels.
  lut.PlaneR[400] = 1e30f;
  TImage32 src;
  // 257 × 64 = 16448 random pixels over 8 × 8 × 8 = 512 cells are about 32 per cell, so the few
  // special nodes are certain to be used in practice.
  FillRandom(src, 257, 64, 3, true);
  ExpectKernelsGiveReferenceBytes(lut, src);
  src.Dispose();
}

TEST(T3DLutApply, EightBitAlphaIdentityAndInPlace) {
  T3DLut identity;
  MakeIdentity(identity, 33);
  TImage32 img, copy;
  FillRandom(img, 64, 16, 11, true);
  copy.Init();
  copy.Copy(img, true);
  // The margins belong to the image record, not to the pixels. Processing a record onto itself
  // must not reset them.
  img.MarginLeft = 3;
  img.MarginBottom = 4;
  identity.ProcessImage(img, img, false);  // same record as source and destination
  // The colours must return unchanged at any alpha, since blending a pixel with an identical
  // result gives the pixel again.
  EXPECT_EQ(0, std::memcmp(img.Data, copy.Data, size_t(img.Size) * 4));
  EXPECT_EQ(img.MarginLeft, 3);

  T3DLut black;
  ASSERT_TRUE(black.SetSize(2));  // every node 0
  for (int x : {0, 1, 100, 255}) {
    img.Data[0] = TBGRAPixel32{uint8_t(x), uint8_t(x), uint8_t(x), 128};
    TImage32 one;
    // The view shares the first row's pixels, so the results appear in img. It owns no memory and
    // is therefore not disposed.
    one.ViewRows(img, 0, 1);
    black.ProcessImage(one, one, false);
    // With alpha 128 the source keeps 127/255 of its value and the black LUT adds nothing. For x =
    // 100 that is 49.8, rounded to 50, and for x = 1 it is 0.498, rounded to 0.
    EXPECT_EQ(img.Data[0].R, uint8_t(std::nearbyint(127.0f * x / 255))) << x;
    EXPECT_EQ(img.Data[0].A, 128);
  }
  img.Dispose();
  copy.Dispose();
}

TEST(T3DLutApply, DitherNeverLowersAndSparesFullBytes) {
  T3DLut identity;
  MakeIdentity(identity, 17);
  TImage32 src, dest;
  FillRandom(src, 128, 32, 5, false);
  for (int i = 0; i < 64; ++i) src.Data[i].G = 255;
  dest.Init();
  ASSERT_TRUE(dest.Alloc(src.Width, src.Height));
  // A fixed seed makes the dither repeatable, so the count of raised channels does not vary
  // between runs.
  lutdetail::SetDitherSeed(12345);
  identity.ProcessImage(src, dest, true);
  int raised = 0;
  for (int i = 0; i < src.Size; ++i) {
    for (auto [s, d] : {std::pair{src.Data[i].R, dest.Data[i].R}, {src.Data[i].G, dest.Data[i].G},
                        {src.Data[i].B, dest.Data[i].B}}) {
      // Dither may lift a channel by one level and no more. A full byte has no room above it,
      // which the 64 green values set to 255 check further down.
      ASSERT_TRUE(d == s || d == s + 1) << i;
      raised += d != s;
    }
  }
  // The image has 4096 pixels with 12288 channels. About 6000 should rise, so the limit of 2048
  // leaves plenty of room for chance.
  EXPECT_GT(raised, src.Size / 2);  // about half of the channels gain a level
  for (int i = 0; i < 64; ++i) EXPECT_EQ(dest.Data[i].G, 255);
  src.Dispose();
  dest.Dispose();
}

// The dither draws one number per channel below 255, for R, then G, then B, in the 8-bit and
// the 24-bit method alike. Through an identity a byte x comes out as round(x + u): one level up
// exactly when its number u is above one half.
TEST(T3DLutApply, DitherDrawsRedGreenBlueInOrder) {
  T3DLut identity;
  MakeIdentity(identity, 17);
  constexpr int kPixels = 256;
  std::vector<uint8_t> row(kPixels * 3);
  TImage32 src, dest;
  src.Init();
  dest.Init();
  ASSERT_TRUE(src.Alloc(kPixels, 1));
  ASSERT_TRUE(dest.Alloc(kPixels, 1));
  for (int i = 0; i < kPixels; ++i) {
    const uint8_t g = i % 4 == 1 ? 255 : 100;  // a full byte draws no number
    src.Data[i] = TBGRAPixel32{60, g, 140, 255};
    // The same pixel in the 24-bit layout, where blue comes first and red last.
    row[3 * i] = 60;
    row[3 * i + 1] = g;
    row[3 * i + 2] = 140;
  }
  // The numbers, from the generator's definition: seed := seed × 134775813 + 1, u := seed / 2³².
  uint32_t seed = 777;
  std::vector<std::array<double, 3>> u(kPixels);
  for (int i = 0; i < kPixels; ++i)
    for (int c = 0; c < 3; ++c) {
      // A skipped channel is marked with -1 and does not advance the seed. If it drew a number,
      // all channels after it would be shifted by one.
      if (c == 1 && i % 4 == 1) {
        u[i][c] = -1;
        continue;
      }
      // The unsigned 32-bit product wraps at 2³², which is part of the generator's definition, so
      // a wider type would give other numbers.
      seed = seed * 134775813u + 1u;
      u[i][c] = seed / 4294967296.0;
    }
  // Takes a function that returns channel c of pixel i, with 0 for red, 1 for green and 2 for
  // blue, so both pixel layouts go through the same check.
  auto expectOrder = [&](auto channel) {
    int decided = 0;
    for (int i = 0; i < kPixels; ++i)
      for (int c = 0; c < 3; ++c) {
        const int in = c == 0 ? 140 : c == 1 ? (i % 4 == 1 ? 255 : 100) : 60;
        if (u[i][c] < 0) {
          EXPECT_EQ(channel(i, c), 255) << i;
        } else if (std::fabs(u[i][c] - 0.5) > 1e-3) {
          // Numbers within 0.001 of one half are left out, because a small rounding error in the
          // lookup could tip them either way.
          ASSERT_EQ(channel(i, c), in + (u[i][c] > 0.5 ? 1 : 0)) << "pixel " << i << " channel " << c;
          ++decided;
        }
      }
    // There are 768 channels, less the 64 full greens, so 704 are drawn. More than 512 of them
    // must have been decided, or the test would prove little.
    EXPECT_GT(decided, kPixels * 2);
  };
  lutdetail::SetDitherSeed(777);
  identity.ProcessImage(src, dest, true);
  expectOrder([&](int i, int c) { return c == 0 ? dest.Data[i].R : c == 1 ? dest.Data[i].G : dest.Data[i].B; });

  std::vector<uint8_t> out(kPixels * 3);
  TImage32 in24, out24;
  // The record is filled in by hand over memory that belongs to the vectors, so it must not be
  // disposed. Data serves only as a byte address here, as the pixels are 3 bytes wide.
  in24.Width = out24.Width = kPixels;
  in24.Height = out24.Height = 1;
  in24.Size = out24.Size = kPixels;
  in24.Data = reinterpret_cast<TBGRAPixel32*>(row.data());
  out24.Data = reinterpret_cast<TBGRAPixel32*>(out.data());
  // The first method has used up numbers, so the seed is set again to give the second one the same
  // sequence.
  lutdetail::SetDitherSeed(777);
  identity.ProcessImage24(in24, out24, true);
  // Channel c lies at byte 2 - c of the pixel: red at 2, green at 1, blue at 0.
  expectOrder([&](int i, int c) { return out[3 * i + 2 - c]; });
  src.Dispose();
  dest.Dispose();
}

TEST(T3DLutApply, NotInitializedIsReportedOnceAcrossStripWorkers) {
  MessageCapture capture;
  // An earlier test may already have reported this message, and then it would not appear here at
  // all.
  lutdetail::ResetReportedOnce();
  T3DLut empty;
  TImage32 img;
  FillRandom(img, 64, 64, 1, false);
  // Eight threads each process their own eight rows five times, which makes 40 failing calls at
  // about the same time, and only a single message may result.
  std::vector<std::thread> workers;
  for (int k = 0; k < 8; ++k)
    workers.emplace_back([&, k] {
      TImage32 strip;
      strip.ViewRows(img, k * 8, 8);
      for (int frame = 0; frame < 5; ++frame) empty.ProcessImage(strip, strip, false);
    });
  // The messages may be read only after all workers have ended.
  for (auto& w : workers) w.join();
  // From a worker thread the text travels through the pending buffer (after a line break).
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_TRUE(capture.Contains("T3DLUT.ProcessImage: LUT not initialized! Processing canceled!"));
  capture.Clear();
  T3DLut lut;
  MakeIdentity(lut, 5);
  TImage32 none;
  none.Init();
  // A different text from the one above, so it is still reported. The repeated call adds nothing.
  lut.ProcessImage(img, none, false);
  lut.ProcessImage(img, none, false);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{
                                 "T3DLUT.ProcessImage: Image not initialized! LUT Processing canceled!"});
  // Clears the memory again, so that tests which run later get their messages.
  lutdetail::ResetReportedOnce();
  img.Dispose();
}

// The 8-bit methods take the destination's size; a smaller source is refused, not overread.
TEST(T3DLutApply, SmallerSourceIsRefused) {
  T3DLut lut;
  MakeIdentity(lut, 5);
  TImage32 small, big;
  FillRandom(small, 4, 4, 2, false);
  FillRandom(big, 8, 8, 3, false);
  // Pixel 63 is the last of the 8 × 8 image. It lies beyond the 16 pixels of the small source and
  // would be written only if the method read past them.
  const TBGRAPixel32 before = big.Data[63];
  MessageCapture capture;
  lut.ProcessImage(small, big, false);
  ASSERT_EQ(capture.Texts().size(), 1u);
  // Only the start of the text is compared, since the pointer value after it differs from run to
  // run.
  EXPECT_TRUE(capture.Texts()[0].starts_with("Exception in T3DLut.ProcessImage, x=0, y=0 width=8 LutSize=5 SrcImg.Data="));
  EXPECT_EQ(big.Data[63].R, before.R);
  small.Dispose();
  big.Dispose();
}

TEST(T3DLutApply, SixteenBitAndFloat) {
  KernelGuard guard;
  T3DLut identity;
  MakeIdentity(identity, 33);
  TImage64 src, dest;
  src.Init();
  dest.Init();
  ASSERT_TRUE(src.Alloc(3, 1));
  ASSERT_TRUE(dest.Alloc(3, 1));
  src.Data[0] = {65535, 65535, 0, 65535};
  src.Data[1] = {1000, 40000, 65535, 65535};
  src.Data[2] = {12345, 0, 777, 0};
  // The destination is reused at all four levels, with the scalar lookup first. A level that is
  // not available is not skipped, as the expected values hold for whichever code runs.
  for (int level : {0, 1, 2, 3}) {
    lutdetail::SetKernelLevel(level);
    identity.ProcessImage64(src, dest, true);
    EXPECT_EQ(dest.Data[0].R, 65535);
    EXPECT_EQ(dest.Data[1].G, 40000);
    EXPECT_EQ(dest.Data[2].R, 12345);  // alpha 0 keeps the source

    TImage32 out;
    out.Init();
    ASSERT_TRUE(out.Alloc(3, 1));
    identity.ProcessImage64To32(src, out, false);
    EXPECT_EQ(out.Data[0].R, 255);
    EXPECT_EQ(out.Data[0].A, 255);
    // 40000 / 65535 × 255 = 155.64, so a looked-up colour is rounded to 156.
    EXPECT_EQ(out.Data[1].G, uint8_t(std::nearbyint(40000 / 65535.0 * 255)));
    identity.ProcessImage64To32(src, out, true);
    // The untouched source is scaled with integer division, which cuts off: 12345 × 255 / 65535 =
    // 48.04 becomes 48.
    EXPECT_EQ(out.Data[2].R, 12345 * 255 / 65535);  // alpha 0: the source at 8-bit scale
    out.Dispose();

    identity.ProcessImage64ToAlpha(src, dest);
    // The method writes its result into alpha: for this pixel the 1000 that the identity gives for
    // red.
    EXPECT_EQ(dest.Data[1].A, 1000);
  }

  TImage128 f, g;
  f.Init();
  g.Init();
  f.Alloc(2, 1);
  g.Alloc(2, 1);
  f.Data[0] = {1.5f, -0.25f, 0.5f, 0.3f};
  f.Data[1] = {0.2f, 0.4f, 0.6f, 1.0f};
  // At strength 0 the source is returned as it is, even where it lies outside 0..1. At strength 1,
  // below, the same values come out limited to 1 and 0, since they have passed through the LUT.
  identity.ProcessImage128(f, g, 0.0f, false);
  EXPECT_EQ(g.Data[0].B, 1.5f);
  EXPECT_EQ(g.Data[0].G, -0.25f);
  identity.ProcessImage128(f, g, 1.0f, false);
  EXPECT_EQ(g.Data[0].B, 1.0f);
  EXPECT_EQ(g.Data[0].G, 0.0f);
  EXPECT_EQ(g.Data[0].A, 0.3f);

  MessageCapture capture;
  identity.ColorSpace = lcsLinearRGB;
  // A linear LUT leads to a caution in the message list, unlike the size errors that follow.
  identity.ProcessImage64(src, dest, false);
  TImage64 other;
  other.Init();
  ASSERT_TRUE(other.Alloc(2, 1));
  // Set back so that the next call reports only the size mismatch and the caution does not appear
  // twice.
  identity.ColorSpace = lcsProfileRGB;
  identity.ProcessImage64(src, other, false);
  // Equal sizes, so this call must add no message. The exact list below would show one.
  identity.ProcessImage128(f, g, 1.0f, true);
  TImage128 wrong;
  wrong.Init();
  wrong.Alloc(1, 1);
  identity.ProcessImage128(f, wrong, 1.0f, true);
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{
                "T3DLut.ProcessImage64 caution: LUT Colorspace = LinearRGB Name:  SrcWidth=3 SrcHeight=1",
                "Error T3DLut.ProcessImage64 - different image sizes!",
                "Error T3DLut.ProcessImage128 - different image sizes!"}));
  src.Dispose();
  dest.Dispose();
  other.Dispose();
  f.Dispose();
  g.Dispose();
  wrong.Dispose();
}

TEST(T3DLutApply, VBPPAnd24BitRows) {
  T3DLut lut;
  MakeGraded(lut, 17, 17, 17);
  TImageVBPP vbpp;
  vbpp.Realloc(16, 4, false);
  TImage32 rnd;
  FillRandom(rnd, 16, 4, 9, false);
  // Copies the 256 bytes in one go, which relies on the rows of both images following each other
  // without gaps.
  std::memcpy(vbpp.Image32.Data, rnd.Data, 16 * 4 * 4);
  TImage32 a, b;
  a.Init();
  b.Init();
  ASSERT_TRUE(a.Alloc(16, 4));
  ASSERT_TRUE(b.Alloc(16, 4));
  // The variable-depth image holds the same pixels as rnd, so its result must match the reference
  // lookup on rnd byte for byte.
  lut.ProcessImageVBPP(vbpp, a, false, true);
  lutdetail::ProcessImageReference(lut, rnd, b);
  EXPECT_EQ(0, std::memcmp(a.Data, b.Data, 16 * 4 * 4));

  // 24-bit row: the header describes 3 bytes per pixel.
  std::vector<uint8_t> row(16 * 3), out(16 * 3);
  for (int i = 0; i < 16; ++i) {
    row[3 * i] = rnd.Data[i].B;
    row[3 * i + 1] = rnd.Data[i].G;
    row[3 * i + 2] = rnd.Data[i].R;
  }
  TImage32 in24, out24;
  // Width and Size count pixels, not bytes, so they stay 16 although the row takes 48 bytes.
  in24.Width = out24.Width = 16;
  in24.Height = out24.Height = 1;
  in24.Size = out24.Size = 16;
  in24.Data = reinterpret_cast<TBGRAPixel32*>(row.data());
  out24.Data = reinterpret_cast<TBGRAPixel32*>(out.data());
  lut.ProcessImage24(in24, out24, false);
  for (int i = 0; i < 16; ++i) {
    // The 24-bit row was built from the first 16 pixels of rnd, which are its first row, so it can
    // be checked against the same positions in b.
    EXPECT_EQ(out[3 * i], b.Data[i].B);
    EXPECT_EQ(out[3 * i + 2], b.Data[i].R);
  }
  a.Dispose();
  b.Dispose();
  rnd.Dispose();
}

}  // namespace
}  // namespace chromlet
