// A plain plot of one or two float arrays: a background, a border, an optional grid, a zero
// line, a level line, the arrays scaled by a factor (bipolar about the middle or from the
// bottom). The spectrum dialog keeps one hidden. Colours are TColor ($00BBGGRR). Main thread only.
#pragma once

#include <QWidget>

#include "core/Images.h"
#include "core/Sample32.h"

namespace chromlet {

class TGraphBox : public QWidget {
  Q_OBJECT

 public:
  explicit TGraphBox(QWidget* parent = nullptr);

  TColor Color = 0xFFFFFF;
  TColor GridColor = 0xFFD0D0;
  TColor WaveColor = 0x000000;
  TColor Wave2Color = 0x0000FF;
  TColor ZeroLineColor = 0x00FF00;
  bool Border = true;
  bool Bipolar = true;
  int32_t GridStep = 0;  // pixels; 0 draws no grid
  float Level = 0.0f;    // a line at this value; 0 draws none
  float Scale = 1.0f;
  const TSample32* Wave = nullptr;   // not owned
  const TSample32* Wave2 = nullptr;  // not owned

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace chromlet
