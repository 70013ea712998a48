// The Save-LUT command and the image outputs of ChromletLoadSave.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FreeImage.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "connections/PhotoshopAutomation.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "platform/Translation.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {

namespace {

// Lets unique_ptr release bitmaps through FreeImage_Unload, so the early returns below need no
// cleanup of their own.
struct TBitmapUnload {
  void operator()(FIBITMAP* b) const {
    if (b) FreeImage_Unload(b);
  }
};
using TOwnedBitmap = std::unique_ptr<FIBITMAP, TBitmapUnload>;

// A "*" marks a working image that is no file, such as a paste; such a name must not be used as a
// path.
bool HasMarker(const std::u16string& name) { return name.find(u'*') != std::u16string::npos; }

std::u16string UpperExt(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  const size_t slash = name.find_last_of(u"/\\");
  // A dot in front of the last slash belongs to a folder, so "a.b/shot" has no extension, while
  // "a.b/shot.tif" gives ".TIF". The dot is part of the result.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string ext = name.substr(dot);
  // Only ASCII letters are raised, independent of the locale, which is enough for the comparisons
  // with ".JPG" and the like.
  for (auto& c : ext)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return ext;
}

bool IsEightBitOnlyExt(const std::u16string& ext) { return ext == u".JPG" || ext == u".JPEG" || ext == u".BMP"; }

TOutputConfirmProc& ConfirmProc() {
  // A function-local static exists from its first use on, so an answer can be installed at any
  // time.
  static TOutputConfirmProc proc;
  return proc;
}

bool Confirm(QWidget* owner, const std::u16string& text) {
  if (ConfirmProc()) return ConfirmProc()(owner, text);
  return QMessageBox::question(owner, QStringLiteral("Confirm"), QString::fromStdU16String(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
// gives it on every way out of the scope. Copying is forbidden because a copy would restore once
// too often. Without an application object, both ends do nothing.
class TBusyCursor {
 public:
  TBusyCursor() {
    if (QApplication::instance()) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyCursor() {
    if (QApplication::instance()) QApplication::restoreOverrideCursor();
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The bytes of source into a new file target; an existing target is never replaced.
bool CopyFileExclusive(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL makes the open fail if the target exists, even if it appeared after the caller's own
  // check.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    // A write that took fewer bytes than were read counts as a failure too; it is not continued.
    if (n < 0 || ::write(out, buffer.data(), size_t(n)) != n) {
      ok = false;
      break;
    }
  }
  // fsync and close stand to the left of && so that they run even after a failed copy. Their
  // errors count, since a full disk may only show up there.
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  // A partial copy is removed, or it would later be found and taken for a complete backup.
  if (!ok) ::unlink(target.c_str());
  return ok;
}

// Steps 7 to 11 of the file outputs: the bitmap by the extension's depth, the profile, the save.
bool WriteImageRecord(TLoadSaveMainWindow& mainWindow, TImage64& image, const std::u16string& fileName) {
  TOwnedBitmap bitmap(CreateFreeBitmapFromImage64(image));
  // The pixels are freed as soon as the bitmap holds them, to avoid keeping two full-size copies
  // during the save. The caller's image is empty from here on.
  image.Dispose();
  if (!bitmap) {
    ShowMessageProc(_("Failed to save image to ") + WideToUTF8(fileName));
    return false;
  }
  if (IsEightBitOnlyExt(UpperExt(fileName))) {
    TOwnedBitmap bits24(FreeImage_ConvertTo24Bits(bitmap.get()));
    if (!bits24) {
      ShowMessageProc("Failed to convert image to 24 bit mode");
      return false;
    }
    bitmap = std::move(bits24);
  }
  // Embedded after the conversion to 24 bits, because that made a new bitmap and this is the one
  // that gets saved.
  EmbedProfile(bitmap.get(), mainWindow.OutputImageProfile());
  const bool saved =
      SaveBitmapToFile(bitmap.get(), fileName, JpegSaveFlags(mainWindow.OutputPreferences().JPEGQuality));
  if (!saved) ShowMessageProc(_("Failed to save image to ") + WideToUTF8(fileName));
  return saved;
}

void NotifySaved(TLoadSaveMainWindow& mainWindow, bool saved, const std::u16string& fileName) {
  if (saved)
    mainWindow.ShowNotification(_("Image is saved."));
  else
    mainWindow.ShowNotification(FillPlaceholder(_("Failed to save image to %s"), "%s", WideToUTF8(fileName)));
}

}  // namespace

void InstallOutputConfirmProc(TOutputConfirmProc proc) { ConfirmProc() = std::move(proc); }

// ---------------------------------------------------------------------------------------------
// Save-LUT command

TLutSaveProposal ProposeLutSaveName(const std::u16string& presetBaseName, const std::u16string& workingImageFileName,
                                    int32_t method, const std::u16string& lutSaveDirectory) {
  TLutSaveProposal p;
  // The preset's name wins; the image's name serves only when there is no preset name.
  p.Name = RemoveFileExtW(!presetBaseName.empty() ? presetBaseName : workingImageFileName);
  if (HasMarker(p.Name)) p.Name.clear();
  if (p.Name.empty()) p.Name = u".3dl";
  const bool marker = HasMarker(workingImageFileName);
  // Method 0 takes the folder from the chosen name's own path, which is the image's folder only
  // when no preset name is set.
  if (method == 0 && !marker) p.Folder = ExtractFilePathW(p.Name);
  // Methods 1 and 2 start from the preset's folder. With method 2 and the preset "/luts/a.cube"
  // the proposal is the folder "/luts/", if it exists, and the name "a" once the extension is cut
  // below.
  if ((method == 1 || method == 2) && !marker) {
    p.Folder = ExtractFilePathW(presetBaseName);
    if (!DirectoryExistsW(p.Folder)) p.Folder.clear();
    const std::u16string presetName = ExtractFileNameW(presetBaseName);
    p.Name = !presetName.empty() ? presetName : ExtractFileNameW(workingImageFileName);
  }
  // The custom folder replaces whatever was found above, and applies to marker images as well. A
  // folder that does not exist is left empty.
  if (method == 1) {
    p.Folder = CollapseBackslashesW(lutSaveDirectory + u"/");
    RemoveDoubledSlashesW(p.Folder);
    if (!DirectoryExistsW(p.Folder)) p.Folder.clear();
  }
  // An empty custom folder setting has become a lone "/" through the added slash; clearing it
  // keeps the dialog from starting at the root.
  if (p.Folder == u"/" || p.Folder == u"\\") p.Folder.clear();
  p.Name = RemoveFileExtW(p.Name);
  return p;
}

std::u16string LutSaveFilter() {
  // Label and pattern alternate, separated by "|". The order fixes the type numbers from 1: .3dl
  // is 1, .png is 7 and *.* is 10, so an inserted type shifts the table in LutSaveFilterIndex.
  return std::u16string(
             u"*.3dl|*.3dl|*.cube|*.cube|Houdini LUT (*.lut)|*.lut|*.csp|*.csp|Nucoda CUBE (*.cms)|*.cms|*.spi3d|*.spi3d|"
             u"PNG LUT (GPUImage, Unity, Amplify Color) (*.png)|*.png") +
         u"|ICC Profile (*.icc)|*.icc" + u"|DNG Camera Profile (*.dcp)|*.dcp" + u"|*.*|*.*";
}

int32_t LutSaveFilterIndex(int32_t item) {
  // The table skips 6, the .spi3d entry, which has no item of its own: item 4 gives 5 (.cms) and
  // item 5 gives 7 (.png).
  static constexpr int32_t kIndex[] = {1, 2, 3, 4, 5, 7, 8, 9};
  return item >= 0 && item < 8 ? kIndex[item] : 0;
}

std::u16string PresetFileNameAfterSave(const std::u16string& presetFileName, const std::u16string& chosen) {
  // The preset keeps its folder and takes the LUT's name: "/presets/old" and "/luts/new.cube" give
  // "/presets/new".
  return ExtractFilePathW(presetFileName) + RemoveFileExtW(ExtractFileNameW(chosen));
}

bool SaveLutWithDialog(TLoadSaveMainWindow& mainWindow) {
  std::u16string fileName;
  bool saved = false;
  try {
    const TLutSaveNames names = mainWindow.LutSaveNames();
    // In save-to mode neither the preferences nor the dialog are touched; the given name goes
    // straight to the export.
    if (names.SaveToGiven) {
      fileName = names.SaveToFileName;
    } else {
      const TOutputPreferences prefs = mainWindow.OutputPreferences();
      const TLutSaveProposal proposal = ProposeLutSaveName(names.PresetBaseName, names.WorkingImageFileName,
                                                           prefs.SaveToDirectoryMethod, prefs.LutSaveDirectory);
      std::u16string filterText;
      fileName = NewSaveFileDialog(mainWindow.DialogOwner(), LutSaveFilter(), proposal.Folder, proposal.Name,
                                   LutSaveFilterIndex(prefs.DefaultSaveFormat), filterText);
    }
    // A cancelled dialog leaves before anything is remembered and without requesting a new
    // preview.
    if (fileName.empty()) return false;
    if (names.Experimental) ShowMessageProc(WideToUTF8(fileName));
    // Remembered before the export, so the names stay changed when the writer fails.
    mainWindow.SetLutSaveNames(fileName, PresetFileNameAfterSave(names.PresetFileName, fileName));
    saved = mainWindow.ExportLutFile(fileName);
    if (saved)
      mainWindow.ShowNotification(_("3DLUT is saved."));
    else
      mainWindow.ShowNotification(FillPlaceholder(_("Failed to save 3DLUT to %s"), "%s", WideToUTF8(fileName)));
  } catch (...) {
    // Nothing may count as saved here: the close confirmation would let the window go.
    ShowMessageProc("Exception in Saving 3DLUT to " + WideToUTF8(fileName));
    saved = false;
  }
  // The preview request has its own try block, so that an exception in it cannot change the result
  // of a save that is already done.
  try {
    mainWindow.RequestImageUpdate();
  } catch (...) {
  }
  return saved;
}

// ---------------------------------------------------------------------------------------------
// Image outputs

int32_t JpegSaveFlags(int32_t qualityItem) {
  switch (qualityItem) {
    case 0: return JPEG_QUALITYNORMAL;
    case 1: return JPEG_QUALITYGOOD;
    // FreeImage takes a plain number in the flags as the quality from 0 to 100, so 95 lies between
    // the library's good (75) and superb (100) constants.
    case 2: return 95;
    case 3: return JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444;
    // An item outside 0 to 3, such as -1 for none chosen, passes no flags and leaves the quality
    // to FreeImage's default.
    default: return 0;
  }
}

std::u16string BackupImageFileNameFor(const std::u16string& imageFileName) {
  std::u16string trimmed = imageFileName;
  while (trimmed.size() > 1 && trimmed.back() == u' ') trimmed.pop_back();
  // The base must be a prefix of the trimmed name, because its length is where the extension is
  // cut off. For "shot.tif  " the trimmed name is "shot.tif" and the base "shot", which gives
  // "shot.bak.tif"; a name without an extension just gets ".bak" at its end.
  const std::u16string base = RemoveFileExtTrimW(imageFileName);
  return base + u".bak" + trimmed.substr(base.size());
}

std::u16string ProposedImageSaveName(const std::u16string& workingImageFileName, bool addPlus) {
  return addPlus ? InsertBeforeExtW(workingImageFileName, u"+") : workingImageFileName;
}

bool SaveBitmapToFile(FIBITMAP* bitmap, const std::u16string& fileName, int32_t jpegFlags) {
  const std::u16string temporary = SaveBitmapToTemporaryFile(bitmap, fileName, jpegFlags);
  if (temporary.empty()) return false;
  // Both names lie in the same folder, so the rename stays within one file system and replaces an
  // existing target in one step. If it fails, the temporary file is removed and the old target
  // remains.
  if (std::rename(WideToUTF8(temporary).c_str(), WideToUTF8(fileName).c_str()) != 0) {
    ::unlink(WideToUTF8(temporary).c_str());
    return false;
  }
  return true;
}

std::u16string SaveBitmapToTemporaryFile(FIBITMAP* bitmap, const std::u16string& fileName, int32_t jpegFlags) {
  if (bitmap == nullptr || fileName.empty()) return {};
  const std::string name = WideToUTF8(fileName);
  const std::u16string ext = UpperExt(fileName);
  const bool jpeg = ext == u".JPG" || ext == u".JPEG";
  TOwnedBitmap converted;
  FIBITMAP* toSave = bitmap;
  int flags = 0;
  if (jpeg) {
    // A JPEG needs a standard 24-bit bitmap. One that already fits is saved directly; otherwise a
    // converted copy is made, which this function owns, and the caller's bitmap stays as it was.
    if (!(FreeImage_GetImageType(bitmap) == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 24)) {
      converted.reset(FreeImage_ConvertTo24Bits(bitmap));
      if (!converted) {
        ShowMessageProc("Failed to convert image to 24 bit mode");
        return {};
      }
      // The copy is what gets written, so the ICC profile has to be attached to it as well.
      if (FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap); icc && icc->data && icc->size > 0)
        FreeImage_CreateICCProfile(converted.get(), icc->data, icc->size);
      toSave = converted.get();
    }
    // Only JPEG gets the caller's flags; the other formats are saved with 0, as the same bits mean
    // other things to them.
    flags = jpegFlags;
  }
  int fif = FIF_UNKNOWN;
  // Finds the format for the name and checks the bitmap against it before a temporary file is
  // created, so a refusal leaves nothing on disk.
  if (!CanSave("SaveBitmapToFile", name, toSave, fif)) return {};
  // A sibling temporary file renamed over the target: a failed write leaves the old file whole.
  const std::string folder = WideToUTF8(ExtractFilePathW(fileName));
  // A name without a folder uses "./". The extension is kept behind the X's, in capitals:
  // "out/shot.tif" gives a hidden file in "out/" that ends in ".TIF".
  std::string pattern = (folder.empty() ? std::string("./") : folder) + ".chromlet-save-XXXXXX" + WideToUTF8(ext);
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkstemps(temp.data(), static_cast<int>(ext.size()));
  if (fd < 0) return {};
  // mkstemps creates the file for its owner alone, and the rename would carry that over to the
  // final image. The usual permissions are restored here: with a umask of 022 the file gets 0644.
  // The umask can only be read by setting it, hence the second call that puts it back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  // FreeImage opens the file again by name, which is why the descriptor was closed first. After a
  // failure the incomplete file is removed and an empty name returned.
  if (!FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(fif), toSave, temp.data(), flags)) {
    ::unlink(temp.data());
    return {};
  }
  return UTF8ToWide(temp.data());
}

bool WriteProcessedImage(TLoadSaveMainWindow& mainWindow, const std::u16string& fileName, bool rememberAsImage,
                         bool unprocessed) {
  try {
    const TImage64* source = mainWindow.OutputWorkingImage();
    if (source == nullptr || source->Size == 0 || source->Data == nullptr) return false;
    const TBusyCursor busy;
    // Lets pending repaints through before the long work, but holds back user input so that no
    // second command can start in the middle of this one.
    if (QApplication::instance()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const TOutputPreferences prefs = mainWindow.OutputPreferences();
    const bool useAlpha = mainWindow.OutputUseAlphaChannel();
    TImage64 image;
    image.Init();
    // All changes below are made to a copy; the working image belongs to the main window and is
    // only read.
    image.Copy(*source);
    if (image.Data == nullptr) return false;
    // With the alpha channel switched off, each pixel is made opaque before the LUT runs.
    if (!useAlpha) image.SetAlpha(65535);
    if (!unprocessed) {
      // With AlwaysSave64 the size comes from SaveLutSize, which need not be 64; otherwise the
      // working LUT's size is used.
      const int32_t size = prefs.AlwaysSave64 ? prefs.SaveLutSize : mainWindow.OutputWorkingLutSize();
      std::unique_ptr<T3DLUTWithStatistics> lut = mainWindow.CompileLut(size, false, false);
      if (!lut) {
        // An ungraded file under a graded file's name would pass for the result.
        image.Dispose();
        ShowMessageProc(_("Failed to save image to ") + WideToUTF8(fileName));
        return false;
      }
      lut->ProcessImage64(image, image, useAlpha);
    }
    // Must come after the LUT, which is handed the alpha through useAlpha; done earlier, the mask
    // would be lost for the grading too.
    if (!prefs.SaveAlphaChannel) image.SetAlpha(65535);
    const bool saved = WriteImageRecord(mainWindow, image, fileName);
    // The new name is remembered only after a successful save, so a failure leaves the working
    // image tied to its old file.
    if (saved && rememberAsImage) mainWindow.SetWorkingImageFileName(WideToUTF8(fileName));
    return saved;
  } catch (...) {
    ShowMessageProc("Exception in WriteProcessedImage " + WideToUTF8(fileName));
    return false;
  }
}

bool SaveReferenceImage(TLoadSaveMainWindow& mainWindow, const std::u16string& fileName) {
  try {
    const TImage64* reference = mainWindow.OutputReferenceImage();
    if (reference == nullptr || reference->Size == 0 || reference->Data == nullptr) return false;
    const TBusyCursor busy;
    TImage64 image;
    image.Init();
    image.Copy(*reference);
    if (image.Data == nullptr) return false;
    // No LUT runs on the reference image, so one step covers both settings: the alpha survives
    // only if it is in use and also wanted in saved files.
    if (!mainWindow.OutputUseAlphaChannel() || !mainWindow.OutputPreferences().SaveAlphaChannel) image.SetAlpha(65535);
    return WriteImageRecord(mainWindow, image, fileName);
  } catch (...) {
    ShowMessageProc("Exception in SaveReferenceImage " + WideToUTF8(fileName));
    return false;
  }
}

void SaveImageAs(TLoadSaveMainWindow& mainWindow) {
  try {
    const TImage64* source = mainWindow.OutputWorkingImage();
    if (source == nullptr || source->Size == 0) return;
    const TOutputPreferences prefs = mainWindow.OutputPreferences();
    const std::u16string name =
        ProposedImageSaveName(mainWindow.LutSaveNames().WorkingImageFileName, prefs.AddPlusSymbolToImageFilenames);
    std::u16string filterText;
    const std::u16string chosen =
        NewSaveFileDialog(mainWindow.DialogOwner(), u"*.tif;*.tiff|*.tif;*.tiff|*.jpg|*.jpg|*.png|*.png|*.*|*.*",
                          HasMarker(name) ? std::u16string() : ExtractFilePathW(name),
                          HasMarker(name) ? std::u16string() : ExtractFileNameW(name), -1, filterText);
    if (chosen.empty()) return;
    // The extension decides the format, so a name without one, or with only a final dot (length
    // 1), is turned down before any work is done.
    if (UpperExt(chosen).size() < 2) {
      ShowMessageProc(_("Can't save: no file extension"));
      return;
    }
    NotifySaved(mainWindow, WriteProcessedImage(mainWindow, chosen, true, false), chosen);
  } catch (...) {
    ShowMessageProc("Exception in SaveImageAs");
  }
}

void SaveImageOverwrite(TLoadSaveMainWindow& mainWindow) {
  const TImage64* source = mainWindow.OutputWorkingImage();
  if (source == nullptr || source->Size == 0) return;
  // Set only after the empty-image return, and taken back at the end of the function. Exceptions
  // are caught in between, so no path leaves the flag standing.
  mainWindow.SetSavingImage(true);
  try {
    const bool alt = IsAltDown();
    const std::u16string name = mainWindow.LutSaveNames().WorkingImageFileName;
    const std::u16string backup = BackupImageFileNameFor(name);
    ReportLutExport(mainWindow);
    // With no real file to overwrite, or with Alt held down, the command becomes "Save Image
    // as...".
    if (name.empty() || HasMarker(name) || alt) {
      SaveImageAs(mainWindow);
    } else {
      bool go = true;
      if (FileExistsW(name)) {
        go = Confirm(mainWindow.DialogOwner(),
                     u"File " + name + u" already exists. Do you want to save corrected image and overwrite the original file?");
        // A backup is written only while none exists, so after several saves "shot.bak.tif" still
        // holds the image from before the first one. The copy is the last condition and runs only
        // when the others hold.
        if (go && !FileExistsW(backup) && mainWindow.OutputPreferences().SaveBackupFiles &&
            !CopyFileExclusive(WideToUTF8(name), WideToUTF8(backup))) {
          // Without its backup the original would be overwritten for good.
          ShowMessageProc(_("Failed to save backup file ") + WideToUTF8(backup));
          go = false;
        }
        // The name is passed on even if backups are switched off and no such file was written;
        // PhotoshopImagePath tests that a backup exists before using it.
        if (go) mainWindow.SetBackupImageFileName(backup);
      }
      if (go) NotifySaved(mainWindow, WriteProcessedImage(mainWindow, name, true, false), name);
    }
  } catch (...) {
    ShowMessageProc("Exception in SaveImageOverwrite");
  }
  mainWindow.SetSavingImage(false);
}

void ExportImageToPhotoshopLayer(TLoadSaveMainWindow& mainWindow) {
  try {
    const TOutputPreferences prefs = mainWindow.OutputPreferences();
    // Both refusals come before the busy cursor and the connection, so nothing has to be undone.
    if (prefs.CustomAfterEffects) {
      ShowMessageProc(_("Sorry, sending 3DLUT is not available with After Effects. To send 3DLUT to Photoshop, please "
                        "change connection settings in Preferences."));
      return;
    }
    if (prefs.MLVProducerConnection) {
      ShowMessageProc(_("This function is for Photoshop Only"));
      return;
    }
    const TBusyCursor busy;
    if (!mainWindow.ConnectToPhotoshop()) return;
    const std::string folder = PhotoshopExchangeFolder();
    if (folder.empty()) {
      ShowMessageProc(_("Failed to create temp file. Please check your disk space"));
      return;
    }
    const std::u16string image = UTF8ToWide(folder + "/ChromletImage.tif");
    mainWindow.SetPhotoshopImageFileName(image);
    // The exchange file is not remembered as the working image, otherwise the next "Save Image"
    // would overwrite that file and not the user's. WriteProcessedImage has already reported a
    // failed write.
    if (!WriteProcessedImage(mainWindow, image, false, false)) return;
    ReportLutExport(mainWindow);
    PhotoshopPlaceImage(prefs.CustomPhotoshopExePath,
                        u"Chromlet: " + ExtractFileNameW(mainWindow.LutSaveNames().PresetFileName), image);
  } catch (...) {
    ShowMessageProc("Exception in ExportImageToPhotoshopLayer");
  }
}

int32_t ClipboardHalvings(int32_t width, int32_t height) {
  int32_t n = 0;
  // The product is taken in 64 bits, since 50000 × 50000 no longer fits in 32. 6000 × 4000 goes to
  // 3000 × 2000 and then 1500 × 1000, which is two halvings; 8000 × 6000 also stops after two,
  // although 3,000,000 pixels are left.
  while (n < 2 && int64_t(width) * height > 2400000) {
    width /= 2;
    height /= 2;
    ++n;
  }
  return n;
}

bool CopyProcessedImageToClipboard(TLoadSaveMainWindow& mainWindow) {
  try {
    const TImage64* source = mainWindow.OutputWorkingImage();
    if (source == nullptr || source->Size == 0 || source->Data == nullptr) return false;
    TImage64 image;
    image.Init();
    image.Copy(*source);
    if (image.Data == nullptr) return false;
    // Halving before the LUT leaves it at most about a sixteenth of the pixels to process after
    // two steps.
    for (int32_t n = ClipboardHalvings(image.Width, image.Height); n > 0; --n) image.HalfSize();
    const bool useAlpha = mainWindow.OutputUseAlphaChannel();
    // Uses the preview's LUT as it stands and compiles none; without one the image is copied
    // ungraded.
    if (const T3DLut* lut = mainWindow.OutputPreviewLut()) lut->ProcessImage64(image, image, useAlpha);
    QImage picture(image.Width, image.Height, QImage::Format_ARGB32);
    for (int32_t y = 0; y < image.Height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
      const TRGBAPixel64* row = image.Row(y);
      // The high byte of each 16-bit channel is kept: 65535 gives 255 and 32768 gives 128.
      for (int32_t x = 0; x < image.Width; ++x)
        line[x] = qRgba(row[x].R >> 8, row[x].G >> 8, row[x].B >> 8, row[x].A >> 8);
    }
    // The 16-bit copy is released before the clipboard takes the picture, which by now holds all
    // it needs.
    image.Dispose();
    QApplication::clipboard()->setImage(picture);
    return true;
  } catch (...) {
    ShowMessageProc("Exception in CopyProcessedImageToClipboard");
    return false;
  }
}

}  // namespace chromlet
