// The program's curve: up to 131 control points on a fixed integer grid, evaluated by an Akima
// spline, a natural cubic spline or straight segments, with its "EnvG" stream block and the
// shaping operations (resets, transforms, repairs, smoothing, thinning, extension, stretch).
// Inputs run 0..16384 (2^14), outputs 0..32767 (-32767..32767 on a bipolar curve); callers
// scale 0..1 by 16384 on the way in and divide by 32767 on the way out.
//
// Points and coefficients live in fixed arrays inside the object: neither editing nor evaluation
// allocates. Intermediates are computed in long double (the x87 80-bit type on x86-64), stored
// coefficients and results are singles, in the order of the formulas below, because every LUT
// node of a step goes through these curves. The unit depends on core only; a bound editor is
// reached through the abstract TEnvelopeDotsEditor hook, never through the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace chromlet {

// 12 bytes, written as they are into "EnvG" blocks. Bit 0 of Flags makes the segment from this
// point to the next straight on an Akima curve.
struct TEnvelopeDot {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Flags = 0;
};
static_assert(sizeof(TEnvelopeDot) == 12);

// A fixed array indexed from First to Last, as the curve's arrays are addressed (the extension
// points sit at -2, -1, Count and Count + 1).
template <class T, int First, int Last>
struct TIndexedArray {
  T Items[Last - First + 1] = {};
  T& operator[](int i) { return Items[i - First]; }
  const T& operator[](int i) const { return Items[i - First]; }
  static constexpr int kFirst = First;
  static constexpr int kLast = Last;
};

// What a curve needs of the editor that shows it: a repaint.
class TEnvelopeDotsEditor {
 public:
  virtual ~TEnvelopeDotsEditor() = default;
  virtual void Invalidate() = 0;
};

class TEnvelopeDots {
 public:
  static constexpr int kMaxDots = 131;       // AddDot inserts while Count <= 130
  static constexpr int kMaxResetDots = 130;  // ResetDots makes at most this many
  static constexpr int32_t kMaxX = 16384;
  static constexpr int32_t kMaxY = 32767;

  using TChangeEvent = std::function<void(TEnvelopeDotsEditor* sender)>;

  TEnvelopeDots();
  virtual ~TEnvelopeDots();
  TEnvelopeDots(const TEnvelopeDots&) = delete;
  TEnvelopeDots& operator=(const TEnvelopeDots&) = delete;

  // Fields, in the order of the stored model. Callers may write points and Count directly and
  // then call Recalc (or clear Calculated).
  TIndexedArray<TEnvelopeDot, -2, 134> Dots;
  std::string CurveName;  // at most 63 characters; failure reports only
  int32_t Count = 0;
  int32_t Amplitude = 0;  // straight segments are multiplied by (256 - Amplitude) / 256
  int32_t Spline = 1;     // 0: polyline
  TIndexedArray<float, -1, 132> B;  // Akima segment i: Y_i + B_i d + C_i d^2 + D_i d^3
  TIndexedArray<float, -1, 132> C;
  TIndexedArray<float, -1, 132> D;
  float M[132] = {};  // natural spline second derivatives at points 0..131
  bool Bipolar = false;
  bool Isolate = false;  // LoadFromStream consumes a block but keeps the points
  int32_t LineColor = 0;  // $00BBGGRR
  int32_t SelectedDot = 0;
  TChangeEvent OnChange;
  TEnvelopeDotsEditor* Editor = nullptr;  // not owned
  int32_t MarkerX = 0;
  bool Cyclic = false;  // periodic with period 16384 (hue curves)
  int32_t UpdateLock = 0;
  bool NaturalSpline = false;
  bool Calculated = false;
  uint8_t Kind = 0;  // neutral shape: 0 diagonal, 1 flat at 0, 2 flat at 16384, 3 flat at 32767

  // --- State ---
  void SetCyclic(bool value);
  void SetKind(uint8_t value);
  void Recalc();

  // --- Evaluation ---
  float GetValueS(float x);
  int32_t GetValue(int32_t x);  // GetValueS rounded, ties to even

  // --- Points ---
  int32_t AddDot(int32_t x, int32_t y, int32_t snap);
  void AddDotAndSelect(int32_t x, int32_t y);
  void DeleteDot(int32_t index);  // an index outside 0..Count-1 is ignored
  int32_t FindDotNear(int32_t x, int32_t distance) const;
  void MoveSelectedDot(int32_t x, int32_t y);
  int32_t GetSelectedDotX() const;
  void SetMarkerX(int32_t value);
  void Clear();
  bool CopyFrom(const TEnvelopeDots& source);
  std::string DotsText() const;

  // --- Streams: the "EnvG" block ---
  void SaveToStream(std::ostream& stream) const;
  bool LoadFromStream(std::istream& stream);

  // --- Preset shapes ---
  void ResetDots(int32_t n);
  void ResetFlat(int32_t value, int32_t n);
  void ResetFlatTop(int32_t n);
  void SetBand(int32_t lo, int32_t hi, int32_t ramp);
  void RandomCurve(int32_t n);

  // --- Point-wise transforms ---
  void Invert();
  void Transpose();
  void ApplyCurve(TEnvelopeDots& other);
  void BlendWithDiagonal(float factor);
  void BlendTowardDiagonal(float factor);
  void AverageOf(TEnvelopeDots& a, TEnvelopeDots& b, TEnvelopeDots& c);
  void Densify(int32_t maxGap);

  // --- Repairs ---
  void RepairOrder();
  void TrimClippedEnds();
  void EnforceMinGap(int32_t minGap);
  bool RemoveShelfAreas();
  void RemoveNonMonotonicDots();
  void MakeMonotonous();

  // --- Smoothing and thinning ---
  void SmoothXY();
  void MedianSmoothCyclic(int32_t span, float factor);
  void ThinOut();
  void ThinOutCount(int32_t n);
  void LimitDotCount(int32_t n);

  // --- Extension and stretching ---
  void ExtendToEnds(bool zeroStart, bool fullEnd, float factor);
  void StretchFromDot(const TEnvelopeDots& before, int32_t k);

  // Repaints the bound editor, when there is one.
  void Repaint();

 private:
  void CalcSplineAkima();
  void CalcNaturalSpline();
  float StraightValue(float x, int i, bool& fault) const;
};

}  // namespace chromlet
