// The two tables of a DNG camera profile: the hue/saturation/value map (HueSatMap, LookTable),
// entries of hue shift in degrees, saturation scale and value scale, entry (h, s, v) at
// (v × H + h) × S + s (saturation fastest, value slowest); and the point list of the tone
// curve, (input, output) pairs on 0..1. Engine only.
#pragma once

#include <cstdint>
#include <vector>

namespace chromlet {

// A 3 × 3 matrix as read: elements row by row, each numerator / denominator (0 when the
// denominator is 0), with the pairs kept.
struct TDNGMatrix {
  double M[9] = {};
  int32_t Den[9] = {};
  int32_t Num[9] = {};
  bool Valid = false;
};

struct TDNGHSVEntry {
  float HueShift = 0.0f;
  float SatScale = 1.0f;
  float ValScale = 1.0f;
};

class TDNGHSVTable {
 public:
  TDNGHSVTable(int32_t hues, int32_t sats, int32_t vals);

  int32_t Hues = 0;
  int32_t Sats = 0;
  int32_t Vals = 0;
  std::vector<TDNGHSVEntry> Entries;  // empty until SetIdentity or the data is read
  uint32_t TagCount = 0;              // value count and data offset of the tag read; 0 in memory
  uint32_t DataOffset = 0;

  void SetIdentity();
  // Indexes are limited to the table (a negative one counts as 0). The table must have entries.
  TDNGHSVEntry& Entry(int32_t hue, int32_t sat, int32_t val);
  const TDNGHSVEntry& Entry(int32_t hue, int32_t sat, int32_t val) const;
  // Hue in degrees, saturation and value 0..1; the interpolated entry applied. Nothing happens
  // without divisions or entries.
  void Lookup(float& hue, float& sat, float& val) const;
  // Encoding > 0: the value is looked up sRGB-encoded.
  void ApplyToRGB(float& r, float& g, float& b, int32_t encoding) const;
  // True when neighbouring hue columns differ by more than 170 degrees of hue shift.
  bool CheckHueDiscontinuity() const;

  bool HasAllEntries() const;
};

struct TDNGHVPoint {
  float Input = 0.0f;
  float Output = 0.0f;
};

class TDNGHVTable {
 public:
  explicit TDNGHVTable(int32_t n);

  std::vector<TDNGHVPoint> Points;
  uint32_t TagCount = 0;
  uint32_t DataOffset = 0;

  int32_t Count() const { return static_cast<int32_t>(Points.size()); }
  void SetLinear();
  void SetACR3Default();
  float Evaluate(float x) const;
  float EvaluateInverse(float y) const;
  // For lists whose inputs rise strictly (long curves of real profiles): Evaluate's result,
  // found by bisection.
  bool InputsIncrease() const;
  float EvaluateIncreasing(float x) const;
};

}  // namespace chromlet
