/*
 * Exercises parameters and the sections that list them: registration, change events, the text and
 * binary forms, and destruction. Most tests put a TSectionPreset on the stack and create
 * parameters with new into its list, because the section frees whatever is still registered when
 * it goes; parameters with a null list live on the stack themselves. Events are logged as
 * "label:Name" strings and reports are read back through MessageCapture, so the checks cover order
 * and exact wording as well as values.
 */
#include "grading/ControlledParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

// Records which events fired, in order.
struct TEventLog {
  Texts events;
  // The returned closure keeps a pointer to this log and a copy of the label, so it must not be
  // called after the log is gone.
  TParameterEvent Record(const std::string& label) {
    return [this, label](TControlledParameter* sender) { events.push_back(label + ":" + sender->Name); };
  }
};

// A control that remembers what it was told to let go of.
struct TFakeControl : TBoundControl {
  // Filled while a parameter is being destroyed, so the pointers serve for comparing addresses and
  // must not be dereferenced afterwards.
  std::vector<const TControlledParameter*> released;
  void DisconnectParameter(TControlledParameter* parameter) override {
    released.push_back(parameter);
    parameter->OnChange = nullptr;
  }
};

// A kind that overrides nothing of the stream forms.
struct TBare : TControlledParameter {
  TBare(TParameterList* list, const char* name) : TControlledParameter(nullptr, list, name, {}) {}
  std::string GetXML() const override { return {}; }
  bool SetFromXML(std::string_view) override { return true; }
};

TEST(NameHash, KnownValues) {
  struct Case { const char* text; uint32_t hash; };
  // "" and "abc" as documented; the others from an independent implementation (Python).
  const Case cases[] = {{"", 0}, {"abc", 0x08460060}, {"Exposure", 0x25A0C98E}, {"HighlightRecovery", 0x2F9B5C91}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The cast makes the comparison one of 32-bit patterns, whatever signedness NameHash returns.
    EXPECT_EQ(static_cast<uint32_t>(NameHash(c.text)), c.hash);
  }
}

TEST(ControlledParameter, CreationSetsNamesAndRegisters) {
  struct Case { const char* name; const char* shortName; const char* expected; };
  // The short name wins when it is given, otherwise the name stands in, and either is cut to 15
  // characters. The 17 letters ending in Q lose two, the 15 letters ending in O stay whole, and
  // the 20 characters of AVeryLongSectionName end at "Sectio".
  const Case cases[] = {
      {"Exposure", "", "Exposure"},
      {"Exposure", "Exp", "Exp"},
      {"Whatever", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
      {"Whatever", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNO"},
      {"AVeryLongSectionName", "", "AVeryLongSectio"},
  };
  TSectionPreset top(nullptr, nullptr, "Top", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.shortName);
    auto* s = new TSectionPreset(&top, top.ParameterList.get(), c.name, c.shortName);
    EXPECT_EQ(s->ShortName, c.expected);
    EXPECT_EQ(s->SectionName, c.name);
    EXPECT_EQ(s->NameHash, NameHash(c.name));
    EXPECT_EQ(s->Owner, &top);
    EXPECT_EQ(s->List, top.ParameterList.get());
    EXPECT_FALSE(s->Isolate);
  }
  // Names need not be unique: Exposure and Whatever were each registered twice and still count
  // separately.
  EXPECT_EQ(top.ParameterCount(), 5);
  // Only ShortName is cut; Name keeps its full length.
  EXPECT_EQ(top.GetParameter(4)->Name, "AVeryLongSectionName");
}

TEST(ControlledParameter, SetValueFiresOnceAndStopsEchoes) {
  TEventLog log;
  TSectionPreset section(nullptr, nullptr, "Basic", "WB");
  // Set before the parameters exist, so that events fired during their construction are logged
  // too.
  section.OnParameterChange = log.Record("section");
  auto* exposure = new TControlledParameterSingle(&section, section.ParameterList.get(), "Exposure", 0.5f);
  auto* zero = new TControlledParameterSingle(&section, section.ParameterList.get(), "Zero", 0.0f);
  // A non-zero initial value passes through SetValue; 0.0 is already the value.
  EXPECT_EQ(log.events, Texts{"section:Basic"});
  EXPECT_EQ(exposure->Value(), 0.5f);
  EXPECT_EQ(exposure->InitialValue, 0.5f);
  EXPECT_EQ(zero->Value(), 0.0f);

  exposure->OnChange = log.Record("change");
  log.events.clear();
  exposure->SetValue(0.5f);
  EXPECT_TRUE(log.events.empty());
  exposure->SetValue(0.25f);
  // The parameter's own OnChange runs before the section hears of the change.
  EXPECT_EQ(log.events, (Texts{"change:Exposure", "section:Basic"}));

  // A control writing back from inside OnChange: the value is stored, nothing fires again.
  log.events.clear();
  // The outer call stores 0.125 and runs this handler, whose nested SetValue replaces it with 0.75
  // without a second echo. The section's event then fires once, after the final value is in place.
  exposure->OnChange = [&](TControlledParameter*) {
    log.events.push_back("echo");
    exposure->SetValue(0.75f);
  };
  exposure->SetValue(0.125f);
  EXPECT_EQ(log.events, (Texts{"echo", "section:Basic"}));
  EXPECT_EQ(exposure->Value(), 0.75f);
  // The count must be back at zero after the nested call, or later changes would be stored
  // silently.
  EXPECT_EQ(exposure->LockCount, 0);

  // Held by the caller's lock: stored silently.
  log.events.clear();
  exposure->LockCount = 1;
  exposure->SetValue(0.0625f);
  exposure->LockCount = 0;
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(exposure->Value(), 0.0625f);
}

TEST(ControlledParameter, FloatNeverTakesNaN) {
  MessageCapture capture;
  TEventLog log;
  TControlledParameterSingle p(nullptr, nullptr, "Gamma", 0.5f);
  p.OnChange = log.Record("change");
  // NaN compares unequal even to itself, so a plain "has it changed" test would let it through and
  // fire on each call.
  p.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(p.Value(), 0.5f);
  // The value bytes are little-endian 0x7FC00000, a quiet NaN. The literal is split after \xC6
  // because the f of "flt" would otherwise be read as another hex digit, and the explicit length
  // keeps the zero bytes.
  std::istringstream nanItem(std::string("\xC6" "flt\x00\x00\xC0\x7F", 8));
  // Loading succeeds because all eight bytes were read; the NaN is dropped later, when the value
  // is set.
  EXPECT_TRUE(p.LoadFromStream(nanItem));
  EXPECT_EQ(p.Value(), 0.5f);
  EXPECT_TRUE(log.events.empty());
  // Infinity is not filtered, only NaN.
  p.SetValue(std::numeric_limits<float>::infinity());
  EXPECT_EQ(p.Value(), std::numeric_limits<float>::infinity());
}

TEST(ControlledParameter, IntegerReportsToOwnerFloatToListSection) {
  // Preset-level parameters: owned by the chain, held in the preset's list.
  TEventLog log;
  TSectionPreset preset(nullptr, nullptr, "ChromletPreset", "");
  auto* chain = new TSectionPreset(nullptr, preset.ParameterList.get(), "LUTEffectChain", "");
  preset.OnParameterChange = log.Record("preset");
  chain->OnParameterChange = log.Record("chain");
  // Both parameters share owner and list, so the differing events below come from their kind
  // alone. The initial 10 already notifies the chain, while HueTwist starting at 0.0 notifies
  // nobody.
  auto* colorModel = new TControlledParameterInteger(chain, preset.ParameterList.get(), "ColorModel", 10);
  auto* hueTwist = new TControlledParameterSingle(chain, preset.ParameterList.get(), "HueTwist", 0.0f);
  EXPECT_EQ(log.events, Texts{"chain:LUTEffectChain"});
  log.events.clear();
  hueTwist->SetValue(1.0f);
  colorModel->SetValue(3);
  EXPECT_EQ(log.events, (Texts{"preset:ChromletPreset", "chain:LUTEffectChain"}));
}

TEST(ControlledParameter, Booleans) {
  TControlledParameterInteger s(nullptr, nullptr, "Switch", 0);
  // Only values above zero count as on, so -1 is off, unlike the usual C rule that any non-zero
  // value is true.
  for (const auto& [value, on] : {std::pair{2, true}, {1, true}, {0, false}, {-1, false}}) {
    s.SetValue(value);
    EXPECT_EQ(s.GetBoolean(), on) << value;
  }
  s.SetBoolean(true);
  EXPECT_EQ(s.Value(), 1);
  s.SetBoolean(false);
  EXPECT_EQ(s.Value(), 0);
}

TEST(ControlledParameter, TagText) {
  TControlledParameterSingle f(nullptr, nullptr, "Exposure", 0.5f);
  TControlledParameterInteger i(nullptr, nullptr, "Enabled", -7);
  EXPECT_EQ(f.GetXML(), "<Exposure>0.500000</Exposure>\n");
  EXPECT_EQ(i.GetXML(), "<Enabled>-7</Enabled>\n");
  EXPECT_EQ(f.GetXMLTag(), "Exposure");

  struct Case { const char* element; float f; int32_t i; };
  // Parsing takes the leading number and ignores the rest: "12abc" gives 12, and "0,5" stops at
  // the comma and gives 0. Text without a number is not an error but sets 0, which the abc row
  // proves by following -3.
  const Case cases[] = {
      {"<X>0.125</X>", 0.125f, 0},
      {"<X>12abc</X>", 12.0f, 12},
      {"<X>-3</X>", -3.0f, -3},
      {"<X>abc</X>", 0.0f, 0},
      {"<X>0,5</X>", 0.0f, 0},
      {"<X></X>", 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // The element is called X while the parameters are Exposure and Enabled, so the tag name is
    // not checked against the parameter.
    EXPECT_TRUE(f.SetFromXML(c.element));
    EXPECT_TRUE(i.SetFromXML(c.element));
    EXPECT_EQ(f.Value(), c.f);
    EXPECT_EQ(i.Value(), c.i);
  }

  // OnChange runs in SetValue and once more after it.
  int calls = 0;
  f.OnChange = [&](TControlledParameter*) { ++calls; };
  // The last table row left 0, so 0.25 is a real change and gives two calls. Repeating it below is
  // silent in SetValue and adds only the trailing call, making three.
  f.SetFromXML("<Exposure>0.25</Exposure>");
  EXPECT_EQ(calls, 2);
  f.SetFromXML("<Exposure>0.25</Exposure>");
  EXPECT_EQ(calls, 3);
}

TEST(ControlledParameter, FloatTagTextCatchesFailingEvents) {
  MessageCapture capture;
  TControlledParameterSingle f(nullptr, nullptr, "Exposure", 0.5f);
  f.OnChange = [](TControlledParameter*) { throw std::runtime_error("control gone"); };
  // The value has to differ from 0.5, or the throwing handler would not be reached from within
  // SetValue.
  EXPECT_FALSE(f.SetFromXML("<Exposure>1</Exposure>"));
  EXPECT_EQ(capture.Texts(), Texts{"Exception in TControlledParameterSingle.SetFromXML <Exposure>1</Exposure>"});
  // The lock is released even when the handler throws; a leftover count would mute the parameter
  // from then on.
  EXPECT_EQ(f.LockCount, 0);
}

TEST(ControlledParameter, BinaryForm) {
  TControlledParameterSingle f(nullptr, nullptr, "Exposure", 0.25f);
  TControlledParameterInteger i(nullptr, nullptr, "Enabled", -2);
  std::ostringstream out;
  // The result is the number of bytes written: four of tag and four of little-endian value.
  EXPECT_EQ(f.SaveToStream(out), 8);
  EXPECT_EQ(i.SaveToStream(out), 8);
  // Tag bytes 0xC6 'f' 'l' 't', 0.25 = 0x3E800000; 0xC6 'i' 'n' 't', -2 = 0xFFFFFFFE.
  EXPECT_EQ(out.str(), std::string("\xC6" "flt\x00\x00\x80\x3E\xC6" "int\xFE\xFF\xFF\xFF", 16));

  TControlledParameterSingle f2(nullptr, nullptr, "Exposure", 0.0f);
  TControlledParameterInteger i2(nullptr, nullptr, "Enabled", 0);
  std::istringstream in(out.str());
  // Items carry no name or length, so they have to be read back in the order they were written.
  EXPECT_TRUE(f2.LoadFromStream(in));
  EXPECT_TRUE(i2.LoadFromStream(in));
  EXPECT_EQ(f2.Value(), 0.25f);
  EXPECT_EQ(i2.Value(), -2);
}

TEST(ControlledParameter, BinaryWrongTagAndShortStreams) {
  struct Case { const char* name; std::string bytes; bool ok; Texts messages; int32_t value; };
  // A wrong tag is reported but the value after it is still taken, hence 7 and success. A complete
  // tag with a short value fails without a message, whereas a short or missing tag both reports
  // and fails. Failed reads leave the value at its initial 0.
  const Case cases[] = {
      {"float tag", std::string("\xC6" "flt\x07\x00\x00\x00", 8), true, {"Failed to read CPInteger from Stream Enabled"}, 7},
      {"value cut short", std::string("\xC6" "int\x07\x00", 6), false, {}, 0},
      {"tag cut short", std::string("\xC6" "in", 3), false, {"Failed to read CPInteger from Stream Enabled"}, 0},
      {"empty", "", false, {"Failed to read CPInteger from Stream Enabled"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    TControlledParameterInteger i(nullptr, nullptr, "Enabled", 0);
    std::istringstream in(c.bytes);
    EXPECT_EQ(i.LoadFromStream(in), c.ok);
    EXPECT_EQ(capture.Texts(), c.messages);
    EXPECT_EQ(i.Value(), c.value);
  }
  MessageCapture capture;
  TControlledParameterSingle f(nullptr, nullptr, "Gamma", 0.0f);
  // The value bits are taken as they stand despite the integer tag: 0x3F800000 is 1.0 as a float.
  std::istringstream in(std::string("\xC6" "int\x00\x00\x80\x3F", 8));
  EXPECT_TRUE(f.LoadFromStream(in));
  EXPECT_EQ(f.Value(), 1.0f);
  EXPECT_EQ(capture.Texts(), Texts{"Failed to read CPFloat from Stream Gamma"});
}

TEST(ControlledParameter, BaseStreamFormsReport) {
  MessageCapture capture;
  TBare bare(nullptr, "Bare");
  std::stringstream s;
  EXPECT_EQ(bare.SaveToStream(s), 0);
  EXPECT_FALSE(bare.LoadFromStream(s));
  // The save report gives the base class name although the object is a TBare, while the load
  // report gives the parameter's Name.
  EXPECT_EQ(capture.Texts(), (Texts{"Abstract TControlledParameter.SaveToStream call, ClassName=TControlledParameter",
                                    "Abstract TControlledParameter.LoadFromStream Bare"}));
  EXPECT_EQ(bare.GetXMLFor(&bare), "");
}

TEST(ControlledParameter, LoadXMLFromFile) {
  testing::TempFolder folder;
  const std::string file = folder.File("exposure.txt");
  ASSERT_TRUE(SaveStringToFile(file, "<Exposure>0.125000</Exposure>\n"));
  TControlledParameterSingle f(nullptr, nullptr, "Exposure", 0.5f);
  EXPECT_TRUE(f.LoadXMLFromFile(UTF8ToWide(file)));
  EXPECT_EQ(f.Value(), 0.125f);
  // A file that cannot be read gives false and leaves the earlier value alone.
  EXPECT_FALSE(f.LoadXMLFromFile(UTF8ToWide(folder.File("missing.txt"))));
  EXPECT_EQ(f.Value(), 0.125f);
}

TEST(ControlledParameter, DestructionUnregistersAndReleasesTheControl) {
  TSectionPreset section(nullptr, nullptr, "Basic", "");
  // Destroyed before the section, so parameters pointing at it must be deleted within the test; q,
  // which outlives it, is never given a Controller.
  TFakeControl control;
  auto* p = new TControlledParameterSingle(&section, section.ParameterList.get(), "Exposure", 0.5f);
  auto* q = new TControlledParameterInteger(&section, section.ParameterList.get(), "Enabled", 0);
  p->Controller = &control;
  p->OnChange = [](TControlledParameter*) {};
  delete p;
  // Here p is only compared as an address, since the object is already gone.
  EXPECT_EQ(control.released, std::vector<const TControlledParameter*>{p});
  ASSERT_EQ(section.ParameterCount(), 1);
  // Removal closes the gap, so q moves from index 1 to 0.
  EXPECT_EQ(section.GetParameter(0), q);

  // A section frees its parameters from the last to the first, each releasing its control.
  auto* inner = new TSectionPreset(&section, section.ParameterList.get(), "Inner", "");
  auto* a = new TControlledParameterSingle(inner, inner->ParameterList.get(), "A", 0.0f);
  auto* b = new TControlledParameterSingle(inner, inner->ParameterList.get(), "B", 0.0f);
  a->Controller = &control;
  b->Controller = &control;
  control.released.clear();
  delete inner;
  EXPECT_EQ(control.released, (std::vector<const TControlledParameter*>{b, a}));
  // Deleting inner also took it out of the outer list, leaving q alone.
  EXPECT_EQ(section.ParameterCount(), 1);
}

TEST(ParameterList, InsertAndUnregister) {
  MessageCapture capture;
  TSectionPreset chain(nullptr, nullptr, "LUTEffectChain", "");
  TParameterList& list = *chain.ParameterList;
  EXPECT_EQ(list.Owner, &chain);
  auto* a = new TControlledParameterSingle(&chain, &list, "A", 0.0f);
  // Created without a list, so B and C belong to none until InsertParameter puts them in and sets
  // their List.
  auto* b = new TControlledParameterSingle(&chain, nullptr, "B", 0.0f);
  auto* c = new TControlledParameterSingle(&chain, nullptr, "C", 0.0f);
  list.InsertParameter(0, b);
  // An index past the end appends. The list goes from A to B, A and then to B, A, C.
  list.InsertParameter(99, c);
  EXPECT_EQ(b->List, &list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Item(0), b);
  EXPECT_EQ(list.Item(1), a);
  EXPECT_EQ(list.Item(2), c);
  EXPECT_EQ(list.IndexOf(c), 2);

  TControlledParameterSingle stranger(nullptr, nullptr, "Stranger", 0.0f);
  // Removing a parameter that is not in the list is reported by name and leaves the list as it
  // was.
  list.UnregisterParameter(&stranger);
  EXPECT_EQ(capture.Texts(), Texts{"TParameterList.UnregisterParameter failed to find Stranger"});

  TEventLog log;
  SetOnParameterChangeOfAll(&chain, log.Record("unit"));
  // Checks that each listed parameter received a handler; none is fired here.
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(static_cast<bool>(list.Item(i)->OnParameterChange));
}

}  // namespace
}  // namespace chromlet
