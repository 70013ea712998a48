// Feeds the input to the "CtrV" reader of a controllers array and, as text, to the MIDI map
// reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "grading/Controller.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Places five stand-alone controllers in one array, loads the input as their values and saves
// them, then reads the same bytes as a MIDI map over that state. The controllers keep their values
// in plain memory, so no real parameter is needed.
struct TFake : chromlet::TController {
  float value = 0.0f;
  std::vector<float> sub;
  explicit TFake(int32_t count) : sub(size_t(count), 0.0f) { controllersCount_ = count; }
  std::string GetName() const override { return "Fake"; }
  std::string GetText() const override { return {}; }
  std::string ClassName() const override { return "TFake"; }
  // With one value, as in one(1), the stored value is returned; wheel(3) goes to the base class
  // instead.
  float GetControllerValueS() override { return ControllersCount() > 1 ? TController::GetControllerValueS() : value; }
  void SetControllerValueS(float v) override {
    value = v;
    TController::SetControllerValueS(v);
  }
  // at() throws on an index outside sub, so a wrong index ends the run instead of reading stray
  // memory.
  float GetSubValue(int32_t i) override { return sub.at(size_t(i)); }
  void SetSubValue(int32_t i, float v) override { sub.at(size_t(i)) = v; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  chromlet::TControllersArray array;
  // Declared after the array, so they are destroyed before it.
  TFake one(1), wheel(3), isolated(1), last(1), wide(4);
  const std::pair<TFake*, int32_t> placed[] = {{&one, 1}, {&wheel, 3}, {&isolated, 8}, {&wide, 1496}, {&last, 1499}};
  for (auto [c, n] : placed) {
    c->SetControllerNumber(n);
    c->SetControllersArray(&array);
  }
  isolated.SetIsolate(true);
  std::istringstream in(bytes);
  array.LoadControllerValues(in);
  std::ostringstream out;
  array.SaveControllerValues(out);
  array.MidiMapFromText(bytes);
  array.RebuildMidiTables();
  (void)array.MidiMapToText();
  return 0;
}
