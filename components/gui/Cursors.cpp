/*
 * Keeps the mouse cursors as vector art and turns them into ready QCursor objects in a table
 * indexed by slot number. Loading walks a fixed list of names, finds each name's row for slot and
 * hot spot, asks a picture source for the image and stores the cursor; ScreenCursor then only
 * reads the table. The name strings tie the resource table, the load order and ArtOf together, so
 * a new or renamed cursor must be changed in all three. Loading builds pixmaps, so the application
 * object has to exist first.
 */
#include "components/gui/Cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// Columns: slot, name, width, height, hot spot x and y, monochrome. Most art is placed about the
// centre of the hot-spot pixel, so the two must change together: CUR3 has hot spot (15, 16) and
// its crosshair is drawn at (15.5, 16.5).
constexpr TCursorResource kResources[kCursorSlots] = {
    {1, "CUR3", 32, 32, 15, 16, false},
    {2, "CURZOOMIN", 32, 32, 6, 6, false},
    {3, "CURZOOMOUT", 32, 32, 6, 6, false},
    {4, "CURZOOMMARQUEE", 32, 32, 6, 6, false},
    {5, "CURPICKER", 32, 32, 1, 30, false},
    {6, "CURPICKERPLUS", 32, 32, 1, 28, false},
    {7, "CURPUSHOUT", 32, 32, 10, 10, false},
    {8, "CURPUSHOUTHUE", 32, 32, 10, 10, false},
    {9, "CURPUSHOUTHOR", 32, 32, 11, 10, false},
    {10, "CURPUSHIN", 32, 32, 10, 10, true},
    {11, "CURPUSHINHUE", 32, 32, 10, 10, true},
    {12, "CURPUSHINHOR", 32, 32, 11, 10, false},
    {13, "CURMARQUEE", 32, 32, 6, 9, false},
    {14, "CURHANDOPEN", 32, 32, 13, 10, false},
    {15, "CURHANDCLOSED", 32, 32, 14, 9, false},
    {16, "CURTATSET", 7, 17, 3, 8, false},
    {17, "CURTATSHIFT", 17, 17, 8, 8, false},
    {18, "CURTATSETGREY", 32, 32, 4, 9, false},
    {19, "CURTATSETEXACT", 32, 32, 4, 9, false},
    {20, "CURTATSETCOLOR", 32, 32, 4, 9, false},
    {21, "CURTATSETHUE", 32, 32, 4, 9, false},
    {22, "CURTATSETSAT", 32, 32, 4, 9, false},
    {23, "CURTATSETLUM", 32, 32, 4, 9, false},
    {24, "CURTATSHIFTHUE", 32, 32, 4, 9, false},
    {25, "CURTATSHIFTSAT", 32, 32, 4, 9, false},
    {26, "CURTATSHIFTLUM", 32, 32, 4, 9, false},
    {27, "CURALPHAMARQUEE", 32, 32, 8, 8, false},
    {28, "CURALPHAMARQUEEPLUS", 32, 32, 8, 8, false},
    {29, "CURALPHAMARQUEEMINUS", 32, 32, 8, 8, false},
};

// The order the slots are filled in.
constexpr const char* kLoadOrder[kCursorSlots] = {
    "CURZOOMIN", "CURZOOMOUT", "CURZOOMMARQUEE", "CUR3", "CURPICKER", "CURPICKERPLUS", "CURPUSHIN", "CURPUSHOUT",
    "CURPUSHINHUE", "CURPUSHOUTHUE", "CURPUSHINHOR", "CURPUSHOUTHOR", "CURMARQUEE", "CURHANDOPEN", "CURHANDCLOSED",
    "CURTATSET", "CURTATSHIFT", "CURTATSETGREY", "CURTATSETEXACT", "CURTATSETCOLOR", "CURTATSETHUE", "CURTATSETSAT",
    "CURTATSETLUM", "CURTATSHIFTHUE", "CURTATSHIFTSAT", "CURTATSHIFTLUM", "CURALPHAMARQUEE", "CURALPHAMARQUEEPLUS",
    "CURALPHAMARQUEEMINUS",
};

// Kept for the program's life and never destroyed: a cursor's pixmap must not outlive the
// application object, which ends first.
std::array<std::optional<QCursor>, kCursorSlots + 1>& Slots() {
  // One entry more than there are slots, so that a slot number is the index itself; entry 0 is
  // never filled. An empty optional means the slot has no cursor.
  static auto* table = new std::array<std::optional<QCursor>, kCursorSlots + 1>;
  return *table;
}

// A cursor's art in cursor pixels (pixel centres at .5): strokes of their own widths and filled
// shapes; each gets a dark outline under it.
struct TArt {
  // Each path goes with the width of its light line; DrawCursorPicture widens it for the outline.
  std::vector<std::pair<QPainterPath, qreal>> Strokes;
  // All filled shapes share this one path, which has Qt's default odd-even fill. That keeps the
  // holes in letters open, but two solids that overlap would also leave a hole where they meet.
  QPainterPath Solids;

  void Line(qreal x1, qreal y1, qreal x2, qreal y2, qreal width = 1.4) {
    QPainterPath p;
    p.moveTo(x1, y1);
    p.lineTo(x2, y2);
    Strokes.emplace_back(p, width);
  }
  void Circle(qreal cx, qreal cy, qreal r, qreal width = 1.4) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    Strokes.emplace_back(p, width);
  }
  void Dot(qreal cx, qreal cy, qreal r) { Solids.addEllipse(QPointF(cx, cy), r, r); }
  void Plus(qreal cx, qreal cy, qreal half) {
    Line(cx - half, cy, cx + half, cy, 1.6);
    Line(cx, cy - half, cx, cy + half, 1.6);
  }
  void Minus(qreal cx, qreal cy, qreal half) { Line(cx - half, cy, cx + half, cy, 1.6); }
  // An arrow from (x1, y1) to its head at (x2, y2).
  void Arrow(qreal x1, qreal y1, qreal x2, qreal y2) {
    Line(x1, y1, x2, y2, 1.4);
    const qreal dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
    // With no length there is no direction to divide by, so only the line stays and no head is
    // added.
    if (len <= 0) return;
    const qreal ux = dx / len, uy = dy / len, head = 3.2;
    QPainterPath tip;
    // The head's point lies 1 beyond the end and its base corners 3.2 back and 3.2 to each side.
    // An arrow going right to (20, 10) gets the point (21, 10) and the corners (16.8, 6.8) and
    // (16.8, 13.2).
    tip.moveTo(x2 + ux * 1.0, y2 + uy * 1.0);
    tip.lineTo(x2 - ux * head + uy * head, y2 - uy * head - ux * head);
    tip.lineTo(x2 - ux * head - uy * head, y2 - uy * head + ux * head);
    tip.closeSubpath();
    Solids.addPath(tip);
  }
  void DashedRect(qreal left, qreal top, qreal right, qreal bottom) {
    const qreal dash = 2.5, gap = 2.0;
    // The last dash is cut at the corner. From 15.5 to 29.5 the dashes start at 15.5, 20, 24.5 and
    // 29, and the fourth is only 0.5 long instead of running past the edge.
    for (qreal x = left; x < right; x += dash + gap) {
      Line(x, top, std::min(x + dash, right), top, 1.2);
      Line(x, bottom, std::min(x + dash, right), bottom, 1.2);
    }
    for (qreal y = top; y < bottom; y += dash + gap) {
      Line(left, y, left, std::min(y + dash, bottom), 1.2);
      Line(right, y, right, std::min(y + dash, bottom), 1.2);
    }
  }
  void Letter(qreal x, qreal baseline, const char* text) {
    // The text becomes a path, so it gets the same dark outline as the other solids and scales
    // with the picture. The size is in cursor pixels.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(10);
    Solids.addText(QPointF(x, baseline), font, QString::fromLatin1(text));
  }
  void Magnifier() {
    Circle(6.5, 6.5, 5.0, 1.6);
    Line(10.3, 10.3, 17.0, 17.0, 3.2);
  }
  void Crosshair(qreal cx, qreal cy, qreal inner, qreal outer) {
    Line(cx, cy - outer, cx, cy - inner);
    Line(cx, cy + inner, cx, cy + outer);
    Line(cx - outer, cy, cx - inner, cy);
    Line(cx + inner, cy, cx + outer, cy);
    Dot(cx, cy, 0.7);
  }
  // An eyedropper with its tip at (tx, ty), rising to the top right.
  void Eyedropper(qreal tx, qreal ty) {
    Line(tx, ty, tx + 4.0, ty - 4.0, 1.4);
    Line(tx + 4.0, ty - 4.0, tx + 16.0, ty - 16.0, 4.2);
    Line(tx + 14.0, ty - 20.0, tx + 20.0, ty - 14.0, 2.4);  // the collar
    Dot(tx + 21.5, ty - 21.5, 4.0);                          // the bulb
  }
  // Four arrows about (cx, cy), outwards or inwards; only the left and right ones for horizontal.
  void Push(qreal cx, qreal cy, bool out, bool horizontal) {
    // Distances from the centre. Outward arrows run from 4 to 9.5; inward ones start at 11 and end
    // at 5, which keeps their heads clear of the centre dot.
    const qreal near = 4.0, far = 9.5;
    const auto arm = [&](qreal dx, qreal dy) {
      if (out)
        Arrow(cx + dx * near, cy + dy * near, cx + dx * far, cy + dy * far);
      else
        Arrow(cx + dx * (far + 1.5), cy + dy * (far + 1.5), cx + dx * (near + 1.0), cy + dy * (near + 1.0));
    };
    arm(-1, 0);
    arm(1, 0);
    if (!horizontal) {
      arm(0, -1);
      arm(0, 1);
    }
    Dot(cx, cy, 1.6);
  }
  // The set-point pointer of the targeted tools: a post with a knob at (x, y).
  void SetPoint(qreal x, qreal y, qreal top, qreal bottom) {
    Line(x, top, x, bottom, 1.4);
    Dot(x, y, 2.2);
  }
  void Shift(qreal x, qreal y, qreal half) {
    Arrow(x, y, x, y - half);
    Arrow(x, y, x, y + half);
    Dot(x, y, 1.6);
  }
  void OpenHand() {
    // The two outer fingers start 2 lower than the middle ones. The exact comparison works because
    // both sides are the same literals.
    for (const qreal fx : {9.5, 12.5, 15.5, 18.5}) Line(fx, fx == 9.5 || fx == 18.5 ? 6.5 : 4.5, fx, 14.0, 2.8);
    Line(8.5, 17.5, 4.5, 13.0, 2.8);  // thumb
    QPainterPath palm;
    palm.addRoundedRect(QRectF(8.0, 12.0, 12.0, 11.0), 3.5, 3.5);
    Solids.addPath(palm);
  }
  void ClosedHand() {
    for (const qreal fx : {10.5, 13.5, 16.5, 19.5}) Line(fx, 9.0, fx, 12.0, 2.8);
    QPainterPath fist;
    fist.addRoundedRect(QRectF(9.0, 10.0, 12.5, 11.5), 3.5, 3.5);
    Solids.addPath(fist);
    Line(9.5, 15.0, 7.0, 13.0, 2.6);
  }
};

// Builds the art for a name, or gives nullopt for an unknown one. The order of the tests matters:
// CURTATSET and CURTATSHIFT are matched whole before the prefix tests further down, which would
// otherwise take them as well.
std::optional<TArt> ArtOf(std::string_view name) {
  TArt a;
  const auto is = [&](const char* n) { return name == n; };
  if (is("CUR3")) {
    a.Crosshair(15.5, 16.5, 3.0, 11.0);
  } else if (is("CURZOOMIN")) {
    a.Magnifier();
    a.Plus(6.5, 6.5, 2.6);
  } else if (is("CURZOOMOUT")) {
    a.Magnifier();
    a.Minus(6.5, 6.5, 2.6);
  } else if (is("CURZOOMMARQUEE")) {
    a.Magnifier();
    a.DashedRect(15.5, 19.5, 29.5, 29.5);
  } else if (is("CURPICKER")) {
    a.Eyedropper(1.5, 30.5);
  } else if (is("CURPICKERPLUS")) {
    a.Eyedropper(1.5, 28.5);
    a.Plus(6.5, 6.5, 3.5);
  } else if (is("CURPUSHOUT") || is("CURPUSHOUTHUE") || is("CURPUSHIN") || is("CURPUSHINHUE")) {
    a.Push(10.5, 10.5, name.find("OUT") != std::string_view::npos, false);
    if (name.find("HUE") != std::string_view::npos) a.Letter(20.0, 30.0, "H");
  } else if (is("CURPUSHOUTHOR") || is("CURPUSHINHOR")) {
    a.Push(11.5, 10.5, name.find("OUT") != std::string_view::npos, true);
  } else if (is("CURMARQUEE")) {
    a.Crosshair(6.5, 9.5, 2.0, 6.0);
    a.DashedRect(13.5, 15.5, 29.5, 28.5);
  } else if (is("CURHANDOPEN")) {
    a.OpenHand();
  } else if (is("CURHANDCLOSED")) {
    a.ClosedHand();
  } else if (is("CURTATSET")) {
    a.SetPoint(3.5, 8.5, 1.0, 16.0);
  } else if (is("CURTATSHIFT")) {
    a.Shift(8.5, 8.5, 6.5);
    a.Line(4.5, 8.5, 12.5, 8.5, 1.2);
  } else if (name.rfind("CURTATSET", 0) == 0) {
    a.SetPoint(4.5, 9.5, 1.0, 18.0);
    // The prefix is 9 characters long, so CURTATSETHUE leaves HUE. A suffix not listed below gets
    // the letter L, which is how LUM gets its own.
    const std::string_view kind = name.substr(9);
    if (kind == "EXACT") {
      a.Crosshair(15.5, 20.5, 1.5, 5.0);
    } else {
      const char* letter = kind == "GREY" ? "G" : kind == "COLOR" ? "C" : kind == "HUE" ? "H" : kind == "SAT" ? "S" : "L";
      a.Letter(10.0, 26.0, letter);
    }
  } else if (name.rfind("CURTATSHIFT", 0) == 0) {
    a.Shift(4.5, 9.5, 7.5);
    const std::string_view kind = name.substr(11);
    a.Letter(10.0, 26.0, kind == "HUE" ? "H" : kind == "SAT" ? "S" : "L");
  } else if (name.rfind("CURALPHAMARQUEE", 0) == 0) {
    a.Crosshair(8.5, 8.5, 2.0, 6.5);
    a.DashedRect(14.5, 14.5, 29.5, 28.5);
    QPainterPath half;  // the half-covered square: a mask
    half.moveTo(17.0, 26.0);
    half.lineTo(27.0, 17.0);
    half.lineTo(27.0, 26.0);
    half.closeSubpath();
    a.Solids.addPath(half);
    // The plain name leaves an empty suffix and so gets neither sign.
    const std::string_view kind = name.substr(15);
    if (kind == "PLUS") a.Plus(24.5, 6.5, 3.5);
    if (kind == "MINUS") a.Minus(24.5, 6.5, 3.5);
  } else {
    return std::nullopt;
  }
  return a;
}

}  // namespace

const TCursorResource* CursorResources() { return kResources; }

// A linear search by exact name. The pointer leads into the constant table and stays valid for the
// whole run; null means the name is unknown.
const TCursorResource* CursorResource(std::string_view name) {
  for (const TCursorResource& r : kResources)
    if (name == r.Name) return &r;
  return nullptr;
}

QImage DrawCursorPicture(std::string_view name, qreal ratio) {
  const TCursorResource* resource = CursorResource(name);
  const std::optional<TArt> art = ArtOf(name);
  // The name must have both a table row, for the size, and art; with either missing the result is
  // a null image, which LoadCursorsFrom treats as no picture.
  if (resource == nullptr || !art) return {};
  ratio = std::max<qreal>(ratio, 1.0);
  // Rounded up so that no edge is lost: a 7 by 17 cursor at ratio 1.5 gets 11 by 26 device pixels.
  QImage picture(int(std::ceil(resource->Width * ratio)), int(std::ceil(resource->Height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  // Must be set before the painter opens: from then on the art's coordinates are cursor pixels at
  // any ratio.
  picture.setDevicePixelRatio(ratio);
  {
    QPainter canvas(&picture);
    canvas.setRenderHint(QPainter::Antialiasing, !resource->Monochrome);
    const QColor dark(24, 24, 28), light(Qt::white);
    // All outlines go down before any light part, so where two shapes meet no dark edge cuts
    // through the white. The extra 2 of width shows as 1 pixel of dark on each side.
    for (const auto& [path, width] : art->Strokes)
      canvas.strokePath(path, QPen(dark, width + 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Half of this 2-wide stroke falls inside the shape and is covered by the fill below, which
    // leaves 1 pixel outside.
    canvas.strokePath(art->Solids, QPen(dark, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    canvas.fillPath(art->Solids, light);
    for (const auto& [path, width] : art->Strokes)
      canvas.strokePath(path, QPen(light, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  if (resource->Monochrome) {
    // Two colours and no partial cover, as a monochrome cursor has.
    QImage mono = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < mono.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(mono.scanLine(y));
      for (int x = 0; x < mono.width(); ++x) {
        const QRgb c = row[x];
        // Half cover or more becomes fully opaque and anything less fully transparent; opaque
        // pixels turn white from grey 128 upwards and black below.
        row[x] = qAlpha(c) < 128 ? 0u : qGray(c) >= 128 ? 0xFFFFFFFFu : 0xFF000000u;
      }
    }
    mono.setDevicePixelRatio(ratio);
    return mono;
  }
  return picture.convertToFormat(QImage::Format_ARGB32);
}

void LoadCursorsFrom(const TCursorPictureSource& source) {
  try {
    for (const char* name : kLoadOrder) {
      // The row is used without a null test, so every name in kLoadOrder must also stand in
      // kResources.
      const TCursorResource* resource = CursorResource(name);
      const QImage picture = source ? source(name) : QImage();
      if (picture.isNull()) {
        if (std::strcmp(name, "CURZOOMIN") == 0) ShowMessage("Error loading cursor from resource!");
        // Emptied rather than left alone, so that loading again from a source with fewer pictures
        // does not keep an old cursor.
        Slots()[size_t(resource->Slot)].reset();
        continue;
      }
      // The hot spot comes from the table in cursor pixels and is not multiplied by the picture's
      // ratio.
      Slots()[size_t(resource->Slot)] = QCursor(QPixmap::fromImage(picture), resource->HotX, resource->HotY);
    }
  } catch (...) {
    // An exception ends the loop: slots filled before it keep their new cursors and the rest stay
    // as they were.
    ShowMessage("Exception in reading cursors");
  }
}

void LoadCursors() {
  LoadCursorsFrom([](std::string_view name) { return DrawCursorPicture(name, 1.0); });
}

QCursor ScreenCursor(int slot) {
  // The range is tested first, because the number is then used as an index. Slot 0 exists in the
  // array but is refused here.
  if (slot < 1 || slot > kCursorSlots || !Slots()[size_t(slot)]) return QCursor(Qt::ArrowCursor);
  return *Slots()[size_t(slot)];
}

void ClearCursorSlots() {
  for (auto& s : Slots()) s.reset();
}

}  // namespace chromlet
