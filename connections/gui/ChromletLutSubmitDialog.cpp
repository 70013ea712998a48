/*
 * Builds the upload form once and brings it up to date each time the program shows it. The
 * constructor creates the widgets and then connects them; showEvent leads to FormShow, which takes
 * in the account's level, folders, name and address. Between shows, the edit signals keep the
 * short name in step with the LUT name, and the terms box decides whether OK can be pressed. OK
 * and Cancel merely close the dialog with a result: nothing is sent from here, and the entries
 * stay readable in the widgets.
 */
#include "connections/gui/ChromletLutSubmitDialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "connections/ChromletOnlineLUTStorage.h"
#include "core/MiscPortable.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
// Counted in UTF-16 units, as both QLineEdit's limit and QString count them. It serves as the
// field's limit and as the cut for the derived name, so the edit never has to shorten that name
// itself.
constexpr int kShortNameLength = 16;

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

// The first count characters, never half of a surrogate pair.
QString LeftCharacters(const QString& text, int count) {
  if (text.size() <= count) return text;
  // With a limit of 16 and an emoji in units 15 and 16 (counted from 0), the cut would fall right
  // behind unit 15, its first half; the result then has 15 units.
  if (count > 0 && text.at(count - 1).isHighSurrogate()) --count;
  return text.left(count);
}
}  // namespace

TChromletLutSubmitDlg::TChromletLutSubmitDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("ChromletLutSubmitDlg");
  setWindowTitle(Tr("Upload 3DLUT to Online Nimbara"));
  LutAuthorLabel = new QLabel(Tr("Author: "), this);
  LutAuthorValueLabel = new QLabel(this);
  AuthorEmailLabel = new QLabel(Tr("email:"), this);
  EmailValueLabel = new QLabel(this);
  LutNameLabel = new QLabel(Tr("LUT Name:"), this);
  LutNameEdit = new QLineEdit(Tr("LUT Name"), this);
  ShortNameLabel = new QLabel(Tr("Short:"), this);
  LutShortNameEdit = new QLineEdit(Tr("LUT Name"), this);
  LutShortNameEdit->setMaxLength(kShortNameLength);
  Label2 = new QLabel(Tr("Tags:"), this);
  ManualTagsEdit = new QLineEdit(this);
  Label1 = new QLabel(Tr("Comment:"), this);
  CommentEdit = new QLineEdit(this);
  Label3 = new QLabel(Tr("Input Gamma"), this);
  InputLogComboBox = new QComboBox(this);
  CategoryComboBox = new QComboBox(this);
  VisibleToLabel = new QLabel(Tr("Visible To"), this);
  VisibleOnlyMeRadioButton = new QRadioButton(Tr("Only me"), this);
  VisibleFriendsRadioButton = new QRadioButton(Tr("Friends"), this);
  VisibleEveryOneRadioButton = new QRadioButton(Tr("Everyone"), this);
  CommercialRadioButton = new QRadioButton(Tr("Commercial"), this);
  // The four buttons share one parent, which makes Qt radio buttons exclusive without a group.
  // Checking one here means that one is checked from the start.
  VisibleEveryOneRadioButton->setChecked(true);
  // The link target is only a dummy that makes the text clickable; the click handler asks for the
  // real address. The translation is escaped because the label reads it as HTML.
  TermsConditionsLabel = new QLabel("<a href=\"terms\">" + Tr("Click here to read terms and conditions").toHtmlEscaped() + "</a>", this);
  TermsConditionsLabel->setTextFormat(Qt::RichText);
  TermsAgreementCheckBox = new QCheckBox(Tr("I agree to terms and conditions"), this);
  OKBtn = new QPushButton(Tr("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(Tr("Cancel"), this);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(LutAuthorLabel, row, 0);
  grid->addWidget(LutAuthorValueLabel, row++, 1);
  grid->addWidget(AuthorEmailLabel, row, 0);
  grid->addWidget(EmailValueLabel, row++, 1);
  grid->addWidget(LutNameLabel, row, 0);
  grid->addWidget(LutNameEdit, row++, 1);
  grid->addWidget(ShortNameLabel, row, 0);
  grid->addWidget(LutShortNameEdit, row++, 1);
  grid->addWidget(Label2, row, 0);
  grid->addWidget(ManualTagsEdit, row++, 1);
  grid->addWidget(Label1, row, 0);
  grid->addWidget(CommentEdit, row++, 1);
  grid->addWidget(Label3, row, 0);
  grid->addWidget(InputLogComboBox, row++, 1);
  grid->addWidget(CategoryComboBox, row++, 1);
  auto* visibility = new QHBoxLayout;
  for (QRadioButton* button :
       {VisibleOnlyMeRadioButton, VisibleFriendsRadioButton, VisibleEveryOneRadioButton, CommercialRadioButton})
    visibility->addWidget(button);
  visibility->addStretch();
  grid->addWidget(VisibleToLabel, row, 0);
  grid->addLayout(visibility, row++, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(TermsConditionsLabel);
  layout->addWidget(TermsAgreementCheckBox);
  layout->addLayout(buttons);

  // Connected after the starting texts are set, so these don't count as a short name typed by the
  // user.
  connect(LutNameEdit, &QLineEdit::textChanged, this, [this] { LutNameEditChange(); });
  connect(LutShortNameEdit, &QLineEdit::textChanged, this, [this] { LutShortNameEditChange(); });
  connect(TermsConditionsLabel, &QLabel::linkActivated, this, [this] { TermsConditionsLabelClick(); });
  connect(TermsAgreementCheckBox, &QCheckBox::toggled, this, [this] { TermsAgreementCheckBoxClick(); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TChromletLutSubmitDlg::SetMainInputCurves(const std::string& names, int position) {
  mainInputCurves_ = names;
  mainInputPosition_ = position;
}

std::string TChromletLutSubmitDlg::AccessLevel() const {
  if (CommercialRadioButton->isChecked()) return "3";
  if (VisibleOnlyMeRadioButton->isChecked()) return "2";
  if (VisibleFriendsRadioButton->isChecked()) return "1";
  return "0";
}

void TChromletLutSubmitDlg::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored; they must not refresh the form in the middle of an entry.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TChromletLutSubmitDlg::FormShow() {
  // toggled fires only on a change, so the state of OK has to be set by hand for the first show.
  TermsAgreementCheckBoxClick();
  const bool categories = LutStorageAccountLevel > 0;
  CategoryComboBox->setVisible(categories);
  // Filled only while empty, so later shows keep the user's choice. "Gamma" takes the place of the
  // first field and the last field is left out, which keeps the positions equal to the main
  // list's: four fields give entries 0 to 2, and position 3 is clamped to 2.
  if (InputLogComboBox->count() == 0) {
    InputLogComboBox->addItem(Tr("Gamma"));
    const int count = CountSemicolonFields(mainInputCurves_);
    for (int i = 1; i < count - 1; ++i)
      InputLogComboBox->addItem(QString::fromStdString(GetSemicolonField(mainInputCurves_, i)));
    InputLogComboBox->setCurrentIndex(std::clamp(mainInputPosition_, 0, InputLogComboBox->count() - 1));
  }
  // clear() resets the index, so it's read before and restored by position if the new list is long
  // enough. On the first show it's -1, and the blank entry stays current.
  const int category = CategoryComboBox->currentIndex();
  CategoryComboBox->clear();
  if (categories) {
    CategoryComboBox->addItem(QString());
    for (const std::string& folder : LutStorageFolders) CategoryComboBox->addItem(QString::fromStdString(folder));
    if (category >= 0 && category < CategoryComboBox->count()) CategoryComboBox->setCurrentIndex(category);
  }
  CommercialRadioButton->setVisible(categories);
  // A hidden button could otherwise stay checked and AccessLevel would still return "3".
  if (!categories && CommercialRadioButton->isChecked()) VisibleEveryOneRadioButton->setChecked(true);
  LutAuthorValueLabel->setText(QString::fromStdString(LutStorageAccountName()));
  EmailValueLabel->setText(QString::fromStdString(LutStorageAccountEmail()));
  // Equal texts count as not typed, so the short name follows the name again.
  if (LutNameEdit->text() == LutShortNameEdit->text()) shortNameIsOwn_ = false;
  // Rows come and go with the account: the layout takes them in before the first paint.
  layout()->activate();
  adjustSize();
}

void TChromletLutSubmitDlg::LutNameEditChange() {
  if (shortNameIsOwn_) return;
  // setText emits textChanged before it returns; the counter tells LutShortNameEditChange that
  // this change isn't the user's.
  ++reentry_;
  LutShortNameEdit->setText(LeftCharacters(LutNameEdit->text(), kShortNameLength));
  --reentry_;
}

void TChromletLutSubmitDlg::LutShortNameEditChange() {
  // Emptying the field gives up the user's own short name; the next change of the LUT name fills
  // it again.
  if (LutShortNameEdit->text().isEmpty())
    shortNameIsOwn_ = false;
  else if (reentry_ == 0)
    shortNameIsOwn_ = true;
}

void TChromletLutSubmitDlg::TermsConditionsLabelClick() {
  const std::string address = LutStorageTermsAddress();
  if (!address.empty()) ShellOpen(address);
}

void TChromletLutSubmitDlg::TermsAgreementCheckBoxClick() { OKBtn->setEnabled(TermsAgreementCheckBox->isChecked()); }

// Must first be called after QApplication exists, as for any widget. The dialog has no parent and
// is never deleted, so no static destructor touches it after Qt has shut down.
TChromletLutSubmitDlg* ChromletLutSubmitDlg() {
  static TChromletLutSubmitDlg* dialog = new TChromletLutSubmitDlg();
  return dialog;
}

}  // namespace chromlet
