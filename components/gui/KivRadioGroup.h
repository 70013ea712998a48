// The program's radio group: a row or grid of glyph buttons of which one is selected. Its item
// texts carry a small grammar (components/KivRadioGroup.h): picture buttons, hints after a
// backquote, inner switches on a controller ("[xN]"), and whole nested groups of sub-tools
// ("|a|b") that show only their selected tool and open a menu of the others when the button is
// held for 150 ms. Nested groups are child widgets of this class, stacked. A controller whose
// value is ItemIndex as a fraction of the items. The skin reaches it by class name and its Color
// and FontColor properties and calls UpdateButtons. Item texts are UTF-16. Main thread only.
#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "core/Images.h"
#include "core/WideStringList.h"
#include "grading/gui/Controller_Qt.h"

class QAction;
class QMenu;
class QTimer;

namespace chromlet {

class TGlyphSwitch;
class TGUISkinner;
class TLabelBox;

class TKivRadioGroup : public TControllerWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)
  Q_PROPERTY(uint FontColor READ FontColor WRITE SetFontColor)

 public:
  static constexpr int kHoldMilliseconds = 150;

  explicit TKivRadioGroup(QWidget* parent = nullptr);
  ~TKivRadioGroup() override;

  // The group is its list's change handler: editing Items lays the buttons out again.
  TWideStringList& Items() { return items_; }
  const TWideStringList& Items() const { return items_; }
  void SetItems(const TWideStringList& items);

  // -1 none; another negative v: switched off, remembering button -v-1.
  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t v);
  int32_t Columns() const { return columns_; }
  void SetColumns(int32_t columns);
  bool Stacked() const { return stacked_; }
  void SetStacked(bool flag);
  // On and off as a sub-tool group inside another group.
  bool State() const { return state_; }
  void SetState(bool flag);
  bool AllowAllOff = false;
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor c);
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(const std::u16string& text);
  int32_t Tag = 0;
  // Set while the window builds the group from its layout; Loaded() clears it and builds the
  // buttons.
  bool Loading = false;
  void Loaded();

  TControllerEvent OnChange;
  TControllerEvent OnClick;
  void SetOnSwitchChange(TControllerEvent e);
  void SetOnSwitchClick(TControllerEvent e);

  // ItemIndex, plus 32 × the sub-tool's index when the selected button is a sub-tool group.
  int32_t ItemIndexWithSubtools() const;
  // The selected sub-tool group's next tool (wrapping).
  void NextSubtool();

  Q_INVOKABLE void UpdateButtons();
  void ArrangeButtons();
  int32_t VisibleItemCount() const;
  // Plain buttons only: false, nothing and none for a sub-tool group or an index outside.
  bool GetSwitchState(int32_t i) const;
  void SetSwitchState(int32_t i, bool state);
  TGlyphSwitch* GetSwitchControl(int32_t i) const;

  int32_t ButtonCount() const { return static_cast<int32_t>(buttons_.size()); }
  // A TGlyphSwitch or a nested TKivRadioGroup; none outside the list.
  QWidget* Button(int32_t i) const;
  TGlyphSwitch* PlainButton(int32_t i) const;
  TKivRadioGroup* SubtoolGroup(int32_t i) const;
  TLabelBox* CaptionBox() const { return captionBox_; }
  QMenu* SubtoolMenu() const { return menu_; }
  QTimer* HoldTimer() const { return holdTimer_; }
  // Opens the sub-tool menu at the group's top right corner (the hold timer calls it).
  Q_INVOKABLE void ShowSubtoolMenu();

  float GetControllerValueS() override;
  void SetControllerValueS(float x) override;
  void SetControllerValueSSilent(float x) override;

  QSize sizeHint() const override { return {185, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ItemsChange();
  void ButtonClick(TController* sender);
  void MenuClick(QAction* entry);
  // Button i on or off: a plain button through its State, a nested group through its State.
  void SetButtonOn(int32_t i, bool on);
  bool ButtonOn(int32_t i) const;
  void SetAllButtons();
  void UpdateStackedVisibility();
  void UpdateFocusProxy();
  void SetShowHint(bool flag);
  int32_t IndexOfButton(const QObject* button) const;
  TGlyphSwitch* NewPlainButton();
  TKivRadioGroup* NewSubtoolGroup();
  void FreeButton(int32_t i);
  // The skin the buttons have, so new ones look like the rest.
  TGUISkinner* FindSkinner() const;

  TWideStringList items_;
  std::vector<QWidget*> buttons_;
  std::vector<std::u16string> hints_;
  int32_t itemIndex_ = -1;
  int32_t columns_ = 1;
  bool stacked_ = false;
  bool state_ = false;
  bool showHint_ = true;
  bool clickGuard_ = false;
  int32_t lastNonEmpty_ = 0;
  std::u16string caption_;
  TColor color_ = 0xFFFFFF;  // clWindow until the skin sets it
  TColor fontColor_ = 0;
  TControllerEvent onSwitchChange_;
  TControllerEvent onSwitchClick_;
  TLabelBox* captionBox_;
  QMenu* menu_;
  std::u16string menuFirstCaption_;
  QTimer* holdTimer_;
};

}  // namespace chromlet
