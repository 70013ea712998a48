/*
 * Carries out the online commands: submitting a compiled LUT with its preset, fetching a skin mask
 * for the working image, and reporting the use of an online LUT. The upload and the mask write
 * their files into one private temporary folder and pass them by name to the web calls. They share
 * the session string LutStorageSession, which a login must have filled before an upload is sent.
 * Exceptions stop here: the first two commands turn them into a message and false, the report
 * drops them.
 */
#include "windows/ChromletLoadSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include "connections/NNWebAPI.h"
#include "connections/gui/ChromletLutSubmitDialog.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr int32_t kUploadLutSize = 25;

// Ours, a folder, and nobody else's way in.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a folder is refused as well. The mask 0077
  // rejects every group and other permission bit: 0700 passes, 0750 does not.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 0077) == 0;
}

void DeleteFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace

std::string PrivateTempFolder() {
  // The lock covers both the check and the creation, so two threads asking at once get the same
  // folder.
  static std::mutex lock;
  static std::string folder;
  std::lock_guard<std::mutex> hold(lock);
  // The remembered folder is examined again on each call; if it was removed or its permissions
  // changed meanwhile, a new one is made under a new name.
  if (!folder.empty() && IsPrivateFolder(folder)) return folder;
  std::string pattern = WideToUTF8(GetTempFolder()) + "/chromlet-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  folder = ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
  return folder;
}

bool LUTSubmitOnline(TLoadSaveMainWindow& mainWindow, const TOnlineLutRecord* entry) {
  // Both names live outside the try block so that the cleanup at the end can see them after an
  // exception; an empty name means there is nothing to delete yet.
  std::string lutFile;
  std::string presetFile;
  bool ok = false;
  try {
    const std::string password = mainWindow.AccountPassword();
    if (password.empty()) {
      // Dropping the session makes the next attempt log in again once a password has been entered.
      LutStorageSession.clear();
      ShowMessageProc(_("To upload the LUT, please enter your personal account password in preferences."));
      return false;
    }
    const std::string email = LutStorageAccountEmail();
    // A session that is already open is reused; the login runs only when there is none.
    if (LutStorageSession.empty() && !LutStorageLogin(email, password, true)) return false;

    TChromletLutSubmitDlg* dialog = ChromletLutSubmitDlg();
    if (entry) {
      dialog->LutNameEdit->setText(QString::fromStdString(entry->lutname));
      dialog->LutShortNameEdit->setText(QString::fromStdString(entry->lutshortname));
      dialog->ManualTagsEdit->setText(QString::fromStdString(entry->manualtags));
      dialog->CommentEdit->setText(QString::fromStdString(entry->comment));
    }
    dialog->SetMainInputCurves(mainWindow.InputCurveNames(), mainWindow.InputCurvePosition());
    if (dialog->exec() != QDialog::Accepted) return false;

    std::unique_ptr<T3DLUTWithStatistics> lut = mainWindow.CompileLut(kUploadLutSize, false, false);
    if (!lut) throw std::runtime_error("no LUT");
    // Clamping comes before the tags and the save, so both work on the clamped LUT.
    lut->Clamp01();
    lut->Calctags();

    const std::string folder = PrivateTempFolder();
    if (folder.empty()) throw std::runtime_error("no folder");
    lutFile = folder + "/chromlettemp.tmp";
    presetFile = folder + "/chromlettemppr.tmp";
    const std::string lutName = dialog->LutNameEdit->text().toStdString();
    lut->SaveToCompactFile(UTF8ToWide(lutFile), lutName, true);
    mainWindow.SavePresetToFile(presetFile, true);

    const std::string category = dialog->CategoryComboBox->currentText().toStdString();
    const int32_t result = SubmitLutToStorage(
        lutFile, presetFile, lutName, category, dialog->InputLogComboBox->currentText().toStdString(),
        dialog->AccessLevel(), dialog->CommentEdit->text().toStdString(), dialog->ManualTagsEdit->text().toStdString(),
        lut->TagsAsString(), email, LutStorageAccountName(), dialog->LutShortNameEdit->text().toStdString(),
        mainWindow.ProgramVersionText());

    // Only 1 counts as success. 0 and -999 share the connection message, -1 and -2 are refusals,
    // and any other number is shown to the user as it is.
    switch (result) {
      case 1:
        mainWindow.ShowNotification(_("LUT successfully submitted."));
        break;
      case 0:
      case -999:
        ShowMessageProc(_("Failed to submit the LUT. Please check your internet connection and make sure your preset "
                          "does not exceed 10Mb."));
        break;
      case -1:
        ShowMessageProc(_("Failed to submit the LUT. Access denied."));
        break;
      case -2:
        ShowMessageProc(_("Failed to submit the LUT. Access to this folder is denied."));
        break;
      default:
        mainWindow.ShowNotification(_("Failed to submit the LUT. Unknown error ") + std::to_string(result));
        break;
    }
    if (result == 1) {
      mainWindow.SetWorkingImageFileName(lutName);
      mainWindow.SetPresetFileName(lutName);
    }
    ok = result == 1;
  } catch (...) {
    ShowMessageProc("Exception in LUTSubmitOnline");
    ok = false;
  }
  // Reached after success, a refused upload and an exception alike. The early returns above all
  // happen before either name is set, so they leave no file behind.
  if (!lutFile.empty()) DeleteFile(lutFile);
  if (!presetFile.empty()) DeleteFile(presetFile);
  return ok;
}

bool CreateSkinMaskOnline(TLoadSaveMainWindow& mainWindow) {
  try {
    const std::string folder = PrivateTempFolder();
    const std::string file = folder + "/chromlettemp.jpg";
    // The empty folder is tested first: without it the path would be "/chromlettemp.jpg", and the
    // short circuit keeps that from being written.
    if (folder.empty() || !mainWindow.WriteProcessedImage(file, false, false)) {
      ShowMessageProc(_("Failed to create temp file. Please check your disk space"));
      return false;
    }
    std::unique_ptr<std::stringstream> reply;
    const int32_t result =
        SubmitImageToWebService(SkinMaskServiceAddress(), file, LutStorageAccountEmail(), reply, LutStorageSession);
    if (result < 0 || !reply) {
      DeleteFile(file);
      ShowMessageProc(_("The image could not be uploaded to the web service. Please check your internet connection "
                        "or contact support."));
      return false;
    }
    const std::string bytes = reply->str();
    reply.reset();
    // The reply goes over the uploaded image under the same name, and the alpha channel is then
    // loaded from that file.
    if (!SaveBufferToFile(file, bytes.data(), bytes.size())) return false;
    return mainWindow.LoadAlphaFromImageFile(file);
  } catch (...) {
    ShowMessageProc("Exception in CreateSkinMaskOnline");
    return false;
  }
}

void ReportLutExport(TLoadSaveMainWindow& mainWindow) {
  try {
    // Without the user's consent nothing is sent. Errors are swallowed because a failed report
    // must not disturb the command that called it.
    if (!mainWindow.AllowStatistics()) return;
    ReportStorageLutUse(CurrentOnlineLutId, LutStorageAccountEmail(), "Chromlet");
  } catch (...) {
  }
}

}  // namespace chromlet
