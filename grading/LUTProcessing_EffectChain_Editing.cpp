// Effect chain: inserting, deleting, moving and rewiring blocks, and the diagram's hit tests.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/ShowMessageUniversal.h"
#include "grading/LUTProcessing_EffectChain.h"

namespace chromlet {

// Edits the effect chain as a list of blocks wired by index: each block names its sources in
// Input1 to Input3, -1 meaning none, and OutputBlock names the block whose result leaves the
// chain. Following Input1 back from OutputBlock gives the main path, which the searches and moves
// rely on. Because wires are plain indices, inserting or erasing a block must renumber the inputs
// and OutputBlock together. A user's drag enters through ChangeByUser, which either rewires one
// input or moves a block by unlinking, relinking and then repairing its side inputs. The hit tests
// return block indices or wire codes built from the same constants.
int32_t TLUTEffectChain::AddBlock(TLUTProcessingUnit* step, int32_t index) {
  const int32_t at = std::clamp(index, 0, ParameterCount());
  ParameterList->InsertParameter(at, step);
  TLUTEffectBlock block;
  block.WorkLut = std::make_shared<T3DLut>();
  block.OutputLut = std::make_shared<T3DLut>();
  block.BlockType = static_cast<uint8_t>(step->EffectType);
  block.Caption = step->ShortName.substr(0, 15);
  const bool appended = at >= BlockCount();
  Blocks.insert(Blocks.begin() + at, std::move(block));
  // While loading, the block goes in unwired and nothing is renumbered or announced.
  if (Loading > 0) return at;

  TLUTEffectBlock& added = Blocks[static_cast<size_t>(at)];
  if (!appended) {
    // The displaced block now sits at at + 1, and its old source becomes the new block's source.
    // Inserting at 2 in a straight chain 0 to 3 takes source 1, moves OutputBlock from 3 to 4, and
    // leaves the old block 2, now 3, reading the new one.
    added.Input1 = Blocks[static_cast<size_t>(at) + 1].Input1;
    if (OutputBlock >= at) ++OutputBlock;
  } else {
    added.Input1 = OutputBlock;
    OutputBlock = at;
  }
  added.Input2 = -1;
  added.Input3 = -1;
  // Wires still hold numbers from before the insertion, so those at or above the position move up
  // by one. This must come before the displaced block is pointed at the new one, or that fresh
  // wire would be shifted too.
  for (TLUTEffectBlock& b : Blocks)
    for (int32_t* input : {&b.Input1, &b.Input2, &b.Input3})
      if (*input >= at) ++*input;
  if (!appended) Blocks[static_cast<size_t>(at) + 1].Input1 = at;

  TLUTEffectBlock& b = Blocks[static_cast<size_t>(at)];
  if (b.BlockType == 17) {
    // The second input starts one stage further back than Input1. GetInput1Of gives -1 for block
    // 0, so a block fed directly by block 0 falls back to reading Input1 twice.
    b.Input2 = GetInput1Of(b.Input1);
    b.Input3 = b.Input1;
    if (b.Input2 == -1) b.Input2 = b.Input1;
  } else if (b.BlockType == 15) {
    b.Input2 = GetInput1Of(b.Input1);
    if (b.Input2 == -1) b.Input2 = b.Input1;
  }
  FixInputs(at);
  FireStructureChange();
  return at;
}

// Removes the parameter and the block at the same index, then bridges the gap: readers of the
// deleted block take over its Input1. An invalid index is only reported.
void TLUTEffectChain::DeleteEffect(int32_t i) {
  if (!ValidIndex(i)) {
    ShowMessageProc("TLUTEffectChain.DeleteEffect invalid index " + std::to_string(i));
    return;
  }
  // Copied now because the block may already be erased when the handler needs its name.
  const std::string caption = Blocks[static_cast<size_t>(i)].Caption;
  try {
    TControlledParameter* step = i < ParameterCount() ? GetParameter(i) : nullptr;
    delete step;  // unregisters itself
    const int32_t feed = Blocks[static_cast<size_t>(i)].Input1;
    Blocks.erase(Blocks.begin() + i);
    if (Loading > 0) return;
    // Redirects first and renumbers second, so the replacement source is renumbered as well.
    // Deleting block 2 fed by 1 turns 2 into 1 and 3 into 2, while 1 and -1 stay.
    const auto moved = [i, feed](int32_t v) {
      if (v == i) v = feed;
      return v > i ? v - 1 : v;
    };
    for (TLUTEffectBlock& b : Blocks) {
      b.Input1 = moved(b.Input1);
      b.Input2 = moved(b.Input2);
      b.Input3 = moved(b.Input3);
    }
    OutputBlock = moved(OutputBlock);
    ActiveBlock = moved(ActiveBlock);
    FireStructureChange();
  } catch (...) {
    ShowMessageProc("Exception in TLUTEffectChain.DeleteEffect, Name=" + caption);
  }
}

// Deletes blocks from position i onward until one of the wanted type arrives there. If none is
// left to arrive, or i was past the end, a new effect of that type is inserted instead.
void TLUTEffectChain::SetBlockToType(int32_t i, int32_t type) {
  try {
    if (i >= BlockCount()) {
      InsertEffect(type, 999);
      return;
    }
    while (ValidIndex(i) && Blocks[static_cast<size_t>(i)].BlockType != type) {
      const size_t before = Blocks.size();
      DeleteEffect(i);
      // DeleteEffect swallows its own exceptions, so an unchanged size is the only sign of
      // failure; without this test the loop could run forever.
      if (Blocks.size() == before) return;
    }
    if (!ValidIndex(i)) InsertEffect(type, 999);
  } catch (...) {
    ShowMessageProc("Exception in TLUTEffectChain.SetBlockToType, Index = " + std::to_string(i));
  }
}

void TLUTEffectChain::ClearWiring() {
  for (TLUTEffectBlock& b : Blocks) b.Input1 = b.Input2 = b.Input3 = -1;
}

// Takes block i out of the wiring but leaves it in the list, so no index changes. Its readers go
// over to its Input1; its own Input2 and Input3 are kept, and OutputBlock is left for the caller
// to adjust.
void TLUTEffectChain::Unlink(int32_t i) {
  if (!ValidIndex(i)) return;
  const int32_t feed = Blocks[static_cast<size_t>(i)].Input1;
  for (int32_t k = 0; k < BlockCount(); ++k) {
    if (k == i) continue;
    TLUTEffectBlock& b = Blocks[static_cast<size_t>(k)];
    for (int32_t* input : {&b.Input1, &b.Input2, &b.Input3})
      if (*input == i) *input = feed;
  }
  Blocks[static_cast<size_t>(i)].Input1 = -1;
}

void TLUTEffectChain::InsertBlockBefore(TLUTProcessingUnit* step, TLUTProcessingUnit* before, bool toInput2) {
  const int32_t b = IndexOfEffect(before);
  const int32_t s = IndexOfEffect(step);
  if (!ValidIndex(b) || !ValidIndex(s)) {
    ShowMessageProc("Error in TLUTEffectChain.InsertBlockBefore - block not found");
    return;
  }
  TLUTEffectBlock& added = Blocks[static_cast<size_t>(s)];
  // On the second input the step starts a branch from block 0; otherwise it slips between the
  // other block and its present source.
  added.Input1 = toInput2 ? 0 : Blocks[static_cast<size_t>(b)].Input1;
  added.Input2 = -1;
  added.Input3 = -1;
  if (toInput2)
    Blocks[static_cast<size_t>(b)].Input2 = s;
  else
    Blocks[static_cast<size_t>(b)].Input1 = s;
}

void TLUTEffectChain::InsertMask(TLUTProcessingUnit* mask, TLUTProcessingUnit* after, TLUTProcessingUnit* input2Step,
                                 TLUTProcessingUnit* input3Step) {
  const int32_t m = IndexOfEffect(mask);
  if (!ValidIndex(m)) return;
  const int32_t from = IndexOfEffect(after ? after : input2Step);
  // The consumer is looked up before any wire changes, since the search follows the wires about to
  // be edited.
  const int32_t c = FindConsumer(from);
  TLUTEffectBlock& block = Blocks[static_cast<size_t>(m)];
  if (ValidIndex(c)) {
    block.Input1 = after ? Blocks[static_cast<size_t>(c)].Input1 : -1;
    Blocks[static_cast<size_t>(c)].Input1 = m;
  }
  block.Input2 = IndexOfEffect(input2Step);
  block.Input3 = IndexOfEffect(input3Step);
}

// Walks the main path only, so a block reading i on a side branch is not found. The step limit
// ends the walk if the wires form a loop.
int32_t TLUTEffectChain::FindConsumer(int32_t i) const {
  int32_t k = OutputBlock;
  for (int step = 0; step < 1000 && ValidIndex(k); ++step) {
    if (Blocks[static_cast<size_t>(k)].Input1 == i) return k;
    k = Blocks[static_cast<size_t>(k)].Input1;
  }
  return -1;
}

// Searches the whole list, not just the main path; with several readers the lowest index wins.
int32_t TLUTEffectChain::FindInput2Consumer(int32_t i) const {
  for (int32_t k = 0; k < BlockCount(); ++k)
    if (Blocks[static_cast<size_t>(k)].Input2 == i) return k;
  return -1;
}

TLUTProcessingUnit* TLUTEffectChain::GetUnitBefore(const TLUTProcessingUnit* step) const {
  const int32_t i = IndexOfEffect(step);
  const int32_t feed = ValidIndex(i) ? Blocks[static_cast<size_t>(i)].Input1 : -1;
  if (!ValidIndex(feed)) {
    ShowMessageProc("Error in TLUTEffectChain.GetUnitBefore - Unit not connected");
    return nullptr;
  }
  return GetEffect(feed);
}

// Block 0 is treated as the start of the chain and has no source here, whatever its Input1 holds.
int32_t TLUTEffectChain::GetInput1Of(int32_t i) const {
  if (i < 1 || !ValidIndex(i)) return -1;
  return Blocks[static_cast<size_t>(i)].Input1;
}

// The result points into Blocks, so it must not be kept across an insertion or deletion.
const TLUTEffectBlock* TLUTEffectChain::GetInput1Block(int32_t i) const {
  if (!ValidIndex(i)) return nullptr;
  const int32_t feed = Blocks[static_cast<size_t>(i)].Input1;
  return ValidIndex(feed) ? &Blocks[static_cast<size_t>(feed)] : nullptr;
}

// Tells whether a lies on the Input1 path leading into b, with b itself counting. With 3 reading 2
// and 2 reading 1, IsUpstream(1, 3) holds and IsUpstream(3, 1) does not. Side inputs are not
// followed.
bool TLUTEffectChain::IsUpstream(int32_t a, int32_t b) const {
  int32_t k = b;
  for (int step = 0; step < 100 && ValidIndex(k); ++step) {
    if (k == a) return true;
    k = Blocks[static_cast<size_t>(k)].Input1;
  }
  return k == a && a >= 0;
}

void TLUTEffectChain::FixInputs(int32_t i) {
  if (!ValidIndex(i)) return;
  TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
  // A side input taken from the block itself, or from one whose Input1 path runs through it, would
  // close a loop, so it falls back to Input1.
  for (int32_t* input : {&b.Input2, &b.Input3})
    if (*input >= 0 && (*input == i || IsUpstream(i, *input))) *input = b.Input1;
  const auto fix = [&](int32_t& input) {
    if (input == -1 || input == i) input = b.Input1;
    // A side input equal to Input1 would compare a stage with itself, so it steps one stage back
    // where there is one. Block 4 reading 3, which reads 2, gets 2; if 3 has no source, 3 stays.
    if (input == b.Input1 && ValidIndex(input) && Blocks[static_cast<size_t>(input)].Input1 >= 0)
      input = Blocks[static_cast<size_t>(input)].Input1;
    if (input == -1) input = b.Input1;
  };
  if (b.InputCount >= 2) fix(b.Input2);
  if (b.InputCount >= 3) fix(b.Input3);
}

void TLUTEffectChain::LinkBlock(int32_t i, int32_t target, bool before) {
  if (!ValidIndex(i) || !ValidIndex(target)) return;
  int32_t source;
  if (before) {
    source = GetInput1Of(target);
    Blocks[static_cast<size_t>(i)].Input1 = source;
    Blocks[static_cast<size_t>(target)].Input1 = i;
  } else {
    source = target;
    const int32_t c = FindConsumer(target);
    const int32_t c2 = FindInput2Consumer(target);
    Blocks[static_cast<size_t>(i)].Input1 = target;
    // The reader on the main path has priority; only without one is a block reading the target as
    // its second input redirected.
    if (c >= 0)
      Blocks[static_cast<size_t>(c)].Input1 = i;
    else if (c2 >= 0)
      Blocks[static_cast<size_t>(c2)].Input2 = i;
  }
  if (source == OutputBlock) OutputBlock = i;
}

// The moved block takes the target's old second source as its Input1 and becomes the new second
// source. A target of 0 or less is ignored without a message.
void TLUTEffectChain::InsertBlockToInput2(int32_t i, int32_t target) {
  if (target >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.InsertBlockToInput2, InsertPos=" + std::to_string(target));
    return;
  }
  if (target > 0 && ValidIndex(i)) {
    Blocks[static_cast<size_t>(i)].Input1 = Blocks[static_cast<size_t>(target)].Input2;
    Blocks[static_cast<size_t>(target)].Input2 = i;
  }
}

// The direction of the drag decides the side. In 0, 1, 2, 3, dropping 1 on 3 gives 0, 2, 3, 1 with
// 1 as the output; dropping 3 on 1 gives 0, 3, 1, 2 with 2 as the output.
void TLUTEffectChain::MoveBlock(int32_t i, int32_t target, int32_t mode) {
  if (i < 0 || target < 0 || i == target || !ValidIndex(i) || !ValidIndex(target)) return;
  if (Blocks[static_cast<size_t>(i)].BlockType == 0) return;
  // Blocks of type 0 stay where they are; a drop on one counts as a drop on its reader along the
  // main path.
  if (Blocks[static_cast<size_t>(target)].BlockType == 0) target = FindConsumer(target);
  if (!ValidIndex(target) || target == i) return;
  Blocks[static_cast<size_t>(i)].Valid = false;
  Blocks[static_cast<size_t>(target)].Valid = false;
  // Must precede Unlink, which resets this block's Input1 to -1 and would lose the new output.
  if (OutputBlock == i) OutputBlock = Blocks[static_cast<size_t>(i)].Input1;
  if (IsUpstream(i, target)) {
    Unlink(i);
    if (mode == 2)
      InsertBlockToInput2(i, target);
    else
      LinkBlock(i, target, false);
  } else {
    Unlink(i);
    LinkBlock(i, target, true);
  }
  FixInputs(i);
}

void TLUTEffectChain::ChangeByUser(int32_t source, int32_t destination) {
  if (source < 0 || destination < 0 || source == destination) return;
  // The last two digits are the block and the hundreds are the mode: 205 means block 5 with mode
  // 2, the drop onto the second input.
  const int32_t target = destination % 100;
  if (!ValidIndex(target)) {
    ShowMessageProc("Error in TLUTEffectChain.ChangeByUser - DestBlockID=" + std::to_string(destination));
    return;
  }
  if (source >= kWireInput1) {
    const int32_t s = source % 100;
    if (!ValidIndex(s) || source >= kWireInput3 + 100) {
      ShowMessageProc("Error in TLUTEffectChain.ChangeByUser - BlockID=" + std::to_string(s));
      return;
    }
    TLUTEffectBlock& b = Blocks[static_cast<size_t>(s)];
    if (source < kWireInput2) {
      // Input 1 may not join two blocks already on one path: feeding s from a block downstream of
      // it would close a loop.
      if (s == target || IsUpstream(s, target) || IsUpstream(target, s)) return;
      b.Input1 = target;
    } else if (source < kWireInput3) {
      b.Input2 = target;
    } else {
      b.Input3 = target;
    }
    b.Valid = false;
    FixInputs(s);
    return;
  }
  // A source past the list is tested as block 0 only to keep the access in range; the valid target
  // shows the list is not empty, and ValidIndex below still stops the move.
  if (destination > 0 && (Blocks[static_cast<size_t>(source < BlockCount() ? source : 0)].InputCount < 2 ||
                          destination < 100)) {
    if (ValidIndex(source)) MoveBlock(source, target, destination / 100);
  }
}

TDiagramRect TLUTEffectChain::BlockRect(const TLUTEffectBlock& block) const {
  const int32_t left = kDiagramColumnPitch * block.Column + 17;
  const int32_t top = kDiagramRowPitch * block.Row - 13;
  return {left, top, kDiagramColumnPitch * block.Column + 53, top + kDiagramRowPitch * block.Height};
}

// Counts by AlwaysHidden alone, unlike the hit tests, which go by Placed and Hidden.
int32_t TLUTEffectChain::VisibleBlockCount() const {
  return static_cast<int32_t>(std::count_if(Blocks.begin(), Blocks.end(), [](const TLUTEffectBlock& b) {
    return !b.AlwaysHidden;
  }));
}

// Blocks are tested before wires, so a block wins where both match. A wire is reported as its
// input's constant plus the index of the reading block, the form ChangeByUser takes as a source.
int32_t TLUTEffectChain::BlockAtPoint(int32_t x, int32_t y) const {
  const auto shown = [](const TLUTEffectBlock& b) { return b.Placed && !b.Hidden; };
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    if (!shown(b)) continue;
    const TDiagramRect r = BlockRect(b);
    if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) return i;
  }
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    if (!shown(b)) continue;
    const TDiagramRect r = BlockRect(b);
    const int32_t middle = (r.Left + r.Right) / 2;
    const int32_t inputs[3] = {b.Input1, b.Input2, b.Input3};
    for (int k = 0; k < 3; ++k) {
      if (!ValidIndex(inputs[k])) continue;
      const TDiagramRect s = BlockRect(Blocks[static_cast<size_t>(inputs[k])]);
      // A wire can be hit only between its source's right edge and the middle of the reading
      // block; the height relative to the block's top then tells the three inputs apart.
      if (!(x > s.Right && x < middle)) continue;
      if (k == 0 && y > r.Top && y < r.Top + kDiagramRowPitch) return kWireInput1 + i;
      if (k == 1 && y > r.Top + kDiagramRowPitch) return kWireInput2 + i;
      if (k == 2 && y < r.Top) return kWireInput3 + i;
    }
  }
  return -1;
}

// Measures by horizontal plus vertical distance. The comparison is strict, so on a tie the lower
// index wins, and a block wins over its own second wire. Without a shown block the result is -1.
int32_t TLUTEffectChain::NearestBlock(int32_t x, int32_t y, bool withInput2) const {
  int32_t best = -1;
  int32_t bestDistance = std::numeric_limits<int32_t>::max();
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    if (!b.Placed || b.Hidden) continue;
    const int32_t cx = DiagramCellX(b.Column);
    const int32_t cy = DiagramCellY(b.Row);
    const int32_t d = std::abs(x - cx) + std::abs(y - cy);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
    if (withInput2 && b.InputCount > 1 && ValidIndex(b.Input2)) {
      // The input-2 wire meets the block one row below its centre.
      const int32_t d2 = std::abs(x - (cx - 18)) + std::abs(y - (cy + kDiagramRowPitch));
      if (d2 < bestDistance) {
        bestDistance = d2;
        best = kWireInput2 + i;
      }
    }
  }
  return best;
}

}  // namespace chromlet
