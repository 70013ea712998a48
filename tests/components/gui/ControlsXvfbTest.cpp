// The knob and the colour plate driven by xdotool on a real X screen: a knob drag past the
// screen's top goes on with the pointer put back at the press point; a plate's double click
// opens Qt's colour dialog, which Return accepts and Escape cancels.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include "components/gui/KivColorPlate.h"
#include "components/gui/Knob.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/ExternalTools.h"

namespace chromlet {
namespace {

using testing::App;
using testing::HaveTool;
using testing::TEventCount;

QString XdotoolProgram() {
  return QString::fromLocal8Bit(std::getenv("XDOTOOL") ? std::getenv("XDOTOOL") : "xdotool");
}

// Runs xdotool to the end while this process handles what it does to the window.
bool Xdotool(const QStringList& arguments, QString* out = nullptr) {
  QProcess tool;
  tool.start(XdotoolProgram(), arguments);
  if (!tool.waitForStarted(5000)) return false;
  while (tool.state() != QProcess::NotRunning) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    tool.waitForFinished(20);
  }
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (out) *out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QPoint MouseLocation() {
  QString out;
  if (!Xdotool({QStringLiteral("getmouselocation")}, &out)) return {-1, -1};
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("x:(\\d+) y:(\\d+)")).match(out);
  return m.hasMatch() ? QPoint(m.captured(1).toInt(), m.captured(2).toInt()) : QPoint(-1, -1);
}

bool OnXvfb() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() &&
         QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080) && HaveTool(XdotoolProgram().toStdString());
}

#define REQUIRE_XVFB()                                                                                  \
  App();                                                                                                \
  if (!OnXvfb()) {                                                                                      \
    if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr) FAIL() << "no 1920 x 1080 X screen with xdotool"; \
    GTEST_SKIP() << "needs a 1920 x 1080 X screen and xdotool";                                          \
  }

QImage FlatCap() {
  QImage cap(32, 32, QImage::Format_ARGB32);
  cap.fill(QColor(0x50, 0x50, 0x50));
  return cap;
}

struct TXvfbWindow {
  QWidget window;
  QString id;
  explicit TXvfbWindow(const char* title) {
    window.setWindowTitle(QString::fromLatin1(title));
    window.setGeometry(600, 200, 240, 120);
  }
  bool Show() {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    if (!Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), window.windowTitle()}, &id))
      return false;
    id = id.section(QLatin1Char('\n'), 0, 0);
    return !id.isEmpty();
  }
};

// Runs for real under `xvfb-run -s "-screen 0 1920x1080x24"` (the ControlsOnXvfb test);
// elsewhere it skips, unless CHROMLET_EXPECT_XVFB says that screen must be there.
TEST(ControlsXvfb, AKnobDragPastTheTopGoesOnFromThePressPoint) {
  REQUIRE_XVFB();
  TXvfbWindow w("Chromlet knob on Xvfb");
  auto* knob = new TKnob(&w.window);
  knob->setGeometry(100, 40, 32, 32);
  knob->SetMargin(0);
  knob->SetGlyph(FlatCap());
  knob->SetMin(0);
  knob->SetMax(1000);
  knob->SetValue(0);
  TEventCount ends;
  knob->OnChangeEnd = ends.Handler();
  ASSERT_TRUE(w.Show());
  const QPoint press = knob->mapToGlobal(QPoint(16, 16));
  ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(press.x()), QString::number(press.y()), QStringLiteral("sleep"),
                       QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                       QStringLiteral("0.2")}));
  ASSERT_TRUE(knob->Dragging());
  EXPECT_EQ(knob->PressPoint(), press);
  // 100 pixels up: a quarter of the range.
  ASSERT_TRUE(Xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("-100"),
                       QStringLiteral("sleep"), QStringLiteral("0.3")}));
  EXPECT_EQ(knob->Value(), 250);
  // Past the screen's top: the pointer comes back to the press point, the value stays risen.
  ASSERT_TRUE(Xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("-2000"),
                       QStringLiteral("sleep"), QStringLiteral("0.5")}));
  EXPECT_EQ(MouseLocation(), press);
  const int32_t atTop = knob->Value();
  EXPECT_EQ(atTop, std::lround(press.y() * 1000 / 400.0)) << "the screen's top is " << press.y() << " pixels above the press";
  // And the drag goes on from there.
  ASSERT_TRUE(Xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("-40"),
                       QStringLiteral("sleep"), QStringLiteral("0.3")}));
  EXPECT_EQ(knob->Value(), std::min(1000, atTop + 100));
  EXPECT_EQ(knob->cursor().shape(), Qt::BlankCursor);
  ASSERT_TRUE(Xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.3")}));
  EXPECT_FALSE(knob->Dragging());
  EXPECT_EQ(MouseLocation(), press) << "the release puts the pointer back too";
  EXPECT_NE(knob->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(ends.Count, 1);
}

// The dialog is modal: its answer comes from xdotool started before the double click, which
// waits for the dialog's window, focuses it and presses the key as real input (a key sent to
// the window itself would be a synthetic event).
void AnswerTheDialog(QProcess& tool, const char* key) {
  const QString x = XdotoolProgram();
  tool.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("id=$('%1' search --sync --name 'Select Color' | head -n 1) && "
                                                   "'%1' windowfocus --sync \"$id\" && sleep 0.3 && '%1' key %2")
                                        .arg(x, QString::fromLatin1(key))});
}

TEST(ControlsXvfb, APlateDoubleClickOpensTheColourDialog) {
  REQUIRE_XVFB();
  TXvfbWindow w("Chromlet plate on Xvfb");
  auto* plate = new TKivColorPlate(&w.window);
  plate->setGeometry(60, 40, 36, 21);
  plate->SetControllerValueSilent(0x2080C0);
  TEventCount changes, ends;
  plate->OnChange = changes.Handler();
  plate->OnChangeEnd = ends.Handler();
  ASSERT_TRUE(w.Show());
  const QPoint at = plate->mapTo(&w.window, QPoint(18, 10));
  const QStringList doubleClick{QStringLiteral("mousemove"), QStringLiteral("--window"), w.id, QString::number(at.x()),
                                QString::number(at.y()), QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                                QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                                QStringLiteral("1")};
  {
    QProcess answer;
    AnswerTheDialog(answer, "Return");
    ASSERT_TRUE(answer.waitForStarted(5000));
    ASSERT_TRUE(Xdotool(doubleClick));
    // Xdotool() runs the event loop, so the answer may have finished already.
    ASSERT_TRUE(answer.state() == QProcess::NotRunning || answer.waitForFinished(10000));
    EXPECT_EQ(answer.exitCode(), 0) << answer.readAllStandardError().toStdString() << answer.readAllStandardOutput().toStdString();
  }
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(ends.Count, 1);
  EXPECT_EQ(plate->Color(), 0x2080C0u) << "accepted as it opened";
  {
    QProcess answer;
    AnswerTheDialog(answer, "Escape");
    ASSERT_TRUE(answer.waitForStarted(5000));
    ASSERT_TRUE(Xdotool(doubleClick));
    // Xdotool() runs the event loop, so the answer may have finished already.
    ASSERT_TRUE(answer.state() == QProcess::NotRunning || answer.waitForFinished(10000));
    EXPECT_EQ(answer.exitCode(), 0) << answer.readAllStandardError().toStdString() << answer.readAllStandardOutput().toStdString();
  }
  EXPECT_EQ(changes.Count, 1) << "cancelled: nothing";
  EXPECT_EQ(ends.Count, 1);
}

}  // namespace
}  // namespace chromlet
