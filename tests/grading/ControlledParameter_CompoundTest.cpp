// The compound parameters: switches, integers, grid, colour-wheel point and curve, in their binary
// forms (against bytes built by Python's struct) and their tag-text elements.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grading/ControlledParameter.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
#include "tests/grading/PythonFixtures.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

// The fixture script is run on first use and its map is kept in a function-local static, so every
// test here shares one set of byte strings. REQUIRE_FIXTURES takes an empty map to mean that
// Python could not be used.
const std::map<std::string, std::string>& Fixtures() {
  static const auto fixtures = testing::LoadPythonFixtures("make_compound.py");
  return fixtures;
}

// This has to be a macro used directly in the test body: GTEST_SKIP returns from the function it
// stands in, so inside a helper it would leave only the helper and the test would run on to
// Fixtures().at() and throw.
#define REQUIRE_FIXTURES() \
  if (Fixtures().empty()) GTEST_SKIP() << "python3 missing"

// Gives back the bytes that reached the stream and, through written, the count the writer claims.
// A test can then hold the two against each other, since a writer may produce the right bytes and
// still return a wrong size.
std::string Saved(TControlledParameter& p, int32_t* written = nullptr) {
  std::ostringstream out;
  const int32_t n = p.SaveToStream(out);
  if (written) *written = n;
  return out.str();
}

// Each call reads from a new stream at offset 0, so the positions named in the error messages
// below count from the start of the parameter's own block.
bool Load(TControlledParameter& p, const std::string& bytes) {
  std::istringstream in(bytes);
  return p.LoadFromStream(in);
}

// Member order matters: list is a plain pointer into section and is initialised after it. Declare
// a TStep before the parameters that use it, so that parameters on the stack are destroyed while
// the section still exists. Parameters made with new are destroyed along with the section, which
// CurveReleasesItsEditorFirst depends on.
struct TStep {
  TSectionPreset section{nullptr, nullptr, "RGBCurves", "RGB"};
  TParameterList* list = section.ParameterList.get();
};

TEST(CompoundBinary, WritersMatchPythonBytes) {
  REQUIRE_FIXTURES();
  TStep step;
  TControlledParameterSwitchesArray switches(&step.section, step.list, "TabSwitches", 3, false);
  // Starting from three switches that are off, this gives on, off, on. ReadersTakePythonBytes
  // expects the same pattern from the same fixture, so the writer and the reader are tied to one
  // byte string.
  switches.SetSwitch(0, true);
  switches.SetSwitch(2, true);
  TControlledParameterIntegerArray integers(&step.section, step.list, "Ranges", 4, 2);
  // A negative number and the largest int32_t are included so that a wrong sign or a narrower
  // field would change the bytes.
  integers.Values = {-5, 0, 700, 2147483647};
  TControlledParameterColorWheel wheel(&step.section, step.list, "Gain");
  wheel.Point = {-40, 25, 128};
  TControlledParameterCurve curve(&step.section, step.list, "Master", 0);
  // The curve is created with two dots, so Count is raised by hand before the third one is filled
  // in. The dots are set directly, which also lets the middle one carry a flag of 1.
  curve.Curve->Count = 3;
  curve.Curve->Dots[0] = {0, 0, 0};
  curve.Curve->Dots[1] = {8192, 20000, 1};
  curve.Curve->Dots[2] = {16384, 32767, 0};

  const std::pair<TControlledParameter*, const char*> cases[] = {
      {&switches, "switches"}, {&integers, "integers"}, {&wheel, "wheel"}, {&curve, "curve"}};
  // The calls go through the base pointer, so it is the virtual SaveToStream of each kind that is
  // tested.
  for (auto [p, name] : cases) {
    SCOPED_TRACE(name);
    int32_t written = 0;
    const std::string bytes = Saved(*p, &written);
    EXPECT_EQ(bytes, Fixtures().at(name));
    EXPECT_EQ(written, static_cast<int32_t>(bytes.size()));
  }
}

TEST(CompoundBinary, ReadersTakePythonBytes) {
  REQUIRE_FIXTURES();
  MessageCapture capture;
  TStep step;
  // Seven switches are created but the block holds three, so the reader has to take its size from
  // the stream. The integer array below goes the other way, from three values to four.
  TControlledParameterSwitchesArray switches(&step.section, step.list, "TabSwitches", 7, false);
  ASSERT_TRUE(Load(switches, Fixtures().at("switches")));
  EXPECT_EQ(switches.Switches, (std::vector<bool>{true, false, true}));

  TControlledParameterIntegerArray integers(&step.section, step.list, "Ranges", 3, 2);
  ASSERT_TRUE(Load(integers, Fixtures().at("integers")));
  EXPECT_EQ(integers.Values, (std::vector<int32_t>{-5, 0, 700, 2147483647}));
  // A wrong tag is reported and the array still read.
  ASSERT_TRUE(Load(integers, Fixtures().at("integers_wrong_tag")));
  EXPECT_EQ(integers.Values, (std::vector<int32_t>{11, 22}));
  EXPECT_EQ(MessageCapture::Texts(), Texts{"Failed to read CPIntegerArray from Stream Ranges"});

  // Captured messages add up. Without this the integer array's message would still be in the list
  // when the wheel's single message is compared.
  MessageCapture::Clear();
  TControlledParameterColorWheel wheel(&step.section, step.list, "Gain");
  ASSERT_TRUE(Load(wheel, Fixtures().at("wheel")));
  EXPECT_EQ(wheel.Point.X, -40);
  EXPECT_EQ(wheel.Point.Y, 25);
  EXPECT_EQ(wheel.Point.Brightness, 128);
  // Another version is reported but not refused: the load succeeds and the point takes the
  // brightness 5 from the block. This differs from a wrong tag, which RefusedBlocksLeaveTheValue
  // shows is refused for a wheel.
  ASSERT_TRUE(Load(wheel, Fixtures().at("wheel_v2")));
  EXPECT_EQ(wheel.Point.Brightness, 5);
  EXPECT_EQ(MessageCapture::Texts(), Texts{"Error loading TCWDotPoint, incompatible version"});

  // The curve starts with a shape other than the diagonal and with two dots, so the three dots
  // checked below can only come from the block. However many dots are replaced, OnChange must run
  // once for the load.
  TControlledParameterCurve curve(&step.section, step.list, "Master", 3);
  int changes = 0;
  curve.Curve->OnChange = [&](TEnvelopeDotsEditor*) { ++changes; };
  ASSERT_TRUE(Load(curve, Fixtures().at("curve")));
  EXPECT_EQ(curve.Curve->Count, 3);
  EXPECT_EQ(curve.Curve->Dots[1].Y, 20000);
  EXPECT_EQ(curve.Curve->Dots[1].Flags, 1);
  EXPECT_EQ(changes, 1);
}

// The parameters are created once and shared by all the cases, and their values are checked only
// after the loop. A reader that changed its value before refusing would therefore be caught,
// whichever case did it.
TEST(CompoundBinary, RefusedBlocksLeaveTheValue) {
  REQUIRE_FIXTURES();
  TStep step;
  TControlledParameterSwitchesArray switches(&step.section, step.list, "TabSwitches", 2, true);
  TControlledParameterIntegerArray integers(&step.section, step.list, "Ranges", 3, 2);
  TControlledParameterColorWheel wheel(&step.section, step.list, "Gain");
  wheel.Point = {1, 2, 3};
  TControlledParameterCurve curve(&step.section, step.list, "Master", 0);
  struct TCase {
    TControlledParameter* p;
    const char* fixture;
    Texts texts;
  };
  // For the wheel and the curve the message tells how far reading got: a wrong tag is refused
  // after its four bytes, at position 4, and the short wheel block at position 12. The arrays
  // report only their name.
  const TCase cases[] = {
      {&integers, "integers_short", {"Failed to read CPIntegerArray from Stream Ranges"}},
      {&integers, "integers_negative", {"Failed to read CPIntegerArray from Stream Ranges"}},
      {&switches, "switches_huge", {"Failed to read CPSwitchesArray from Stream TabSwitches"}},
      {&wheel, "wheel_wrong_tag",
       {"Error in TControlledParameterColorWheel.LoadFromStream, data corrupt at position 4 while reading Gain"}},
      {&wheel, "wheel_short",
       {"Error in TControlledParameterColorWheel.LoadFromStream, data corrupt at position 12 while reading Gain"}},
      {&curve, "curve_wrong_tag",
       {"Error in TControlledParameterCurve.LoadFromStream, data corrupt at position 4 while reading Master"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    // A capture per case starts with no messages, so each case is compared with its own texts
    // alone.
    MessageCapture capture;
    EXPECT_FALSE(Load(*c.p, Fixtures().at(c.fixture)));
    EXPECT_EQ(MessageCapture::Texts(), c.texts);
  }
  EXPECT_EQ(switches.Switches, (std::vector<bool>{true, true}));
  // These are the values a three-element array is created with, so neither of the two refused
  // integer blocks has left a trace.
  EXPECT_EQ(integers.Values, (std::vector<int32_t>{0, 500, 1000}));
  EXPECT_EQ(wheel.Point.Brightness, 3);
  EXPECT_EQ(curve.Curve->Count, 2);
  // An empty stream must fail as well. Only the result is checked here, and the capture takes
  // whatever is reported.
  MessageCapture capture;
  EXPECT_FALSE(Load(integers, ""));
}

TEST(CompoundBinary, IsolatedCurveKeepsItsPoints) {
  REQUIRE_FIXTURES();
  TStep step;
  TControlledParameterCurve curve(&step.section, step.list, "Curve1", 1);
  curve.SetIsolate(true);
  EXPECT_TRUE(curve.Curve->Isolate);
  // An isolated curve ignores the points but must still read past its whole block, or whatever
  // follows in the stream would be read from the wrong place. The word added after the block shows
  // this: one byte too few or too many read would change rest.
  std::istringstream in(Fixtures().at("curve") + "next");
  ASSERT_TRUE(curve.LoadFromStream(in));
  EXPECT_EQ(curve.Curve->Count, 2);
  // The fixture's second dot has Y 20000, so a 0 here means the curve still has the dot it was
  // created with.
  EXPECT_EQ(curve.Curve->Dots[1].Y, 0);
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "next");
}

TEST(CompoundCreation, RampsKindsAndNames) {
  MessageCapture capture;
  TStep step;
  TControlledParameterIntegerArray three(&step.section, step.list, "Ranges", 3, 2);
  EXPECT_EQ(three.Values, (std::vector<int32_t>{0, 500, 1000}));
  TControlledParameterIntegerArray seven(&step.section, step.list, "Seven", 7, 2);
  // The expected ramp is i * 1000 / (count - 1) with the fraction dropped: for seven values the
  // step is 1000 / 6, so index 1 gives 166, index 2 gives 333 and index 6 exactly 1000.
  EXPECT_EQ(seven.Values, (std::vector<int32_t>{0, 166, 333, 500, 666, 833, 1000}));
  EXPECT_TRUE(MessageCapture::Texts().empty());
  // With one value that formula would divide by zero, and the expected result is a single 0. A
  // count below MinCount is reported, but the array is still created with the count asked for.
  TControlledParameterIntegerArray one(&step.section, step.list, "One", 1, 2);
  EXPECT_EQ(one.Values, std::vector<int32_t>{0});
  EXPECT_EQ(MessageCapture::Texts(), Texts{"TControlledParameterIntegerArray.Create One: MinCount=2 exceeds count=1"});

  int changes = 0;
  three.OnChange = [&](TControlledParameter*) { ++changes; };
  // Index 1 already holds 500 and index 3 is past the end of the three values, so between them the
  // two calls may notify only once. Writing past the end must not grow the array, and reading
  // there gives 0.
  three.SetValue(1, 500);
  three.SetValue(3, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(three.GetValue(3), 0);

  TControlledParameterSwitchesArray switches(&step.section, step.list, "TabSwitches", 7, true);
  EXPECT_EQ(switches.Switches, std::vector<bool>(7, true));

  const std::string longName(70, 'c');
  // The last argument picks the starting shape: 0 rises from 0 to 32767, while 3 already starts at
  // 32767. The curve's own name is cut to 63 characters, here from 70.
  TControlledParameterCurve diagonal(&step.section, step.list, longName, 0), top(&step.section, step.list, "Top", 3);
  EXPECT_EQ(diagonal.Curve->Count, 2);
  EXPECT_EQ(diagonal.Curve->Dots[1].Y, 32767);
  EXPECT_EQ(diagonal.Curve->CurveName, std::string(63, 'c'));
  EXPECT_EQ(top.Curve->Dots[0].Y, 32767);
}

TEST(CompoundText, ElementsAsWritten) {
  TStep step;
  TControlledParameterSwitchesArray switches(&step.section, step.list, "Tabs", 2, false);
  switches.SetSwitch(1, true);
  // Switches and integers number their elements, so each value can be found by index whatever its
  // place in the text. The curve below repeats pointx and pointy without a number, so there the
  // order of the elements decides which dot they belong to.
  EXPECT_EQ(switches.GetXML(),
            "<switcharray name=\"Tabs\" numswitches=\"2\">\n<parameter0>0</parameter0>\n<parameter1>1</parameter1>\n"
            "</switcharray>\n");
  TControlledParameterIntegerArray integers(&step.section, step.list, "Ranges", 3, 2);
  EXPECT_EQ(integers.GetXML(),
            "<integers name=\"Ranges\" count=\"3\">\n<value0>0</value0>\n<value1>500</value1>\n<value2>1000</value2>\n"
            "</integers>\n");
  TControlledParameterColorWheel wheel(&step.section, step.list, "Offset");
  wheel.Point = {-3, 4, -128};
  EXPECT_EQ(wheel.GetXML(),
            "<colorwheel name=\"Offset\">\n<x>-3</x>\n<y>4</y>\n<brightness>-128</brightness>\n</colorwheel>\n");
  TControlledParameterCurve curve(&step.section, step.list, "Red", 0);
  EXPECT_EQ(curve.GetXML(),
            "<curve name=\"Red\" points=\"2\">\n<pointx>0</pointx>\n<pointy>0</pointy>\n<pointx>16384</pointx>\n"
            "<pointy>32767</pointy>\n</curve>\n");
}

// The two sections hold parameters of the same names but with other values, so a value that was
// not carried over would show. The parameters are made with new and are destroyed with their
// sections.
TEST(CompoundText, SectionRoundTrip) {
  TStep source, target;
  auto* switches = new TControlledParameterSwitchesArray(&source.section, source.list, "Tabs", 12, false);
  auto* integers = new TControlledParameterIntegerArray(&source.section, source.list, "Ranges", 3, 2);
  auto* wheel = new TControlledParameterColorWheel(&source.section, source.list, "Gain");
  auto* curve = new TControlledParameterCurve(&source.section, source.list, "Master", 0);
  // Switches 1 and 10 are chosen because parameter1 is also the beginning of parameter10 and
  // parameter11. A search that matched only the beginning of a tag could mix them up.
  switches->SetSwitch(1, true);
  switches->SetSwitch(10, true);
  // Four values are put into an array created with three, so the target has to grow to the count
  // given in the text.
  integers->Values = {5, 250, 999, -7};
  wheel->Point = {12, -34, 56};
  // The curve already has dots at X 0 and 16384. The new ones must end up between them in order of
  // X, giving 0, 4000, 12000, 16384, which is why Dots[2] is expected at 12000 below.
  curve->Curve->AddDot(4000, 9000, 0);
  curve->Curve->AddDot(12000, 30000, 0);

  auto* switches2 = new TControlledParameterSwitchesArray(&target.section, target.list, "Tabs", 12, false);
  auto* integers2 = new TControlledParameterIntegerArray(&target.section, target.list, "Ranges", 3, 2);
  auto* wheel2 = new TControlledParameterColorWheel(&target.section, target.list, "Gain");
  auto* curve2 = new TControlledParameterCurve(&target.section, target.list, "Master", 3);
  int curveChanges = 0;
  curve2->Curve->OnChange = [&](TEnvelopeDotsEditor*) { ++curveChanges; };
  MessageCapture capture;
  ASSERT_TRUE(target.section.SetFromXML(source.section.GetXML()));
  EXPECT_TRUE(MessageCapture::Texts().empty());
  EXPECT_EQ(switches2->Switches, switches->Switches);
  EXPECT_EQ(integers2->Values, integers->Values);
  EXPECT_EQ(wheel2->Point.Brightness, 56);
  EXPECT_EQ(wheel2->Point.Y, -34);
  EXPECT_EQ(curve2->Curve->Count, 4);
  EXPECT_EQ(curve2->Curve->Dots[2].X, 12000);
  EXPECT_EQ(curve2->Curve->Dots[2].Y, 30000);
  EXPECT_FALSE(curve2->Curve->Calculated);
  // Four dots have been replaced, yet the handler may run only once for the whole text.
  EXPECT_EQ(curveChanges, 1);

  // Binary too, through the section's "^Sec" block.
  std::ostringstream out;
  source.section.SaveToStream(out);
  // The parameters are created in another order than in the source, and the switches with a count
  // of 1 instead of 12. The items must therefore find their parameter by name rather than by
  // place, and bring their own size.
  TStep third;
  auto* wheel3 = new TControlledParameterColorWheel(&third.section, third.list, "Gain");
  auto* integers3 = new TControlledParameterIntegerArray(&third.section, third.list, "Ranges", 3, 2);
  auto* curve3 = new TControlledParameterCurve(&third.section, third.list, "Master", 1);
  auto* switches3 = new TControlledParameterSwitchesArray(&third.section, third.list, "Tabs", 1, false);
  std::istringstream in(out.str());
  ASSERT_TRUE(third.section.LoadFromStream(in));
  EXPECT_EQ(wheel3->Point.X, 12);
  EXPECT_EQ(integers3->Values, integers->Values);
  EXPECT_EQ(curve3->Curve->Count, 4);
  EXPECT_EQ(switches3->Switches, switches->Switches);
}

TEST(CompoundText, PartialAndRefusedElements) {
  TStep step;
  TControlledParameterSwitchesArray switches(&step.section, step.list, "Tabs", 3, true);
  // Only switch 1 is named; the others keep their values.
  EXPECT_TRUE(switches.SetFromXML("<switcharray name=\"Tabs\" numswitches=\"3\">\n<parameter1>0</parameter1>\n</switcharray>"));
  EXPECT_EQ(switches.Switches, (std::vector<bool>{true, false, true}));

  TControlledParameterIntegerArray integers(&step.section, step.list, "Ranges", 3, 2);
  int changes = 0;
  integers.OnChange = [&](TControlledParameter*) { ++changes; };
  {
    MessageCapture capture;
    // The array was created with a MinCount of 2. The constructor only reports a count below it,
    // but here the text is refused and the old values stay.
    EXPECT_FALSE(integers.SetFromXML("<integers name=\"Ranges\" count=\"1\">\n<value0>7</value0>\n</integers>"));
    EXPECT_EQ(MessageCapture::Texts(), Texts{"Error in TControlledParameterIntegerArray.SetFromXML, ElementsCount=1"});
    // A count the text cannot hold.
    EXPECT_FALSE(integers.SetFromXML("<integers name=\"Ranges\" count=\"999999999\"></integers>"));
  }
  EXPECT_EQ(integers.Values, (std::vector<int32_t>{0, 500, 1000}));
  EXPECT_TRUE(integers.SetFromXML("<integers name=\"Ranges\" count=\"4\">\n<value1>x</value1>\n<value3>9</value3>\n</integers>"));
  // Index 0 and 2 have no element and keep 0 and 1000, value1 is not a number and becomes 0, and
  // value3 fills the new fourth place with 9.
  EXPECT_EQ(integers.Values, (std::vector<int32_t>{0, 0, 1000, 9}));
  // Over all three calls OnChange has run twice, which equals the number of value elements in the
  // accepted text.
  EXPECT_EQ(changes, 2);

  TControlledParameterColorWheel wheel(&step.section, step.list, "Gain");
  wheel.Point = {1, 2, 3};
  EXPECT_TRUE(wheel.SetFromXML("<colorwheel name=\"Gain\">\n<y>-9</y>\n</colorwheel>"));
  EXPECT_EQ(wheel.Point.X, 1);
  EXPECT_EQ(wheel.Point.Y, -9);
  // The wheel takes all of a text or none of it: x is readable, but 1.5 is not an integer, so X
  // stays 1. The integer array above treats a bad value differently and stores 0 for it.
  EXPECT_FALSE(wheel.SetFromXML("<colorwheel name=\"Gain\">\n<x>5</x>\n<brightness>1.5</brightness>\n</colorwheel>"));
  EXPECT_EQ(wheel.Point.X, 1);
  EXPECT_EQ(wheel.Point.Brightness, 3);

  TControlledParameterCurve curve(&step.section, step.list, "Master", 0);
  const std::string tooMany = "<curve name=\"Master\" points=\"132\">\n</curve>";
  // One count is too small and one too large. The message must carry the complete element, which
  // is why the text is kept in a variable and appended to the expected message.
  for (const std::string& text : {std::string("<curve name=\"Master\" points=\"0\">\n</curve>"), tooMany}) {
    MessageCapture capture;
    EXPECT_FALSE(curve.SetFromXML(text));
    EXPECT_EQ(MessageCapture::Texts(), Texts{"Error parsing curve from XML: " + text});
  }
  EXPECT_FALSE(curve.SetFromXML("<integers name=\"Master\"></integers>"));
  EXPECT_EQ(curve.Curve->Count, 2);
  EXPECT_EQ(curve.Curve->Dots[1].X, 16384);
  // Points without their elements read as 0.
  EXPECT_TRUE(curve.SetFromXML("<curve name=\"Master\" points=\"3\">\n<pointx>100</pointx>\n<pointy>200</pointy>\n</curve>"));
  EXPECT_EQ(curve.Curve->Count, 3);
  EXPECT_EQ(curve.Curve->Dots[0].Y, 200);
  EXPECT_EQ(curve.Curve->Dots[2].X, 0);
}

// A curve editor that lets go of its parameter.
struct TFakeEditor : TBoundControl {
  TControlledParameter* bound = nullptr;
  // The pointer is compared before it is dropped, so a call made for some other parameter would
  // fail the test.
  void DisconnectParameter(TControlledParameter* p) override {
    EXPECT_EQ(p, bound);
    bound = nullptr;
  }
};

// The editor is declared outside the block and outlives the section. The curve is never deleted
// here: closing the block destroys the section and the curve with it, and the curve must then call
// DisconnectParameter through Controller, or the editor would keep a pointer to a destroyed
// object.
TEST(CompoundCreation, CurveReleasesItsEditorFirst) {
  TFakeEditor editor;
  {
    TStep step;
    auto* curve = new TControlledParameterCurve(&step.section, step.list, "Master", 0);
    curve->Controller = &editor;
    editor.bound = curve;
  }
  EXPECT_EQ(editor.bound, nullptr);
}

// --- Grid ---

struct TGridDot {
  int32_t x, y, value;
  bool pinned;
  bool operator==(const TGridDot&) const = default;
};

// Walks column by column, as Dots is indexed by column first. Comparing two results also compares
// the number of dots, but not how they are divided: 3 by 1 and 1 by 3 have the same length, so
// tests that care check Cols and Rows too.
std::vector<TGridDot> DotsOf(const T2DEnvelopeDots& g) {
  std::vector<TGridDot> dots;
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 0; r < g.Rows; ++r) {
      const TDotPoint d = g.Dots[size_t(c)][size_t(r)];
      dots.push_back({d.X, d.Y, d.Value, d.Pinned != 0});
    }
  return dots;
}

// Works on a copy and stores it back before InterpolateUntouchedDots runs, so that the moved dot
// already has its new place and its pin when the other dots are worked out.
void MoveDot(T2DEnvelopeDots& g, int32_t c, int32_t r, int32_t dx, int32_t value) {
  TDotPoint d = g.Dots[size_t(c)][size_t(r)];
  d.X += dx;
  d.Value = value;
  d.Pinned = 1;
  g.Dots[size_t(c)][size_t(r)] = d;
  g.InterpolateUntouchedDots();
}

TEST(CompoundGrid, CreationAndHead) {
  TStep step;
  // The bounds are passed as minimum and maximum of X, then of Y, whereas the tag lists both
  // maxima before both minima. The lower Y bound of 0 differs from that of X, so exchanged bounds
  // would show.
  TControlledParameterGrid al(&step.section, step.list, "AL", 9, 9, -1000, 1000, 0, 1000);
  EXPECT_EQ(al.Grid->Name, "AL");
  EXPECT_EQ(al.Grid->Cols, 9);
  EXPECT_EQ(al.Grid->MinY, 0);
  const TDotPoint corner = al.Grid->Dots[8][8];
  // Packed fields are copied out before the comparison takes them by reference.
  EXPECT_EQ(int32_t(corner.X), 1000);
  EXPECT_EQ(int32_t(corner.Y), 1000);
  EXPECT_EQ(corner.Pinned, 1);
  const std::string xml = al.GetXML();
  EXPECT_EQ(xml.substr(0, xml.find('\n')),
            "<grid name=\"AL\" colcount=\"9\" rowcount=\"9\" maxx=\"1000\" maxy=\"1000\" minx=\"-1000\" miny=\"0\" "
            "circular=\"0\">");
  // The first dot in the text is column 0, row 0, which lies at the lower bound of both axes and
  // is pinned, being a corner.
  const std::string firstDot =
      "<pointpinned>1</pointpinned>\n<pointx>-1000</pointx>\n<pointy>0</pointy>\n<pointz>0</pointz>\n";
  EXPECT_EQ(xml.substr(xml.find('\n') + 1, firstDot.size()), firstDot);
  EXPECT_EQ(xml.substr(xml.size() - 8), "</grid>\n");
}

TEST(CompoundGrid, TextRoundTripOfUnequalCounts) {
  TStep step;
  TControlledParameterGrid source(&step.section, step.list, "RB", 3, 1, -1000, 1000, -1000, 1000);
  MoveDot(*source.Grid, 1, 0, 300, 25);
  // The counts and bounds all differ from those of the source, so each one checked below must come
  // from the text. With three columns and one row, exchanged counts would be noticed as well.
  TControlledParameterGrid target(&step.section, step.list, "RB", 5, 4, -500, 500, -500, 500);
  int changes = 0, sectionChanges = 0;
  target.OnChange = [&](TControlledParameter* sender) {
    EXPECT_EQ(sender, &target);
    ++changes;
  };
  step.section.OnParameterChange = [&](TControlledParameter*) { ++sectionChanges; };
  ASSERT_TRUE(target.SetFromXML(source.GetXML()));
  EXPECT_EQ(target.Grid->Cols, 3);
  EXPECT_EQ(target.Grid->Rows, 1);
  EXPECT_EQ(target.Grid->MaxX, 1000);
  EXPECT_EQ(target.Grid->MinY, -1000);
  EXPECT_EQ(DotsOf(*target.Grid), DotsOf(*source.Grid));
  EXPECT_EQ(changes, 1);
  // The change must also reach the handler of the section that holds the parameter, and again just
  // once.
  EXPECT_EQ(sectionChanges, 1);

  // 7 x 7, circular, through the section.
  TStep other, copy;
  auto* circle = new TControlledParameterGrid(&other.section, other.list, "GB", 7, 4, -1000, 1000, -1000, 1000);
  // The circular layout is set up before the dot is moved, so the moved dot is part of what is
  // written. The grid that reads it is not created as circular, so the flag has to travel in the
  // text.
  circle->Grid->InitializeCircular(true);
  MoveDot(*circle->Grid, 2, 1, -120, 7);
  auto* read = new TControlledParameterGrid(&copy.section, copy.list, "GB", 7, 7, -1000, 1000, -1000, 1000);
  ASSERT_TRUE(copy.section.SetFromXML(other.section.GetXML()));
  EXPECT_TRUE(read->Grid->Circular);
  EXPECT_EQ(DotsOf(*read->Grid), DotsOf(*circle->Grid));
}

TEST(CompoundGrid, AbsentBoundsAndNewLayout) {
  TStep step;
  TControlledParameterGrid grid(&step.section, step.list, "AL", 3, 3, -500, 500, 0, 500);
  // Bounds that are absent or unreadable become 1000 and -1000 instead of keeping the grid's
  // former 500 and -500. Only miny is readable here, so it alone takes the value given.
  ASSERT_TRUE(grid.SetFromXML("<grid name=\"AL\" colcount=\"3\" rowcount=\"3\" maxy=\"x\" miny=\"-20\">\n</grid>"));
  EXPECT_EQ(grid.Grid->MaxX, 1000);
  EXPECT_EQ(grid.Grid->MaxY, 1000);
  EXPECT_EQ(grid.Grid->MinX, -1000);
  EXPECT_EQ(grid.Grid->MinY, -20);
  // Same layout: the dots are read as given (0 without elements), the corners unpinned.
  EXPECT_EQ(grid.Grid->Dots[2][2].Pinned, 0);

  // A new layout is laid out first; dots without elements then read as 0.
  ASSERT_TRUE(grid.SetFromXML("<grid name=\"AL\" colcount=\"2\" rowcount=\"2\" circular=\"1\">\n<pointpinned>1</pointpinned>\n"
                              "<pointx>5</pointx>\n</grid>"));
  EXPECT_TRUE(grid.Grid->Circular);
  EXPECT_EQ(int32_t(grid.Grid->Dots[0][0].X), 5);
  EXPECT_EQ(grid.Grid->Dots[0][0].Pinned, 1);
  EXPECT_EQ(grid.Grid->StartDots.size(), 2u);
}

TEST(CompoundGrid, RefusedTexts) {
  TStep step;
  TControlledParameterGrid grid(&step.section, step.list, "AL", 3, 3, -1000, 1000, -1000, 1000);
  // One copy is taken before all the refused texts, so the comparison at the end would catch a
  // change made by any of them.
  const auto before = DotsOf(*grid.Grid);
  struct TCase {
    std::string text;
    std::string message;
  };
  const std::string huge = "<grid name=\"AL\" colcount=\"1000\" rowcount=\"1000\">\n</grid>";
  const std::string wide = "<grid name=\"AL\" colcount=\"2000\" rowcount=\"1\">\n</grid>";
  // A column count that is absent is refused like one of 0. With 1000 by 1000 the columns pass and
  // the rows are refused, while 2000 columns are refused even with a single row.
  const TCase cases[] = {
      {"<grid name=\"AL\" colcount=\"0\" rowcount=\"3\">\n</grid>", "Error parsing Grid cols from XML: "},
      {"<grid name=\"AL\" rowcount=\"3\">\n</grid>", "Error parsing Grid cols from XML: "},
      {"<grid name=\"AL\" colcount=\"3\" rowcount=\"-2\">\n</grid>", "Error parsing Grid rows from XML: "},
      {huge, "Error parsing Grid rows from XML: "},
      {wide, "Error parsing Grid cols from XML: "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    MessageCapture capture;
    EXPECT_FALSE(grid.SetFromXML(c.text));
    EXPECT_EQ(MessageCapture::Texts(), Texts{c.message + c.text});
  }
  EXPECT_FALSE(grid.SetFromXML("<curve name=\"AL\" points=\"2\"></curve>"));
  EXPECT_EQ(DotsOf(*grid.Grid), before);
  EXPECT_EQ(grid.Grid->Cols, 3);
}

TEST(CompoundGrid, BinaryForm) {
  TStep step;
  TControlledParameterGrid source(&step.section, step.list, "AL", 4, 3, -1000, 1000, -1000, 1000);
  MoveDot(*source.Grid, 2, 1, 200, -40);
  int32_t written = 0;
  const std::string bytes = Saved(source, &written);
  EXPECT_EQ(bytes.substr(0, 8), "\xC6GrdDGRD");
  EXPECT_EQ(written, static_cast<int32_t>(bytes.size()));

  TControlledParameterGrid target(&step.section, step.list, "AL", 9, 9, -1000, 1000, -1000, 1000);
  int changes = 0;
  target.OnChange = [&](TControlledParameter*) { ++changes; };
  ASSERT_TRUE(Load(target, bytes));
  EXPECT_EQ(DotsOf(*target.Grid), DotsOf(*source.Grid));
  EXPECT_EQ(changes, 1);

  MessageCapture capture;
  // Only the first four bytes are exchanged for the curve's tag. The literal is split because C is
  // a hexadecimal digit: written together, the escape would go on past C6 and take the C as well.
  EXPECT_FALSE(Load(target, "\xC6" "Crv" + bytes.substr(4)));
  EXPECT_EQ(MessageCapture::Texts(),
            Texts{"Error in TControlledParameterGrid.LoadFromStream, data corrupt at position 4 while reading AL"});
}

// The box keeps a plain pointer to the T2DEnvelopeDots inside the parameter, which would dangle
// once the section is destroyed. As the box outlives the inner block, the test can see that it was
// told to let go.
TEST(CompoundGrid, ReleasesItsEditorFirst) {
  struct TFakeBox : TBoundControl {
    T2DEnvelopeDots* editing = nullptr;
    void DisconnectParameter(TControlledParameter*) override { editing = nullptr; }
  } box;
  {
    TStep step;
    auto* grid = new TControlledParameterGrid(&step.section, step.list, "AL", 3, 3, -1000, 1000, -1000, 1000);
    grid->Controller = &box;
    box.editing = grid->Grid.get();
  }
  EXPECT_EQ(box.editing, nullptr);
}

}  // namespace
}  // namespace chromlet
