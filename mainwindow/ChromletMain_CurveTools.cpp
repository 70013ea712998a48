/*
 * Turns colour targets into points on the master, red, green and blue curves. A press calls
 * CurvesSetPoint with start, which copies the curves into the backups and selects the added dots;
 * later calls of that press move those dots. CurveTargetColor picks the wanted colour, and
 * CurvesMasterModeSplit breaks it into the parts each curve handles. The Shift drag, the pinning
 * and the master merge edit the curves without the backups.
 */
#include "mainwindow/ChromletMain_CurveTools.h"

#include <algorithm>
#include <cmath>

#include "colour/RGBLabXYZ.h"
#include "grading/models/EnvGraphDots.h"
#include "matching/CurvesExtractor.h"

namespace chromlet {

namespace {

constexpr float kX = 16384.0f, kY = 32768.0f;
constexpr int32_t kDragSnap = 100;
constexpr int32_t kPinSnap = 321;

struct TPolar {
  float Hue = 0, Chroma = 0, L = 0;
};

TPolar Polar(const TRGB& c) {
  TPolar p;
  RGBtoSXYePolarSingle(c[0], c[1], c[2], p.Hue, p.Chroma, p.L);
  return p;
}

TRGB FromPolar(const TPolar& p) {
  TRGB c{};
  SXYePolartoRGBSingle(p.Hue, p.Chroma, p.L, c[0], c[1], c[2]);
  return c;
}

// The clamp keeps colours out of range on the curve's axes: 0.25 gives x 4096 (y 8192 in Yof), and
// 1.2 counts as 1.
int32_t Xof(float v) { return static_cast<int32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * kX)); }
int32_t Yof(float v) { return static_cast<int32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * kY)); }

void SetPoint(TEnvelopeDots& curve, int32_t x, int32_t y, bool start) {
  if (start) {
    curve.SelectedDot = curve.AddDot(x, y, kDragSnap);
  } else {
    curve.MoveSelectedDot(x, y);
  }
  curve.Recalc();
}

}  // namespace

TRGB CurveTargetColor(int32_t tool, const TRGB& d, const TRGB& t, bool drag) {
  if (tool == kCurveGrey) {
    // The weights add up to 1, so a neutral D keeps its value: 0.5 on all channels gives 0.5.
    const float g = std::sqrt(0.241f * d[0] * d[0] + 0.691f * d[1] * d[1] + 0.068f * d[2] * d[2]);
    return {g, g, g};
  }
  if (tool == kCurveExact) return t;
  const TPolar pd = Polar(d), pt = Polar(t);
  TPolar out = pd;
  switch (tool) {
    case kCurveColor:
      out.Chroma = pt.Chroma;
      out.Hue = pt.Hue;
      break;
    case kCurveSat:
      out.Chroma = drag ? pd.Chroma : pt.Chroma;
      break;
    case kCurveLum:
      out.L = drag ? pd.L : pt.L;
      // A nearly grey reference has no usable chroma, so D keeps its own.
      out.Chroma = pt.Chroma > 0.001f ? pt.Chroma : pd.Chroma;
      break;
    case kCurveHue:
      out.Hue = drag ? pd.Hue : pt.Hue;
      break;
    default: return d;
  }
  return FromPolar(out);
}

TRGB CurvesSetPoint(TCurveSet& set, int32_t mode, int32_t tool, const TRGB& s, const TRGB& t, bool start, bool drag) {
  for (int i = 0; i < 4; ++i)
    if (set.Curves[size_t(i)] == nullptr || set.Backups[size_t(i)] == nullptr) return s;
  if (start)
    for (int i = 0; i < 4; ++i) set.Backups[size_t(i)]->CopyFrom(*set.Curves[size_t(i)]);
  TRGB d = s;
  // D is read through the backups, so points moved during a press don't feed back into the next
  // target. Modes 3 to 8 take S itself as D.
  if (mode < 3 || mode > 8)
    for (int c = 0; c < 3; ++c) d[size_t(c)] = set.Backups[size_t(c + 1)]->GetValueS(s[size_t(c)] * kX) / kY;
  if (mode == 7 || mode == 8) return d;
  const TRGB target = CurveTargetColor(tool, d, t, drag);
  if (mode <= 2) {
    for (int c = 0; c < 3; ++c)
      SetPoint(*set.Curves[size_t(c + 1)], Xof(s[size_t(c)]), Yof(target[size_t(c)]), start);
    return d;
  }
  float sp[3], sm = 0, tp[3], tm = 0;
  CurvesMasterModeSplit(s[0], s[1], s[2], mode, sp[0], sp[1], sp[2], sm);
  CurvesMasterModeSplit(target[0], target[1], target[2], mode, tp[0], tp[1], tp[2], tm);
  if (tool == kCurveGrey) {
    const float mean = (sp[0] + sp[1] + sp[2]) / 3.0f;
    for (int c = 0; c < 3; ++c) {
      // Modes 4 and 6 level the channels at the mean of S's parts: 0.2, 0.4 and 0.6 all go to 0.4
      // × 32767 = 13107.
      const int32_t y = (mode == 4 || mode == 6) ? static_cast<int32_t>(std::lround(mean * 32767.0f)) : 32767;
      SetPoint(*set.Curves[size_t(c + 1)], Xof(sp[c]), y, start);
    }
    return d;
  }
  if (tool == kCurveExact) SetPoint(*set.Curves[0], Xof(sm), Yof(tm), start);
  for (int c = 0; c < 3; ++c) SetPoint(*set.Curves[size_t(c + 1)], Xof(sp[c]), Yof(tp[c]), start);
  return d;
}

void CurveTargetDrag(TCurveSet& set, int32_t mode, int32_t tool, const TRGB& origin, const TRGB& d, int32_t dy) {
  for (int i = 1; i < 4; ++i)
    if (set.Curves[size_t(i)] == nullptr) return;
  TPolar p = Polar(d);
  const float fdy = static_cast<float>(dy);
  // A positive dy lowers the value: 80 pixels take 10 off L, and 150 halve the chroma.
  switch (tool) {
    case kCurveLum: p.L -= fdy / 8.0f; break;
    case kCurveSat: p.Chroma *= (300.0f - fdy) / 300.0f; break;
    case kCurveHue: p.Hue -= fdy / 800.0f; break;
    default: return;
  }
  const TRGB n = FromPolar(p);
  float op[3], om = 0, np[3], nm = 0;
  CurvesMasterModeSplit(origin[0], origin[1], origin[2], mode, op[0], op[1], op[2], om);
  CurvesMasterModeSplit(n[0], n[1], n[2], mode, np[0], np[1], np[2], nm);
  for (int c = 0; c < 3; ++c) {
    TEnvelopeDots& curve = *set.Curves[size_t(c + 1)];
    curve.AddDot(Xof(op[c]), Yof(np[c]), kDragSnap);
    curve.Recalc();
  }
}

void PinCurvesAtColor(TCurveSet& set, uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t channels[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    TEnvelopeDots* curve = set.Curves[size_t(c + 1)];
    if (curve == nullptr) continue;
    // Channels above 255 are capped before scaling; 128 gives 128 × 16384 / 255 = 8224 in whole
    // numbers.
    const int32_t x = static_cast<int32_t>(std::min<uint32_t>(channels[c], 255u) * 16384u / 255u);
    curve->AddDot(x, curve->GetValue(x), kPinSnap);
    curve->Recalc();
  }
}

bool CurvesMasterToRGB(TEnvelopeDots& master, TEnvelopeDots& red, TEnvelopeDots& green, TEnvelopeDots& blue,
                       bool after) {
  const bool diagonal = master.Count == 2 && master.Dots[0].X == 0 && master.Dots[0].Y == 0 &&
                        master.Dots[1].X == 16384 && master.Dots[1].Y >= 32767;
  if (diagonal) {
    ExtractMasterCurveFromRGB(red, green, blue, !after, master);
    return false;
  }
  for (TEnvelopeDots* channel : {&red, &green, &blue}) {
    if (after) {
      channel->Densify(1639);
      channel->ApplyCurve(master);
    } else {
      // The master has to act first here, so a copy of it is run through the channel and then
      // replaces the channel. The master itself must stay intact for the remaining channels until
      // the reset after the loop.
      TEnvelopeDots copy;
      copy.CopyFrom(master);
      copy.Densify(1639);
      copy.ApplyCurve(*channel);
      channel->CopyFrom(copy);
    }
  }
  master.ResetDots(2);
  return true;
}

}  // namespace chromlet
