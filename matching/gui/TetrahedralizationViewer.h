// The developer window over a matching LUT's tetrahedral mesh: a rotatable projection of the
// mesh, a walk through its tetrahedra and the mapping of a test colour. The projection, the
// filter rule and the intersection check live in the engine (ScatteredPoints3DInterpolation);
// this part paints them into a QImage and handles the keys.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QString>

#include "matching/ScatteredPoints3DInterpolation.h"

namespace chromlet {

class TTetrahedralizationForm : public QDialog {
  Q_OBJECT

 public:
  // Copies the mesh and recomputes its hull faces, centre and normals on the copy.
  TTetrahedralizationForm(const TTetrahedralization& mesh, bool debugMarks, float r, float g, float b,
                          QWidget* parent = nullptr);

  // The input boxes ("Enter RGB", "Filter tetras"); tests install their own answer.
  using TInputProc = std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                                          const QString& text)>;
  static TInputProc InputProc;

  void Redraw();
  const QImage& Bitmap() const { return bitmap_; }
  void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  int32_t CurrentTetra() const { return current_; }
  const TTetrahedralization& Mesh() const { return mesh_; }
  TBGRAPixel128 TestColor() const { return color_; }
  const QString& Filter() const { return filter_; }
  void SetView(double rotation, double tilt);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool Shown(int32_t index) const;
  void Step(int direction);
  void CheckColorRange();

  TTetrahedralization mesh_;
  std::vector<std::pair<int32_t, int32_t>> intersections_;
  TBGRAPixel128 color_{};
  int32_t current_ = 0;
  double rotation_ = 0.6;
  double tilt_ = 0.5;
  int lastX_ = -1;
  QString filter_;
  bool onlyNeutrals_ = false;
  bool onlyExternal_ = false;
  bool gradient_ = false;
  bool greyGradient_ = false;
  bool numbers_ = false;
  bool normals_ = false;
  bool hideAll_ = false;
  QImage bitmap_;
};

// Installs the viewer as the engine's viewer procedure (shown modally on the main thread).
void InstallTetrahedralizationViewer();

}  // namespace chromlet
