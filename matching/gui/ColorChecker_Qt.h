// The chart table's ties to the interface: the column question as a Qt input box and the
// patch list on the system clipboard. The texts themselves are built in the engine.
#pragma once

#include "matching/ColorChecker.h"

namespace chromlet {

// Installs a QInputDialog as ChartInputQueryProc (shown on the main thread).
void InstallChartInputQuery();
// Puts PatchListText on the QClipboard.
void CopyPatchListToClipboard(const TPatchgridTable& table);

}  // namespace chromlet
