/*
 * Two composite widgets that show a path shortened to fit and let the user replace it. In the
 * folder selector, typing (StartEdit, then CommitEdit) and the dialog (Browse) both end in
 * SetDirectory, which updates the label at once and calls OnChange only for a new value. In the
 * file selector, Browse ends in SetFileName, which only marks the label stale; the next paint
 * rebuilds it. Event filters on the label and the edit carry clicks, keys and focus loss to the
 * folder selector.
 */
#include "components/gui/SettingsSelectors.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr TColor kSilver = 0xC0C0C0;

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

// Red goes into the lowest byte, the reverse of the usual RRGGBB order: red 0x12, green 0x34, blue
// 0x56 gives 0x563412.
TColor QColorToTColor(const QColor& c) { return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16; }

void SetLabelColour(QLabel* label, TColor c) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ColorToQColor(c));
  label->setPalette(p);
}

QPushButton* MakeButton(QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(QStringLiteral("Button"));
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

// --- Folder ---

TKivSettingsDirectorySelector::TKivSettingsDirectorySelector(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), edit_(new QLineEdit(this)), button_(MakeButton(this)) {
  // A click on the panel beside the label takes the focus from an open edit, whose FocusOut then
  // commits the text.
  setFocusPolicy(Qt::ClickFocus);
  label_->setObjectName(QStringLiteral("Label"));
  label_->setText(Tr("<not selected>"));
  // Plain text keeps Qt from reading "<Empty>" or a folder name with angle brackets as markup.
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setCursor(Qt::IBeamCursor);
  label_->installEventFilter(this);
  edit_->setObjectName(QStringLiteral("Edit"));
  edit_->hide();
  edit_->installEventFilter(this);
  button_->setToolTip(Tr("Please choose directory"));
  connect(button_, &QPushButton::clicked, this, &TKivSettingsDirectorySelector::Browse);
  resize(393, 22);
}

TColor TKivSettingsDirectorySelector::FontColor() const {
  return fontColor_ ? *fontColor_ : QColorToTColor(palette().color(QPalette::WindowText));
}

void TKivSettingsDirectorySelector::SetFontColor(TColor c) {
  fontColor_ = c;
  ApplyLabelColour();
}

TColor TKivSettingsDirectorySelector::Color() const {
  return color_ ? *color_ : QColorToTColor(palette().color(QPalette::Window));
}

void TKivSettingsDirectorySelector::SetColor(TColor c) {
  color_ = c;
  ApplyLabelColour();
  update();
}

void TKivSettingsDirectorySelector::ApplyLabelColour() {
  // On a black panel with black text the value stays readable in silver.
  const TColor font = FontColor() & 0xFFFFFF;
  // Silver replaces the font colour only when both colours are 0 in their lower 24 bits. Panel 0
  // with font 0x0000FF stays red; panel 0 with font 0 becomes 0xC0C0C0.
  SetLabelColour(label_, (Color() & 0xFFFFFF) != 0 || font != 0 ? font : kSilver);
}

void TKivSettingsDirectorySelector::ShowValue() {
  if (directory_.empty()) {
    label_->setText(Tr("<Empty>"));
    return;
  }
  label_->setText(QString::fromStdU16String(ShortenPathToWidth(directory_, label_->fontMetrics(), label_->width())));
}

void TKivSettingsDirectorySelector::SetDirectory(const std::u16string& value) {
  ApplyLabelColour();
  // The early return keeps a handler that sets the same folder again from looping. It also means
  // that setting an empty value on a new selector leaves "<not selected>" in place.
  if (value == directory_) return;
  directory_ = value;
  ShowValue();
  if (OnChange) OnChange(this);
}

void TKivSettingsDirectorySelector::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  // At 393 x 22 the label is 363 wide and starts at y 4 (22 / 2 - 7), and the button covers x 369
  // to 390. The max calls keep sizes at 1 or more when the panel is tiny.
  label_->setGeometry(0, std::max(h / 2 - 7, 0), std::max(1, w - 30), h);
  edit_->setGeometry(0, 1, std::max(1, w - 30), std::max(1, h - 2));
  button_->setGeometry(w - 24, 0, 22, std::max(1, h - 1));
  ApplyLabelColour();
  // The path is shortened again for the new width. An empty value is skipped so that a resize does
  // not turn "<not selected>" into "<Empty>".
  if (!directory_.empty()) ShowValue();
}

void TKivSettingsDirectorySelector::paintEvent(QPaintEvent*) {
  // Until a colour is set (the skin sets it) the parent's background shows through.
  if (!color_) return;
  QPainter canvas(this);
  canvas.fillRect(rect(), ColorToQColor(*color_));
}

void TKivSettingsDirectorySelector::StartEdit() {
  // The edit gets the full path, never the shortened text the label shows.
  edit_->setText(QString::fromStdU16String(directory_));
  edit_->show();
  edit_->setFocus(Qt::MouseFocusReason);
  edit_->selectAll();
  label_->hide();
}

void TKivSettingsDirectorySelector::CommitEdit() {
  // Hiding the focused edit sends it a FocusOut, which leads back here through eventFilter. This
  // test ends that second call, so one edit is committed once.
  if (edit_->isHidden()) return;
  edit_->hide();
  label_->show();
  const std::u16string typed = edit_->text().toStdU16String();
  if (typed.rfind(u"online:", 0) == 0 || DirectoryExistsW(typed)) {
    SetDirectory(typed);
  } else if (typed != directory_) {
    // Putting the value back (Esc) is no mistake to beep at.
    Beep();
  }
}

void TKivSettingsDirectorySelector::Browse() {
  if (ChooseApplication) {
    const std::u16string name = NewOpenFileDialog(this, UTF8ToWide(_("Programs")) + u"|*", ExtractFilePathW(directory_));
    if (!name.empty()) SetDirectory(name);
    return;
  }
  // The dialog writes its pick into a copy. Written straight into directory_, the new folder would
  // equal the stored one and SetDirectory would return before OnChange.
  std::u16string folder = directory_;
  if (BrowseForFolderW(this, UTF8ToWide(_("Please choose directory")), u"/", folder)) SetDirectory(folder);
}

void TKivSettingsDirectorySelector::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  CommitEdit();
}

bool TKivSettingsDirectorySelector::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && event->type() == QEvent::MouseButtonPress && isEnabled()) {
    StartEdit();
    return true;
  }
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Moving the focus normally commits already, through the edit's FocusOut; CommitEdit then
        // finds the edit hidden and returns. The key is consumed so that it does not press a
        // dialog's default button.
        setFocus(Qt::OtherFocusReason);
        CommitEdit();
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        // The old value must be back before the focus moves, because the focus change itself
        // commits whatever the edit holds.
        edit_->setText(QString::fromStdU16String(directory_));
        setFocus(Qt::OtherFocusReason);
        CommitEdit();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      CommitEdit();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- File ---

TKivSettingsFileSelector::TKivSettingsFileSelector(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), button_(MakeButton(this)) {
  label_->setObjectName(QStringLiteral("Label"));
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  button_->setToolTip(Tr("Select File"));
  connect(button_, &QPushButton::clicked, this, &TKivSettingsFileSelector::Browse);
  resize(393, 24);
}

TColor TKivSettingsFileSelector::Color() const {
  return color_ ? *color_ : QColorToTColor(palette().color(QPalette::Window));
}

void TKivSettingsFileSelector::SetColor(TColor c) {
  color_ = c;
  update();
}

void TKivSettingsFileSelector::SetFileName(const std::u16string& value) {
  fileName_ = value;
  labelUpToDate_ = false;
  update();
  // There is no test for an equal name, so an OnChange handler that sets the name unconditionally
  // would call itself without end.
  if (OnChange) OnChange(this);
}

void TKivSettingsFileSelector::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  label_->setGeometry(0, std::max(h / 2 - 8, 0), std::max(1, w - 30), h);
  button_->setGeometry(w - 24, 0, 22, std::max(1, h - 2));
  labelUpToDate_ = false;
  update();
}

void TKivSettingsFileSelector::UpdateLabel() {
  try {
    if (fileName_.empty()) {
      label_->setText(Tr("<Empty>"));
    } else {
      std::u16string shown = ShortenPathToWidth(fileName_, label_->fontMetrics(), width() - button_->width() - 4);
      // When no shortened form fits, the bare file name is shown, even if the label cuts it off.
      if (shown.empty()) shown = ExtractFileNameW(fileName_);
      label_->setText(QString::fromStdU16String(shown));
      label_->resize(label_->width(), std::max(1, height()));
    }
    // Set last, so that after an exception the label still counts as stale and the next paint
    // tries again.
    labelUpToDate_ = true;
  } catch (...) {
    ShowMessage("Exception in FileSelector.UpdateLabel");
  }
}

void TKivSettingsFileSelector::paintEvent(QPaintEvent*) {
  // Rebuilding here uses the current width and turns several name changes or resizes between two
  // paints into one rebuild.
  if (!labelUpToDate_) UpdateLabel();
  // Until a colour is set the parent's background shows through.
  if (!color_) return;
  QPainter canvas(this);
  canvas.fillRect(rect(), ColorToQColor(*color_));
}

void TKivSettingsFileSelector::Browse() {
  const std::u16string name = NewOpenFileDialog(this, UTF8ToWide(Mask), ExtractFilePathW(fileName_));
  if (!name.empty()) SetFileName(name);
}

}  // namespace chromlet
