// The upload dialog of the online LUT storage ("Upload 3DLUT to Online Nimbara"): LUT name,
// a short name that follows the name until the user types one, tags, comment, input curve,
// category (accounts above level 0), visibility and the terms check. Created once and kept,
// so its fields keep their last values between uploads. Qt 6 Widgets.
#pragma once

#include <QDialog>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace chromlet {

class TChromletLutSubmitDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletLutSubmitDlg(QWidget* parent = nullptr);

  // The main window's input-curve list (";"-separated, "Off" first, "Load Custom 1DLUT"
  // last) and its current position; read when the dialog is next shown.
  void SetMainInputCurves(const std::string& names, int position);
  // The visibility chosen: "0" Everyone, "1" Friends, "2" Only me, "3" Commercial.
  std::string AccessLevel() const;

  // Handlers, public for the commands and tests that drive the dialog.
  void FormShow();
  void LutNameEditChange();
  void LutShortNameEditChange();
  void TermsConditionsLabelClick();
  void TermsAgreementCheckBoxClick();

  QLabel* LutAuthorLabel;
  QLabel* LutAuthorValueLabel;
  QLabel* AuthorEmailLabel;
  QLabel* EmailValueLabel;
  QLabel* LutNameLabel;
  QLineEdit* LutNameEdit;
  QLabel* ShortNameLabel;
  QLineEdit* LutShortNameEdit;
  QLabel* Label2;
  QLineEdit* ManualTagsEdit;
  QLabel* Label1;
  QLineEdit* CommentEdit;
  QLabel* Label3;
  QComboBox* InputLogComboBox;
  QComboBox* CategoryComboBox;
  QLabel* VisibleToLabel;
  QRadioButton* VisibleOnlyMeRadioButton;
  QRadioButton* VisibleFriendsRadioButton;
  QRadioButton* VisibleEveryOneRadioButton;
  QRadioButton* CommercialRadioButton;
  QLabel* TermsConditionsLabel;
  QCheckBox* TermsAgreementCheckBox;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool shortNameIsOwn_ = false;
  int reentry_ = 0;  // above 0 while the dialog itself sets the short name
  std::string mainInputCurves_;
  int mainInputPosition_ = 0;
};

// The dialog of the program, made on first use and kept.
TChromletLutSubmitDlg* ChromletLutSubmitDlg();

}  // namespace chromlet
