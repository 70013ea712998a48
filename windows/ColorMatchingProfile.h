// Colour matching of a working image to a reference image: the per-hue profiles of both
// images' chroma planes (hue amount, mean saturation, mean lightness), the analysis that sets
// the white balance and the de-grade curves, and the matching that turns profiles and slider
// positions into the preset's A/B grids and its luminance curve. No toolkit: the dialog
// (windows/gui/ChromletMatchDialog) draws, the main window serves TColorMatchHost.
//
// Hue bins: kMatchHueResolution × 4 = 128 over one turn of the chroma plane's angle; the
// working length 129 repeats bin 0 in bin 128 so that running sums close the circle.
// Images are 8-bit B, G, R, A; distributions are 128 × 128 planes of the current grid colour
// model with the neutral axis in the centre and chroma 105 at the edge.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "core/Images.h"
#include "core/Images128.h"
#include "core/Sample32.h"
#include "grading/models/EnvGraphDots.h"

namespace chromlet {

class T2DEnvelopeDots;
class TChromletPreset;

inline constexpr int32_t kMatchHueResolution = 32;                       // MHV
inline constexpr int32_t kMatchHueBins = kMatchHueResolution * 4;        // 128
inline constexpr int32_t kMatchProfileLength = kMatchHueBins + 1;        // 129
inline constexpr int32_t kMatchPlaneSize = 128;
inline constexpr float kMatchPlaneChroma = 105;    // chroma at the plane's edge
inline constexpr int32_t kMatchMaxPixels = 480000;  // halve above, at most twice
inline constexpr uint32_t kMatchDitherSeed = 0x5EED41u;

// A hue shift in turns wrapped into −0.5..0.5: the shortest way round the colour circle.
float WrapHueShift(float turns);

// Three vectors of one length over the hue bins. SetLength changes the working length within
// the length the profile was made with, so a shorter length can be lengthened again.
class TColorMatchingProfile {
 public:
  explicit TColorMatchingProfile(int32_t length);
  TColorMatchingProfile(const TColorMatchingProfile&) = delete;
  TColorMatchingProfile& operator=(const TColorMatchingProfile&) = delete;

  TSample32 HueAmount, Saturation, Lightness;
  void SetLength(int32_t length);
  int32_t Capacity() const { return capacity_; }

 private:
  int32_t capacity_;
};

// Highlights (also the single profile without "Double") and shadows.
class TColorMatchingDoubleProfile {
 public:
  explicit TColorMatchingDoubleProfile(int32_t length) : Highlights(length), Shadows(length) {}
  TColorMatchingProfile Highlights;
  TColorMatchingProfile Shadows;
  TColorMatchingProfile& Pass(int32_t pass) { return pass == 0 ? Highlights : Shadows; }
};

// One slider or selector of the match dialog: its range, the value it opens with and the value
// the reset button gives it.
struct TMatchControl {
  const char* Caption;
  int32_t Min, Max, Initial, Reset;
};
enum TMatchControlIndex : int32_t {
  mcDegradeReference,
  mcLumRange,
  mcArea,
  mcWhiteBalance,
  mcLockedHue,
  mcLockedRange,
  mcHue,
  mcSaturation,
  mcLuminance,
  mcCurvesGrading,
  kMatchControlCount
};
extern const TMatchControl kMatchControls[kMatchControlCount];

// The dialog's controls as the analysis and the matching read them.
struct TColorMatchSettings {
  int32_t Values[kMatchControlCount];
  bool Double = false;
  bool SimilarImages = false;
  int32_t DegradeMethod = 0;  // "Average" … "Equalize"
  int32_t HueMethod = 0;      // 0 "Hue Redistribute", 1 "Nearest"
  bool PreviewLockedHues = false;
  bool Smoothing = true;
  bool FrozenSource = false;
  int32_t DegradePoints = 10;  // the preference "De-grade points"
  float Split = 50;            // the shadows/highlights balance × 100

  TColorMatchSettings();  // every control at its initial value
  void Reset();           // the reset button: Double off, methods 0, sliders to their resets
  void ToZero();          // White balance, Hue, Saturation, Luminance and Curves Grading to 0
  // (value − min) / (max − min).
  float Position(int32_t control) const;
  float LowerBound() const { return (100.0f - float(Values[mcLumRange])) / 2; }
  float UpperBound() const { return 100.0f - LowerBound(); }
};

// What the matching needs of the main window.
class TColorMatchHost {
 public:
  virtual ~TColorMatchHost() = default;
  virtual TChromletPreset* MatchPreset() = 0;
  virtual void RaiseUpdateLock() = 0;
  virtual void LowerUpdateLock() = 0;
  // The LUT calculator held (bounded wait); false when it could not be held.
  virtual bool BlockCalculator() = 0;
  virtual void UnblockCalculator() = 0;
  virtual void InvalidateStages(int32_t tag) = 0;
  // The final LUT composed now; the image mapped through stage LUT 1 (after the channel mixer)
  // or 2 (after the A/B grids) in the image colour space. False leaves the image.
  virtual bool MapThroughStage(int32_t stage, TImage32& image) = 0;
  // UpdateImage(ShowResult true, synchronous): it also releases the calculator block.
  virtual void UpdateImageSync() = 0;
  // An asynchronous image request, after a failed matching left things half written.
  virtual void RequestImage() = 0;
};

// Raises the update lock and holds the calculator for one matching. Whatever is still held when
// it ends is released, and a matching that did not reach its image update asks for one, so a
// failure midway leaves neither the lock nor the calculator held.
class TMatchingUpdateGuard {
 public:
  explicit TMatchingUpdateGuard(TColorMatchHost& host);
  ~TMatchingUpdateGuard();
  TMatchingUpdateGuard(const TMatchingUpdateGuard&) = delete;
  TMatchingUpdateGuard& operator=(const TMatchingUpdateGuard&) = delete;
  bool Blocked() const { return blocked_; }
  // Lowers the lock and runs the synchronous update, which lets the calculator go.
  void FinishWithUpdate();
  // Lowers the lock, lets the calculator go and asks for an image asynchronously.
  void FinishAsync();

 private:
  TColorMatchHost& host_;
  bool locked_ = false;
  bool blocked_ = false;
  bool finished_ = false;
};

// 8-bit copy halved (2 × 2 mean) while above kMatchMaxPixels, at most twice. Odd last rows
// and columns are dropped.
TImage32 ReduceImageForMatching(const TImage32& image);
// Adds 0 or 1 from the generator to B, G and R, saturating at 255.
void AddMatchDither(TImage32& image, std::mt19937& generator);

// The analysis state of one dialog and the two routines.
class TColorMatchAnalysis {
 public:
  TColorMatchAnalysis();
  ~TColorMatchAnalysis();

  TColorMatchingDoubleProfile Source{kMatchProfileLength};
  TColorMatchingDoubleProfile Reference{kMatchProfileLength};
  TSample32 SourceHue{kMatchProfileLength}, ReferenceHue{kMatchProfileLength};
  TSample32 SourceSat{kMatchProfileLength}, ReferenceSat{kMatchProfileLength};
  TSample32 SourceLum{256}, ReferenceLum{256};        // luminance histograms
  TSample32 SourceCumulative{256}, ReferenceCumulative{256};
  TSample32 SourceChroma{256}, ReferenceChroma{256};  // chroma by luminance
  TEnvelopeDots DegradeR, DegradeG, DegradeB;

  // Reduced images (ReduceImageForMatching; the reference with its dither) and the reference
  // with the de-grade curves applied.
  TImage32 ReducedSource{}, ReducedReference{}, DegradedReference{};
  TImage32 MappedSource{};
  // 128 × 128 distributions (counts in Count, mean lightness in Sum) of the last analysis:
  // the display planes (with "Double" the shadows added into the highlights).
  TImage96 SourcePlane{}, ReferencePlane{};

  // The reference dither: fixed seed, so runs repeat.
  std::mt19937 Generator{kMatchDitherSeed};

  // Reduced source and reference from the main window's images; false for an image narrower
  // or lower than 2 pixels.
  bool PrepareSourceImages(const TImage32& working, const TImage32& reference);
  void ReleaseSourceImages();

  // The analysis: white balance and RGB curves into the preset, the profiles and histograms.
  // False (with its report) leaves the profiles as far as they were computed.
  bool StartMatching(TColorMatchHost& host, const TColorMatchSettings& settings);
  // The matching: A/B grid(s), luminance curve and switches into the preset, then the update.
  bool DoMatching(TColorMatchHost& host, const TColorMatchSettings& settings);

  // Pieces of the matching, also run alone by the tests.
  // Steps 2..10 on the work vectors of a pass; returns the reference offset E.
  float PrepareHueVectors(const TColorMatchSettings& settings, int32_t pass, float lockedHue, float lockWidth);
  // One spoke: its target hue position g (before the depth) for hue position h.
  float TargetHue(const TColorMatchSettings& settings, int32_t spoke, int32_t spokes, float offsetE) const;
  // The whole grid of a pass from the prepared vectors.
  void MatchGrid(const TColorMatchSettings& settings, float lockedHue, float lockWidth, float offsetE,
                 T2DEnvelopeDots& grid);
  // The luminance curve from the cumulative distributions at depth L.
  void MatchLuminanceCurve(float depth, TEnvelopeDots& curve) const;

  // White balance gains the analysis gave, (1, 1, 1) for a neutral one.
  float GainR = 1, GainG = 1, GainB = 1;
  bool NeutralWhiteBalance = true;

 private:
  void AnalyzeDistributions(const TColorMatchSettings& settings);
  int32_t failedSpoke_ = -1;
};

// The white balance colour from the linear neutral colours of source and reference at
// strength w (0..2): (ref / src)^w per channel; false (neutral) when the source red is below
// 1e-4 or a value is not finite.
bool MatchWhiteBalance(const float source[3], const float reference[3], float w, float gains[3]);

}  // namespace chromlet
