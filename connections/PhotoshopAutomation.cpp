/*
 * Drives Photoshop and After Effects through script files: a template is filled with escaped
 * values, written to one fixed file in a per-user folder, and the program is started with it.
 * Starting does not wait for the script, so the functions that need a result poll the disk for a
 * flag file, whose vanishing is taken as Photoshop being done and whose appearing as After Effects
 * being done. Both programs share the script file, and each run replaces the script before it. The
 * remaining functions assemble a class report in which nothing is registered and set the shared
 * version label.
 */
#include "connections/PhotoshopAutomation.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "connections/ExecWait.h"
#include "connections/PhotoshopAutomation_internal.h"
#include "core/MiscPortable.h"
#include "core/TextParsing.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "platform/Translation.h"

namespace chromlet {

std::string PhotoshopProgID = "Photoshop.Application";
TGUID PhotoshopClassID{};
std::string PhotoshopVersionLabel;
std::function<void()> BringProgramToFront;

namespace photoshop_internal {

// Makes text fit between single or double quotes of a script: C:\a'b becomes C:\\a\'b. Other
// control characters turn into two-digit escapes, 0x1B into \x1B, and the remaining UTF-8 bytes
// pass unchanged.
std::string JsStringEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (c == 0xE2 && i + 2 < text.size() && uint8_t(text[i + 1]) == 0x80 &&
                   (uint8_t(text[i + 2]) == 0xA8 || uint8_t(text[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line inside a JavaScript string too.
          out += uint8_t(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

}  // namespace photoshop_internal

namespace {

using photoshop_internal::JsStringEscape;

std::string ReplaceChar(std::string text, char from, std::string_view to) {
  std::string out;
  for (const char c : text) {
    if (c == from)
      out += to;
    else
      out += c;
  }
  return out;
}

std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }

bool WriteScript(const std::string& path, const std::string& text) {
  // Never through a link someone left in the folder: the folder is ours, the file replaced.
  ::unlink(path.c_str());
  // O_EXCL makes the open fail if the name exists again after the unlink, and mode 0600 keeps the
  // script private to the user.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take only part of the text, so it is repeated from where it stopped; an error ends
  // the loop with done short, which the return reports.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return ::close(fd) == 0 && done == text.size();
}

// Follows links, and a directory does not count as a file. The wait loops at the end rest on this
// test.
bool FileExists8(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Makes the folder or accepts an existing one, then checks what is really there; lstat looks at a
// link itself rather than its target. Mode 0700 passes, 0755 gives an empty result, and callers
// then write and start nothing.
std::string PhotoshopExchangeFolder() {
  const std::string folder = Utf8(GetTempFolder()) + "/Chromlet-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // A folder that is a link, another user's, or open to others could be read or swapped.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return {};
  return folder;
}

std::string PhotoshopScriptFileName() {
  const std::string folder = PhotoshopExchangeFolder();
  return folder.empty() ? std::string() : folder + "/Chromlet.jsx";
}

std::string AfterEffectsFlagFileName() {
  const std::string folder = PhotoshopExchangeFolder();
  return folder.empty() ? std::string() : folder + "/ChromletFlag.txt";
}

// True means the program was started, not that the script has run or succeeded. A failure to write
// or start is shown here, so callers add no message.
bool PhotoshopRunJavascript(const std::u16string& photoshopExe, const std::string& script) {
  const std::string path = PhotoshopScriptFileName();
  if (path.empty() || !WriteScript(path, script + "\n")) {
    const std::string shown = path.empty() ? Utf8(GetTempFolder()) + "/Chromlet-" +
                                                 std::to_string(::geteuid()) + "/Chromlet.jsx"
                                           : path;
    ShowMessageProc("Failed to create " + shown +
                    "\nPlease check that path exists and you have permissions to write there");
    return false;
  }
  const std::string exe = Utf8(CollapseBackslashesW(photoshopExe));
  if (!ExecNoWait(exe, {path})) {
    ShowMessageProc("Failed to start " + exe);
    return false;
  }
  return true;
}

bool AfterEffectsRunJavascript(const std::u16string& afterEffectsExe, const std::string& script) {
  try {
    const std::string path = PhotoshopScriptFileName();
    if (path.empty() || !WriteScript(path, script)) {
      ShowMessageProc("Error in AfterEffectsRunJavascript: can not create " + path);
      return false;
    }
    const std::string exe = Utf8(afterEffectsExe);
    // The App Paths key of the system does not exist here: only a configured program runs.
    if (exe.empty() || !FileExists8(exe)) {
      ShowMessageProc("Error: After Effects not found");
      return false;
    }
    // After Effects gets one line of script that loads the file, whereas Photoshop gets the file's
    // path as its argument. The path is escaped because it sits inside a quoted string.
    const std::string evalFile =
        "$.evalFile(\"" + JsStringEscape(ReplaceChar(path, '\\', "//")) + "\")";
    if (!ExecNoWait(exe, {"-s", evalFile})) {
      ShowMessageProc("Failed to start " + exe);
      return false;
    }
    return true;
  } catch (...) {
    ShowMessageProc("Exception in AfterEffectsRunJavascript");
    return false;
  }
}

// High byte first, and bits above the low 16 are dropped: 32767 gives "127, 255".
std::string WordToByteList(uint32_t value) {
  return std::to_string((value >> 8) & 0xFF) + ", " + std::to_string(value & 0xFF);
}

// All four bytes, highest first: 660 gives "0, 0, 2, 148".
std::string LongToByteList(uint32_t value) {
  return std::to_string(value >> 24) + ", " + std::to_string((value >> 16) & 0xFF) + ", " +
         std::to_string((value >> 8) & 0xFF) + ", " + std::to_string(value & 0xFF);
}

namespace {

// The add-LUT-layer script with every mark filled in one pass, so that neither the LUT name nor
// the image path can bring in a mark; the image path's mark stays when none is given.
std::string FillLutScript(int32_t n, const std::string& lutName, const std::string& lutBytes, bool shiftHeld,
                          const std::string* imageFileName) {
  // The CLUT's grid points and the curves' counts are single bytes of the profile.
  if (n <= 1 || n > 255) return {};
  // From here n is 2 to 255, so n - 1 below is not zero. An odd n leaves n 16-bit values two bytes
  // short of a multiple of four; pad fills the gap.
  const uint32_t odd = uint32_t(n % 2);
  const std::string pad = odd ? "0, 0, " : "";
  std::string curve;
  // An even ramp from 0 to 65535: n = 3 gives 0, 32767 and 65535, written as "0, 0, 127, 255, 255,
  // 255, ".
  for (int32_t b = 0; b < n; ++b) curve += WordToByteList(uint32_t(b * 65535 / (n - 1))) + ", ";
  curve += pad;

  // lutBytes joins the template before the marks are filled, so it must hold none itself.
  const std::string script = std::string(photoshop_internal::AddLutTemplateHead(shiftHeld)) + lutBytes +
                             std::string(photoshop_internal::AddLutTemplateTail(shiftHeld));
  std::string name;
  for (const char c : lutName)
    if (c != '"' && c != '\'') name += c;
  const std::string escapedName = JsStringEscape(name);
  const uint64_t cube = uint64_t(n) * uint64_t(n) * uint64_t(n);
  // The three values have to match the bytes the filled script puts out, padding included, so a
  // change to pad or curve changes them too. For n = 3 cube is 27 and they are 848, 396 and 336,
  // the first written as "0, 0, 3, 80".
  const std::string profileSize = LongToByteList(uint32_t(6 * cube + 8 * odd + 6 * n + 660));
  const std::string tagSize = LongToByteList(uint32_t(6 * cube + 8 * odd + 6 * n + 208));
  const std::string curvesOffset = LongToByteList(uint32_t(6 * cube + 2 * odd + 172));
  const std::string size = std::to_string(n);
  std::vector<TPlaceholder> marks = {
      {"#lutname", escapedName},
      {"#chunkSize", profileSize, false},
      {"#chunkSize2", tagSize, false},
      {"#chunkSize3", curvesOffset, false},
      {"#lutsize", size},
      {"#curv", curve},
      {"#zerozeroifodd", pad},
  };
  const std::string image = imageFileName != nullptr ? JsStringEscape(*imageFileName) : std::string();
  // nullptr leaves the mark for the caller to fill; a given but empty path replaces it with
  // nothing.
  if (imageFileName != nullptr) marks.push_back({"#imagefilename", image, false, true});
  return FillPlaceholder(script, marks);
}

}  // namespace

std::string BuildPhotoshopLutScript(int32_t n, const std::string& lutName, const std::string& lutBytes,
                                    bool shiftHeld) {
  return FillLutScript(n, lutName, lutBytes, shiftHeld, nullptr);
}

void PhotoshopAddLut(const std::u16string& photoshopExe, const std::string& lutName, int32_t n,
                     bool shiftHeld, const std::u16string& imageFileName,
                     const std::string& lutBytes) {
  if (photoshopExe.empty()) {
    ShowMessageProc(_("Error in PhotoshopAddLut: Path to photoshop.exe is not set"));
    return;
  }
  const std::string image = Utf8(imageFileName);
  PhotoshopRunJavascript(photoshopExe, FillLutScript(n, lutName, lutBytes, shiftHeld, &image));
}

void PhotoshopPlaceImage(const std::u16string& photoshopExe, const std::u16string& /*layerName*/,
                         const std::u16string& imageFileName) {
  if (photoshopExe.empty()) {
    ShowMessageProc(_("Error in PhotoshopAddLut: Path to photoshop.exe is not set"));
    return;
  }
  const std::string image = JsStringEscape(Utf8(imageFileName));
  PhotoshopRunJavascript(photoshopExe, FillPlaceholder(photoshop_internal::PlaceImageTemplate(),
                                                       {{"#imagefilename", image, false, true}}));
}

bool PhotoshopGetImage(const std::u16string& photoshopExe, const std::u16string& imageFileName,
                       const std::u16string& flagFileName, bool shiftHeld) {
  // The flag has to stand before Photoshop starts: without it the wait below would take its
  // absence for a finished image.
  CreateEmptyFile(flagFileName);
  const std::string image = ReplaceChar(Utf8(imageFileName), '\\', "/");
  const std::string flag = ReplaceChar(Utf8(flagFileName), '\\', "/");
  const std::string imageText = JsStringEscape(image);
  const std::string flagText = JsStringEscape(flag);
  const std::string script =
      FillPlaceholder(photoshop_internal::GetImageTemplate(shiftHeld),
                      {{"#filename", imageText, true, true}, {"#flagfile", flagText, true, true}});
  if (!PhotoshopRunJavascript(photoshopExe, script)) return false;
  const bool gone = WaitForFileGone(flagFileName, kPhotoshopImageWaitSeconds);
  // Runs after a time-out as well, so the program returns to the front whether or not the image
  // came.
  if (BringProgramToFront) BringProgramToFront();
  return gone;
}

bool AfterEffectsSaveFrame(const std::u16string& afterEffectsExe, const std::u16string& pngFileName) {
  const std::string flag = AfterEffectsFlagFileName();
  // A flag left by an earlier run would end the wait at its first look, before this frame is
  // saved.
  if (!flag.empty()) ::unlink(flag.c_str());
  const std::string png = JsStringEscape(Utf8(pngFileName));
  const std::string flagText = JsStringEscape(flag);
  const std::string folder = JsStringEscape(PhotoshopExchangeFolder());
  const std::string script = FillPlaceholder(
      photoshop_internal::AfterEffectsFrameTemplate(),
      {{"#filename", png, true, true}, {"#flagfile", flagText, true, true}, {"#folder", folder, true, true}});
  const bool ran = AfterEffectsRunJavascript(afterEffectsExe, script);
  // An empty flag name does not get here: the script file lies in the same folder, so the run has
  // failed already.
  if (ran && !WaitForFile(UTF8ToWide(flag), kAfterEffectsFrameWaitSeconds)) return false;
  return ran;
}

std::string GetPathsByClassName(const std::string& className) {
  // No class registry: the class ID and both server paths are empty, and missing.
  const std::string classId;
  std::string path32, path64;
  for (std::string* path : {&path32, &path64})
    if (!FileExists8(*path)) *path += "  - MISSING!!!";
  return "--------" + className + "-------\n\r" + classId + "\n\r" + "32bit: " + path32 + "\n\r" +
         "64bit: " + path64 + "\n\r";
}

void CheckPhotoshopClassID(bool showDiagnostics) {
  const std::string comClassId = "<Class Photoshop.Application not found!>";
  const std::string registryClassId;  // nothing registered
  // Class ID and version label are reset even without diagnostics; showDiagnostics decides only
  // about the message.
  PhotoshopClassID = TGUID{};
  PhotoshopVersionLabel = "Unknown photoshop version";
  const std::string progId;
  const std::string app = GetPathsByClassName("Photoshop.Application");
  const std::string app70 = GetPathsByClassName("Photoshop.Application.70");
  const std::string ref60 = GetPathsByClassName("Photoshop.ActionReference.60");
  const std::string desc60 = GetPathsByClassName("Photoshop.ActionDescriptor.60");
  const std::string ref70 = GetPathsByClassName("Photoshop.ActionReference.70");
  const std::string desc70 = GetPathsByClassName("Photoshop.ActionDescriptor.70");
  const std::string ref = GetPathsByClassName("Photoshop.ActionReference");
  const std::string desc = GetPathsByClassName("Photoshop.ActionDescriptor");
  if (!showDiagnostics) return;
  try {
    const struct mallinfo2 memory = mallinfo2();
    const std::string lf = "\n\r";
    ShowMessage("Memory usage Overhead: " + std::to_string(memory.fordblks / 1024) + "kb" + lf +
                "Total Allocated: " + std::to_string((memory.uordblks + memory.hblkhd) / 1024) +
                "kb" + lf + comClassId + lf + registryClassId + lf + "ProgID:" + progId + lf +
                PhotoshopVersionLabel + lf + app + lf + "Photoshop.Application.70: " + app70 + lf +
                "PS6:" + ref60 + lf + desc60 + lf + "PS7:" + ref70 + lf + desc70 + lf + "PS:" +
                ref + lf + desc);
  } catch (...) {
    ShowMessageProc("Exception in CheckPhotoshopClassID 3");
  }
}

// An existing file is cut to length zero. The result comes from a look at the disk afterwards, not
// from the open.
bool CreateEmptyFile(const std::u16string& path) {
  const std::string name = Utf8(path);
  if (FILE* f = std::fopen(name.c_str(), "wb")) std::fclose(f);
  return FileExists8(name);
}

namespace {
// Blocks the calling thread, looking every 100 ms after a first sleep. The last round gives up
// without looking: seconds = 1 makes ten sleeps and nine looks, the last at about 900 ms. Zero or
// negative seconds return false at once.
bool WaitRounds(const std::u16string& path, int seconds, bool wantPresent) {
  const std::string name = Utf8(path);
  const int rounds = seconds * 10;
  for (int round = 1; round <= rounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (round == rounds) return false;
    if (FileExists8(name) == wantPresent) return true;
  }
  return false;
}
}  // namespace

// A file that was never there counts as gone, at the first look.
bool WaitForFileGone(const std::u16string& path, int seconds) {
  return WaitRounds(path, seconds, false);
}

// True as soon as the name exists, which says nothing about the content being complete.
bool WaitForFile(const std::u16string& path, int seconds) { return WaitRounds(path, seconds, true); }

}  // namespace chromlet
