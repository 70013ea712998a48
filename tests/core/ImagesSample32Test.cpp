/*
 * Checks a float sample buffer and its filters on short inputs whose results can be worked out by
 * hand. Set fills a buffer, Values copies it out for comparison as a whole vector, and
 * MessageCapture collects reported errors as text, so a test can demand both the message and the
 * state left behind. Several tests reuse one buffer, so later expectations build on earlier steps.
 */
#include "core/Sample32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

void Set(TSample32& s, std::initializer_list<float> values) {
  s.Alloc(int32_t(values.size()));
  int32_t i = 0;
  for (float v : values) s.Data[i++] = v;
}

std::vector<float> Values(const TSample32& s) { return std::vector<float>(s.Data, s.Data + s.Length); }

TEST(Sample32, GaussianKernel) {
  TSample32 k;
  Init1DGaussianBlurKernel(k, 1);
  ASSERT_EQ(k.Length, 9);
  double sum = 0;
  for (int32_t i = 0; i < 9; ++i) sum += k.Data[i];
  EXPECT_NEAR(sum, 1, 1e-6);
  // Nine taps mirror around index 4: 0 pairs with 8, 3 with 5.
  for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(k.Data[i], k.Data[8 - i]);
  EXPECT_GT(k.Data[0], 0);
  EXPECT_LT(k.Data[0], 0.001f);
  EXPECT_GT(k.Data[4], k.Data[3]);

  MessageCapture capture;
  Init1DGaussianBlurKernel(k, 0);  // no NaN taps: a single tap that leaves an image alone
  EXPECT_EQ(capture.Texts(), (Texts{"Exception in Init1DGaussianBlurKernel"}));
  ASSERT_EQ(k.Length, 1);
  EXPECT_EQ(k.Data[0], 1);
}

TEST(Sample32, PeaksIncludeTheLastValue) {
  TSample32 s;
  Set(s, {-5, 1, 9});
  EXPECT_EQ(s.MaxAbs(), 9);
  EXPECT_EQ(s.MaxValue(), 9);
  Set(s, {-3});
  EXPECT_EQ(s.MaxAbs(), 3);
  // All values are negative, so a maximum search that started from 0 would answer 0 instead of -2.
  Set(s, {-4, -2, -3});
  EXPECT_EQ(s.MaxValue(), -2);
  s.Normalize();
  // Normalize divides by the largest absolute value, 4, so the signs stay: -2 / 4 = -0.5.
  EXPECT_EQ(Values(s), (std::vector<float>{-1, -0.5f, -0.75f}));
}

TEST(Sample32, PositionsAndInterpolation) {
  TSample32 s;
  Set(s, {0, 0.5f, 1});
  EXPECT_FLOAT_EQ(s.FindPosition(0.25f), 0.5f);
  // Above all values the answer is Length, one past the last index.
  EXPECT_EQ(s.FindPosition(2), 3);
  EXPECT_NEAR(s.Interpolate(5), 1, 1e-4);
  EXPECT_FLOAT_EQ(s.Interpolate(-1), 0);
  EXPECT_FLOAT_EQ(s.Interpolate(0.5f), 0.25f);
  Set(s, {7});
  EXPECT_EQ(s.Interpolate(0.5f), 7);  // one value: no neighbour to read
  TSample32 empty;
  EXPECT_EQ(empty.Interpolate(1), 0);
  EXPECT_EQ(empty.MaxAbs(), 0);
  MessageCapture capture;
  empty.Clip();
  EXPECT_EQ(capture.Texts(), (Texts{"TSample32.Clip error: Data=nil"}));
}

TEST(Sample32, CircularMeans) {
  TSample32 s;
  Set(s, {1, 2, 3, 4});
  // Two values from index -1 are 4 and 1, mean 2.5. Below, a count of 0 gives 0, and -13 wraps to
  // index 3.
  EXPECT_FLOAT_EQ(s.MeanCircular(-1, 2), 2.5f);
  EXPECT_FLOAT_EQ(s.MeanCircularUnwrapped(-1, 2), 2);
  EXPECT_FLOAT_EQ(s.MeanCircular(3, 0), 0);
  EXPECT_FLOAT_EQ(s.MeanCircular(-13, 1), 4);  // far before the start: still a valid index
}

TEST(Sample32, Filters) {
  struct Case { const char* name; void (*filter)(TSample32&); std::vector<float> in, out; };
  // The Loop filters wrap, so a value at index 0 also reaches the last place. FilterBoxWindow5
  // repeats the edge value instead: at index 0 it reads the 5 three times, 15 / 5 = 3.
  // FilterMaxWindow3Loop averages a value with its window's maximum: (0 + 4) / 2 = 2.
  const std::vector<Case> cases = {
      {"box3", FilterBoxWindow3Loop, {3, 0, 0, 0}, {1, 1, 0, 1}},
      {"181", FilterWeighted181Loop, {10, 0, 0, 0}, {8, 1, 0, 1}},
      {"max3", FilterMaxWindow3Loop, {0, 4, 0, 0}, {2, 4, 2, 0}},
      {"box5 first", FilterBoxWindow5, {5, 0, 0, 0, 0}, {3, 2, 1, 0, 0}},
      {"box5 last", FilterBoxWindow5, {0, 0, 0, 0, 5}, {0, 0, 1, 2, 3}},
      {"max3 wraps", FilterMaxWindow3Loop, {0, 0, 0, 6}, {3, 0, 3, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSample32 s(int32_t(c.in.size()));
    for (size_t i = 0; i < c.in.size(); ++i) s.Data[i] = c.in[i];
    c.filter(s);
    for (size_t i = 0; i < c.out.size(); ++i) EXPECT_NEAR(s.Data[i], c.out[i], 1e-6) << i;
  }
}

TEST(Sample32, StorageCopyAndResize) {
  TSample32 s;
  Set(s, {1, 2, 3});
  s.Tag = 42;
  ASSERT_TRUE(s.Resize(5));
  EXPECT_EQ(Values(s), (std::vector<float>{1, 2, 3, 0, 0}));
  EXPECT_EQ(s.Tag, 42);
  ASSERT_TRUE(s.Resize(2));
  EXPECT_EQ(Values(s), (std::vector<float>{1, 2}));

  TSample32 longer;
  Set(longer, {9, 8, 7, 6});
  longer.Tag = 5;
  s.CopyFrom(longer);  // the shorter destination grows
  EXPECT_EQ(Values(s), (std::vector<float>{9, 8, 7, 6}));
  EXPECT_EQ(s.Tag, 5);
  // The buffer still has room for four floats, so the copy must go by that room and not by Length.
  s.Length = 2;  // a shorter working length over the same buffer
  const float* buffer = s.Data;
  s.CopyFrom(longer);
  EXPECT_EQ(s.Data, buffer);  // still fits: not reallocated

  float outside[3] = {1, 2, 3};
  TSample32 borrowed;
  borrowed.Data = outside;
  borrowed.Length = 3;
  // Dispose then only drops the pointer; freeing this stack array would be undefined behaviour.
  borrowed.NotOwned = true;
  borrowed.Dispose();
  EXPECT_EQ(borrowed.Data, nullptr);
  EXPECT_EQ(borrowed.Length, 0);
  EXPECT_EQ(outside[2], 3);  // still alive

  EXPECT_FALSE(s.Alloc(0));
  EXPECT_EQ(s.Data, nullptr);

  TSample32 a, b, dst;
  Set(a, {1, 2, 3});
  Set(b, {10, 20});
  Set(dst, {0});
  TSample32::AddSamples(a, b, dst);  // limited to the shortest, destination included
  EXPECT_EQ(Values(dst), (std::vector<float>{11}));
  Set(a, {1, 2, 3});
  a.CumulateExclusive();
  EXPECT_EQ(Values(a), (std::vector<float>{0, 1, 3}));
  // The line taken away runs from 0 to 1 over the length: 0, 0.5, 1.
  a.SubtractDiagonal();
  EXPECT_EQ(Values(a), (std::vector<float>{0, 0.5f, 2}));
  // Half of the peak 2 is taken from each value, and results below 0 become 0.
  a.SubtractPeakPercent(50);
  EXPECT_EQ(Values(a), (std::vector<float>{0, 0, 1}));
  TIIRBand band{};
  IIRBandInit(band);
  EXPECT_EQ(band.A0, 1);
  EXPECT_EQ(band.Flag, 1);
}

}  // namespace
}  // namespace chromlet
