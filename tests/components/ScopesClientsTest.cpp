// The scopes read against real programs: ffmpeg 5.1's waveform, parade and vectorscope light
// the cells ours light, and numpy's bincount gives our histogram counts. Fixtures go out as raw
// RGBA bytes (`-f rawvideo -pix_fmt rgba`).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components/Histograms.h"
#include "components/Histograms_internal.h"
#include "tests/components/ScopesTestSupport.h"
#include "tests/support/FolderTest.h"

namespace chromlet {
namespace {

using testing::Bgra;
using testing::TImage32Owner;

// Writes an image as a raw file into the test folder, runs an outside program over it and reads
// back what it made, so both sides work from the same pixels.
class ScopesClients : public testing::FolderTest {
 protected:
  // The channels are written one by one because the pixels hold them in another order than the
  // rgba that the readers expect.
  void WriteRgba(const TImage32& image, const std::string& name) {
    std::string bytes;
    for (int32_t i = 0; i < image.Size; ++i) {
      const TBGRAPixel32 p = image.Data[i];
      bytes += char(p.R);
      bytes += char(p.G);
      bytes += char(p.B);
      bytes += char(p.A);
    }
    Write(name, bytes);
  }
  // Runs ffmpeg over the raw fixture with the filter and returns its raw output in that format.
  std::string Ffmpeg(const std::string& raw, int w, int h, const std::string& filter, const std::string& format) {
    const std::string out = Path("out.raw");
    // An output left by an earlier call would otherwise be read as the result of this one.
    std::remove(out.c_str());
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(w) +
                            "x" + std::to_string(h) + " -i '" + Path(raw) + "' -vf '" + filter +
                            "' -frames:v 1 -f rawvideo -pix_fmt " + format + " '" + out + "'";
    // A failed run gives an empty string, which the callers' size check then turns into a test
    // failure before any byte is indexed.
    if (std::system(cmd.c_str()) != 0) return {};
    return Read("out.raw");
  }
};

TEST_F(ScopesClients, WaveformLightsFfmpegsRowsAndTheRowBelow) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  TImage32Owner src(64, 48);
  testing::FillRandom(src.image, 21);
  WriteRgba(src.image, "src.raw");
  const std::string out =
      Ffmpeg("src.raw", 64, 48, "format=gbrp,waveform=m=column:d=overlay:c=7:e=none:g=none:f=lowpass", "gbrp");
  // Three planes of 256 rows and 64 columns; the indexing below relies on this exact size.
  ASSERT_EQ(out.size(), size_t(3 * 256 * 64));
  TImage32Owner scope(65, 259);
  BuildWaveform(src.image, scope.image, false);
  // ffmpeg's planes G, B, R, 256 rows of 64.
  const int planeOf[3] = {2, 0, 1};
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 64; ++x) {
      std::set<int> theirs, ours;
      for (int y = 0; y < 256; ++y)
        if (out[size_t(planeOf[c] * 256 * 64 + y * 64 + x)] != 0) {
          // Our waveform lights the row of the value and the one under it, so each row that ffmpeg
          // lights stands for two. Value row 255 also gives row 256, which fits in the 259 rows.
          theirs.insert(y);
          theirs.insert(y + 1);
        }
      for (int y = 0; y < 259; ++y) {
        const TBGRAPixel32 p = scope.image.Pixel(x, y);
        if ((c == 0 ? p.R : c == 1 ? p.G : p.B) != 0) ours.insert(y);
      }
      ASSERT_EQ(ours, theirs) << "channel " << c << " column " << x;
    }
  // The scope is one column wider than the source, and that column has to stay empty.
  for (int y = 0; y < 259; ++y) EXPECT_EQ(PixelToPacked(scope.image.Pixel(64, y)), 0u);
}

TEST_F(ScopesClients, ParadeLightsFfmpegsCells) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  TImage32Owner src(64, 48);
  testing::FillRandom(src.image, 22);
  WriteRgba(src.image, "src.raw");
  const std::string out = Ffmpeg("src.raw", 64, 48,
                                 "format=gbrp,waveform=m=column:d=parade:c=7:e=none:g=none:f=lowpass,format=rgb24", "rgb24");
  // The three channels stand side by side, 3 × 64 = 192 columns, and rgb24 keeps three bytes
  // together for each cell.
  ASSERT_EQ(out.size(), size_t(3 * 256 * 192));
  TImage32Owner scope(193, 259);
  BuildRGBParade(src.image, scope.image, false);
  int lit = 0;
  for (int y = 0; y < 259; ++y)
    for (int x = 0; x < 193; ++x) {
      const TBGRAPixel32 p = scope.image.Pixel(x, y);
      const uint8_t ours[3] = {p.R, p.G, p.B};
      for (int c = 0; c < 3; ++c) {
        // The bounds come first, so the cells beyond ffmpeg's 192 × 256 are never looked up and
        // count as dark. Ours must be dark there too. Unlike the waveform, no second row is
        // expected.
        const bool theirs = y < 256 && x < 192 && out[size_t((y * 192 + x) * 3 + c)] != 0;
        ASSERT_EQ(ours[c] != 0, theirs) << x << "," << y << " channel " << c;
        lit += theirs;
      }
    }
  // Two black pictures would agree as well. Each column of 48 random values can light at most 48
  // rows per channel, so an average above 40 shows that the scopes were really drawn.
  EXPECT_GT(lit, 3 * 64 * 40);
}

TEST_F(ScopesClients, VectorscopeTargetsWithinOneOfFfmpegs) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  // Eight flat patches: primaries, secondaries, grey and a skin tone.
  const uint32_t colours[8] = {Bgra(255, 0, 0),   Bgra(0, 255, 0),     Bgra(0, 0, 255),     Bgra(0, 255, 255),
                               Bgra(255, 0, 255), Bgra(255, 255, 0), Bgra(128, 128, 128), Bgra(224, 172, 140)};
  TImage32Owner src(64, 8);
  // Each patch is 8 × 8 pixels; x / 8 picks its colour.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x) src.image.Pixel(x, y) = PackedToPixel(colours[x / 8]);
  WriteRgba(src.image, "patches.raw");
  const std::string out = Ffmpeg("patches.raw", 64, 8,
                                 "scale=out_color_matrix=bt601:out_range=tv,format=yuv444p,vectorscope=m=gray:bgopacity=0",
                                 "yuv444p");
  // Three full planes come back, but only the first, the brightness, is searched for lit cells.
  ASSERT_EQ(out.size(), size_t(3 * 256 * 256));
  std::vector<std::pair<int, int>> theirs;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (out[size_t(y * 256 + x)] != 0) theirs.emplace_back(x, y);
  // Eight flat colours must give eight separate cells on each side; two that fell together would
  // make the matching below meaningless.
  ASSERT_EQ(theirs.size(), 8u);
  // Ours at (U, 256 − V): zoom 1 / 1.07 undoes the scope's gain.
  histdetail::TVectorscopeCells cells;
  // 257 cells a side put the centre on cell 128, the neutral value of 8-bit U and V.
  histdetail::AccumulateVectorscope(src.image, 257, 257, false, false, 0, 1 / 1.07f, cells);
  std::vector<std::pair<int, int>> ours;
  for (int i = 0; i < 257 * 257; ++i)
    if (cells.Count[size_t(i)]) ours.emplace_back(i % 257, i / 257);
  ASSERT_EQ(ours.size(), 8u);
  for (auto [x, y] : ours) {
    bool near = false;
    // One cell of difference is allowed each way, as the two programs may round the same chroma
    // differently.
    for (auto [u, v] : theirs) near |= std::abs(u - x) <= 1 && std::abs(v - y) <= 1;
    EXPECT_TRUE(near) << x << "," << y;
  }
  TImage32Owner scope(257, 257);
  BuildVectorscope(src.image, scope.image, false, false, 0, 1 / 1.07f);
  // The counts above are taken directly; this checks that the drawn scope lights the same
  // position.
  EXPECT_NE(PixelToPacked(scope.image.Pixel(ours[0].first, ours[0].second)), 0u);
}

TEST_F(ScopesClients, HistogramCountsEqualNumpysBincount) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "numpy missing";
  TImage32Owner src(97, 61);
  testing::FillRandom(src.image, 23, true);
  // Every fifth pixel turns grey, so the hue count has pixels to skip that still count in red,
  // green, blue and luma.
  for (int32_t i = 0; i < src.image.Size; i += 5) src.image.Data[i].G = src.image.Data[i].R;  // some greys
  for (int32_t i = 0; i < src.image.Size; i += 5) src.image.Data[i].B = src.image.Data[i].R;
  WriteRgba(src.image, "src.raw");
  // The script widens the bytes to 64 bits first, since differences of unsigned bytes would wrap.
  // It drops pixels with alpha 0 and cuts the hue quotient towards zero with trunc, as the integer
  // division in C++ does; numpy's floor division would put negative quotients one lower.
  Write("count.py", R"(import sys, numpy as np
a = np.fromfile(sys.argv[1], np.uint8).reshape(-1, 4).astype(np.int64)
a = a[a[:, 3] != 0]
r, g, b = a[:, 0], a[:, 1], a[:, 2]
mx, mn = a[:, :3].max(1), a[:, :3].min(1)
d = mx - mn
keep = d > 0
def q(n, d):
    return np.trunc(n[keep] * 43 / d[keep]).astype(np.int64)
h = np.where(r[keep] == mx[keep], q(g - b, d) + 43, np.where(g[keep] == mx[keep], q(b - r, d) + 128, q(r - g, d) + 213))
h = np.where(h >= 256, h - 256, np.where(h < 0, h + 256, h)).clip(max=255)
for v in (r, g, b, (35 * r + 50 * g + 15 * b) // 100, h):
    print(" ".join(str(c) for c in np.bincount(v, minlength=256)))
)");
  const std::string text = Run("/usr/bin/python3 '" + Path("count.py") + "' '" + Path("src.raw") + "'");
  std::istringstream lines(text);
  std::vector<std::vector<int64_t>> numpy;
  // Each printed line is one histogram of 256 counts.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    numpy.emplace_back();
    for (int64_t v; fields >> v;) numpy.back().push_back(v);
  }
  ASSERT_EQ(numpy.size(), 5u);
  histdetail::TRGBCounts rgb;
  histdetail::CountRGB(src.image, 0, rgb);
  histdetail::THueCounts hue;
  histdetail::CountHue(src.image, hue);
  // The order has to match the script's loop: red, green, blue, luma, hue.
  const std::array<int64_t, 256>* ours[5] = {&rgb.Red, &rgb.Green, &rgb.Blue, &rgb.Luma, &hue.Bins};
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(numpy[size_t(k)].size(), 256u);
    EXPECT_EQ(std::vector<int64_t>(ours[k]->begin(), ours[k]->end()), numpy[size_t(k)]) << k;
  }
}

}  // namespace
}  // namespace chromlet
