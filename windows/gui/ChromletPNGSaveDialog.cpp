/*
 * Builds a small fixed-size dialog with two radio groups, the layout and the size of a PNG lookup
 * table, and hands back the chosen positions. The layout drives the second group: each show and
 * each layout click rewrites its two size captions and shows or hides it.
 */
#include "windows/gui/ChromletPNGSaveDialog.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "components/gui/StyleGUI.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletRadioGroup.h"
#include "windows/gui/ChromletRetranslate.h"

namespace chromlet {

namespace {
QString T(const char* english) { return TrText(english); }
}  // namespace

// Uses the available area, which leaves out taskbars and docks. The widget needs its final size
// first: 330x190 in an area of 1920x1040 at the origin lands at 795, 425.
void CenterOnScreen(QWidget* w) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    w->move(area.left() + (area.width() - w->width()) / 2, area.top() + (area.height() - w->height()) / 2);
  }
}

TChromletPNGSaveDialogForm::TChromletPNGSaveDialogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("ChromletPNGSaveDialogForm"));
  setWindowTitle(T("Save PNG 3DLUT as..."));
  setFixedSize(330, 190);
  PNGFormatRadioGroup = new TRadioGroupBox(this);
  PNGFormatRadioGroup->setObjectName(QStringLiteral("PNGFormatRadioGroup"));
  PNGFormatRadioGroup->setTitle(T(" PNG Format "));
  PNGFormatRadioGroup->SetItems({"GPUImage", "Unity", "AmplifyColor", "HALD"});
  PNGFormatRadioGroup->SetItemIndex(0);
  PNGFormatRadioGroup->setGeometry(10, 10, 150, 130);
  // Assigned after the index is set, because the handler uses LUTSizeRadioGroup, which is created
  // only on the next line.
  PNGFormatRadioGroup->OnClick = [this] { PNGFormatRadioGroupClick(); };
  LUTSizeRadioGroup = new TRadioGroupBox(this);
  LUTSizeRadioGroup->setObjectName(QStringLiteral("LUTSizeRadioGroup"));
  LUTSizeRadioGroup->setTitle(T(" LUT Size "));
  LUTSizeRadioGroup->SetItems({"25", "64"});
  LUTSizeRadioGroup->SetItemIndex(0);
  LUTSizeRadioGroup->setGeometry(170, 10, 150, 80);
  OKBtn = new QPushButton(T("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  OKBtn->setGeometry(154, 152, 80, 27);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  CancelBtn = new QPushButton(T("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(240, 152, 80, 27);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  CenterOnScreen(this);
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
  RememberEnglishTexts(this);
}

void TChromletPNGSaveDialogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PNGFormatRadioGroupClick();
}

// Changes only the captions; the chosen position stays, so the second size remains the second size
// of the new layout.
void TChromletPNGSaveDialogForm::PNGFormatRadioGroupClick() {
  const int layout = PNGFormatRadioGroup->ItemIndex();
  const auto sizes = PNGSizeItems(layout);
  for (int i = 0; i < 2; ++i) LUTSizeRadioGroup->Button(i)->setText(QString::number(sizes[size_t(i)]));
  LUTSizeRadioGroup->setVisible(PNGSizeGroupVisible(layout));
}

// Returns positions within the groups, not sizes in points. The size position is returned even
// while its group is hidden.
TPNGSaveOptions TChromletPNGSaveDialogForm::Options() const {
  return {PNGFormatRadioGroup->ItemIndex(), LUTSizeRadioGroup->ItemIndex()};
}

}  // namespace chromlet
