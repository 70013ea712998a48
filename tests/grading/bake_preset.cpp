// chromlet_bake_preset: bakes a preset file ("CHRP" version 1 or "CHP2" version 2, told by its
// first four bytes) into a .cube, as the main window bakes it. A test helper, not installed.
// Every text, the system's reports included, goes to standard error; any failure, a report
// raised while baking included, ends with a non-zero exit. A version-1 file keeps its slider
// values by the main window's controller numbers: without the window's controls only what the
// file stores itself (curves, grids, the mask's colour and LUT) reaches the bake.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "core/DebugShowMessage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/TextParsing.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "lut/Lib3DLUT.h"
#include "platform/Translation.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

constexpr int32_t kDefaultSize = 33;
constexpr int32_t kMinSize = 2;    // the .cube reader's own limits
constexpr int32_t kMaxSize = 256;

int gReports = 0;

void ReportToStderr(const std::string& text) {
  ++gReports;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void BoxToStderr(const std::string&, const std::string& text) { ReportToStderr(text); }

int Fail(const std::string& text) {
  ReportToStderr(text);
  return 1;
}

int Usage() {
  return Fail(_("usage: chromlet_bake_preset [--chain] [--size N] preset-file out.cube"));
}

int Run(int argc, char** argv) {
  bool chain = false;
  int32_t size = kDefaultSize;
  std::string presetFile, cubeFile;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--chain") {
      chain = true;
    } else if (arg == "--size") {
      if (++i >= argc) return Usage();
      const std::string_view text = argv[i];
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
      if (ec != std::errc() || end != text.data() + text.size() || size < kMinSize || size > kMaxSize)
        return Fail(FillPlaceholder(_("Bad LUT size %s: it must be a whole number from 2 to 256"), "%s", text));
    } else if (positional == 0) {
      presetFile = argv[i];
      ++positional;
    } else if (positional == 1) {
      cubeFile = argv[i];
      ++positional;
    } else {
      return Usage();
    }
  }
  if (positional != 2) return Usage();

  std::string bytes;
  if (!LoadFileToString(presetFile, bytes))
    return Fail(FillPlaceholder(_("Can not read the preset file %s"), "%s", presetFile));
  const bool v1 = bytes.size() >= 4 && std::memcmp(bytes.data(), "CHRP", 4) == 0;
  const bool v2 = bytes.size() >= 4 && std::memcmp(bytes.data(), "CHP2", 4) == 0;
  if (!v1 && !v2)
    return Fail(
        FillPlaceholder(_("%s is not a Chromlet preset: it begins with neither CHRP nor CHP2"), "%s", presetFile));

  TControllersArray controllers;
  TChromletPreset preset(&controllers);
  std::istringstream in(bytes);
  int32_t version = 0;
  const std::u16string wideName = UTF8ToWide(presetFile);
  const bool loaded = v1 ? preset.LoadPresetFromStream(in, wideName, false, version)
                         : preset.LoadV2PresetFromStream(in, wideName, false, version);
  if (!loaded) return Fail(FillPlaceholder(_("Can not load the preset %s"), "%s", presetFile));

  UseEffectChain = chain;
  TChromletPresetCalculator calc;
  calc.Preset = &preset;
  T3DLut result;
  const int reportsBefore = gReports;
  testing::InvalidateStagesFrom(calc, 0);
  testing::BakePreset(calc, result, size);
  ShowPendingMessages();
  if (gReports != reportsBefore || result.NumLevels != size)
    return Fail(FillPlaceholder(_("Baking the preset %s failed"), "%s", presetFile));

  if (!result.Save3dLutCube(UTF8ToWide(cubeFile), nullptr, "Chromlet", ""))
    return Fail(FillPlaceholder(_("Can not write %s"), "%s", cubeFile));
  return 0;
}

}  // namespace
}  // namespace chromlet

int main(int argc, char** argv) {
  chromlet::ShowMessageProc = &chromlet::ReportToStderr;
  chromlet::ShowMessage = &chromlet::ReportToStderr;
  chromlet::MessageBoxProc = &chromlet::BoxToStderr;
  return chromlet::Run(argc, argv);
}
