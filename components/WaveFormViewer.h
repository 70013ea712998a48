// The waveform viewer's toolkit-free half: sample views over float arrays (mono or a stereo
// pair, sharing the arrays' data), track lists, the min/max envelope per pixel column, the
// visible range's zoom and scroll arithmetic, and note names of frequencies. The widget is in
// components/gui/WaveFormViewer.h. Depends on core only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Sample32.h"

namespace chromlet {

// A view: the arrays are not owned; Length is -1 for no view.
struct TSampleView {
  bool Stereo = false;
  const float* Mono = nullptr;  // also the left channel of a stereo view
  const float* Right = nullptr;
  int32_t Length = -1;
  int32_t Rate = 44100;
};

// Empty, mono, rate 44100.
void SampleViewInit(TSampleView& view);
void SampleViewSetRate(TSampleView& view, int32_t rate);
TSampleView SampleViewOf(const TSample32& mono);
TSampleView SampleViewOf(const TSample32& left, const TSample32& right);
int32_t SampleViewLength(const TSampleView& view);
// The part of the view from a on, sharing its data: min(b, length − 1) − a values for a mono
// view, min(length, b) − a for a stereo one, never fewer than 0 (a below 0 counts as 0).
TSampleView SampleViewWindow(const TSampleView& view, int32_t a, int32_t b);

struct TTrack {
  int32_t Channels = 0;
  std::array<const TSample32*, 2> Arrays{};
};
// At most 40 tracks.
struct TTrackList {
  static constexpr int32_t kMaxTracks = 40;
  std::vector<TTrack> Tracks;
};
// The first track: one channel a mono view, two or more a stereo view of the first two.
TSampleView SampleViewOfTrackList(const TTrackList& list);
// The length of the longest track; -1 without tracks.
int32_t LongestTrack(const TTrackList& list);

// The extremes of the samples that map to each pixel column over [start, end): sample d goes to
// column round((d − start) / (end − start) × width), kept below width; a column no sample
// reaches repeats the one before; both channels of a stereo view count. With softScale each
// value v becomes atan(3v) / atan(3). minimum and maximum get width values; empty without data.
void CalcWaveEnvelope(const TSampleView& view, int32_t start, int32_t end, int32_t width, bool softScale,
                      std::vector<float>& minimum, std::vector<float>& maximum);

// The visible range [Start, End] in samples.
struct TWaveRange {
  int32_t Start = 0;
  int32_t End = -1;
  bool operator==(const TWaveRange&) const = default;
};

// start + x × (end − start) / (width − 1), kept within 0 .. length − 1; a viewer one pixel wide
// gives the start.
int32_t WaveSampleAtX(const TWaveRange& range, int32_t width, int32_t length, int32_t x);
// round((width − 1) / (end − start + 1) × (s − start)).
int32_t WaveXAtSample(const TWaveRange& range, int32_t width, int32_t s);
// Span × 2/3 (in) or × 3/2 (out), at least width, about the old centre, then kept inside.
TWaveRange WaveZoom(const TWaveRange& range, bool zoomIn, int32_t width, int32_t length);
// Shifted by delta × (end − start) / 1000 samples (a notch of 120 moves 12 % of the span).
TWaveRange WaveScroll(const TWaveRange& range, int32_t delta, int32_t width, int32_t length);
// Moved back inside 0 .. length − 1 keeping its span, the span made at least width.
TWaveRange WaveKeepInside(TWaveRange range, int32_t width, int32_t length);

// The 129 note frequencies: entry k = 7.7175 × 1.059463094^(k + 1) Hz (entry 69 is 440.03).
double NoteFrequency(int32_t k);
// "C-2", "C#-2" … : twelve names per octave, octave k div 12 − 2.
std::string NoteName(int32_t k);
// The nearest of the first 128 entries (by frequency ratio), a blank, the cents to it and
// " cents": NoteText(440) is "A3 0 cents". Empty for a frequency that is not above 0.
std::string NoteText(double frequency);

}  // namespace chromlet
