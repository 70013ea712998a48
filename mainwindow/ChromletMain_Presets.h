// Pure parts of the main window's preset, undo and LUT export commands: the scope guards that
// keep the update lock and the calculator's block balanced on every path, and the choices the
// commands make from texts (grid layout of a new preset, the writer by extension, sizes).
// No toolkit here.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "mainwindow/ChromletMain.h"

namespace chromlet {

// Raises the window's update lock for its lifetime.
class TUpdateLockGuard {
 public:
  explicit TUpdateLockGuard(std::atomic<int32_t>& lock) : lock_(lock) { ++lock_; }
  ~TUpdateLockGuard() { --lock_; }
  TUpdateLockGuard(const TUpdateLockGuard&) = delete;
  TUpdateLockGuard& operator=(const TUpdateLockGuard&) = delete;

 private:
  std::atomic<int32_t>& lock_;
};

// The calculator blocked (and the request's grid dropped at the end) while the preset's
// structure changes under it.
class TStructureChangeGuard {
 public:
  explicit TStructureChangeGuard(TChromletMainState& state) : state_(state) { state_.BeginStructureChange(); }
  ~TStructureChangeGuard() { state_.EndStructureChange(); }
  TStructureChangeGuard(const TStructureChangeGuard&) = delete;
  TStructureChangeGuard& operator=(const TStructureChangeGuard&) = delete;

 private:
  TChromletMainState& state_;
};

// The extension of a file name after its last ".", upper-cased, with the dot (".CUBE"); empty
// when the name part has none.
std::string UpperFileExtension(const std::u16string& fileName);

// The A/B grid layout of a new preset from the preferences' "Default grid size" text: the
// division and, with a "C", the circular shape; no text gives 6, rectangular. The division is
// at least 4.
struct TNewGridLayout {
  int32_t Division = 6;
  bool Circular = false;
};
TNewGridLayout ParseDefaultGridSize(const std::string& text);
// The text of an item of "Default grid size" ("4" ... "32C"); "" for none chosen.
std::string DefaultGridSizeText(int32_t item);

// Both A/B grids D x D circular within +-round(1170 x modelScale), or (D + 1) x (D + 1)
// rectangular within +-1000; both C/L grids (D + 1) x (D + 1) rectangular.
void LayOutNewPresetGrids(TChromletPreset& preset, const TNewGridLayout& layout, float modelScale);

}  // namespace chromlet
