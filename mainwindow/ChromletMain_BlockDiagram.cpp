/*
 * Lays out the version-1 row from left to right, giving each block the next free column. The
 * mask's column is reserved on the way, where its destination puts it. Its wiring is settled at
 * the end, because it refers to columns handed out before.
 */
#include "mainwindow/ChromletMain_BlockDiagram.h"

namespace chromlet {

namespace {
constexpr int32_t kGreyFrame = 0x90A0C0;  // RGB(192,160,144) as $00BBGGRR
constexpr int32_t kBlueFrame = 0xC0A090;  // RGB(144,160,192)
constexpr int32_t kFill = 0x303030;
}  // namespace

TRowLayout LayOutVersion1Row(const TSignalRowState& s) {
  TRowLayout out;
  const bool maskedAlt = s.ExtLutOn && s.ExtLutPosition == 5;
  const int32_t D = maskedAlt || s.ExtLutPosition == 5 ? 0 : s.MaskDestination;
  int32_t column = 0;
  auto add = [&](const std::string& caption, bool active, int32_t frame = kGreyFrame, int32_t fill = kFill) {
    out.Blocks.push_back({caption, column, 1, active, false, fill, frame, true});
    return column++;
  };
  // Only reserves the column; the block itself is added last, when its height is known.
  auto maskHere = [&] { out.MaskColumn = column++; };
  int32_t inputExt = -1, logDec = -1, cl = -1;
  if (D == 7) maskHere();
  if (s.ExtLutOn && s.ExtLutPosition == 0) inputExt = add("ExtLUT", true);
  if (s.LogDecoder) logDec = add("LogDec", true);
  add("WB", s.WhiteBalance);
  if (s.ExtLutOn && s.ExtLutPosition == 1) add("ExtLUT", true);
  add("CM", s.ChannelMixer);
  if (D == 1) maskHere();
  if (s.LogEncoder) add("LogEnc", true);
  add("Volume", s.Volume);
  if (D == 2) maskHere();
  if (s.ExtLutOn && s.ExtLutPosition == 2) add("ExtLUT", true, kGreyFrame, 0x000000);
  add("A/B", s.AB, kBlueFrame);
  cl = add("C/L", s.CL, kBlueFrame);
  if (D == 3) maskHere();
  add("Curves", s.Curves);
  if (D == 4 || D == 5) maskHere();
  add("2DCur", s.Curves2D);
  if (D == 6) maskHere();
  if (s.ExtLutOn && s.ExtLutPosition == 3) add("ExtLUT", true);
  if (D == 0) maskHere();
  if (s.ExtLutOn && s.ExtLutPosition == 4) {
    out.Blocks.push_back({"Ext\nMask", column, 1, true, true, kFill, kGreyFrame, true});
    ++column;
  }
  if (D == 8) maskHere();
  add("Master", s.Master);
  // Lies in row 2 and takes no column, so the main row does not shift.
  if (maskedAlt) out.Blocks.push_back({"ExtLUT", 0, 2, true, false, kFill, kGreyFrame, false});
  out.MaskTall = D <= 6;
  // What keys the mask and where the masked part starts.
  if (D == 6 && inputExt >= 0) {
    // The first matching case wins: with an input LUT in column 0 and destination 6, the mask is
    // keyed from 0 even when a decoder follows in column 1.
    out.MaskKeyColumn = inputExt;
    out.MaskedFromColumn = inputExt;
  } else if (maskedAlt) {
    out.MaskKeyColumn = 0;
    out.MaskKeyRow = 2;
  } else if (D == 5) {
    out.MaskKeyColumn = cl;
  } else if (logDec >= 0) {
    out.MaskKeyColumn = logDec;
  }
  // Keeps a start set above; without a decoder it stays -1, the input.
  if (out.MaskedFromColumn < 0 && logDec >= 0) out.MaskedFromColumn = logDec;
  out.Blocks.push_back({"Mask", out.MaskColumn, 1, s.Mask, out.MaskTall, kFill, kGreyFrame, true});
  return out;
}

}  // namespace chromlet
