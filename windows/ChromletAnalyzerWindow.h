// The analyzer window's geometry and swatch rules without the toolkit: one layout function
// (the buttons, every display, the swatch panel and the height limits from the widths, the
// switches, the swatch counts and the desktop height), the swatch placement, the drag, sort,
// swap and copy rules of the swatch panel on a list of swatch states, the swatch image, and the
// options snapshot the renderer thread reads. The window is windows/gui/ChromletAnalyzerWindow.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/Images.h"

namespace chromlet {

struct TAnalyzerRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TAnalyzerRect&) const = default;
};

inline constexpr int32_t kAnalyzerMinWidth = 342;
inline constexpr int32_t kAnalyzerMaxWidth = 1556;
inline constexpr int32_t kSwatchWidth = 246;
inline constexpr int32_t kSwatchHeight = 35;
inline constexpr int32_t kSwatchRowStep = 34;
inline constexpr int32_t kSwatchTwoColumnWidth = 493;

// The ten display switches in their button order, and "Swat".
enum TAnalyzerDisplay : int32_t {
  adHistogram,
  adWaveform,
  adVectorscope,
  adAverages,
  adColorSort,
  adColorCircle,
  adLutCurves,
  adLutStatistics,
  adGradient,
  adSwatches,
  kAnalyzerDisplayCount
};
inline constexpr const char* kAnalyzerSwitchCaptions[kAnalyzerDisplayCount] = {
    "Hist", "Wave", "Vect", "Avg", "Sort", "Circ", "Curv", "Stat", "Grad", "Swat"};

struct TAnalyzerLayoutInput {
  int32_t WindowWidth = 342;
  int32_t ClientWidth = 342;
  int32_t ClientHeight = 600;
  int32_t DesktopHeight = 1080;
  std::array<bool, kAnalyzerDisplayCount> On{};
  int32_t WaveformHeight = 201;  // 513 with "Waveform / RGB Parade x2"
  int32_t LocalSwatches = 0, GlobalSwatches = 0;
  bool AutoResize = false;  // the preference "Analyzer Window Auto Resize"
  bool AtMaximumHeight = true;
};

struct TAnalyzerLayout {
  int32_t TopOffset = 26;
  int32_t Columns = 1;
  int32_t ScopeWidth = 256;
  int32_t VectorscopeSize = 256;
  std::array<TAnalyzerRect, kAnalyzerDisplayCount> Switches{};
  TAnalyzerRect MenuButton;
  // Place and visibility of each display (adSwatches: the swatch panel).
  std::array<TAnalyzerRect, kAnalyzerDisplayCount> Displays{};
  std::array<bool, kAnalyzerDisplayCount> Visible{};
  int32_t SwatchRows = 0;
  int32_t MinHeight = 0, MaxHeight = 0;
  int32_t ClientHeight = 0;  // after the clamp (and, without auto resize, the maximum)
  int32_t LayoutMaxHeight = 0;
};

TAnalyzerLayout LayoutAnalyzer(const TAnalyzerLayoutInput& in);

// ---- Swatches ----

struct TSwatchState {
  uint32_t Color1 = 0;  // TColor, red in the low byte
  uint32_t Color2 = 0;  // through the result LUT
  bool Local = true;    // status "L"; false "G"
  int32_t ReadoutMode = 0;
  bool operator==(const TSwatchState&) const = default;
};

// Swatch i's place in a panel of that width (scrolled by scrollY): one column below 493
// pixels, else locals at x 0 and globals at x 246, each counted in panel order.
std::vector<TAnalyzerRect> PlaceSwatches(const std::vector<TSwatchState>& swatches, int32_t panelWidth,
                                         int32_t scrollY, int32_t& rows);
// The drag step from D towards the swatch index under the pointer (or -1: none, then above
// or below by y); moves D among the swatches of its own kind. Returns the new drag index.
int32_t DragSwatch(std::vector<TSwatchState>& swatches, int32_t dragged, int32_t target, int32_t y);
// Dark to light by perceived brightness, both kinds mixed (bubble sort, stable).
void SortSwatchesByBrightness(std::vector<TSwatchState>& swatches);
void SwapLocalAndGlobal(std::vector<TSwatchState>& swatches);
void CopyLocalToGlobal(std::vector<TSwatchState>& swatches);
// One pixel per chosen swatch: B, G, R of Color1, alpha 255 local, 0 global.
TImage32 SwatchesToImage(const std::vector<TSwatchState>& swatches, bool includeLocal, bool includeGlobal);
// Pixels of a palette image as swatches: global when alpha is below 128.
std::vector<TSwatchState> SwatchesFromImage(const TImage32& image, int32_t readoutMode);

// ---- Options the renderer thread reads ----

struct TAnalyzerOptions {
  int32_t Mode = 0;    // 0 Full, 1 Inside, 2 Outside
  int32_t Source = 0;  // 0 Work, 1 Ref.
  int32_t HistogramKind = 0;
  bool WaveformParade = false;
  bool WaveformDouble = false;
  bool VectorscopeSideView = false;
  int32_t VectorscopeMagnify = 0;
  bool VectorscopeCube = false;
  bool CurvesOppositeColors = false;
  bool CurvesLockToNeutral = false;
  bool ColorCirclePlane = true;
  int32_t ColorCircleLevel = 255;
  int32_t VectorscopeDrag = 0;
  int32_t VectorscopeSize = 256;
  int32_t ScopeWidth = 256;
  std::array<bool, kAnalyzerDisplayCount> On{};
};

// The main thread publishes whole snapshots; the renderer copies one at the start of each pass.
class TAnalyzerOptionsSnapshot {
 public:
  void Publish(const TAnalyzerOptions& options);
  TAnalyzerOptions Copy() const;

 private:
  mutable std::mutex mutex_;
  TAnalyzerOptions options_;
};

}  // namespace chromlet
