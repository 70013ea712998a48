// TController's binding and numbering, TControllersArray's "CtrV" block and MIDI tables.
//
// "CtrV" (little-endian): magic, int32 S = 4·n + 4, int32 n, n IEEE singles indexed by
// controller number. A controller occupying numbers j..j+count-1 stores sub-value i - j at i.
#include "grading/Controller.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "core/ShowMessageUniversal.h"
#include "grading/ControlledParameter_internal.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ReadLE32;
using lutdetail::StreamRemaining;
using lutdetail::WriteLE32;
using paramdetail::StrToIntOrZero;

namespace {

constexpr char kMagic[5] = "CtrV";
// A quiet NaN, so the loader's isnan test skips it and a controller keeps its present value where
// the block has none.
constexpr uint32_t kNoValueBits = 0xFFC00000u;
const char* const kCorrupt = "Error loading controller values from stream - Preset is probably corrupt!";

// Number 0 passes this test, so code that takes 0 to mean "no number" has to check for it
// separately.
bool InSlots(int32_t n) { return n >= 0 && n < TControllersArray::kSlots; }

}  // namespace

// --- TController ---

TController::~TController() {
  // Searches all slots instead of trusting controllerNumber_, so no slot can keep pointing at the
  // destroyed controller. SetArrayReference then takes it out of members_.
  if (array_) {
    for (TController*& slot : array_->Controllers)
      if (slot == this) slot = nullptr;
    SetArrayReference(nullptr);
  }
  // The parameter's OnChange captures this controller; if it stayed installed, a later change
  // would call into a destroyed object.
  if (parameter_) Unbind(parameter_);
}

void TController::Unbind(TControlledParameter* p) {
  // The parameter may have been bound to another control since; in that case its OnChange and
  // Controller belong to that control and must stay.
  if (p->Controller != this) return;
  p->OnChange = nullptr;
  p->Controller = nullptr;
}

// The one place where array_ and members_ change, which keeps them in step: a controller is in
// members_ once while array_ points there, and the array's destructor relies on that.
void TController::SetArrayReference(TControllersArray* array) {
  if (array_ == array) return;
  if (array_) std::erase(array_->members_, this);
  array_ = array;
  if (array_) array_->members_.push_back(this);
}

// Binding runs in a fixed order: release the old parameter, make p's former control let go,
// install the handler, then transfer the value. That former control clears OnChange when it lets
// go, so it must do so before the new handler is set. Parameters that are neither single nor
// integer are bound without any value transfer.
void TController::ConnectToParameter(TControlledParameter* p, bool pull) {
  if (parameter_) Unbind(parameter_);
  parameter_ = p;
  if (!p) return;
  // A parameter is bound to one control: the one holding it so far lets go first.
  if (p->Controller && p->Controller != this) p->Controller->DisconnectParameter(p);
  p->OnChange = [this](TControlledParameter* sender) { ParameterChanged(sender); };
  p->Controller = this;
  auto* single = dynamic_cast<TControlledParameterSingle*>(p);
  auto* integer = dynamic_cast<TControlledParameterInteger*>(p);
  if (pull) {
    if (single) SetControllerValueSSilent(single->Value());
    if (integer) SetControllerValueSilent(integer->Value());
  } else {
    if (single) single->SetValue(GetControllerValueS());
    if (integer) integer->SetValue(GetControllerValue());
  }
}

void TController::DisconnectParameter(TControlledParameter* parameter) {
  // A call about a parameter that is no longer the bound one is ignored, so it cannot break the
  // current binding.
  if (parameter != parameter_) return;
  Unbind(parameter);
  parameter_ = nullptr;
}

void TController::ParameterChanged(TControlledParameter*) {
  if (!parameter_) return;
  if (auto* single = dynamic_cast<TControlledParameterSingle*>(parameter_)) SetControllerValueS(single->Value());
  else if (auto* integer = dynamic_cast<TControlledParameterInteger*>(parameter_))
    SetControllerValue(integer->Value());
}

void TController::SetDefaultValue(int32_t value) { defaultValue_ = value; }
void TController::SetDefaultValue2(int32_t value) { defaultValue2_ = value; }
int32_t TController::GetControllerValue() { return -1; }
void TController::SetControllerValue(int32_t) {}
void TController::SetControllerValueSilent(int32_t) { ShowMessageProc("TController.SetControllerValueSilent Abstract error"); }

float TController::GetControllerValueS() { return controllersCount_ > 1 ? GetSubValue(0) : -1.0f; }

void TController::SetControllerValueS(float value) {
  if (parameter_) {
    // A counter, not a flag: if the write leads back into this method, the inner exit still leaves
    // it above 0 until the outer write has finished.
    ++LockCount;
    if (auto* single = dynamic_cast<TControlledParameterSingle*>(parameter_)) single->SetValue(value);
    --LockCount;
  }
  if (controllersCount_ > 1) SetSubValue(0, value);
}

void TController::SetControllerValueSSilent(float) {}
int32_t TController::GetControllerNumber() const { return controllerNumber_; }

// Only the first number gets a slot, even for a control with several values: with a count of 3 at
// number 20, slots 21 and 22 are left alone, and OwnerOfSubNumber finds their owner by searching
// down from them.
void TController::SetControllerNumber(int32_t n) {
  if (array_ && controllerNumber_ > 0 && InSlots(controllerNumber_) && array_->Controllers[controllerNumber_] == this)
    array_->Controllers[controllerNumber_] = nullptr;
  controllerNumber_ = n;
  // Number 0 means none: such a controller never takes a slot, so it is neither saved nor loaded.
  if (array_ && n > 0 && InSlots(n)) array_->Controllers[n] = this;
}

void TController::SetControllersArray(TControllersArray* array) {
  if (array == array_) return;
  // The old slot is given up before the new array is checked. After a refusal the controller
  // therefore still refers to its old array through array_ and members_, but holds no slot there.
  if (array_ && InSlots(controllerNumber_) && array_->Controllers[controllerNumber_] == this)
    array_->Controllers[controllerNumber_] = nullptr;
  // Without a usable number the controller ends up with no array even when one was passed, so the
  // number must be set before the array.
  if (controllerNumber_ == 0 || !InSlots(controllerNumber_)) {
    SetArrayReference(nullptr);
    return;
  }
  if (array) {
    TController* other = array->Controllers[controllerNumber_];
    if (other && other != this) {
      ShowMessageProc("TController: Can't register " + GetName() + " (" + ClassName() +
                      ") in ControllersArray: Controller " + std::to_string(controllerNumber_) +
                      " already registered for " + other->GetName() + " (" + other->GetText() + ")");
      return;
    }
  }
  SetArrayReference(array);
  if (array) array->Controllers[controllerNumber_] = this;
}

float TController::GetSubValue(int32_t) { return 0.0f; }
void TController::SetSubValue(int32_t, float) {}

int32_t TController::ControllerOffset() const { return array_ ? array_->ControllerOffset : 0; }

bool TController::GetIsolate() const { return isolate_ || (parameter_ && parameter_->Isolate); }

// --- TControllersArray ---

TControllersArray::~TControllersArray() {
  for (TController*& slot : Controllers) {
    if (!slot) continue;
    // Copied first because slot is a reference into the array, and SetControllersArray may set it
    // to null during the call.
    TController* c = slot;
    if (c->array_ == this) c->SetControllersArray(nullptr);
    slot = nullptr;
  }
  // Those that refer to the array without a slot of their own.
  while (!members_.empty()) members_.back()->SetArrayReference(nullptr);
}

int32_t TControllersArray::ControllerCount() const {
  int32_t highest = 0;
  for (int32_t n = 1; n < kSlots; ++n) {
    if (!Controllers[n]) continue;
    // For example, a controller at 10 with a count of 4 ends at 13, giving a result of 14. One at
    // 1498 with a count of 5 would end at 1502 and is cut to 1499, so the result never exceeds
    // kSlots.
    const int64_t last = int64_t(n) + std::max<int32_t>(Controllers[n]->ControllersCount(), 1) - 1;
    highest = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(highest, last), kSlots - 1));
  }
  return highest + 1;
}

TController* TControllersArray::OwnerOfSubNumber(int32_t i, int32_t& j) const {
  // The search stops at the first used slot, whether or not its range reaches i. With a count of 4
  // at slot 10, i = 13 gives that controller and j = 10, while i = 14 gives null. Use j only when
  // the result is not null.
  for (j = i - 1; j >= 1; --j) {
    if (TController* c = Controllers[j]) return int64_t(i) < int64_t(j) + c->ControllersCount() ? c : nullptr;
  }
  return nullptr;
}

float TControllersArray::GetControllerValueSByNumber(int32_t n) const {
  return InSlots(n) && Controllers[n] ? Controllers[n]->GetControllerValueS() : 0.0f;
}

void TControllersArray::SetControllerValueSByNumber(int32_t n, float value) {
  if (InSlots(n) && Controllers[n]) Controllers[n]->SetControllerValueS(value);
}

void TControllersArray::SaveControllerValues(std::ostream& stream) const {
  const int32_t n = ControllerCount();
  stream.write(kMagic, 4);
  // The size covers the count field and the values: for n = 14 it is 60, and the whole block takes
  // 68 bytes.
  WriteLE32(stream, 4 * n + 4);
  WriteLE32(stream, n);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t bits = kNoValueBits;
    int32_t j = 0;
    if (TController* c = Controllers[i])
      bits = std::bit_cast<uint32_t>(c->ControllersCount() == 1 ? c->GetControllerValueS() : c->GetSubValue(0));
    else if (TController* owner = OwnerOfSubNumber(i, j))
      bits = std::bit_cast<uint32_t>(owner->GetSubValue(i - j));
    WriteLE32(stream, static_cast<int32_t>(bits));
  }
}

bool TControllersArray::LoadControllerValues(std::istream& stream) {
  const std::streamoff start = stream.tellg();
  auto refuse = [&] {
    // The error state has to be cleared first, since seekg does nothing on a stream that has
    // failed.
    stream.clear();
    stream.seekg(start);
    ShowMessageProc(kCorrupt);
    return false;
  };
  char magic[4];
  if (start < 0 || !stream.read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return refuse();
  int32_t size = 0, n = 0;
  // The size includes the four bytes of n, already read when the check below runs, so size - 4
  // bytes must still follow. With n = 14 the size must be at least 60, with 56 bytes left. The
  // 64-bit arithmetic keeps a huge n from overflowing.
  if (!ReadLE32(stream, size) || !ReadLE32(stream, n)) return refuse();
  // The values must lie inside the block, and the block inside the stream.
  if (n < 0 || int64_t(size) < 4 + 4 * int64_t(n) || int64_t(size) - 4 > StreamRemaining(stream)) return refuse();

  for (int32_t i = 0; i < n; ++i) {
    int32_t bits = 0;
    if (!ReadLE32(stream, bits)) return refuse();
    const float v = std::bit_cast<float>(bits);
    if (std::isnan(v) || i >= kSlots) continue;
    if (TController* c = Controllers[i]) {
      if (!c->GetIsolate()) {
        // Stored before the setter runs, so an overriding setter can already see the raw value.
        c->LoadedValue = v;
        c->SetControllerValueS(v);
      }
    } else {
      int32_t j = 0;
      if (TController* owner = OwnerOfSubNumber(i, j)) owner->SetSubValue(i - j, v);
    }
  }
  // Goes to the end given by the size field, not to where reading stopped: a block with n = 14 and
  // size 64 has four extra bytes, which are skipped.
  stream.seekg(start + 8 + size);
  return true;
}

// Has to be called after NumberToMidi changes, as MidiMapFromText does not update MidiToNumber.
// Numbers are visited in ascending order, so if 5 and 9 both map to MIDI 7, entry 7 ends up as 9.
void TControllersArray::RebuildMidiTables() {
  MidiToNumber.fill(0);
  for (int32_t n = 0; n < kSlots; ++n) {
    const int32_t c = NumberToMidi[n];
    if (c >= 1 && c <= 127) MidiToNumber[c] = n;
  }
}

std::string TControllersArray::MidiMapToText() const {
  std::string text;
  for (size_t n = 0; n < NumberToMidi.size(); ++n) {
    if (NumberToMidi[n] <= 0) continue;
    if (!text.empty()) text += ';';
    text += std::to_string(n) + ":" + std::to_string(NumberToMidi[n]);
  }
  return text;
}

// Unreadable numbers become 0, with a different effect on each side of the colon: "x:3" is ignored
// because 0 is not a valid controller number, while "9:" removes the assignment of 9. Pieces
// without a colon are skipped.
void TControllersArray::MidiMapFromText(std::string_view text) {
  while (true) {
    const size_t semicolon = text.find(';');
    const std::string_view piece = text.substr(0, semicolon);
    const size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      const int32_t number = StrToIntOrZero(piece.substr(0, colon));
      if (number >= 1 && number < kSlots) NumberToMidi[number] = StrToIntOrZero(piece.substr(colon + 1));
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
}

std::vector<std::string> TControllersArray::ListBoundParameters() const {
  std::vector<std::string> lines;
  for (int32_t n = 0; n < kSlots; ++n)
    if (Controllers[n] && Controllers[n]->Parameter())
      lines.push_back(std::to_string(n) + ":" + Controllers[n]->Parameter()->Name);
  return lines;
}

std::string TControllersArray::DumpText() const {
  std::string text;
  for (int32_t n = 0; n < kSlots; ++n) {
    const TController* c = Controllers[n];
    if (!c) continue;
    text += std::to_string(n);
    // A control with several values is shown as a range, such as "20..22" for a count of 3 at slot
    // 20.
    if (c->ControllersCount() > 1) text += ".." + std::to_string(n + c->ControllersCount() - 1);
    text += ":" + c->GetName() + "(" + c->GetText() + ")\t";
    if (n % 5 == 4) text += "\n\r";
  }
  return text;
}

}  // namespace chromlet
