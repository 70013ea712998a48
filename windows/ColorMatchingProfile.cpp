/*
 * Matches a working image's colours to a reference by writing white balance, RGB curves, circular
 * grids and a luminance curve into the host's preset. The calls need this order:
 * PrepareSourceImages makes reduced copies, StartMatching balances and maps the source and
 * measures both images, and DoMatching turns the measurements into grid and curve dots. Profiles
 * and cumulative histograms are members that carry results between the calls, so DoMatching can
 * run again with other hue, saturation or luminance depths without a new analysis. The hue vectors
 * are working copies that PrepareHueVectors refills for each pass.
 */
#include "windows/ColorMatchingProfile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "components/Histograms.h"
#include "core/LogGamma.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/models/DisplacementGridDots.h"
#include "matching/CurvesExtractor.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// A neutral pixel's channels stay within this share (of 255) of its largest one.
constexpr int32_t kNeutralSaturationLimit = 64;
constexpr int32_t kMatchGridDivision = 32;  // the grid division's last item

// Floor rather than truncation, so negative positions wrap too: -0.25 becomes 0.75.
float Frac(float x) { return x - std::floor(x); }

// The hue bins count the angle of (X, Y) counter-clockwise from +X; a circular grid lays spoke
// p at 2π p / spokes from +Y towards +X. The spoke's hue position is therefore 0.25 − p / spokes.
float SpokeHue(int32_t spoke, int32_t spokes) { return Frac(0.25f - float(spoke) / float(spokes)); }
// Rounding can give kMatchHueBins itself for a hue just under 1; the callers pass the bin on to
// circular means, which wrap it.
int32_t HueBin(float hue) { return int32_t(std::lround(hue * kMatchHueBins)); }

// Difference of two hue positions (turns) wrapped into −0.5..0.5.
float HueDifference(float a, float b) {
  float d = a - b;
  // Taking off the nearest whole turn leaves the short way round: 0.9 against 0.1 gives 0.8, which
  // becomes -0.2.
  d -= std::round(d);
  return d;
}

void CircularFilter181(TSample32& v) {
  const int32_t n = v.Length;
  if (n < 3 || !v.Data) return;
  // The neighbours are read from a copy, because values already written would otherwise leak into
  // the next bin and, at the wrap, into the last one. The weights 1, 8, 1 add up to 10, so a lone
  // 10 becomes 1, 8, 1 and the total is kept.
  std::vector<float> c(v.Data, v.Data + n);
  for (int32_t i = 0; i < n; ++i)
    v.Data[i] = (c[size_t((i + n - 1) % n)] + 8 * c[size_t(i)] + c[size_t((i + 1) % n)]) / 10;
}

// Each value becomes the mean of itself and the largest of its 3-neighbourhood.
void CircularMaxWindow(TSample32& v) {
  const int32_t n = v.Length;
  if (n < 3 || !v.Data) return;
  std::vector<float> c(v.Data, v.Data + n);
  for (int32_t i = 0; i < n; ++i) {
    const float m = std::max({c[size_t((i + n - 1) % n)], c[size_t(i)], c[size_t((i + 1) % n)]});
    v.Data[i] = (c[size_t(i)] + m) / 2;
  }
}

// Unlike the hue filters this one does not wrap, since luminance has two real ends. There the mean
// is taken over fewer values: 3 at the first entry, 4 at the second, 5 from the third on.
void Mean5(TSample32& v) {
  const int32_t n = v.Length;
  if (n < 5 || !v.Data) return;
  std::vector<float> c(v.Data, v.Data + n);
  for (int32_t i = 0; i < n; ++i) {
    double s = 0;
    int32_t k = 0;
    for (int32_t d = -2; d <= 2; ++d)
      if (i + d >= 0 && i + d < n) s += c[size_t(i + d)], ++k;
    v.Data[i] = float(s / k);
  }
}

// Linear R, G, B of the image's average neutral colour (0 when there is none).
void LinearNeutral(const TImage32& image, float rgb[3]) {
  const TColor c = CalcAverageNeutralColor(image, kNeutralSaturationLimit);
  // Red sits in the low byte of a TColor, blue in the third. The channels are made linear here
  // because the white balance gains are ratios of linear light.
  rgb[0] = GammaSRGBToLinear(float(c & 0xFF) / 255.0f);
  rgb[1] = GammaSRGBToLinear(float((c >> 8) & 0xFF) / 255.0f);
  rgb[2] = GammaSRGBToLinear(float((c >> 16) & 0xFF) / 255.0f);
}

TPlotTransform PlaneTransform() {
  TPlotTransform t;
  // Zero chroma lands in the middle of the plane and a component of kMatchPlaneChroma lands half a
  // plane away, at the edge.
  t.ScaleX = t.ScaleY = float(kMatchPlaneSize / 2) / kMatchPlaneChroma;
  t.OffsetX = t.OffsetY = float(kMatchPlaneSize / 2);
  return t;
}

void PlotPlane(const TImage32& image, TImage96& plane, float lMin, float lMax) {
  plane.Alloc(kMatchPlaneSize, kMatchPlaneSize);
  plane.Clear();
  // The bounds go in upper first, the reverse of this function's own parameter order.
  PlotChromaDistribution96(image, plane, nullptr, PlaneTransform(), lMax, lMin);
}

// The plane is normalised in place, so the caller's counts are changed afterwards; anything that
// needs the raw counts has to run before this.
void ProfileFromPlane(TImage96& plane, TColorMatchingProfile& profile) {
  Image96NormalizeDensity(plane, 0, 65535);
  profile.SetLength(kMatchHueBins);
  CalcHueWheelWithLightness(plane, profile.HueAmount, profile.Saturation, profile.Lightness);
}

// Both outputs must already hold 256 entries, as they are written by index. Each pixel of at least
// half opacity adds 1 to its lightness bin, and its chroma goes into a sum that becomes the bin's
// mean chroma.
void LuminanceHistogram(const TImage32& image, TSample32& histogram, TSample32& chroma) {
  histogram.Clear();
  chroma.Clear();
  if (!image.Data || image.Size <= 0) return;
  const TColorModelRecord& model = CurrentColorModel();
  std::vector<double> sum(256, 0.0);
  for (int32_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel32 p = image.Data[i];
    if (p.A < 128) continue;
    float l, x, y;
    model.RGBToModel(p.R / 255.0f, p.G / 255.0f, p.B / 255.0f, l, x, y);
    // A lightness that is not finite has no valid rounding to an integer, so it must be dropped
    // before the bin is worked out.
    if (!std::isfinite(l)) continue;
    // Lightness 0..100 is spread over the 256 bins, 50 falling near the middle; the clamp catches
    // models that overshoot.
    const int32_t bin = std::clamp(int32_t(std::lround(l * 2.55f)), 0, 255);
    histogram.Data[bin] += 1;
    sum[size_t(bin)] += std::sqrt(double(x) * x + double(y) * y);
  }
  // Needs the raw counts, hence before Normalize. Empty bins keep a chroma of 0 and are not
  // divided.
  for (int32_t k = 0; k < 256; ++k)
    if (histogram.Data[k] > 0) chroma.Data[k] = float(sum[size_t(k)] / histogram.Data[k]);
  histogram.Normalize();
  chroma.Normalize();
}

void CopyCurve(TEnvelopeDots& from, TEnvelopeDots& to) { to.CopyFrom(from); }

}  // namespace

float WrapHueShift(float turns) { return HueDifference(turns, 0); }

// ---- Profiles ----

TColorMatchingProfile::TColorMatchingProfile(int32_t length)
    : HueAmount(length), Saturation(length), Lightness(length), capacity_(length) {}

void TColorMatchingProfile::SetLength(int32_t length) {
  // The samples are allocated once at the constructor's length; a length beyond that would let
  // loops run past the arrays.
  length = std::clamp(length, 0, capacity_);
  HueAmount.Length = Saturation.Length = Lightness.Length = length;
}

// ---- Settings ----

const TMatchControl kMatchControls[kMatchControlCount] = {
    {"Degrade ref.", 0, 100, 0, 0},     {"Lum range", 50, 100, 90, 90},  {"Area", 10, 100, 70, 90},
    {"White balance", 0, 200, 100, 100}, {"Locked Hue", 0, 3600, 650, 650}, {"Locked Range", 0, 100, 10, 3},
    {"Hue", 0, 100, 30, 100},            {"Saturation", 0, 100, 80, 100}, {"Luminance", 0, 100, 50, 50},
    {"Curves Grading", 0, 200, 0, 30},
};

TColorMatchSettings::TColorMatchSettings() {
  for (int32_t i = 0; i < kMatchControlCount; ++i) Values[i] = kMatchControls[i].Initial;
}

// Reset values are a separate column of the control table and differ from the initial ones for
// some controls, so this does not bring back the state after construction. Settings not assigned
// here, such as Split and Smoothing, keep their values.
void TColorMatchSettings::Reset() {
  Double = false;
  HueMethod = 0;
  DegradeMethod = 0;
  for (int32_t i = 0; i < kMatchControlCount; ++i) Values[i] = kMatchControls[i].Reset;
}

// Zeroes the controls that set how strongly something is applied; those that choose a range, an
// area or the locked hue stay as the user left them.
void TColorMatchSettings::ToZero() {
  for (int32_t i : {mcWhiteBalance, mcHue, mcSaturation, mcLuminance, mcCurvesGrading}) Values[i] = 0;
}

float TColorMatchSettings::Position(int32_t control) const {
  const TMatchControl& c = kMatchControls[control];
  // Clamped before scaling, so the result stays in 0..1: an Area of 55 in 10..100 gives 45 / 90 =
  // 0.5.
  return float(std::clamp(Values[control], c.Min, c.Max) - c.Min) / float(c.Max - c.Min);
}

// ---- Guard ----

TMatchingUpdateGuard::TMatchingUpdateGuard(TColorMatchHost& host) : host_(host) {
  host_.RaiseUpdateLock();
  locked_ = true;
  // The result is kept because the calculator is later let go only if this call reported a block.
  blocked_ = host_.BlockCalculator();
}

void TMatchingUpdateGuard::FinishWithUpdate() {
  // The lock has to be down before the synchronous update, while the calculator stays held until
  // that update releases it. Clearing the flags keeps the destructor from undoing either a second
  // time.
  if (locked_) host_.LowerUpdateLock();
  locked_ = false;
  finished_ = true;
  host_.UpdateImageSync();
  blocked_ = false;  // the update let the calculator go
}

void TMatchingUpdateGuard::FinishAsync() {
  if (locked_) host_.LowerUpdateLock();
  if (blocked_) host_.UnblockCalculator();
  locked_ = blocked_ = false;
  finished_ = true;
  host_.RequestImage();
}

// Covers an early return or an exception: whatever is still held is released, and an image is
// requested if neither Finish method was reached.
TMatchingUpdateGuard::~TMatchingUpdateGuard() {
  if (locked_) host_.LowerUpdateLock();
  if (blocked_) host_.UnblockCalculator();
  if (!finished_) host_.RequestImage();
}

// ---- Images ----

TImage32 ReduceImageForMatching(const TImage32& image) {
  TImage32 out{};
  if (!image.Data || image.Width < 1 || image.Height < 1) return out;
  out.Alloc(image.Width, image.Height);
  std::copy(image.Data, image.Data + image.Size, out.Data);
  // Halves at most twice, so 4000 x 3000 shrinks to 1000 x 750 at the least, even if that is still
  // above the limit. The product is taken in 64 bits because two large sides could overflow 32.
  for (int32_t halving = 0; halving < 2 && int64_t(out.Width) * out.Height > kMatchMaxPixels; ++halving) {
    const int32_t w = out.Width / 2, h = out.Height / 2;
    if (w < 1 || h < 1) break;
    TImage32 half{};
    half.Alloc(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Each output pixel averages a 2 x 2 block from two neighbouring rows; an odd last column
        // or row is dropped by the integer division above. Adding 2 before dividing by 4 rounds to
        // nearest.
        const TBGRAPixel32* a = out.Data + size_t(2 * y) * size_t(out.Width) + size_t(2 * x);
        const TBGRAPixel32* b = a + out.Width;
        auto mean = [](int32_t p, int32_t q, int32_t r, int32_t s) { return uint8_t((p + q + r + s + 2) / 4); };
        half.Data[size_t(y) * size_t(w) + size_t(x)] = {mean(a[0].B, a[1].B, b[0].B, b[1].B),
                                                        mean(a[0].G, a[1].G, b[0].G, b[1].G),
                                                        mean(a[0].R, a[1].R, b[0].R, b[1].R),
                                                        mean(a[0].A, a[1].A, b[0].A, b[1].A)};
      }
    // The old pixels are released by hand before out takes over the smaller image, which is why
    // half itself is not disposed.
    out.Dispose();
    out = half;
  }
  return out;
}

void AddMatchDither(TImage32& image, std::mt19937& generator) {
  if (!image.Data) return;
  std::uniform_int_distribution<int32_t> bit(0, 1);
  // Adds 0 or 1 at random and stops at 255, where the byte would otherwise wrap to 0. Alpha is
  // left as it is.
  auto add = [&](uint8_t& c) { c = uint8_t(std::min(255, c + bit(generator))); };
  for (int32_t i = 0; i < image.Size; ++i) {
    add(image.Data[i].B);
    add(image.Data[i].G);
    add(image.Data[i].R);
  }
}

// Each gain is (reference / source) to the power w: 0.3 over 0.2 gives 1.5 at w 1, and w 0 gives
// 1. The gains are built aside and copied at the end, so a refusal leaves all three at 1. The
// negated comparisons also refuse NaN.
bool MatchWhiteBalance(const float source[3], const float reference[3], float w, float gains[3]) {
  gains[0] = gains[1] = gains[2] = 1;
  if (!(source[0] >= 1e-4f)) return false;
  float g[3];
  for (int32_t c = 0; c < 3; ++c) {
    if (!(source[c] > 0) || !(reference[c] >= 0)) return false;
    g[c] = std::pow(reference[c] / source[c], w);
    if (!std::isfinite(g[c]) || g[c] <= 0) return false;
  }
  std::copy(g, g + 3, gains);
  return true;
}

// ---- Analysis ----

TColorMatchAnalysis::TColorMatchAnalysis() = default;

// The planes are not among the images ReleaseSourceImages frees, as they stay after the sources
// are gone, so they are disposed here.
TColorMatchAnalysis::~TColorMatchAnalysis() {
  ReleaseSourceImages();
  SourcePlane.Dispose();
  ReferencePlane.Dispose();
}

bool TColorMatchAnalysis::PrepareSourceImages(const TImage32& working, const TImage32& reference) {
  try {
    // Released before the inputs are checked, so a refused image leaves no reduced copies from an
    // earlier pair behind, and StartMatching then refuses too.
    ReleaseSourceImages();
    if (!working.Data || working.Width < 2 || working.Height < 2 || !reference.Data || reference.Width < 2 ||
        reference.Height < 2)
      return false;
    ReducedSource = ReduceImageForMatching(working);
    ReducedReference = ReduceImageForMatching(reference);
    AddMatchDither(ReducedReference, Generator);
    return ReducedSource.Data && ReducedReference.Data;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in PrepareSourceImages");
    ReleaseSourceImages();
    return false;
  }
}

void TColorMatchAnalysis::ReleaseSourceImages() {
  ReducedSource.Dispose();
  ReducedReference.Dispose();
  DegradedReference.Dispose();
  MappedSource.Dispose();
}

namespace {

// The caller owns the copy and must dispose it. An empty input gives an empty image.
TImage32 CopyImage(const TImage32& image) {
  TImage32 out{};
  if (!image.Data || image.Size <= 0) return out;
  out.Alloc(image.Width, image.Height);
  std::copy(image.Data, image.Data + image.Size, out.Data);
  return out;
}

}  // namespace

bool TColorMatchAnalysis::StartMatching(TColorMatchHost& host, const TColorMatchSettings& settings) {
  TChromletPreset* preset = host.MatchPreset();
  if (!preset || !ReducedSource.Data || !ReducedReference.Data) return false;
  const int32_t passes = settings.SimilarImages ? 0 : 3;
  const float degrade = settings.Position(mcDegradeReference);
  float neutralSource[3] = {0, 0, 0};
  // Names the stage being worked on, so the message in the catch block can tell how far the
  // matching came.
  const char* step = "1.0";
  try {
    MappedSource.Dispose();
    MappedSource = CopyImage(ReducedSource);
    LinearNeutral(MappedSource, neutralSource);
    DegradedReference.Dispose();
    DegradedReference = CopyImage(ReducedReference);
    TImage32 work = CopyImage(ReducedReference);  // the extractor filters its image in place
    const bool extracted = ExtractCurvesFromImage(work, &DegradeR, &DegradeG, &DegradeB, settings.DegradeMethod,
                                                  false, settings.DegradePoints);
    work.Dispose();
    if (!extracted) {
      DegradeR.ResetDots(2);
      DegradeG.ResetDots(2);
      DegradeB.ResetDots(2);
    }

    step = "1.01";
    // Similar images keep these equal values, so their gains depend on the source's neutral alone.
    // Otherwise the neutral is measured after the degrade curves have been applied, as the source
    // is to meet the degraded reference.
    float neutralReference[3] = {1, 1, 1};
    if (!settings.SimilarImages) {
      for (int32_t k = 0; k < passes; ++k) {
        DegradeR.SmoothXY();
        DegradeG.SmoothXY();
        DegradeB.SmoothXY();
      }
      ApplyCurvesToImage32(DegradedReference, DegradeR, DegradeG, DegradeB, degrade);
      LinearNeutral(DegradedReference, neutralReference);
    }
    float gains[3];
    // The slider's 0..200 becomes an exponent of 0..2, with 100 giving exactly the ratio. The flag
    // records that no usable neutral was found and the gains stayed at 1.
    NeutralWhiteBalance = !MatchWhiteBalance(neutralSource, neutralReference, settings.Position(mcWhiteBalance) * 2,
                                             gains);
    GainR = gains[0], GainG = gains[1], GainB = gains[2];
    if (preset->Basic) preset->Basic->SetWhiteBalanceFromColor(true, false, GainR, GainG, GainB, 0, false);
    // The stages must be dropped before the source is mapped, or the mapping below could use
    // results from before the new white balance.
    host.InvalidateStages(0);

    step = "1.1";
    host.MapThroughStage(1, MappedSource);

    step = "1.2";
    if (settings.SimilarImages) {
      TEnvelopeDots r, g, b;
      TImage32 mapped = CopyImage(MappedSource);
      if (ExtractCurvesFromImage(mapped, &r, &g, &b, settings.DegradeMethod, false, settings.DegradePoints)) {
        TEnvelopeDots* degrade3[3] = {&DegradeR, &DegradeG, &DegradeB};
        TEnvelopeDots* source3[3] = {&r, &g, &b};
        for (int32_t c = 0; c < 3; ++c) {
          TEnvelopeDots& d = *degrade3[c];
          d.Transpose();
          TEnvelopeDots& s = *source3[c];
          // Chains the two curves: each height of the source curve is looked up in the transposed
          // reference curve. The height is halved because Y runs to about 32767 while X runs to
          // 16384, so 20000 is read at 10000.
          for (int32_t i = 0; i < s.Count; ++i) s.Dots[i].Y = d.GetValue(s.Dots[i].Y / 2);
          s.Recalc();
          d.CopyFrom(s);
          d.Transpose();
        }
        DegradedReference.Dispose();
        // Starts again from the reduced reference, because the copy must carry the chained curves
        // applied once and nothing from before.
        DegradedReference = CopyImage(ReducedReference);
        ApplyCurvesToImage32(DegradedReference, DegradeR, DegradeG, DegradeB, degrade);
      }
      mapped.Dispose();
    }

    step = "1.3";
    if (preset->Curves) {
      TEnvelopeDots t;
      TEnvelopeDots* degrade3[3] = {&DegradeR, &DegradeG, &DegradeB};
      TControlledParameterCurve* target[3] = {preset->Curves->Red, preset->Curves->Green, preset->Curves->Blue};
      for (int32_t c = 0; c < 3; ++c) {
        t.CopyFrom(*degrade3[c]);
        // The preset receives the degrade curves with X and Y exchanged, so grading runs opposite
        // to what was done to the reference. The exchange is made on a copy, leaving the members
        // as they were.
        t.Transpose();
        CopyCurve(t, *target[c]->Curve);
      }
    }

    step = "";
    AnalyzeDistributions(settings);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc(std::string("Exception in StartMatching") + (*step ? " " : "") + step);
    return false;
  }
}

// Fills every measurement DoMatching reads from the mapped source and the degraded reference, so
// both images must be ready. With Double the lightness range is cut at Split into a highlight and
// a shadow profile; without it the highlight profile covers the whole range.
void TColorMatchAnalysis::AnalyzeDistributions(const TColorMatchSettings& settings) {
  const float lower = settings.LowerBound(), upper = settings.UpperBound(), split = settings.Split;
  TImage96 srcShadows{}, refShadows{};
  if (settings.Double) {
    PlotPlane(MappedSource, SourcePlane, split, upper);
    PlotPlane(DegradedReference, ReferencePlane, split, upper);
    PlotPlane(MappedSource, srcShadows, lower, split);
    PlotPlane(DegradedReference, refShadows, lower, split);
  } else {
    PlotPlane(MappedSource, SourcePlane, lower, upper);
    PlotPlane(DegradedReference, ReferencePlane, lower, upper);
    TPixel96& centre = ReferencePlane.Pixel(kMatchPlaneSize / 2, kMatchPlaneSize / 2);
    // Cuts the count of the zero-chroma cell to a sixteenth before the profile is drawn, 800
    // becoming 50.
    centre.Count = uint16_t(centre.Count / 16);
  }
  ProfileFromPlane(SourcePlane, Source.Highlights);
  ProfileFromPlane(ReferencePlane, Reference.Highlights);
  if (settings.Double) {
    ProfileFromPlane(srcShadows, Source.Shadows);
    ProfileFromPlane(refShadows, Reference.Shadows);
    // Joined after the highlight profiles have been taken, so shadow pixels do not enter them;
    // from here on the planes cover both ranges.
    SourcePlane.AddCounts(0, 0, srcShadows);
    ReferencePlane.AddCounts(0, 0, refShadows);
  } else {
    // Without Double the shadow profiles are emptied, so values from an earlier split analysis do
    // not linger.
    for (TColorMatchingProfile* p : {&Source.Shadows, &Reference.Shadows}) {
      p->SetLength(kMatchHueBins);
      p->HueAmount.Clear();
      p->Saturation.Clear();
      p->Lightness.Clear();
    }
  }
  srcShadows.Dispose();
  refShadows.Dispose();

  LuminanceHistogram(MappedSource, SourceLum, SourceChroma);
  LuminanceHistogram(DegradedReference, ReferenceLum, ReferenceChroma);

  TColorMatchingProfile* all[4] = {&Source.Highlights, &Source.Shadows, &Reference.Highlights, &Reference.Shadows};
  for (TColorMatchingProfile* p : all) p->SetLength(kMatchHueBins);
  if (settings.Smoothing) {
    for (TColorMatchingProfile* p : all) {
      // Widening first and smoothing second rounds off the steps that the widening leaves.
      CircularMaxWindow(p->Saturation);
      CircularFilter181(p->Saturation);
      CircularFilter181(p->HueAmount);
    }
  }
  for (TColorMatchingProfile* p : all) p->HueAmount.Normalize();

  for (TSample32* h : {&SourceLum, &ReferenceLum}) {
    Mean5(*h);
    Mean5(*h);
  }
  // Accumulated after the two smoothing runs, so the running sums that MatchLuminanceCurve
  // compares are free of single-bin spikes.
  SourceCumulative.CopyFrom(SourceLum);
  ReferenceCumulative.CopyFrom(ReferenceLum);
  SourceCumulative.CumulateExclusive();
  ReferenceCumulative.CumulateExclusive();
  SourceCumulative.Normalize();
  ReferenceCumulative.Normalize();
}

// ---- Matching ----

float TColorMatchAnalysis::PrepareHueVectors(const TColorMatchSettings& settings, int32_t pass, float lockedHue,
                                             float lockWidth) {
  TColorMatchingProfile& src = Source.Pass(pass);
  TColorMatchingProfile& ref = Reference.Pass(pass);
  for (TColorMatchingProfile* p : {&src, &ref}) {
    p->SetLength(kMatchProfileLength);
    // The entry after the last bin repeats the first, closing the circle for the running sum. The
    // profile is then cut back to its bins, so the analysis keeps its normal length for the next
    // call.
    p->HueAmount.Data[kMatchHueBins] = p->HueAmount.Data[0];
  }
  SourceHue.CopyFrom(src.HueAmount);
  ReferenceHue.CopyFrom(ref.HueAmount);
  SourceSat.CopyFrom(src.Saturation);
  ReferenceSat.CopyFrom(ref.Saturation);
  src.SetLength(kMatchHueBins);
  ref.SetLength(kMatchHueBins);

  const float area = float(settings.Values[mcArea]);
  if (settings.HueMethod == 0) {
    for (TSample32* v : {&SourceHue, &ReferenceHue}) {
      // A smaller area lifts and flattens the amounts: at 50 they double, and all from 0.5 up end
      // at 1, so strong hues stop dominating the running sum.
      v->Multiply(100.0f / std::max(area, 1.0f));
      for (int32_t i = 0; i < v->Length; ++i) v->Data[i] = std::clamp(v->Data[i], -1.0f, 1.0f);
    }
  } else {
    for (TSample32* v : {&SourceHue, &ReferenceHue}) {
      v->Normalize();
      // Removes the weak hues, so that just the peaks remain for TargetHue to climb: an Area of 55
      // takes off 0.5 * 0.4 + 0.01 = 0.21, and what falls below 0 is cut.
      v->AddValue(-(settings.Position(mcArea) * 0.4f + 0.01f));
      v->ClipNegative();
    }
  }

  const int32_t t = int32_t(std::lround((kMatchHueResolution - 1) * lockWidth * 4));
  if (t > 0) {
    const int32_t centre = int32_t(std::lround(kMatchHueBins * lockedHue));
    for (int32_t v = -t; v <= t; ++v) {
      const int32_t bin = ((centre + v + kMatchHueBins) % kMatchHueBins + kMatchHueBins) % kMatchHueBins;
      const float bump = float(t - v) / float(t) * 0.4f;
      SourceHue.Data[bin] += bump;
      ReferenceHue.Data[bin] += bump;
    }
  }
  if (settings.Smoothing) {
    // The closing entry is left out while filtering, or the first bin would count twice in the
    // wrap. It is then out of date and is written again below.
    SourceHue.Length = ReferenceHue.Length = kMatchHueBins;
    CircularFilter181(SourceHue);
    CircularFilter181(ReferenceHue);
    SourceHue.Length = ReferenceHue.Length = kMatchProfileLength;
  }
  SourceHue.Data[kMatchHueBins] = SourceHue.Data[0];
  ReferenceHue.Data[kMatchHueBins] = ReferenceHue.Data[0];

  float offsetE = 0;
  if (settings.HueMethod == 0) {
    const float at = float(kMatchHueResolution) * lockedHue * 4;
    SourceHue.CumulateExclusive();
    SourceHue.Normalize();
    // Shifts the source sum so that it reads lockedHue at the locked hue. The reference gets the
    // same kind of shift as the returned offset instead of in its data, because the search in
    // TargetHue needs the sum in its plain 0..1 range. Together they make the locked hue map to
    // itself.
    SourceHue.AddValue(lockedHue - SourceHue.Interpolate(at));
    ReferenceHue.CumulateExclusive();
    ReferenceHue.Normalize();
    offsetE = lockedHue - ReferenceHue.Interpolate(at);
  }
  SourceHue.Length = ReferenceHue.Length = kMatchHueBins;
  SourceSat.Length = ReferenceSat.Length = kMatchHueBins;
  return offsetE;
}

// Method 0 matches running sums: the source's share at the spoke's hue is searched in the
// reference's sum. The other method moves the hue to the nearest peak of the reference. The result
// may lie outside 0..1; MatchGrid wraps the difference.
float TColorMatchAnalysis::TargetHue(const TColorMatchSettings& settings, int32_t spoke, int32_t spokes,
                                     float offsetE) const {
  const float h = SpokeHue(spoke, spokes);
  if (settings.HueMethod == 0) {
    const float m = SourceHue.MeanCircularUnwrapped(HueBin(h) - 2, 5);
    // Brought into 0..1 for the search, with the whole turn put back afterwards: 1.1 is searched
    // as 0.1 and gets 1 added, -0.2 is searched as 0.8 and gets 1 taken off.
    const float d = m - offsetE;
    // ReferenceHue holds 129 values of a running sum; its search runs over all of them.
    TSample32 ref;
    ref.Data = ReferenceHue.Data;
    ref.Length = kMatchProfileLength;
    float g;
    if (d >= 1)
      g = ref.FindPosition(d - 1) / float(kMatchProfileLength) + 1;
    else if (d >= 0)
      g = ref.FindPosition(d) / float(kMatchProfileLength);
    else
      g = ref.FindPosition(m + 1 - offsetE) / float(kMatchProfileLength) - 1;
    // The array still belongs to ReferenceHue, so the borrowed pointer is dropped before ref goes
    // out of scope.
    ref.ForgetData();
    return g;
  }
  const int32_t b = HueBin(h);
  auto meanAt = [&](int32_t k) { return ReferenceHue.MeanCircular(k, 4); };
  // Starting one step behind lets a peak at the spoke itself come out as 0. The first loop passes
  // falling or level ground, the second climbs to the top. On level ground the search goes all the
  // way round and counts as no move.
  int32_t c1 = -1;
  while (c1 < kMatchHueBins && !(meanAt(b + c1 + 1) > meanAt(b + c1))) ++c1;
  while (c1 < kMatchHueBins && meanAt(b + c1 + 1) > meanAt(b + c1)) ++c1;
  if (c1 >= kMatchHueBins) c1 = 0;
  int32_t c2 = -1;
  while (c2 < kMatchHueBins && !(meanAt(b - c2 - 1) > meanAt(b - c2))) ++c2;
  while (c2 < kMatchHueBins && meanAt(b - c2 - 1) > meanAt(b - c2)) ++c2;
  if (c2 >= kMatchHueBins) c2 = 0;
  // The nearer peak wins: 5 bins up against 9 down adds 5 / kMatchHueBins to the hue. A tie goes
  // downward.
  return c1 < c2 ? h + float(c1) / kMatchHueBins : h - float(c2) / kMatchHueBins;
}

void TColorMatchAnalysis::MatchGrid(const TColorMatchSettings& settings, float lockedHue, float lockWidth,
                                    float offsetE, T2DEnvelopeDots& grid) {
  const float hueDepth = settings.Position(mcHue), satDepth = settings.Position(mcSaturation);
  const int32_t spokes = grid.Cols;
  if (spokes <= 0 || grid.Rows < 2) return;
  for (int32_t p = 0; p < spokes; ++p) {
    // Kept for DoMatching's message if this spoke throws.
    failedSpoke_ = p;
    const float h = SpokeHue(p, spokes);
    // The lock is 1 at the locked hue and fades to 0 at lockWidth, counted as at least 0.1 turn:
    // 0.05 away at that width gives 0.5. Below 0.01 the lock is switched off.
    float f = std::max(0.0f, 1 - std::fabs(HueDifference(lockedHue, h)) / std::max(lockWidth, 0.1f));
    if (lockWidth < 0.01f) f = 0;
    // The shortest way round from h to the target: never more than half a turn.
    const float d = WrapHueShift(TargetHue(settings, p, spokes, offsetE) - h) * hueDepth;
    const float g = h + d;
    TDotPoint rim = grid.Dots[size_t(p)][size_t(grid.Rows - 1)];
    // From hue h towards g: counter-clockwise in the plane for a larger hue.
    rim.Rotate(float(d * kTwoPi * (1 - f)));
    grid.Dots[size_t(p)][size_t(grid.Rows - 1)] = rim;

    const float sRef = ReferenceSat.MeanCircular(int32_t(std::lround(Frac(g) * kMatchHueBins - 2)), 5);
    const float sSrc = SourceSat.MeanCircular(HueBin(h) - 2, 5);
    float k = 1;
    // The reference's saturation over the source's, blended with 1 by the depth: 40 over 20 at a
    // depth of 0.8 gives about 1.8. The floor of 2 keeps a nearly colourless source from producing
    // a huge factor, and with both at 0 the spoke stays unscaled.
    if (sRef != 0 || sSrc != 0) k = (sRef + 0.001f) * satDepth / std::max(sSrc + 0.001f, 2.0f) + (1 - satDepth);
    // A full lock halves the change and does not remove it: a k of 1.8 becomes 1.4.
    const float scale = (1 - 0.5f * f) * k + 0.5f * f;
    if (settings.PreviewLockedHues) {
      const bool inside = std::fabs(HueDifference(h, lockedHue)) < lockWidth;
      grid.SetSpokeScale(p, inside ? 1270 : -1270, k);
    } else {
      grid.SetSpokeRadius(p, scale);
    }
  }
  // Has to follow the last spoke, since it fills the dots in between from those the loop has set.
  grid.InterpolateUntouchedDots();
  grid.Dirty = true;
}

void TColorMatchAnalysis::MatchLuminanceCurve(float depth, TEnvelopeDots& curve) const {
  curve.ResetDots(2);
  for (int32_t k = 1; k <= 31; ++k) {
    // Finds the reference lightness below which the same share of pixels lies, then blends it with
    // the straight line by depth. For k 16 the share is read at bin 131; if the reference reaches
    // it at 154, a depth of 0.5 gives about 0.559, a dot at X 8456 and Y 18312.
    const float m = SourceCumulative.Data[k * 255 / 31];
    const float q = ReferenceCumulative.FindPosition(m) / 256.0f;
    const float v = depth * q + (1 - depth) * float(k) / 31.0f;
    curve.AddDot(k * 16384 / 31, int32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 32767)), 100);
  }
  // Runs until no flat stretch is left; smoothing comes after, so that it works on the cleaned
  // dots.
  while (curve.RemoveShelfAreas()) {
  }
  for (int32_t i = 0; i < 5; ++i) curve.SmoothXY();
}

bool TColorMatchAnalysis::DoMatching(TColorMatchHost& host, const TColorMatchSettings& settings) {
  TChromletPreset* preset = host.MatchPreset();
  if (!preset || !preset->ABGrid) return false;
  try {
    // Declared inside the try block, so after an exception the lock and the calculator are
    // released before the catch block shows its message.
    TMatchingUpdateGuard guard(host);
    failedSpoke_ = -1;
    preset->ABGrid->Double->SetBoolean(settings.Double);
    T2DEnvelopeDots* grids[2] = {preset->ABGrid->Highlights->Grid.get(), preset->ABGrid->Shadows->Grid.get()};
    for (T2DEnvelopeDots* g : grids) {
      g->SetSize(kMatchGridDivision, g->Rows);
      // Starts from a fresh circular grid, so a repeated matching does not turn and scale the
      // result of the one before.
      g->InitializeCircular(true);
    }
    // The slider gives the locked hue as a hue position, the bins' own measure.
    const float lockedHue = Frac(settings.Position(mcLockedHue));
    const float lockWidth = settings.Position(mcLockedRange) / 3;
    const int32_t passes = settings.Double ? 2 : 1;
    for (int32_t pass = 0; pass < passes; ++pass) {
      const float offsetE = PrepareHueVectors(settings, pass, lockedHue, lockWidth);
      MatchGrid(settings, lockedHue, lockWidth, offsetE, *grids[pass]);
    }
    // Back to -1, so a failure in the later steps is not reported against the last spoke.
    failedSpoke_ = -1;
    if (preset->ModelCurves) MatchLuminanceCurve(settings.Position(mcLuminance), *preset->ModelCurves->Luminance->Curve);

    preset->ABGrid->Enabled->SetBoolean(true);
    if (preset->CurvesEnabled) preset->CurvesEnabled->SetBoolean(true);
    if (preset->Curves) {
      preset->Curves->Enabled->SetBoolean(true);
      preset->Curves->RGBEnabled->SetBoolean(true);
      preset->Curves->RGBDepth->SetValue(settings.Position(mcCurvesGrading));
    }
    if (preset->ModelCurves) {
      preset->ModelCurves->Enabled->SetBoolean(true);
      preset->ModelCurves->LuminanceCurveEnabled->SetBoolean(true);
    }
    host.InvalidateStages(0);
    guard.FinishWithUpdate();
    if (settings.FrozenSource && ReducedSource.Data) {
      TImage32 mapped = CopyImage(ReducedSource);
      // Mapped after the update, so that the plane shows the source with the new grading applied;
      // if the host cannot map it, the plane from the analysis stays.
      if (host.MapThroughStage(2, mapped)) PlotPlane(mapped, SourcePlane, settings.LowerBound(), settings.UpperBound());
      mapped.Dispose();
    }
    return true;
  } catch (const std::exception&) {
        ShowMessageProc("Exception in DoMatching, I=" + std::to_string(failedSpoke_) + ", MHV=" + std::to_string(kMatchHueResolution));
    return false;
  }
}

}  // namespace chromlet
