/*
 * Reads tone curves out of an image, writes them back into images and splits off a common master
 * curve. Extraction narrows each channel to its used range, sorts the pixels into brightness bins,
 * reduces each bin to one level per channel and plots these levels as curve dots. Equalisation
 * takes another path: one histogram per channel, whose running sum becomes the curve. Applying
 * turns the three curves into byte tables first and then runs over the pixels. Most failures end
 * in a message and, where the function has a result, in false, with curves already written left as
 * they are.
 */
#include "matching/CurvesExtractor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr int32_t kSnap = 100;          // AddDot's snap distance
constexpr int32_t kMinBinPixels = 5;    // mean bins need more pixels than this
constexpr int32_t kMasterGap = 1639;    // the master's inverse is densified to this gap
constexpr double kCurveToByte = 128.502;  // 32767 / 128.502 = 254.99: full scale rounds to 255

bool TakesPart(const TBGRAPixel32& p) { return p.A > 128; }

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
// value must be finite and fit an int32_t, since the cast does not check it; callers with wild
// values limit them first.
int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

// Channel c of a pixel: 0 red, 1 green, 2 blue.
int32_t Channel(const TBGRAPixel32& p, int c) { return c == 0 ? p.R : (c == 1 ? p.G : p.B); }

// Serves three uses: a sum with its pixel count, an extreme with Count fixed at 1, or a finished
// level that is read as V / Count.
struct TBin {
  double V[3] = {0, 0, 0};
  int64_t Count = 0;
};

// Smallest (or largest) channel values of the pixels taking part; 0 (255) when none does.
void ChannelRange(const TImage32& image, bool largest, int32_t out[3]) {
  bool any = false;
  // Each search starts at the end opposite to its goal, so the first pixel taking part replaces
  // it. Without such a pixel these starts would give a reversed range, so out gets the full 0..255
  // side instead.
  int32_t v[3] = {largest ? 0 : 255, largest ? 0 : 255, largest ? 0 : 255};
  for (int32_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel32& p = image.Data[i];
    if (!TakesPart(p)) continue;
    any = true;
    for (int c = 0; c < 3; ++c) v[c] = largest ? std::max(v[c], Channel(p, c)) : std::min(v[c], Channel(p, c));
  }
  for (int c = 0; c < 3; ++c) out[c] = any ? v[c] : (largest ? 255 : 0);
}

}  // namespace

// Checks run before anything is touched, so a refused call leaves image and curves unchanged.
// Afterwards the pixels are binned, bins become levels and levels become dots, with method
// choosing the key and the way a level is formed.
bool ExtractCurvesFromImage(TImage32& image, TEnvelopeDots* curveR, TEnvelopeDots* curveG,
                            TEnvelopeDots* curveB, int32_t method, bool inverse, int32_t bins) {
  TEnvelopeDots* curves[3] = {curveR, curveG, curveB};
  static const char* const kMissing[3] = {"Error in ExtractCurvesFromImage: CR=nil",
                                          "Error in ExtractCurvesFromImage: CG=nil",
                                          "Error in ExtractCurvesFromImage: CB=nil"};
  for (int c = 0; c < 3; ++c)
    if (!curves[c]) {
      ShowMessageProc(_(kMissing[c]));
      return false;
    }
  if (image.Size <= 0 || !image.Data) {
    ShowMessageProc(_("ExtractCurvesFromImage: image is empty"));
    return false;
  }
  if (bins < kExtractMinBins || bins > kExtractMaxBins) {
    ShowMessageProc(_("Error in ExtractCurvesFromImage: Bins=") + std::to_string(bins));
    return false;
  }
  if (method < 0 || method > 8) {
    ShowMessageProc(_("Error in ExtractCurvesFromImage: Method=") + std::to_string(method));
    return false;
  }
  // Moved forward before each later part, so the catch at the end can tell how far the work got.
  const char* stage = "Exception in ExtractCurvesFromImage 1.01";
  try {
    for (TEnvelopeDots* c : curves) c->Bipolar = false;

    // Max-filtering before the minimum and min-filtering before the maximum keep single
    // stray pixels out of the range.
    int32_t lo[3] = {0, 0, 0}, hi[3] = {255, 255, 255};
    // Methods 5 to 7 skip this, leave the image unfiltered and keep the range 0..255. For the
    // others the min passes work on pixels already max-filtered, and the binning below reads that
    // filtered result too.
    if (method <= 4 || method == 8) {
      image.FilterMax();
      image.FilterMax();
      ChannelRange(image, false, lo);
      image.FilterMin();
      image.FilterMin();
      image.FilterMin();
      ChannelRange(image, true, hi);
    }
    // A flat channel would divide by zero when normalised. One that holds 200 throughout becomes
    // 200..201 and normalises to 0; one at 255 becomes 255..256.
    for (int c = 0; c < 3; ++c)
      if (hi[c] == lo[c]) ++hi[c];

    // The flag is negated because the equaliser's plain direction is level to share of pixels. The
    // other methods build tone to level, which is its inverse form.
    if (method == 8)
      return EqualizeHistogramByCurves(image, *curveR, *curveG, *curveB, lo[0], lo[1], lo[2], hi[0],
                                       hi[1], hi[2], bins, !inverse);

    const size_t n = size_t(bins);
    const double last = bins - 1;
    std::vector<TBin> sum(n), low(n), high(n);
    // The extremes start outside what a byte can improve on, so the first pixel sets both. Their
    // Count of 1 makes the product taken for methods 3 and 4 equal 1.
    for (size_t b = 0; b < n; ++b) {
      low[b] = TBin{{65535, 65535, 65535}, 1};
      high[b] = TBin{{0, 0, 0}, 1};
    }
    auto normalised = [&](const TBGRAPixel32& p, int c) {
      return double(Channel(p, c) - lo[c]) / double(hi[c] - lo[c]);
    };
    // The limit is needed: the weights of methods 0 and 1 add up to 1.05, so with 130 bins a white
    // pixel gives 129 × 1.05 = 135, which must fall back to bin 129.
    auto binOf = [&](double key) { return size_t(std::clamp(RoundInt(last * key), 0, bins - 1)); };
    for (int32_t i = 0; i < image.Size; ++i) {
      const TBGRAPixel32& p = image.Data[i];
      if (!TakesPart(p)) continue;
      const double nR = normalised(p, 0), nG = normalised(p, 1), nB = normalised(p, 2);
      double key;
      switch (method) {
        case 0:
        case 1: key = 0.35 * nR + 0.5 * nG + 0.2 * nB; break;
        case 5: key = p.R / 255.0; break;
        case 6: key = p.G / 255.0; break;
        case 7: key = p.B / 255.0; break;
        default: key = (nR + nG + nB) * 0.3333; break;
      }
      const size_t b = binOf(key);
      // The pixel is scaled from its own key to the bin's, so a wide bin does not blur the level.
      const double s = (b > 0 && key > 0) ? (double(b) / last) / key : 1.0;
      // With 5 bins a key of 0.6 gives 2.4, hence bin 2, which stands for 0.5. Then s = 0.5 / 0.6
      // = 0.833 and a value of 120 adds 100 to the sum, while high and low take the raw 120. Bin 0
      // is not scaled, since its key of 0 would wipe out the values.
      for (int c = 0; c < 3; ++c) {
        const int32_t v = Channel(p, c);
        sum[b].V[c] += s * v;
        high[b].V[c] = std::max(high[b].V[c], double(v));
        low[b].V[c] = std::min(low[b].V[c], double(v));
      }
      ++sum[b].Count;
    }

    stage = "Exception in ExtractCurvesFromImage 1";
    // Method 4: per bin and channel, the sums and counts of values above and below the grey.
    std::vector<TBin> above(n), below(n);
    std::vector<int64_t> aboveCount(3 * n, 0), belowCount(3 * n, 0);
    if (method == 4) {
      for (int32_t i = 0; i < image.Size; ++i) {
        const TBGRAPixel32& p = image.Data[i];
        if (!TakesPart(p)) continue;
        const size_t b = binOf((normalised(p, 0) + normalised(p, 1) + normalised(p, 2)) / 3);
        // For a pixel 200, 100, 60 the grey is 120: red counts as above, green and blue as below.
        // A value equal to the grey counts on neither side, so neutral pixels add nothing.
        const double g = (double(p.R) + p.G + p.B) / 3;
        for (int c = 0; c < 3; ++c) {
          const double v = Channel(p, c);
          if (v > g) {
            above[b].V[c] += v;
            ++aboveCount[3 * b + size_t(c)];
          } else if (v < g) {
            below[b].V[c] += v;
            ++belowCount[3 * b + size_t(c)];
          }
        }
      }
      for (size_t b = 0; b < n; ++b)
        for (int c = 0; c < 3; ++c) {
          // The small addend avoids 0 / 0 for a side without values, which becomes 0. It hardly
          // moves the rest: a single 200 gives 199.98.
          high[b].V[c] = above[b].V[c] / (double(aboveCount[3 * b + size_t(c)]) + 1e-4);
          low[b].V[c] = below[b].V[c] / (double(belowCount[3 * b + size_t(c)]) + 1e-4);
        }
      // The two end bins always give points; their values are replaced by the range below.
      for (int c = 0; c < 3; ++c)
        for (size_t b : {size_t(0), n - 1}) {
          // Set after the divisions above, so the forced counts do not enter the means and matter
          // just to the later test for a dot.
          aboveCount[3 * b + size_t(c)] = 1;
          belowCount[3 * b + size_t(c)] = 1;
        }
    }

    // value[b].V / value[b].Count is the bin's level (0..255); Count 0 means no point.
    std::vector<TBin> value(n);
    for (size_t b = 0; b < n; ++b) {
      TBin& v = value[b];
      const TBin& s = sum[b];
      switch (method) {
        case 1:
        case 2:
          // Empty bins are skipped: the untouched 65535 / 0 entries would put them at the top.
          if (s.Count > 0) {
            // Mean, minimum and maximum weigh the same: 100, 80 and 150 give 110. Methods 1 and 2
            // share this step and differ in the key that chose the bin.
            for (int c = 0; c < 3; ++c) v.V[c] = (s.V[c] / double(s.Count) + low[b].V[c] + high[b].V[c]) / 3;
            v.Count = 1;
          }
          break;
        case 3:
        case 4:
          if (b + 1 < n) {
            if (method == 3 && s.Count == 0) break;
            // For method 3 the maximum's share grows from a third in dark bins to two thirds in
            // bright ones: a bin halfway up gets 1.5 / 3 = 0.5. Method 4 takes the middle of its
            // two means throughout.
            const double t = method == 4 ? 0.5 : std::clamp(3.0 * double(b) / last, 1.0, 2.0) / 3;
            for (int c = 0; c < 3; ++c) v.V[c] = t * high[b].V[c] + (1 - t) * low[b].V[c];
            v.Count = low[b].Count * high[b].Count;
          } else {
            // The last bin passes on its sum and count, so its level is the plain mean, or no
            // level when the bin is empty.
            v = s;
          }
          break;
        default:
          if (s.Count > kMinBinPixels) {
            for (int c = 0; c < 3; ++c) v.V[c] = s.V[c] / double(s.Count);
            v.Count = 1;
          }
          break;
      }
    }

    stage = "Exception in ExtractCurvesFromImage 2";
    // Lifts the levels of methods 0 to 2 a little: 5 bins give 1.2, so 100 is plotted as 120.
    // Levels above 212 would pass the top, hence the limit at AddDot.
    const double f = method <= 2 ? double(bins + 1) / bins : 1.0;
    for (int c = 0; c < 3; ++c) {
      TEnvelopeDots& curve = *curves[c];
      curve.Clear();
      for (size_t b = 0; b < n; ++b) {
        const bool has = value[b].Count > 0 &&
                         (method != 4 || (aboveCount[3 * b + size_t(c)] > 0 && belowCount[3 * b + size_t(c)] > 0));
        // Dots are spread evenly, with the last exactly at kMaxX. At 130 bins they lie about 127
        // apart, still wider than kSnap; a higher bin limit has to keep that relation.
        const int32_t x = int32_t(int64_t(b) * TEnvelopeDots::kMaxX / (bins - 1));
        if (has) {
          const double y = value[b].V[c] / double(value[b].Count) / 255 * TEnvelopeDots::kMaxY * f;
          curve.AddDot(x, std::min(TEnvelopeDots::kMaxY, RoundInt(y)), kSnap);
        } else if (b == 0) {
          curve.AddDot(0, 0, kSnap);
        } else if (b + 1 == n) {
          curve.AddDot(TEnvelopeDots::kMaxX, TEnvelopeDots::kMaxY, kSnap);
        }
      }
      if (method <= 4) {
        // A range raised to 256 would pass the curve's top.
        if (curve.Count > 0) curve.Dots[0].Y = std::min(TEnvelopeDots::kMaxY, RoundInt(lo[c] * 32767.0 / 255));
        // Index bins - 1 exists when each bin gave its own dot. After a skipped bin the count is
        // smaller, and the last dot keeps the level it was added with.
        if (bins - 1 < curve.Count)
          curve.Dots[bins - 1].Y = std::min(TEnvelopeDots::kMaxY, RoundInt(hi[c] * 32767.0 / 255));
      }
      if (curve.Count < 2) curve.ResetDots(2);
      // Transposing follows the edits of the end dots, so these are swapped as well, and Recalc
      // comes after the last change to the dots.
      if (inverse) curve.Transpose();
      curve.Recalc();
    }
    return true;
  } catch (...) {
    ShowMessageProc(_(stage));
    return false;
  }
}

// Places each dot at a level and at the share of pixels below that level. The histogram is
// overwritten on the way, so the total and the used bins are gathered before the running sum is
// formed.
void EqualizeHistogramByCurve(TSample32& histogram, TEnvelopeDots& curve, int32_t min, int32_t max,
                              bool inverse) {
  try {
    const int32_t n = histogram.Data ? histogram.Length : 0;
    curve.ResetDots(n);
    // Read back because the curve may hold fewer dots than there are bins. Dots are then spread
    // over the bins: with 256 bins and 130 dots, dot 1 reads position 255 / 129 = 1.98.
    const int32_t points = curve.Count;
    const bool automatic = min == -1 && max == -1;
    int32_t first = -1, lastBin = 0;
    double total = 0;
    for (int32_t i = 0; i < n; ++i) {
      const float h = histogram[i];
      total += h;
      if (h > 0) {
        // Bins 0 and 1 never start the range: the first non-empty bin at 2 or above does, two
        // bins early.
        if (first < 0) first = i - 2;
        // One bin past the last filled one is kept, because an exclusive sum first shows the whole
        // total there. Filled bins 10 to 200 give the range 8 to 201.
        lastBin = i + 1;
      }
    }
    if (automatic) {
      lastBin = std::min(lastBin, 255);
      min = 0;
      max = 255;
    }
    histogram.CumulateExclusive();
    if (n <= 0 || total < 1e-4) return;
    // Runs downwards so that deleting dot j does not shift the dots still to be visited.
    for (int32_t j = points - 1; j >= 0; --j) {
      const double l = std::clamp(double(j) * (n - 1) / (points - 1), 0.0, double(n - 1));
      if (automatic && (l < std::max(first, 0) || l > lastBin)) {
        curve.DeleteDot(j);
        continue;
      }
      const double v = histogram.Interpolate(float(l)) / total;
      // With min 20, max 220 and 5 dots, dot 1 stands for level 70, which is 4498 on the X axis. A
      // share of 0.25 gives 8192 on the Y axis; inverse swaps the two roles.
      const double m = min + double(j) * (max - min) / (points - 1);
      TEnvelopeDot& dot = curve.Dots[j];
      if (!inverse) {
        dot.X = RoundInt(m * TEnvelopeDots::kMaxX / 255);
        dot.Y = std::min(TEnvelopeDots::kMaxY, RoundInt(v * TEnvelopeDots::kMaxY));
      } else {
        dot.X = std::clamp(RoundInt(v * TEnvelopeDots::kMaxX), 0, TEnvelopeDots::kMaxX);
        dot.Y = RoundInt(m * TEnvelopeDots::kMaxY / 255);
      }
    }
    // Empty bins repeat the running sum, so in the inverse form neighbouring dots can get the same
    // X. The order is therefore repaired before Recalc.
    curve.RepairOrder();
    curve.Recalc();
  } catch (...) {
    ShowMessageProc(_("Exception in EqualizeHistogramByCurve"));
  }
}

bool EqualizeHistogramByCurves(const TImage32& image, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                               TEnvelopeDots& curveB, int32_t minR, int32_t minG, int32_t minB,
                               int32_t maxR, int32_t maxG, int32_t maxB, int32_t bins, bool inverse) {
  const int32_t lo[3] = {minR, minG, minB}, hi[3] = {maxR, maxG, maxB};
  try {
    // An empty range divides by zero.
    if (bins < 1 || maxR == minR || maxG == minG || maxB == minB) throw std::domain_error("range");
    TSample32 hist[3];
    for (TSample32& h : hist) {
      if (!h.Alloc(bins)) throw std::bad_alloc();
      h.Clear();
    }
    for (int32_t i = 0; i < image.Size && image.Data; ++i) {
      const TBGRAPixel32& p = image.Data[i];
      if (!TakesPart(p)) continue;
      for (int c = 0; c < 3; ++c) {
        // Division drops the fraction: with 5 bins and a range of 20..220, level 130 gives 4 × 110
        // / 200 = 2.2, so bin 2. Values outside the range are counted in the end bins.
        const int64_t b = int64_t(bins - 1) * (Channel(p, c) - lo[c]) / (int64_t(hi[c]) - lo[c]);
        hist[c][int32_t(std::clamp<int64_t>(b, 0, bins - 1))] += 1;
      }
    }
    TEnvelopeDots* curves[3] = {&curveR, &curveG, &curveB};
    // The automatic range of -1, -1 cannot arise here, since equal bounds were refused above.
    for (int c = 0; c < 3; ++c) EqualizeHistogramByCurve(hist[c], *curves[c], lo[c], hi[c], inverse);
    return true;
  } catch (...) {
    ShowMessageProc(_("Exception in EqualizeHistogramByCurves, MinR=") + std::to_string(minR) + " MaxR=" +
                    std::to_string(maxR));
    return false;
  }
}

// Alpha is neither tested nor changed: each pixel is mapped, including those the extraction leaves
// out.
void ApplyCurvesToImage32(TImage32& image, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                          TEnvelopeDots& curveB, float amount) {
  if (!image.Data || image.Size <= 0) return;
  // One table per channel: the curve is evaluated once per level, not per pixel.
  uint8_t table[3][256];
  TEnvelopeDots* curves[3] = {&curveR, &curveG, &curveB};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      const double y = curves[c]->GetValueS(float(v * 16384.0 / 255));
      const double out = double(amount) * y / kCurveToByte + (1.0 - double(amount)) * v;
      // The inner limit comes before rounding so that the cast stays within int32_t; a result that
      // is not finite becomes 0. As an example, amount 0.5 with level 100 and a curve value worth
      // 128 gives 114.
      table[c][v] = uint8_t(std::isfinite(out) ? std::clamp(RoundInt(std::clamp(out, -1.0, 256.0)), 0, 255) : 0);
    }
  for (int32_t i = 0; i < image.Size; ++i) {
    TBGRAPixel32& p = image.Data[i];
    p.R = table[0][p.R];
    p.G = table[1][p.G];
    p.B = table[2][p.B];
  }
}

void ExtractMasterCurveFromRGB(TEnvelopeDots& curveR, TEnvelopeDots& curveG, TEnvelopeDots& curveB,
                               bool onInput, TEnvelopeDots& master) {
  try {
    // The mean must be taken before the loop, which rewrites the channel curves one after the
    // other.
    master.AverageOf(curveR, curveG, curveB);
    TEnvelopeDots work;
    for (TEnvelopeDots* channel : {&curveR, &curveG, &curveB}) {
      // Each channel starts from a fresh copy, because composing changes work and master itself
      // has to stay as it is.
      work.CopyFrom(master);
      work.Transpose();
      work.Densify(kMasterGap);
      // With onInput, master followed by the new channel curve gives the old channel curve again;
      // otherwise the new channel curve followed by master does. The first form builds the result
      // in work and copies it back, the second changes the channel directly.
      if (onInput) {
        work.ApplyCurve(*channel);
        work.ExtendToEnds(false, false, 1);
        channel->CopyFrom(work);
      } else {
        channel->ApplyCurve(work);
      }
    }
  } catch (...) {
    ShowMessageProc(_("Exception in ExtractMasterCurveFromRGB"));
  }
}

}  // namespace chromlet
