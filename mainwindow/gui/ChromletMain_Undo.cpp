// Undo, redo, history and versions of the main window.
#include "mainwindow/gui/ChromletMain.h"

namespace chromlet {

// The undo lists arrive with the history; until then a step records nothing.
void TChromletMainForm::AddUndoStep(const std::string& /*name*/, bool /*notify*/) {}

}  // namespace chromlet
