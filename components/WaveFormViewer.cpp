/*
 * Turns sample arrays into what a waveform display needs: light views that share the arrays' data,
 * the lowest and highest value per pixel column, and the conversions between pixels and samples. A
 * view is made from arrays or a track list, may be narrowed to a window, and is then read by
 * CalcWaveEnvelope. Zooming and scrolling compute a new range and pass it through WaveKeepInside.
 * The functions keep no state between calls, and the arrays must outlive the views on them. A
 * separate group names the note nearest to a frequency.
 */
#include "components/WaveFormViewer.h"

#include <algorithm>
#include <cmath>

namespace chromlet {

void SampleViewInit(TSampleView& view) { view = TSampleView{}; }

void SampleViewSetRate(TSampleView& view, int32_t rate) { view.Rate = rate; }

TSampleView SampleViewOf(const TSample32& mono) {
  TSampleView view;
  // Without data the default view goes back, whose length of -1 differs from the 0 of an array
  // that is present but empty.
  if (mono.Data == nullptr) return view;
  view.Mono = mono.Data;
  view.Length = std::max(mono.Length, 0);
  return view;
}

TSampleView SampleViewOf(const TSample32& left, const TSample32& right) {
  TSampleView view;
  if (left.Data == nullptr || right.Data == nullptr) return view;
  view.Stereo = true;
  view.Mono = left.Data;
  view.Right = right.Data;
  // The left array's length: a shorter right one is read only as far as it goes.
  view.Length = std::max(std::min(left.Length, right.Length), 0);
  return view;
}

int32_t SampleViewLength(const TSampleView& view) { return view.Mono == nullptr ? -1 : view.Length; }

// Narrows by moving the data pointers, so nothing is copied and the rate carries over. With 100
// samples, a = 10 and b = 50 give 40 values in mono and in stereo; b = 100 gives 89 in mono and 90
// in stereo.
TSampleView SampleViewWindow(const TSampleView& view, int32_t a, int32_t b) {
  TSampleView window = view;
  const int32_t length = SampleViewLength(view);
  if (length < 0) return window;
  // Clamped before the pointers move, so they stay within the data or one past its end. b needs no
  // clamp below: a b before a makes the count negative, which becomes 0.
  a = std::clamp(a, 0, length);
  const int64_t count = view.Stereo ? int64_t(std::min(length, b)) - a : int64_t(std::min(b, length - 1)) - a;
  window.Length = int32_t(std::max<int64_t>(count, 0));
  window.Mono = view.Mono + a;
  if (view.Stereo) window.Right = view.Right + a;
  return window;
}

TSampleView SampleViewOfTrackList(const TTrackList& list) {
  if (list.Tracks.empty()) return {};
  const TTrack& track = list.Tracks.front();
  // A missing second array falls through to the mono case. Arrays that are present but hold no
  // data do not: they give no view at all.
  if (track.Channels >= 2 && track.Arrays[0] && track.Arrays[1]) return SampleViewOf(*track.Arrays[0], *track.Arrays[1]);
  if (track.Channels >= 1 && track.Arrays[0]) return SampleViewOf(*track.Arrays[0]);
  return {};
}

int32_t LongestTrack(const TTrackList& list) {
  int32_t longest = -1;
  const size_t count = std::min(list.Tracks.size(), size_t(TTrackList::kMaxTracks));
  for (size_t t = 0; t < count; ++t)
    for (int32_t c = 0; c < std::min(list.Tracks[t].Channels, 2); ++c)
      if (const TSample32* s = list.Tracks[t].Arrays[size_t(c)]; s && s->Data) longest = std::max(longest, s->Length);
  return longest;
}

// Walks the samples once and widens the extremes of the column each one lands in, then fills the
// gaps and applies the soft curve last. The cost grows with the number of samples in the range
// plus the width.
void CalcWaveEnvelope(const TSampleView& view, int32_t start, int32_t end, int32_t width, bool softScale,
                      std::vector<float>& minimum, std::vector<float>& maximum) {
  minimum.clear();
  maximum.clear();
  const int32_t length = SampleViewLength(view);
  if (length <= 0 || width <= 0) return;
  // Sized before the range is checked, so an empty range over existing data still gives width
  // zeros, while a missing view or a width of 0 gives empty vectors.
  minimum.assign(size_t(width), 0.0f);
  maximum.assign(size_t(width), 0.0f);
  start = std::clamp(start, 0, length);
  end = std::clamp(end, start, length);
  if (end <= start) return;
  // Marks columns that already hold a sample. Without it the initial 0 would count as a value, and
  // a column whose samples are all positive would get a minimum of 0.
  std::vector<char> reached(size_t(width), 0);
  const double scale = double(width) / double(end - start);
  for (int32_t d = start; d < end; ++d) {
    // Rounding can reach width itself, hence the cap. Ten samples over 4 columns scale by 0.4:
    // sample 2 gives 0.8 and goes to column 1, sample 9 gives 3.6, rounds to 4 and is kept in
    // column 3.
    const int32_t column = std::min(int32_t(std::nearbyint((d - start) * scale)), width - 1);
    float lo = view.Mono[d], hi = lo;
    if (view.Stereo) {
      lo = std::min(lo, view.Right[d]);
      hi = std::max(hi, view.Right[d]);
    }
    if (!reached[size_t(column)]) {
      reached[size_t(column)] = 1;
      minimum[size_t(column)] = lo;
      maximum[size_t(column)] = hi;
    } else {
      minimum[size_t(column)] = std::min(minimum[size_t(column)], lo);
      maximum[size_t(column)] = std::max(maximum[size_t(column)], hi);
    }
  }
  // Starts at 1 because the first sample always lands in column 0, so there is a filled column to
  // copy from. Gaps arise when the range has fewer samples than the width.
  for (int32_t x = 1; x < width; ++x) {
    if (reached[size_t(x)]) continue;
    minimum[size_t(x)] = minimum[size_t(x - 1)];
    maximum[size_t(x)] = maximum[size_t(x - 1)];
  }
  if (softScale) {
    // Lifts quiet parts while 0, 1 and -1 stay where they are: 0.5 becomes atan(1.5) / atan(3),
    // about 0.79.
    const float k = std::atan(3.0f);
    for (int32_t x = 0; x < width; ++x) {
      minimum[size_t(x)] = std::atan(3.0f * minimum[size_t(x)]) / k;
      maximum[size_t(x)] = std::atan(3.0f * maximum[size_t(x)]) / k;
    }
  }
}

int32_t WaveSampleAtX(const TWaveRange& range, int32_t width, int32_t length, int32_t x) {
  int64_t s = range.Start;
  // The last pixel maps to End itself: for 0..999 at width 100, x = 99 gives 99 × 999 / 99 = 999.
  // The product is formed in 64 bits, as x times a long range can exceed 32.
  if (width > 1) s += int64_t(x) * (int64_t(range.End) - range.Start) / (width - 1);
  return int32_t(std::clamp<int64_t>(s, 0, std::max(length - 1, 0)));
}

int32_t WaveXAtSample(const TWaveRange& range, int32_t width, int32_t s) {
  // The default range 0..-1 makes this 0, which the next line catches before the division. For
  // 0..999 at width 100, sample 999 gives 98.9 and so pixel 99. Samples outside the range give
  // pixels outside the width; nothing is clamped here.
  const double span = double(range.End) - range.Start + 1.0;
  if (span == 0.0) return 0;
  return int32_t(std::nearbyint(double(width - 1) / span * (double(s) - range.Start)));
}

TWaveRange WaveKeepInside(TWaveRange range, int32_t width, int32_t length) {
  // The span may grow to width but never shrinks. At length 1000 and width 100, 900..1100 becomes
  // 799..999. A span longer than the data starts at 0 and ends past the last sample, so callers
  // must not index with End unchecked.
  const int64_t span = std::max<int64_t>(int64_t(range.End) - range.Start, width);
  int64_t start = range.Start;
  if (start + span > int64_t(length) - 1) start = int64_t(length) - 1 - span;
  if (start < 0) start = 0;
  const int64_t end = std::min<int64_t>(start + span, INT32_MAX);
  return {int32_t(start), int32_t(end)};
}

TWaveRange WaveZoom(const TWaveRange& range, bool zoomIn, int32_t width, int32_t length) {
  const int64_t span = int64_t(range.End) - range.Start;
  // Whole-number steps: 1000..2000 zooms in to a span of 333 × 2 = 666 about 1500, so 1167..1833,
  // and zooms out to a span of 1500.
  int64_t fresh = zoomIn ? span / 3 * 2 : 3 * span / 2;
  fresh = std::max<int64_t>(fresh, width);
  const int64_t centre = (int64_t(range.Start) + range.End) / 2;
  const int64_t start = centre - fresh / 2;
  return WaveKeepInside({int32_t(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX)),
                         int32_t(std::clamp<int64_t>(start + fresh, INT32_MIN, INT32_MAX))},
                        width, length);
}

TWaveRange WaveScroll(const TWaveRange& range, int32_t delta, int32_t width, int32_t length) {
  // Truncates towards zero, so a small delta on a short span may not move: 120 on a span of 8
  // gives 0.
  const int64_t shift = int64_t(delta) * (int64_t(range.End) - range.Start) / 1000;
  return WaveKeepInside({int32_t(std::clamp<int64_t>(range.Start + shift, INT32_MIN, INT32_MAX)),
                         int32_t(std::clamp<int64_t>(range.End + shift, INT32_MIN, INT32_MAX))},
                        width, length);
}

// The factor is the twelfth root of 2, one semitone, so twelve steps of k double the frequency.
double NoteFrequency(int32_t k) { return 7.7175 * std::pow(1.059463094, double(k + 1)); }

std::string NoteName(int32_t k) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // Rounds down for negative k too, where plain division would round towards zero. k = -1 gives
  // octave -3, and the index below wraps to 11, so the name is "B-3".
  const int32_t octave = (k >= 0 ? k / 12 : (k - 11) / 12) - 2;
  return std::string(kNames[((k % 12) + 12) % 12]) + std::to_string(octave);
}

std::string NoteText(double frequency) {
  // Written as a negated comparison so that NaN is refused along with 0 and negative values.
  if (!(frequency > 0) || !std::isfinite(frequency)) return {};
  int32_t best = 0;
  double bestDistance = 1e300;
  for (int32_t k = 0; k < 128; ++k) {
    // The logarithm compares ratios, so a semitone counts the same at both ends of the scale.
    const double distance = std::fabs(std::log2(frequency / NoteFrequency(k)));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  // Signed: negative when the frequency lies below the note. 450 Hz against 440.03 gives "A3 39
  // cents". Beyond the ends of the table the nearest end is used and the cents can far exceed 50.
  const int cents = int(std::nearbyint(1200.0 * std::log2(frequency / NoteFrequency(best))));
  return NoteName(best) + " " + std::to_string(cents) + " cents";
}

}  // namespace chromlet
