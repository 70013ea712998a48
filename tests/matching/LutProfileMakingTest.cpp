// The matching LUT: refusals, anchors, the build's steps, and a real client: ffmpeg's lut3d
// filter applies our .cube to an ImageMagick-drawn chart of the sources.
#include "matching/LutProfileMaking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "matching/ScatteredPoints3DInterpolation.h"
#include "tests/matching/PairListsSupport.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

namespace fs = std::filesystem;
using testing::C;
using testing::HaveTool;
using testing::MessageCapture;
using testing::OwnedList;
using testing::TempFolder;

// A linear map with unit row sums: black stays black and white stays white, so the anchors
// agree with it and the whole mesh interpolates it exactly.
TBGRAPixel128 Linear(const TBGRAPixel128& s) {
  // Each output mixes the inputs with different shares, so exchanged channels change the result:
  // pure red gives (0.8, 0.1, 0.05). Greys stay grey, as 0.5 gives 0.4 + 0.075 + 0.025 = 0.5 in
  // red. Alpha passes through.
  return C(0.8f * s.R + 0.15f * s.G + 0.05f * s.B, 0.1f * s.R + 0.85f * s.G + 0.05f * s.B,
           0.05f * s.R + 0.1f * s.G + 0.85f * s.B, s.A);
}

// Sources, their mapped destinations and one flag per pair. CreateProfileLUT appends missing
// anchors to all three in place, so a test can inspect them after the build, and builds that are
// to be compared each need a Pairs of their own.
struct Pairs {
  OwnedList src, dst;
  TBooleanArray flags;
  explicit Pairs(const std::vector<TBGRAPixel128>& sources) {
    std::vector<TBGRAPixel128> d;
    for (const auto& s : sources) d.push_back(Linear(s));
    src.Assign(sources);
    dst.Assign(d);
    flags.assign(sources.size(), false);
  }
};

// Levels 30 to 225 stay between 0.118 and 0.882, well away from black and white, so the anchors
// are missing and a part of the colour cube lies outside the points. With bytes set, each channel
// is a whole level / 255, which an 8-bit image holds exactly. Equal seeds give equal lists.
std::vector<TBGRAPixel128> RandomSources(int n, unsigned seed, bool bytes) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(30, 225);
  std::vector<TBGRAPixel128> out;
  for (int i = 0; i < n; ++i) {
    const float r = float(level(rng)), g = float(level(rng)), b = float(level(rng));
    out.push_back(bytes ? C(r / 255, g / 255, b / 255) : C(r / 255 + 0.001f, g / 255, b / 255));
  }
  return out;
}

// Fixes the arguments that most tests do not vary. The fifth and eighth, which call the viewer,
// stay off here; the viewer test calls CreateProfileLUT directly to set them.
bool Build(T3DLUTWithStatistics& lut, Pairs& p, bool interpolateOnly = false, int method = 0,
           const TProfileProgress& progress = nullptr) {
  return CreateProfileLUT(lut, p.src, p.dst, p.flags, false, true, interpolateOnly, false, 0, 0, method, progress,
                          false);
}

// Compares without tolerance against a fresh default table of the same size, so one node left over
// from a build is enough to fail. The weights are not compared.
bool IsIdentity(const T3DLut& lut) {
  T3DLut id;
  id.SetSize(lut.NumLevels);
  id.SetDefault();
  for (int i = 0; i < lut.NumPoints; ++i)
    if (lut.PlaneR[i] != id.PlaneR[i] || lut.PlaneG[i] != id.PlaneG[i] || lut.PlaneB[i] != id.PlaneB[i]) return false;
  return true;
}

TEST(CreateProfileLUT, RefusalsEndWithTheIdentityAndFalse) {
  MessageCapture capture;
  T3DLUTWithStatistics lut;
  lut.SetSize(5);
  Pairs black({C(0, 0, 0), C(0, 0, 0)});
  // Spoils one node, whose red is 3 / 4 in a five-level identity, so that the check below proves
  // the refusal resets the table rather than leaving it as it was.
  lut.PlaneR[3] = 0.5f;
  EXPECT_FALSE(Build(lut, black));
  EXPECT_TRUE(IsIdentity(lut));
  // One pair and the two anchors: too few for a mesh.
  Pairs one({C(0.3f, 0.2f, 0.1f)});
  EXPECT_FALSE(Build(lut, one));
  EXPECT_TRUE(IsIdentity(lut));
  // The pair and both anchors: a refused build still leaves the appended anchors in the caller's
  // lists.
  EXPECT_EQ(one.src.Image.Size, 3);
  // Unequal lists.
  Pairs unequal(RandomSources(10, 3, true));
  unequal.dst.Assign(RandomSources(9, 8, true));
  EXPECT_FALSE(Build(lut, unequal));
  EXPECT_TRUE(IsIdentity(lut));
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"All source data is zero. Can not continue.",
                                                       "Not enough data for tetrahedralization!",
                                                       "Error in TTetrahedralization.SetData: Src.Size<>Dest.Size"}));
}

TEST(CreateProfileLUT, AnchorsAreAppendedOnlyWhenMissing) {
  MessageCapture capture;
  T3DLUTWithStatistics lut;
  lut.SetSize(5);
  auto sources = RandomSources(12, 4, true);
  Pairs none(sources);
  ASSERT_TRUE(Build(lut, none));
  // 12 sources and two anchors, black at index 12 and white at 13. Both get a true flag, while the
  // flags of the given pairs stay as they were.
  ASSERT_EQ(none.src.Image.Size, 14);
  EXPECT_EQ(none.src[12].R, 0);
  EXPECT_EQ(none.dst[13].G, 1);
  ASSERT_EQ(none.flags.size(), 14u);
  EXPECT_TRUE(none.flags[12] && none.flags[13] && !none.flags[0]);
  // 0.004 and, below, 0.995 are not exact black and white but count as them. The size therefore
  // stays at the 12 + 2 = 14 pairs given here, and nothing is appended.
  sources.insert(sources.begin(), C(0.004f, 0, 0));  // the only black colour is the first pair
  sources.push_back(C(1, 1, 0.995f));
  Pairs both(sources);
  ASSERT_TRUE(Build(lut, both));
  EXPECT_EQ(both.src.Image.Size, 14);
  EXPECT_EQ(lut.Name, u"Color chart matching 3DLUT");
}

TEST(CreateProfileLUT, InterpolateOnlyLeavesTheOutsideBlack) {
  MessageCapture capture;
  T3DLUTWithStatistics lut;
  lut.SetSize(9);
  Pairs p(RandomSources(40, 5, true));
  std::vector<int> percents;
  ASSERT_TRUE(Build(lut, p, true, 0, [&](int v) { percents.push_back(v); }));
  TTetrahedralization mesh;
  // Builds the mesh again from the lists as the build left them, anchors included. It has to come
  // after Build, or the hull would lack black and white and the nodes would be sorted wrongly into
  // inside and outside.
  ASSERT_TRUE(mesh.SetData(p.src, p.dst, p.flags));
  ASSERT_TRUE(mesh.CalcTetrahedralization(false, false, false, 0, nullptr));
  int outside = 0, inside = 0;
  for (int i = 0; i < lut.NumPoints; ++i) {
    // Red runs fastest, then green, then blue: node 100 = 1 + 2 × 9 + 1 × 81 is r 1, g 2, b 1.
    const int r = i % 9, g = i / 9 % 9, b = i / 81;
    const auto node = C(r / 8.0f, g / 8.0f, b / 8.0f, 0);
    // A negative index means that no tetrahedron holds the node. With interpolateOnly such a node
    // must stay black with weight 0.
    if (FindTetrahedronInTetrahedralization(node, mesh.Sources, mesh) < 0) {
      ++outside;
      EXPECT_EQ(lut.PlaneR[i] + lut.PlaneG[i] + lut.PlaneB[i], 0) << i;
      EXPECT_EQ(lut.PlaneWeight[i], 0);
    } else {
      ++inside;
      const auto want = Linear(node);
      EXPECT_NEAR(lut.PlaneR[i], want.R, 1e-5) << i;
      EXPECT_NEAR(lut.PlaneB[i], want.B, 1e-5) << i;
    }
  }
  // Without these two counts the loop could pass with one of its branches never taken.
  EXPECT_GT(outside, 50);
  EXPECT_GT(inside, 20);
  EXPECT_TRUE(capture.Texts().empty());
  // After each blue slice: slice × 100 div 9.
  ASSERT_GE(percents.size(), 9u);
  // The last slice is 8, and 800 div 9 = 88, so the progress ends at 88 and not at 100.
  EXPECT_EQ(percents.back(), 88);
}

TEST(CreateProfileLUT, ExtrapolatesOutsideAndMethodsAgreeWhereTheyShould) {
  MessageCapture capture;
  T3DLUTWithStatistics a, b, c;
  a.SetSize(9);
  b.SetSize(9);
  c.SetSize(9);
  const auto sources = RandomSources(30, 6, true);
  // The same sources three times, since each build appends to its own lists. Methods 0 and 9 must
  // agree exactly in red and weight; method 2 only has to succeed and report properly.
  Pairs p0(sources), p9(sources), p2(sources);
  ASSERT_TRUE(Build(a, p0, false, 0));
  ASSERT_TRUE(Build(b, p9, false, 9));
  ASSERT_TRUE(Build(c, p2, false, 2));
  int extrapolated = 0, unmapped = 0;
  for (int i = 0; i < a.NumPoints; ++i) {
    EXPECT_EQ(a.PlaneR[i], b.PlaneR[i]);
    EXPECT_EQ(a.PlaneWeight[i], b.PlaneWeight[i]);
    EXPECT_LE(a.PlaneWeight[i], 1);
    // A weight above 0, up to 1, marks an extrapolated node and -1 one that could not be mapped.
    // No other negative value may occur.
    extrapolated += a.PlaneWeight[i] > 0;
    unmapped += (a.PlaneWeight[i] == -1) + (c.PlaneWeight[i] == -1);
    EXPECT_TRUE(a.PlaneWeight[i] >= 0 || a.PlaneWeight[i] == -1);
  }
  EXPECT_GT(extrapolated, 50);
  // A node the mesh cannot map is reported once per build (weight -1); later ones are silent.
  int reports = 0;
  // rfind with position 0 can match only at the start of the text, so this counts the messages
  // that begin with the prefix.
  for (const auto& t : capture.Texts()) reports += t.rfind("Failed to find tetrahedron for color ", 0) == 0;
  EXPECT_EQ(reports, unmapped);
  EXPECT_LE(reports, 3);
  EXPECT_EQ(capture.Texts().size(), size_t(reports));
}

TEST(CreateProfileLUT, LowSaturationPairsDropAndCloseNeutralsMerge) {
  std::vector<TBGRAPixel128> src = {C(0.2f, 0.2f, 0.2f), C(0.25f, 0.22f, 0.23f), C(0.6f, 0.6f, 0.6f),
                                    C(0.5f, 0.45f, 0.45f), C(0.9f, 0.1f, 0.1f)};
  std::vector<TBGRAPixel128> dst = {C(0.2f, 0.2f, 0.2f), C(0.3f, 0.3f, 0.3f), C(0.6f, 0.6f, 0.6f),
                                    C(0.5f, 0.45f, 0.45f), C(0.9f, 0.1f, 0.1f)};
  OwnedList s(src), d(dst);
  TTetrahedralization mesh;
  // The first three pairs are flagged neutral. That is why the drop below spares them although
  // their saturation is 0.
  ASSERT_TRUE(mesh.SetData(s, d, TBooleanArray{true, true, true, false, false}));
  // Saturations 0, 0, 0, 0.0588, 0.64: share 0.15 drops the non-neutral pair 3 only.
  DropLowSaturationPairs(mesh, 0.15f);
  // A dropped pair stays in its place with alpha 0 on both sides, so the indices of the others do
  // not move and pair 4 is still at 4.
  EXPECT_EQ(mesh.Sources.Data[3].A, 0);
  EXPECT_EQ(mesh.Destinations.Data[3].A, 0);
  EXPECT_EQ(mesh.Sources.Data[0].A, 1);
  EXPECT_EQ(mesh.Sources.Data[4].A, 1);
  // Neutral source sums 0.6 and 0.66 merge; 1.8 stays apart.
  mesh.Sources.Data[1] = C(0.22f, 0.22f, 0.22f);  // sum 0.66
  // Sums 0.06 apart merge at a limit of 0.1. The first pair takes the mean of both, source (0.2 +
  // 0.22) / 2 = 0.21 and destination (0.2 + 0.3) / 2 = 0.25, and the second gets alpha 0.
  MergeCloseNeutralPairs(mesh, true, 0.1f);
  EXPECT_EQ(mesh.Sources.Data[1].A, 0);
  EXPECT_NEAR(mesh.Sources.Data[0].R, 0.21, 1e-6);
  EXPECT_NEAR(mesh.Destinations.Data[0].R, 0.25, 1e-6);
  EXPECT_EQ(mesh.Sources.Data[2].A, 1);
}

struct ViewerCall {
  int32_t tetrahedra;
  bool marks;
};
// CountViewer is a free function with no test object to write to, so its calls collect in this
// static list. It outlives a build and must be cleared before the next one is counted.
std::vector<ViewerCall>& ViewerCalls() {
  static std::vector<ViewerCall> calls;
  return calls;
}
void CountViewer(const TTetrahedralization& mesh, bool marks, float, float, float) {
  // Keeps the count as it is at the moment of the call, because the mesh goes on growing between
  // calls.
  ViewerCalls().push_back({mesh.TetraCount, marks});
}

TEST(CreateProfileLUT, DebugFlagsCallTheInstalledViewer) {
  MessageCapture capture;
  T3DLUTWithStatistics lut;
  lut.SetSize(3);
  TetrahedralizationViewerProc = &CountViewer;
  ViewerCalls().clear();
  Pairs view(RandomSources(10, 9, true));
  ASSERT_TRUE(CreateProfileLUT(lut, view.src, view.dst, view.flags, true, false, false, false, 0, 0, 0, nullptr,
                               false));
  ASSERT_EQ(ViewerCalls().size(), 1u);  // once, with the finished mesh
  EXPECT_GT(ViewerCalls()[0].tetrahedra, 10);
  ViewerCalls().clear();
  Pairs steps(RandomSources(10, 9, true));
  // The eighth argument asks for a call at every step instead of one at the end. Four of the 12
  // sources form the seed, which leaves 1 + 8 = 9 calls, the first with a single tetrahedron.
  ASSERT_TRUE(CreateProfileLUT(lut, steps.src, steps.dst, steps.flags, false, false, false, true, 0, 0, 0, nullptr,
                               false));
  // After the seed and after every vertex taken in (12 sources with the anchors: 8 more).
  ASSERT_EQ(ViewerCalls().size(), 9u);
  EXPECT_EQ(ViewerCalls()[0].tetrahedra, 1);
  // The hook is global, so it is taken out again before other tests run.
  TetrahedralizationViewerProc = nullptr;
}

// --- ffmpeg ---

TEST(CreateProfileLUT, FfmpegAppliesTheMatchingCubeToAChart) {
  if (!HaveTool("ffmpeg") || !HaveTool("convert")) GTEST_SKIP() << "ffmpeg or ImageMagick missing";
  MessageCapture capture;
  const int n = 140, levels = 17;
  // Kept apart from p, whose lists grow by the anchors during the build; the chart and the checks
  // use only these 140 colours.
  const auto sources = RandomSources(n, 7, true);
  Pairs p(sources);
  T3DLUTWithStatistics lut;
  lut.SetSize(levels);
  ASSERT_TRUE(Build(lut, p));
  const TempFolder folder;
  const fs::path dir = folder.Path();
  ASSERT_TRUE(lut.Save3dLutCube(UTF8ToWide((dir / "m.cube").string()), nullptr, "Chromlet", ""));

  // 14 x 10 patches of 8 x 8 pixels.
  const int cols = 14, size = 8;
  std::string draw;
  for (int i = 0; i < n; ++i) {
    // Patches fill the rows from left to right: patch 15 is column 1, row 1, with its corner at
    // (8, 8).
    const int x = (i % cols) * size, y = (i / cols) * size;
    const auto& s = sources[size_t(i)];
    draw += " -fill 'rgb(" + std::to_string(int(std::lround(s.R * 255))) + "," +
            std::to_string(int(std::lround(s.G * 255))) + "," + std::to_string(int(std::lround(s.B * 255))) +
            ")' -draw 'rectangle " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + size - 1) +
            "," + std::to_string(y + size - 1) + "'";
  }
  // The row count is rounded up: (140 + 13) div 14 = 10 rows, which makes the chart 112 x 80
  // pixels.
  const int w = cols * size, h = (n + cols - 1) / cols * size;
  ASSERT_EQ(std::system(("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:black" + draw +
                         " -depth 8 'PNG24:" + (dir / "chart.png").string() + "'")
                            .c_str()),
            0);
  // Raw rgb24 has no header and three bytes a pixel, so the output must be 112 × 80 × 3 = 26880
  // bytes and a pixel can be addressed directly.
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i '" + (dir / "chart.png").string() +
                          "' -vf \"lut3d=file='" + (dir / "m.cube").string() +
                          "':interp=tetrahedral\" -f rawvideo -pix_fmt rgb24 '" + (dir / "out.raw").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string out;
  ASSERT_TRUE(LoadFileToString((dir / "out.raw").string(), out));
  ASSERT_EQ(out.size(), size_t(w) * h * 3);

  // Away from the hull: every node of the patch's LUT cell lies inside the mesh, where the
  // mesh reproduces the linear map exactly.
  TTetrahedralization mesh;
  ASSERT_TRUE(mesh.SetData(p.src, p.dst, p.flags));
  ASSERT_TRUE(mesh.CalcTetrahedralization(false, false, false, 0, nullptr));
  int checked = 0, worst = 0;
  for (int i = 0; i < n; ++i) {
    const auto& s = sources[size_t(i)];
    const float step = float(levels - 1);
    bool away = true;
    // The bits of corner choose the lower or upper node in red, green and blue: 5 is upper red,
    // lower green, upper blue. A red of 100 / 255 lies at 6.27 of 16 steps, between nodes 6 and 7.
    // The highest level, 225, lies at 14.1, so the upper node never passes 1.
    for (int corner = 0; corner < 8 && away; ++corner) {
      const float r = (std::floor(s.R * step) + (corner & 1)) / step, g = (std::floor(s.G * step) + (corner >> 1 & 1)) / step,
                  b = (std::floor(s.B * step) + (corner >> 2 & 1)) / step;
      // One corner outside the mesh is enough to leave the patch out, since its node is
      // extrapolated and need not follow the linear map.
      away = FindTetrahedronInTetrahedralization(C(r, g, b, 0), mesh.Sources, mesh) >= 0;
    }
    if (!away) continue;
    ++checked;
    // Reads the middle of the patch: patch 15 is read at (12, 12), byte (12 × 112 + 12) × 3 =
    // 4068.
    const int x = (i % cols) * size + size / 2, y = (i / cols) * size + size / 2;
    const auto want = Linear(s);
    const uint8_t* px = reinterpret_cast<const uint8_t*>(out.data()) + (size_t(y) * w + x) * 3;
    worst = std::max({worst, std::abs(px[0] - int(std::lround(want.R * 255))),
                      std::abs(px[1] - int(std::lround(want.G * 255))), std::abs(px[2] - int(std::lround(want.B * 255)))});
  }
  // Keeps the test from passing when nearly all patches were left out.
  EXPECT_GT(checked, 30);
  // The tolerance is in byte levels, as both the expected value and the filter's output are
  // rounded to bytes.
  EXPECT_LE(worst, 2);
}

}  // namespace
}  // namespace chromlet
