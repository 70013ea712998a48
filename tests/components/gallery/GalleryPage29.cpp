// Gallery page 29: the grid editor (A/B over a colour plane, rotated, circular, plain), the
// curve editor with four envelopes and a unipolar one with its fields open, and three colour
// wheels, in their states on the dark skin.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/RGBLabXYZ.h"
#include "components/gui/ColorWheelController.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/KivPanel.h"
#include "tests/components/gallery/Gallery.h"

namespace chromlet::gallery {

namespace {

// The font is sized in pixels, so the text does not grow with the screen's DPI setting. The box is
// a fixed 18 pixels high and w wide with no word wrap, so w must fit the text. The parent owns the
// label.
QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w, bool heading = false) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, 18);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(heading ? 13 : 11);
  f.setBold(heading);
  label->setFont(f);
  return label;
}

TKivPanel* Panel(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* panel = new TKivPanel(parent);
  panel->setObjectName(name);
  panel->setGeometry(x, y, w, h);
  return panel;
}

// Only leaves a dynamic property on the widget. It does not call setFocus, so several widgets of
// one page can carry the mark although Qt gives a window a single focus widget.
void MarkFocus(QWidget* w) { w->setProperty("galleryFocus", true); }

QRgb Rgb(float r, float g, float b) {
  auto byte = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255) & 0xFE; };
  return qRgb(byte(r), byte(g), byte(b));
}

// The chroma plane of the current grid model under the grid's value range, as the main window
// gives its grid pages: a 2-pixel grey border, the lowest bit of each channel cleared.
QImage ColourPlane(const TDisplacementGridBox& box, float lightness) {
  // reach starts at 1 and can only grow, so the scale used below is at least 1 whatever the model
  // returns for the primaries.
  float l = 0, x = 0, y = 0, reach = 1;
  static const float kPrimaries[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& rgb : kPrimaries) {
    RGBToModel(rgb[0], rgb[1], rgb[2], l, x, y);
    // Keeps the largest distance of a primary from the neutral point (0, 0). The three primaries
    // thus set how much chroma the edge of the value range stands for.
    reach = std::max(reach, std::hypot(x, y));
  }
  // A new QImage holds undefined pixels. No fill is needed here because the loops write each
  // pixel, either as border or as colour.
  QImage plane(box.size(), QImage::Format_RGB32);
  // The full width of the X range, used for both axes. The lower limit of 1 avoids a division by
  // zero when the range is empty.
  const float span = float(std::max(box.MaxX() - box.MinX(), 1));
  for (int j = 0; j < plane.height(); ++j)
    for (int i = 0; i < plane.width(); ++i) {
      if (i < 2 || j < 2 || i >= plane.width() - 2 || j >= plane.height() - 2) {
        plane.setPixel(i, j, qRgb(96, 96, 96));
        continue;
      }
      TGridPoint v;
      // Turns the pixel into grid values through the box itself. The box must therefore have its
      // final size, range and rotation before the plane is drawn, which is why callers set the
      // background late.
      box.Calibrate(i, j, v, false);
      float r = 0, g = 0, b = 0;
      // Half the span maps to reach. With a range of -1000..1000 the span is 2000, so X = 1000
      // gives 1000 / 2000 * 2 = 1 times reach, and X = 500 gives half of it.
      ModelToRGB(lightness, float(v.X) / span * 2 * reach, float(v.Y) / span * 2 * reach, r, g, b);
      plane.setPixel(i, j, Rgb(r, g, b));
    }
  return plane;
}

// A hue ring under a wheel's plot: hue by angle, chroma by radius, dark grey outside.
// Made at the screen's pixels, drawn at the wheel's size.
QImage HueWheel(const TColorWheelController& wheel) {
  const qreal ratio = wheel.devicePixelRatioF();
  QImage picture((QSizeF(wheel.size()) * ratio).toSize(), QImage::Format_RGB32);
  picture.fill(QColor(0x20, 0x20, 0x20));
  const int plotHeight = int(wheel.PlotHeight() * ratio);
  // Centre and radius are in screen pixels. The smaller half-size limits the radius, and the 2 *
  // ratio margin keeps the ring 2 widget pixels away from the edge at any screen ratio.
  const double cx = picture.width() / 2.0, cy = plotHeight / 2.0, radius = std::min(cx, cy) - 2 * ratio;
  // Affects only how large the picture is drawn. width() and setPixel still count screen pixels,
  // so the loops below need no scaling.
  picture.setDevicePixelRatio(ratio);
  for (int j = 0; j < plotHeight; ++j)
    for (int i = 0; i < picture.width(); ++i) {
      // The 0.5 samples at the pixel's centre. dy is flipped so that up is positive, and r is 1
      // exactly on the ring's edge. Rows below plotHeight are not visited and keep the grey fill.
      const double dx = i + 0.5 - cx, dy = cy - j - 0.5, r = std::hypot(dx, dy) / radius;
      if (r > 1) continue;
      // atan2 gets dx first, so hue 0 is at the top and grows clockwise. A point to the right
      // gives 90; one to the left gives -90, which + 360 and fmod turn into 270.
      const double hue = std::fmod(std::atan2(dx, dy) / (2 * std::numbers::pi) * 360 + 360, 360);
      picture.setPixel(i, j, QColor::fromHsvF(float(hue / 360), float(std::min(r, 1.0) * 0.75), 0.42f).rgb());
    }
  return picture;
}

// A dim luminance histogram, the kind of picture the curve pages put behind a curve.
QImage Histogram(QSize size) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(QColor(0x18, 0x18, 0x18));
  QPainter canvas(&picture);
  canvas.setPen(QColor(0x46, 0x46, 0x46));
  for (int i = 0; i < size.width(); ++i) {
    const double t = double(i) / size.width();
    // Two bell curves: a broad one at 35 % of the width reaching 0.55 of the height, and a narrow
    // one at 75 % reaching 0.3. Their sum stays below 1, so the bars fit the picture.
    const double v = 0.55 * std::exp(-std::pow((t - 0.35) / 0.14, 2)) + 0.3 * std::exp(-std::pow((t - 0.75) / 0.08, 2));
    // Lines rise from the bottom row. Where the height rounds down to 0 the line is a single
    // point, so the bottom row is drawn over the whole width.
    canvas.drawLine(i, size.height() - 1, i, size.height() - 1 - int(v * size.height()));
  }
  return picture;
}

// Edits a copy and writes it back, so fields not named here, such as Disabled, MarkColor and
// Color, survive. dx and dy are added to the dot's present position, and a second call moves it
// further; value replaces the old one. Column comes before row, and neither index is checked.
void SetDot(T2DEnvelopeDots& g, int c, int r, int dx, int dy, int value, bool pinned, bool selected) {
  TDotPoint d = g.Dots[size_t(c)][size_t(r)];
  d.X += dx;
  d.Y += dy;
  d.Value = value;
  d.Pinned = pinned ? 1 : 0;
  d.Selected = selected ? 1 : 0;
  g.Dots[size_t(c)][size_t(r)] = d;
}

TDisplacementGridBox* Grid(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* box = new TDisplacementGridBox(parent);
  box->setObjectName(name);
  box->setGeometry(x, y, w, h);
  box->setToolTip(name);
  return box;
}

// Writes the points straight into the curve's array with no check, so they must fit it. Calculated
// is cleared before Recalc because the previous result no longer matches the dots.
void SetCurve(TEnvelopeDots& c, std::initializer_list<std::pair<int, int>> points, TColor colour) {
  c.Count = int32_t(points.size());
  int i = 0;
  for (auto [x, y] : points) c.Dots[i++] = {x, y, 0};
  c.LineColor = int32_t(colour);
  c.Calculated = false;
  c.Recalc();
}

void BuildPage29(QWidget* page) {
  page->resize(1490, 1000);

  // Grids.
  Label(page, QStringLiteral("Displacement grids"), 12, 8, 400, true);
  auto* grids = Panel(page, QStringLiteral("GridPanel"), 10, 28, 1300, 372);
  static const char* kGridTitles[4] = {"A/B over the plane: moved, pinned, selected, focus",
                                       "rotated 45\xC2\xB0", "circular: centre and a spoke moved",
                                       "no plane, own colours, zero rulers"};
  // The step of 322 gives 12, 334, 656 and 978, the same x positions as the four grids below. Move
  // a grid and its title must follow. fromUtf8 is needed for the degree sign's bytes.
  for (int k = 0; k < 4; ++k) Label(grids, QString::fromUtf8(kGridTitles[k]), 12 + k * 322, 8, 316);

  auto* ab = Grid(grids, QStringLiteral("GridAB"), 12, 30, 310, 310);
  ab->SetMinX(-1000);
  ab->SetMaxX(1000);
  ab->SetMinY(-1000);
  ab->SetMaxY(1000);
  // Range and size are set before CreateGrid, and the dots are edited only after it, since SetDot
  // shifts dots from where they already stand.
  ab->SetGridSize(9, 9);
  ab->CreateGrid();
  ab->AllowDisabling = true;
  ab->SetShowStartDotsPos(true);
  ab->SetShowStartDotsPosOnlyTouched(true);
  {
    T2DEnvelopeDots& g = *ab->EditedGrid();
    SetDot(g, 5, 5, 110, 80, 40, true, true);
    SetDot(g, 6, 5, 90, 60, 40, true, true);
    SetDot(g, 2, 6, -140, 40, -60, true, false);
    SetDot(g, 3, 2, 60, -120, 90, true, false);
    SetDot(g, 6, 2, 0, 0, 0, false, false);
    // Disabled and MarkColor have no parameter in SetDot, so these two dots are changed by the
    // same copy and write-back by hand.
    TDotPoint disabled = g.Dots[1][3];
    disabled.Disabled = 1;
    g.Dots[1][3] = disabled;
    TDotPoint marked = g.Dots[7][7];
    marked.MarkColor = int32_t(0x00C0FF);
    g.Dots[7][7] = marked;
    // Tags use the same column and row order as the dots: these two name the dots moved above, (3,
    // 2) and (2, 6).
    g.Tags[3][2] = "Skin";
    g.Tags[2][6] = "Sky";
    // Runs after the last edit of the block, so it works from the final positions and pins.
    g.InterpolateUntouchedDots();
  }
  ab->SetBackground(ColourPlane(*ab, 60));
  ab->SetManualFocus(true);
  ab->ShowValues = true;

  auto* rotated = Grid(grids, QStringLiteral("GridRotated"), 334, 30, 310, 310);
  rotated->SetGridSize(5, 5);
  rotated->SetRotated(true);
  rotated->CreateGrid();
  {
    T2DEnvelopeDots& g = *rotated->EditedGrid();
    SetDot(g, 2, 2, 18, 22, 30, true, true);
    SetDot(g, 1, 3, -10, 8, -40, true, false);
    g.InterpolateUntouchedDots();
  }
  rotated->SetBackground(ColourPlane(*rotated, 50));

  auto* circular = Grid(grids, QStringLiteral("GridCircular"), 656, 30, 310, 310);
  circular->SetGridSize(8, 4);
  // The flag is set on the grid before CreateGrid, so the dots are created with it already in
  // force.
  circular->EditedGrid()->Circular = true;
  circular->CreateGrid();
  circular->SetRulerShowCenter(false);
  circular->SetRulerShowZero(true);
  {
    T2DEnvelopeDots& g = *circular->EditedGrid();
    // Row 0 is the centre in a circular grid. The row gets the same shift in each column, so its
    // dots stay together; moving one column alone would pull the centre apart.
    for (int c = 0; c < g.Cols; ++c) SetDot(g, c, 0, 12, 10, 20, true, false);
    SetDot(g, 1, 2, 20, -14, 50, true, true);
    g.InterpolateUntouchedDots();
  }
  circular->SetBackground(ColourPlane(*circular, 55));

  auto* plain = Grid(grids, QStringLiteral("GridPlain"), 978, 30, 310, 310);
  plain->SetMinX(-100);
  plain->SetMaxX(100);
  plain->SetMinY(-100);
  plain->SetMaxY(100);
  plain->SetGridSize(6, 6);
  plain->CreateGrid();
  plain->SetAllowBrightnessEdit(false);
  plain->SetRulerShowZero(true);
  plain->RulerShowDiagonal = true;
  plain->DotSize = 4;
  {
    T2DEnvelopeDots& g = *plain->EditedGrid();
    for (int c = 0; c < g.Cols; ++c)
      for (int r = 0; r < g.Rows; ++r) {
        TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        // Hue is c / Cols, so the last column stops short of 1 and does not repeat the first
        // column's red. Saturation grows by row from 0.25 to 1.0 at row 5; a row 6 would give
        // 1.15, beyond what fromHsvF accepts.
        d.Color = int32_t(QColor::fromHsvF(float(c) / g.Cols, 0.25f + 0.15f * r, 0.95f).rgb() & 0xFFFFFF);
        // Swaps red and blue, because Qt keeps red in the high byte and the dot's Color in the low
        // one: 0x112233 becomes 0x332211.
        d.Color = ((d.Color & 0xFF) << 16) | (d.Color & 0xFF00) | ((d.Color >> 16) & 0xFF);
        g.Dots[size_t(c)][size_t(r)] = d;
      }
    SetDot(g, 2, 3, 14, 10, 0, true, true);
  }
  MarkFocus(plain);

  // Curves.
  Label(page, QStringLiteral("Curve editor"), 12, 412, 400, true);
  auto* curves = Panel(page, QStringLiteral("CurvePanel"), 10, 432, 1010, 350);
  Label(curves, QStringLiteral("four envelopes, bipolar, markers, focus and the selected point"), 12, 8, 560);
  auto* four = new TEnvelopeGraphBox(curves);
  four->setObjectName(QStringLiteral("CurveFour"));
  four->setGeometry(12, 30, 560, 306);
  four->SetNumberOfEnvelopes(4);
  SetCurve(four->OwnCurve(0), {{0, 0}, {4200, 9000}, {9000, 3000}, {13000, -7000}, {16384, 0}}, 0xE0E0E0);
  SetCurve(four->OwnCurve(1), {{0, -6000}, {8192, 6000}, {16384, -2000}}, 0x4040E0);
  SetCurve(four->OwnCurve(2), {{0, 4000}, {6000, -4000}, {16384, 8000}}, 0x40C040);
  SetCurve(four->OwnCurve(3), {{0, 0}, {10000, 12000}, {16384, 14000}}, 0xE08040);
  // Dots count from 0, so the selected one is the third point, (9000, 3000).
  four->OwnCurve(0).SelectedDot = 2;
  four->OwnCurve(0).MarkerX = 11000;
  four->OwnCurve(2).MarkerX = 3000;
  four->SetCurrentEnvelope(0);
  four->ShowValues = true;
  MarkFocus(four);

  Label(curves, QStringLiteral("unipolar, dim rulers, amplitude bar, histogram, fields open"), 590, 8, 400);
  auto* uni = new TEnvelopeGraphBox(curves);
  uni->setObjectName(QStringLiteral("CurveUnipolar"));
  uni->setGeometry(590, 30, 406, 306);
  uni->SetBipolar(false);
  uni->SetAmplitudeScrollBarVisible(true);
  uni->RulerColor = 0x3C5A3C;
  SetCurve(uni->OwnCurve(0), {{0, 0}, {3000, 2500}, {8192, 16384}, {13000, 29000}, {16384, 32767}}, 0xE0E0E0);
  uni->OwnCurve(0).Bipolar = false;
  uni->OwnCurve(0).SelectedDot = 2;
  // The histogram is made for the plot area, not the whole widget, and its size is read after the
  // amplitude bar is switched on so that any room the bar takes is already accounted for.
  uni->SetBackground(Histogram(QSize(uni->PlotWidth(), uni->PlotHeight())));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so an event on the stack is fine;
  // postEvent would need one from the heap. Return opens the fields, so the selected dot is set
  // first.
  QApplication::sendEvent(uni, &enter);

  // Wheels.
  Label(page, QStringLiteral("Colour wheels"), 1036, 412, 300, true);
  auto* wheels = Panel(page, QStringLiteral("WheelPanel"), 1032, 432, 278, 350);
  Label(wheels, QStringLiteral("Offset, Gamma, Gain; focus on Gain"), 12, 8, 260);
  static const char16_t* kCaptions[3] = {u"Offset", u"Gamma", u"Gain"};
  static const TCWDotPoint kPoints[3] = {{-30, 20, -40}, {0, 0, 0}, {45, -35, 90}};
  for (int k = 0; k < 3; ++k) {
    auto* wheel = new TColorWheelController(wheels);
    wheel->setObjectName(QStringLiteral("Wheel%1").arg(k));
    wheel->setGeometry(12 + k * 87, 30, 81, 97);
    wheel->SetMinX(-100);
    wheel->SetMaxX(100);
    wheel->SetMinY(-100);
    wheel->SetMaxY(100);
    wheel->SetCaption(kCaptions[k]);
    wheel->Point() = kPoints[k];
    // HueWheel reads the wheel's size, plot height and screen ratio, so the geometry must be set
    // before this call.
    wheel->SetBackground(HueWheel(*wheel));
    wheel->setToolTip(QString::fromStdU16String(kCaptions[k]));
    if (k == 2) MarkFocus(wheel);
  }
  Label(wheels, QString::fromUtf8("81 \xC3\x97 65, no picture; brightness off"), 12, 140, 260);
  auto* small = new TColorWheelController(wheels);
  small->setObjectName(QStringLiteral("WheelSmall"));
  small->setGeometry(12, 162, 81, 65);
  small->SetMinX(-100);
  small->SetMaxX(100);
  small->SetMinY(-100);
  small->SetMaxY(100);
  small->SetCaption(u"Gain");
  auto* flat = new TColorWheelController(wheels);
  flat->setObjectName(QStringLiteral("WheelFlat"));
  flat->setGeometry(99, 162, 81, 65);
  flat->SetMinX(-100);
  flat->SetMaxX(100);
  flat->SetMinY(-100);
  flat->SetMaxY(100);
  flat->SetAllowBrightnessEdit(false);
  flat->PointColor = 0x3090E0;
  flat->Point() = {20, 30, 0};
  Label(wheels, QStringLiteral("cross markers"), 12, 240, 260);
  auto* markers = new QLabel(wheels);
  markers->setObjectName(QStringLiteral("CrossMarkers"));
  markers->setGeometry(12, 262, 168, 60);
  QImage picture(168, 60, QImage::Format_RGB32);
  picture.fill(QColor(0x50, 0x70, 0x90));
  {
    // The inner block ends the painter before the picture is turned into a pixmap. The markers at
    // 40 and 124 are 84 apart, so each sits at the same place in its half, one on a dark and one
    // on a light ground.
    QPainter canvas(&picture);
    canvas.fillRect(84, 0, 84, 60, QColor(0xD8, 0xD0, 0xC0));
    DrawCrossMarker(canvas, 40, 28, 6);
    DrawCrossMarker(canvas, 124, 28, 10);
  }
  markers->setPixmap(QPixmap::fromImage(picture));
}

}  // namespace

CHROMLET_GALLERY_PAGE(29, "Grid, curve and wheel editors", BuildPage29);

}  // namespace chromlet::gallery
