// Sending the LUT to a host application: the plug-in's preset file, the linked LUT file a host
// named on the command line, Photoshop's Color Lookup layer and MLVProducer's .3dl.
#include <chrono>
#include <thread>

#include "connections/ChromletSharedMemory.h"
#include "connections/ExecWait.h"
#include "connections/PhotoshopAutomation.h"
#include "core/MiscPortable.h"
#include "core/RegistryConfig.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "platform/Translation.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {

// Both hooks are plain function objects, so replacing them lets SendLutToPlugin run without a
// plug-in or real waiting.
std::function<bool()> SavePresetForPluginProc = [] { return SavePresetForPlugin(); };
std::function<void(int ms)> PluginRetrySleep = [](int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
};

bool SendLutToPlugin(TSendLutHost& host, bool wait) {
  bool ok = false;
  try {
    ok = SavePresetForPluginProc();
    // The first try above always happens; with wait set, up to 30 more follow, so at most 31
    // calls. Without wait the loop body never runs.
    for (int i = 0; wait && !ok && i < kPluginSendRetries; ++i) {
      ok = SavePresetForPluginProc();
      PluginRetrySleep(kPluginSendRetryMs);
    }
    if (ok) host.ShowNotification(_("3DLUT is applied."));
  } catch (...) {
    // A try that failed is no hand-over.
    ok = false;
    ShowMessageProc("Exception in Sending 3DLUT to Plugin");
  }
  // Stands after the catch, so the preview is refreshed whether the plug-in took the preset or
  // not.
  host.UpdateImage();
  return ok;
}

bool SendLutToLinkedFile(TSendLutHost& host) {
  const std::u16string name = host.LinkedLutFileName();
  // No linked file means the command does not apply: it returns without a message and without
  // refreshing the image.
  if (name.empty()) return false;
  bool ok = false;
  try {
    if (host.ExperimentalG()) ShowMessageProc(WideToUTF8(name));
    // The base name is set before the export, so it stays at the linked file's name even when the
    // export fails.
    host.SetPresetBaseName(name);
    ok = host.ExportLut(name);
    if (ok) host.ShowNotification(_("3DLUT is applied."));
  } catch (...) {
    // The host must not take a failed save for the file it asked for.
    ok = false;
    ShowMessageProc("Exception in Sending 3DLUT to FastCinemaDNGProcessor through " + WideToUTF8(name));
  }
  host.UpdateImage();
  return ok;
}

namespace {

std::u16string ExchangeFile(const char* name) {
  const std::string folder = PhotoshopExchangeFolder();
  // An empty path tells the callers that there is no exchange folder; they must test for it before
  // writing.
  if (folder.empty()) return {};
  std::u16string path = UTF8ToWide(folder + "/" + name);
  RemoveDoubledSlashesW(path);
  return path;
}

void SendLutToMLVProducer(TSendLutHost& host) {
  std::u16string program = ReadRegistryStringByPath(kMLVProducerExePathValue);
  const std::u16string lutFile = ExchangeFile("ChromletLut.3dl");
  // Without the file there is nothing to hand over; the writer has said why.
  if (lutFile.empty() || !host.ExportLut(lutFile)) return;
  if (program.empty()) {
    ShowMessageProc(_("MLVProducer path not found in registry. Please update MLVProducer and run it."));
    return;
  }
  // The ".exe" is added only when the path does not exist as given and its file name has no
  // extension, which shows in RemoveFileExtW leaving it unchanged. A name ending in "MLVProducer"
  // becomes "MLVProducer.exe".
  if (!FileExistsW(program) && RemoveFileExtW(ExtractFileNameW(program)) == ExtractFileNameW(program)) program += u".exe";
  if (!FileExistsW(program)) {
    std::string text = _("MLVProducer not found at %s. Please update MLVProducer and run it.");
    const size_t at = text.find("%s");
    // The placeholder is searched for, not assumed, so a translation without "%s" is still shown,
    // just without the path.
    if (at != std::string::npos) text.replace(at, 2, WideToUTF8(program));
    ShowMessageProc(text);
    return;
  }
  const std::string exe = WideToUTF8(program);
  ExecAndWait(exe, {WideToUTF8(lutFile)});
}

// Chooses the image Photoshop should open before it gets the LUT. An empty result means none:
// either a document is already open or no exchange copy could be made.
std::u16string PhotoshopImagePath(TSendLutHost& host, bool custom) {
  const std::u16string backup = host.BackupImageFileName(), working = host.WorkingImageFileName();
  // A custom Photoshop is not asked for its documents and is treated like one that cannot be asked
  // (-1). Then the backup is preferred if it exists, else the working name is returned unchecked,
  // even when it holds a marker.
  const int32_t documents = custom ? -1 : host.PhotoshopOpenDocuments();
  if (documents < 0) {
    if (!backup.empty() && FileExistsW(backup)) return backup;
    return working;
  }
  if (documents > 0) return {};
  // No document is open: the backup, which holds the image from before an overwriting save, comes
  // ahead of the working file.
  if (!backup.empty() && FileExistsW(backup)) return backup;
  if (working.find(u'*') != std::u16string::npos) {
    // The image is no file (a paste): Photoshop opens an exchange copy.
    const std::u16string exchange = ExchangeFile("ChromletImage.tif");
    host.SetPhotoshopImageFileName(exchange);
    if (!exchange.empty() && host.SaveWorkingImage(exchange)) return exchange;
    return {};
  }
  return working;
}

}  // namespace

void SendLutToPhotoshop(TSendLutHost& host, bool customNameItem) {
  const TPhotoshopConnection connection = host.PhotoshopConnection();
  if (connection == TPhotoshopConnection::CustomAfterEffects) {
    ShowMessageProc(_("Sorry, sending 3DLUT is not available with After Effects. To send 3DLUT to Photoshop, please "
                      "change connection settings in Preferences."));
    return;
  }
  // The modifier keys are read before the connection is made, so releasing them while Photoshop is
  // being reached changes nothing.
  const bool customName = IsAltDown() || customNameItem;
  const bool selection = IsShiftDown();
  if (connection == TPhotoshopConnection::MLVProducer) {
    SendLutToMLVProducer(host);
    return;
  }
  // The busy state is not scoped, so each return below this line has to switch it off itself.
  host.SetBusyCursor(true);
  if (!host.ConnectToPhotoshop()) {
    host.SetBusyCursor(false);
    return;
  }
  // Must follow ConnectToPhotoshop, because the document count is asked of the connected
  // Photoshop.
  const std::u16string imagePath = PhotoshopImagePath(host, connection == TPhotoshopConnection::CustomPhotoshop);
  host.ReportLutExport();
  // With a custom name and the preset file "/p/Warm" the layer is called "Chromlet: Warm",
  // otherwise plain "Chromlet".
  const std::string layer = customName ? "Chromlet: " + WideToUTF8(ExtractFileNameW(host.PresetFileName())) : "Chromlet";
  // With no result LUT nothing is sent, but the busy cursor below is still taken back.
  if (const T3DLut* lut = host.ResultLut()) {
    std::string bytes;
    lut->GetPhotoshopByteList(bytes);
    PhotoshopAddLut(host.CustomPhotoshopExePath(), layer, lut->NumLevels, selection, imagePath, bytes);
  }
  host.SetBusyCursor(false);
}

}  // namespace chromlet
