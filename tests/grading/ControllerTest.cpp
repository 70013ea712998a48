// Controllers and the controllers array, through a fake controller: binding to parameters,
// numbers and slots, the "CtrV" block against bytes built by Python's struct, the MIDI tables.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "grading/Controller.h"
#include "tests/grading/PythonFixtures.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

// The "CtrV" fixtures, built by make_controllers.py from the block's table with Python's struct.
const std::map<std::string, std::string>& Fixtures() {
  // The static is filled on the first call, so the Python script runs at most once and all tests
  // share the same map. An empty map stands for a missing interpreter, which REQUIRE_FIXTURES
  // checks.
  static const auto fixtures = testing::LoadPythonFixtures("make_controllers.py");
  return fixtures;
}

// GTEST_SKIP returns from the function it stands in, so the macro must be used directly in a test
// body and before the first Fixtures().at(), which would throw on the empty map.
#define REQUIRE_FIXTURES() \
  if (Fixtures().empty()) GTEST_SKIP() << "python3 missing"

// Keeps a float, an integer and sub-values; counts the setter calls.
struct TFake : TController {
  std::string name, text = "caption";
  float valueS = 0.0f;
  int32_t value = 0;
  std::vector<float> sub;
  // The loud counters show calls that can go on to a parameter or come from its echo, the silent
  // ones show pulls. Together they prove which path the binding took and how often.
  int loudS = 0, silentS = 0, loudI = 0, silentI = 0;

  explicit TFake(std::string n, int32_t count = 1) : name(std::move(n)), sub(size_t(count), 0.0f) {
    // The count must match the size of sub: the base class addresses sub-values by index, and
    // GetControllerValueS switches to them once the count is above 1.
    controllersCount_ = count;
  }
  std::string GetName() const override { return name; }
  std::string GetText() const override { return text; }
  std::string ClassName() const override { return "TFake"; }
  int32_t GetControllerValue() override { return value; }
  void SetControllerValue(int32_t v) override {
    value = v;
    ++loudI;
  }
  void SetControllerValueSilent(int32_t v) override {
    value = v;
    ++silentI;
  }
  // With several sub-values the base answers with sub-value 0. With just one it would answer -1,
  // so the fake returns its own field.
  float GetControllerValueS() override { return ControllersCount() > 1 ? TController::GetControllerValueS() : valueS; }
  void SetControllerValueS(float v) override {
    valueS = v;
    ++loudS;
    // The base call pushes the value to a bound parameter, and for several sub-values also writes
    // sub-value 0. The value is stored and counted first because the push can re-enter this setter
    // through the parameter's echo.
    TController::SetControllerValueS(v);
  }
  // Does not call the base, so a value pulled from the parameter is not written back to it.
  void SetControllerValueSSilent(float v) override {
    valueS = v;
    ++silentS;
  }
  // at() throws on a bad index, so a wrong sub-value number fails the test instead of reading past
  // the vector.
  float GetSubValue(int32_t i) override { return sub.at(size_t(i)); }
  void SetSubValue(int32_t i, float v) override { sub.at(size_t(i)) = v; }
};

std::string Saved(const TControllersArray& array) {
  std::ostringstream out;
  array.SaveControllerValues(out);
  return out.str();
}

TEST(ControllerBinding, PullPushAndEchoEnd) {
  TSectionPreset section{nullptr, nullptr, "Basic", ""};
  auto* exposure = new TControlledParameterSingle(&section, section.ParameterList.get(), "Exposure", 0.5f);
  auto* mode = new TControlledParameterInteger(&section, section.ParameterList.get(), "Mode", 2);
  int sectionChanges = 0;
  section.OnParameterChange = [&](TControlledParameter*) { ++sectionChanges; };

  TFake slider("Slider"), switcher("Switch");
  // Differs from the parameter's 0.5, so the pull below has a visible effect.
  slider.valueS = 0.9f;
  slider.ConnectToParameter(exposure, true);
  EXPECT_EQ(slider.valueS, 0.5f);
  // The pull uses the silent setter exactly once; the loud counter is still 0 here, which the
  // count of 2 further down relies on.
  EXPECT_EQ(slider.silentS, 1);
  EXPECT_EQ(exposure->Controller, &slider);

  // The control writes its parameter; the parameter's echo reaches the control once more and
  // stops at the unchanged value.
  slider.SetControllerValueS(0.25f);
  EXPECT_EQ(exposure->Value(), 0.25f);
  // One call is the test's own, the second is the parameter's echo. A third would mean that the
  // echo set off another round.
  EXPECT_EQ(slider.loudS, 2);
  // The echo writes the same 0.25 again, and an unchanged value must not notify the section a
  // second time.
  EXPECT_EQ(sectionChanges, 1);
  // The lock must be balanced again once the nested calls have returned.
  EXPECT_EQ(slider.LockCount, 0);

  // A change of the parameter reaches the control through the non-silent setter.
  exposure->SetValue(0.75f);
  EXPECT_EQ(slider.valueS, 0.75f);
  // Two calls from before plus one for this change. The control writes 0.75 back while handling
  // it, but the parameter already holds that value, so no fourth call follows.
  EXPECT_EQ(slider.loudS, 3);

  // Without pull the parameter takes the control's value; an integer through the integer view.
  switcher.value = 7;
  switcher.ConnectToParameter(mode, false);
  EXPECT_EQ(mode->Value(), 7);
  // The handler is in place before the push, so the push echoes once.
  EXPECT_EQ(switcher.loudI, 1);
  mode->SetValue(1);
  EXPECT_EQ(switcher.value, 1);
  // One call came from the echo of the push, one from SetValue(1).
  EXPECT_EQ(switcher.loudI, 2);
  // The float setter leaves an integer parameter alone.
  switcher.SetControllerValueS(3.0f);
  EXPECT_EQ(mode->Value(), 1);
}

TEST(ControllerBinding, ReleaseOnRebindAndDestruction) {
  TSectionPreset section{nullptr, nullptr, "Basic", ""};
  auto* a = new TControlledParameterSingle(&section, section.ParameterList.get(), "A", 0.5f);
  auto* b = new TControlledParameterSingle(&section, section.ParameterList.get(), "B", 0.25f);
  {
    TFake first("First"), second("Second");
    first.ConnectToParameter(a, true);
    first.ConnectToParameter(b, true);
    // Rebinding has to clear both the back pointer and the handler of the old parameter. A handler
    // left on a would still drive this control.
    EXPECT_EQ(a->Controller, nullptr);
    EXPECT_FALSE(a->OnChange);
    EXPECT_EQ(b->Controller, &first);
    // A second control taking b makes the first let go of it.
    second.ConnectToParameter(b, true);
    EXPECT_EQ(first.Parameter(), nullptr);
    EXPECT_EQ(b->Controller, &second);
    // The first control no longer owns b, so unbinding it must not touch the binding that now
    // belongs to the second.
    first.ConnectToParameter(nullptr, false);
    EXPECT_EQ(b->Controller, &second);
  }
  // The destroyed control left the parameter unbound.
  EXPECT_EQ(b->Controller, nullptr);
  EXPECT_FALSE(b->OnChange);
  // With a handler left behind, this change would call into a destroyed control.
  b->SetValue(0.125f);

  TFake survivor("Survivor");
  {
    // The opposite lifetime: the section and its parameter go first, and the surviving control
    // must drop its pointer, or its own destructor would reach for a dead parameter.
    TSectionPreset other{nullptr, nullptr, "Other", ""};
    auto* c = new TControlledParameterSingle(&other, other.ParameterList.get(), "C", 0.5f);
    survivor.ConnectToParameter(c, true);
  }
  EXPECT_EQ(survivor.Parameter(), nullptr);
}

TEST(ControllerBinding, IsolateIsOwnOrParameters) {
  TSectionPreset section{nullptr, nullptr, "Basic", ""};
  auto* p = new TControlledParameterSingle(&section, section.ParameterList.get(), "P", 0.5f);
  TFake c("C");
  EXPECT_FALSE(c.GetIsolate());
  c.ConnectToParameter(p, true);
  p->SetIsolate(true);
  EXPECT_TRUE(c.GetIsolate());
  // The parameter's flag is cleared first, so the next true can come only from the control's own
  // flag.
  p->SetIsolate(false);
  c.SetIsolate(true);
  EXPECT_TRUE(c.GetIsolate());
}

TEST(ControllerBinding, BaseDefaults) {
  MessageCapture capture;
  TFake single("S"), triple("T", 3);
  // The qualified calls bypass the overrides of TFake and reach the base defaults, -1 for both
  // views of a control with a single value.
  EXPECT_EQ(single.TController::GetControllerValue(), -1);
  EXPECT_EQ(single.TController::GetControllerValueS(), -1.0f);
  triple.sub = {0.5f, 0.25f, 0.125f};
  EXPECT_EQ(triple.GetControllerValueS(), 0.5f);
  // TFake stores 0.75 in valueS, then the base passes it on to sub-value 0, the same one the
  // getter reads.
  triple.SetControllerValueS(0.75f);
  EXPECT_EQ(triple.sub[0], 0.75f);
  // The base version reports a message and returns; it does not throw, so the text is the
  // evidence.
  single.TController::SetControllerValueSilent(3);
  EXPECT_EQ(MessageCapture::Texts(), Texts{"TController.SetControllerValueSilent Abstract error"});
}

TEST(ControllersArray, NumbersSlotsAndConflicts) {
  MessageCapture capture;
  TControllersArray array;
  auto none = std::make_unique<TFake>("Unnumbered");
  none->SetControllersArray(&array);
  // Without a number the controller is not registered at all: it gets no array reference, and slot
  // 0 stays empty.
  EXPECT_EQ(none->ControllersArray(), nullptr);
  EXPECT_EQ(array.Controllers[0], nullptr);

  TFake first("Exposure"), second("Contrast");
  // Unlike the name, so the message below shows which is used: the refused controller appears with
  // name and class, the holder of the slot with name and text.
  second.text = "Contrast 1";
  first.SetControllerNumber(12);
  first.SetControllersArray(&array);
  EXPECT_EQ(array.Controllers[12], &first);
  EXPECT_EQ(first.ControllersArray(), &array);
  second.SetControllerNumber(12);
  second.SetControllersArray(&array);
  EXPECT_EQ(MessageCapture::Texts(),
            Texts{"TController: Can't register Contrast (TFake) in ControllersArray: Controller 12 already "
                  "registered for Exposure (caption)"});
  // The first to register keeps the slot. The refused one gets no reference to the array but keeps
  // its number 12, so it can register later without renumbering.
  EXPECT_EQ(array.Controllers[12], &first);
  EXPECT_EQ(second.ControllersArray(), nullptr);

  // Renumbering moves the controller to its new slot.
  first.SetControllerNumber(40);
  EXPECT_EQ(array.Controllers[12], nullptr);
  EXPECT_EQ(array.Controllers[40], &first);
  second.SetControllersArray(&array);
  EXPECT_EQ(array.Controllers[12], &second);
  // The count is the highest number in use plus one: 40 + 1.
  EXPECT_EQ(array.ControllerCount(), 41);
  EXPECT_EQ(first.ControllerOffset(), 0);
  array.ControllerOffset = 3;
  // The offset is read through the array, so a change made after registration is seen.
  EXPECT_EQ(first.ControllerOffset(), 3);

  // A number outside the slots is kept but takes none.
  first.SetControllerNumber(1500);
  EXPECT_EQ(array.Controllers[40], nullptr);
  // The valid slots are 0 to 1499, so 1500 leaves slot 40 without taking another. The highest
  // number in use is now 12, hence 13.
  EXPECT_EQ(array.ControllerCount(), 13);

  {
    TFake temporary("Temporary");
    temporary.SetControllerNumber(7);
    temporary.SetControllersArray(&array);
    EXPECT_EQ(array.Controllers[7], &temporary);
  }
  // The destructor must clear the slot, or the array would keep a pointer to a dead controller.
  EXPECT_EQ(array.Controllers[7], nullptr);
  // An empty slot reads as 0 and ignores writes, and a negative number is treated like an empty
  // slot, so callers need no check of their own.
  EXPECT_EQ(array.GetControllerValueSByNumber(7), 0.0f);
  array.SetControllerValueSByNumber(7, 0.5f);
  array.SetControllerValueSByNumber(12, 0.5f);
  EXPECT_EQ(second.valueS, 0.5f);
  EXPECT_EQ(array.GetControllerValueSByNumber(12), 0.5f);
  EXPECT_EQ(array.GetControllerValueSByNumber(-1), 0.0f);

  // Numbered 0 while in an array: it leaves its slot and takes none, not slot 0.
  second.SetControllerNumber(0);
  EXPECT_EQ(array.Controllers[12], nullptr);
  EXPECT_EQ(array.Controllers[0], nullptr);
  // The controller still knows its array after being numbered 0, so a valid number gives it a slot
  // without another SetControllersArray.
  second.SetControllerNumber(9);
  EXPECT_EQ(array.Controllers[9], &second);
}

TEST(ControllersArray, ControllerCountCoversSubNumbers) {
  TControllersArray array;
  // An empty array counts 1, not 0.
  EXPECT_EQ(array.ControllerCount(), 1);
  TFake wheel("Wheel", 3), last("Last", 4);
  wheel.SetControllerNumber(20);
  wheel.SetControllersArray(&array);
  // The wheel covers 20, 21 and 22, so the count is 20 + 3.
  EXPECT_EQ(array.ControllerCount(), 23);
  last.SetControllerNumber(1498);
  last.SetControllersArray(&array);
  // 1498 + 4 would be 1502; the count is capped at the 1500 slots.
  EXPECT_EQ(array.ControllerCount(), 1500);
}

TEST(ControllersArray, DestructionReleasesControllers) {
  // The controllers outlive both arrays, so each array has to clear their references before it
  // goes; otherwise their destructors would use a dead array.
  TFake inSlot("InSlot"), refused("Refused");
  auto array = std::make_unique<TControllersArray>();
  auto other = std::make_unique<TControllersArray>();
  inSlot.SetControllerNumber(5);
  inSlot.SetControllersArray(array.get());
  refused.SetControllerNumber(5);
  refused.SetControllersArray(other.get());
  {
    MessageCapture capture;
    refused.SetControllersArray(array.get());  // taken: keeps its reference to the other array
  }
  EXPECT_EQ(refused.ControllersArray(), other.get());
  other.reset();
  EXPECT_EQ(refused.ControllersArray(), nullptr);
  array.reset();
  EXPECT_EQ(inSlot.ControllersArray(), nullptr);
}

TEST(ControllerValues, SaveMatchesPythonBytes) {
  REQUIRE_FIXTURES();
  {
    TControllersArray array;
    TFake one("One"), five("Five");
    one.valueS = 0.25f;
    five.valueS = 0.75f;
    one.SetControllerNumber(1);
    five.SetControllerNumber(5);
    one.SetControllersArray(&array);
    five.SetControllersArray(&array);
    // The bytes are compared as a whole, so what is written for the unused numbers between 1 and 5
    // must match too.
    EXPECT_EQ(Saved(array), Fixtures().at("save_1_5"));
  }
  {
    TControllersArray array;
    TFake wheel("Wheel", 3);
    wheel.sub = {0.125f, 0.5f, 0.875f};
    wheel.SetControllerNumber(20);
    wheel.SetControllersArray(&array);
    // One controller numbered 20 has to fill three consecutive numbers, 20 to 22, from its
    // sub-values.
    EXPECT_EQ(Saved(array), Fixtures().at("save_sub"));
  }
}

TEST(ControllerValues, LoadSetsSlotsAndSubValues) {
  REQUIRE_FIXTURES();
  TControllersArray array;
  TFake zero("Zero"), one("One"), isolated("Isolated"), wheel("Wheel", 3);
  // The first pair spells out its type, because the list's element type can't be deduced from
  // braces alone.
  for (auto [c, n] : {std::pair<TFake*, int>{&one, 1}, {&isolated, 2}, {&wheel, 3}}) {
    c->SetControllerNumber(n);
    c->SetControllersArray(&array);
  }
  // Has no number and so takes no slot: the file's value for number 0 must not reach it.
  zero.SetControllersArray(&array);
  isolated.SetIsolate(true);
  isolated.valueS = 0.5f;
  array.NumberToMidi[1] = 7;

  // Values i/8 for numbers 0..9: 3..5 are the wheel's sub-values, 6..9 have no controller.
  std::istringstream in(Fixtures().at("load_10") + "MARK");
  ASSERT_TRUE(array.LoadControllerValues(in));
  EXPECT_EQ(one.valueS, 0.125f);
  // LoadedValue records what the preset delivered, here 1/8. For the isolated controller it stays
  // 0, because its 2/8 is dropped before either field is set.
  EXPECT_EQ(one.LoadedValue, 0.125f);
  EXPECT_EQ(isolated.valueS, 0.5f);
  EXPECT_EQ(isolated.LoadedValue, 0.0f);
  EXPECT_EQ(wheel.sub, (std::vector<float>{0.375f, 0.5f, 0.625f}));
  EXPECT_EQ(zero.valueS, 0.0f);
  // The file's value for number 0 is 0/8, equal to the initial valueS, so only the call counter
  // can show that the setter was not used.
  EXPECT_EQ(zero.loudS, 0);
  // The preset's values leave the MIDI assignment alone.
  EXPECT_EQ(array.NumberToMidi[1], 7);
  std::string rest;
  in >> rest;
  // The marker directly after the block proves that loading consumed exactly the block and left
  // the stream ready for whatever follows.
  EXPECT_EQ(rest, "MARK");

  // NaNs of either pattern are skipped.
  std::istringstream nan(Fixtures().at("load_nan"));
  ASSERT_TRUE(array.LoadControllerValues(nan));
  EXPECT_EQ(one.valueS, 0.125f);
  // The single call dates from the first load; a NaN must not even reach the setter.
  EXPECT_EQ(one.loudS, 1);

  // A size beyond the values: the block is skipped whole.
  std::istringstream padded(Fixtures().at("load_padded"));
  ASSERT_TRUE(array.LoadControllerValues(padded));
  EXPECT_EQ(one.valueS, 0.25f);
  // Extraction clears the string first, so the marker found earlier can't make this check pass.
  padded >> rest;
  EXPECT_EQ(rest, "MARK");
}

TEST(ControllerValues, ValuesBeyondTheLastSlotAreSkipped) {
  REQUIRE_FIXTURES();
  TControllersArray array;
  TFake last("Last"), wide("Wide", 3);
  // 1499 is the last slot and the wide controller fills 1496 to 1498 just below it, so a boundary
  // error of one shows up in either of them.
  last.SetControllerNumber(1499);
  last.SetControllersArray(&array);
  wide.SetControllerNumber(1496);
  wide.SetControllersArray(&array);
  std::istringstream in(Fixtures().at("load_beyond"));
  ASSERT_TRUE(array.LoadControllerValues(in));
  // Values of n/2048 are exact in a float, so the comparisons need no tolerance.
  EXPECT_EQ(last.valueS, 1499.0f / 2048);
  EXPECT_EQ(wide.sub, (std::vector<float>{1496.0f / 2048, 1497.0f / 2048, 1498.0f / 2048}));
  std::string rest;
  in >> rest;
  // The surplus values have no slot but still have to be read past, or the marker would not come
  // next.
  EXPECT_EQ(rest, "MARK");
}

TEST(ControllerValues, CorruptBlocksAreRefused) {
  REQUIRE_FIXTURES();
  for (const char* name : {"bad_magic", "truncated", "size_short", "negative_count"}) {
    SCOPED_TRACE(name);
    MessageCapture capture;
    TControllersArray array;
    TFake one("One");
    one.valueS = 0.75f;
    one.SetControllerNumber(1);
    one.SetControllersArray(&array);
    std::istringstream in(Fixtures().at(name));
    EXPECT_FALSE(array.LoadControllerValues(in));
    EXPECT_EQ(MessageCapture::Texts(), Texts{"Error loading controller values from stream - Preset is probably corrupt!"});
    // A refused block must leave the controllers as they were.
    EXPECT_EQ(one.valueS, 0.75f);
    // The stream is back at its start. tellg() gives -1 on a stream in a failed state, so this
    // also shows that the error state was cleared.
    EXPECT_EQ(in.tellg(), 0);
  }
  MessageCapture capture;
  TControllersArray array;
  std::istringstream empty;
  EXPECT_FALSE(array.LoadControllerValues(empty));
}

// Needs no fixtures, so it covers the save and load path even where Python is missing.
TEST(ControllerValues, RoundTripThroughOwnWriter) {
  TControllersArray source, target;
  TFake a("A"), wheel("Wheel", 2), b("B"), wheel2("Wheel", 2);
  a.valueS = 0.3f;
  wheel.sub = {0.6f, 0.9f};
  a.SetControllerNumber(4);
  wheel.SetControllerNumber(9);
  a.SetControllersArray(&source);
  wheel.SetControllersArray(&source);
  b.SetControllerNumber(4);
  wheel2.SetControllerNumber(9);
  b.SetControllersArray(&target);
  wheel2.SetControllersArray(&target);
  std::istringstream in(Saved(source));
  ASSERT_TRUE(target.LoadControllerValues(in));
  // 0.3 has no exact binary form, yet equality holds because the same float is written and read
  // back without conversion through text.
  EXPECT_EQ(b.valueS, 0.3f);
  EXPECT_EQ(wheel2.sub, wheel.sub);
}

TEST(MidiTables, TextAndRebuild) {
  TControllersArray array;
  array.NumberToMidi[12] = 7;
  array.NumberToMidi[40] = 21;
  // Numbers without an assignment, those holding 0, are left out of the text.
  EXPECT_EQ(array.MidiMapToText(), "12:7;40:21");

  TControllersArray read;
  read.NumberToMidi[5] = 9;
  // Only 3:10 is usable. The others fail in turn on number 0, a number that isn't one, a missing
  // colon, and numbers above and below the slots. Number 5 isn't mentioned, so it keeps 9.
  read.MidiMapFromText("3:10;0:5;x:7;12;1500:4;-2:3");
  EXPECT_EQ(read.MidiMapToText(), "3:10;5:9");
  // A valid number with an unreadable MIDI part loses its assignment, while numbers not mentioned
  // keep theirs.
  read.MidiMapFromText("5:y");
  EXPECT_EQ(read.MidiMapToText(), "3:10");
  read.MidiMapFromText("");
  EXPECT_EQ(read.MidiMapToText(), "3:10");

  array.NumberToMidi[100] = 7;   // a higher number on the same MIDI control wins
  array.NumberToMidi[200] = 128;  // outside the MIDI numbers
  // A stale entry with no counterpart in NumberToMidi; the rebuild has to clear the table before
  // filling it.
  array.MidiToNumber[50] = 3;
  array.RebuildMidiTables();
  EXPECT_EQ(array.MidiToNumber[7], 100);
  EXPECT_EQ(array.MidiToNumber[21], 40);
  EXPECT_EQ(array.MidiToNumber[50], 0);
  // Exactly two entries, for MIDI 7 and 21, so the assignment to 128 was dropped and not stored
  // elsewhere.
  int assigned = 0;
  for (int32_t n : array.MidiToNumber) assigned += n != 0;
  EXPECT_EQ(assigned, 2);
}

TEST(ControllersArray, ListsAndDump) {
  TSectionPreset section{nullptr, nullptr, "Basic", ""};
  auto* gamma = new TControlledParameterSingle(&section, section.ParameterList.get(), "Gamma", 0.5f);
  TControllersArray array;
  TFake a("Knob", 1), wheel("Wheel", 3), b("Box");
  b.text = "txt";
  a.SetControllerNumber(4);
  wheel.SetControllerNumber(6);
  b.SetControllerNumber(9);
  for (TFake* c : {&a, &wheel, &b}) c->SetControllersArray(&array);
  wheel.ConnectToParameter(gamma, true);
  // Only the wheel is bound, and it is listed once under its first number, not once for each
  // sub-value.
  EXPECT_EQ(array.ListBoundParameters(), Texts{"6:Gamma"});
  // Number 5 is free, so the line breaks after 4. The wheel covers 6 to 8 and 9 follows directly,
  // so those two share a line.
  EXPECT_EQ(array.DumpText(), "4:Knob(caption)\t\n\r6..8:Wheel(caption)\t9:Box(txt)\t\n\r");
}

}  // namespace
}  // namespace chromlet
