// The framed panel that groups a tool's controls: a one-pixel frame in BevelColor1 around a
// one-pixel frame in BevelColor2 around a flat fill in Color; no bevel, no caption drawn.
// Colours are TColor ($00BBGGRR); the top byte is ignored.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "core/Images.h"

namespace chromlet {

class TKivPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)
  Q_PROPERTY(uint BevelColor1 READ BevelColor1 WRITE SetBevelColor1)
  Q_PROPERTY(uint BevelColor2 READ BevelColor2 WRITE SetBevelColor2)

 public:
  explicit TKivPanel(QWidget* parent = nullptr);

  TColor Color() const { return color_; }
  TColor BevelColor1() const { return bevel1_; }
  TColor BevelColor2() const { return bevel2_; }
  void SetColor(TColor c);
  void SetBevelColor1(TColor c);
  void SetBevelColor2(TColor c);
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(const std::u16string& text) { caption_ = text; }

  std::function<void(TKivPanel*)> OnResize;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TColor color_ = 2631720;   // $282828
  TColor bevel1_ = 4737096;  // $484848
  TColor bevel2_ = 2105376;  // $202020
  std::u16string caption_;
};

}  // namespace chromlet
