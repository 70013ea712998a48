// The version-1 row of the block diagram: which fixed steps show, where the external LUT and
// the mask sit, and how the mask is wired. No toolkit; the window draws the blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chromlet {

// The version-2 layout: the Basic panel under the pages row of the tools panel, the pages
// 15 px below the height kept above them, the A/B panel 10 px above its sheet's bottom.
inline constexpr int32_t kV2BasicPanelLeft = 5, kV2BasicPanelTop = 41, kV2PagesBelowTop = 15, kV2ABPanelMargin = 10;

struct TSignalRowState {
  int32_t MaskDestination = 0;  // 0..8; taken as 0 when the external LUT is "Masked alt."
  int32_t ExtLutPosition = 0;   // 0 Input, 1 After WB, 2 Middle, 3 Output, 4 Mask, 5 Masked alt.
  bool ExtLutOn = false;
  bool LogDecoder = false, LogEncoder = false;
  bool WhiteBalance = false;
  bool ChannelMixer = false, Volume = false, AB = false, CL = false, Curves = false, Curves2D = false;
  bool Mask = false, Master = false;
};

struct TRowBlock {
  std::string Caption;
  int32_t Column = 0, Row = 1;
  bool Active = false;
  bool Tall = false;
  int32_t Fill = 0x303030;   // $00BBGGRR
  int32_t Frame = 0x90A0C0;  // RGB(192,160,144)
  bool Wired = true;         // fed by the wire from the column before
};

struct TRowLayout {
  std::vector<TRowBlock> Blocks;
  int32_t MaskColumn = -1;
  bool MaskTall = false;
  int32_t MaskKeyColumn = -1;    // the block whose output keys the mask (-1: the input)
  int32_t MaskKeyRow = 1;
  int32_t MaskedFromColumn = -1;  // where the masked part starts (-1: the input)
};

TRowLayout LayOutVersion1Row(const TSignalRowState& state);

}  // namespace chromlet
