// The analyzer window's layout function and the swatch panel's rules on swatch states, and
// the swatch palette round trip through the .aco reader and writer.
#include "windows/ChromletAnalyzerWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <atomic>
#include <thread>

#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "matching/LibACO.h"

namespace chromlet {
namespace {

// The layout tests describe a window with this helper, which sets window and client width alike,
// and compare the positions LayoutAnalyzer returns with fixed pixel numbers; inputs they leave
// alone keep their defaults. The swatch tests work on plain vectors made by S(), so placing,
// dragging, sorting and changing kinds need no window, and two of them go on to the palette file
// functions. The last test runs a writer against a reader thread to show that an options snapshot
// is never seen half changed.
TAnalyzerLayoutInput Input(int32_t width, std::initializer_list<TAnalyzerDisplay> on) {
  TAnalyzerLayoutInput in;
  in.WindowWidth = in.ClientWidth = width;
  for (TAnalyzerDisplay d : on) in.On[size_t(d)] = true;
  return in;
}

TEST(AnalyzerLayout, ButtonsShareTheRowAbove641) {
  // 641 and 642 are the two sides of the limit: up to 641 the switches take a second row and the
  // displays start at 51, from 642 everything shares one row and they start at 26.
  struct Case { int32_t width, top, menuX, histX, histY; } cases[] = {
      {600, 51, 302, 1, 26}, {641, 51, 302, 1, 26}, {642, 26, 601, 276, 3}, {700, 26, 601, 276, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const TAnalyzerLayout l = LayoutAnalyzer(Input(c.width, {adHistogram}));
    EXPECT_EQ(l.TopOffset, c.top);
    EXPECT_EQ(l.MenuButton.Left, c.menuX);
    EXPECT_EQ(l.Switches[adHistogram].Left, c.histX);
    EXPECT_EQ(l.Switches[adHistogram].Top, c.histY);
    // Switches follow each other every 36 pixels; the gradient's is eight places after the
    // histogram's, at 276 + 288 = 564 in the one-row case.
    EXPECT_EQ(l.Switches[adGradient].Left, c.histX + 8 * 36);
    EXPECT_EQ(l.Switches[adSwatches], (TAnalyzerRect{240, 3, 36, 22}));
    EXPECT_EQ(l.Displays[adHistogram].Top, c.top);  // displays start under the buttons
  }
}

TEST(AnalyzerLayout, ColumnsByWidth) {
  const auto four = {adHistogram, adWaveform, adVectorscope, adLutCurves};
  const TAnalyzerLayout wide = LayoutAnalyzer(Input(1100, four));
  EXPECT_EQ(wide.Columns, 3);
  EXPECT_EQ(wide.Displays[adHistogram].Left, 0);
  EXPECT_EQ(wide.Displays[adWaveform].Left, 0);
  EXPECT_EQ(wide.Displays[adVectorscope].Left, 512);
  // The third column starts after the first, 512 wide, and the vectorscope's 294: 512 + 294 = 806.
  EXPECT_EQ(wide.Displays[adLutCurves].Left, 806);
  EXPECT_EQ(wide.Displays[adVectorscope].Top, 26 + 2);
  EXPECT_EQ(wide.Displays[adLutCurves].Top, 26 + 2);
  EXPECT_EQ(wide.VectorscopeSize, 294);

  const TAnalyzerLayout narrow = LayoutAnalyzer(Input(700, four));
  EXPECT_EQ(narrow.Columns, 1);
  for (TAnalyzerDisplay d : four) EXPECT_EQ(narrow.Displays[size_t(d)].Left, 0) << d;
  // In one column each top adds the heights above it: 228 for the waveform, 433 for the
  // vectorscope, 950 for the LUT curves.
  EXPECT_EQ(narrow.Displays[adWaveform].Top, 26 + 200 + 2);
  EXPECT_EQ(narrow.Displays[adVectorscope].Top, 26 + 200 + 205 + 2);
  EXPECT_EQ(narrow.Displays[adLutCurves].Top, 26 + 200 + 205 + 512 + 5 + 2);
  EXPECT_EQ(narrow.VectorscopeSize, 512);
}

TEST(AnalyzerLayout, MinimumHeights) {
  for (int32_t width : {600, 700}) {
    SCOPED_TRACE(width);
    const TAnalyzerLayout empty = LayoutAnalyzer(Input(width, {adSwatches}));
    // An empty swatch panel counts 25 pixels towards the minimum, one with swatches 68; the 45 is
    // there even with no display on.
    EXPECT_EQ(empty.MinHeight, empty.TopOffset + 25 + 45);
    const TAnalyzerLayout none = LayoutAnalyzer(Input(width, {}));
    EXPECT_EQ(none.MinHeight, none.TopOffset + 45);
    TAnalyzerLayoutInput with = Input(width, {adSwatches});
    with.LocalSwatches = 3;
    EXPECT_EQ(LayoutAnalyzer(with).MinHeight, empty.TopOffset + 68 + 45);
  }
}

TEST(AnalyzerLayout, HeightLimitsAndSwatchRows) {
  TAnalyzerLayoutInput in = Input(700, {adHistogram, adSwatches});
  in.LocalSwatches = 2;
  in.GlobalSwatches = 5;
  in.AutoResize = true;
  in.ClientHeight = 5000;
  TAnalyzerLayout l = LayoutAnalyzer(in);
  EXPECT_EQ(l.SwatchRows, 5);  // two columns at 512: the longer column
  // The histogram's 200 pixels below the 26 of the button row.
  EXPECT_EQ(l.Displays[adSwatches].Top, 226);
  // 226 + 170 + 10 + 45 = 451, so the requested height of 5000 is cut down to that.
  EXPECT_EQ(l.MaxHeight, 226 + 34 * 5 + 10 + 45);
  EXPECT_EQ(l.ClientHeight, l.MaxHeight);
  in.WindowWidth = in.ClientWidth = 400;  // one column below 493
  l = LayoutAnalyzer(in);
  // Both kinds now share the column: 2 + 5 rows.
  EXPECT_EQ(l.SwatchRows, 7);
  in.AutoResize = false;  // the desktop bounds it: (1080 − 80 − 80) + 45
  l = LayoutAnalyzer(in);
  EXPECT_EQ(l.MaxHeight, 920 + 45);
  EXPECT_EQ(l.ClientHeight, 925);
  // The swatch display gets whatever client height remains below its top.
  EXPECT_EQ(l.Displays[adSwatches].Height, 925 - l.Displays[adSwatches].Top);
}

TSwatchState S(uint32_t c, bool local) { return {c, c, local, 0}; }

TEST(Swatches, PlacementInOneOrTwoColumns) {
  std::vector<TSwatchState> s{S(1, true), S(2, false), S(3, false), S(4, true)};
  int32_t rows = 0;
  auto one = PlaceSwatches(s, 492, 0, rows);
  EXPECT_EQ(rows, 4);
  // Rows are 34 apart but 35 high, so neighbours overlap by one pixel.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(one[size_t(i)], (TAnalyzerRect{0, 34 * i, 246, 35}));
  // 493 is the first width with two columns, locals left and globals right. The scroll offset of
  // 10 is subtracted: the first global lies at -10, the second local at 34 - 10 = 24.
  auto two = PlaceSwatches(s, 493, 10, rows);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(two[1], (TAnalyzerRect{246, -10, 246, 35}));
  EXPECT_EQ(two[3], (TAnalyzerRect{0, 24, 246, 35}));
}

TEST(Swatches, DragMovesOnlyAmongItsKind) {
  // L1 G1 G2 L2: L1 dragged down past both globals swaps with L2, globals stay.
  std::vector<TSwatchState> s{S(1, true), S(2, false), S(3, false), S(4, true)};
  // The arguments are the list, the dragged index, the index under the pointer (-1 for none) and
  // the pointer's height, which picks the end of the list when there is none. The result is the
  // swatch's new index.
  EXPECT_EQ(DragSwatch(s, 0, 3, 10), 3);
  EXPECT_EQ(s, (std::vector<TSwatchState>{S(4, true), S(2, false), S(3, false), S(1, true)}));
  // Back up again, through a target on a global swatch (it stops at the nearest local).
  EXPECT_EQ(DragSwatch(s, 3, 1, 5), 3);  // nothing of its kind between: stays
  EXPECT_EQ(DragSwatch(s, 3, 0, 5), 0);
  EXPECT_EQ(s[0], S(1, true));
  // Off the panel: above goes to 0, below to the last.
  std::vector<TSwatchState> g{S(1, false), S(2, false), S(3, false)};
  EXPECT_EQ(DragSwatch(g, 1, -1, -20), 0);
  EXPECT_EQ(g[0], S(2, false));
  // From 2 1 3 the first moves to the end and the others close up, giving 1 3 2; a plain swap
  // would give 3 1 2.
  EXPECT_EQ(DragSwatch(g, 0, -1, 500), 2);
  EXPECT_EQ(g, (std::vector<TSwatchState>{S(1, false), S(3, false), S(2, false)}));
  EXPECT_EQ(DragSwatch(g, 7, 0, 0), 7);  // an index past the end changes nothing
}

TEST(Swatches, SortSwapCopy) {
  // Red is the low byte: 0x0000FF is red and 0x00FF00 green.
  std::vector<TSwatchState> s{S(0xFFFFFF, true), S(0x000000, false), S(0x0000FF, true), S(0x00FF00, false)};
  s[0].ReadoutMode = 3;
  SortSwatchesByBrightness(s);
  // Brightness: black 0, red 125, green 212, white 255.
  EXPECT_EQ(s[0].Color1, 0u);
  EXPECT_EQ(s[1].Color1, 0xFFu);
  EXPECT_EQ(s[2].Color1, 0xFF00u);
  EXPECT_EQ(s[3].Color1, 0xFFFFFFu);
  EXPECT_EQ(s[3].ReadoutMode, 3);  // the readout mode travels with the colour
  EXPECT_FALSE(s[0].Local);
  // After sorting, black and green are global, red and white local; the swap reverses that. The
  // copy then appends global twins of black and green, which makes six, and leaves the originals
  // in place.
  SwapLocalAndGlobal(s);
  EXPECT_TRUE(s[0].Local);
  EXPECT_FALSE(s[1].Local);
  CopyLocalToGlobal(s);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[4], S(0, false));
  EXPECT_EQ(s[5].Color1, 0xFF00u);
  EXPECT_FALSE(s[5].Local);
}

std::u16string TempFile(const char* name) {
  return UTF8ToWide((std::filesystem::temp_directory_path() / name).string());
}

TEST(Swatches, PaletteRoundTripKeepsBothKinds) {
  std::vector<TSwatchState> s{S(0x102030, true), S(0x405060, false), S(0xA0B0C0, true)};
  const std::u16string file = TempFile("i41-swatches.aco");
  // The two flags choose which kinds go in, locals first and then globals.
  TImage32 image = SwatchesToImage(s, true, true);
  ASSERT_TRUE(SavePaletteFile(file, image));
  image.Dispose();
  TImage32 back{};
  ASSERT_TRUE(LoadPaletteFile(file, back));
  const std::vector<TSwatchState> loaded = SwatchesFromImage(back, 0);
  back.Dispose();
  ASSERT_EQ(loaded.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded[i].Color1, s[i].Color1);
    EXPECT_EQ(loaded[i].Local, s[i].Local);
  }
  // The fourth component on disk is alpha × 257: 65535 for a local swatch, 0 for a global one.
  std::ifstream f(WideToUTF8(file), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A 4-byte header, then 10 bytes per colour: a 2-byte colour space and four 2-byte components.
  // The fourth component is therefore at offset 8 of each entry, and the second entry starts at
  // 14.
  ASSERT_EQ(bytes.size(), 4u + 3u * 10u);
  EXPECT_EQ(uint8_t(bytes[4 + 8]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[4 + 9]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[14 + 8]), 0x00);
  std::remove(WideToUTF8(file).c_str());
}

TEST(Swatches, OnlyReferenceWithoutAnyIsRefused) {
  std::vector<TSwatchState> s{S(1, true), S(2, true)};
  TImage32 image = SwatchesToImage(s, false, true);
  // Only globals are asked for and there are none, so no image is made; saving it must fail with a
  // report, not write an empty palette.
  EXPECT_EQ(image.Data, nullptr);
  TReportCollector capture;
  EXPECT_FALSE(SavePaletteFile(TempFile("i41-empty.aco"), image));
  ASSERT_FALSE(capture.Texts().empty());
  EXPECT_EQ(capture.Texts()[0], "No colors to save!");
}

TEST(AnalyzerOptions, SnapshotIsCopiedWhole) {
  TAnalyzerOptionsSnapshot snapshot;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const TAnalyzerOptions o = snapshot.Copy();
      // The writer derives both fields from the same bit, so they agree in every published value;
      // a mismatch means a copy mixed two of them. The default options must agree as well, because
      // the reader may copy before the first Publish.
      if (o.WaveformParade != (o.VectorscopeMagnify == 1)) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    TAnalyzerOptions o;
    o.WaveformParade = (i & 1) != 0;
    o.VectorscopeMagnify = i & 1;
    snapshot.Publish(o);
  }
  stop = true;
  // Joined before torn is judged, so no late copy is missed.
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace chromlet
