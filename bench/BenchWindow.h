// The main window offscreen for the window benchmarks: its own settings and TEMP folder, the
// application object, and optionally a 24 MP photo-like picture loaded through the threads.
#pragma once

#include <errno.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"

namespace chromlet {

struct TBenchWindow {
  TBenchWindow(const char* tag, bool photo24mp) {
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    folder = QDir::tempPath() + QStringLiteral("/chromlet-") + QString::fromLatin1(tag) + QStringLiteral("-bench");
    QDir().mkpath(folder);
    ::setenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.toLocal8Bit().constData(), 1);
    app = std::make_unique<TChromletApplication>(argc, argv);
    InstallQtMainThreadRunner();
    prefs.Values.ConfirmExit = false;
    form = std::make_unique<TChromletMainForm>(&prefs);
    app->SetDocumentMutex(&form->State.DocumentMutex);
    form->resize(1400, 900);
    form->show();
    Pump(500);
    if (!photo24mp) return;
    const QString photo = folder + QStringLiteral("/photo24mp.png");
    if (!QFileInfo::exists(photo)) {
      QImage image(6000, 4000, QImage::Format_RGB888);
      for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
          row[3 * x] = uchar(x * 255 / 6000);
          row[3 * x + 1] = uchar(y * 255 / 4000);
          row[3 * x + 2] = uchar((x * 7 + y * 13) & 0xFF);
        }
      }
      image.save(photo, "PNG", 90);
    }
    form->LoadWorkingImage(photo.toStdU16String());
    WaitForPass();
  }
  ~TBenchWindow() {
    form->SetUnmodified();
    form->close();
    app->SetDocumentMutex(nullptr);
    form.reset();
  }
  TBenchWindow(const TBenchWindow&) = delete;
  TBenchWindow& operator=(const TBenchWindow&) = delete;

  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Events run until the renderer has made a pass after the change and its repaint ran.
  bool WaitForPass() {
    TLutRenderer* renderer = form->State.LutRendererThread.get();
    if (renderer == nullptr) return false;
    const int before = renderer->Passes();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waiting as the program's event loop waits: a loop that never blocks keeps the document
    // held on this thread, and the calculator would get it only between two delivered events.
    QTimer tick;
    tick.start(2);
    while (renderer->Passes() == before && std::chrono::steady_clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return renderer->Passes() != before;
  }

  QString folder;
  TDefaultPreferences prefs;
  std::unique_ptr<TChromletApplication> app;
  std::unique_ptr<TChromletMainForm> form;
};

}  // namespace chromlet
