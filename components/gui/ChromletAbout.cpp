/*
 * Paints a banner and shows it in a fixed-size dialog above a text label. The banner is drawn when
 * the dialog is shown rather than when it is built, because the pixel ratio of its screen is
 * needed first. The text comes in through SetAboutText. Mouse presses on the dialog itself arrive
 * at mousePressEvent, those on the picture and the label at eventFilter, and both end in accept().
 */
#include "components/gui/ChromletAbout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

#include "components/gui/KivImage.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
constexpr int kWidth = 801, kHeight = 630, kPictureHeight = 255;
}

// Works in logical coordinates of 801 × 255 throughout; the image alone is larger. At a ratio of
// 1.25 it has 1002 × 319 pixels. A ratio below 1 is treated as 1.
QImage DrawAboutPicture(qreal ratio) {
  ratio = std::max<qreal>(ratio, 1.0);
  QImage picture(int(std::ceil(kWidth * ratio)), int(std::ceil(kPictureHeight * ratio)), QImage::Format_ARGB32_Premultiplied);
  // Must be set before the painter opens on the image, since the painter takes its scale from it.
  picture.setDevicePixelRatio(ratio);
  QPainter canvas(&picture);
  canvas.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, 0, kPictureHeight);
  ground.setColorAt(0.0, QColor(18, 18, 22));
  ground.setColorAt(1.0, QColor(0, 0, 0));
  canvas.fillRect(QRectF(0, 0, kWidth, kPictureHeight), ground);
  // A fan of S-shaped tone curves, one per hue, like a grade pulled apart by channel.
  const int curves = 36;
  for (int i = 0; i < curves; ++i) {
    // Dividing by 35 makes t run from 0 to exactly 1 over the 36 curves.
    const double t = double(i) / (curves - 1);
    // The hue stops at 0.92 because 1.0 would be red again, the same as 0.
    QColor c = QColor::fromHsvF(float(t * 0.92), 0.75f, 1.0f);
    c.setAlphaF(0.55f);
    QPainterPath path;
    // Spreads the curves by -35 to 35 pixels. The sine below is 0 at both ends, so they start
    // together at y = 231 and close up again near 36. Halfway, the first passes y = 168.5 and the
    // last 98.5.
    const double lift = (t - 0.5) * 70.0;
    for (int x = 300; x <= kWidth; x += 4) {
      const double u = double(x - 300) / (kWidth - 300);
      // An S around the diagonal: the added sine is 0 at u = 0, 0.5 and 1, and its swing grows
      // with t.
      const double s = u + 0.18 * std::sin(2.0 * M_PI * u) * (0.4 + t);
      const double y = kPictureHeight - 24 - s * (kPictureHeight - 60) - lift * std::sin(M_PI * u);
      if (x == 300) path.moveTo(x, y); else path.lineTo(x, y);
    }
    canvas.setPen(QPen(c, 1.6));
    canvas.drawPath(path);
  }
  // The grid a LUT lives on, faint behind the curves.
  canvas.setPen(QPen(QColor(255, 255, 255, 28), 1.0));
  // Nine lines each way enclose eight cells, 62.625 wide and 25.875 high.
  for (int k = 0; k <= 8; ++k) {
    const double x = 300 + k * (kWidth - 300) / 8.0, y = 24 + k * (kPictureHeight - 48) / 8.0;
    canvas.drawLine(QPointF(x, 24), QPointF(x, kPictureHeight - 24));
    canvas.drawLine(QPointF(300, y), QPointF(kWidth, y));
  }
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(58);
  title.setBold(true);
  canvas.setFont(title);
  canvas.setPen(Qt::white);
  canvas.drawText(QRectF(32, 60, 300, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Chromlet"));
  QFont line(QStringLiteral("Arial"));
  line.setPixelSize(17);
  canvas.setFont(line);
  canvas.setPen(QColor(200, 200, 200));
  canvas.drawText(QRectF(34, 140, 300, 26), Qt::AlignLeft | Qt::AlignVCenter,
                  QString::fromStdString(_("Colour grading into 3D LUTs")));
  // The painter has to let go of the image before it is returned, as an image should not be copied
  // or moved while it is being painted on.
  canvas.end();
  return picture;
}

TChromletAboutForm::TChromletAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      image_(new TKivImage(this)),
      label_(new QLabel(this)) {
  setObjectName(QStringLiteral("ChromletAboutForm"));
  setWindowTitle(QString::fromStdString(_("About")));
  setFixedSize(kWidth, kHeight);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  image_->setObjectName(QStringLiteral("Image1"));
  image_->setGeometry(0, 0, kWidth, kPictureHeight);
  image_->SetColor(0);
  image_->setFocusPolicy(Qt::NoFocus);
  // The child widgets get the presses that fall on them, so the dialog watches both through
  // eventFilter.
  image_->installEventFilter(this);
  label_->setObjectName(QStringLiteral("AboutLabel"));
  // Plain text, so markup characters in the supplied text show as they are.
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->move(32, 261);
  QPalette white = label_->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  label_->setPalette(white);
  label_->installEventFilter(this);
  // Centres on the area left free by panels and taskbars. width() and height() are already final
  // because the size was fixed above. Without a screen the position is left to the window system.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

void TChromletAboutForm::SetAboutText(const std::u16string& text) {
  label_->setText(QString::fromStdU16String(text));
  // The label has no layout and must be resized for each new text. It is held to 737 × 353 so that
  // it keeps clear of the right and bottom edges; what goes beyond is cut off.
  label_->resize(label_->sizeHint().boundedTo(QSize(kWidth - 64, kHeight - 261 - 16)));
}

void TChromletAboutForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Drawn for the screen it shows on, so it stays sharp at any scale.
  const qreal ratio = devicePixelRatioF();
  // pictureRatio_ starts at 0, so the first show always draws. Later shows reuse the picture
  // unless the ratio has changed.
  if (ratio != pictureRatio_) {
    pictureRatio_ = ratio;
    image_->SetBackground(DrawAboutPicture(ratio));
  }
}

void TChromletAboutForm::mousePressEvent(QMouseEvent*) { accept(); }

bool TChromletAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == image_ || watched == label_) && event->type() == QEvent::MouseButtonPress) {
    accept();
    // True ends the event here, so the picture or label does not handle a press that has already
    // closed the dialog.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace chromlet
