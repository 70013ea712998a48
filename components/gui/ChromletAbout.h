// The about box: a picture of our own over a white text the main window supplies, on black.
// A click anywhere closes it. Main thread only.
#pragma once

#include <QDialog>
#include <QImage>

#include <string>

class QLabel;

namespace chromlet {

class TKivImage;

// The about picture (801 × 255 at the ratio given): tone curves in the hues of a colour wheel
// over a dark ground, the program's name and what it makes.
QImage DrawAboutPicture(qreal ratio);

class TChromletAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletAboutForm(QWidget* parent = nullptr);

  void SetAboutText(const std::u16string& text);
  TKivImage* Image1() const { return image_; }
  QLabel* AboutLabel() const { return label_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TKivImage* image_;
  QLabel* label_;
  qreal pictureRatio_ = 0;
};

}  // namespace chromlet
