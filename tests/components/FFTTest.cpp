// The developer views' FFT read against numpy and scipy (random 1024 blocks, the
// Blackman-Harris window), its sizes and spectrum axis, and the image spectrum of stripes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "components/FFT.h"
#include "components/FFT_internal.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// Runs a Python script over the input file and reads the numbers it prints.
std::vector<double> Python(const std::string& script, const std::vector<float>& input) {
  // Names of this process and call: ctest runs the tests of this file side by side.
  static int calls = 0;
  const std::string stem = ::testing::TempDir() + "/fft_" + std::to_string(getpid()) + "_" + std::to_string(++calls);
  const std::string in = stem + "_input.txt", py = stem + "_reference.py";
  {
    std::ofstream f(in);
    f.precision(9);
    for (float v : input) f << v << '\n';
  }
  {
    std::ofstream f(py);
    f << "import sys, numpy\nx = numpy.loadtxt(sys.argv[1])\n" << script;
  }
  std::vector<double> out;
  if (FILE* p = popen(("/usr/bin/python3 " + py + " " + in + " 2>&1").c_str(), "r")) {
    double v;
    while (std::fscanf(p, "%lf", &v) == 1) out.push_back(v);
    pclose(p);
  }
  std::remove(in.c_str());
  std::remove(py.c_str());
  return out;
}

TEST(FFT, MatchesNumpyOnRandomBlocks) {
  std::mt19937 random(31);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  TFFTClass fft;
  ASSERT_TRUE(fft.Allocated());
  fft.SetSize(1024);
  ASSERT_EQ(fft.Size(), 1024);
  for (int block = 0; block < 4; ++block) {
    SCOPED_TRACE(block);
    std::vector<float> x(1024);
    for (float& v : x) v = value(random) * (block + 1) + (block == 3 ? 5.0f : 0.0f);
    // Our twiddles turn by e^(+2πi/span): the conjugate of numpy's forward transform.
    const std::vector<double> ref =
        Python("y = numpy.conj(numpy.fft.fft(x))\nfor v in y: print(v.real, v.imag)\n", x);
    ASSERT_EQ(ref.size(), 2048u) << "needs /usr/bin/python3 with numpy";
    fft.SetInput(x.data(), 1024);
    fft.Perform_FFT();
    double peak = 0;
    for (size_t k = 0; k < 1024; ++k) peak = std::max(peak, std::hypot(ref[2 * k], ref[2 * k + 1]));
    double worst = 0;
    for (size_t k = 0; k < 1024; ++k) {
      worst = std::max(worst, std::fabs(fft.RealOutput()[k] - ref[2 * k]));
      worst = std::max(worst, std::fabs(fft.ImagOutput()[k] - ref[2 * k + 1]));
    }
    EXPECT_LT(worst, 1e-4 * peak);
  }
}

TEST(FFT, WindowIsScipysBlackmanHarris) {
  TFFTClass fft;
  fft.SetSize(1024);
  const std::vector<float> ones(1024, 1.0f);
  fft.SetInput(ones.data(), 1024);
  fft.ApplyWindow();
  const std::vector<double> ref =
      Python("import scipy.signal\nfor v in scipy.signal.windows.blackmanharris(1024): print(repr(v))\n", {0.0f});
  ASSERT_EQ(ref.size(), 1024u) << "needs /usr/bin/python3 with scipy";
  for (size_t i = 0; i < 1024; ++i) EXPECT_NEAR(fft.RealInput()[i], ref[i], 1e-6) << i;
}

TEST(FFT, SizesAndTheSpectrumAxis) {
  TFFTClass fft;
  for (auto [in, out] : {std::pair{1000, 512}, {200000, 131072}, {1024, 1024}, {1, 1}, {0, 1}, {-5, 1}}) {
    fft.SetSize(in);
    EXPECT_EQ(fft.Size(), out) << in;
  }
  // A cosine at FFT bin 64 of 1024 (rate 1024: 64 Hz) lands in the output bin whose band holds 64 Hz.
  fft.SetSize(1024);
  std::vector<float> x(1024);
  for (int i = 0; i < 1024; ++i) x[size_t(i)] = float(std::cos(2 * M_PI * 64 * i / 1024));
  fft.SetInput(x.data(), 1024);
  fft.Perform_FFT();
  TSample32 spectrum(64);
  fft.GetSpectrum(spectrum, 4.0f, 0, 1024.0f, 512.0f);
  // Bins span 4 × 2^(7i/64) Hz: 64 Hz is i = 64 × 4 / 7 = 36.57, so bins 36 and 37 meet it.
  int best = 0;
  for (int i = 0; i < 64; ++i)
    if (spectrum[i] > spectrum[best]) best = i;
  EXPECT_TRUE(best == 36 || best == 37) << best;
  // The peak bin's magnitude is 512: mean / 512 over its bins is at most 1.
  EXPECT_LE(spectrum[best], 1.0f);
  // Up to the rate itself the last bin's end reaches N: it stays 0, the ones before do not.
  for (int i = 0; i < 64; ++i) spectrum[i] = 9.0f;
  fft.GetSpectrum(spectrum, 4.0f, 0, 1024.0f, 1024.0f);
  EXPECT_EQ(spectrum[63], 0.0f);
  EXPECT_LT(spectrum[62], 1e-6f);
}

TEST(FFT, AFailedAllocationReportsAndDoesNothing) {
  MessageCapture messages;
  fftdetail::FailNextAllocation = true;
  TFFTClass fft;
  EXPECT_FALSE(fft.Allocated());
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error: Not enough memory for TFFTClass.Alloc!"});
  fft.SetSize(512);
  fft.SetInput(nullptr, 0);
  fft.ApplyWindow();
  fft.Perform_FFT();
  TSample32 out(8);
  out.Clear();
  out[3] = 7;
  fft.GetSpectrum(out, 10, 0, 1000, 500);
  EXPECT_EQ(out[3], 0.0f);
  // The image spectrum under the same failure gives zeros, no crash.
  TImage64 image;
  image.Init();
  ASSERT_TRUE(image.Alloc(1100, 8));
  fftdetail::FailNextAllocation = true;
  TSample32 spectrum(32);
  CalcImage32FFT(image, spectrum, 16);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(spectrum[i], 0.0f);
  image.Dispose();
}

// A w × h image of vertical stripes (green alternating over period columns).
void Stripes(TImage64& image, int32_t w, int32_t h, int32_t period) {
  image.Init();
  ASSERT_TRUE(image.Alloc(w, h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t g = (x % period) < period / 2 ? 60000 : 5000;
      image.Data[size_t(y) * size_t(w) + size_t(x)] = {g, g, g, 65535};
    }
}

TEST(CalcImage32FFT, StripesOfPeriodFourPeakAtAQuarterOfTheRate) {
  TImage64 image;
  Stripes(image, 1100, 16, 4);
  TSample32 spectrum(512);
  CalcImage32FFT(image, spectrum, 256);
  // R = 16 × 1100; bins run from R / 512 to R / 2 over 8 octaves: R / 4 is 7/8 of the way.
  int best = 0;
  for (int i = 0; i < 512; ++i)
    if (spectrum[i] > spectrum[best]) best = i;
  EXPECT_FLOAT_EQ(spectrum[best], 1.0f);
  const double rate = 16.0 * 1100, lowest = rate / 2 / 256;
  const double peak = lowest * std::exp2(8.0 * best / 512);
  EXPECT_NEAR(rate / peak, 4.0, 0.05) << "read in the dialog as a period of 4.0";
  image.Dispose();
}

TEST(CalcImage32FFT, NarrowRowsAddNothing) {
  TImage64 image;
  Stripes(image, 1025, 8, 4);
  TSample32 spectrum(64);
  // 1025 pixels give 1024 samples (one short of the right edge): one block per row.
  CalcImage32FFT(image, spectrum, 16);
  EXPECT_GT(spectrum.MaxValue(), 0.0f);
  image.MarginLeft = 1;  // 1024 between the margins: nothing
  CalcImage32FFT(image, spectrum, 16);
  EXPECT_EQ(spectrum.MaxValue(), 0.0f);
  image.MarginLeft = 5000;  // margins beyond the image
  image.MarginBottom = -7;
  CalcImage32FFT(image, spectrum, 16);
  EXPECT_EQ(spectrum.MaxValue(), 0.0f);
  CalcImage32FFT(image, spectrum, 0);
  EXPECT_EQ(spectrum.MaxValue(), 0.0f);
  image.Dispose();
  TImage64 empty;
  empty.Init();
  CalcImage32FFT(empty, spectrum, 16);
  EXPECT_EQ(spectrum.MaxValue(), 0.0f);
}

}  // namespace
}  // namespace chromlet
