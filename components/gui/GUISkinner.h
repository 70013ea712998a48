// The skinner a control calls for its pictures: a picture-control placed on a form whose three
// operations the skin (components/gui/StyleGUI.h) fills. Here they do nothing.
#pragma once

#include <QColor>
#include <QWidget>

#include "core/Images.h"

namespace chromlet {

class TGlyphSwitch;

class TGUISkinner : public QWidget {
  Q_OBJECT

 public:
  explicit TGUISkinner(QWidget* parent = nullptr);

  virtual void SkinControl(QWidget* control, bool onlyMissing, TColor colour);
  virtual void Subscribe(QWidget* control);
  virtual void Unsubscribe(QWidget* control);
  // What a control draws its focus mark and hover ring in.
  virtual QColor FocusColor() const;
  virtual QColor HoverColor() const;
};

}  // namespace chromlet
