// The two path settings of the preferences and export dialogs: a folder (label, an edit shown
// while the user types a folder, and a "..." button for the folder dialog) and a file (label
// and "..." button for the open dialog). Each shows its value shortened to the label's width.
// Paths are UTF-16 throughout. Colours are TColor ($00BBGGRR); the skin finds the folder
// selector by its class name and sets its Color. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "core/Images.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace chromlet {

class TKivSettingsDirectorySelector : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TKivSettingsDirectorySelector(QWidget* parent = nullptr);

  const std::u16string& Directory() const { return directory_; }
  // The label colour rule, then, when the value differs: stores it, shows it shortened to the
  // label's width ("<Empty>" when empty) and fires OnChange.
  void SetDirectory(const std::u16string& value);
  bool ChooseApplication = false;
  std::function<void(TKivSettingsDirectorySelector*)> OnChange;

  // Until set, the palette's window colour, and nothing is painted under the label.
  TColor Color() const;
  void SetColor(TColor c);
  // The panel's font colour: set here, else the palette's text colour.
  TColor FontColor() const;
  void SetFontColor(TColor c);

  QLabel* Label() const { return label_; }
  QLineEdit* Edit() const { return edit_; }
  QPushButton* Button() const { return button_; }
  // What the button does (the folder dialog, or with ChooseApplication the open dialog).
  void Browse();
  // Ends the typing: an existing folder or a text beginning with "online:" is taken, anything
  // else beeps and changes nothing. Only while the edit is shown.
  void CommitEdit();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyLabelColour();
  void StartEdit();
  void ShowValue();

  QLabel* label_;
  QLineEdit* edit_;
  QPushButton* button_;
  std::u16string directory_;
  std::optional<TColor> color_;
  std::optional<TColor> fontColor_;
};

class TKivSettingsFileSelector : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TKivSettingsFileSelector(QWidget* parent = nullptr);

  const std::u16string& FileName() const { return fileName_; }
  // Stores the name, marks the label out of date, repaints and fires OnChange (also for the
  // name it had).
  void SetFileName(const std::u16string& value);
  // The open dialog's filter: "description|pattern" pairs (UTF-8).
  std::string Mask;
  std::function<void(TKivSettingsFileSelector*)> OnChange;

  // Until set, the palette's window colour, and nothing is painted under the label.
  TColor Color() const;
  void SetColor(TColor c);

  QLabel* Label() const { return label_; }
  QPushButton* Button() const { return button_; }
  bool LabelUpToDate() const { return labelUpToDate_; }
  void Browse();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateLabel();

  QLabel* label_;
  QPushButton* button_;
  std::u16string fileName_;
  std::optional<TColor> color_;
  bool labelUpToDate_ = false;
};

}  // namespace chromlet
