// Effect chain: blocks, evaluation, the "Chai" block and the tag text.
#include "grading/LUTProcessing_EffectChain.h"

#include <array>
#include <charconv>
#include <cstring>
#include <istream>
#include <ostream>

#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "lut/LUTProcessing.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {
namespace {

using lutdetail::ReadLE32;
using lutdetail::WriteLE32;

constexpr char kChainMagic[4] = {'C', 'h', 'a', 'i'};
constexpr int32_t kChainVersion = 1;
constexpr const char* kChainInvalid = "Failed to read EffectChain from stream, data invalid";

// One block as both readers take it from outside: checked whole before the graph changes.
struct TBlockRecord {
  int32_t Type = 0, Input1 = -1, Input2 = -1, Input3 = -1;
  // Indices of a chain of n blocks are -1..n - 1.
  static bool InRange(int32_t v, int32_t n) { return v >= -1 && v < n; }
  // Checks ranges only: a block may name itself or a later block as input, and loops are left for
  // ProcessBlock to detect.
  bool Valid(int32_t n) const {
    return Type >= 0 && Type < kEffectTypeCount && InRange(Input1, n) && InRange(Input2, n) && InRange(Input3, n);
  }
};

std::string Quoted(int32_t v) { return "\"" + std::to_string(v) + "\""; }

// Gives -1 when the attribute is missing, has no leading number or overflows, because from_chars
// leaves v alone on failure. For an input that means not connected; as a type or block count it is
// refused by the checks in SetFromXML.
int32_t AttributeInt(std::string_view head, std::string_view key) {
  const std::string digits = GetAttributeNumber(head, std::string(" ") + std::string(key) + "=\"");
  int32_t v = -1;
  if (!digits.empty()) std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

}  // namespace

TLUTEffectChain::TLUTEffectChain(TParameterList* list) : TSectionPreset(nullptr, list, "LUTEffectChain", "") {}

// Both counters are raised and never lowered, so no structure event reaches a listener during
// destruction. A DeleteEffect that removes nothing ends the loop, which would otherwise spin
// forever.
TLUTEffectChain::~TLUTEffectChain() {
  ++UpdateLock;
  ++Loading;
  while (!Blocks.empty()) {
    const size_t before = Blocks.size();
    DeleteEffect(0);
    if (Blocks.size() == before) {
      ShowMessageProc("Exception in TLUTEffectChain.Destroy");
      break;
    }
  }
}

std::string TLUTEffectChain::ClassName() const { return "TLUTEffectChain"; }

// UpdateLock is a counter, so holds can nest: SetFromXML raises it and DeleteAll raises it again,
// and events resume only when both are released.
void TLUTEffectChain::FireStructureChange() {
  if (UpdateLock == 0 && OnStructureChange) OnStructureChange(this);
}

TLUTProcessingUnit* TLUTEffectChain::InsertEffect(int32_t type, int32_t position) {
  try {
    std::unique_ptr<TLUTProcessingUnit> created = CreateLUTEffect(type, this);
    if (!created) return nullptr;
    int32_t at = position;
    // A position of 0 or less puts the step right behind the first block of type 0: with that
    // block at index 0, at becomes 1. If there is none, -1 + 1 gives the front of the chain.
    if (at <= 0 && type != 0) at = FindFirstBlockOfType(0) + 1;
    if (at < 0) at = 0;
    TLUTProcessingUnit* step = created.release();
    // The block is reached through the returned index, not through at, which may lie past the end,
    // as with the 999 that SetFromXML passes.
    const int32_t index = AddBlock(step, at);
    TLUTEffectBlock& block = Blocks[static_cast<size_t>(index)];
    block.BlockType = static_cast<uint8_t>(type);
    if (type == 17) {
      block.Height = 2;
      block.InputCount = 3;
    } else if (type == 15) {
      block.InputCount = 2;
    }
    const TParameterEvent handler = [this](TControlledParameter* sender) { EffectUnitChange(sender); };
    step->OnParameterChange = handler;
    SetOnParameterChangeOfAll(step, handler);
    FireStructureChange();
    return step;
  } catch (...) {
    ShowMessageProc("Exception in TLUTEffectChain.InsertEffect, pos=" + std::to_string(position));
    return nullptr;
  }
}

void TLUTEffectChain::Process(T3DLut* result, const TColorModelPreferences& preferences) {
  ProcessedCount = 0;
  if (OutputBlock < 0) {
    ShowMessageThreadSafe("Error in TLUTEffectChain.Process, OutputBlockIndex=" + std::to_string(OutputBlock));
    return;
  }
  // A forced block is evaluated instead of the output block, but OutputBlock must still be set for
  // the run to get this far.
  const int32_t block = ForcedBlock >= 0 ? ForcedBlock : OutputBlock;
  ProcessBlock(block, preferences);
  if (ValidIndex(block)) {
    T3DLut* out = Blocks[static_cast<size_t>(block)].OutputLut.get();
    // Converts the block's cached LUT itself, so the cache stays in this colour model until a
    // consumer converts it again.
    if (out && out->NumPoints > 0) ProcessColorModelConversion(out, out, lcsProfileRGB, &preferences);
    // Every mark is cleared, since one left by a run that ended early would look like a loop next
    // time.
    for (TLUTEffectBlock& b : Blocks) b.Visiting = false;
    if (out && result) result->CopyFrom(out);
  } else {
    for (TLUTEffectBlock& b : Blocks) b.Visiting = false;
  }
}

// Evaluates the graph depth first, inputs before the step. True means the output LUT was
// rewritten, which makes the consumer drop its own cache; false means the cached output stands, or
// that the block failed.
bool TLUTEffectChain::ProcessBlock(int32_t i, const TColorModelPreferences& preferences) {
  // Indices come from files: the upper bound is checked as well as the lower.
  if (!ValidIndex(i)) {
    ShowMessageThreadSafe("Error in TLUTEffectChain.ProcessBlock: Index=" + std::to_string(i));
    return false;
  }
  TLUTEffectBlock* block = &Blocks[static_cast<size_t>(i)];
  try {
    // Reaching a block that is still marked means the wires form a loop. If 2 feeds 3 and 3 feeds
    // 2, evaluating 2 visits 3, which comes back to 2; resetting its LUT here ends the recursion,
    // and the outer call clears the mark.
    if (block->Visiting) {
      ShowMessageThreadSafe("Error! Circular graph found in TLUTEffectChain.ProcessBlock, " + block->Caption);
      block->OutputLut->SetDefault();
      return true;
    }
    // Block 0 is the image input. It is reset to the identity on each visit because consumers
    // convert their inputs in place, and it returns false because that identity is no reason for
    // them to recompute.
    if (i == 0) {
      block->OutputLut->SetDefault();
      block->Valid = true;
      return false;
    }
    block->Visiting = true;
    std::array<T3DLut*, 3> in{nullptr, nullptr, nullptr};
    const std::array<int32_t, 3> inputs{block->Input1, block->Input2, block->Input3};
    for (size_t k = 0; k < 3; ++k) {
      if (inputs[k] < 0) continue;
      const bool recomputed = ProcessBlock(inputs[k], preferences);
      // Taken afresh after the recursive call, since a pointer into the vector does not survive a
      // reallocation.
      block = &Blocks[static_cast<size_t>(i)];
      // One recomputed input is enough to make this block stale, whatever the state of the others.
      if (recomputed) {
        block->Valid = false;
        if (k == 0) block->Changed = false;
      }
      if (ValidIndex(inputs[k])) in[k] = Blocks[static_cast<size_t>(inputs[k])].OutputLut.get();
    }
    // Only wires to block 0 are replaced; an input fed by another block keeps that block's LUT.
    // The swap does not touch Valid, so lending a different LUT does not by itself make the block
    // run again.
    if (block->BlockType == 17) {
      if (inputs[1] == 0 && MaskOriginal) in[1] = MaskOriginal;
      if (inputs[2] == 0 && MaskKey) in[2] = MaskKey;
    }
    // Tested only after the inputs were visited, because their results decide whether this cache
    // is still good.
    if (block->Valid) {
      block->Visiting = false;
      return false;
    }
    ++ProcessedCount;
    // Set before the step reads its parameters: if an edit clears the flag through
    // EffectUnitChange during the run, the block is computed again next time.
    block->Valid = true;
    TLUTProcessingUnit* step = GetEffect(i);
    T3DLut* out = block->OutputLut.get();
    // A step that would leave every node as it is passes its input on.
    const bool active = step && (in[0] ? step->IsActiveFor(*in[0]) : step->IsActive());
    // A forced block runs its step even at rest, where it would otherwise just pass its input on.
    if (step && (active || i == ForcedBlock)) {
      const uint8_t model = step->ColorModel;
      // The conversion rewrites the producers' cached LUTs, so another consumer of the same block
      // finds them in this model and converts them to its own.
      if (model != lcsNone) {
        if (in[0]) ProcessColorModelConversion(in[0], in[0], model, &preferences);
        if (in[1]) ProcessColorModelConversion(in[1], in[1], model, &preferences);
      }
      switch (step->Kind) {
        case 0: step->Process(in[0], out, preferences); break;
        case 1: step->Process1i(in[0], nullptr, out, preferences); break;
        case 2: step->Process2i(in[0], nullptr, nullptr, out, preferences); break;
        case 3: step->ProcessCombine(in[0], in[1] ? in[1] : CombineKey, out, preferences); break;
        case 4:
          // The work LUT is sized here, from the output, because SetLUTSize handles output LUTs
          // only.
          block->WorkLut->SetSizeIfChanged(out->NumLevelsRH);
          if (model != lcsNone && in[1]) ProcessColorModelConversion(in[1], in[1], model, &preferences);
          step->ProcessMask(in[0], in[1], in[2], block->WorkLut.get(), out, preferences);
          break;
        default: ShowMessageThreadSafe("TLUTEffectChain.ProcessBlock error - unknown block type");
      }
      block->Visiting = false;
      return true;
    }
    // Taken by a step at rest and by a block without a step. The copy counts as a rewrite, so
    // consumers are told to recompute.
    if (in[0]) {
      out->CopyFrom(in[0]);
      block->Visiting = false;
      return true;
    }
    ShowMessageThreadSafe("Error in TLUTEffectChain.ProcessBlock(" + std::to_string(i) +
                          ") - no input: " + std::to_string(block->Input1));
    block->Visiting = false;
    return false;
  } catch (...) {
    ShowMessageThreadSafe("Exception processing Block " + std::to_string(i));
    if (ValidIndex(i)) Blocks[static_cast<size_t>(i)].Visiting = false;
    return false;
  }
}

// Clears flags only and keeps the LUTs allocated. A null step invalidates every block, a step that
// is not in the chain none. Blocks downstream need no call, as ProcessBlock passes the change on
// to them.
void TLUTEffectChain::ResetCache(const TLUTProcessingUnit* step) {
  try {
    if (!step) {
      for (TLUTEffectBlock& b : Blocks) b.Valid = false;
      return;
    }
    if (TLUTEffectBlock* b = GetBlockOf(step)) b->Valid = false;
  } catch (...) {
    ShowMessageProc("Exception in TLUTEffectChain.ResetCache");
  }
}

void TLUTEffectChain::InvalidateBlock(int32_t i) {
  if (ValidIndex(i)) Blocks[static_cast<size_t>(i)].Valid = false;
}

void TLUTEffectChain::InvalidateActiveBlock() {
  try {
    InvalidateBlock(ActiveBlock);
  } catch (...) {
    ShowMessageProc("Exception in TLUTEffectChain.InvalidateActiveBlock");
  }
}

// Steps working in lcsCustom depend on the grid model's preferences. The block feeding input 1 is
// invalidated too, because its cached LUT was converted in place under the earlier preferences.
// Block 0 is skipped as a feed, since each visit resets it anyway.
void TLUTEffectChain::ResetGridModelBlocks() {
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTProcessingUnit* step = GetEffect(i);
    if (!step || step->ColorModel != lcsCustom) continue;
    Blocks[static_cast<size_t>(i)].Valid = false;
    const int32_t feed = Blocks[static_cast<size_t>(i)].Input1;
    if (feed > 0) InvalidateBlock(feed);
  }
}

// Finds the block by the step's index in the chain's list and drops only that cache; nothing is
// evaluated until the next Process.
void TLUTEffectChain::EffectUnitChange(TControlledParameter* step) {
  TLUTEffectBlock* b = GetBlockOf(step);
  if (!b) {
    ShowMessageProc("TLUTEffectChain.EffectUnitChange: Failed to find block");
    return;
  }
  b->Valid = false;
}

// Blocks already at n on all three axes keep their cached output; the others are resized and must
// be computed again.
void TLUTEffectChain::SetLUTSize(int32_t n) {
  for (TLUTEffectBlock& b : Blocks) {
    if (b.OutputLut->NumLevelsRH == n && b.OutputLut->NumLevelsGS == n && b.OutputLut->NumLevelsBL == n) continue;
    b.OutputLut->SetSizeIfChanged(n);
    b.OutputLut->Name = UTF8ToWide(b.Caption + " OutLUT");
    b.Valid = false;
  }
}

// Relies on step i of the parameter list belonging to block i, so edits must keep both in the same
// order. A parameter that is not a processing step gives null.
TLUTProcessingUnit* TLUTEffectChain::GetEffect(int32_t i) const {
  if (i < 0 || i >= ParameterCount()) return nullptr;
  return dynamic_cast<TLUTProcessingUnit*>(GetParameter(i));
}

int32_t TLUTEffectChain::IndexOfEffect(const TControlledParameter* step) const {
  return step && ParameterList ? ParameterList->IndexOf(step) : -1;
}

TLUTEffectBlock* TLUTEffectChain::GetBlockOf(const TControlledParameter* step) {
  const int32_t i = IndexOfEffect(step);
  return ValidIndex(i) ? &Blocks[static_cast<size_t>(i)] : nullptr;
}

TLUTProcessingUnit* TLUTEffectChain::GetActiveEffect() const {
  try {
    return GetEffect(ActiveBlock);
  } catch (...) {
    ShowMessageProc("Exception in TLUTEffectChain.GetActiveEffect");
    return nullptr;
  }
}

// 0 stands both for no active step and for an active step of type 0, so callers cannot tell the
// two apart.
int32_t TLUTEffectChain::GetActiveEffectType() const {
  const TLUTProcessingUnit* step = GetActiveEffect();
  return step ? step->EffectType : 0;
}

// When the type is absent, index receives -1 and the result is null.
TLUTProcessingUnit* TLUTEffectChain::GetFirstEffectOfType(int32_t type, int32_t* index) const {
  const int32_t i = FindFirstBlockOfType(type);
  if (index) *index = i;
  return GetEffect(i);
}

// The active step wins over the first one, so with two steps of one type the selected one is
// returned.
TLUTProcessingUnit* TLUTEffectChain::GetEffectOfType(int32_t type) const {
  TLUTProcessingUnit* active = GetActiveEffect();
  if (active && active->EffectType == type) return active;
  return GetFirstEffectOfType(type, nullptr);
}

int32_t TLUTEffectChain::FindFirstBlockOfType(int32_t type) const {
  for (int32_t i = 0; i < BlockCount(); ++i)
    if (Blocks[static_cast<size_t>(i)].BlockType == type) return i;
  return -1;
}

// With no active block the answer is true.
bool TLUTEffectChain::GetActiveChanged() const {
  return ValidIndex(ActiveBlock) ? Blocks[static_cast<size_t>(ActiveBlock)].Changed : true;
}

void TLUTEffectChain::SetActiveBlockChanged(bool flag) {
  if (ValidIndex(ActiveBlock)) Blocks[static_cast<size_t>(ActiveBlock)].Changed = flag;
}

void TLUTEffectChain::EnableActiveEffect() {
  if (TLUTProcessingUnit* step = GetActiveEffect()) step->SetEnabled(true);
  if (UpdateLock == 0 && OnEffectEnabled) OnEffectEnabled(this);
}

// Sends no structure event itself, even once the lock is released; a caller that needs one fires
// it afterwards, as SetFromXML does.
void TLUTEffectChain::DeleteAll() {
  ++UpdateLock;
  while (!Blocks.empty()) {
    const size_t before = Blocks.size();
    DeleteEffect(0);
    if (Blocks.size() == before) break;
  }
  --UpdateLock;
}

// Assigning the vector shares the LUT pointers, so they are dropped here to keep the two chains
// from writing to the same LUTs. Steps are not copied either: the result describes the layout and
// cannot be evaluated, as Process and SetLUTSize need the output LUTs.
void TLUTEffectChain::CopyStructureFrom(const TLUTEffectChain& chain) {
  Blocks = chain.Blocks;
  for (TLUTEffectBlock& b : Blocks) {
    b.WorkLut.reset();
    b.OutputLut.reset();
  }
  OutputBlock = chain.OutputBlock;
  DraggedBlock = chain.DraggedBlock;
}

// Returns the bytes written, or 0 when the stream cannot tell its position. Three blocks take 12
// bytes of header, 3 x 16 of records and 4 for the output index, 64 in all, before the section's
// own data.
int32_t TLUTEffectChain::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  stream.write(kChainMagic, 4);
  WriteLE32(stream, kChainVersion);
  WriteLE32(stream, BlockCount());
  for (const TLUTEffectBlock& b : Blocks) {
    WriteLE32(stream, b.BlockType);
    WriteLE32(stream, b.Input1);
    WriteLE32(stream, b.Input2);
    WriteLE32(stream, b.Input3);
  }
  WriteLE32(stream, OutputBlock);
  TSectionPreset::SaveToStream(stream);
  const std::streamoff end = stream.tellp();
  return start >= 0 && end >= start ? static_cast<int32_t>(end - start) : 0;
}

bool TLUTEffectChain::LoadFromStream(std::istream& stream) {
  const int32_t rememberedActive = ActiveBlock;
  char magic[4];
  if (!stream.read(magic, 4) || std::memcmp(magic, kChainMagic, 4) != 0) {
    ShowMessageProc("Failed to read EffectChain from stream, data corrupt");
    return false;
  }
  int32_t version = 0;
  if (!ReadLE32(stream, version) || version != kChainVersion) {
    ShowMessageProc("Failed to read EffectChain from stream, wrong version");
    return false;
  }
  int32_t n = -1;
  // A count of 0 is the empty chain our writer makes; it reads back as one.
  if (!ReadLE32(stream, n) || n < 0 || n > kMaxBlocks) {
    ShowMessageProc(kChainInvalid);
    return false;
  }
  // The whole table is read and checked before the graph changes, so a refused block leaves
  // the chain as it was.
  std::vector<TBlockRecord> records(static_cast<size_t>(n));
  for (TBlockRecord& r : records) {
    if (!ReadLE32(stream, r.Type) || !ReadLE32(stream, r.Input1) || !ReadLE32(stream, r.Input2) ||
        !ReadLE32(stream, r.Input3) || !r.Valid(n)) {
      ShowMessageProc(kChainInvalid);
      return false;
    }
  }
  int32_t output = -1;
  if (!ReadLE32(stream, output) || !TBlockRecord::InRange(output, n)) {
    ShowMessageProc(kChainInvalid);
    return false;
  }
  ++UpdateLock;
  ++Loading;
  // Surplus blocks go from the end, so the indices of those that stay do not move: for n = 3, a
  // chain of five loses block 4, then block 3.
  while (BlockCount() > n) {
    const size_t before = Blocks.size();
    DeleteEffect(BlockCount() - 1);
    if (Blocks.size() == before) break;
  }
  bool built = true;
  for (int32_t i = 0; i < n; ++i) {
    SetBlockToType(i, records[static_cast<size_t>(i)].Type);
    // A step that could not be created shows up as a missing block or one of another type;
    // building stops there and the load is refused below.
    if (!ValidIndex(i) || Blocks[static_cast<size_t>(i)].BlockType != records[static_cast<size_t>(i)].Type) {
      built = false;
      break;
    }
    TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    b.Input1 = records[static_cast<size_t>(i)].Input1;
    b.Input2 = records[static_cast<size_t>(i)].Input2;
    b.Input3 = records[static_cast<size_t>(i)].Input3;
    b.Valid = false;
  }
  OutputBlock = output;
  --Loading;
  --UpdateLock;
  if (!built || BlockCount() != n) {
    ShowMessageProc(kChainInvalid);
    return false;
  }
  // The steps must exist by now, because the section data holds their parameters in block order.
  const bool result = TSectionPreset::LoadFromStream(stream);
  // The selection is kept by index, so it may now fall on a step of another type.
  if (rememberedActive < BlockCount()) ActiveBlock = rememberedActive;
  FireStructureChange();
  return result;
}

// Wires go first as empty elements, such as <block1 type="3" input1="0" input2="-1"
// input3="-1"></block1>, followed by the steps' parameters.
std::string TLUTEffectChain::GetXML() const {
  std::string text = "<" + GetXMLTag() + " blockcount=" + Quoted(BlockCount()) +
                     " outputblock=" + Quoted(OutputBlock) + ">\n";
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    const std::string name = "block" + std::to_string(i);
    text += "<" + name + " type=" + Quoted(b.BlockType) + " input1=" + Quoted(b.Input1) +
            " input2=" + Quoted(b.Input2) + " input3=" + Quoted(b.Input3) + "></" + name + ">";
  }
  text += GetParametersXML();
  text += "</tab>\n";
  return text;
}

bool TLUTEffectChain::SetFromXML(std::string_view text) {
  // Empty text counts as success and leaves the chain as it is.
  if (text.empty()) return true;
  std::string remaining;
  int32_t count = 0;
  int32_t output = -1;
  {
    const std::string flat = RemoveChar(text, '\n');
    const std::string head = XMLGetHeader(flat, true);
    count = AttributeInt(head, "blockcount");
    output = AttributeInt(head, "outputblock");
    remaining = StripOuterTags(flat);
  }
  if (count < 0 || count > kMaxBlocks) {
    ShowMessageProc(kChainInvalid);
    return false;
  }
  // All records are read and checked before DeleteAll, so text refused up to that point leaves the
  // chain unchanged.
  std::vector<TBlockRecord> records;
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = "block" + std::to_string(i);
    // The trailing space keeps a search for block1 from matching block10.
    const std::string element = GetElement(remaining, name + " ", false);
    const std::string head = XMLGetHeader(element, true);
    const TBlockRecord r{AttributeInt(head, "type"), AttributeInt(head, "input1"), AttributeInt(head, "input2"),
                         AttributeInt(head, "input3")};
    if (element.empty() || !r.Valid(count)) {
      ShowMessageProc(kChainInvalid);
      return false;
    }
    records.push_back(r);
    // Each element is cut out once read, so that only the parameters remain for
    // SetParametersFromXML.
    const size_t at = remaining.find(element);
    if (at != std::string::npos) remaining.erase(at, element.size());
  }
  if (!TBlockRecord::InRange(output, count)) {
    ShowMessageProc(kChainInvalid);
    return false;
  }
  ++UpdateLock;
  DeleteAll();
  // Appended while Loading, so AddBlock does not rewire: its shift of every index at or after
  // the new block would move the inputs already read that point to later blocks.
  ++Loading;
  for (const TBlockRecord& r : records) {
    // A step that cannot be created is skipped here and shows up as a wrong block count below.
    if (!InsertEffect(r.Type, 999)) continue;
    TLUTEffectBlock& b = Blocks.back();
    b.Input1 = r.Input1;
    b.Input2 = r.Input2;
    b.Input3 = r.Input3;
  }
  OutputBlock = output;
  --Loading;
  --UpdateLock;
  FireStructureChange();
  if (BlockCount() != count) {
    ShowMessageProc(kChainInvalid);
    return false;
  }
  try {
    // Comes last because the parameters are set on the steps just inserted.
    return SetParametersFromXML(remaining);
  } catch (...) {
    ShowMessageProc("Exception in TSectionPreset.SetFromXML: " + remaining);
    return false;
  }
}

}  // namespace chromlet
