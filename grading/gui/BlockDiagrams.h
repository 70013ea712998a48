// Drawing primitives of the effect chain's block diagram on a toolkit canvas. Columns and rows
// are diagram cells (centre at x = 45 column + 35, y = 30 row + 2); a negative column or row is
// an absolute pixel position (its magnitude), which places a dragged block. Colours are $00BBGGRR.
#pragma once

#include <QPainter>
#include <cstdint>
#include <string>

namespace chromlet {

QColor DiagramColor(int32_t color);
int32_t DiagramCentreX(int32_t column);
int32_t DiagramCentreY(int32_t row);

// 36 x 28 pixels around the centre, the caption centred in font height 10.
void DrawBlockBox(QPainter& canvas, int32_t column, int32_t row, const std::string& caption, int32_t fill,
                  int32_t frame, int32_t text);
// 36 x 58 pixels, extending downward from the top of a normal box.
void DrawBlockBoxTall(QPainter& canvas, int32_t column, int32_t row, const std::string& caption, int32_t fill,
                      int32_t frame, int32_t text);
// The line 2 pixels above the top edge of a block whose step opens a tool page.
void DrawBlockMark(QPainter& canvas, int32_t column, int32_t row, int32_t colour);
// From the source's right edge to the target: with rowOffset d not 0 down (up) to
// y = 30 targetRow + 2 + 24 d, across to the target's centre and on to 15 pixels from its centre
// line; with d = 0 straight to the target row and across to just left of the target.
void DrawWire(QPainter& canvas, int32_t sourceColumn, int32_t sourceRow, int32_t colour, int32_t rowOffset,
              int32_t targetRow, int32_t targetColumn);

}  // namespace chromlet
