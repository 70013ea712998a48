// The Image menu's pixel tools on the working image (the renderer held while the records
// change) and the mask file of the skin-mask request.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "components/gui/ImageWithZoom.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "core/MiscPortable.h"
#include "components/gui/KivColorWatch.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain_ImageTools.h"
#include "mainwindow/gui/ChromletMain.h"
#include "components/gui/SettingsSelectors.h"
#include "windows/gui/ChromletPreferences.h"
#include "windows/ChromletPreferences.h"
#include "connections/PhotoshopAutomation.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {

bool TChromletMainForm::LoadAlphaFromImageFile(const std::string& fileName) {
  // The pattern of this file's tools: block the renderer, change the records, and call Unstop only
  // if the block returned true and the thread exists. The result is tested after that, so a
  // failure also lets the renderer go on.
  const bool held = State.RendererBlock();
  // The qualified name picks the free function, as the method of the same name hides it.
  const bool ok = chromlet::LoadAlphaFromImageFile(UTF8ToWide(fileName), WorkingImage());
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  if (ok) SourceImageChanged();
  return ok;
}

void TChromletMainForm::MenuImageAlphaExperimantalCreateSkinMaskClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool created = CreateSkinMaskOnline(*this);
  // Restored before the result is looked at, so a failed request does not leave the wait cursor
  // behind.
  QApplication::restoreOverrideCursor();
  // A failed request has shown its own report.
  if (!created) return;
  SourceImageChanged();
  ShowNotification(std::string("Alpha channel mask created"));
}

// Follow-up for the tools that split or crop the records: the image change is announced first,
// then the renderer is created anew, and only then is a new picture requested.
void TChromletMainForm::AfterImageRecordsChanged() {
  SourceImageChanged();
  State.RendererCreate();
  State.UpdateImage(true, false);
}

void TChromletMainForm::SplitImageToReferenceClick(bool vertical) {
  const bool held = State.RendererBlock();
  // Both records may change here, so both the reference pane and the working image are refreshed
  // afterwards. On failure neither is.
  const bool ok = chromlet::SplitImageToReference(WorkingImage(), ViewReferenceImage(), vertical);
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  if (!ok) return;
  RefreshReferencePane();
  AfterImageRecordsChanged();
}

void TChromletMainForm::CropToAlphaSelectionClick() {
  // The working image unless the reference is shown without Compare.
  const bool reference = ImageWithZoom1 != nullptr && ImageWithZoom1->ShowReference() && !ImageWithZoom1->Compare;
  const bool held = State.RendererBlock();
  // Only one of the two images is cropped, and the follow-up goes by the same choice: a cropped
  // reference needs its pane redrawn, while a cropped working image needs the renderer created
  // anew and a new result.
  const bool ok = chromlet::CropToAlphaSelection(reference ? ViewReferenceImage() : WorkingImage());
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  if (ok && reference) RefreshReferencePane();
  if (ok && !reference) AfterImageRecordsChanged();
}

void TChromletMainForm::CropCenterPartClick() {
  const bool held = State.RendererBlock();
  // The reference is optional and is cropped only when it holds pixels. Both crops share one hold,
  // so the renderer does not run between them.
  if (ViewReferenceImage().Data != nullptr) CropCenterPart(ViewReferenceImage());
  CropCenterPart(WorkingImage());
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  RefreshReferencePane();
  AfterImageRecordsChanged();
}

// Dereferences ImageWithZoom1 without a test, so a caller must know that the view exists.
TImage64& TChromletMainForm::ViewReferenceImage() { return ImageWithZoom1->ReferenceImage; }

void TChromletMainForm::RefreshReferencePane() {
  if (ImageWithZoom1 == nullptr) return;
  // The order matters: the panes are laid out first, the zoom is fitted to them, and the visible
  // part is then rebuilt for that zoom before the repaint.
  ImageWithZoom1->LayoutPanes();
  ImageWithZoom1->ZoomReferenceToFit();
  ImageWithZoom1->InvalidateReference();
  ImageWithZoom1->MakeVisiblePartReference();
  RepaintImageView();
}

// Common path of the tools that edit the working image in place. It returns false without calling
// change when there is no view or no pixels. The change runs before this returns, so a lambda may
// capture locals by reference, and it must not throw, since Unstop is a plain statement after it.
bool TChromletMainForm::ChangeWorkingPixels(const std::function<void(TImage64&)>& change) {
  if (ImageWithZoom1 == nullptr || WorkingImage().Data == nullptr) return false;
  const bool held = State.RendererBlock();
  change(WorkingImage());
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  SourceImageChanged();
  State.UpdateImage(true, false);
  return true;
}

void TChromletMainForm::Resizeimageto501Click() {
  const std::string question = _("Are you sure you want to reduce image size? This is not undoable!");
  // When AskConfirmation is set it answers in place of the message box, so the tool can run
  // without a dialog. Anything but a yes leaves the image as it is.
  const bool confirmed = AskConfirmation ? AskConfirmation(question)
                                         : QMessageBox::question(this, QString::fromUtf8(_("Confirmation")),
                                                                 QString::fromStdString(question),
                                                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  if (confirmed) ChangeWorkingPixels([](TImage64& image) { image.HalfSize(); });
}

void TChromletMainForm::Swapworkandreferenceimages1Click() {
  if (ImageWithZoom1 == nullptr || ViewReferenceImage().Data == nullptr) return;
  const bool held = State.RendererBlock();
  // The file names change places together with the pixels below, so the caption and later saves go
  // by the image that is now the working one.
  std::swap(WorkingImageFileNameW, ReferenceImageFileName);
  // The reference has no raw source name to swap in, so the old one is dropped and cannot be taken
  // for the new working image's.
  RawSourceFileName.clear();
  std::swap(WorkingImage(), ViewReferenceImage());
  ReferenceProfileBlob = ImageProfileBlob;
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  SourceImageChanged();
  State.RendererCreate();
  RefreshReferencePane();
  UpdateCaption();
  // Every distribution was computed from the image that has just become the reference, so all are
  // marked for recalculation before the update and the page refresh.
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty =
      Distributions.Curves2DDirty = Distributions.MaskDirty = Distributions.ExtLutDirty = true;
  State.UpdateImage(true, false);
  PageControl1Change(nullptr);
}

void TChromletMainForm::MenuImageSnapshotprocessedimageasreference1Click() {
  // Uses the result LUT as it stands instead of compiling one, unlike the tool below that bakes
  // the grade into the image.
  const T3DLut* lut = State.ResultLut.get();
  if (ImageWithZoom1 == nullptr || WorkingImage().Data == nullptr || lut == nullptr || IsLutEmpty(lut)) return;
  const bool useAlpha = [&] {
    QAction* a = Action("MenuImageUseAlphaChannel");
    // A missing menu item counts as checked, so the alpha channel is used by default.
    return a == nullptr || a->isChecked();
  }();
  const bool held = State.RendererBlock();
  TImage64& reference = ViewReferenceImage();
  // The reference gets the working image's size first, as the LUT writes its result into it pixel
  // for pixel. What it held before is lost.
  reference.Realloc(WorkingImage().Width, WorkingImage().Height);
  lut->ProcessImage64(WorkingImage(), reference, useAlpha);
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  ReferenceProfileBlob = ImageProfileBlob;
  const std::u16string name = WorkingImageFileNameW;
  const size_t dot = name.find_last_of(u'.');
  const size_t slash = name.find_last_of(u"/\\");
  // The mark goes before the extension, and a dot counts as one only after the last slash:
  // "a/photo.jpg" becomes "a/photo(Processed).jpg", while "a.b/photo" becomes
  // "a.b/photo(Processed)".
  ReferenceImageFileName = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)
                               ? name.substr(0, dot) + u"(Processed)" + name.substr(dot)
                               : name + u"(Processed)";
  RefreshReferencePane();
}

void TChromletMainForm::ProcessimagewithcurrentLUTandresetsettings1Click() {
  // Compiled before the renderer is held, at the size used for saving. An empty LUT ends the tool
  // with image and preset untouched.
  std::unique_ptr<T3DLUTWithStatistics> baked = CompileLut(LutSizeForSaving(), true, false);
  if (!baked || IsLutEmpty(baked.get())) return;
  const bool useAlpha = [&] {
    QAction* a = Action("MenuImageUseAlphaChannel");
    return a == nullptr || a->isChecked();
  }();
  const bool held = State.RendererBlock();
  const bool ok = BakeLutIntoImage(WorkingImage(), *baked, useAlpha);
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  // The preset is reset only after the pixels have taken the grade; if the bake fails, the
  // settings are still there.
  if (!ok) return;
  // The local swatches describe the image: they take the grade with it.
  if (AnalyzerForm != nullptr)
    for (int32_t i = 0; i < AnalyzerForm->SwatchCount(); ++i)
      if (TKivColorWatch* swatch = AnalyzerForm->SwatchAt(i); swatch != nullptr && swatch->Status() != "G")
        swatch->SetColor1(TColor(baked->ProcessColor(swatch->Color1())));
  // The swatches were the last users of the baked LUT, so it is freed before the view and preset
  // are rebuilt.
  baked.reset();
  GetProcessingBitmap();
  // The grade is now in the pixels, so the preset has to start afresh, or the same grade would be
  // applied a second time.
  NewPreset(false);
  SourceImageChanged();
  PageControl1Change(nullptr);
  RecordUndoStep(_("Start new preset"));
  State.UpdateImage(true, false);
}

// "Import image from Huepad": the companion app's last image from the online storage.
static void ImportImageFromHuepad(TChromletMainForm& form) {
  std::u16string folder = GetTempFolder();
  // Adds a separator only where one is lacking: "/tmp" and "/tmp/" both give
  // "/tmp/ChromletImage.jpg". An empty folder leaves a relative name.
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  const std::u16string file = folder + u"ChromletImage.jpg";
  const std::string password = form.AccountPassword();
  // Without a password a session from an earlier login is dropped too, so the next call has to log
  // in again.
  if (password.empty()) LutStorageSession.clear();
  const std::string email = LutStorageAccountEmail();
  if (email.empty() || password.empty()) {
    ShowMessageProc(_("You need to enter your personal account password to use this function."));
    return;
  }
  // A session still held is reused; the login, with its wait cursor, runs only when there is none.
  if (LutStorageSession.empty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool in = LutStorageLogin(email, password, true);
    QApplication::restoreOverrideCursor();
    if (!in) return;
  }
  if (DownloadCloudImage(email, WideToUTF8(file), true)) {
    // The display name is set after a successful load only; otherwise the current image keeps its
    // name. The downloaded file is removed in both cases.
    if (form.LoadImage(file, true, true, true)) form.WorkingImageFileNameW = u"*** Huepad Image ***";
    std::remove(WideToUTF8(file).c_str());
  } else {
    form.ShowNotification(std::string(_("Failed to load image from Huepad")));
  }
}

// "Import image from Photoshop" by the preferences' connection choice: MLVProducer,
// a configured After Effects or Photoshop executable, or the COM application.
static void ImageFromHost(TChromletMainForm& form, bool asReference, bool shiftHeld) {
  if (form.PluginMode) return;
  TChromletPreferencesForm* prefs = form.OutputForms.Preferences;
  TConnectionKind kind;
  int32_t choice = 0;
  std::u16string folder;
  if (prefs != nullptr) {
    // Must come before Connection is read, as it brings that field up to date with the
    // preferences' controls.
    prefs->UpdateConnectionKind();
    kind = prefs->Connection;
    // A negative index, which means no choice, becomes 0, the first connection.
    choice = std::max(prefs->Index("MacPhotoshopRadioGroup"), 0);
    if (const TKivSettingsDirectorySelector* f = prefs->DirectorySelector("CustomPhotoshopPathDirectorySelector"))
      folder = f->Directory();
  }
  std::u16string exchange = HostExchangeFile(kPhotoshopImageName);
  // Removes the file of an earlier import, so that a host which writes nothing cannot have the old
  // picture loaded as the new one.
  std::remove(WideToUTF8(exchange).c_str());
  std::string message;
  auto loadWorking = [&](const std::u16string& file, const char16_t* name) {
    if (form.LoadImage(file, true, true, true)) form.WorkingImageFileNameW = name;
    form.UpdateCaption();
  };
  // The first flag set wins, in the order MLVProducer, After Effects, Photoshop. The first two
  // load into the working image whatever the view shows; only a Photoshop picture can go to the
  // reference.
  if (kind.MLVProducerConnection) {
    const std::u16string exe = MLVProducerExecutable(message);
    if (exe.empty()) {
      ShowMessageProc(message);
      return;
    }
    RunMLVProducerSaveStill(exe, exchange);
    loadWorking(exchange, u"*** MLVProducer Image ***");
    return;
  }
  if (kind.CustomAfterEffects) {
    const std::u16string file = ImageFromCustomAfterEffects(folder, message);
    if (file.empty()) {
      ShowMessageProc(message);
      return;
    }
    loadWorking(file, u"*** AfterEffects Image ***");
    return;
  }
  if (kind.CustomPhotoshop) {
    // This route returns its own file path, which replaces the exchange name; the COM route below
    // keeps the name prepared above.
    exchange = ImageFromCustomPhotoshop(folder, shiftHeld, message);
    if (exchange.empty()) {
      ShowMessageProc(message);
      return;
    }
  } else {
    // Set before ConnectToPhotoshop is called, so that the connection is made with the chosen
    // program ID.
    PhotoshopProgID = PhotoshopProgIDForConnection(choice);
    if (!form.ConnectToPhotoshop()) return;
  }
  const bool toReference =
      asReference || (form.ImageWithZoom1 != nullptr && form.ImageWithZoom1->ShowReference() && !form.ImageWithZoom1->Compare);
  if (toReference) {
    form.LoadReferencePicture(exchange);
    // In Qt setChecked does not emit triggered, so the item's handler is called by hand on the
    // next line, also when the item was already checked.
    if (QAction* show = form.Action("ShowReference1"); show != nullptr && !show->isChecked()) show->setChecked(true);
    form.ShowReference1Click();
    // Set after the load, so that this label and not the exchange file's name is what the caption
    // shows.
    form.ReferenceImageFileName = u"*** Photoshop Image ***";
    form.UpdateCaption();
  } else {
    loadWorking(exchange, u"*** Photoshop Image ***");
  }
}

void TChromletMainForm::ConnectImageToolMenus() {
  // Handlers for items that the menu already has. A name without an action is skipped by the loop
  // below.
  const std::pair<const char*, std::function<void()>> items[] = {
      {"Splitimagetoimageandreference1", [this] { SplitImageToReferenceClick(false); }},
      {"Splitimagetoimageandreference2", [this] { SplitImageToReferenceClick(true); }},
      {"Croptoalphachannelselection1", [this] { CropToAlphaSelectionClick(); }},
      {"Cropcenterpart1", [this] { CropCenterPartClick(); }},
      {"Processimagewithcurrentlutandreset1", [this] { ProcessimagewithcurrentLUTandresetsettings1Click(); }},
      {"Swapworkandreferenceimages1", [this] { Swapworkandreferenceimages1Click(); }},
      {"Snapshotprocessedimageasreference1", [this] { MenuImageSnapshotprocessedimageasreference1Click(); }},
      {"ImportimagefromHuepad1", [this] { ImportImageFromHuepad(*this); }},
      {"ImportimagefromPhotoshop1", [this] { ImageFromHost(*this, false, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); }},
  };
  for (const auto& [name, handler] : items)
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      if (QMenu* menu = Menu("MenuImage")) menu->menuAction()->setEnabled(true);
      // The connection keeps its own copy of the handler, so the local table may go when this
      // method returns.
      connect(a, &QAction::triggered, this, handler);
    }
  // The alpha-channel and destructive items join their submenus here.
  auto add = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> handler) {
    QAction* a = menu->addAction(QString::fromUtf8(_(caption)));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, std::move(handler));
  };
  if (QMenu* alpha = Menu("MenuImageAlphaChannel")) {
    alpha->menuAction()->setEnabled(true);
    // 65535 is the top of the 16-bit range, which makes every pixel fully selected.
    add(alpha, "FillAlphaChannel1", "Fill Alpha Channel",
        [this] { ChangeWorkingPixels([](TImage64& image) { image.SetAlpha(65535); }); });
    add(alpha, "Filltransparentareas1", "Fill transparent areas with white",
        [this] { ChangeWorkingPixels([](TImage64& image) { image.FillTransparent({65535, 65535, 65535, 0}); }); });
    add(alpha, "InvertAlphaChannel1", "Invert Alpha Channel",
        [this] { ChangeWorkingPixels([](TImage64& image) { image.InvertAlpha(); }); });
    // The maximum filter lets high alpha spread into its surroundings, so the selection grows; the
    // minimum filter of the next item shrinks it in the same way.
    add(alpha, "MenuImageExpandAlphaChannelSelection1", "Expand Alpha Channel Selection",
        [this] { ChangeWorkingPixels([](TImage64& image) { image.FilterMaxAlpha(); }); });
    add(alpha, "MenuImageShrinkAlphaChannelSelection1", "Contract Alpha Channel Selection",
        [this] { ChangeWorkingPixels([](TImage64& image) { image.FilterMinAlpha(); }); });
    add(alpha, "CreateAlphaChannelfromMask1", "Create Alpha Channel from Mask", [this] {
      // The preset's mask as a LUT: its red result becomes the alpha.
      std::unique_ptr<T3DLUTWithStatistics> mask = CompileLut(LutSizeForSaving(), true, true);
      if (!mask || IsLutEmpty(mask.get())) return;
      // Source and target are the same image: the colours are read and only the alpha is replaced.
      // The reference to mask is valid because the change runs before ChangeWorkingPixels returns.
      ChangeWorkingPixels([&](TImage64& image) { mask->ProcessImage64ToAlpha(image, image); });
      mask.reset();
      GetProcessingBitmap();
    });
  }
  if (QAction* destructive = Action("ImageProcessingDestructive1")) {
    // The form owns this menu, since QAction::setMenu does not take ownership.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ImageProcessingDestructiveMenu"));
    add(menu, "Resizeimageto501", "Resize image to 50%", [this] { Resizeimageto501Click(); });
    // Starts at once, unlike the resize above, which asks first.
    add(menu, "MedianFilter1", "Median Filter",
        [this] { ChangeWorkingPixels([](TImage64& image) { image.FilterMedian(); }); });
    destructive->setMenu(menu);
    destructive->setEnabled(true);
  }
}

}  // namespace chromlet
