// The displacement grid: a lattice of movable dots (start position, current position, value),
// looked up by position with triangle or polar interpolation, the recomputation of the dots the
// user did not move from the pinned ones, the editing operations behind the grid editor, and
// the "DGRD" stream block. Rectangular grids have columns along x and rows along y; circular
// ones have spokes (columns, by angle from +Y toward +X) and rings (rows, ring 0 the centre).
//
// Dots are indexed [column][row]. TDotPoint is packed: its int32 and single fields sit at odd
// offsets, so never bind a reference or pointer to one of them; copy the value out and back.
// The unit stands on core only; the editor is reached through an abstract hook.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <random>
#include <string>
#include <vector>

namespace chromlet {

static_assert(std::endian::native == std::endian::little, "dot records are written byte for byte");

#pragma pack(push, 1)
// 50 bytes, little-endian, written to "DGRD" blocks as they are.
struct TDotPoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Reserved8 = 0;
  int32_t Color = 0;  // $00BBGGRR display colour
  int32_t Value = 0;  // meaning belongs to the step (A/B grids: 100 x luminance shift amount)
  int16_t WorkCount = 0;  // work fields of InterpolateUntouchedDots
  int16_t WorkState = 0;
  uint8_t Reserved24[8] = {};
  uint8_t Pinned = 0;  // a source of the recomputation, never recomputed
  uint8_t Reserved33 = 0;
  uint8_t Selected = 0;
  uint8_t Visible = 0;  // 0: not on the lattice (not drawn, picked, measured)
  float U = 0;  // column coordinate 0..1; pattern mode interpolates along rows by it
  float V = 0;  // row coordinate 0..1
  uint8_t Disabled = 0;  // switched off by the user; the grid's algorithms do not read it
  uint8_t Barrier = 0;   // pattern mode does not interpolate across it
  int32_t MarkColor = 0;

  // The dot as a vector from the origin.
  void Assign(const TDotPoint& other);  // X, Y, Value, Color
  int32_t Length() const;               // Round(sqrt(X^2 + Y^2))
  float Angle() const;                  // atan2(X, Y): from +Y toward +X
  void Rotate(float a);                 // counter-clockwise by a radians, rounded
  void SetAngle(float a);               // rotates by Angle() - a
  void SetDistance(float d);            // scaled to length d unless the length is <= 0.001
  void Scale(float f);
};
#pragma pack(pop)
static_assert(sizeof(TDotPoint) == 50, "TDotPoint is the 50-byte stream record");

using T2DDotsArray = std::vector<std::vector<TDotPoint>>;        // [column][row]
using T2DStringsArray = std::vector<std::vector<std::string>>;   // [column][row]
using T2DBooleanArray = std::vector<std::vector<bool>>;          // [column][row]

// What a grid needs of the editor that shows it: a repaint.
class T2DEnvelopeDotsEditor {
 public:
  virtual ~T2DEnvelopeDotsEditor() = default;
  virtual void Invalidate() = 0;
};

class T2DEnvelopeDots {
 public:
  static constexpr int32_t kDotRecordSize = 50;
  static constexpr int32_t kMaxTagLength = 20;

  // The grid that changed; FireChange passes nullptr.
  using TChangeEvent = std::function<void(T2DEnvelopeDots* sender)>;

  T2DEnvelopeDots() = default;
  T2DEnvelopeDots(const T2DEnvelopeDots&) = default;
  T2DEnvelopeDots& operator=(const T2DEnvelopeDots&) = default;

  // --- Fields ---
  std::string Name;  // failure reports only
  T2DDotsArray Dots;
  T2DDotsArray StartDots;
  T2DStringsArray Tags;  // labels of at most kMaxTagLength characters
  int32_t MaxY = 0;
  int32_t MinY = 0;
  int32_t MinX = 0;
  int32_t MaxX = 0;
  int32_t Rows = 0;
  int32_t Cols = 0;
  bool Circular = false;
  bool Rotated = false;  // the editor shows the grid turned by 45 degrees
  TChangeEvent OnChange;
  bool PatternMode = false;  // cleared by any resize
  bool PinnedMode = false;   // set by PinAll, cleared by UnPinAll and any resize
  bool ResetDotOnClick = true;
  bool Dirty = false;  // untouched dots are recomputed before the next lookup
  int32_t CurrentCol = -1;
  int32_t CurrentRow = -1;
  T2DBooleanArray SavedSelection;
  TChangeEvent OnBoundsChange;
  T2DEnvelopeDotsEditor* Editor = nullptr;  // not owned

  // --- The dots as one list, column by column (dot k is column k / Rows, row k % Rows) ---
  int32_t DotCount() const { return Cols * Rows; }
  TDotPoint& DotAt(int32_t k) { return Dots[size_t(k / Rows)][size_t(k % Rows)]; }
  const TDotPoint& DotAt(int32_t k) const { return Dots[size_t(k / Rows)][size_t(k % Rows)]; }

  // --- Size and bounds ---
  void SetSize(int32_t cols, int32_t rows);
  void SetNumberOfDotsRow(int32_t n);
  void SetNumberOfDotsCol(int32_t n);
  void SetMinX(int32_t value);
  void SetMinY(int32_t value);
  void SetMaxX(int32_t value);
  void SetMaxY(int32_t value);
  void SetBounds(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);

  // --- Layouts ---
  void InitializeRectangular(bool show);
  void InitializeCircular(bool show);
  void Initialize();  // the current layout again, every dot visible

  // --- Lookup: x, y are replaced by the moved position; the result is the value there ---
  float Interpolation(float& x, float& y);
  float InterpolationSelection(float& x, float& y, float& weight);
  float DotWeight(float& x, float& y, int32_t col, int32_t row, float& weight);
  void PositionToCell(float x, float y, int32_t& col, int32_t& row) const;
  void PositionToCellFloor(float x, float y, int32_t& col, int32_t& row) const;

  // --- Recomputation of the dots that are not pinned ---
  void InterpolateUntouchedDots();

  // --- Copies and the "DGRD" block ---
  void CopyFrom(const T2DEnvelopeDots& source);
  void SaveToStream(std::ostream& stream, const std::u16string& text = u"") const;
  bool LoadFromStream(std::istream& stream, bool report);

  // --- Selection and pins ---
  void SelectAll();
  void DeselectAll();
  void InvertSelection();
  void GrowSelection();
  int32_t SelectedCount() const;
  void FarthestSelectedDot(int32_t& col, int32_t& row) const;
  void NearestVisibleDot(int32_t x, int32_t y, int32_t& col, int32_t& row) const;
  void PinSelected();
  void PinAll();
  void UnpinSelected();
  void UnPinAll();
  void ToggleDisabledSelected();

  // --- Resets and blends toward the start ---
  void ResetToStart();
  void ResetX();
  void BlendYToStart(float f);
  void BlendToStart(bool all, bool valuesOnly, float f);
  void ResetCentreToStart();
  void ResetSelected(bool keepPosition, bool pin);
  void ClearValues(bool onlySelected);
  void CopyCurrentToStart();
  void StoreStartPositions();
  bool IsAtStart() const;

  // --- Shape repairs and angular operations ---
  void FixGrid();
  void FixGridSavingAngle();
  void InterpolateAndFixGrid();
  void RemoveOverlappings();
  void ClampValues();
  void ResetAngles(bool onlySelected);
  void BlendAnglesToStart(bool onlySelected, float f);
  void ResetRadii(bool onlySelected);
  void RotateAround(float cx, float cy, float a);
  void SetSpokeScale(int32_t spoke, int32_t value, float f);
  void SetSpokeRadius(int32_t spoke, float f);
  int32_t MeanVisibleX() const;
  int32_t MeanVisibleY() const;
  int32_t MaxTension() const;
  int32_t MinVisibleDistance() const;

  // --- Moving, smoothing, resampling ---
  void PullInPushOut(float px, float py, float strength, bool fromStart, bool allDots, bool angular,
                     bool moveX, bool moveY);
  void Smooth(bool smoothX, bool smoothY, bool onlySelected, bool keepSum, bool skipMiddle,
              bool smoothValues);
  void SmoothDot(int32_t col, int32_t row, bool doValue, bool doY, bool doX);
  void SmoothTensions(int32_t limit);
  void BlendWith(const T2DEnvelopeDots& other, float f);
  void Resample(int32_t cols, int32_t rows, int32_t bound, bool circular);

  // --- Random shapes; the generator is the caller's ---
  void RandomizeCorners(int32_t a, bool keepTwo, std::mt19937& random);
  void RandomizeCornerRegions(int32_t a, bool keepTwo, std::mt19937& random);
  void RandomizeCornerSteps(std::mt19937& random);
  void RandomJitter(int32_t count, int32_t amount, std::mt19937& random);
  void RandomizeSpokes(std::mt19937& random);

  // Calls OnChange without a grid.
  void FireChange();

 private:
  void RecomputeRegular(T2DDotsArray& w, bool pattern) const;
  // What the recomputation gives an unpinned dot that lies between two pinned dots of its row or
  // column (its first pass, which later passes leave alone); false when that takes the whole grid.
  bool FirstPassDot(int32_t col, int32_t row, TDotPoint& d) const;
  void FireOnChange();
  bool IsCorner(int32_t col, int32_t row) const;
};

}  // namespace chromlet
