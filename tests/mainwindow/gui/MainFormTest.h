// The main window offscreen as a test fixture: its own settings, TEMP and data folders, every
// report captured, 1400 x 900, shown and exposed; closed unmodified so no save question waits.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet::testing {

// Builds a main window for each test and takes it down afterwards. SetUp runs MakeForm and then
// Show; a derived fixture can override it with MakeForm alone and call Show from the test body, to
// check the window before its first showing.
struct TMainFormTest : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<TChromletMainForm> form;
  std::unique_ptr<MessageCapture> messages;
  TDefaultPreferences prefs;

  void SetUp() override {
    MakeForm();
    Show();
  }
  void MakeForm() {
    prefs.Values.ConfirmExit = false;
    MainWindowApplication();
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    // Capture starts before the window is built, so reports from its constructor are caught too.
    messages = std::make_unique<MessageCapture>();
    form = std::make_unique<TChromletMainForm>(&prefs);
    MainWindowApplication().SetDocumentMutex(&form->State.DocumentMutex);
    form->resize(1400, 900);
  }
  void Show() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Stage invalidation does nothing before the first showing, so tests rely on this flag.
    ASSERT_TRUE(form->State.FormShown.load());
  }
  void TearDown() override {
    if (form) {
      form->SetUnmodified();
      form->close();
      // The application outlives the window and its notify uses this mutex, a part of the form, so
      // it is detached before the form is freed.
      MainWindowApplication().SetDocumentMutex(nullptr);
      form.reset();
    }
    messages.reset();
  }
  TChromletPreset& Preset() { return *form->State.Preset; }
};

}  // namespace chromlet::testing
