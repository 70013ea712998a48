// The main window offscreen for the preset, undo and export tests: its own settings and TEMP
// folder, preferences the test sets, a history window, and every report captured.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/gui/ChromletHistory.h"
#include "components/gui/QuickStartTip.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/models/DisplacementGridDots.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {

inline TChromletApplication& App() { return testing::MainWindowApplication(); }

struct TMainFormFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<TChromletMainForm> form;
  std::unique_ptr<TChromletHistoryForm> history;
  TDefaultPreferences prefs;
  std::vector<std::string> messages;
  TShowMessageProc savedProc = nullptr;
  TShowMessageProc savedBox = nullptr;

  void SetUp() override {
    App();
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    Capture() = &messages;
    savedProc = ShowMessageProc;
    ShowMessageProc = [](const std::string& text) { Capture()->push_back(text); };
    savedBox = ShowMessage;
    ShowMessage = [](const std::string& text) { Capture()->push_back(text); };
    prefs.Values.ConfirmExit = false;
    form = std::make_unique<TChromletMainForm>(&prefs);
    App().SetDocumentMutex(&form->State.DocumentMutex);
    history = std::make_unique<TChromletHistoryForm>(form.get());
    TChromletMainForm::TForms forms;
    forms.History = history.get();
    form->AttachForms(forms);
    form->resize(1400, 900);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override {
    if (form) {
      form->close();
      App().SetDocumentMutex(nullptr);
      history.reset();
      form.reset();
    }
    ShowMessageProc = savedProc;
    ShowMessage = savedBox;
  }
  static std::vector<std::string>*& Capture() {
    static std::vector<std::string>* target = nullptr;
    return target;
  }

  // A value every binary form stores whether or not controls are bound to the preset: the x of
  // one dot of the A/B highlights grid, as an offset from where the default preset has it.
  struct TDotValue {
    TMainFormFixture& f;
    int32_t start;
    int32_t& X() { return f.form->State.Preset->ABGrid->Highlights->Grid->DotAt(10).X; }
    float Value() { return static_cast<float>(X() - start) / 1000.0f + 0.5f; }
    void SetValue(float v) { X() = start + static_cast<int32_t>(std::lround((v - 0.5f) * 1000.0f)); }
  };
  std::unique_ptr<TDotValue> dot;
  TDotValue& Exposure() {
    if (!dot) dot.reset(new TDotValue{*this, form->State.Preset->ABGrid->Highlights->Grid->DotAt(10).X});
    return *dot;
  }
  std::u16string LastNotification() {
    TQuickStartTipWindow* tip = form->PopupNotifier ? form->PopupNotifier->Window() : nullptr;
    return tip != nullptr ? tip->Caption() : std::u16string();
  }
  QString MenuText(const char* name) { return form->Action(name)->text(); }
};

}  // namespace chromlet
