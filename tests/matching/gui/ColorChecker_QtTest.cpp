// The chart table's Qt ties: the patch list reaches the clipboard, and the column question is a
// QInputDialog whose OK gives the typed text and Cancel nothing.
#include "matching/gui/ColorChecker_Qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QTimer>

#include "matching/ColorCheckerData.h"

namespace chromlet {
namespace {

// Only one QApplication may exist in a process, so an instance already running is reused and a new
// one is built only when there is none. argc and argv are static because Qt keeps referring to
// them for as long as the application lives.
QApplication& ChartApp() {
  static int argc = 1;
  static char name[] = "test_matching_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
  return *app;
}

TEST(ColorCheckerQt, PatchListOnTheClipboard) {
  ChartApp();
  TPatchgridTable t;
  ASSERT_TRUE(LoadChartReferenceTable(t, 0));
  CopyPatchListToClipboard(t);
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_EQ(text.toStdString(), t.PatchListText());
  EXPECT_TRUE(text.startsWith("(L : 96.54; A: -0.43; B: 1.19; Neutral:True),   //Row:0 Col:0\n"));
}

TEST(ColorCheckerQt, ColumnQuestionBox) {
  ChartApp();
  const TChartInputQueryProc saved = ChartInputQueryProc;
  InstallChartInputQuery();
  QString seenLabel;
  auto answerWith = [&](const QString& value, bool ok) {
    // The zero timer fires only once an event loop runs, which is the dialog's own loop, so the
    // answer arrives while the box is open. value and ok are captured by copy because answerWith
    // has returned by then.
    QTimer::singleShot(0, [&, value, ok] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QInputDialog*>(w); box && box->isVisible()) {
          seenLabel = box->labelText();
          box->setTextValue(value);
          ok ? box->accept() : box->reject();
        }
    });
  };
  answerWith("5", true);
  std::optional<std::string> a = ChartInputQueryProc("Number of grid columns:", "Please enter", "");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a, "5");
  EXPECT_EQ(seenLabel, "Please enter");
  // The text is typed before the box is rejected, so an empty result shows that Cancel discards
  // it.
  answerWith("7", false);
  EXPECT_FALSE(ChartInputQueryProc("Number of grid columns:", "Please enter", "").has_value());
  // The procedure is a global, so the saved one goes back for later tests.
  ChartInputQueryProc = saved;
}

}  // namespace
}  // namespace chromlet
