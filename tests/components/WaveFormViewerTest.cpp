// The waveform viewer's arithmetic: views and windows, the envelope, the range's zoom and
// scroll, notes; the marker list; the dropped-name list and its capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "components/ChromletDistributionCalculator.h"
#include "components/FileDrop.h"
#include "components/WavMarkersList.h"
#include "components/WaveFormViewer.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// Checks the viewer's arithmetic with plain calls on short, hand-made data: sample views feed the
// envelope, and ranges of samples are converted, zoomed and scrolled. Separate tests cover note
// names, the marker list, the file name list and the distribution flags. Ramp stores each sample's
// index as its value, so the first value of a window tells where it starts.
void Ramp(TSample32& s, int32_t n) {
  s.Alloc(n);
  for (int32_t i = 0; i < n; ++i) s[i] = float(i);
}

TEST(SampleView, InitWindowsAndTracks) {
  TSampleView view;
  // Init must overwrite this length; −1 stands for a view without data.
  view.Length = 3;
  SampleViewInit(view);
  EXPECT_EQ(SampleViewLength(view), -1);
  EXPECT_FALSE(view.Stereo);
  EXPECT_EQ(view.Rate, 44100);
  SampleViewSetRate(view, 48000);
  EXPECT_EQ(view.Rate, 48000);

  TSample32 mono, right;
  Ramp(mono, 100);
  Ramp(right, 100);
  const TSampleView m = SampleViewOf(mono);
  EXPECT_EQ(SampleViewLength(m), 100);
  // A mono window clamps its end to length − 1, giving 99 − 10 = 89, whereas the stereo one below
  // clamps to the length, giving 100 − 10 = 90. Reversed bounds or a start past the end give
  // length 0, and a negative start counts as 0.
  const TSampleView mw = SampleViewWindow(m, 10, 200);
  EXPECT_EQ(mw.Length, 89);  // min(b, length − 1) − a
  EXPECT_EQ(mw.Mono[0], 10.0f);
  const TSampleView s = SampleViewOf(mono, right);
  EXPECT_EQ(SampleViewWindow(s, 10, 200).Length, 90);  // min(length, b) − a
  EXPECT_EQ(SampleViewWindow(s, 50, 20).Length, 0);
  EXPECT_EQ(SampleViewWindow(m, -5, 3).Length, 3);
  EXPECT_EQ(SampleViewWindow(m, 500, 600).Length, 0);

  TSample32 longer;
  Ramp(longer, 300);
  TTrackList tracks;
  EXPECT_EQ(LongestTrack(tracks), -1);
  EXPECT_EQ(SampleViewLength(SampleViewOfTrackList(tracks)), -1);
  // The entries hold pointers, so the samples must outlive the list. One two-channel track makes
  // the whole view stereo, although the longest track is the mono one.
  tracks.Tracks.push_back({2, {&mono, &right}});
  tracks.Tracks.push_back({1, {&longer, nullptr}});
  EXPECT_TRUE(SampleViewOfTrackList(tracks).Stereo);
  EXPECT_EQ(LongestTrack(tracks), 300);
  tracks.Tracks[0].Channels = 1;
  EXPECT_FALSE(SampleViewOfTrackList(tracks).Stereo);
}

TEST(WaveEnvelope, ExtremesPerColumnAndEmptyColumnsRepeat) {
  TSample32 s(8);
  const float values[8] = {0.1f, -0.5f, 0.9f, 0.2f, -0.3f, 0.4f, 0.0f, -0.8f};
  for (int i = 0; i < 8; ++i) s[i] = values[i];
  std::vector<float> lo, hi;
  // 8 samples on 4 columns: d maps to round(d / 2), halves to even (0,0,1,2,2,2,3,4→3).
  CalcWaveEnvelope(SampleViewOf(s), 0, 8, 4, false, lo, hi);
  ASSERT_EQ(lo.size(), 4u);
  EXPECT_EQ(lo, (std::vector<float>{-0.5f, 0.9f, -0.3f, -0.8f}));
  EXPECT_EQ(hi, (std::vector<float>{0.1f, 0.9f, 0.4f, 0.0f}));
  // A view shorter than the width fills every column.
  CalcWaveEnvelope(SampleViewOf(s), 0, 4, 10, false, lo, hi);
  ASSERT_EQ(hi.size(), 10u);
  for (float v : hi) EXPECT_NE(v, 0.0f);
  EXPECT_EQ(hi[9], 0.2f);
  EXPECT_EQ(hi[1], 0.1f) << "column 1 repeats column 0";
  // Soft scale and stereo.
  TSample32 r(8);
  for (int i = 0; i < 8; ++i) r[i] = 1.0f;
  // One column takes its extremes over both channels: the high comes from the right, the low from
  // the left. The soft scale is atan(3v) / atan(3), which keeps 1 at 1.
  CalcWaveEnvelope(SampleViewOf(s, r), 0, 8, 1, true, lo, hi);
  EXPECT_FLOAT_EQ(hi[0], 1.0f);
  EXPECT_FLOAT_EQ(lo[0], std::atan(3.0f * -0.8f) / std::atan(3.0f));
  // No data, no width.
  TSampleView none;
  // The vectors still hold the previous result, so the call has to empty them.
  CalcWaveEnvelope(none, 0, 8, 4, false, lo, hi);
  EXPECT_TRUE(lo.empty());
  CalcWaveEnvelope(SampleViewOf(s), 0, 8, 0, false, lo, hi);
  EXPECT_TRUE(hi.empty());
}

TEST(WaveRange, SamplesPixelsZoomAndScroll) {
  // With 101 pixels the last one, x = 100, falls exactly on the end: x = 50 gives 1000 + 50 × 1000
  // / 100 = 1500. Samples past the data clamp to length − 1.
  const TWaveRange r{1000, 2000};
  EXPECT_EQ(WaveSampleAtX(r, 101, 5000, 50), 1500);
  EXPECT_EQ(WaveSampleAtX(r, 101, 5000, 100), 2000);
  EXPECT_EQ(WaveSampleAtX(r, 101, 1200, 100), 1199);
  EXPECT_EQ(WaveSampleAtX(r, 1, 5000, 0), 1000) << "a viewer one pixel wide gives the start";
  EXPECT_EQ(WaveXAtSample(r, 101, 1500), 50);

  // Zooming in never makes the span narrower than the width.
  TWaveRange z = WaveZoom(r, true, 100, 100000);
  EXPECT_EQ(z.End - z.Start, 666);
  EXPECT_EQ((z.Start + z.End) / 2, 1500);
  for (int i = 0; i < 10; ++i) z = WaveZoom(z, true, 100, 100000);
  EXPECT_EQ(z.End - z.Start, 100);
  z = WaveZoom({0, 1000}, false, 100, 100000);
  EXPECT_EQ(z, (TWaveRange{0, 1500})) << "kept inside: no negative start";
  // One notch moves 12 % of the span; the end stays inside.
  EXPECT_EQ(WaveScroll(r, 120, 100, 100000), (TWaveRange{1120, 2120}));
  // At either end the range is shifted back whole, so the span of 1000 survives.
  EXPECT_EQ(WaveScroll(r, -1200, 100, 100000), (TWaveRange{0, 1000}));
  EXPECT_EQ(WaveScroll(r, 12000, 100, 2500), (TWaveRange{1499, 2499}));
}

TEST(NoteText, NotesAndCents) {
  // Octaves count from −2 at note 0: 69 = 5 × 12 + 9 gives A in octave 5 − 2 = 3.
  EXPECT_NEAR(NoteFrequency(69), 440.03, 0.01);
  EXPECT_EQ(NoteName(0), "C-2");
  EXPECT_EQ(NoteName(1), "C#-2");
  EXPECT_EQ(NoteName(69), "A3");
  EXPECT_EQ(NoteText(440), "A3 0 cents");
  EXPECT_EQ(NoteText(261.6), "C3 0 cents");
  EXPECT_EQ(NoteText(452.9), "A3 50 cents");
  EXPECT_EQ(NoteText(428.0), "A3 -48 cents");
  // Zero and negative frequencies have no logarithm, hence no note.
  EXPECT_EQ(NoteText(0), "");
  EXPECT_EQ(NoteText(-3), "");
}

TEST(WavMarkers, AddFindDeleteSort) {
  TWavMarkersList list;
  EXPECT_EQ(list.Add(5, -1, "eight", 0, 0, 8), 0);
  EXPECT_EQ(list.Add(5, -1, "zero", 0, 0, 0), 1);
  EXPECT_EQ(list.Add(2, 9, std::string(100, 'n'), 0, 0, 13), 2);
  EXPECT_EQ(list.Add(7, -1, "zero2", 0, 0, 0), 3);
  EXPECT_EQ(list[2].Name.size(), kWavMarkerNameLength);
  EXPECT_EQ(list.Position(9), -1);
  EXPECT_EQ(list.Position(-1), -1);
  // The first argument counts occurrences from zero: kind 0 sits at indices 1 and 3, so occurrence
  // 1 is index 3 and occurrence 2 does not exist.
  EXPECT_EQ(list.FindKind(1, 0), 3);
  EXPECT_EQ(list.FindKind(2, 0), -1);
  list.Sort();
  EXPECT_EQ(list[0].Kind, 13);
  EXPECT_EQ(list[1].Name, "zero") << "kind 0 before kind 8 at one position";
  EXPECT_EQ(list[2].Name, "eight");
  // Indices outside the list are ignored, so three deletes remove one marker of four.
  list.Delete(-1);
  list.Delete(40);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(WavMarkerColor(12), 0x007050B0u);
  EXPECT_EQ(WavMarkerColor(2), 0x0090FF90u);
}

TEST(FileNameList, CapacityGrowthAndBounds) {
  // A full list of capacity 8 grows to 12, of 16 to 32, of 80 to 100.
  for (auto [full, grown] : {std::pair{8, 12}, {16, 32}, {80, 100}, {64, 80}, {65, 81}, {0, 4}}) {
    TFileNameList list;
    list.SetCapacity(full);
    for (int i = 0; i < full; ++i) list.Add(u"f");
    EXPECT_EQ(list.Capacity(), full);
    list.Add(u"one more");
    EXPECT_EQ(list.Capacity(), grown) << full;
  }
  TFileNameList list;
  for (int i = 0; i < 120; ++i) list.Add(u"f" + std::u16string(1, char16_t(u'0' + i % 10)));
  EXPECT_EQ(list.Get(119), u"f9");
  // The capture must exist before the failing reads, whose messages it collects. Index 120 equals
  // the count and is already out of range.
  MessageCapture messages;
  EXPECT_EQ(list.Get(120), u"");
  EXPECT_EQ(list.Get(-1), u"");
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"List index out of bounds (120)", "List index out of bounds (-1)"}));
  list.Insert(0, u"first", 0);
  EXPECT_EQ(list.Get(0), u"first");
  // An insert past the end adds nothing: the count is 120 plus the one inserted at the front.
  list.Insert(500, u"nowhere", 0);
  EXPECT_EQ(list.Count(), 121);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(DistributionCalculator, InvalidateSetsAllSeven) {
  TChromletDistributionCalculator d;
  // The || fails if any flag starts out set, and the && below fails if any stays clear.
  EXPECT_FALSE(d.ABDirty || d.CLDirty || d.SatLumDirty || d.RGBDirty || d.Curves2DDirty || d.MaskDirty || d.ExtLutDirty);
  d.InvalidateDistributions();
  EXPECT_TRUE(d.ABDirty && d.CLDirty && d.SatLumDirty && d.RGBDirty && d.Curves2DDirty && d.MaskDirty && d.ExtLutDirty);
}

}  // namespace
}  // namespace chromlet
