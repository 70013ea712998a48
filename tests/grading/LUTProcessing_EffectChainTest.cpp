// The effect chain: cached evaluation, the "Chai" block and the tag text, and the editing
// operations on small graphs.
#include "grading/LUTProcessing_EffectChain.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_RGBContrast.h"
#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;
constexpr int kContrast = 11;
constexpr int kMaster = 15;
constexpr int kMask = 17;
const std::string kInvalid = "Failed to read EffectChain from stream, data invalid";

TRGBContrastAdjustments* ContrastOf(TLUTEffectChain& chain, int i) {
  return dynamic_cast<TRGBContrastAdjustments*>(chain.GetEffect(i));
}

// Input -> A -> B, both RGB contrast steps, LUTs of 5 nodes.
// The input block, then blocks of the given types appended in order.
void AppendBlocks(TLUTEffectChain& chain, std::initializer_list<int32_t> types) {
  chain.InsertEffect(0, 0);
  for (const int32_t type : types) chain.InsertEffect(type, 999);
}

struct TChainABFixture {
  TLUTEffectChain chain{nullptr};
  TChainABFixture() {
    AppendBlocks(chain, {kContrast, kContrast});
    chain.SetLUTSize(5);
  }
};

struct TWiring {
  int Type, Input1, Input2, Input3;
  bool operator==(const TWiring&) const = default;
};

std::vector<TWiring> WiringOf(const TLUTEffectChain& chain) {
  std::vector<TWiring> w;
  for (const TLUTEffectBlock& b : chain.Blocks) w.push_back({b.BlockType, b.Input1, b.Input2, b.Input3});
  return w;
}

std::string Saved(TLUTEffectChain& chain) {
  std::ostringstream out;
  chain.SaveToStream(out);
  return out.str();
}

void PutInt(std::string& bytes, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}

TEST(LUTEffectChain, EvaluationRecomputesOnlyInvalidBlocksAndPassesInactiveStepsThrough) {
  MessageCapture capture;
  TChainABFixture f;
  TLUTEffectChain& chain = f.chain;
  ASSERT_EQ(WiringOf(chain), (std::vector<TWiring>{{0, -1, -1, -1}, {kContrast, 0, -1, -1}, {kContrast, 1, -1, -1}}));
  EXPECT_EQ(chain.OutputBlock, 2);
  const TColorModelPreferences prefs{};
  T3DLut identity, result;
  testing::MakeIdentityLut(identity, 5);
  testing::MakeIdentityLut(result, 5);

  chain.Process(&result, prefs);
  EXPECT_EQ(chain.ProcessedCount, 2);
  EXPECT_EQ(testing::MaxPlaneDifference(result, identity), 0.0f);  // both inactive: pass-through

  chain.Process(&result, prefs);
  EXPECT_EQ(chain.ProcessedCount, 0);

  ContrastOf(chain, 1)->Contrast->SetValue(0.9f);  // reaches EffectUnitChange of A only
  EXPECT_FALSE(chain.Blocks[1].Valid);
  EXPECT_TRUE(chain.Blocks[2].Valid);
  chain.Process(&result, prefs);
  EXPECT_EQ(chain.ProcessedCount, 2);
  EXPECT_GT(testing::MaxPlaneDifference(result, identity), 0.01f);
  T3DLut once;
  once.CopyFrom(&result);

  // B inactive but forced: still computed as a step, which for contrast 0.5 is the identity curve.
  chain.ForcedBlock = 1;
  chain.Process(&result, prefs);
  EXPECT_EQ(chain.ProcessedCount, 0);
  EXPECT_EQ(testing::MaxPlaneDifference(result, once), 0.0f);
  EXPECT_TRUE(capture.Texts().empty()) << capture.Texts().front();
}

TEST(LUTEffectChain, BlockFeedingTwoIsComputedOnceAndCyclesAreReportedButComplete) {
  MessageCapture capture;
  TChainABFixture f;
  TLUTEffectChain& chain = f.chain;
  chain.InsertEffect(kContrast, 999);  // 3 reads 2
  chain.Blocks[3].Input2 = 1;          // 1 feeds 2 and 3
  T3DLut result;
  chain.Process(&result, {});
  EXPECT_EQ(chain.ProcessedCount, 3);

  chain.Blocks[2].Input1 = 3;  // 2 <-> 3
  chain.ResetCache(nullptr);
  chain.Process(&result, {});
  EXPECT_EQ(capture.Texts(),
            Texts{"Error! Circular graph found in TLUTEffectChain.ProcessBlock, " + chain.Blocks[3].Caption});
  EXPECT_EQ(result.NumLevelsRH, 5);

  capture.Clear();
  EXPECT_FALSE(chain.ProcessBlock(4, {}));
  EXPECT_FALSE(chain.ProcessBlock(-1, {}));
  EXPECT_EQ(capture.Texts(), (Texts{"Error in TLUTEffectChain.ProcessBlock: Index=4",
                                    "Error in TLUTEffectChain.ProcessBlock: Index=-1"}));
}

TEST(LUTEffectChain, StreamRoundTripKeepsStepsAndAnEmptyChainReadsBack) {
  MessageCapture capture;
  TChainABFixture f;
  ContrastOf(f.chain, 2)->Pivot->SetValue(0.25f);
  const std::string bytes = Saved(f.chain);
  ASSERT_EQ(bytes.substr(0, 4), "Chai");

  TChainABFixture g;  // same types: the step objects stay, their parameters reload
  TLUTProcessingUnit* kept = g.chain.GetEffect(2);
  std::istringstream in(bytes);
  ASSERT_TRUE(g.chain.LoadFromStream(in));
  EXPECT_EQ(g.chain.GetEffect(2), kept);
  EXPECT_EQ(ContrastOf(g.chain, 2)->Pivot->Value(), 0.25f);
  EXPECT_EQ(Saved(g.chain), bytes);

  TLUTEffectChain empty(nullptr);
  const std::string none = Saved(empty);
  EXPECT_EQ(none.size(), 16u + 12u);  // header, count 0, OutputBlock -1, empty "^Sec"
  std::istringstream emptyIn(none);
  ASSERT_TRUE(g.chain.LoadFromStream(emptyIn));
  EXPECT_EQ(g.chain.BlockCount(), 0);
  EXPECT_EQ(g.chain.ParameterCount(), 0);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(LUTEffectChain, HostileChainTablesAreRefusedAndLeaveTheChainAsItWas) {
  TChainABFixture f;
  const std::string good = Saved(f.chain);  // n = 3: records at 12, OutputBlock at 60
  struct TCase {
    const char* name;
    size_t at;
    int32_t value;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"count 101", 8, 101, kInvalid},
      {"count -1", 8, -1, kInvalid},
      {"input1 = n", 12 + 16 + 4, 3, kInvalid},
      {"input2 = -2", 12 + 32 + 8, -2, kInvalid},
      {"input3 huge", 12 + 32 + 12, 0x7FFFFFFF, kInvalid},
      {"output = n", 60, 3, kInvalid},
      {"type 18", 12 + 16, 18, kInvalid},
      {"version 2", 4, 2, "Failed to read EffectChain from stream, wrong version"},
      {"magic", 0, 0x69616843 + 1, "Failed to read EffectChain from stream, data corrupt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    std::string bytes = good;
    PutInt(bytes, c.at, c.value);
    TChainABFixture g;
    ContrastOf(g.chain, 1)->Contrast->SetValue(0.7f);
    const std::vector<TWiring> before = WiringOf(g.chain);
    std::istringstream in(bytes);
    EXPECT_FALSE(g.chain.LoadFromStream(in));
    EXPECT_EQ(capture.Texts(), Texts{c.message});
    EXPECT_EQ(WiringOf(g.chain), before);
    EXPECT_EQ(ContrastOf(g.chain, 1)->Contrast->Value(), 0.7f);
  }
  MessageCapture capture;
  TChainABFixture g;
  std::istringstream cut(good.substr(0, 40));
  EXPECT_FALSE(g.chain.LoadFromStream(cut));
  EXPECT_EQ(capture.Texts(), Texts{kInvalid});
}

TEST(LUTEffectChain, TwoABStepsKeepTheirOwnParametersThroughStreamAndTagText) {
  MessageCapture capture;
  TLUTEffectChain chain(nullptr);
  chain.InsertEffect(0, 0);
  auto* first = dynamic_cast<TABGridAdjustments*>(chain.InsertEffect(7, 999));
  auto* second = dynamic_cast<TABGridAdjustments*>(chain.InsertEffect(7, 999));
  ASSERT_TRUE(first && second);
  first->Brightness->SetValue(0.2f);
  second->Brightness->SetValue(0.8f);
  first->LumaMode->SetValue(3);
  const std::string bytes = Saved(chain);
  const std::string xml = chain.GetXML();

  TLUTEffectChain fromStream(nullptr);
  std::istringstream in(bytes);
  ASSERT_TRUE(fromStream.LoadFromStream(in));
  TLUTEffectChain fromText(nullptr);
  ASSERT_TRUE(fromText.SetFromXML(xml)) << (capture.Texts().empty() ? xml : capture.Texts().front().substr(0, 300));
  for (TLUTEffectChain* read : {&fromStream, &fromText}) {
    ASSERT_EQ(WiringOf(*read), WiringOf(chain));
    EXPECT_EQ(read->OutputBlock, 2);
    auto* a = dynamic_cast<TABGridAdjustments*>(read->GetEffect(1));
    auto* b = dynamic_cast<TABGridAdjustments*>(read->GetEffect(2));
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->Brightness->Value(), 0.2f);
    EXPECT_FLOAT_EQ(b->Brightness->Value(), 0.8f);
    EXPECT_EQ(a->LumaMode->Value(), 3);
    EXPECT_EQ(b->LumaMode->Value(), 0);
  }
  EXPECT_EQ(Saved(fromStream), bytes);
  EXPECT_EQ(fromText.GetXML(), xml);
  EXPECT_TRUE(capture.Texts().empty()) << capture.Texts().front();
}

// Block 1 reads block 2, which comes after it: both readers keep the index.
TEST(LUTEffectChain, InputsToLaterBlocksSurviveStreamAndTagText) {
  MessageCapture capture;
  TLUTEffectChain chain(nullptr);
  AppendBlocks(chain, {kContrast, kContrast, kMaster});
  chain.Blocks[2].Input1 = 0;
  chain.Blocks[1].Input1 = 2;
  chain.Blocks[3].Input1 = 1;
  chain.Blocks[3].Input2 = 2;
  const std::string bytes = Saved(chain);
  const std::string xml = chain.GetXML();

  TChainABFixture fromStream;
  std::istringstream in(bytes);
  ASSERT_TRUE(fromStream.chain.LoadFromStream(in));
  TChainABFixture fromText;
  ASSERT_TRUE(fromText.chain.SetFromXML(xml));
  for (TLUTEffectChain* read : {&fromStream.chain, &fromText.chain}) {
    EXPECT_EQ(WiringOf(*read), WiringOf(chain));
    EXPECT_EQ(read->OutputBlock, 3);
  }
  EXPECT_EQ(fromText.chain.GetXML(), xml);
  EXPECT_TRUE(capture.Texts().empty()) << capture.Texts().front();
}

TEST(LUTEffectChain, TagTextHeadAndRefusedIndices) {
  TChainABFixture f;
  const std::string xml = f.chain.GetXML();
  EXPECT_EQ(xml.substr(0, xml.find('\n') + 1),
            "<tab section=\"LUTEffectChain\" blockcount=\"3\" outputblock=\"2\">\n");
  EXPECT_NE(xml.find("<block1 type=\"11\" input1=\"0\" input2=\"-1\" input3=\"-1\"></block1>"), std::string::npos);
  MessageCapture capture;
  std::string bad = xml;
  bad.replace(bad.find("input1=\"1\""), 10, "input1=\"7\"");
  TChainABFixture g;
  EXPECT_FALSE(g.chain.SetFromXML(bad));
  EXPECT_EQ(capture.Texts(), Texts{kInvalid});
  EXPECT_EQ(WiringOf(g.chain), WiringOf(f.chain));
}

TEST(LUTEffectChain, ReadingAnotherTypeReplacesThatBlockWithItsStep) {
  MessageCapture capture;
  TLUTEffectChain source(nullptr);
  AppendBlocks(source, {kContrast, kContrast, 7});
  const std::string bytes = Saved(source);

  TLUTEffectChain chain(nullptr);
  AppendBlocks(chain, {kContrast, kContrast, kContrast});
  chain.SetLUTSize(3);
  std::weak_ptr<T3DLut> old = chain.Blocks[3].OutputLut;
  std::istringstream in(bytes);
  ASSERT_TRUE(chain.LoadFromStream(in));
  EXPECT_EQ(WiringOf(chain), WiringOf(source));
  EXPECT_EQ(chain.ParameterCount(), 4);
  EXPECT_NE(dynamic_cast<TABGridAdjustments*>(chain.GetEffect(3)), nullptr);
  EXPECT_TRUE(old.expired());
  EXPECT_TRUE(capture.Texts().empty());
}

// --- editing ---

TEST(LUTEffectChainEditing, InsertAppendAndDeleteRewire) {
  MessageCapture capture;
  TChainABFixture f;  // Input -> A(1) -> B(2)
  TLUTEffectChain& chain = f.chain;
  chain.InsertEffect(kContrast, 1);  // in front of A
  EXPECT_EQ(WiringOf(chain), (std::vector<TWiring>{
                                 {0, -1, -1, -1}, {kContrast, 0, -1, -1}, {kContrast, 1, -1, -1}, {kContrast, 2, -1, -1}}));
  EXPECT_EQ(chain.OutputBlock, 3);

  chain.DeleteEffect(1);
  chain.DeleteEffect(1);  // A: B now reads the input
  EXPECT_EQ(WiringOf(chain), (std::vector<TWiring>{{0, -1, -1, -1}, {kContrast, 0, -1, -1}}));
  EXPECT_EQ(chain.OutputBlock, 1);
  chain.DeleteEffect(1);  // the output block: its input becomes the output
  EXPECT_EQ(chain.OutputBlock, 0);
  chain.DeleteEffect(5);
  EXPECT_EQ(capture.Texts(), Texts{"TLUTEffectChain.DeleteEffect invalid index 5"});
}

TEST(LUTEffectChainEditing, MultiInputStepsGetDefaultInputs) {
  TChainABFixture f;
  f.chain.InsertEffect(kMaster, 999);
  EXPECT_EQ(WiringOf(f.chain).back(), (TWiring{kMaster, 2, 1, -1}));
  f.chain.InsertEffect(kMask, 999);
  EXPECT_EQ(WiringOf(f.chain).back(), (TWiring{kMask, 3, 2, 3}));
  EXPECT_EQ(f.chain.Blocks.back().Height, 2);
  EXPECT_EQ(f.chain.Blocks.back().InputCount, 3);
}

TEST(LUTEffectChainEditing, UserDragsAreRefusedWhenTheyWouldLoopAndMoveBlocksOtherwise) {
  MessageCapture capture;
  TChainABFixture f;  // Input -> A(1) -> B(2) -> C(3)
  TLUTEffectChain& chain = f.chain;
  chain.InsertEffect(kContrast, 999);
  const std::vector<TWiring> straight = WiringOf(chain);

  chain.ChangeByUser(kWireInput1 + 1, 3);  // A's input-1 wire onto C, downstream of A
  EXPECT_EQ(WiringOf(chain), straight);

  chain.ChangeByUser(3, 0);  // a drop on block 0 is not a move
  EXPECT_EQ(WiringOf(chain), straight);
  chain.MoveBlock(3, 0, 0);  // C moved onto the input block: right after the input
  EXPECT_EQ(WiringOf(chain), (std::vector<TWiring>{
                                 {0, -1, -1, -1}, {kContrast, 3, -1, -1}, {kContrast, 1, -1, -1}, {kContrast, 0, -1, -1}}));
  EXPECT_EQ(chain.OutputBlock, 2);

  chain.InsertEffect(kMask, 999);  // 4
  const std::vector<TWiring> withMask = WiringOf(chain);
  chain.ChangeByUser(4, kWireInput1 + 2);  // a three-input block dropped on a wire
  EXPECT_EQ(WiringOf(chain), withMask);

  chain.ChangeByUser(1, 77);
  EXPECT_EQ(capture.Texts(), Texts{"Error in TLUTEffectChain.ChangeByUser - DestBlockID=77"});
}

TEST(LUTEffectChainEditing, InputTwoWireThatWouldCloseALoopIsUndone) {
  MessageCapture capture;
  TLUTEffectChain chain(nullptr);
  chain.InsertEffect(0, 0);
  chain.InsertEffect(kContrast, 999);  // 1
  chain.InsertEffect(kMaster, 999);    // 2: inputs 1 and 0
  chain.InsertEffect(kContrast, 999);  // 3 reads the master
  ASSERT_EQ(WiringOf(chain)[2], (TWiring{kMaster, 1, 0, -1}));
  chain.ChangeByUser(kWireInput2 + 2, 1);  // an allowed rewire: input 2 from block 1 ...
  EXPECT_EQ(chain.Blocks[2].Input2, 0);    // ... equals input 1, so it moves to the block before
  chain.ChangeByUser(kWireInput2 + 2, 3);  // block 3 is downstream of the master: undone
  EXPECT_EQ(WiringOf(chain)[2], (TWiring{kMaster, 1, 0, -1}));
  chain.ChangeByUser(kWireInput1 + 9, 1);
  EXPECT_EQ(capture.Texts(), Texts{"Error in TLUTEffectChain.ChangeByUser - BlockID=9"});
  T3DLut result;
  chain.SetLUTSize(3);
  chain.Process(&result, {});
  EXPECT_EQ(chain.ProcessedCount, 3);
}

TEST(LUTEffectChainEditing, HitTestsOverPlacedBlocks) {
  TChainABFixture f;
  TLUTEffectChain& chain = f.chain;
  for (int i = 0; i < 3; ++i) {
    chain.Blocks[static_cast<size_t>(i)].Column = i + 1;
    chain.Blocks[static_cast<size_t>(i)].Row = 1;
    chain.Blocks[static_cast<size_t>(i)].Placed = true;
  }
  // Block 1 at column 2, row 1: rectangle (107, 17)-(143, 47), centre (125, 32).
  const TDiagramRect r = chain.BlockRect(chain.Blocks[1]);
  EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int>{107, 17, 143, 47}));
  EXPECT_EQ(chain.BlockAtPoint(107, 17), 1);
  EXPECT_EQ(chain.BlockAtPoint(143, 47), 1);
  EXPECT_EQ(chain.BlockAtPoint(100, 30), kWireInput1 + 1);  // between block 0 and block 1
  EXPECT_EQ(chain.BlockAtPoint(100, 60), -1);
  EXPECT_EQ(chain.NearestBlock(147, 32, false), 1);  // 22 from block 1, 23 from block 2
  EXPECT_EQ(chain.NearestBlock(148, 32, false), 2);
  EXPECT_EQ(chain.VisibleBlockCount(), 3);
}

}  // namespace
}  // namespace chromlet
