/*
 * Checks how a section writes its parameters and reads them back, both as a binary block and as
 * tag text, with sections nested inside sections. Small fixed trees of parameters are filled,
 * saved and compared with bytes built by Python or with literal text, then loaded into a fresh
 * tree whose values start out different. Other cases feed in damaged blocks, unknown items and
 * readers that refuse or throw. They check the result, the exact messages and which values were
 * changed before reading stopped.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "grading/ControlledParameter.h"
#include "tests/grading/PythonFixtures.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

// The "^Sec" fixtures, built by make_sections.py from the block's table with Python's struct.
const std::map<std::string, std::string>& Fixtures() {
  static const auto fixtures = testing::LoadPythonFixtures("make_sections.py");
  return fixtures;
}

// GTEST_SKIP returns from the function that contains it, so this must stand in the test body
// itself, ahead of any use of Fixtures().at().
#define REQUIRE_FIXTURES() \
  if (Fixtures().empty()) GTEST_SKIP() << "python3 missing"

// Basic: Exposure (float 0.5), Enabled (integer 0), Inner (section) holding Gamma (float 0.5).
struct TBasic {
  // Members are initialised from top to bottom, and each parameter needs its section's list to
  // exist already. The same order decides the order of the items in the block and in the text, so
  // moving these lines would break the comparisons with the fixtures.
  TSectionPreset section{nullptr, nullptr, "Basic", "WB"};
  TControlledParameterSingle* exposure =
      new TControlledParameterSingle(&section, section.ParameterList.get(), "Exposure", 0.5f);
  TControlledParameterInteger* enabled =
      new TControlledParameterInteger(&section, section.ParameterList.get(), "Enabled", 0);
  TSectionPreset* inner = new TSectionPreset(&section, section.ParameterList.get(), "Inner", "In");
  TControlledParameterSingle* gamma = new TControlledParameterSingle(inner, inner->ParameterList.get(), "Gamma", 0.5f);

  // Each new value differs from the one its parameter is created with. A copy that still has 0.5,
  // 0 and 0.5 therefore shows that it was not read.
  void SetValues() {
    exposure->SetValue(0.25f);
    enabled->SetValue(3);
    gamma->SetValue(0.75f);
  }
};

// Two steps of one type in a chain: both sections are named "Volume".
struct TTwins {
  // Both inner sections have the same name and so the same name hash. Only their order in the
  // chain tells them apart.
  TSectionPreset chain{nullptr, nullptr, "LUTEffectChain", ""};
  TSectionPreset* first = new TSectionPreset(&chain, chain.ParameterList.get(), "Volume", "Volume");
  TControlledParameterSingle* firstGamma = new TControlledParameterSingle(first, first->ParameterList.get(), "Gamma", 0.5f);
  TSectionPreset* second = new TSectionPreset(&chain, chain.ParameterList.get(), "Volume", "Volume");
  TControlledParameterSingle* secondGamma = new TControlledParameterSingle(second, second->ParameterList.get(), "Gamma", 0.5f);
};

// A kind whose readers fail on request.
struct TTroublesome : TControlledParameter {
  enum class TMode { Refuse, Throw } mode;
  TTroublesome(TSectionPreset* section, const char* name, TMode m)
      : TControlledParameter(section, section->ParameterList.get(), name, {}), mode(m) {}
  std::string GetXML() const override { return "<" + Name + ">x</" + Name + ">\n"; }
  bool SetFromXML(std::string_view) override {
    if (mode == TMode::Throw) throw std::runtime_error("broken");
    return false;
  }
  // The four bytes written by SaveToStream are taken before failing, so the stream has already
  // moved on when the section has to deal with the refusal or the exception.
  bool LoadFromStream(std::istream& stream) override {
    char b[4];
    stream.read(b, 4);
    if (mode == TMode::Throw) throw std::runtime_error("broken");
    return false;
  }
  int32_t SaveToStream(std::ostream& stream) override {
    stream.write("abcd", 4);
    return 4;
  }
};

TEST(SectionPreset, WritesTheBlockOfTheTable) {
  REQUIRE_FIXTURES();
  TSectionPreset empty(nullptr, nullptr, "Empty", "");
  std::ostringstream emptyOut;
  // A section without parameters is 12 bytes long. The position 12 in the message for huge_count
  // below is thus the end of this header.
  EXPECT_EQ(empty.SaveToStream(emptyOut), 12);
  EXPECT_EQ(emptyOut.str(), Fixtures().at("empty"));

  // Written after other bytes: the item lengths are patched where they are, not at offset 0.
  TBasic basic;
  basic.SetValues();
  std::stringstream out;
  out << "pre";
  const int32_t size = basic.section.SaveToStream(out);
  const std::string& golden = Fixtures().at("basic");
  EXPECT_EQ(size, static_cast<int32_t>(golden.size()));
  EXPECT_EQ(out.str(), "pre" + golden);
  // Patching a length moves the write position back into the block. It has to return to the end
  // afterwards, or whatever is written next would overwrite the items.
  EXPECT_EQ(static_cast<int64_t>(out.tellp()), static_cast<int64_t>(3 + golden.size()));
}

TEST(SectionPreset, ReadsTheBlockOfTheTable) {
  REQUIRE_FIXTURES();
  MessageCapture capture;
  TBasic basic;
  std::istringstream in("pre" + Fixtures().at("basic"));
  // The block starts at offset 3, so a reader that computed the items' positions from the start of
  // the stream would go wrong.
  in.seekg(3);
  EXPECT_TRUE(basic.section.LoadFromStream(in));
  EXPECT_EQ(basic.exposure->Value(), 0.25f);
  EXPECT_EQ(basic.enabled->Value(), 3);
  EXPECT_EQ(basic.gamma->Value(), 0.75f);
  // The reader must stop exactly at the end of the block. A stream that had failed would give -1
  // here.
  EXPECT_EQ(static_cast<int64_t>(in.tellg()), static_cast<int64_t>(in.str().size()));
  EXPECT_TRUE(capture.Texts().empty());
}

// One damaged or unusual block with its expected outcome. exposure and enabled are the values
// after reading, where 0.5 and 0 mean that the item was not applied. Gamma has no field because
// each case expects it to stay at 0.5.
struct ReadCase {
  const char* fixture;
  bool ok;
  Texts messages;
  float exposure;
  int32_t enabled;
};

// GoogleTest finds this function by the type of its argument and prints the fixture's name for a
// case instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.fixture; }

class SectionRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SectionRead, ReportsAndKeeps) {
  REQUIRE_FIXTURES();
  const ReadCase& c = GetParam();
  MessageCapture capture;
  TBasic basic;
  std::istringstream in(Fixtures().at(c.fixture));
  EXPECT_EQ(basic.section.LoadFromStream(in), c.ok);
  EXPECT_EQ(capture.Texts(), c.messages);
  EXPECT_EQ(basic.exposure->Value(), c.exposure);
  EXPECT_EQ(basic.enabled->Value(), c.enabled);
  EXPECT_EQ(basic.gamma->Value(), 0.5f);
}

const char kCorrupt[] = "Error in TSectionPreset.LoadFromStream, data corrupt at position ";

// Positions in the messages show where reading stopped: 4 is after the magic, 12 after the header
// and 20 eight bytes further, inside the first item. Items read before the damage are not undone,
// so truncated_item leaves Exposure at 0.25. The function at the end names each test after its
// fixture, so fixture names must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SectionRead,
    ::testing::Values(
        ReadCase{"empty", true, {}, 0.5f, 0},
        // Written by a section with one parameter more: every known one is read.
        ReadCase{"extra", true, {"Section missing! 1 Basic after Exposure"}, 0.25f, 3},
        // Reading goes on at the item's start + L, so the next item is read right.
        ReadCase{"long_item", true, {}, 0.25f, 3},
        // Exposure's reader sees only its 4 bytes: it fails and reading stops.
        ReadCase{"short_item", false, {"Error in TSectionPreset loading, Failed to read Exposure"}, 0.5f, 0},
        ReadCase{"wrong_tag", true, {"Failed to read CPInteger from Stream Enabled"}, 0.5f, 7},
        ReadCase{"bad_magic", false, {std::string(kCorrupt) + "4 while reading Basic"}, 0.5f, 0},
        ReadCase{"huge_count", false, {std::string(kCorrupt) + "12 while reading Basic"}, 0.5f, 0},
        ReadCase{"negative_length", false, {std::string(kCorrupt) + "20 while reading Basic"}, 0.5f, 0},
        ReadCase{"length_past_end", false, {std::string(kCorrupt) + "20 while reading Basic"}, 0.5f, 0},
        ReadCase{"truncated_item", false, {std::string(kCorrupt) + "34 while reading Basic"}, 0.25f, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.fixture); });

TEST(SectionPreset, WrongMagicDoesNotStepBack) {
  MessageCapture capture;
  TBasic basic;
  // The length is given because the text contains zero bytes, at which the string would otherwise
  // end. The magic has its letters in the wrong order, and the reader must leave the stream just
  // after those four bytes.
  std::istringstream in(std::string("CtrV\0\0\0\0", 8));
  EXPECT_FALSE(basic.section.LoadFromStream(in));
  EXPECT_EQ(static_cast<int64_t>(in.tellg()), 4);
}

TEST(SectionPreset, ItemsOfOneHashGoToTheParametersInOrder) {
  REQUIRE_FIXTURES();
  MessageCapture capture;
  TTwins twins;
  std::istringstream in(Fixtures().at("twins"));
  // Both items carry the same hash. The second must go on to the next parameter with that hash, or
  // firstGamma would end at 0.375 and secondGamma would keep 0.5.
  EXPECT_TRUE(twins.chain.LoadFromStream(in));
  EXPECT_EQ(twins.firstGamma->Value(), 0.125f);
  EXPECT_EQ(twins.secondGamma->Value(), 0.375f);
  EXPECT_TRUE(capture.Texts().empty());

  // Our own writer gives the same order back.
  std::stringstream s;
  twins.chain.SaveToStream(s);
  EXPECT_EQ(s.str(), Fixtures().at("twins"));
  TTwins copy;
  EXPECT_TRUE(copy.chain.LoadFromStream(s));
  EXPECT_EQ(copy.firstGamma->Value(), 0.125f);
  EXPECT_EQ(copy.secondGamma->Value(), 0.375f);

  // The plain lookup reports the duplicate and gives the later one.
  EXPECT_EQ(twins.chain.FindParameterByNameHash(NameHash("Volume")), 1);
  EXPECT_EQ(capture.Texts(), Texts{"TSectionPreset.FindParameterByNameHash error - duplicate hashes found - Volume"});
  // With 0 as the second argument the earlier of the two comes back. With 2, as many as there are
  // parameters in the chain, nothing is found and the result is -1, the same as for an unknown
  // name.
  EXPECT_EQ(twins.chain.FindParameterByNameHash(NameHash("Volume"), 0), 0);
  EXPECT_EQ(twins.chain.FindParameterByNameHash(NameHash("Volume"), 2), -1);
  EXPECT_EQ(twins.chain.FindParameterByNameHash(NameHash("Master")), -1);

  // A chain with one such step takes the first item; the second has no step to go to.
  capture.Clear();
  TSectionPreset single(nullptr, nullptr, "LUTEffectChain", "");
  auto* volume = new TSectionPreset(&single, single.ParameterList.get(), "Volume", "Volume");
  auto* gamma = new TControlledParameterSingle(volume, volume->ParameterList.get(), "Gamma", 0.5f);
  std::istringstream again(Fixtures().at("twins"));
  // An item that no parameter takes is reported and skipped, and the load still succeeds. The
  // message gives the item's index, the section, and the last parameter that was read.
  EXPECT_TRUE(single.LoadFromStream(again));
  EXPECT_EQ(gamma->Value(), 0.125f);
  EXPECT_EQ(capture.Texts(), Texts{"Section missing! 1 LUTEffectChain after Volume"});
}

TEST(SectionPreset, ItemReaderFailures) {
  // A throwing reader is reported and the next item is still read; a refusing one ends reading.
  for (const auto mode : {TTroublesome::TMode::Throw, TTroublesome::TMode::Refuse}) {
    MessageCapture capture;
    TSectionPreset writer(nullptr, nullptr, "Basic", "");
    // The writer uses the same kind, as its SaveToStream works in either mode. The odd item comes
    // first so that Exposure shows whether reading went on after it.
    new TTroublesome(&writer, "Odd", mode);
    (new TControlledParameterSingle(&writer, writer.ParameterList.get(), "Exposure", 0.0f))->SetValue(0.25f);
    std::stringstream s;
    writer.SaveToStream(s);

    TSectionPreset reader(nullptr, nullptr, "Basic", "");
    new TTroublesome(&reader, "Odd", mode);
    auto* exposure = new TControlledParameterSingle(&reader, reader.ParameterList.get(), "Exposure", 0.5f);
    const bool throws = mode == TTroublesome::TMode::Throw;
    // The two failures count differently: after an exception the load still returns true and
    // Exposure becomes 0.25, but after a refusal it returns false and Exposure keeps 0.5.
    EXPECT_EQ(reader.LoadFromStream(s), throws);
    EXPECT_EQ(exposure->Value(), throws ? 0.25f : 0.5f);
    EXPECT_EQ(capture.Texts(), Texts{throws ? "Exception in loading Section Item 0 in Basic"
                                            : "Error in TSectionPreset loading, Failed to read Odd"});
  }
}

TEST(SectionPreset, TagText) {
  TBasic basic;
  basic.SetValues();
  const std::string xml = basic.section.GetXML();
  EXPECT_EQ(xml,
            "<tab section=\"Basic\">\n"
            "<Exposure>0.250000</Exposure>\n"
            "<Enabled>3</Enabled>\n"
            "<tab section=\"Inner\">\n"
            "<Gamma>0.750000</Gamma>\n"
            "</tab>\n"
            "</tab>\n");
  // This is the head of the section's element without its angle brackets.
  EXPECT_EQ(basic.section.GetXMLTag(), "tab section=\"Basic\"");

  MessageCapture capture;
  TBasic copy;
  EXPECT_TRUE(copy.section.SetFromXML(xml));
  EXPECT_EQ(copy.exposure->Value(), 0.25f);
  EXPECT_EQ(copy.enabled->Value(), 3);
  EXPECT_EQ(copy.gamma->Value(), 0.75f);
  EXPECT_TRUE(capture.Texts().empty());

  // Empty text counts as success and leaves the values as they are.
  EXPECT_TRUE(copy.section.SetFromXML(""));
  EXPECT_EQ(copy.exposure->Value(), 0.25f);
}

TEST(SectionPreset, TagTextForOneParameter) {
  TBasic basic;
  basic.SetValues();
  // Gamma belongs to the inner section, but the outer one is asked. The result holds the sections
  // on the way to the parameter and leaves out its neighbours, so Exposure and Enabled are absent.
  EXPECT_EQ(basic.section.GetXMLFor(basic.gamma),
            "<tab section=\"Basic\">\n"
            "<tab section=\"Inner\">\n"
            "<Gamma>0.750000</Gamma>\n"
            "</tab>\n"
            "</tab>\n");
  EXPECT_EQ(basic.section.GetXMLFor(basic.exposure), "<tab section=\"Basic\">\n<Exposure>0.250000</Exposure>\n</tab>\n");
}

TEST(SectionPreset, TagTextOfTwoSectionsWithOneHead) {
  TTwins twins;
  twins.firstGamma->SetValue(0.125f);
  twins.secondGamma->SetValue(0.375f);
  TTwins copy;
  // Both inner elements begin with the same head, so the first section must use up the first
  // element before the second one searches. Otherwise both would read 0.125.
  EXPECT_TRUE(copy.chain.SetFromXML(twins.chain.GetXML()));
  EXPECT_EQ(copy.firstGamma->Value(), 0.125f);
  EXPECT_EQ(copy.secondGamma->Value(), 0.375f);
}

TEST(SectionPreset, TagTextReports) {
  struct Case { const char* name; std::string text; bool ok; Texts messages; float exposure; };
  const Case cases[] = {
      {"unclaimed element", "<tab section=\"Basic\">\n<Vignette>1</Vignette>\n<Exposure>0.1</Exposure>\n</tab>\n", true,
       {"<Vignette>1</Vignette>"}, 0.1f},
      // After the first failure the later parameters are not given their element.
      {"failure goes on", "<tab section=\"Basic\">\n<Odd>1</Odd>\n<Exposure>0.1</Exposure>\n</tab>\n", false,
       {"Failed to parse:<Odd>1</Odd>", "Failed to parse:<Exposure>0.1</Exposure>"}, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    TSectionPreset section(nullptr, nullptr, "Basic", "");
    // Odd is created first and so gets its turn before Exposure. It refuses only when the text has
    // an element for it, which is why the first case, having none, still returns true and only
    // reports the element that nobody took.
    new TTroublesome(&section, "Odd", TTroublesome::TMode::Refuse);
    auto* exposure = new TControlledParameterSingle(&section, section.ParameterList.get(), "Exposure", 0.5f);
    EXPECT_EQ(section.SetFromXML(c.text), c.ok);
    EXPECT_EQ(capture.Texts(), c.messages);
    EXPECT_EQ(exposure->Value(), c.exposure);
  }

  MessageCapture capture;
  TSectionPreset section(nullptr, nullptr, "S", "");
  new TTroublesome(&section, "Odd", TTroublesome::TMode::Throw);
  // In tag text an exception makes the result false, unlike in the binary form. The message holds
  // only what was left of the text: the element of Odd had already been taken out when its reader
  // threw.
  EXPECT_FALSE(section.SetFromXML("<tab section=\"S\">\n<Odd>1</Odd>\n<Other>2</Other>\n</tab>\n"));
  EXPECT_EQ(capture.Texts(), Texts{"Exception in TSectionPreset.SetFromXML: <Other>2</Other>"});
}

TEST(SectionPreset, TagTextMatchesWholeHeadsAndKeepsAbsentValues) {
  // "Blend" must not take the element of "BlendingMode"; an absent element leaves its value.
  MessageCapture capture;
  TSectionPreset master(nullptr, nullptr, "Master", "");
  // Blend is created first and so looks for its element first, when the one for BlendingMode is
  // still there. Matching only the beginning of the tag would set Blend to 2 and leave
  // BlendingMode at 0.
  auto* blend = new TControlledParameterSingle(&master, master.ParameterList.get(), "Blend", 0.75f);
  auto* mode = new TControlledParameterInteger(&master, master.ParameterList.get(), "BlendingMode", 0);
  EXPECT_TRUE(master.SetFromXML("<tab section=\"Master\">\n<BlendingMode>2</BlendingMode>\n</tab>\n"));
  EXPECT_EQ(blend->Value(), 0.75f);
  EXPECT_EQ(mode->Value(), 2);
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
}  // namespace chromlet
