// What the gallery tests share: finding a named control, reading a PNG's pixel with
// ImageMagick, and driving the window with xdotool while this process handles the events.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "tests/support/ExternalTools.h"

namespace chromlet::testing {

template <class T>
T* Find(QWidget& window, const char* name) {
  T* w = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The colour ImageMagick reads at a pixel, as "RRGGBB".
inline std::string Probe(const std::string& png, QPoint p) {
  std::string hex = RunTool("convert '" + png + "' -format '%[hex:p{" + std::to_string(p.x()) + "," +
                            std::to_string(p.y()) + "}]' info: 2>/dev/null");
  return hex.substr(0, 6);
}

inline const char* XdotoolProgram() { return std::getenv("XDOTOOL") ? std::getenv("XDOTOOL") : "xdotool"; }

// Runs xdotool to the end while this process handles what it does to the window.
inline bool Xdotool(const QStringList& arguments, QString* out = nullptr) {
  QProcess tool;
  tool.start(QString::fromLocal8Bit(XdotoolProgram()), arguments);
  if (!tool.waitForStarted(5000)) return false;
  while (tool.state() != QProcess::NotRunning) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    tool.waitForFinished(20);
  }
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (out) *out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// xdotool's pointer move to a point of a control, relative to its window.
inline QStringList Move(const QString& window, QWidget* w, QPoint p) {
  const QPoint at = w->mapTo(w->window(), p);
  return {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()), QString::number(at.y()),
          QStringLiteral("sleep"), QStringLiteral("0.15")};
}

// A press at `from`, moves in steps to `to`, the release, as one xdotool run.
inline QStringList DragSteps(const QString& window, QWidget* w, QPoint from, QPoint to, int steps = 4) {
  QStringList drag = Move(window, w, from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
  for (int k = 1; k <= steps; ++k) drag += Move(window, w, from + (to - from) * k / steps);
  return drag + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
}

// True on the 1920 × 1080 X screen of xvfb-run with xdotool at hand.
inline bool OnXvfbWithXdotool() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() &&
         QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080) && HaveTool(XdotoolProgram());
}

}  // namespace chromlet::testing
