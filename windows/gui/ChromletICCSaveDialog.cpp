/*
 * Builds the form for saving an ICC profile, keeps its visible controls in step with the chosen
 * profile type and returns the choices as TICCSaveOptions. ArrangeICCDialog decides what is shown
 * for a type, the base-profile box and the LUT size; ICCTypeRadioGroupClick carries that decision
 * out. It runs on each showing and after clicks on the type or the base-profile box. OK passes
 * through a check of the base file before the dialog is accepted, and the caller then reads
 * Options.
 */
#include "windows/gui/ChromletICCSaveDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "components/gui/SettingsSelectors.h"
#include "components/gui/StyleGUI.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletRadioGroup.h"
#include "windows/gui/ChromletRetranslate.h"

namespace chromlet {

void CenterOnScreen(QWidget* w);

namespace {
QString T(const char* english) { return TrText(english); }

// The parent owns the box. The object name is fixed Latin text, while the caption is translated,
// so lookups by name work in every language.
QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption, bool on, int x, int y) {
  auto* box = new QCheckBox(T(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  box->setGeometry(x, y, 240, 22);
  return box;
}
}  // namespace

TChromletICCSaveDialogForm::TChromletICCSaveDialogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ChromletICCSaveDialogForm"));
  setWindowTitle(T("Save ICC profile as..."));
  setFixedSize(470, 300);
  ICCTypeRadioGroup = new TRadioGroupBox(this);
  ICCTypeRadioGroup->setObjectName(QStringLiteral("ICCTypeRadioGroup"));
  ICCTypeRadioGroup->setTitle(T(" ICC Type "));
  ICCTypeRadioGroup->SetItems({T("Abstract Profile"), T("Printer Profile"), T("Display Profile"), T("Input Profile")});
  // Type 0 is chosen before OnClick is attached, so the arranging code does not run while the
  // widgets it touches are still null.
  ICCTypeRadioGroup->SetItemIndex(0);
  ICCTypeRadioGroup->setGeometry(10, 10, 190, 130);
  ICCTypeRadioGroup->OnClick = [this] { ICCTypeRadioGroupClick(); };
  LogCLutCheckBox = NewCheck(this, "LogCLutCheckBox", "LUT designed for LogC", false, 215, 18);
  ResetWhiteBalanceCheckBox = NewCheck(this, "ResetWhiteBalanceCheckBox", "Reset White Balance", true, 215, 44);
  Gamma18CheckBox = NewCheck(this, "Gamma18CheckBox", "Gamma 1.8 for Capture1", true, 215, 70);
  CreateCostyleCheckBox = NewCheck(this, "CreateCostyleCheckBox", "Create .costyle file", true, 215, 96);
  BaseOnICCProfileCheckBox = NewCheck(this, "BaseOnICCProfileCheckBox", "Base on profile:", false, 10, 152);
  // The clicked signal reports user clicks and not setChecked calls. Code that changes this box
  // has to call ICCTypeRadioGroupClick itself to bring the layout up to date.
  connect(BaseOnICCProfileCheckBox, &QCheckBox::clicked, this, [this] { ICCTypeRadioGroupClick(); });
  BaseICCFileSelector = new TKivSettingsFileSelector(this);
  BaseICCFileSelector->setObjectName(QStringLiteral("BaseICCFileSelector"));
  BaseICCFileSelector->setGeometry(10, 178, 450, 24);
  // This text is replaced by ICCTypeRadioGroupClick at the first showing, before the user can read
  // it.
  LutSizeLabel = new QLabel(T("LutSize: "), this);
  LutSizeLabel->setObjectName(QStringLiteral("LutSizeLabel"));
  LutSizeLabel->setGeometry(10, 216, 300, 22);
  OKBtn = new QPushButton(T("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  OKBtn->setGeometry(294, 262, 80, 27);
  // OK goes through OKBtnClick rather than straight to accept, because a checked base profile
  // needs an existing file.
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  CancelBtn = new QPushButton(T("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(380, 262, 80, 27);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  CenterOnScreen(this);
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
  RememberEnglishTexts(this);
}

// LutSizeShown is a public field that the owner may change between showings of the same dialog, so
// the arrangement is worked out again each time. Writing the file name back to the selector and
// fixing its height restore its look after the controls were shown or hidden.
void TChromletICCSaveDialogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ICCTypeRadioGroupClick();
  BaseICCFileSelector->SetFileName(BaseICCFileSelector->FileName());
  BaseICCFileSelector->setFixedHeight(24);
  BaseICCFileSelector->update();
}

void TChromletICCSaveDialogForm::ICCTypeRadioGroupClick() {
  // The arrangement depends on these three inputs alone, so the same choices give the same layout
  // regardless of the order of clicks.
  const TICCArrangement a =
      ArrangeICCDialog(ICCTypeRadioGroup->ItemIndex(), BaseOnICCProfileCheckBox->isChecked(), LutSizeShown);
  // Finding the prefix at position 0 tells the "by base profile" case from a numeric one. The text
  // is then put together again from translated parts: a size of 33 gives "3DLUT Size: 33" in
  // English. A change of the wording in ArrangeICCDialog must keep this prefix.
  const std::string sizeText = a.LutSizeText.rfind("3DLUT Size: By", 0) == 0
                                   ? _("3DLUT Size: By base profile")
                                   : _("3DLUT Size: ") + std::to_string(LutSizeShown);
  LutSizeLabel->setText(QString::fromStdString(sizeText));
  // Hiding a box does not clear it. A choice survives switching the type back and forth, and
  // Options still reports the check state of a hidden box.
  Gamma18CheckBox->setVisible(a.Gamma18Visible);
  BaseOnICCProfileCheckBox->setVisible(a.BaseOnProfileVisible);
  BaseICCFileSelector->setVisible(a.BaseFileVisible);
  CreateCostyleCheckBox->setVisible(a.CreateCostyleVisible);
  LogCLutCheckBox->setVisible(a.LogCVisible);
  ResetWhiteBalanceCheckBox->setVisible(a.ResetWhiteBalanceVisible);
  BaseICCFileSelector->setFixedHeight(24);
  BaseICCFileSelector->update();
}

void TChromletICCSaveDialogForm::OKBtnClick() {
  // An unchecked box lets any file name pass, even an empty one. With the box checked and the file
  // missing, returning before accept keeps the dialog and its entries as they are.
  if (BaseOnICCProfileCheckBox->isChecked() && !FileExistsW(BaseICCFileSelector->FileName())) {
    ShowMessageProc(FillPlaceholder(_("Base profile %s not found"), "%s", WideToUTF8(BaseICCFileSelector->FileName())));
    Beep();
    return;
  }
  accept();
}

TICCSaveOptions TChromletICCSaveDialogForm::Options() const {
  TICCSaveOptions o;
  // The type is the position in the list given to SetItems: 0 abstract, 1 printer, 2 display, 3
  // input. Reordering those captions would change the meaning of this number.
  o.Type = ICCTypeRadioGroup->ItemIndex();
  o.LogC = LogCLutCheckBox->isChecked();
  o.ResetWhiteBalance = ResetWhiteBalanceCheckBox->isChecked();
  o.Gamma18 = Gamma18CheckBox->isChecked();
  o.CreateCostyle = CreateCostyleCheckBox->isChecked();
  o.BaseOnProfile = BaseOnICCProfileCheckBox->isChecked();
  o.BaseProfile = BaseICCFileSelector->FileName();
  return o;
}

}  // namespace chromlet
