// Controlled parameters and section presets: the named, bindable, persisted values that every
// processing step, the effect chain and the preset document are made of. A section is itself a
// parameter, so a preset is a tree of sections whose leaves are values. Each parameter has a
// binary form (a 4-byte type tag and its body), a tag-text element and a 32-bit name hash that
// keys its binary item inside a section's "^Sec" block.
//
// Engine only: no toolkit. A bound control is reached through TBoundControl alone, so the
// controls of the interface plug in without this unit knowing them.
//
// Values are written on the main thread and read by the LUT calculator thread without locks;
// they are held in relaxed atomics so such reads are well defined and cost nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grading/models/CWDotPoint.h"

namespace chromlet {

class TControlledParameter;
class TParameterList;
class TSectionPreset;
class TEnvelopeDots;
class T2DEnvelopeDots;

// The event with a sender argument (OnChange, OnParameterChange).
using TParameterEvent = std::function<void(TControlledParameter* sender)>;

// The control bound to a parameter: a slider, switch, knob, colour plate, grid, curve or
// colour-wheel editor. A parameter being destroyed calls DisconnectParameter once; the control
// lets go of it (back to its own storage) and must not call the parameter's virtual operations
// from there, since the parameter is already being taken apart. It may clear the parameter's
// OnChange and Controller fields.
class TBoundControl {
 public:
  virtual ~TBoundControl() = default;
  virtual void DisconnectParameter(TControlledParameter* parameter) = 0;
};

// Stream type tags: the byte 0xC6 followed by three ASCII letters.
namespace ParameterTag {
inline constexpr char Integer[5] = "\xC6" "int";
inline constexpr char Float[5] = "\xC6" "flt";
inline constexpr char IntegerArray[5] = "\xC6" "inA";
inline constexpr char SwitchesArray[5] = "\xC6" "SwA";
inline constexpr char Grid[5] = "\xC6" "Grd";
inline constexpr char Curve[5] = "\xC6" "Crv";
inline constexpr char ColorWheel[5] = "\xC6" "Whl";
}  // namespace ParameterTag

enum class TTagMatch { Expected, Other, Missing };

// Writes the 4 tag bytes.
void WriteParameterTag(std::ostream& stream, const char (&tag)[5]);
// Reads 4 bytes and compares them with the tag; Missing when the stream ends first (its error
// state is cleared). The bytes are consumed either way.
TTagMatch ReadParameterTag(std::istream& stream, const char (&tag)[5]);

// h starts at the length in bytes; per byte h = (h rotated right by 5) xor byte. "" gives 0,
// "abc" 0x08460060.
int32_t NameHash(std::string_view text);

class TControlledParameter {
 public:
  static constexpr size_t kShortNameBytes = 15;

  // Registers with the list when one is given. ShortName is the short name, or the name when
  // that is empty, cut to 15 bytes. Kinds that override SetIsolate apply it in their own
  // constructor: a virtual call from this one reaches only the base.
  TControlledParameter(TControlledParameter* owner, TParameterList* list, std::string_view name,
                       std::string_view shortName);
  // Unregisters from the list, then makes a bound control let go (TBoundControl).
  virtual ~TControlledParameter();
  TControlledParameter(const TControlledParameter&) = delete;
  TControlledParameter& operator=(const TControlledParameter&) = delete;

  const std::string Name;
  const int32_t NameHash;
  std::string ShortName;
  // The section that created the parameter (for a step, the effect chain); not owned.
  TControlledParameter* Owner;
  // The list that holds the parameter, or none; set by the list.
  TParameterList* List = nullptr;
  bool Isolate = false;
  int32_t LockCount = 0;
  // Written by the control when it binds or unbinds; not owned.
  TBoundControl* Controller = nullptr;
  TParameterEvent OnChange;
  // On a section: called by its parameters after a change, with the section as sender. On a
  // leaf: set by the effect chain and called by editors with the parameter's owner.
  TParameterEvent OnParameterChange;

  virtual void SetIsolate(bool flag);
  // The head of the tag-text element; the base gives Name.
  virtual std::string GetXMLTag() const;
  virtual std::string GetXML() const = 0;
  // A section's tag text restricted to one parameter; empty for a leaf.
  virtual std::string GetXMLFor(const TControlledParameter* parameter) const;
  virtual bool SetFromXML(std::string_view text) = 0;
  // Reads the whole file as 8-bit text and passes it to SetFromXML; false when unreadable.
  virtual bool LoadXMLFromFile(const std::u16string& fileName);
  virtual bool LoadFromStream(std::istream& stream);
  // Returns the number of bytes written.
  virtual int32_t SaveToStream(std::ostream& stream);
  // The class name used in reports.
  virtual std::string ClassName() const;

 protected:
  // Makes the bound control let go now. Kinds whose control edits data they own (a grid, a
  // curve) call it first in their destructor, before that data goes.
  void ReleaseController();
  // Fires OnChange, then the section's OnParameterChange, under LockCount.
  void NotifyChange(TControlledParameter* section);
};

// A 32-bit float value.
class TControlledParameterSingle : public TControlledParameter {
 public:
  // Starts at 0.0 and takes the initial value through SetValue, so a non-zero initial value
  // already reaches the section's OnParameterChange when that is assigned.
  TControlledParameterSingle(TControlledParameter* owner, TParameterList* list, std::string_view name,
                             float initialValue);

  float Value() const { return value_.load(std::memory_order_relaxed); }
  // An equal value, or a NaN on either side, changes nothing. Events fire only at LockCount 0;
  // the section is the owner of the parameter's list.
  void SetValue(float x);

  const float InitialValue;

  std::string GetXML() const override;  // "<Name>" + 6 decimals + "</Name>" LF
  bool SetFromXML(std::string_view element) override;
  bool LoadFromStream(std::istream& stream) override;  // "flt" tag, IEEE single LE
  int32_t SaveToStream(std::ostream& stream) override;
  std::string ClassName() const override;

 private:
  std::atomic<float> value_{0.0f};
};

// A 32-bit integer value; switches are integers (0 off, above 0 on).
class TControlledParameterInteger : public TControlledParameter {
 public:
  TControlledParameterInteger(TControlledParameter* owner, TParameterList* list, std::string_view name,
                              int32_t initialValue);

  int32_t Value() const { return value_.load(std::memory_order_relaxed); }
  // An equal value changes nothing. Events fire only at LockCount 0; the section is Owner.
  void SetValue(int32_t x);
  bool GetBoolean() const { return Value() > 0; }
  void SetBoolean(bool b) { SetValue(b ? 1 : 0); }

  std::string GetXML() const override;  // "<Name>" + decimal + "</Name>" LF
  bool SetFromXML(std::string_view element) override;
  bool LoadFromStream(std::istream& stream) override;  // "int" tag, int32 LE
  int32_t SaveToStream(std::ostream& stream) override;
  std::string ClassName() const override;

 private:
  std::atomic<int32_t> value_{0};
};

// The ordered parameters of a section. Holds them without owning them: a parameter removes
// itself when it is destroyed.
class TParameterList {
 public:
  explicit TParameterList(TSectionPreset* owner) : Owner(owner) {}
  // Parameters still registered are told they have no list any more.
  ~TParameterList();
  TParameterList(const TParameterList&) = delete;
  TParameterList& operator=(const TParameterList&) = delete;

  TSectionPreset* const Owner;

  void RegisterParameter(TControlledParameter* p);    // appends
  void InsertParameter(int index, TControlledParameter* p);  // index clamped to 0..Count()
  // Clears p.List, then removes p; reports when p is not in the list.
  void UnregisterParameter(TControlledParameter* p);
  int Count() const { return static_cast<int>(items_.size()); }
  TControlledParameter* Item(int index) const { return items_[static_cast<size_t>(index)]; }
  int IndexOf(const TControlledParameter* p) const;

 private:
  std::vector<TControlledParameter*> items_;
};

// A named group of parameters that is itself a parameter; it owns and frees its parameters.
//
// "^Sec" block, little-endian int32: "^Sec", 0 (reserved), count n, then n items of NameHash,
// length L and the L bytes of the parameter's SaveToStream.
// Tag text: <tab section="SectionName"> LF, every parameter's element, </tab> LF.
class TSectionPreset : public TControlledParameter {
 public:
  TSectionPreset(TControlledParameter* owner, TParameterList* list, std::string_view name,
                 std::string_view caption);
  // Frees the parameters from the last to the first, then the list.
  ~TSectionPreset() override;

  const std::unique_ptr<TParameterList> ParameterList;
  const std::string SectionName;

  int ParameterCount() const { return ParameterList ? ParameterList->Count() : 0; }
  TControlledParameter* GetParameter(int index) const { return ParameterList->Item(index); }
  // The index of the last parameter with hash h, -1 when none; reports every later parameter
  // that repeats a hash already seen.
  int FindParameterByNameHash(int32_t h) const;
  // The index of the occurrence-th (from 0) parameter with hash h in list order, -1 when none.
  int FindParameterByNameHash(int32_t h, int occurrence) const;

  std::string GetXMLTag() const override;  // tab section="SectionName"
  std::string GetXML() const override;
  // The frame with only p's element and, for the parameter that is p's Owner, its own
  // GetXMLFor(p): the path of sections down to one parameter.
  std::string GetXMLFor(const TControlledParameter* p) const override;
  bool SetFromXML(std::string_view text) override;
  int32_t SaveToStream(std::ostream& stream) override;
  bool LoadFromStream(std::istream& stream) override;
  std::string ClassName() const override;

 protected:
  // The elements of every parameter in list order (the body of GetXML).
  std::string GetParametersXML() const;
  // Gives every parameter in list order the first element of the remaining text whose head is
  // exactly its GetXMLTag(), removes each element used, and reports text that is left at the
  // end. A parameter whose element is absent keeps its value. After the first failure the later
  // parameters count as failed. True when every parameter succeeded.
  bool SetParametersFromXML(std::string& remaining);
};

// Sets OnParameterChange of every parameter in the section's list.
void SetOnParameterChangeOfAll(TSectionPreset* section, const TParameterEvent& event);

// --- Compound kinds. Binary forms begin with their tag; SaveToStream counts the tag. Counts
// read from a stream or a text are refused when the input cannot hold their values. ---

// On/off switches. Binary: "SwA", int32 n, n int32 (1 on, 0 off; any non-zero reads as on).
// Tag text: <switcharray name="N" numswitches="n">, <parameter{i}>0|1</parameter{i}> per
// switch, </switcharray>; a switch whose element is absent keeps its value.
class TControlledParameterSwitchesArray : public TControlledParameter {
 public:
  TControlledParameterSwitchesArray(TControlledParameter* owner, TParameterList* list, std::string_view name,
                                    int32_t count, bool initial);

  std::vector<bool> Switches;
  void SetSwitch(int32_t index, bool on);  // no event; an index outside the array is ignored

  std::string GetXMLTag() const override;
  std::string GetXML() const override;
  bool SetFromXML(std::string_view text) override;
  bool LoadFromStream(std::istream& stream) override;  // a wrong tag is reported, then read
  int32_t SaveToStream(std::ostream& stream) override;
  std::string ClassName() const override;
};

// Integers with a minimum count. Binary: "inA", int32 n, n int32. Tag text:
// <integers name="N" count="n">, <value{i}>v</value{i}> per value, </integers>.
class TControlledParameterIntegerArray : public TControlledParameter {
 public:
  // Values start as the ramp i·1000 div (n - 1). A count below the minimum is reported.
  TControlledParameterIntegerArray(TControlledParameter* owner, TParameterList* list, std::string_view name,
                                   int32_t count, int32_t minCount);

  int32_t MinCount;
  std::vector<int32_t> Values;
  int32_t GetValue(int32_t index) const;  // 0 outside the array
  // Stores, then fires OnChange even for an unchanged value; outside the array nothing.
  void SetValue(int32_t index, int32_t value);

  std::string GetXMLTag() const override;
  std::string GetXML() const override;
  // A count below MinCount is refused with the values kept.
  bool SetFromXML(std::string_view text) override;
  bool LoadFromStream(std::istream& stream) override;  // a wrong tag is reported, then read
  int32_t SaveToStream(std::ostream& stream) override;
  std::string ClassName() const override;
};

// A colour-wheel point. Binary: "Whl", then int32 version 1, X, Y, Brightness. Tag text:
// <colorwheel name="N">, <x>X</x>, <y>Y</y>, <brightness>B</brightness>, </colorwheel>.
class TControlledParameterColorWheel : public TControlledParameter {
 public:
  TControlledParameterColorWheel(TControlledParameter* owner, TParameterList* list, std::string_view name);

  TCWDotPoint Point;

  std::string GetXMLTag() const override;
  std::string GetXML() const override;
  // The elements present must hold integers; otherwise false and the point unchanged.
  bool SetFromXML(std::string_view text) override;
  bool LoadFromStream(std::istream& stream) override;  // a wrong tag: false
  int32_t SaveToStream(std::ostream& stream) override;
  std::string ClassName() const override;
};

// A curve (TEnvelopeDots). Binary: "Crv", then the curve's "EnvG" block. Tag text:
// <curve name="N" points="n">, <pointx>x</pointx> <pointy>y</pointy> per point, </curve>.
class TControlledParameterCurve : public TControlledParameter {
 public:
  // kind 0 a two-point diagonal, 1..3 two points flat at 0, 16384, 32767.
  TControlledParameterCurve(TControlledParameter* owner, TParameterList* list, std::string_view name, int32_t kind);
  // The bound editor lets go first, then the curve goes.
  ~TControlledParameterCurve() override;

  const std::unique_ptr<TEnvelopeDots> Curve;

  // Copied into the curve: an isolated curve keeps its points when a block is read into it.
  void SetIsolate(bool flag) override;
  std::string GetXMLTag() const override;
  std::string GetXML() const override;
  // A point count outside 1..131 shows a box and leaves the curve unchanged.
  bool SetFromXML(std::string_view text) override;
  bool LoadFromStream(std::istream& stream) override;  // a wrong tag: false
  int32_t SaveToStream(std::ostream& stream) override;
  std::string ClassName() const override;
};

// A displacement grid (T2DEnvelopeDots). Binary: "Grd", then the grid's "DGRD" block. Tag text:
// <grid name="N" colcount=.. rowcount=.. maxx=.. maxy=.. minx=.. miny=.. circular="0|1">, then
// for every row, for every column: <pointpinned>, <pointx>, <pointy>, <pointz> (the value);
// </grid>.
class TControlledParameterGrid : public TControlledParameter {
 public:
  // Lays the dots out evenly (rectangular), every dot visible.
  TControlledParameterGrid(TControlledParameter* owner, TParameterList* list, std::string_view name, int32_t cols,
                           int32_t rows, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY);
  // The bound editor lets go first, then the grid goes.
  ~TControlledParameterGrid() override;

  const std::unique_ptr<T2DEnvelopeDots> Grid;

  std::string GetXMLTag() const override;
  std::string GetXML() const override;
  // Counts not above 0, or more dots than the text could describe, show a box and leave the
  // grid unchanged. Absent bounds take 1000, 1000, -1000, -1000.
  bool SetFromXML(std::string_view text) override;
  bool LoadFromStream(std::istream& stream) override;  // a wrong tag: false
  int32_t SaveToStream(std::ostream& stream) override;
  std::string ClassName() const override;

 private:
  // The grid's OnChange: OnChange, then the owner's OnParameterChange.
  void GridChanged();
};

}  // namespace chromlet
