// Binding of the tool pages' controls to the preset and the stage invalidation behind them.
#include "mainwindow/gui/ChromletMain.h"

namespace chromlet {

// The tool pages arrive with their controls; until then nothing is bound.
void TChromletMainForm::BindControlsToPreset() {}

void TChromletMainForm::InvalidateStages(int32_t /*tag*/) {}

}  // namespace chromlet
