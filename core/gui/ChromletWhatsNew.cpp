/*
 * Lays out a fixed-size notes window once, which can then be filled and shown as often as needed.
 * The constructor places the text box and the button and centres the window on the primary screen;
 * SetNotes replaces the text, and each show goes back to its first line.
 */
#include "core/gui/ChromletWhatsNew.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <string>

#include "platform/Translation.h"

namespace chromlet {

TChromletWhatsNewForm::TChromletWhatsNewForm(QWidget* parent)
    : QDialog(parent), memo_(new QPlainTextEdit(this)), closeButton_(new QPushButton(this)) {
  setObjectName(QStringLiteral("ChromletWhatsNewForm"));
  setWindowTitle(QString::fromStdString(_("What's New")));
  // A dialog border: fixed size, no resizing, no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(450, 516);
  memo_->setObjectName(QStringLiteral("Memo1"));
  memo_->setGeometry(0, 0, 450, 473);
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  memo_->setFont(font);
  closeButton_->setObjectName(QStringLiteral("CloseButton"));
  closeButton_->setText(QString::fromStdString(_("Close")));
  closeButton_->setGeometry(187, 484, 75, 25);
  // Accepting hides the dialog and ends a modal run; the object itself stays for the next show.
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

void TChromletWhatsNewForm::SetNotes(const std::u16string& text) {
  QString notes = QString::fromStdU16String(text);
  notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo_->setPlainText(notes);
}

void TChromletWhatsNewForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window outlives a close, so without this it would reopen where the reader last scrolled
  // to.
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->minimum());
  // The button goes 10 pixels under the text box, at 0 + 473 + 10 = 483, so the constructor's 484
  // holds only until the first show.
  closeButton_->move(closeButton_->x(), memo_->y() + memo_->height() + 10);
}

}  // namespace chromlet
