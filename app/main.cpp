// The chromlet program (ProgramMain): the unit start-up in the order the program depends on,
// the forms in their fixed order, the main window's settings, the message loop, and the
// shut-down of what may still call back into it.
#include <QApplication>

#include <memory>

#include "colour/ImagesCMS.h"
#include "connections/HTTPThread.h"
#include "core/CRC64.h"
#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "components/gui/ChromletAbout.h"
#include "components/gui/ChromletHistory.h"
#include "components/gui/ProgressCancelDialog.h"
#include "core/gui/ChromletWhatsNew.h"
#include "core/gui/ShowMessageUniversal_Windows.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "mainwindow/gui/PreferencesSource.h"
#include "windows/gui/ChromletBatchProcessing.h"
#include "windows/gui/ChromletDCPSaveDialog.h"
#include "windows/gui/ChromletICCSaveDialog.h"
#include "windows/gui/ChromletPNGSaveDialog.h"
#include "windows/gui/ChromletPreferences.h"
#include "matching/PatchgridDetector.h"
#include "platform/MainThread.h"

namespace chromlet {
namespace {

void Debug(const std::string& text) {
  if (DebugMode) DebugLogAdd(text, 0);
}

// The unit start-up: the thread-safe box as the message procedure, the tables, the optional
// graphics-card loader and chart finder.
void InitialiseUnits() {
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
}

int ProgramMain(int argc, char** argv) {
  InitialiseUnits();
  if (DebugMode) DebugLogAdd("*** Chromlet Application start ***", 0);
  int code = 0;
  try {
    TChromletApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chromlet"));
    // No display name: the X11 platform would append it to every window title ("Message —
    // Chromlet"); the boxes and the caption carry their own titles.
    InstallShowMessageUniversalWindows();
    InstallQtKeyStateProvider();
    // The forms in their order; those of later tools join here as they arrive. The main window
    // comes first, so its creation touches no other form. The others are its children and go
    // with it.
    TPreferencesFormSource preferences;
    auto mainForm = std::make_unique<TChromletMainForm>(&preferences);
    application.SetDocumentMutex(&mainForm->State.DocumentMutex);
    TChromletMainForm::TForms forms;
    forms.ProgressCancel = new TProgressCancelDialog(mainForm.get());
    forms.WhatsNew = new TChromletWhatsNewForm(mainForm.get());
    Debug("Create Dialogs");
    forms.About = new TChromletAboutForm(mainForm.get());
    TChromletMainForm::TOutputForms outputForms;
    outputForms.ICCSave = new TChromletICCSaveDialogForm(mainForm.get());
    outputForms.DCPSave = new TChromletDCPSaveDialogForm(mainForm.get());
    outputForms.PNGSave = new TChromletPNGSaveDialogForm(mainForm.get());
    outputForms.Batch = new TChromletBatchProcessingForm(mainForm.get());
    outputForms.Preferences = new TChromletPreferencesForm(mainForm.get());
    preferences.Form = outputForms.Preferences;
    forms.History = new TChromletHistoryForm(mainForm.get());
    mainForm->AttachForms(forms);
    mainForm->CreateMatchingForms();
    mainForm->AttachOutputForms(outputForms);
    Debug("All forms created");
    mainForm->LoadSettingsFromRegistry(true);
    Debug("Application.run **************************");
    mainForm->show();
    code = QApplication::exec();
    application.SetDocumentMutex(nullptr);
    mainForm.reset();
  } catch (...) {
    ShowMessageProc("Exception in Chromlet project");
    code = 1;
  }
  // Workers still running may not call back into a program that is ending.
  ShutdownHttpThreads();
  FreePatchgridLibrary();
  return code;
}

}  // namespace
}  // namespace chromlet

int main(int argc, char** argv) { return chromlet::ProgramMain(argc, argv); }
