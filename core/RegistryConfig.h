// Settings on the store (platform/SettingsStore): the value names of setting controls, window
// placements with their clamping to the desktop and its monitors, and one string read by its
// full registry path. The clamping is a pure function; the Qt form glue and the screens are in
// core/gui/RegistryConfig_Qt. Engine only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SettingsStore.h"

namespace chromlet {

// The value a setting control is stored under: its name with every "Edit", "ComboBox",
// "TrackBar", "RadioGroup", "CheckBox", "FileSelector" and "DirectorySelector" removed, in this
// order, each in one pass ignoring case (UseGPUCheckBox gives UseGPU, and the "edit" inside a
// longer word goes as well).
std::string ControlValueName(std::string_view controlName);

// A rectangle in screen pixels; a window's normal (restored) rectangle, a monitor, the desktop.
struct TScreenRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TScreenRect&) const = default;
};

// The six values of a window placement, each absent when it is missing or of another type.
// Their names are the prefix followed by "WindowMaximized", "WindowVisible" (Booleans),
// "WindowLeft", "WindowTop", "WindowWidth" and "WindowHeight" (integers).
struct TWindowPlacementValues {
  std::optional<bool> Maximized;
  std::optional<bool> Visible;
  std::optional<int32_t> Left;
  std::optional<int32_t> Top;
  std::optional<int32_t> Width;
  std::optional<int32_t> Height;
};

TWindowPlacementValues ReadWindowPlacementValues(const TSettingsStore& key,
                                                 std::string_view prefix);
// False when the key is not open.
bool WriteWindowPlacementValues(TSettingsStore& key, std::string_view prefix, bool maximized,
                                bool visible, const TScreenRect& normal);

// Windows are at least this wide and this high when restored.
inline constexpr int32_t kMinWindowSize = 100;

// The normal rectangle a window is restored to. Width and height are the stored ones, else the
// current ones, at least kMinWindowSize. A stored left (top) is kept between the desktop's left
// (top) edge and its right (bottom) edge less the width (height); without one the current left
// (top) stays. Then the window moves onto the monitor nearest to its centre, by the monitor's
// full area. The desktop is the virtual screen covering every monitor; a desktop of no area
// and an empty monitor list (no screen known) clamp nothing.
TScreenRect ClampWindowPlacement(const TWindowPlacementValues& stored, const TScreenRect& current,
                                 const TScreenRect& desktop,
                                 const std::vector<TScreenRect>& monitors);

// A string given as "HKEY_CURRENT_USER\" + key path + "\" + value name (the first
// "HKEY_CURRENT_USER\" is removed, ignoring case; the key runs to the last "\", the value name
// follows the last "\" or ":"). Empty when the key or the value is missing or the value is not
// a string. Creates nothing.
std::u16string ReadRegistryStringByPath(std::string_view path);

}  // namespace chromlet
