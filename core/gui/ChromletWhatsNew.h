// The "What's New" window: the release notes in a read-only text box over a Close button.
// Made once at start-up and kept; the main window fills Memo1 and shows it modally.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace chromlet {

class TChromletWhatsNewForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletWhatsNewForm(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1() const { return memo_; }
  QPushButton* CloseButton() const { return closeButton_; }
  // The notes (line breaks as LF or CR LF), shown from their start.
  void SetNotes(const std::u16string& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* memo_;
  QPushButton* closeButton_;
};

}  // namespace chromlet
