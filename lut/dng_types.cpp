/*
 * Applies a profile's tables to colours and its curve to single values. ApplyToRGB turns a colour
 * into hue, saturation and value, lets Lookup mix the eight entries around it, and converts back.
 * Curve values come from EvaluatePoints, which walks the points in order and serves both
 * directions, or from EvaluateIncreasing, which guesses the place from even spacing and gives the
 * same result only if InputsIncrease holds.
 */
#include "lut/dng_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/LogGamma.h"
#include "core/ImagesColorModels.h"
#include "core/ShowMessageUniversal.h"
#include "lut/dng_default.h"

namespace chromlet {

namespace {

// Linear interpolation over the first neighbouring pair around x whose inputs rise; 1 when
// there is none above the first point. get(i) gives (input, output) of point i, already exchanged for the inverse.
template <class Get>
float EvaluatePoints(const std::vector<TDNGHVPoint>& points, float x, Get get) {
  if (points.empty()) return 1.0f;
  const TDNGHVPoint p0 = get(points[0]);
  // Below a positive first input the curve follows a straight line to the origin: a first point
  // (0.2, 0.1) and x = 0.1 give 0.05.
  if (x < p0.Input && p0.Input > 0.0f) return p0.Output * x / p0.Input;
  // Below a first point at 0 or under: its value, as raw converters extend a curve (1 would
  // turn a negative channel white).
  if (x < p0.Input) return p0.Output;
  if (points.size() < 2) return 1.0f;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const TDNGHVPoint a = get(points[i]), b = get(points[i + 1]);
    // Pairs with equal or falling inputs are passed over, which also avoids a division by zero.
    // NaN matches no pair and ends in the 1 below.
    if (a.Input <= x && x <= b.Input && b.Input > a.Input)
      return a.Output + (b.Output - a.Output) * (x - a.Input) / (b.Input - a.Input);
  }
  return 1.0f;
}

}  // namespace

TDNGHSVTable::TDNGHSVTable(int32_t hues, int32_t sats, int32_t vals) : Hues(hues), Sats(sats), Vals(vals) {}

bool TDNGHSVTable::HasAllEntries() const {
  // Lookup indexes Entries without limits, so the divisions, which are public and can be changed
  // alone, must agree with the stored count.
  return Hues > 0 && Sats > 0 && Vals > 0 &&
         Entries.size() == size_t(Hues) * size_t(Sats) * size_t(Vals);
}

void TDNGHSVTable::SetIdentity() {
  Entries.assign(size_t(std::max(Hues, 0)) * size_t(std::max(Sats, 0)) * size_t(std::max(Vals, 0)),
                 TDNGHSVEntry{});
}

TDNGHSVEntry& TDNGHSVTable::Entry(int32_t hue, int32_t sat, int32_t val) {
  return const_cast<TDNGHSVEntry&>(static_cast<const TDNGHSVTable&>(*this).Entry(hue, sat, val));
}

const TDNGHSVEntry& TDNGHSVTable::Entry(int32_t hue, int32_t sat, int32_t val) const {
  // std::clamp needs a low limit that is not above the high one, hence the max with 0 for an axis
  // without divisions.
  hue = std::clamp(hue, 0, std::max(Hues - 1, 0));
  sat = std::clamp(sat, 0, std::max(Sats - 1, 0));
  val = std::clamp(val, 0, std::max(Vals - 1, 0));
  return Entries[(size_t(val) * size_t(Hues) + size_t(hue)) * size_t(Sats) + size_t(sat)];
}

void TDNGHSVTable::Lookup(float& hue, float& sat, float& val) const {
  if (!HasAllEntries() || std::isnan(hue) || std::isnan(sat) || std::isnan(val)) return;
  float h = hue;
  if (h < 0.0f) h += 360.0f;
  // Hue is a circle of Hues columns. With 90 columns, 358 degrees gives 89.5, so columns 89 and 0
  // are mixed half and half; 360 degrees gives 90, which is column 0 again.
  float hs = h / 360.0f * float(Hues);
  int32_t h0 = static_cast<int32_t>(hs);
  if (h0 == Hues) {
    hs -= float(Hues);
    h0 = 0;
  }
  if (h0 < 0 || h0 > Hues) {  // hues beyond one turn either way
    hs -= std::floor(hs / float(Hues)) * float(Hues);
    h0 = std::clamp(static_cast<int32_t>(hs), 0, Hues - 1);
  }
  const int32_t h1 = (h0 + 1) % Hues;
  const float fh = hs - float(h0);

  // Saturation and value are not circular: 1.0 falls on the last index. Above 1 both neighbours
  // are that last entry, so the weights have no effect. With Vals = 1 the value axis drops out in
  // the same way.
  const float ss = float(Sats - 1) * sat;
  const int32_t s0 = std::clamp(static_cast<int32_t>(ss), 0, Sats - 1);
  const int32_t s1 = std::min(s0 + 1, Sats - 1);
  const float fs = ss - float(s0);
  const float ls = float(Vals - 1) * val;
  const int32_t l0 = std::clamp(static_cast<int32_t>(ls), 0, Vals - 1);
  const int32_t l1 = std::min(l0 + 1, Vals - 1);
  const float fl = ls - float(l0);

  // Every index is inside its axis here, so the entries are read without Entry's limits.
  auto at = [&](int32_t hu, int32_t sa, int32_t va) {
    return &Entries[(size_t(va) * size_t(Hues) + size_t(hu)) * size_t(Sats) + size_t(sa)];
  };
  const TDNGHSVEntry* e[8] = {at(h0, s0, l0), at(h1, s0, l0), at(h0, s1, l0), at(h1, s1, l0),
                              at(h0, s0, l1), at(h1, s0, l1), at(h0, s1, l1), at(h1, s1, l1)};
  auto mix = [&](float TDNGHSVEntry::*field) {
    // The order of e matters: hue changes fastest, then saturation, then value. Each line removes
    // the hue axis; the return removes the other two.
    const float a = (1 - fh) * (e[0]->*field) + fh * (e[1]->*field);
    const float b = (1 - fh) * (e[2]->*field) + fh * (e[3]->*field);
    const float c = (1 - fh) * (e[4]->*field) + fh * (e[5]->*field);
    const float d = (1 - fh) * (e[6]->*field) + fh * (e[7]->*field);
    return (1 - fl) * ((1 - fs) * a + fs * b) + fl * ((1 - fs) * c + fs * d);
  };
  hue = hue + mix(&TDNGHSVEntry::HueShift);
  // Limited to 0..1 as raw converters apply the tables: a saturation above 1 gives negative
  // channels.
  const float scaled = sat * mix(&TDNGHSVEntry::SatScale);
  sat = scaled > 0.0f ? std::min(scaled, 1.0f) : 0.0f;
  val = val * mix(&TDNGHSVEntry::ValScale);
  if (hue > 360.0f) hue -= 360.0f;
}

void TDNGHSVTable::ApplyToRGB(float& r, float& g, float& b, int32_t encoding) const {
  float h, s, v;
  RGBToHSV(r, g, b, h, s, v);
  // Lookup both finds the entry by this value and scales it, so the scale works on the encoded
  // value and decoding has to wait until afterwards.
  if (encoding > 0) v = LinearToGammaSRGB(v);
  Lookup(h, s, v);
  if (encoding > 0) v = GammaSRGBToLinear(v);
  HSVToRGB(h, s, v, r, g, b);
}

bool TDNGHSVTable::CheckHueDiscontinuity() const {
  try {
    if (!HasAllEntries()) return false;
    // The return inside leaves only this lambda: the first scale above 7 is reported, the rest are
    // not, and the method's result does not depend on it.
    [&] {
      for (int32_t h = 0; h < Hues; ++h)
        for (int32_t s = 0; s < Sats; ++s)
          for (int32_t v = 0; v < Vals; ++v) {
            const float scale = Entry(h, s, v).ValScale;
            if (scale > 7.0f) {
              char text[160];
              std::snprintf(text, sizeof text,
                            "TDNGHSVTable Brightness over amplification found at H=%d/%d, S=%d, V=%d/%d, VAmpl=%d",
                            h, Hues, s, v, Vals, static_cast<int>(std::nearbyint(std::min(scale, 1e9f))));
              ShowMessage(text);
              return;
            }
          }
    }();
    // Lookup averages shifts as plain numbers, so neighbours of +175 and -175 mix to 0 although
    // they are only 10 degrees apart on the circle. Their difference of 350 is what this finds.
    // The last column is compared with the first because Lookup mixes those too.
    for (int32_t h = 0; h < Hues; ++h)
      for (int32_t s = 0; s < Sats; ++s)
        for (int32_t v = 0; v < Vals; ++v)
          if (std::fabs(Entry(h, s, v).HueShift - Entry((h + 1) % Hues, s, v).HueShift) > 170.0f) return true;
    return false;
  } catch (...) {
    ShowMessage("Exception in TDNGHSVTable.CheckHueDiscontinuity");
    return false;
  }
}

TDNGHVTable::TDNGHVTable(int32_t n) : Points(size_t(std::max(n, 0))) {}

void TDNGHVTable::SetLinear() {
  const size_t n = Points.size();
  for (size_t i = 0; i < n; ++i) {
    // Five points give 0, 0.25, 0.5, 0.75 and 1; a single point sits at 0, which avoids dividing
    // by zero.
    const float x = n > 1 ? float(i) / float(n - 1) : 0.0f;
    Points[i] = {x, x};
  }
}

void TDNGHVTable::SetACR3Default() {
  const size_t n = Points.size();
  for (size_t i = 0; i < n; ++i) {
    const float x = n > 1 ? float(i) / float(n - 1) : 0.0f;
    Points[i] = {x, dng_tone_curve_acr3_calc(x)};
  }
}

float TDNGHVTable::Evaluate(float x) const {
  return EvaluatePoints(Points, x, [](const TDNGHVPoint& p) { return p; });
}

float TDNGHVTable::EvaluateInverse(float y) const {
  // Exchanging the pair lets one search serve both directions. Where the outputs rise and fall,
  // the first rising pair around y decides.
  return EvaluatePoints(Points, y, [](const TDNGHVPoint& p) { return TDNGHVPoint{p.Output, p.Input}; });
}

bool TDNGHVTable::InputsIncrease() const {
  // The negated comparison also refuses a NaN input. Lists of fewer than two points pass.
  for (size_t i = 0; i + 1 < Points.size(); ++i)
    if (!(Points[i + 1].Input > Points[i].Input)) return false;
  return true;
}

float TDNGHVTable::EvaluateIncreasing(float x) const {
  if (Points.size() < 2) return Evaluate(x);
  const TDNGHVPoint& p0 = Points[0];
  if (x < p0.Input && p0.Input > 0.0f) return p0.Output * x / p0.Input;
  if (x < p0.Input) return p0.Output;
  // The first pair holding x ends at the first point whose input is not below x.
  const size_t n = Points.size();
  // NaN has to leave here because the cast to an index below would be undefined for it; Evaluate
  // gives 1 for it as well.
  if (std::isnan(x) || x > Points[n - 1].Input) return 1.0f;
  // Curves of real profiles space their inputs evenly: the point the spacing predicts is at most
  // a step or two from that one; a few steps more and the search takes over.
  const float span = Points[n - 1].Input - p0.Input;
  // With inputs 0, 0.25, 0.5, 0.75, 1 and x = 0.3 the guess is index 1; one step up reaches 2, and
  // the pair 1, 2 holds x.
  size_t at = std::min(n - 1, static_cast<size_t>(float(n - 1) * ((x - p0.Input) / span)));
  constexpr int kSteps = 4;
  int steps = 0;
  while (at > 0 && Points[at - 1].Input >= x && ++steps <= kSteps) --at;
  while (Points[at].Input < x && ++steps <= kSteps) ++at;
  if (steps > kSteps)
    at = size_t(std::lower_bound(Points.begin(), Points.end(), x,
                                 [](const TDNGHVPoint& p, float v) { return p.Input < v; }) -
                Points.begin());
  // An x equal to the first input gives at = 0 and uses the first pair. On an inner point the pair
  // that ends there is taken, as in Evaluate.
  const size_t i = at == 0 ? 0 : at - 1;
  const TDNGHVPoint a = Points[i], b = Points[i + 1];
  return a.Output + (b.Output - a.Output) * (x - a.Input) / (b.Input - a.Input);
}

}  // namespace chromlet
