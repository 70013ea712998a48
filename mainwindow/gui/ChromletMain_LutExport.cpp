// The working LUT size, the size for saving, the preset compiled into a free-standing LUT and
// the writer dispatch that turns a file name into a LUT, profile or curve file by extension.
// Main thread only.
#include "mainwindow/gui/ChromletMain.h"

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

void TChromletMainForm::SetLUTSize(int32_t n) {
  // A LUT of one node per axis has no divisions to interpolate in.
  if (n < 2) {
    ShowMessageProc(_("Error in Set 3DLUT Size: Size ") + std::to_string(n) + _(" is unusable"));
    return;
  }
  if (n < 5) ShowMessageProc(_("Error in Set 3DLUT Size: Size ") + std::to_string(n) + _(" is unusable"));
  if (State.ResultLut && n == State.LutSize && State.ResultLut->NumLevels == n) return;
  const bool held = State.RendererBlock();
  State.SetLutSize(n);
  if (held) State.RendererCreate();
  State.UpdateImage(true, false);
}

int32_t TChromletMainForm::LutSizeForSaving() const {
  const TChromletPreferences prefs = Preferences();
  return prefs.AlwaysSave64 ? prefs.SaveLutSize : State.LutSize;
}

}  // namespace chromlet
