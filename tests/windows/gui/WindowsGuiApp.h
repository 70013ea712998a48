// The one application of the windows' gui tests: made on first use, freed before main returns
// (WindowsGuiApp.cpp) so the leak checker sees it go.
#pragma once

#include <QApplication>

namespace chromlet::testing {

QApplication& WindowsGuiApplication();

}  // namespace chromlet::testing
