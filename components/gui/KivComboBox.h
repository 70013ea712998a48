// The drop-down selector and the check box, both built from the glyph button.
// TKivComboBoxController: a selector whose caption holds its choices separated by ";"; a click
// opens a popup of them in columns of 12 (a menu cannot break into columns), with a check mark
// on the chosen one, driven by the mouse and the keys and drawn in the skin's colours.
// TKivCheckBox: a two-position selector (" ;X", drawn as a cross) beside a label box.
// Choices and captions are UTF-16; GetItemText gives UTF-8. Main thread only.
#pragma once

#include <QWidget>

#include <string>

#include "components/gui/GSwitch.h"

class QAction;

namespace chromlet {

class TKivComboBoxController;
class TLabelBox;
class TStyleGui;

// The choices' popup: one QAction per entry (text, index as data, checked for the chosen one),
// laid out in columns; hover or the arrow keys highlight, a click, Return or Space choose,
// Escape or a click outside close.
class TKivComboPopup : public QWidget {
  Q_OBJECT

 public:
  explicit TKivComboPopup(TKivComboBoxController* owner);

  void Clear();
  QAction* AddEntry(const QString& caption, int tag);
  int Highlighted() const { return highlighted_; }
  void SetHighlighted(int index);
  // Shows the popup with its top left corner at the point (screen), moved to stay on the screen.
  void PopupAt(QPoint global);
  QRect EntryRect(int index) const;
  int EntryAt(QPoint p) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Layout();
  void Choose(int index);
  const TStyleGui* Skin() const;

  TKivComboBoxController* owner_;
  int highlighted_ = -1;
  int columnWidth_ = 0;
  int rowHeight_ = 18;
  int rows_ = 0;
  int columns_ = 0;
};

class TKivComboBoxController : public TGlyphSwitch {
  Q_OBJECT

 public:
  explicit TKivComboBoxController(QWidget* parent = nullptr);
  ~TKivComboBoxController() override;

  TKivComboPopup* Popup() const { return popup_; }
  int32_t EntriesPerColumn = 12;

  // The ";"-separated fields of the caption; an empty caption is one empty choice.
  int32_t ItemsCount() const;
  // Field i, UTF-8; empty outside 0..ItemsCount − 1.
  std::string GetItemText(int32_t i) const;
  // A new caption empties the popup, so the next click builds it again.
  void SetCaption(const std::u16string& text) override;
  // Opens the popup below the lower left corner.
  Q_INVOKABLE void Click() override;
  void MenuClick(QAction* entry);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TKivComboPopup;
  void RestoreHint();

  TKivComboPopup* popup_;
  QString hint_;
};

class TKivCheckBox : public TControllerWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TKivCheckBox(QWidget* parent = nullptr);

  TGlyphSwitch* Switch() const { return switch_; }
  TLabelBox* ALabel() const { return label_; }
  const std::u16string& Caption() const;
  void SetCaption(const std::u16string& text);
  bool Checked() const { return switch_->SelectorPosition() > 0; }
  void SetChecked(bool flag);
  TColor Color() const { return color_; }
  void SetColor(TColor c);

  TControllerEvent OnChange;
  TControllerEvent OnClick;

  QSize sizeHint() const override { return {120, 20}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LabelClick();

  TGlyphSwitch* switch_;
  TLabelBox* label_;
  TColor color_ = 0x0B0B0B;
};

}  // namespace chromlet
