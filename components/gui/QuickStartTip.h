// The tip window and the notifier that flashes short messages with it. The window is a
// frameless tool window on top that never takes the focus (Qt::WindowDoesNotAcceptFocus,
// WA_ShowWithoutActivating): a bevel, the text, an "X" switch that closes it, and a pointer
// triangle that stays hidden. It fades out over the last second of its time; the mouse resting
// on it starts the time again. The fade is the window's opacity, which needs a compositor to
// be seen under X11. Texts are UTF-16 and shown whole. Main thread only.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>

class QLabel;

namespace chromlet {

class TGlyphSwitch;
class TKivBevel;
class TStyleGui;

enum class TTriangleDirection { tdOff, tdUp, tdDown, tdLeft, tdRight };

// A filled triangle 15 pixels high pointing in its direction.
class TTriangleShape : public QWidget {
  Q_OBJECT

 public:
  explicit TTriangleShape(QWidget* parent = nullptr);
  TTriangleDirection Direction = TTriangleDirection::tdOff;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TQuickStartTipWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 500;
  static constexpr int kTickMs = 50;

  explicit TQuickStartTipWindow(QWidget* parent = nullptr);

  const std::u16string& Caption() const { return caption_; }
  // Reports "Exception in TQuickStartTipWindow.SetCaption" when it fails.
  void SetCaption(const std::u16string& text);
  // Height := lines × 15 + 50, the label and close button arranged, shown without taking the
  // focus; a duration above 0 starts the fade, 0 or less keeps the window until it is closed.
  void ShowTip(int durationMs);

  // One tick of the fade (the timer's): remaining −= 50, alpha := min(255, remaining × 255 /
  // 1000), hidden at 0. Public so a test can run the clock.
  void Tick();
  int Remaining() const { return remaining_; }
  int Duration() const { return duration_; }
  int Alpha() const { return alpha_; }
  bool Fading() const { return timer_.isActive(); }
  // The mouse rests on the window: the full time again.
  void RestartTime();

  QLabel* Label() const { return label_; }
  TGlyphSwitch* CloseButton() const { return closeButton_; }
  TKivBevel* Bevel() const { return bevel_; }
  TTriangleShape* Pointer() const { return pointer_; }
  TStyleGui* Skin() const { return skin_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TStyleGui* skin_;
  TKivBevel* bevel_;
  QLabel* label_;
  TGlyphSwitch* closeButton_;
  TTriangleShape* pointer_;
  QTimer timer_;
  std::u16string caption_;
  int duration_ = 0;
  int remaining_ = 0;
  int alpha_ = 255;
};

class TPopupNotifier {
 public:
  // The form that gets the focus back after each message.
  explicit TPopupNotifier(QWidget* form);
  ~TPopupNotifier();
  TPopupNotifier(const TPopupNotifier&) = delete;
  TPopupNotifier& operator=(const TPopupNotifier&) = delete;

  // The text centred in Arial 20 pt in a window at (x, y) of that width, for 2000 ms.
  void Popup(int x, int y, int width, const std::u16string& text);
  // As Popup, the window's width the text's + 50 kept within minimum .. maximum, centred on x.
  void PopupCentered(int centreX, int y, int minimumWidth, int maximumWidth, const std::u16string& text);
  // Made on first use.
  TQuickStartTipWindow* Window() const { return window_; }

 private:
  TQuickStartTipWindow* Prepare();
  QPointer<QWidget> form_;
  QPointer<TQuickStartTipWindow> window_;
};

}  // namespace chromlet
