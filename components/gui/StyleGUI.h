// The skin: one per form, it gives every window the same look without the system's theme.
// StyleType picks one of four palettes (components/StyleGUI.h); UpdateGui walks a form and
// restyles each control by its class; glyph switches subscribe and get their six pictures
// drawn from their captions; glyph scroll bars get their rail and thumb. Qt's own widgets
// (edits, menus, lists, tool tips, tabs, dialogs) take the Fusion style with a palette made
// from the skin's. Pictures are drawn at the control's device pixels. Main thread only.
#pragma once

#include <QPalette>
#include <QPointer>

#include <string>
#include <vector>

#include "components/StyleGUI.h"
#include "components/gui/GUISkinner.h"
#include "core/gui/Images64_Draw_Qt.h"

namespace chromlet {

class TGlyphScrollBar;
class TGlyphSwitch;

class TStyleGui : public TGUISkinner {
  Q_OBJECT

 public:
  // The skin restyles its parent widget, its owner (the form).
  explicit TStyleGui(QWidget* owner = nullptr);
  ~TStyleGui() override;

  TStyleType StyleType() const { return styleType_; }
  // Stores the style, sets its palette, redraws the subscribed switches' pictures and, unless
  // the form is loading, restyles the owner; a window owner also gives the application its
  // Fusion style and palette.
  void SetStyleType(TStyleType style);
  const TStylePalette& Palette() const { return palette_; }
  TColor BackgroundColor() const { return palette_.BackgroundColor; }
  void SetBackgroundColor(TColor c) { palette_.BackgroundColor = c; }
  bool FontLight = false;
  unsigned FontStyle = 0;  // TFontStyle bits of the switch captions
  // Set by the window while it builds the form: SetStyleType stores without restyling.
  bool Loading = false;

  void UpdateGui(QWidget* container, bool onlyMissing, TColor colour);
  void SkinControl(QWidget* control, bool onlyMissing, TColor colour) override;
  void Subscribe(QWidget* control) override;
  void Unsubscribe(QWidget* control) override;
  const std::vector<TGlyphSwitch*>& Subscribed() const { return switches_; }

  QColor FocusColor() const override;
  QColor HoverColor() const override;

  void DrawGlyphSwitch(TGlyphSwitch* sw, bool onlyMissing, bool combo);
  void DrawGlyphScrollBar(TGlyphScrollBar* bar);

  // The palette Qt's own widgets take under this skin.
  QPalette MakeQtPalette() const;
  // Fusion and that palette for the whole application (menus, tool tips and dialogs are
  // windows of their own).
  void ApplyToApplication() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TStyleType styleType_ = TStyleType::stBlack;
  TStylePalette palette_;
  std::vector<TGlyphSwitch*> switches_;
  int32_t reentry_ = 0;
};

// A window's own skin in that style, applied to the window and its controls only (the
// application's palette stays as the main form's skin set it). Hidden; owned by the window.
TStyleGui* ApplyOwnSkin(QWidget* window, TStyleType style);

}  // namespace chromlet
