// The chromlet program: runs the unit initialisation in the order the program depends on.
// It grows into the whole application as the main window arrives.
#include <cstdio>

#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"

int main(int /*argc*/, char** /*argv*/) {
  using namespace chromlet;
  if (DebugMode) DebugLogAdd("*** Chromlet Application start ***", 0);
  ShowMessageProc("Chromlet: the main window is not built yet.");
  return 0;
}
