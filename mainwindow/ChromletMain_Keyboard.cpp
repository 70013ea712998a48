/*
 * Translates key presses into a record of effects and builds the texts of the developer exports.
 * FormKeyDown changes nothing but the shared counter; the caller carries out the effects it
 * returns. Its checks run in order: zoom, the slash key, developer combinations, and then, only
 * without a focused text edit, tools, pages and the space bar. The text builders return strings
 * and leave writing them to the caller, and the measurement export takes the number of lines that
 * precede it so that its formulas point at the right row.
 */
#include "mainwindow/ChromletMain_Keyboard.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

#include "core/Images128.h"
#include "core/LogGamma.h"
#include "grading/models/DisplacementGridDots.h"

namespace chromlet {

// Several effects can be set by one key, since most checks do not exclude each other. Whatever is
// decided before the text focus test also works while the user types.
TKeyDownEffects FormKeyDown(int32_t key, const TKeyModifiers& m, bool textEditFocused, bool experimentalMode,
                            THiddenKeyCounter& counter) {
  TKeyDownEffects e;
  if (m.Ctrl) {
    if (key == kKeyEqual || (m.Keypad && key == kKeyPlus)) e.Zoom = kZoomInFactor;
    if (key == kKeyMinus) e.Zoom = kZoomOutFactor;
  }
  if (key == kKeySlash) {
    e.ToggleMaskPreview = true;
    e.Handled = true;
    return e;
  }
  // Set here as well as near the end, so that Shift updates the cursor even while a text edit has
  // the focus; Alt does so only without one.
  if (key == kKeyShift) e.UpdateCursor = true;
  if (m.Ctrl && m.Shift) {
    switch (key) {
      case 'W':
        // Counting here primes the shared counter: after one Ctrl+Shift+W, a single Ctrl+Shift+Q
        // already acts. Mixed combinations add up too, so Q followed by F performs F's action.
        counter.Count1();
        e.Developer = TDeveloperAction::CountOnly;
        break;
      case 'U':
        if (experimentalMode) e.Developer = TDeveloperAction::SpectrumPlot;
        break;
      case 'Q':
        if (counter.Press()) e.Developer = TDeveloperAction::ExperimentalOn;
        break;
      case 'F':
        if (counter.Press()) e.Developer = TDeveloperAction::ExperimentalOnAndUpdate;
        break;
      case 'T':
        if (experimentalMode) e.Developer = TDeveloperAction::TestFilter;
        break;
      case 'N':
        if (counter.Press()) e.Developer = TDeveloperAction::ToggleChainEngine;
        break;
      case 'B':
        if (experimentalMode) e.Developer = TDeveloperAction::ChartMeasurementExport;
        break;
      case 'C':
        if (experimentalMode) e.Developer = TDeveloperAction::DeveloperDumps;
        break;
      case 'H':
        if (counter.Press()) e.Developer = TDeveloperAction::ToggleExperimentalH;
        break;
      case 'G':
        if (counter.Press()) e.Developer = TDeveloperAction::ToggleExperimentalG;
        e.UpdateCaptionAfterG = true;
        break;
      default: break;
    }
  }
  // The plain letters, digits and space below are text input while an edit has the focus.
  if (textEditFocused) return e;
  if (!m.Ctrl && !m.Alt) {
    static constexpr char kTools[] = "QWERTYUI";
    for (int32_t i = 0; i < 8; ++i)
      if (key == kTools[i]) {
        e.Tool = i;
        // Q always steps to the next sub-tool; E, Y and U with Shift.
        e.NextSubTool = i == 0 || (m.Shift && (i == 2 || i == 5 || i == 6));
      }
  }
  // Keypad digits are left out, so they neither select nor toggle pages.
  if (key >= '1' && key <= '9' && !m.Keypad) {
    const int32_t digit = key - '0';
    if (m.Shift && !m.Ctrl && !m.Alt) {
      if (digit <= 7) e.TogglePage = digit;
      if (digit == 8) e.ToggleExternalLut = true;
      if (digit == 9) e.ToggleMaster = true;
    } else if (!m.Shift && !m.Ctrl && !m.Alt && digit <= 7) {
      e.SelectPage = digit;
    }
  }
  if (key == kKeySpace) {
    e.SpaceHeld = true;
    e.UpdateCursor = true;
  }
  if (key == kKeyAlt || key == kKeyShift) e.UpdateCursor = true;
  return e;
}

void NormalizeShortcutKey(int32_t& key, TKeyModifiers& m) {
  if (!m.Keypad) return;
  // Plus becomes "=" before the next test, which then drops the keypad flag through its kKeyEqual
  // case.
  if (key == kKeyPlus) key = kKeyEqual;
  if (key == kKeyPlus || key == kKeyEqual || key == kKeyMinus || (key >= '0' && key <= '3')) m.Keypad = false;
}

// Sends each grey to Lab through one transform and back to RGB through another. When either
// transform cannot be created the text stays empty, but whatever was created is still released.
std::string GreyLightnessDump(cmsHPROFILE monitor, cmsHPROFILE image) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(monitor != nullptr ? monitor : srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHTRANSFORM back = cmsCreateTransform(lab, TYPE_Lab_DBL, image != nullptr ? image : srgb, TYPE_RGB_8,
                                          INTENT_RELATIVE_COLORIMETRIC, 0);
  std::string text;
  if (toLab != nullptr && back != nullptr) {
    // 120 / 4 + 1 gives 31 lines.
    for (int32_t g = 0; g <= 120; g += 4) {
      const uint8_t grey[3] = {uint8_t(g), uint8_t(g), uint8_t(g)};
      cmsCIELab c{};
      cmsDoTransform(toLab, grey, &c, 1);
      uint8_t rgb[3] = {};
      cmsDoTransform(back, &c, rgb, 1);
      char line[80];
      std::snprintf(line, sizeof line, "RGB: %d -> L: %.1f -> RGB: %d\n", g, c.L, int(rgb[0]));
      text += line;
    }
  }
  if (toLab != nullptr) cmsDeleteTransform(toLab);
  if (back != nullptr) cmsDeleteTransform(back);
  // Only the two profiles created here are closed; monitor and image still belong to the caller.
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return text;
}

std::string ChartCornersText(const T2DEnvelopeDots& grid) {
  const int32_t cols = grid.Cols, rows = grid.Rows;
  // Dots is indexed by column, then row, so its outer size must equal Cols. A mismatch gives an
  // empty text instead of an out-of-range access.
  if (cols < 1 || rows < 1 || grid.Dots.size() != size_t(cols)) return {};
  std::string text;
  // First of the first row, first of the last row, last of the first row, last of the last row;
  // grid Y runs upwards, image rows downwards.
  for (const auto& [c, r] : {std::pair{0, 0}, std::pair{0, rows - 1}, std::pair{cols - 1, 0}, std::pair{cols - 1, rows - 1}}) {
    // The length is checked for the corner columns only, as no other column is read.
    if (grid.Dots[size_t(c)].size() != size_t(rows)) return {};
    const TDotPoint& d = grid.Dots[size_t(c)][size_t(r)];
    if (!text.empty()) text += ',';
    text += std::to_string(d.X) + ',' + std::to_string(-d.Y);
  }
  return text;
}

std::string ChartCommandLine(int32_t type, int32_t matchMode, const std::string& corners, const std::string& imageFile) {
  // The quotes keep a file name with spaces together as one argument.
  return "/CHART:" + std::to_string(type) + " /CHARTMATCHMODE:" + std::to_string(matchMode) + " /CHARTXY:" + corners +
         " \"" + imageFile + "\"";
}

namespace {

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string ColourText(const TBGRAPixel128& c) {
  return "R: " + Fixed(c.R, 4) + "  G: " + Fixed(c.G, 4) + "  B: " + Fixed(c.B, 4);
}

}  // namespace

std::string ChartMeasurementText(const TImage128& source, const TImage128& reference, int32_t priorLines,
                                 float perImage, uint8_t gammaKind) {
  // Patches are paired by index, so both images need data and the same Size.
  if (source.Data == nullptr || reference.Data == nullptr || source.Size != reference.Size || source.Size <= 0)
    return {};
  std::string text;
  int32_t n = 0;
  for (int32_t i = 0; i < source.Size; ++i) {
    const TBGRAPixel128& m = source.Data[i];
    const TBGRAPixel128& r = reference.Data[i];
    // Written as a negation so that a NaN weight is skipped as well.
    if (!(m.A > 0)) continue;
    // Counts written lines, not patches: if patches 0 and 2 have weight, their lines refer to $G$1
    // and $G$2.
    ++n;
    const double value = (double(m.R) + m.G + m.B) / 3;
    const double linear = (double(GammaToLinearByKind(gammaKind, r.R)) + GammaToLinearByKind(gammaKind, r.G) +
                           GammaToLinearByKind(gammaKind, r.B)) / 3;
    // With 12 prior lines, the first line's formula is "=C13*$G$1". Every line of one export
    // refers to the same C cell.
    text += Fixed(value, 5) + "\t=C" + std::to_string(priorLines + 1) + "*$G$" + std::to_string(n) + "\t" +
            (n == 1 ? Fixed(perImage, 4) : std::string()) + "\t" + ColourText(m) + "\t" + ColourText(r) + "\t" +
            Fixed(linear, 5) + "\n";
  }
  // Runs over the finished text, so the numbers in the colour columns get decimal commas too.
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

int32_t TextFileLineCount(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return 0;
  // "a\nb" counts as 2 lines and "a\n" as 1, because getline yields no further line after a final
  // line feed.
  int32_t lines = 0;
  std::string line;
  while (std::getline(in, line)) ++lines;
  return lines;
}

}  // namespace chromlet
