// The Image menu's pixel tools on the working image (the renderer held while the records
// change) and the mask file of the skin-mask request.
#include <QAction>
#include <QApplication>
#include <QMenu>

#include "components/gui/ImageWithZoom.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain_ImageTools.h"
#include "mainwindow/gui/ChromletMain.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {

bool TChromletMainForm::LoadAlphaFromImageFile(const std::string& fileName) {
  const bool held = State.RendererBlock();
  const bool ok = chromlet::LoadAlphaFromImageFile(UTF8ToWide(fileName), WorkingImage());
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  if (ok) SourceImageChanged();
  return ok;
}

void TChromletMainForm::MenuImageAlphaExperimantalCreateSkinMaskClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool created = CreateSkinMaskOnline(*this);
  QApplication::restoreOverrideCursor();
  // A failed request has shown its own report.
  if (!created) return;
  SourceImageChanged();
  ShowNotification(std::string("Alpha channel mask created"));
}

void TChromletMainForm::AfterImageRecordsChanged() {
  SourceImageChanged();
  State.RendererCreate();
  State.UpdateImage(true, false);
}

void TChromletMainForm::SplitImageToReferenceClick(bool vertical) {
  const bool held = State.RendererBlock();
  const bool ok = chromlet::SplitImageToReference(WorkingImage(), ReferenceImage, vertical);
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  if (ok) AfterImageRecordsChanged();
}

void TChromletMainForm::CropToAlphaSelectionClick() {
  // The working image unless the reference is shown without Compare.
  const bool reference = ImageWithZoom1 != nullptr && ImageWithZoom1->ShowReference() && !ImageWithZoom1->Compare;
  const bool held = State.RendererBlock();
  const bool ok = chromlet::CropToAlphaSelection(reference ? ReferenceImage : WorkingImage());
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  if (ok && !reference) AfterImageRecordsChanged();
}

void TChromletMainForm::CropCenterPartClick() {
  const bool held = State.RendererBlock();
  if (ReferenceImage.Data != nullptr) CropCenterPart(ReferenceImage);
  CropCenterPart(WorkingImage());
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  AfterImageRecordsChanged();
}

void TChromletMainForm::ConnectImageToolMenus() {
  const std::pair<const char*, std::function<void()>> items[] = {
      {"Splitimagetoimageandreference1", [this] { SplitImageToReferenceClick(false); }},
      {"Splitimagetoimageandreference2", [this] { SplitImageToReferenceClick(true); }},
      {"Croptoalphachannelselection1", [this] { CropToAlphaSelectionClick(); }},
      {"Cropcenterpart1", [this] { CropCenterPartClick(); }},
  };
  for (const auto& [name, handler] : items)
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      if (QMenu* menu = Menu("MenuImage")) menu->menuAction()->setEnabled(true);
      connect(a, &QAction::triggered, this, handler);
    }
}

}  // namespace chromlet
