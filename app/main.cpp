// The chromlet program: runs the unit initialisation in the order the program depends on.
// It grows into the whole application as the main window arrives.
#include "colour/ImagesCMS.h"
#include "connections/HTTPThread.h"
#include "core/CRC64.h"
#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "matching/PatchgridDetector.h"
#include "platform/MainThread.h"

int main(int /*argc*/, char** /*argv*/) {
  using namespace chromlet;
  MarkMainThread();
  ShowMessageProc = &ShowMessageThreadSafe;
  CRC64Table();  // filled at compile time; touching it keeps the unit's start-up order explicit
  InitDebugModeFromCommandLine();
  // Named before any log line, so no report can loop back through an unnamed log.
  SetDebugLogProgramName("Chromlet");
  // Core's image loader converts to the working profile through the colour management.
  InstallImagesCMS();
  // The graphics-card path is optional: without an OpenCL loader the processor applies LUTs.
  LoadOpenCLLibrary();
  // The chart finder is optional: without it only automatic chart location is missing.
  LoadPatchgridLibrary();
  if (DebugMode) DebugLogAdd("*** Chromlet Application start ***", 0);
  ShowMessageProc("Chromlet: the main window is not built yet.");
  // Workers still running may not call back into a program that is ending.
  ShutdownHttpThreads();
  FreePatchgridLibrary();
  return 0;
}
