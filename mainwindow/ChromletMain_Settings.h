// The main window's settings without the toolkit: the store's key and version, the upgrades of
// older stores, the recent lists' names and the preview background of the preferences.
// The window's reader and writer (mainwindow/gui/ChromletMain_Settings.cpp) use these.
#pragma once

#include <array>
#include <cstdint>

#include "core/Images.h"
#include "mainwindow/ChromletMain.h"

namespace chromlet {

inline constexpr int32_t kSettingsVersion = 54;
inline constexpr int32_t kSplitterLeftFallback = 576;  // "SplitterLeft" stored as another type
// "RecentFile" + list name + N.
inline constexpr std::array<const char*, 6> kRecentListNames = {"Images", "Presets", "ColorSwatches",
                                                                "LUTs", "ChannelMixerPresets", "ProofingProfiles"};
// The items of "3DLUT Size".
inline constexpr std::array<int32_t, 12> kLutSizeItems = {8, 9, 16, 17, 20, 25, 27, 32, 33, 40, 64, 96};

// A store of an older version: below 24 the raw colour-space item moves one down (at most the
// last), below 32 a LUT size item below "25" becomes "25", below 20 the default grid size is
// item 2 (after a grid size without a selection got item 10). Choices left without a selection
// get their defaults: demosaic item 3, highlights item 2.
void UpgradeSettings(int32_t storedVersion, TChromletPreferences& prefs);
// The preview background of the "Background Color" item ($00BBGGRR); black for other items.
TColor BackgroundColorOfItem(int32_t item);
// The view's text on that background: black from the low byte 128 on, else white.
TColor TextColorOnBackground(TColor background);

}  // namespace chromlet
