/*
 * Draws a tetrahedral mesh into an off-screen image and steers the view from the keys and the
 * mouse. The input handlers change state, such as the angles, the test colour, the toggles or the
 * filter, and then call Redraw, which rebuilds the whole image and queues a repaint; paintEvent
 * copies the finished image to the window. Shown decides which tetrahedra take part, both in
 * drawing and in stepping. The form works on its own copy of the mesh, since drawing writes
 * visibility flags into it. The last window size outlives the form, and the next one starts from
 * it.
 */
#include "matching/gui/TetrahedralizationViewer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include "core/MiscPortable.h"
#include "matching/ScatteredPoints3DInterpolation_internal.h"
#include "platform/MainThread.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// The 100 pixels between the window's and the image's first height are also what resizeEvent
// leaves off below a rebuilt image.
constexpr int kFirstWidth = 1150, kFirstHeight = 750, kFirstImageHeight = 650;
constexpr int kDot = 8;
constexpr int kGradientSteps = 31;
QSize gLastSize;  // the last viewer's size, for the next one

QColor ColorOf(const TBGRAPixel128& p) {
  // NaN is tested first because lround has no defined result for it. Values outside 0 to 1 are
  // clamped: 0.5 gives 128, 1.2 gives 255.
  auto level = [](float v) { return std::isnan(v) ? 0 : std::clamp(int(std::lround(v * 255)), 0, 255); };
  return QColor(level(p.R), level(p.G), level(p.B));
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// A cancelled box gives nullopt and a confirmed empty one an empty string. The filter key relies
// on that difference: the first keeps the filter, the second clears it.
TTetrahedralizationForm::TInputProc TTetrahedralizationForm::InputProc =
    [](QWidget* parent, const QString& title, const QString& text) -> std::optional<QString> {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, title, title, QLineEdit::Normal, text, &ok);
  if (!ok) return std::nullopt;
  return answer;
};

// The order matters: the mesh copy is prepared before anything reads it, and the colour is checked
// and the bitmap created before the first Redraw, which does nothing without a bitmap.
TTetrahedralizationForm::TTetrahedralizationForm(const TTetrahedralization& mesh, bool debugMarks, float r,
                                                 float g, float b, QWidget* parent)
    : QDialog(parent), mesh_(mesh), numbers_(debugMarks) {
  PrepareViewerMesh(mesh_);
  intersections_ = FindIntersectingTetrahedra(mesh_);
  color_ = MakePixel128(r, g, b, 0);
  setWindowTitle(Q(_("Tetrahedralization")));
  // Without tracking, Qt reports moves only while a button is held, and the view would not turn
  // with the bare mouse.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(gLastSize.isValid() ? gLastSize : QSize(kFirstWidth, kFirstHeight));
  bitmap_ = QImage(width(), gLastSize.isValid() ? height() : kFirstImageHeight, QImage::Format_RGB32);
  CheckColorRange();
  Redraw();
}

void TTetrahedralizationForm::SetView(double rotation, double tilt) {
  rotation_ = rotation;
  tilt_ = tilt;
  Redraw();
}

// The tests run in order of precedence: a negative first vertex hides the slot whatever else is
// set, then a non-empty filter decides alone, and only without one do the toggles count.
bool TTetrahedralizationForm::Shown(int32_t index) const {
  const TTetrahedron& t = mesh_.Tetrahedra[size_t(index)];
  if (t.V[0] < 0) return false;
  if (!filter_.isEmpty()) return ViewerTetraPassesFilter(filter_.toStdString(), index, t);
  if (hideAll_) return false;
  if (onlyExternal_ && !t.HasHullFace) return false;
  if (onlyNeutrals_) {
    for (int32_t v : t.V)
      if (size_t(v) >= mesh_.NeutralFlags.size() || !mesh_.NeutralFlags[size_t(v)]) return false;
  }
  return true;
}

void TTetrahedralizationForm::CheckColorRange() {
  // NaN fails both comparisons, so it counts as out of range too.
  auto inRange = [](float v) { return v >= 0 && v <= 1; };
  if (!inRange(color_.R) || !inRange(color_.G) || !inRange(color_.B)) {
    ShowMessageProc(_("Color range is 0-1!"));
    // One bad channel replaces all three, so raising a red of 1.0 by one key step ends in the dark
    // grey 0.1 0.1 0.1.
    color_ = MakePixel128(0.1f, 0.1f, 0.1f, 0);
  }
}

void TTetrahedralizationForm::Redraw() {
  // QPainter cannot paint on a null image.
  if (bitmap_.isNull()) return;
  const int w = bitmap_.width(), h = bitmap_.height();
  bitmap_.fill(Qt::black);
  QPainter p(&bitmap_);
  p.setRenderHint(QPainter::Antialiasing);
  auto at = [&](const TBGRAPixel128& c) {
    const TViewerPoint v = ViewerProject(c.R, c.G, c.B, w, h, rotation_, tilt_);
    return QPoint(v.X, v.Y);
  };
  // A negative number draws no label. The circle has twice the radius of the filled dot, 8 pixels
  // against 4, so both stay visible.
  auto dot = [&](const TBGRAPixel128& c, const QColor& colour, int number, bool circle) {
    const QPoint q = at(c);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(q, kDot / 2, kDot / 2);
    if (number >= 0) {
      p.setPen(QColor(192, 192, 192));
      p.drawText(q + QPoint(-4, 12 + 8), QString::number(number));
    }
    if (circle) {
      p.setPen(QPen(QColor(192, 192, 192), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(q, kDot, kDot);
    }
  };
  auto segment = [&](const TBGRAPixel128& from, const TBGRAPixel128& to, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    p.drawLine(at(from), at(to));
    dot(to, ColorOf(to), -1, false);
  };
  const int32_t n = mesh_.Sources.Size;
  // Tetrahedra: the current one white, the others grey.
  for (int32_t i = 0; i < mesh_.TetraCount; ++i) {
    TTetrahedron& t = mesh_.Tetrahedra[size_t(i)];
    t.Shown = Shown(i);
    if (!t.Shown) continue;
    bool valid = true;
    // Every index must lie within the source points before the corner colours are fetched.
    for (int32_t v : t.V) valid &= v >= 0 && v < n;
    if (!valid) continue;
    const auto c = mesh_.TetraColors(t);
    p.setPen(QPen(i == current_ ? QColor(Qt::white) : QColor(110, 110, 110), i == current_ ? 2 : 1));
    for (const auto& e : mesh_internal::kEdges) {
      // Shown lets a whole tetrahedron through for a single hull face, so its inner edges are
      // dropped here: an edge stays only if both its ends lie on one hull face. With one such
      // face, three of the six edges are drawn. A filter switches this off and shows its matches
      // whole.
      if (onlyExternal_ && filter_.isEmpty()) {
        bool onHull = false;
        for (int f = 0; f < 4; ++f) {
          const auto& fc = mesh_internal::kFaceCorners[f];
          const bool has0 = fc[0] == e[0] || fc[1] == e[0] || fc[2] == e[0];
          const bool has1 = fc[0] == e[1] || fc[1] == e[1] || fc[2] == e[1];
          onHull |= t.HullFace[size_t(f)] && has0 && has1;
        }
        if (!onHull) continue;
      }
      p.drawLine(at(c[size_t(e[0])]), at(c[size_t(e[1])]));
    }
  }
  // Vertices: enclosed ones circled, neutral ones numbered when asked.
  for (int32_t v = 0; v < n; ++v) {
    if (size_t(v) >= mesh_.Used.size() || !mesh_.Used[size_t(v)]) continue;
    const bool neutral = size_t(v) < mesh_.NeutralFlags.size() && mesh_.NeutralFlags[size_t(v)];
    if (onlyNeutrals_ && !neutral) continue;
    const bool enclosed = size_t(v) < mesh_.Enclosed.size() && mesh_.Enclosed[size_t(v)];
    // The neutrals view numbers its points even when numbering is off.
    dot(mesh_.Sources.Data[v], ColorOf(mesh_.Sources.Data[v]), numbers_ || onlyNeutrals_ ? v : -1, enclosed);
    if (normals_ && size_t(v) < mesh_.VertexNormals.size()) {
      const TBGRAPixel128& nv = mesh_.VertexNormals[size_t(v)];
      const TBGRAPixel128& s = mesh_.Sources.Data[v];
      p.setPen(QPen(QColor(0, 160, 255), 1));
      p.drawLine(at(s), at(MakePixel128(s.R + 0.1f * nv.R, s.G + 0.1f * nv.G, s.B + 0.1f * nv.B, 0)));
    }
  }
  // Gradients through the mesh.
  if (gradient_ || greyGradient_) {
    for (int k = 0; k < kGradientSteps; ++k) {
      // Dividing by one less than the step count includes both ends: k = 0 gives 0, k = 15 gives
      // 0.5 and k = 30 gives 1. Grey wins when both gradients are on.
      const float t = float(k) / float(kGradientSteps - 1);
      const TBGRAPixel128 c = greyGradient_ ? MakePixel128(t, t, t, 0)
                                            : MakePixel128(t * color_.R, t * color_.G, t * color_.B, 0);
      TBGRAPixel128 mapped;
      TetrahedralizationCalcColor(mesh_, c, false, false, false, mapped);
      // The dot sits at the input colour's place but is painted in the mapped colour, so the
      // change shows along the line.
      dot(c, ColorOf(mapped), -1, false);
    }
  }
  // The test colour and its mapping.
  TBGRAPixel128 mapped;
  // This stays the last mapping call, so that the Last fields read below describe the test colour
  // and not a gradient step.
  TetrahedralizationCalcColor(mesh_, color_, false, false, false, mapped);
  dot(color_, ColorOf(color_), -1, true);
  segment(color_, mapped, QColor(Qt::white));
  if (mesh_.LastExtrapolatedTetra >= 0 && mesh_.LastFace[0] >= 0) {
    p.setPen(QPen(QColor(Qt::yellow), 1));
    p.setBrush(Qt::NoBrush);
    QPolygon face, projected;
    for (size_t k = 0; k < 3; ++k) {
      if (mesh_.LastFace[k] >= 0 && mesh_.LastFace[k] < n) face << at(mesh_.Sources.Data[mesh_.LastFace[k]]);
      projected << at(mesh_.LastProjection[k]);
    }
    p.drawPolygon(face);
    p.drawPolygon(projected);
  }
  // Status lines.
  std::string vs, external;
  double volume = 0;
  // In an empty mesh the index 0 is already out of range; the vertex list then stays blank and the
  // volume 0.
  if (current_ >= 0 && current_ < mesh_.TetraCount) {
    const TTetrahedron& t = mesh_.Tetrahedra[size_t(current_)];
    vs = IntegersToStr(t.V[0], t.V[1], t.V[2], t.V[3]);
    // One digit per face in face order: "0100" means that only the second face is on the hull.
    for (bool f : t.HullFace) external += f ? "1" : "0";
    bool valid = true;
    for (int32_t v : t.V) valid &= v >= 0 && v < n;
    if (valid) {
      const auto c = mesh_.TetraColors(t);
      volume = TetrahedronVolume(c[0], c[1], c[2], c[3]);
    }
  }
  const int nearest = mesh_.Sources.FindNearestColor(color_.R, color_.G, color_.B);
  const std::vector<std::string> lines = {
      "Tet: " + std::to_string(current_) + "/ (0.." + std::to_string(mesh_.TetraCount) + ")" + " Vol: " +
          FloatToStrDec6(volume),
      "Vs: " + vs + " External: " + external,
      "CurColor: " + Pixel128ToStr(color_),
      "To Color: " + Pixel128ToStr(mapped) + "  Tet: " + std::to_string(mesh_.LastTetra) +
          " ExtTet: " + std::to_string(mesh_.LastExtrapolatedTetra),
      _("Only external (x): ") + BoolToText(onlyExternal_),
      _("Nearest point: ") + std::to_string(nearest),
      _("(g)radient: ") + BoolToText(gradient_),
      _("(h)grey gradient: ") + BoolToText(greyGradient_),
      _("Only ne(u)trals: ") + BoolToText(onlyNeutrals_),
      _("Show nu(m)bers: ") + BoolToText(numbers_),
      _("F2 - Find external faces"),
      _("Last extrapolated face: ") + IntegersToStr(mesh_.LastFace[0], mesh_.LastFace[1], mesh_.LastFace[2]),
  };
  // The text is painted last, so it lies over the mesh.
  p.setPen(Qt::white);
  int y = 16;
  for (const auto& line : lines) {
    p.drawText(8, y, Q(line));
    y += 15;
  }
  p.end();
  update();
}

// Moves to the next tetrahedron that Shown accepts and keeps the current one when none is left
// that way. The direction must be 1 or -1, as 0 would test the same index for ever.
void TTetrahedralizationForm::Step(int direction) {
  for (int32_t i = current_ + direction; i >= 0 && i < mesh_.TetraCount; i += direction)
    if (Shown(i)) {
      current_ = i;
      return;
    }
}

// Keys that leave the switch by break share the range check and the redraw at the end; closing and
// unknown keys return early and skip both.
void TTetrahedralizationForm::PressKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool filtered = !filter_.isEmpty();
  constexpr float kStep = 0.01f;
  switch (key) {
    case Qt::Key_C: {
      const QString text = QString::fromStdString(FloatToStrDec2(color_.R) + " " + FloatToStrDec2(color_.G) + " " +
                                                  FloatToStrDec2(color_.B));
      if (const auto answer = InputProc(this, Q(_("Enter RGB")), text)) {
        const std::string value = answer->toStdString();
        color_.R = StrToFloatLenient(GetSpaceField(value, 0));
        color_.G = StrToFloatLenient(GetSpaceField(value, 1));
        color_.B = StrToFloatLenient(GetSpaceField(value, 2));
      }
      break;
    }
    case Qt::Key_Q: color_.R += kStep; break;
    case Qt::Key_A: color_.R -= kStep; break;
    case Qt::Key_W: color_.G += kStep; break;
    case Qt::Key_S: color_.G -= kStep; break;
    case Qt::Key_E: color_.B += kStep; break;
    case Qt::Key_D: color_.B -= kStep; break;
    case Qt::Key_R:
    case Qt::Key_F: {
      const bool longer = key == Qt::Key_R;
      if (modifiers & Qt::ShiftModifier) {
        // With Shift the colour is scaled by a factor, so lengthening and shortening undo each
        // other up to rounding.
        const float k = longer ? 1.1f : 1 / 1.1f;
        color_.R *= k;
        color_.G *= k;
        color_.B *= k;
      } else {
        const float length = std::sqrt(color_.R * color_.R + color_.G * color_.G + color_.B * color_.B);
        if (length > 1e-4f) {
          // Changes the vector's length by 1/30 and keeps its direction: 0.3 0.4 0 has length 0.5,
          // so k is about 1.067 and the result about 0.32 0.427 0. The guard above avoids dividing
          // by nearly zero for black.
          const float k = (length + (longer ? 1.0f : -1.0f) / 30) / length;
          color_.R *= k;
          color_.G *= k;
          color_.B *= k;
        }
      }
      break;
    }
    // The three visibility toggles are locked while a filter is set, because Shown does not
    // consult them then.
    case Qt::Key_U: if (!filtered) onlyNeutrals_ = !onlyNeutrals_; break;
    case Qt::Key_X: if (!filtered) onlyExternal_ = !onlyExternal_; break;
    case Qt::Key_O: if (!filtered) hideAll_ = !hideAll_; break;
    case Qt::Key_G: gradient_ = !gradient_; break;
    case Qt::Key_H: greyGradient_ = !greyGradient_; break;
    case Qt::Key_M: numbers_ = !numbers_; break;
    case Qt::Key_N: normals_ = !normals_; break;
    case Qt::Key_F1:
      for (const auto& [i, j] : FindIntersectingTetrahedra(mesh_)) {
        const TTetrahedron &a = mesh_.Tetrahedra[size_t(i)], &b = mesh_.Tetrahedra[size_t(j)];
        ShowMessageProc(_("Tetrahedrons intersection: ") + std::to_string(i) + _(" and ") + std::to_string(j) +
                        "\r\n" + IntegersToStr(a.V[0], a.V[1], a.V[2], a.V[3]) + _(" and ") +
                        IntegersToStr(b.V[0], b.V[1], b.V[2], b.V[3]));
      }
      break;
    case Qt::Key_F2:
      mesh_.CalcExternalFaces();
      mesh_.MarkHullTetrahedra(false);
      break;
    case Qt::Key_Up: Step(1); break;
    case Qt::Key_Down: Step(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (const auto answer = InputProc(this, Q(_("Filter tetras")), filter_)) filter_ = *answer;
      break;
    // keyPressEvent does not pass keys on to QDialog, so Escape has to close the window here.
    case Qt::Key_Escape:
    case Qt::Key_F10:
    case Qt::Key_F11:
      reject();
      return;
    default: return;
  }
  CheckColorRange();
  Redraw();
}

void TTetrahedralizationForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The image is drawn unscaled from the top left, so the window area it does not cover needs its
  // own black.
  p.fillRect(rect(), Qt::black);
  p.drawImage(0, 0, bitmap_);
}

void TTetrahedralizationForm::keyPressEvent(QKeyEvent* event) { PressKey(event->key(), event->modifiers()); }

void TTetrahedralizationForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Rotation follows the horizontal movement, a full turn per 1000 pixels. The first move only
  // records its position, since lastX_ starts at -1 and there is nothing to compare with.
  if (lastX_ >= 0) rotation_ += double(pos.x() - lastX_) / 1000 * 2 * std::numbers::pi;
  lastX_ = pos.x();
  // Tilt follows the absolute height instead: y = 0 gives pi/2, y = 500 gives 0 and y = 750 gives
  // -pi/4.
  tilt_ = double(500 - pos.y()) / 500 * std::numbers::pi / 2;
  Redraw();
}

void TTetrahedralizationForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  gLastSize = size();
  // Only a new width rebuilds the image; after a change of height alone the old one stays. The
  // lower bound of 1 keeps a very low window from producing a null image.
  if (bitmap_.isNull() || bitmap_.width() != width()) {
    bitmap_ = QImage(width(), std::max(1, height() - (kFirstHeight - kFirstImageHeight)), QImage::Format_RGB32);
    Redraw();
  }
}

namespace {

void ShowViewer(const TTetrahedralization& mesh, bool debugMarks, float r, float g, float b) {
  // Qt widgets must live on the main thread. The lambda captures the arguments by reference, which
  // holds only because the caller waits until the dialog is closed.
  RunOnMainThreadBlocking([&] {
    TTetrahedralizationForm form(mesh, debugMarks, r, g, b);
    form.exec();
  });
}

}  // namespace

// Sets a procedure pointer and nothing more; a window is built only when that procedure is called.
void InstallTetrahedralizationViewer() { TetrahedralizationViewerProc = &ShowViewer; }

}  // namespace chromlet
