// The effect chain: the processing steps of a preset as a graph of blocks. Every block owns one
// step (step i of the section's list is block i), up to three input connections and a cached
// output LUT; evaluating the chain evaluates the output block, which evaluates its inputs and
// reuses every cached output still valid.
//
// Threads: Process runs on the LUT calculator thread while the main thread edits parameters and
// the graph; nothing is locked. Whoever deletes blocks or reads a chain must hold the calculator
// first. Engine only, no toolkit (the diagram is painted in grading/gui).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grading/LUTProcessing_Classes.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

// Wire codes of the hit tests and ChangeByUser: block i is i, its input-1 wire 100 + i, its
// input-2 wire 200 + i, its input-3 wire 300 + i.
inline constexpr int32_t kWireInput1 = 100;
inline constexpr int32_t kWireInput2 = 200;
inline constexpr int32_t kWireInput3 = 300;

// Diagram geometry in pixels.
inline constexpr int32_t kDiagramColumnPitch = 45;
inline constexpr int32_t kDiagramRowPitch = 30;
// The centre of diagram cell (column, row).
inline constexpr int32_t DiagramCellX(int32_t column) { return kDiagramColumnPitch * column + 35; }
inline constexpr int32_t DiagramCellY(int32_t row) { return kDiagramRowPitch * row + 2; }

struct TDiagramRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TLUTEffectBlock {
  uint8_t BlockType = 0;
  int32_t InputCount = 1;
  int32_t Input1 = -1;
  int32_t Input2 = -1;
  int32_t Input3 = -1;
  int32_t Column = 0;
  int32_t Row = 0;
  // Owned by the block; empty in a copy made by CopyStructureFrom.
  std::shared_ptr<T3DLut> WorkLut;
  std::shared_ptr<T3DLut> OutputLut;
  std::string Caption;  // at most 15 bytes
  bool HideWhenInactive = false;
  bool AlwaysHidden = false;
  bool Hidden = false;
  bool Visiting = false;
  bool Valid = false;
  bool Changed = false;
  int32_t Height = 1;
  bool Placed = false;
};

using TLUTEffectBlocksArray = std::vector<TLUTEffectBlock>;

// "Chai" block, little-endian int32: "Chai", version 1, block count n (0..100), n records of
// type, Input1, Input2, Input3, then OutputBlock, then the steps' "^Sec" block in block order.
// Every index is -1..n - 1.
class TLUTEffectChain : public TSectionPreset {
 public:
  static constexpr int32_t kMaxBlocks = 100;

  explicit TLUTEffectChain(TParameterList* list);
  ~TLUTEffectChain() override;

  TLUTEffectBlocksArray Blocks;
  int32_t OutputBlock = -1;
  int32_t ForcedBlock = -1;
  int32_t ProcessedCount = 0;
  TParameterEvent OnStructureChange;
  TParameterEvent OnEffectEnabled;
  int32_t ActiveBlock = -1;
  int32_t DragX = -1;
  int32_t DragY = -1;
  int32_t DraggedBlock = -1;
  int32_t UpdateLock = 0;
  int32_t Loading = 0;
  // What a two-input block without a wired second input combines with (none: the identity);
  // the preset calculator lends its mask key for one evaluation under log input, as the fixed
  // order gives the master step.
  T3DLut* CombineKey = nullptr;
  // What the image input stands for on a mask block's input 2 (what it blends against) and
  // input 3 (the colours it measures); none: the input block's identity. The calculator lends
  // them for one evaluation of a version-1 chain, as its fixed order gives them to the mask.
  T3DLut* MaskOriginal = nullptr;
  T3DLut* MaskKey = nullptr;

  int32_t BlockCount() const { return static_cast<int32_t>(Blocks.size()); }

  // Graph and evaluation.
  TLUTProcessingUnit* InsertEffect(int32_t type, int32_t position);
  void Process(T3DLut* result, const TColorModelPreferences& preferences);
  bool ProcessBlock(int32_t i, const TColorModelPreferences& preferences);
  void ResetCache(const TLUTProcessingUnit* step);
  void InvalidateBlock(int32_t i);
  void InvalidateActiveBlock();
  void ResetGridModelBlocks();
  void EffectUnitChange(TControlledParameter* step);
  void SetLUTSize(int32_t n);

  TLUTProcessingUnit* GetEffect(int32_t i) const;
  int32_t IndexOfEffect(const TControlledParameter* step) const;
  TLUTEffectBlock* GetBlockOf(const TControlledParameter* step);
  TLUTProcessingUnit* GetActiveEffect() const;
  int32_t GetActiveEffectType() const;
  TLUTProcessingUnit* GetFirstEffectOfType(int32_t type, int32_t* index) const;
  TLUTProcessingUnit* GetEffectOfType(int32_t type) const;
  int32_t FindFirstBlockOfType(int32_t type) const;
  bool GetActiveChanged() const;
  void SetActiveBlockChanged(bool flag);
  void EnableActiveEffect();
  void DeleteAll();
  void CopyStructureFrom(const TLUTEffectChain& chain);

  int32_t SaveToStream(std::ostream& stream) override;
  bool LoadFromStream(std::istream& stream) override;
  std::string GetXML() const override;
  bool SetFromXML(std::string_view text) override;
  std::string ClassName() const override;

  // Editing.
  int32_t AddBlock(TLUTProcessingUnit* step, int32_t index);
  void DeleteEffect(int32_t i);
  void SetBlockToType(int32_t i, int32_t type);
  void ClearWiring();
  void Unlink(int32_t i);
  void InsertBlockBefore(TLUTProcessingUnit* step, TLUTProcessingUnit* before, bool toInput2);
  void InsertMask(TLUTProcessingUnit* mask, TLUTProcessingUnit* after, TLUTProcessingUnit* input2Step,
                  TLUTProcessingUnit* input3Step);
  int32_t FindConsumer(int32_t i) const;
  int32_t FindInput2Consumer(int32_t i) const;
  TLUTProcessingUnit* GetUnitBefore(const TLUTProcessingUnit* step) const;
  int32_t GetInput1Of(int32_t i) const;
  const TLUTEffectBlock* GetInput1Block(int32_t i) const;
  bool IsUpstream(int32_t a, int32_t b) const;
  void FixInputs(int32_t i);
  void LinkBlock(int32_t i, int32_t target, bool before);
  void InsertBlockToInput2(int32_t i, int32_t target);
  void MoveBlock(int32_t i, int32_t target, int32_t mode);
  void ChangeByUser(int32_t source, int32_t destination);

  // Hit tests over the last drawing.
  int32_t BlockAtPoint(int32_t x, int32_t y) const;
  int32_t NearestBlock(int32_t x, int32_t y, bool withInput2) const;
  TDiagramRect BlockRect(const TLUTEffectBlock& block) const;
  int32_t VisibleBlockCount() const;

 private:
  bool ValidIndex(int32_t i) const { return i >= 0 && i < BlockCount(); }
  void FireStructureChange();
};

}  // namespace chromlet
