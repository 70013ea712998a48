/*
 * Shows the progress of a running operation and collects the user's wish to stop it in one flag.
 * StartProgress clears the flag and shows the dialog; the operation then calls SetProgress,
 * directly or through ProgressCallback, and learns from the result whether to stop. Cancel, Escape
 * and the close box just raise the flag and leave the dialog on screen.
 */
#include "components/gui/ProgressCancelDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "components/gui/StyleGUI.h"
#include "platform/Translation.h"

namespace chromlet {

TProgressCancelDialog::TProgressCancelDialog(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      gauge_(new QProgressBar(this)),
      cancelButton_(new QPushButton(this)) {
  setObjectName(QStringLiteral("ProgressCancelDialog"));
  setWindowModality(Qt::ApplicationModal);
  resize(424, 93);
  setMinimumSize(200, 93);
  gauge_->setObjectName(QStringLiteral("ProgressGauge"));
  gauge_->setRange(0, 100);
  gauge_->setValue(0);
  gauge_->setTextVisible(true);
  gauge_->setGeometry(16, 16, 392, 22);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  cancelButton_->setText(QString::fromStdString(_("Cancel")));
  cancelButton_->setGeometry(174, 52, 75, 25);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
}

void TProgressCancelDialog::StartProgress(const std::u16string& caption) {
  cancelled_ = false;
  setWindowTitle(QString::fromStdU16String(caption));
  gauge_->setValue(0);
  if (QWidget* owner = parentWidget()) {
    const QRect area = owner->window()->frameGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

bool TProgressCancelDialog::SetProgress(int value) {
  // Events run just when the number changes, so repeated calls with the same percentage stay
  // cheap. A click on Cancel is therefore noticed at the next change.
  if (value != gauge_->value()) {
    gauge_->setValue(value);
    QApplication::processEvents();
  }
  return cancelled_;
}

TLutProgressCallback TProgressCancelDialog::ProgressCallback() {
  // The callback holds a plain pointer to the dialog, so the dialog must outlive the operation
  // that uses it.
  return [this](int percent) { return SetProgress(percent); };
}

void TProgressCancelDialog::resizeEvent(QResizeEvent*) {
  // The gauge keeps its left, top and right margins; the button stays centred under it.
  gauge_->setGeometry(16, 16, width() - 32, 22);
  // At the initial 424 × 93 this gives (424 − 75) / 2 = 174 and 93 − 41 = 52, the position set in
  // the constructor.
  cancelButton_->move((width() - cancelButton_->width()) / 2, height() - 41);
}

// Escape in a QDialog arrives here. The base reject is not called because it would hide the dialog
// while the operation still runs.
void TProgressCancelDialog::reject() { cancelled_ = true; }

void TProgressCancelDialog::closeEvent(QCloseEvent* event) {
  cancelled_ = true;
  event->ignore();
}

}  // namespace chromlet
