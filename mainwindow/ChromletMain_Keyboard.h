// The main window's keyboard without the toolkit: what a key press does, given the modifiers,
// whether a text edit has the focus and the developer state; the shared counter of the
// developer combinations; the shortcut key's normalisation. Key codes are the toolkit's
// (letters and digits their upper-case ASCII codes); the window's event filter translates.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>

namespace chromlet {

inline constexpr int32_t kKeySpace = 0x20, kKeySlash = 0x2F, kKeyMinus = 0x2D, kKeyEqual = 0x3D, kKeyPlus = 0x2B;
inline constexpr int32_t kKeyShift = 0x01000020, kKeyAlt = 0x01000023;

struct TKeyModifiers {
  bool Shift = false, Ctrl = false, Alt = false, Keypad = false;
};

// One counter for the developer combinations that act on their second press.
class THiddenKeyCounter {
 public:
  int32_t Count = 0;
  // Ctrl+Shift+W: only counts.
  void Count1() { ++Count; }
  // A counted combination: true (and the counter back to 0) when it acts now.
  bool Press() {
    if (++Count > 1) {
      Count = 0;
      return true;
    }
    return false;
  }
};

enum class TDeveloperAction : uint8_t {
  None, CountOnly, SpectrumPlot, ExperimentalOn, ExperimentalOnAndUpdate, TestFilter, ToggleChainEngine,
  ChartMeasurementExport, DeveloperDumps, ToggleExperimentalH, ToggleExperimentalG
};

// What FormKeyDown does for one key.
struct TKeyDownEffects {
  float Zoom = 0;                 // factor about the view's default point; 0 none
  bool ToggleMaskPreview = false; // "/": this and nothing else
  bool UpdateCursor = false;
  TDeveloperAction Developer = TDeveloperAction::None;
  bool UpdateCaptionAfterG = false;  // Ctrl+Shift+G refreshes on every press
  int32_t Tool = -1;              // ToolKivRadioGroup item
  bool NextSubTool = false;
  int32_t TogglePage = 0;         // 1..7: PagesRadioGroup's switch of that page
  bool ToggleExternalLut = false; // Shift+8
  bool ToggleMaster = false;      // Shift+9
  int32_t SelectPage = 0;         // 1..7
  bool SpaceHeld = false;
  bool Handled = false;           // Key := 0
};

inline constexpr float kZoomInFactor = 1.33333f;
inline constexpr float kZoomOutFactor = 0.750001847743988f;

TKeyDownEffects FormKeyDown(int32_t key, const TKeyModifiers& modifiers, bool textEditFocused, bool experimentalMode,
                            THiddenKeyCounter& counter);

// The key a shortcut is matched with: numpad "+" is "=", numpad "-" is "-", numpad 0..3 the
// digits (their keypad flag dropped); other numpad keys keep the flag and match nothing plain.
void NormalizeShortcutKey(int32_t& key, TKeyModifiers& modifiers);

// The developer dumps (Ctrl+Shift+C).
// 31 lines "RGB: g -> L: l -> RGB: r" for the greys g = 0, 4, ..., 120: the lightness (one
// decimal) of the grey through the monitor profile, and the red of that Lab colour back in the
// image profile. Null profiles are sRGB.
std::string GreyLightnessDump(cmsHPROFILE monitor, cmsHPROFILE image);
class T2DEnvelopeDots;
// The chart grid's corners in image pixels, in the order "/ChartXY:" reads them: eight
// comma-separated integers; empty for a grid without dots.
std::string ChartCornersText(const T2DEnvelopeDots& grid);
// The command line that places the chart of that type, match mode and corners on that image.
std::string ChartCommandLine(int32_t type, int32_t matchMode, const std::string& corners, const std::string& imageFile);

struct TImage128;
// The chart measurement export (Ctrl+Shift+B): one tab-separated line per patch whose source
// weight is above 0, numbered from 1: the measured value (mean of R, G, B, 5 decimals), the
// formula "=C<priorLines + 1>*$G$<n>", the per-image value (4 decimals, first line only), the
// measured and the reference colour as "R: r  G: g  B: b" (4 decimals), the reference value
// decoded to linear light by the gamma kind (5 decimals); every "." a ",". Empty when the lists
// differ in size.
std::string ChartMeasurementText(const TImage128& source, const TImage128& reference, int32_t priorLines,
                                 float perImage, uint8_t gammaKind);
// Lines of a text file (a last line without line feed counts); 0 when it cannot be read.
int32_t TextFileLineCount(const std::string& fileName);

}  // namespace chromlet
