// Colour wheels as numbers: a wheel dot's position gives an RGB offset whose channels are
// cosines 120 degrees apart (up red, lower left green, lower right blue) and its brightness
// shifts all three. Lift/gamma/gain wheels become slope/offset/power values in the manner of
// an ASC colour decision list (out = max(slope * in + offset, 0) ^ power per channel);
// shadows/midtones/highlights wheels with their range splits become per-channel curves. Both
// can be written into the curve model as control points (x on 0..16384, y on a 32768 scale:
// an output of 1.0 is written as 32768).
// Depends on the curve model and the wheel dot of grading/ and the float pixel of core/; no
// toolkit (the wheel ring picture is in colour/gui/LibColorDecisionList_Qt.h).
#pragma once

#include "core/Images128.h"
#include "grading/models/CWDotPoint.h"

namespace chromlet {

class TEnvelopeDots;

// Nine singles in the order of the stored record: offsets, powers, slopes, each R, G, B.
struct TLGGValues {
  float Offset[3] = {0, 0, 0};
  float Power[3] = {1, 1, 1};
  float Slope[3] = {1, 1, 1};
};
static_assert(sizeof(TLGGValues) == 9 * sizeof(float));

// The three wheels of the shadows/midtones/highlights mode (R, G, B offsets in each pixel, the
// fourth single unused) and the input levels at which they act, rising within 0..1.
struct TWheelOffsets {
  TBGRAPixel128 Wheels[3] = {};  // shadows, midtones, highlights
  float Splits[3] = {0, 0, 0};
};

// theta = atan2(-x, y) from straight up, positive to the left; r = |(x, y)|;
// R = amount + r cos theta, G = amount + r cos(theta - 2pi/3), B = amount + r cos(theta - 4pi/3).
void WheelDotToRGBOffsets(float& r, float& g, float& b, float x, float y, float amount);

// Offsets: lift x 0.1; powers: 0.5 ^ gamma offsets; slopes: gain x 0.25 + 1. Each dot is read
// as x / 100, y / 100 and brightness / 100.
void ColorWheelsToLGG(const TCWDotPoint& lift, const TCWDotPoint& gamma, const TCWDotPoint& gain,
                      TLGGValues& values);
// The offsets of the three dots into the B, G, R singles of the three pixels (the layout of a
// TWheelOffsets' Wheels); the fourth single of each is left alone.
void ColorWheelsToRGBOffsets(const TCWDotPoint& dot1, const TCWDotPoint& dot2, const TCWDotPoint& dot3,
                             TBGRAPixel128 (&out)[3]);

// Six points per curve spread over the input range where slope * in + offset runs from 0 to 1.
void SOPToCurves(const TLGGValues& values, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                 TEnvelopeDots& curveB);
// Eleven points per curve: the diagonal plus 0.2 x a spline through the wheels' offsets at the
// splits (0 at both ends).
void SMHWheelsToCurves(const TWheelOffsets& wheels, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                       TEnvelopeDots& curveB);

// The uniform Catmull-Rom spline in single precision:
// 0.5 (2 P1 + (P2 - P0) t + (2 P0 - 5 P1 + 4 P2 - P3) t^2 + (3 P1 - P0 - 3 P2 + P3) t^3).
float CatmullRom(float t, float p0, float p1, float p2, float p3);
// The segment xa..xb at q; a segment of no width gives p2.
float CatmullRomSegment(float q, float xa, float xb, float p0, float p1, float p2, float p3);
// Value at q of the spline through five nodes x[0] < ... < x[4] with values y; y[0] below x[0],
// y[4] from x[4] on; the end segments repeat their end value as the outer control point.
float SMHSplineValue(float q, const float (&x)[5], const float (&y)[5]);

}  // namespace chromlet
