// The main window's settings without the toolkit.
#include "mainwindow/ChromletMain_Settings.h"

#include <algorithm>

namespace chromlet {

void UpgradeSettings(int32_t storedVersion, TChromletPreferences& prefs) {
  if (prefs.LibrawHighlights < 0) prefs.LibrawHighlights = 2;
  if (prefs.LibrawDemosaic < 0) prefs.LibrawDemosaic = 3;
  if (storedVersion < 24 && prefs.LibRawColor > 0) prefs.LibRawColor = std::min(prefs.LibRawColor + 1, 5);
  if (storedVersion < 32) {
    const auto* item = std::find(kLutSizeItems.begin(), kLutSizeItems.end(), prefs.LUTSize);
    if (item != kLutSizeItems.end() && item - kLutSizeItems.begin() < 5) prefs.LUTSize = kLutSizeItems[5];
  }
  if (prefs.DefaultGridSize < 0) prefs.DefaultGridSize = 10;
  if (storedVersion < 20) prefs.DefaultGridSize = 2;
}

TColor BackgroundColorOfItem(int32_t item) {
  static constexpr TColor kColors[] = {0x000000, 0x333333, 0x666666, 0x808080, 0x999999, 0xCCCCCC, 0xFFFFFF};
  return item >= 0 && item < 7 ? kColors[item] : 0x000000;
}

TColor TextColorOnBackground(TColor background) { return (background & 0xFF) >= 128 ? 0x000000 : 0xFFFFFF; }

}  // namespace chromlet
