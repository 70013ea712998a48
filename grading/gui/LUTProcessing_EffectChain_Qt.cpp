/*
 * Lays out and paints the chain in one recursive walk from the output block upstream.
 * DrawSignalPath first clears the placement left by an earlier drawing and refreshes the input
 * counts. TDiagramPainter then gives each block it reaches a cell before going on to its inputs.
 * Wires to inputs 1 and 2 come after the recursion, because their offsets depend on the rows the
 * feeding blocks landed in.
 */
#include "grading/gui/LUTProcessing_EffectChain_Qt.h"

#include <QPainter>
#include <algorithm>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "grading/gui/BlockDiagrams.h"

namespace chromlet {
namespace {

constexpr int32_t kBackground = 0x303030;
constexpr int32_t kBackgroundFrame = 0x505050;
constexpr int32_t kActiveFill = 0;
constexpr int32_t kTextActive = 0xFFFFFF;
constexpr int32_t kTextInactive = 0x767676;
constexpr int32_t kFrameGridModel = 0xC0A090;
constexpr int32_t kFramePlain = 0x90A0C0;
constexpr int32_t kHighlight = 0xFFFFFF;
constexpr int32_t kWire = 0x808080;
// Ends ChainLength's walk when the input-1 links form a loop, including a block that feeds itself.
constexpr int kMaxWalk = 100;

class TDiagramPainter {
 public:
  TDiagramPainter(TLUTEffectChain& chain, QPainter& canvas, int32_t highlight)
      : chain_(chain), canvas_(canvas), highlight_(highlight) {}

  void DrawBlock(int32_t i, int32_t c, int32_t r) {
    // Exceptions are caught per block, so a failure in one input is reported and the calling block
    // still goes on to its other inputs and wires.
    try {
      TLUTEffectBlock& b = Block(i);
      // A block reached by several paths keeps its first cell. Since Placed is set before the
      // recursion, this also ends loops.
      if (b.Placed) return;
      b.Column = c;
      b.Row = r;
      b.Placed = true;
      TLUTProcessingUnit* step = chain_.GetEffect(i);
      // A block without a step counts as active, so HideWhenInactive cannot hide it.
      const bool active = step ? step->IsActive() : true;
      b.Hidden = (!active && b.HideWhenInactive) || b.AlwaysHidden;
      const bool visible = !b.Hidden;
      const int32_t frame = i == highlight_ ? kHighlight
                            : (step && step->ColorModel == lcsCustom) ? kFrameGridModel
                                                                     : kFramePlain;
      if (visible) {
        // A dragged block is painted at its negated drag coordinates, but Column and Row keep the
        // grid cell, so its wires stay attached there.
        const bool dragged = i == chain_.DraggedBlock && chain_.DragX >= 0 && chain_.DragY >= 0;
        const int32_t col = dragged ? -chain_.DragX : c;
        const int32_t row = dragged ? -chain_.DragY : r;
        const int32_t fill = i == chain_.ActiveBlock ? kActiveFill : kBackground;
        const int32_t text = active ? kTextActive : kTextInactive;
        if (b.Height != 1)
          DrawBlockBoxTall(canvas_, col, row, b.Caption, fill, frame, text);
        else
          DrawBlockBox(canvas_, col, row, b.Caption, fill, frame, text);
        if (b.BlockType < kEffectTypeCount && EffectHasPage[b.BlockType]) DrawBlockMark(canvas_, col, row, frame);
      }
      const int32_t input1 = b.Input1, input2 = b.Input2, input3 = b.Input3;
      const int32_t inputCount = b.InputCount, height = b.Height;
      // A hidden block takes up no column: its inputs inherit its own.
      int32_t column1 = c, column2 = c;
      if (visible) {
        // Shifts input 1 left to make room for a longer lower chain. With 3 blocks behind input 2
        // and 1 behind input 1 the shift is 3 - 1 + 1 = 3; it is at least 1.
        column1 = c - std::max(1, ChainLength(input2) - ChainLength(input1) + 1);
        column2 = c - 1;
      }
      if (input1 >= chain_.BlockCount()) {
        ShowMessageProc("Error in DrawBlock(" + std::to_string(i) + ") - Input = " + std::to_string(input1));
      } else if (input1 >= 0 && input1 != i) {
        DrawBlock(input1, column1, r);
        if (visible) Wire(input1, i, 100, std::max(0, LowestRow(input1, false) - r), r, c);
      }
      if (input2 > 0 && input2 != i && input2 < chain_.BlockCount()) DrawBlock(input2, column2, r + 1);
      if (visible && input3 >= 0 && input3 != i && inputCount > 2 && input3 < chain_.BlockCount())
        Wire(input3, i, 300, -1, r, c);
      // A two-row block in row 1 whose input 2 reaches down to row 2 gets max(1, 1) + 1 = 2. Wire
      // then moves one row from the offset to the starting row, passing 1 and 2.
      if (visible && input2 >= 0 && input2 < chain_.BlockCount() && inputCount > 1)
        Wire(input2, i, 200, std::max(1, LowestRow(input2, true) - r) + (height != 1 ? 1 : 0), r, c);
    } catch (...) {
      ShowMessageProc("Exception in DrawBlock(" + std::to_string(i) + ")");
    }
  }

 private:
  TLUTEffectBlock& Block(int32_t i) { return chain_.Blocks[static_cast<size_t>(i)]; }
  bool Valid(int32_t i) const { return i >= 0 && i < chain_.BlockCount(); }

  int32_t ChainLength(int32_t i) const {
    int32_t n = 0;
    for (int32_t k = i; Valid(k) && n < kMaxWalk; k = chain_.Blocks[static_cast<size_t>(k)].Input1) ++n;
    return n;
  }

  // The lowest row of the placed blocks feeding i (i included). The input-1 wire leaves by the
  // rows the blocks were placed in: counting a tall block's second row would send it under the
  // next block, where it reads as input 2 and the hit test does not find it.
  int32_t LowestRow(int32_t i, bool withHeights) const {
    int32_t lowest = Valid(i) ? chain_.Blocks[static_cast<size_t>(i)].Row : 0;
    std::vector<int32_t> todo{i};
    std::vector<bool> seen(static_cast<size_t>(chain_.BlockCount()), false);
    while (!todo.empty()) {
      const int32_t k = todo.back();
      todo.pop_back();
      // Shared inputs and loops are visited once. Blocks not yet placed are walked through, but
      // their stale rows do not count.
      if (!Valid(k) || seen[static_cast<size_t>(k)]) continue;
      seen[static_cast<size_t>(k)] = true;
      const TLUTEffectBlock& b = chain_.Blocks[static_cast<size_t>(k)];
      if (b.Placed) lowest = std::max(lowest, b.Row + (withHeights ? b.Height - 1 : 0));
      todo.push_back(b.Input1);
      todo.push_back(b.Input2);
    }
    return lowest;
  }

  void Wire(int32_t source, int32_t target, int32_t code, int32_t rowOffset, int32_t row, int32_t column) {
    const TLUTEffectBlock& s = Block(source);
    int32_t colour = code + target == highlight_ ? kHighlight : kWire;
    // Halves each channel; the mask drops bits shifted in from the channel above. Adding 127 lifts
    // only the low byte, to 254 at most, so nothing carries: 0x808080 becomes 0x4040BF.
    if (column < s.Column) colour = ((colour >> 1) & 0x7F7F7F) + 127;  // a wire running backwards
    // A wire from below ends under a tall block's second row, not inside the block.
    const int32_t extra = rowOffset > 1 ? Block(target).Height - 1 : 0;
    DrawWire(canvas_, s.Column, s.Row, colour, rowOffset - extra, row + extra, column);
  }

  TLUTEffectChain& chain_;
  QPainter& canvas_;
  const int32_t highlight_;
};

}  // namespace

void DrawSignalPath(TLUTEffectChain& chain, QImage& bitmap, int32_t highlight) {
  for (int32_t i = 0; i < chain.BlockCount(); ++i) {
    TLUTEffectBlock& b = chain.Blocks[static_cast<size_t>(i)];
    b.Placed = false;
    // The master step combines two inputs but keeps the base's count of 1: its block keeps 2.
    if (TLUTProcessingUnit* step = chain.GetEffect(i))
      b.InputCount = b.BlockType == 15 ? std::max(2, step->GetInputCount()) : step->GetInputCount();
  }
  QPainter canvas(&bitmap);
  canvas.setPen(DiagramColor(kBackgroundFrame));
  canvas.setBrush(DiagramColor(kBackground));
  // The outline extends one pixel past the rectangle's width and height, so without the adjustment
  // its right and bottom edges would fall outside the bitmap.
  canvas.drawRect(bitmap.rect().adjusted(0, 0, -1, -1));
  if (chain.OutputBlock < 0 || chain.OutputBlock >= chain.BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.DrawSignalPath, OutputBlock=" + std::to_string(chain.OutputBlock));
    return;
  }
  // The walk starts at the right and works leftwards, each visible block putting its inputs at
  // least one column before itself.
  TDiagramPainter(chain, canvas, highlight).DrawBlock(chain.OutputBlock, chain.VisibleBlockCount(), 1);
}

}  // namespace chromlet
