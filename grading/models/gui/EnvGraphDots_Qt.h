// Drawing of a curve and its points on a toolkit canvas (QPainter, usually over a QImage), for
// the curve editor. Integer coordinates, divisions truncating toward zero: an output v is drawn
// at row top + zeroOffset - v·scale div range, an input x at column left + x·width div 16384.
#pragma once

#include <QPainter>

#include "grading/models/EnvGraphDots.h"

namespace chromlet {

// width is the number of pixels for the input range 0..16384. Evaluates the curve (which may
// recalculate it). Nothing is drawn for a width or range that is not positive.
void DrawEnvelopeDots(TEnvelopeDots& curve, QPainter& canvas, int left, int top, int width, int scale,
                      int range, int zeroOffset, bool showSelection, bool inactive, bool bold);

// The curve's $00BBGGRR colour as a toolkit colour.
QColor EnvelopeColorToQColor(int32_t color);

}  // namespace chromlet
