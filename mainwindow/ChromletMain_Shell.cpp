// The window shell's parts that need no window: the caption, the language codes of the
// preferences and the daily update check.
#include <chrono>
#include <ctime>
#include <string>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

std::u16string FileNamePart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Anything a version reply can read above this is a newer version than the running 1.54;
// the margin keeps 1.54 itself, read in single precision, from counting.
constexpr float kNewerVersionThreshold = 1.54001f;
// Replies that read at or below this are no version (a failure reads as 0).
constexpr float kLowestVersionReply = 0.9f;

}  // namespace

std::u16string BuildCaption(const TCaptionState& state) {
  std::u16string caption = u"Chromlet";
  if (!state.WorkingImageFileName.empty()) caption += u" - " + FileNamePart(state.WorkingImageFileName);
  if (!state.ImageProfileName.empty()) {
    caption += u" (" + state.ImageProfileName;
    if (state.DiscardImageProfiles) caption += UTF8ToWide(_(" Discarded"));
    caption += u")";
  }
  if (!state.Unmodified) caption += u"*";
  if (!state.HasProofingTransform)
    caption += u" !CMS DISABLED!";
  else if (!state.HasImageToLabTransform)
    caption += u" !WRONG IMAGE PROFILE!";
  if (state.ExperimentalMode) caption += u"(Exp)";
  if (state.ChainEngine) caption += u"(EngineV2)";
  if (state.ExperimentalH) caption += u"(ExpH)";
  if (state.ClipWarnings) caption += u" (Clip warnings)";
  if (state.PluginLutMappingOpen) {
    if (state.PluginImageMappingOpen)
      caption += u" [Plug-in Connected: " + UTF8ToWide(state.PluginCaption) + u"/" +
                 UTF8ToWide(std::to_string(state.PluginPresetNumber)) + u"]";
    else
      caption += u" [Plug-in Connected]";
  }
  if (state.SavingImage) caption += u" Saving...";
  return caption;
}

std::string LanguageCodeOfIndex(int32_t index) {
  static const char* const kCodes[] = {"", "EN", "FR", "IT", "RU", "ES", "ZH_CN", "ZH_HK"};
  if (index < 1 || index > 7) return "";
  return kCodes[index];
}

double NowAsDateTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const double unixSeconds =
      std::chrono::duration<double>(now.time_since_epoch()).count() + static_cast<double>(local.tm_gmtoff);
  constexpr double kUnixEpochAsDateTime = 25569.0;  // 1970-01-01 in days since 1899-12-30
  return kUnixEpochAsDateTime + unixSeconds / 86400.0;
}

bool TUpdateCheck::Tick(bool formShown, double now) {
  if (!formShown) return false;
  ++Ticks;
  if (Ticks <= 60 || UpdateCheckStarted) return false;
  UpdateCheckStarted = true;
  return CheckForUpdate(now);
}

bool TUpdateCheck::CheckForUpdate(double now) {
  try {
    if (Address.empty() || now < LastUpdateCheck + 1.0 || !StartRequest) return false;
    std::string address = Address;
    if (address.back() != '/') address += '/';
    StartRequest(address + "checkupdate.php");
    return true;
  } catch (...) {
    return false;
  }
}

bool TUpdateCheck::HandleUpdateReply(const std::string& text, double now) {
  std::string reply = text;
  if (const size_t mark = reply.find('\xF8'); mark != std::string::npos) reply.erase(0, mark + 1);
  const auto version = static_cast<float>(StrToFloatLenient(reply));
  if (version > kNewerVersionThreshold)
    ShowMessageProc(_("New version of Chromlet is available!\nPlease, download it from your personal account."));
  if (version <= kLowestVersionReply) return false;
  LastUpdateCheck = now;
  return true;
}

}  // namespace chromlet
