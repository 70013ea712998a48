/*
 * Paints the boxes, marks and wires of a block diagram with QPainter. Boxes and marks turn a
 * column and row into a centre pixel through DiagramCentreX and DiagramCentreY, while wires take
 * cell numbers at both ends. The pixel offsets in DrawBlockMark and DrawWire follow from the 36 x
 * 28 box, so a new box size means changing them too.
 */
#include "grading/gui/BlockDiagrams.h"

#include <QFont>
#include <QFontMetrics>

#include "grading/LUTProcessing_EffectChain.h"
#include "grading/models/gui/EnvGraphDots_Qt.h"

namespace chromlet {

QColor DiagramColor(int32_t color) { return EnvelopeColorToQColor(color); }

// Zero counts as a cell, so column 0 is centred at x = 35 and pixel 0 has no absolute form.
int32_t DiagramCentreX(int32_t column) { return column < 0 ? -column : DiagramCellX(column); }
int32_t DiagramCentreY(int32_t row) { return row < 0 ? -row : DiagramCellY(row); }

namespace {

// Font height 10 is the height of the text line (the toolkit's pixel size is the smaller em
// height); a caption wider than the box inside its frame is set smaller, so it never covers the
// frame or the wires beside the box.
QFont CaptionFont(QFont font, const QString& caption) {
  // The inner width is the 36-pixel box less one frame pixel on each side. Neither loop shrinks
  // the font below 6 pixels.
  constexpr int kLineHeight = 10, kInnerWidth = 34, kSmallest = 6;
  int size = kLineHeight;
  font.setPixelSize(size);
  while (size > kSmallest && QFontMetrics(font).height() > kLineHeight) font.setPixelSize(--size);
  while (size > kSmallest && QFontMetrics(font).horizontalAdvance(caption) > kInnerWidth) font.setPixelSize(--size);
  return font;
}

void DrawBox(QPainter& canvas, int32_t column, int32_t row, const std::string& caption, int32_t fill,
             int32_t frame, int32_t text, int32_t height) {
  const int32_t cx = DiagramCentreX(column);
  const int32_t cy = DiagramCentreY(row);
  const QRect box(cx - 18, cy - 14, 36, height);
  canvas.setPen(DiagramColor(frame));
  canvas.setBrush(DiagramColor(fill));
  // Qt's outline with a one-pixel pen covers one pixel more than the rectangle's width and height,
  // so both are reduced to fill exactly 36 x height.
  canvas.drawRect(box.adjusted(0, 0, -1, -1));
  const QString label = QString::fromStdString(caption);
  canvas.setFont(CaptionFont(canvas.font(), label));
  canvas.setPen(DiagramColor(text));
  // The text area stays 28 high even in a tall box, which keeps its caption level with those of
  // normal boxes in the row.
  canvas.drawText(QRect(cx - 18, cy - 14, 36, 28), Qt::AlignCenter, label);
}

}  // namespace

void DrawBlockBox(QPainter& canvas, int32_t column, int32_t row, const std::string& caption, int32_t fill,
                  int32_t frame, int32_t text) {
  DrawBox(canvas, column, row, caption, fill, frame, text, 28);
}

void DrawBlockBoxTall(QPainter& canvas, int32_t column, int32_t row, const std::string& caption, int32_t fill,
                      int32_t frame, int32_t text) {
  DrawBox(canvas, column, row, caption, fill, frame, text, 58);
}

void DrawBlockMark(QPainter& canvas, int32_t column, int32_t row, int32_t colour) {
  const int32_t cx = DiagramCentreX(column);
  const int32_t top = DiagramCentreY(row) - 14 - 2;
  canvas.setPen(DiagramColor(colour));
  canvas.drawLine(cx - 17, top, cx + 16, top);
}

void DrawWire(QPainter& canvas, int32_t sourceColumn, int32_t sourceRow, int32_t colour, int32_t rowOffset,
              int32_t targetRow, int32_t targetColumn) {
  canvas.setPen(DiagramColor(colour));
  // The box ends at centre + 17, so the wire starts just outside it. Between columns 0 and 1 it
  // leaves at x = 53, turns at 57 and ends at 61, one pixel before the target box.
  const int32_t x0 = DiagramCellX(sourceColumn) + 18;
  const int32_t y0 = DiagramCellY(sourceRow);
  const int32_t x1 = x0 + 4;
  canvas.drawLine(x0, y0, x1, y0);
  if (rowOffset != 0) {
    // The wire passes the target's row and comes back to it: for row 1 and offset 1 it runs across
    // at y = 56, then up to 47.
    const int32_t y1 = DiagramCellY(targetRow) + 24 * rowOffset;
    const int32_t tx = DiagramCellX(targetColumn);
    const int32_t ty = DiagramCellY(targetRow) + (rowOffset > 0 ? 15 : -15);
    canvas.drawLine(x1, y0, x1, y1);
    canvas.drawLine(x1, y1, tx, y1);
    canvas.drawLine(tx, y1, tx, ty);
    const int32_t back = rowOffset > 0 ? 3 : -3;  // arrow head pointing toward the block
    canvas.drawLine(tx, ty, tx - 3, ty + back);
    canvas.drawLine(tx, ty, tx + 3, ty + back);
  } else {
    const int32_t y1 = DiagramCellY(targetRow);
    const int32_t tx = DiagramCellX(targetColumn) - 19;
    canvas.drawLine(x1, y0, x1, y1);
    canvas.drawLine(x1, y1, tx, y1);
    canvas.drawLine(tx, y1, tx - 3, y1 - 3);
    canvas.drawLine(tx, y1, tx - 3, y1 + 3);
  }
}

}  // namespace chromlet
