// The controller interface through which every own control reads and writes a parameter, and
// the numbered registry of a preset's controllers: their values by number (the "CtrV" block of
// version-1 presets) and the assignment of MIDI control-change numbers to controller numbers.
//
// Engine only: no toolkit. TController is abstract; the interface's controls derive from it
// (grading/gui/Controller_Qt.h gives the widget side: messages, walks over child widgets).
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "grading/ControlledParameter.h"

namespace chromlet {

class TController;
class TControllersArray;

using TControllerEvent = std::function<void(TController* sender)>;
using TControllerChangeEvent =
    std::function<void(TController* sender, int32_t controllerNumber, float controllerValue)>;

class TController : public TBoundControl {
 public:
  TController() = default;
  // Leaves its array (every slot that holds it) and lets go of its parameter.
  ~TController() override;
  TController(const TController&) = delete;
  TController& operator=(const TController&) = delete;

  TControllerEvent OnSilentChange;
  TControllerChangeEvent OnControllerChange;
  // The raw value last read for this controller from a "CtrV" block.
  float LoadedValue = 0.0f;
  // Above 0 while the controller itself writes into its parameter.
  int32_t LockCount = 0;

  // The control's name, its text and its class, for reports.
  virtual std::string GetName() const = 0;
  virtual std::string GetText() const = 0;
  virtual std::string ClassName() const = 0;

  // Releases the parameter bound so far, then binds p (none: unbound). With pull the control
  // takes the parameter's value silently, else the parameter takes the control's.
  virtual void ConnectToParameter(TControlledParameter* p, bool pull);
  virtual void SetDefaultValue(int32_t value);
  virtual void SetDefaultValue2(int32_t value);
  virtual int32_t GetControllerValue();  // -1
  virtual void SetControllerValue(int32_t value);  // nothing
  virtual void SetControllerValueSilent(int32_t value);  // reports that it is abstract
  virtual float GetControllerValueS();  // sub-value 0 with several numbers, else -1
  // Writes a float parameter under LockCount, then sub-value 0 with several numbers.
  virtual void SetControllerValueS(float value);
  virtual void SetControllerValueSSilent(float value);  // nothing
  virtual int32_t GetControllerNumber() const;
  // Leaves the slot of the old number (when it holds this controller), then takes slot n of its
  // array. A number outside 0..1499 is stored but takes no slot.
  virtual void SetControllerNumber(int32_t n);
  // Moves to another array; refused (reported, array kept) when the slot is taken there.
  virtual void SetControllersArray(TControllersArray* array);
  virtual float GetSubValue(int32_t index);  // 0
  virtual void SetSubValue(int32_t index, float value);  // nothing

  // The parameter's OnChange: pushes its value into the control through the non-silent setters.
  void ParameterChanged(TControlledParameter* sender);
  // A parameter being destroyed lets go of its control.
  void DisconnectParameter(TControlledParameter* parameter) override;

  TControlledParameter* Parameter() const { return parameter_; }
  TControllersArray* ControllersArray() const { return array_; }
  int32_t ControllerOffset() const;
  int32_t ControllersCount() const { return controllersCount_; }
  int32_t DefaultValue() const { return defaultValue_; }
  int32_t DefaultValue2() const { return defaultValue2_; }
  // The own flag, or the bound parameter's.
  bool GetIsolate() const;
  void SetIsolate(bool flag) { isolate_ = flag; }

 protected:
  // Controls with several values (thumbs, wheel points) occupy this many consecutive numbers.
  int32_t controllersCount_ = 1;
  int32_t defaultValue_ = 0;
  int32_t defaultValue2_ = 0;

 private:
  friend class TControllersArray;
  void SetArrayReference(TControllersArray* array);
  // Clears p's binding fields when they still point at this controller.
  void Unbind(TControlledParameter* p);

  int32_t controllerNumber_ = 0;
  TControllersArray* array_ = nullptr;
  bool isolate_ = false;
  TControlledParameter* parameter_ = nullptr;
};

// "CtrV" block, little-endian: "CtrV", size S = 4·n + 4 (the bytes after this field), count n,
// then n IEEE singles, value i for controller number i; 0xFFC00000 (a NaN) for no value.
class TControllersArray {
 public:
  static constexpr int32_t kSlots = 1500;    // numbers 0..1499
  static constexpr int32_t kMidiCount = 128;  // control-change numbers 0..127

  TControllersArray() = default;
  // Every controller still registered leaves the array.
  ~TControllersArray();
  TControllersArray(const TControllersArray&) = delete;
  TControllersArray& operator=(const TControllersArray&) = delete;

  int32_t ControllerOffset = 0;
  std::array<TController*, kSlots> Controllers{};
  std::array<int32_t, kSlots + 1> NumberToMidi{};  // 0: no MIDI control
  std::array<int32_t, kMidiCount> MidiToNumber{};  // 0: no controller

  // The highest number in 1..1499 that a controller occupies (its own or one of its
  // sub-values), plus 1; 1 when there is none.
  int32_t ControllerCount() const;
  float GetControllerValueSByNumber(int32_t n) const;  // 0 for an empty slot
  void SetControllerValueSByNumber(int32_t n, float value);

  void SaveControllerValues(std::ostream& stream) const;
  // Values beyond slot 1499 are read and skipped; NumberToMidi is left as it is. A wrong magic
  // or sizes the stream cannot hold: reported, the stream back at the block's start, false.
  bool LoadControllerValues(std::istream& stream);

  // MidiToNumber from NumberToMidi; of two numbers on one MIDI control the higher wins.
  void RebuildMidiTables();
  // "number:midi" for every assignment, joined by ";".
  std::string MidiMapToText() const;
  // Sets the named numbers (1..1499) and leaves the others.
  void MidiMapFromText(std::string_view text);
  // "n:Name" for every slot whose controller is bound to a parameter.
  std::vector<std::string> ListBoundParameters() const;
  std::string DumpText() const;

 private:
  friend class TController;
  // The controller whose numbers include the empty slot i: the nearest used slot below i
  // (down to 1) when its count reaches i, else none; j is its slot.
  TController* OwnerOfSubNumber(int32_t i, int32_t& j) const;
  // Controllers that refer to this array, in a slot or not (after a refused registration).
  std::vector<TController*> members_;
};

}  // namespace chromlet
