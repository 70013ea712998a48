// Fuzz target: MIDI input as the driver hands it over, packed and applied. The input is a run
// of messages, each a length byte (0..4, taken modulo 5) and that many bytes; every packed
// message goes through HandleMidiMessage with all 128 control numbers mapped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connections/ChromletMidi.h"
#include "grading/Controller.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

class Knob : public chromlet::TController {
 public:
  float value = 0.5f;
  std::string GetName() const override { return "Knob"; }
  std::string GetText() const override { return ""; }
  std::string ClassName() const override { return "Knob"; }
  float GetControllerValueS() override { return value; }
  void SetControllerValueS(float v) override { value = v < 0 ? 0 : v > 1 ? 1 : v; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  TControllersArray array;
  std::vector<std::unique_ptr<Knob>> knobs;
  for (int i = 1; i <= 4; ++i) {
    knobs.push_back(std::make_unique<Knob>());
    knobs.back()->SetControllerNumber(i);
    knobs.back()->SetControllersArray(&array);
  }
  for (int cc = 0; cc < 128; ++cc) array.MidiToNumber[size_t(cc)] = 1 + cc % 4;
  TChromletMIDIListener listener;
  listener.Controllers = &array;

  size_t at = 0;
  while (at < size) {
    const size_t count = data[at++] % 5;
    const size_t take = count < size - at ? count : size - at;
    uint32_t packed = 0;
    const bool ok = PackMidiMessage(data + at, take, packed);
    if (ok != (take >= 1 && take <= 3)) __builtin_trap();
    if (ok) {
      for (size_t i = 0; i < take; ++i)
        if (((packed >> (8 * i)) & 0xFF) != data[at + i]) __builtin_trap();
      listener.HandleMidiMessage(packed);
    }
    at += take;
  }
  for (const auto& k : knobs)
    if (!(k->value >= 0.0f && k->value <= 1.0f)) __builtin_trap();
  return 0;
}
