/*
 * Shows short messages in a floating window and lets them fade away. ShowTip sizes the window from
 * the caption's line count and starts the timer; Tick counts the remaining time down, derives the
 * opacity from it and hides the window at the end, while mouse activity puts the full time back.
 * The notifier makes one such window on first use and reuses it, so a new message replaces the one
 * still showing. The caption must be set before ShowTip, which measures it.
 */
#include "components/gui/QuickStartTip.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "components/gui/GSwitch.h"
#include "components/gui/KivBevel.h"
#include "components/gui/StyleGUI.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {
constexpr int kFadeMs = 1000;  // the last second fades
constexpr int kLineHeight = 15;
constexpr int kHeightPad = 50;
}  // namespace

TTriangleShape::TTriangleShape(QWidget* parent) : QWidget(parent) {
  resize(15, 15);
  // Mouse events pass through the triangle to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TTriangleShape::paintEvent(QPaintEvent*) {
  if (Direction == TTriangleDirection::tdOff) return;
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  const qreal w = width(), h = height();
  QPainterPath path;
  switch (Direction) {
    case TTriangleDirection::tdUp:
      path.moveTo(w / 2, 0), path.lineTo(w, h), path.lineTo(0, h);
      break;
    case TTriangleDirection::tdDown:
      path.moveTo(0, 0), path.lineTo(w, 0), path.lineTo(w / 2, h);
      break;
    case TTriangleDirection::tdLeft:
      path.moveTo(0, h / 2), path.lineTo(w, 0), path.lineTo(w, h);
      break;
    default:
      path.moveTo(0, 0), path.lineTo(w, h / 2), path.lineTo(0, h);
      break;
  }
  path.closeSubpath();
  canvas.fillPath(path, palette().color(QPalette::Light));
}

TQuickStartTipWindow::TQuickStartTipWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("QuickStartTipWindow"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  resize(kWidth, 65);
  bevel_ = new TKivBevel(this);
  bevel_->setObjectName(QStringLiteral("Bevel1"));
  bevel_->SetShape(TBevelShape::bsBox);
  bevel_->setMouseTracking(true);
  // The bevel and the label cover the window and receive the mouse events themselves. Tracking
  // makes them report moves without a pressed button, and the filter lets the window see those
  // moves.
  bevel_->installEventFilter(this);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("Label1"));
  label_->setTextFormat(Qt::PlainText);  // "&" shows as it is
  label_->move(15, 15);
  label_->setMouseTracking(true);
  label_->installEventFilter(this);
  closeButton_ = new TGlyphSwitch(this);
  closeButton_->setObjectName(QStringLiteral("CloseButton"));
  closeButton_->SetKind(TSwitchKind::skButton);
  closeButton_->SetCaption(u"X");
  closeButton_->setFocusPolicy(Qt::NoFocus);
  closeButton_->setGeometry(width() - 30, 10, 20, 20);
  closeButton_->OnClick = [this](TController*) { hide(); };
  pointer_ = new TTriangleShape(this);
  pointer_->hide();
  timer_.setInterval(kTickMs);
  QObject::connect(&timer_, &QTimer::timeout, this, &TQuickStartTipWindow::Tick);
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
}

void TQuickStartTipWindow::SetCaption(const std::u16string& text) {
  try {
    caption_ = text;
    label_->setText(QString::fromStdU16String(text));
  } catch (...) {
    ShowMessage("Exception in TQuickStartTipWindow.SetCaption");
  }
}

void TQuickStartTipWindow::resizeEvent(QResizeEvent*) {
  bevel_->setGeometry(rect());
  closeButton_->move(width() - 30, 10);
}

void TQuickStartTipWindow::ShowTip(int durationMs) {
  const int lines = CountTextLines(WideToUTF8(caption_));
  // Two lines give 2 × 15 + 50 = 80 pixels.
  resize(width(), lines * kLineHeight + kHeightPad);
  // The text starts 15 pixels from the left and stops 30 before the right edge, where the close
  // button begins: 455 of the default 500. The lower limit of 1 keeps the width positive in a very
  // narrow window.
  label_->resize(std::max(1, width() - 45), label_->sizeHint().height());
  closeButton_->setGeometry(width() - 30, 10, 20, 20);
  pointer_->hide();
  // An earlier tip may have been left half faded, so full opacity is restored before showing.
  alpha_ = 255;
  setWindowOpacity(1.0);
  show();
  raise();
  if (durationMs > 0) {
    remaining_ = duration_ = durationMs;
    timer_.start();
  } else {
    // Without this, the countdown of an earlier timed tip would go on and hide the one that is
    // meant to stay.
    timer_.stop();
  }
}

void TQuickStartTipWindow::Tick() {
  remaining_ -= kTickMs;
  // Above 1000 ms the result is limited to 255, so the window stays opaque; at 500 ms left it is
  // 500 × 255 / 1000 = 127.
  alpha_ = std::clamp(remaining_ * 255 / kFadeMs, 0, 255);
  setWindowOpacity(alpha_ / 255.0);
  if (remaining_ <= 0) {
    timer_.stop();
    hide();
  }
}

void TQuickStartTipWindow::RestartTime() {
  // Just the time is reset here; the opacity follows at the next tick. With 300 ms left of 2000,
  // that tick computes from 1950 and the window is opaque again. A tip without a duration has no
  // running timer and nothing to restart.
  if (timer_.isActive()) remaining_ = duration_;
}

void TQuickStartTipWindow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  RestartTime();
}

bool TQuickStartTipWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == label_ || watched == bevel_) && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter))
    RestartTime();
  // The event is observed and not consumed, so the label and the bevel still handle it.
  return QWidget::eventFilter(watched, event);
}

TPopupNotifier::TPopupNotifier(QWidget* form) : form_(form) {}

TPopupNotifier::~TPopupNotifier() {
  // The window has no parent to delete it, so the notifier does. deleteLater leaves the deletion
  // to the event loop, and the QPointer is null if the window was never made or is already gone.
  if (window_) window_->deleteLater();
}

TQuickStartTipWindow* TPopupNotifier::Prepare() {
  if (!window_) window_ = new TQuickStartTipWindow(nullptr);
  QLabel* label = window_->Label();
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(20);
  label->setFont(font);
  return window_;
}

void TPopupNotifier::Popup(int x, int y, int width, const std::u16string& text) {
  try {
    TQuickStartTipWindow* tip = Prepare();
    tip->SetCaption(text);
    // The height of 30 is provisional: ShowTip keeps the position and width but sets the height
    // from the number of lines.
    tip->setGeometry(x, y, width, 30);
    tip->ShowTip(2000);
    // Activation goes back to the form in case showing the tip took it; the QPointer skips this
    // once the form is destroyed.
    if (form_) form_->activateWindow();
  } catch (...) {
    ShowMessage("Exception in PopupNotifier.Popup");
  }
}

void TPopupNotifier::PopupCentered(int centreX, int y, int minimumWidth, int maximumWidth, const std::u16string& text) {
  try {
    TQuickStartTipWindow* tip = Prepare();
    // The label's own width follows its text.
    tip->SetCaption(text);
    // Measured after Prepare has set the font and SetCaption the text, since both decide the
    // width.
    const int textWidth = tip->Label()->sizeHint().width();
    // Example: a text of 300 with limits 200 and 320 wants 350 and gets 320. If the minimum
    // exceeds the maximum, the maximum wins.
    const int width = std::min(maximumWidth, std::max(minimumWidth, textWidth + 50));
    tip->setGeometry(centreX - width / 2, y, width, 30);
    tip->ShowTip(2000);
    if (form_) form_->activateWindow();
  } catch (...) {
    ShowMessage("Exception in PopupNotifier.Popup");
  }
}

}  // namespace chromlet
