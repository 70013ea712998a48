// On a real X screen (the SmallWindowsOnXvfb test): the tip window shows on top while a line
// edit keeps the keyboard, and without a compositor its fade is only a window property; a real
// drag from another process drops three files (and a remote address, left out) on a drop
// control; Qt's file dialog and the yes/no question under the dark skin; gallery page 31 with
// the 29 cursors grabbed from the screen. Elsewhere the tests skip, unless CHROMLET_EXPECT_XVFB
// says that screen must be there. With CHROMLET_SHOT_FOLDER set the screen grabs are kept there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "components/gui/Cursors.h"
#include "components/gui/FileDrop.h"
#include "components/gui/MessageDlgWithSuppress.h"
#include "components/gui/QuickStartTip.h"
#include "components/gui/StyleGUI.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "tests/components/gallery/Gallery.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/ExternalTools.h"

namespace chromlet {
namespace {

using testing::App;
using testing::HaveTool;
// (testing::RunTool is the shell one; this file runs programs with its event loop turning.)

QString XdotoolPath() { return QString::fromLocal8Bit(std::getenv("XDOTOOL") ? std::getenv("XDOTOOL") : "xdotool"); }

// Needs the application object, so tests call App() first. The order matters: the null test on the
// primary screen guards the geometry call after it. The exact size is required because the tests
// use fixed screen positions.
bool OnXvfb() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() &&
         QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080) && HaveTool(XdotoolPath().toStdString()) &&
         HaveTool("import");
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// which has to be the test itself. FAIL comes first, so a screen that was promised but is absent
// is not passed over as a skip.
#define SKIP_WITHOUT_XVFB()                                                                               \
  do {                                                                                                     \
    if (!OnXvfb()) {                                                                                       \
      if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr) FAIL() << "no 1920 x 1080 X screen with xdotool"; \
      GTEST_SKIP() << "needs a 1920 x 1080 X screen, xdotool and ImageMagick";                            \
    }                                                                                                      \
  } while (false)

// Runs a program to the end while this process handles its events; its standard output.
bool RunTool(const QString& program, const QStringList& arguments, QString* out = nullptr) {
  // The tools act on windows of this very process. Blocking until they end would leave key
  // presses, mouse events and drag messages unanswered, so waiting and event handling take turns
  // of up to 20 ms each.
  QProcess tool;
  tool.start(program, arguments);
  if (!tool.waitForStarted(5000)) return false;
  while (tool.state() != QProcess::NotRunning) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    tool.waitForFinished(20);
  }
  // Events caused by the tool can still be on their way when it exits; ten more rounds let them
  // arrive before the caller checks anything.
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (out) *out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
  // A crash and a non-zero exit code both count as failure. The output is handed over in either
  // case, but not when the program never started.
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool Xdotool(const QStringList& arguments, QString* out = nullptr) { return RunTool(XdotoolPath(), arguments, out); }

// The screen as ImageMagick's import sees it, kept when a shot folder is given.
QImage GrabScreen(const QString& name) {
  const char* folder = std::getenv("CHROMLET_SHOT_FOLDER");
  const QString file = folder != nullptr ? QString::fromLocal8Bit(folder) + QLatin1Char('/') + name
                                         : QDir::tempPath() + QStringLiteral("/chromlet_") + name;
  // A failed grab gives a null image, which callers test with isNull before reading pixels.
  if (!RunTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file})) return {};
  QImage shot(file);
  // The picture is already in memory, so the temporary file can go; one in the shot folder stays.
  if (folder == nullptr) QFile::remove(file);
  return shot.convertToFormat(QImage::Format_RGB32);
}

// Waits with the event loop turning, so that windows can paint and answer meanwhile, which a plain
// sleep would prevent.
void Settle(int ms = 200) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The dark skin on the application, as the main form's skin sets it.
struct TDarkApplication {
  QWidget form;
  // The form is the parent and deletes the skin, so there is no delete here. The form must also be
  // declared first, as its address is used at this point.
  TStyleGui* skin = new TStyleGui(&form);
  TDarkApplication() {
    skin->hide();
    skin->SetStyleType(TStyleType::stBlack);
  }
  // The palette and font belong to the whole application, so without this reset the dark skin
  // would leak into later tests.
  ~TDarkApplication() {
    QApplication::setPalette(QPalette());
    QApplication::setFont(QFont());
  }
};

TEST(SmallWindowsXvfb, TipWindowOnTopWhileTheEditKeepsTheKeyboard) {
  App();
  SKIP_WITHOUT_XVFB();
  TDarkApplication dark;
  QWidget main;
  main.setWindowTitle(QStringLiteral("Chromlet focus owner"));
  main.setGeometry(100, 100, 600, 400);
  QPalette blue = main.palette();
  blue.setColor(QPalette::Window, QColor(0x30, 0x50, 0x80));
  main.setPalette(blue);
  main.setAutoFillBackground(true);
  auto* edit = new QLineEdit(&main);
  edit->setGeometry(20, 340, 300, 26);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.activateWindow();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QString before;
  ASSERT_TRUE(Xdotool({QStringLiteral("getwindowfocus")}, &before));
  // xdotool prints the window id as a decimal number. This first reading proves that the main
  // window had the focus before the tip came, without which the second reading would mean little.
  EXPECT_EQ(before.toULongLong(), main.winId());

  TQuickStartTipWindow tip;
  tip.SetCaption(u"Hold Space and drag to move the picture.\nA tip never takes the keyboard.");
  tip.move(200, 160);
  tip.ShowTip(0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
  Settle();
  QString after;
  ASSERT_TRUE(Xdotool({QStringLiteral("getwindowfocus")}, &after));
  EXPECT_EQ(after.toULongLong(), main.winId()) << "the tip took the X focus";
  // The X server's focus and Qt's own idea of the active window and focus widget are separate, so
  // both are checked.
  EXPECT_EQ(QApplication::activeWindow(), &main);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  // The keys go through the X server to whichever window has the focus, so "abc" in the edit is
  // the end-to-end proof.
  ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("abc")}));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));

  // On top: the screen shows the tip's face where it covers the window, the window elsewhere.
  QImage shot = GrabScreen(QStringLiteral("tip-xvfb.png"));
  ASSERT_FALSE(shot.isNull());
  const QColor face = tip.palette().color(QPalette::Window);
  // With the tip at (200, 160) this is screen point (400, 220), also inside the main window, which
  // spans 100 to 700 by 100 to 500. It would be blue if the tip were underneath.
  EXPECT_EQ(QColor(shot.pixel(tip.x() + 200, tip.y() + 60)), face);
  // Screen point (660, 120) is above the tip's top edge at 160, so here the main window must show.
  EXPECT_EQ(QColor(shot.pixel(main.x() + 560, main.y() + 20)), QColor(0x30, 0x50, 0x80));

  // Half faded: the window's opacity says so; with no compositing manager on this screen Qt
  // does not even pass it to the X server (no _NET_WM_WINDOW_OPACITY), and the tip is drawn
  // as solid as before.
  tip.ShowTip(1500);
  // The ticks are driven by hand, so the fade stops at a known point: twenty of them bring Alpha
  // to 127, an opacity of about 0.498.
  for (int i = 0; i < 20; ++i) tip.Tick();
  ASSERT_EQ(tip.Alpha(), 127);
  EXPECT_NEAR(tip.windowOpacity(), 127 / 255.0, 1e-3);
  ASSERT_NE(tip.windowHandle(), nullptr);
  EXPECT_NEAR(tip.windowHandle()->opacity(), 127 / 255.0, 1e-3);
  Settle(100);  // a property would have reached the server
  // xprop is not among the tools that OnXvfb demands, so this part runs only where it is
  // installed.
  if (HaveTool("xprop")) {
    QString property;
    RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(tip.winId()), QStringLiteral("_NET_WM_WINDOW_OPACITY")},
            &property);
    if (property.contains(QLatin1Char('='))) {
      // The property is a 32-bit number in which 4294967295 means fully opaque, so the division
      // brings it to the 0 to 1 scale of Alpha / 255.
      const double opacity = property.section(QLatin1Char('='), 1).trimmed().toDouble() / 4294967295.0;
      EXPECT_LE(opacity, 127 / 255.0 + 1e-3) << property.toStdString();
      EXPECT_GE(opacity, tip.Alpha() / 255.0 - 1e-3) << property.toStdString();
    } else {
      EXPECT_TRUE(property.contains(QStringLiteral("not found"))) << property.toStdString();
    }
  }
  shot = GrabScreen(QStringLiteral("tip-half-faded-xvfb.png"));
  EXPECT_EQ(QColor(shot.pixel(tip.x() + 200, tip.y() + 60)), face) << "no compositor: no blending";
  tip.hide();
}

TEST(SmallWindowsXvfb, ARealDropFromAnotherProcess) {
  App();
  SKIP_WITHOUT_XVFB();
  // Three files with long names that are not ASCII, in a folder more than 255 characters deep.
  std::u8string deep = u8"\u00C9t\u00E9 \u4E2D\u6587 \u00E0 trier ";
  // A single name may have at most 255 bytes on common Linux file systems. Each of these 90
  // letters takes two bytes in UTF-8, so this name comes to 202 bytes, and the rest of the length
  // comes from the folder of 120 letters above it.
  for (int i = 0; i < 90; ++i) deep += u8"\u00E9";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "chromlet_drop_xvfb" /
                                       std::filesystem::path(std::u8string(120, u8'x')) / std::filesystem::path(deep);
  // Two steps up from the deep folder is chromlet_drop_xvfb, so whatever an interrupted run left
  // behind goes as well.
  std::filesystem::remove_all(folder.parent_path().parent_path());
  std::filesystem::create_directories(folder);
  // The names are not in alphabetical order, so a list that got sorted on the way would be
  // noticed. The third holds a character outside the 16-bit range: two units in UTF-16, four bytes
  // in UTF-8.
  const std::vector<std::filesystem::path> files = {folder / u8"b \u00E9cran \u4E2D\u6587.tif", folder / u8"a.cube",
                                                    folder / u8"c\U0001F600 look.png"};
  for (const auto& f : files) std::ofstream(f) << "x";
  const std::filesystem::path list = folder.parent_path().parent_path() / "urls.txt";
  {
    // The inner block closes the stream, so the whole list is on disk before the other process is
    // started with it.
    std::ofstream out(list, std::ios::binary);
    out << "https://example.com/remote.cube\n";
    for (const auto& f : files) out << reinterpret_cast<const char*>(f.u8string().c_str()) << "\n";
  }
  // Checks the test's own premise: the path length depends on the temporary folder, and a short
  // path would prove nothing about long ones.
  EXPECT_GT(files[0].u16string().size(), 255u);

  QWidget target;
  target.setWindowTitle(QStringLiteral("Chromlet drop target"));
  target.setGeometry(700, 300, 300, 200);
  TFileDrop drop;
  drop.SetDropControl(&target);
  int drops = 0;
  drop.OnDrop = [&](TFileDrop*) { ++drops; };
  target.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));

  QProcess source;
  source.start(QStringLiteral(CHROMLET_DRAG_SOURCE),
               {QString::fromStdU16String(list.u16string()), QStringLiteral("100"), QStringLiteral("300")});
  ASSERT_TRUE(source.waitForStarted(5000));
  QString id;
  // --sync makes xdotool wait until a window of that name exists, so the mouse does not start
  // before there is something to drag.
  ASSERT_TRUE(Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("Chromlet drag source")}, &id));
  Settle(300);
  // All steps go into one xdotool run, which holds the button down from the press to the release,
  // with pauses for both processes to follow.
  QStringList steps = {QStringLiteral("mousemove"), QStringLiteral("160"), QStringLiteral("340"), QStringLiteral("sleep"),
                       QStringLiteral("0.2"),       QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                       QStringLiteral("0.3")};
  // Fourteen moves from x = 200 to 850. A drag begins only after the pointer has travelled some
  // way, and the target must see it enter and move. The target covers 700 to 1000 by 300 to 500,
  // so the release at (850, 400) is in its centre.
  for (int x = 200; x <= 850; x += 50)
    steps += {QStringLiteral("mousemove"), QString::number(x), QStringLiteral("400"), QStringLiteral("sleep"), QStringLiteral("0.08")};
  steps += {QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mouseup"), QStringLiteral("1")};
  // During this call RunTool keeps handling events, which the target needs to accept the drag
  // while the mouse is still moving.
  ASSERT_TRUE(Xdotool(steps));
  // The source ends only after the drop has been answered, so events go on being handled here, for
  // at most 200 rounds of about 20 ms, some 4 seconds. After that it is killed and the checks
  // below fail.
  for (int i = 0; i < 200 && source.state() != QProcess::NotRunning; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    source.waitForFinished(10);
  }
  if (source.state() != QProcess::NotRunning) source.kill();
  source.waitForFinished(2000);
  EXPECT_EQ(QString::fromLocal8Bit(source.readAllStandardOutput()).trimmed(), QStringLiteral("copy"))
      << source.readAllStandardError().toStdString();
  EXPECT_EQ(drops, 1);
  // An assert, since the loop below reads three entries by index.
  ASSERT_EQ(drop.FileCount(), 3) << "the remote address is left out";
  for (int i = 0; i < 3; ++i) {
    // The same names are kept in two forms, UTF-16 here and UTF-8 in Files, and both must match
    // the list order.
    EXPECT_EQ(drop.WideFileNames().Get(i), files[size_t(i)].u16string());
    EXPECT_EQ(drop.Files()[size_t(i)], reinterpret_cast<const char*>(files[size_t(i)].u8string().c_str()));
  }
  std::filesystem::remove_all(folder.parent_path().parent_path());
}

bool Dark(const QColor& c) { return qGray(c.rgb()) < 80; }

TEST(SmallWindowsXvfb, FileDialogAndQuestionUnderTheDarkSkin) {
  App();
  SKIP_WITHOUT_XVFB();
  TDarkApplication dark;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "chromlet_dark_dialog_xvfb";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "neutral.cube") << "x";
  // A way out when the typing below goes wrong: after 30 seconds any visible dialog is rejected,
  // so the blocking call returns and the test fails instead of hanging. The lambda captures
  // nothing, so it may fire after the test has ended.
  QTimer::singleShot(30000, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  });
  bool typed = false;
  QRect dialogArea;
  QImage shot;
  // Runs inside the file dialog's own loop. Capturing locals by reference works because
  // NewSaveFileDialog keeps this function waiting meanwhile.
  QTimer::singleShot(500, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    dialogArea = dialog->frameGeometry();
    QString id;
    typed = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("Save File to")}, &id);
    // The search can print several ids, one to a line; windowfocus needs a single one, so the
    // first is taken.
    id = id.section(QLatin1Char('\n'), 0, 0);
    Settle(300);
    shot = GrabScreen(QStringLiteral("file-dialog-dark-xvfb.png"));
    // Typed keys reach whichever window has the X focus, so the dialog gets it first. The chain of
    // && stops at the first failed step, and typed then reports it.
    typed = typed && Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    // Selects the suggested "look.cube", so that "grade" replaces it and is not added to it.
    typed = typed && Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    typed = typed && Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("grade")});
    typed = typed && Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  });
  std::u16string filterText;
  // Only "grade" is typed. The expected result ends in .cube, so the extension has to be added,
  // and not the .3dl of the first filter.
  const std::u16string chosen =
      NewSaveFileDialog(nullptr, u"Lut (*.3dl)|*.3dl|Cube (*.cube)|*.cube", folder.u16string(), u"look.cube", -1, filterText);
  EXPECT_TRUE(typed);
  EXPECT_EQ(chosen, (folder / "grade.cube").u16string());
  ASSERT_FALSE(shot.isNull());
  // The area stays invalid if the timer found no modal dialog, and sampling pixels from it would
  // be meaningless.
  ASSERT_TRUE(dialogArea.isValid());
  // The dialog's face and its file list are dark; the first is the form's colour.
  EXPECT_TRUE(Dark(shot.pixel(dialogArea.left() + 4, dialogArea.bottom() - 4)));
  EXPECT_TRUE(Dark(shot.pixel(dialogArea.center())));

  // The yes/no question with its box.
  QImage question;
  QRect boxArea;
  // Same pattern as above: the screen is grabbed while the box is still open, and the tick is set
  // before the click that closes it.
  QTimer::singleShot(400, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    boxArea = box->frameGeometry();
    Settle(300);
    question = GrabScreen(QStringLiteral("question-dark-xvfb.png"));
    box->checkBox()->setChecked(true);
    box->button(QMessageBox::No)->click();
  });
  int result = 0;
  // True comes from the tick and not from the button, which is No.
  EXPECT_TRUE(MessageDlgWithSuppress(u"Replace the preset \u201CWarm look\u201D?", TMsgDlgType::mtConfirmation, result));
  EXPECT_EQ(result, kModalResultNo);
  ASSERT_FALSE(question.isNull());
  EXPECT_TRUE(Dark(question.pixel(boxArea.left() + 3, boxArea.top() + 3)));
  std::filesystem::remove_all(folder);
}

TEST(SmallWindowsXvfb, GalleryPageWithTheCursorsFromTheScreen) {
  App();
  SKIP_WITHOUT_XVFB();
  gallery::TGalleryWindow window;
  window.ShowPage(31);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  gallery::ApplyStates(window.Page(31));
  Settle(500);
  const QImage shot = GrabScreen(QStringLiteral("page31-xvfb.png"));
  ASSERT_FALSE(shot.isNull());
  QWidget* sheet = window.findChild<QWidget*>(QStringLiteral("CursorSheet"));
  ASSERT_NE(sheet, nullptr);
  // Every cursor's hot spot lies on its drawing (white or the dark outline), not on the grey.
  const QPoint origin = sheet->mapTo(&window, QPoint(0, 0)) + window.geometry().topLeft();
  int drawn = 0;
  for (int i = 0; i < kCursorSlots; ++i) {
    const TCursorResource& r = CursorResources()[i];
    // The sheet has ten columns of 80 x 62 cells, with a 36-pixel swatch centred across each and 2
    // pixels down. Index 12 is column 2, row 1: x = 160 + 22 = 182, y = 62 + 2 = 64. This must
    // follow the gallery's layout.
    const QPoint swatch = origin + QPoint(i % 10 * 80 + (80 - 36) / 2, i / 10 * 62 + 2);
    // The picture is centred in its swatch: one 32 pixels wide starts (36 - 32) / 2 = 2 pixels in,
    // and the hot spot is added to that.
    const QPoint at = swatch + QPoint((36 - r.Width) / 2 + r.HotX, (36 - r.Height) / 2 + r.HotY);
    const QColor c(shot.pixel(at));
    SCOPED_TRACE(r.Name);
    bool near = false;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int g = qGray(shot.pixel(at + QPoint(dx, dy)));
        // One bright or dark pixel among the 25 is enough; the grey of the sheet has to lie
        // between 60 and 200 for this to tell them apart.
        near |= g > 200 || g < 60;
      }
    EXPECT_TRUE(near) << c.name().toStdString();
    drawn += near;
  }
  EXPECT_EQ(drawn, kCursorSlots);
}

}  // namespace
}  // namespace chromlet
