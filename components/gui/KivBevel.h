// The bevel of the dialogs and the tip window: the platform's box, frame and line shapes in the
// button shadow and highlight colours (the skin's dark and light), with Flat drawing a box or
// a frame's second polyline in the first colour too, so each appears in one colour. Takes no
// input and no focus. Main thread only.
#pragma once

#include <QWidget>

namespace chromlet {

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };

class TKivBevel : public QWidget {
  Q_OBJECT

 public:
  explicit TKivBevel(QWidget* parent = nullptr);

  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape shape);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle style);
  bool Flat() const { return flat_; }
  void SetFlat(bool flat);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBevelShape shape_ = TBevelShape::bsBox;
  TBevelStyle style_ = TBevelStyle::bsLowered;
  bool flat_ = true;
};

}  // namespace chromlet
