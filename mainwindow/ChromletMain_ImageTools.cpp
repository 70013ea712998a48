/*
 * Carries out image edits in place and prepares file exchange with external programs. The edits
 * work directly on the caller's TImage64: two of them report problems in a message box, the rest
 * return false or do nothing without an image. The host functions pass text back instead, through
 * a message that is cleared first and an empty path on failure. Each image fetch finds the
 * executable, then names the exchange file, deletes the old copy, runs the host and checks that a
 * new file appeared.
 */
#include "mainwindow/ChromletMain_ImageTools.h"

#include "connections/ExecWait.h"
#include "connections/PhotoshopAutomation.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/RegistryConfig.h"
#include "core/ShowMessageUniversal.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "core/UnicodeText.h"

namespace chromlet {

bool LoadAlphaFromImageFile(const std::u16string& fileName, TImage64& image) {
  const std::string name = WideToUTF8(fileName);
  if (!FileExistsW(fileName)) {
    ShowMessageProc("File not found: " + name);
    return false;
  }
  TImage32 mask{};
  // Releases the mask on both ways out below, the failed load and the success, since the record
  // frees nothing itself.
  const TDisposeAtEnd dispose(mask);
  if (!LoadImage32FromFile(mask, fileName) || mask.Data == nullptr) {
    ShowMessageProc("File to load file: " + name);
    return false;
  }
  image.SetAlphaFromImage32(mask);
  return true;
}

bool CropToAlphaSelection(TImage64& image) {
  TImageRect bounds;
  image.GetOpaqueBounds(bounds);
  // A negative Left or Top is taken as "no pixel selected", so the image is left as it was.
  if (bounds.Left < 0 || bounds.Top < 0) {
    ShowMessageProc("Please select rectangle with alpha selection tool first");
    return false;
  }
  // Right and Bottom are the last selected column and row, while CropTo takes exclusive ends,
  // hence the + 1: Left 10 and Right 19 keep 10 columns.
  image.CropTo(image, {bounds.Left, bounds.Top, bounds.Right + 1, bounds.Bottom + 1});
  return true;
}

void CropCenterPart(TImage64& image) {
  if (image.Data == nullptr) return;
  const int32_t w = image.Width, h = image.Height;
  // Integer division rounds both edges down: a width of 10 keeps columns 2 to 6.
  image.CropTo(image, {w / 4, h / 4, 3 * w / 4, 3 * h / 4});
}

bool SplitImageToReference(TImage64& image, TImage64& reference, bool vertical) {
  // With fewer than two rows or columns, one of the halves would be empty.
  if (image.Data == nullptr || (vertical ? image.Height : image.Width) < 2) return false;
  const int32_t w = image.Width, h = image.Height;
  if (vertical) {
    // The reference is cut first, because the second crop overwrites the image it reads from. An
    // odd size gives the reference the extra line: of 5 rows it gets rows 2 to 4 and the image
    // keeps 0 and 1.
    image.CropTo(reference, {0, h / 2, w, h});
    image.CropTo(image, {0, 0, w, h / 2});
  } else {
    image.CropTo(reference, {w / 2, 0, w, h});
    image.CropTo(image, {0, 0, w / 2, h});
  }
  return true;
}

bool BakeLutIntoImage(TImage64& image, const T3DLut& lut, bool useAlpha) {
  if (image.Data == nullptr || IsLutEmpty(&lut)) return false;
  lut.ProcessImage64(image, image, useAlpha);
  return true;
}

std::u16string HostExchangeFile(const char* name) {
  const std::string folder = PhotoshopExchangeFolder();
  if (folder.empty()) return u"";
  return UTF8ToWide(folder + "/" + name);
}

std::string PhotoshopProgIDForConnection(int32_t index) {
  if (index <= 0) return "Photoshop.Application";
  // The number skips 10: index 1 gives ".50", index 5 gives ".90" and index 6 gives ".110".
  return "Photoshop.Application." + std::to_string(index + 4 + (index > 5 ? 1 : 0)) + "0";
}

std::u16string MLVProducerExecutable(std::string& message) {
  message.clear();
  std::u16string path = ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\MLVProducer\\ExePath");
  if (path.empty()) {
    message = "MLVProducer path not found in registry. Please update MLVProducer and run it.";
    return u"";
  }
  const std::string p = WideToUTF8(path);
  const size_t slash = p.find_last_of("/\\");
  const size_t dot = p.rfind('.');
  // A dot before the last slash belongs to a folder name, so "tools.d/producer" still gets ".exe".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += u".exe";
  if (!FileExistsW(path)) {
    message = "MLVProducer not found at " + WideToUTF8(path) + ". Please update MLVProducer and run it.";
    return u"";
  }
  return path;
}

bool RunMLVProducerSaveStill(const std::u16string& exe, const std::u16string& exchangeFile) {
  return ExecAndWait(WideToUTF8(exe), {"-save-still", WideToUTF8(exchangeFile)}) == 0;
}

namespace {

std::u16string Joined(const std::u16string& folder, const char16_t* name) {
  if (folder.empty()) return name;
  const char16_t last = folder.back();
  return folder + (last == u'/' || last == u'\\' ? u"" : u"/") + name;
}

}  // namespace

std::u16string CustomPhotoshopExecutable(const std::u16string& folder, std::string& message) {
  message.clear();
  const std::u16string exe = Joined(folder, u"photoshop.exe");
  // The empty folder is tested separately because Joined then returns the bare file name, which
  // could match a file in the current directory.
  if (folder.empty() || !FileExistsW(exe)) {
    message = "Custom Adobe Photoshop path is not configured. Please choose custom path in preferences.";
    return u"";
  }
  return exe;
}

std::u16string CustomAfterEffectsExecutable(const std::u16string& folder, std::string& message) {
  message.clear();
  const std::u16string exe = Joined(folder, u"AfterFX.exe");
  if (!FileExistsW(exe)) {
    message = "Chromlet is configured to run Adobe AfterEffects from " + WideToUTF8(exe) +
              "\n but the file is not found. Please check your settings";
    return u"";
  }
  return exe;
}

}  // namespace chromlet

namespace chromlet {

std::u16string ImageFromCustomAfterEffects(const std::u16string& folder, std::string& message) {
  const std::u16string exe = CustomAfterEffectsExecutable(folder, message);
  if (exe.empty()) return u"";
  const std::u16string file = HostExchangeFile(kAfterEffectsImageName);
  if (file.empty()) {
    message = "Failed to load image from After Effects";
    return u"";
  }
  // Deleting the old exchange file first makes the existence test below prove that this run wrote
  // it; otherwise an earlier frame could be returned.
  WideDeleteFile(file);
  if (!AfterEffectsSaveFrame(exe, file) || !FileExistsW(file)) {
    message = "Failed to load image from After Effects";
    return u"";
  }
  return file;
}

std::u16string ImageFromCustomPhotoshop(const std::u16string& folder, bool shiftHeld, std::string& message) {
  const std::u16string exe = CustomPhotoshopExecutable(folder, message);
  if (exe.empty()) return u"";
  const std::u16string file = HostExchangeFile(kPhotoshopImageName);
  const std::u16string flag = HostExchangeFile(kHostFlagName);
  if (file.empty() || flag.empty()) {
    message = "Failed to load image from Photoshop";
    return u"";
  }
  // As with After Effects, a leftover document must not pass for a new one.
  WideDeleteFile(file);
  if (!PhotoshopGetImage(exe, file, flag, shiftHeld) || !FileExistsW(file)) {
    message = "Failed to load image from Photoshop";
    return u"";
  }
  return file;
}

}  // namespace chromlet
