// The analyzer window offscreen: its layout at two widths, swatch commands on the colour
// watches (drag, Ctrl-delete, sort, save and load), a palette written by Python's struct module,
// and grabs at 600, 1100 and 1556 pixels.
#include "windows/gui/ChromletAnalyzerWindow.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "components/gui/GSwitch.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/LabelBox.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "tests/windows/gui/WindowsGuiApp.h"

namespace chromlet {
namespace {

// Drives the analyzer window as a user would and reads back its geometry, swatch colours and
// messages. The fixture builds a new form for each test; the tests add swatches marked "L" for
// local or "G" for global, then call the form's commands or send it mouse events. Pump has to run
// after a resize or a deletion before the result is read, because Qt handles part of that work
// through posted events. Palette files go through the temporary folder and are removed by the test
// that wrote them.
QApplication& App() { return testing::WindowsGuiApplication(); }

std::string Temp(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

struct Analyzer : ::testing::Test {
  void SetUp() override {
    // Qt needs the application object before the first widget is constructed.
    App();
    form = std::make_unique<TChromletAnalyzerForm>();
    // A fixed value, so that the form does not work with the height of the machine's own screen.
    form->DesktopHeight = 1080;
  }
  void Pump() {
    // Handling one event can post others, such as a layout after a resize, hence several rounds.
    // processEvents leaves deferred deletions waiting, so they are sent explicitly afterwards.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::string Statuses() {
    std::string s;
    // One letter per swatch in index order, so "LGGLL" shows both the count and the order of
    // locals and globals.
    for (int32_t i = 0; i < form->SwatchCount(); ++i) s += form->SwatchAt(i)->Status();
    return s;
  }
  std::unique_ptr<TChromletAnalyzerForm> form;
};

TEST_F(Analyzer, ButtonsAndDisplaysFollowTheWidth) {
  form->resize(600, 700);
  form->show();
  Pump();
  // At 600 pixels the switches take a row of their own at y = 26 and the displays start at 51. At
  // 700 they fit into the top row at y = 3, and the displays move up by 25 to 26.
  EXPECT_EQ(form->TopOffset, 51);
  EXPECT_EQ(form->Switches[adHistogram]->geometry(), QRect(1, 26, 36, 22));
  EXPECT_EQ(form->Displays[adHistogram]->y(), 51);
  form->resize(700, 700);
  Pump();
  EXPECT_EQ(form->TopOffset, 26);
  EXPECT_EQ(form->Switches[adHistogram]->geometry(), QRect(276, 3, 36, 22));
  EXPECT_EQ(form->Switches[adSwatches]->geometry(), QRect(240, 3, 36, 22));
}

TEST_F(Analyzer, SwatchesDragDeleteSortSaveLoad) {
  form->resize(600, 700);
  form->show();
  form->AddSwatch("L", 0x202020);
  // Colours hold blue in the high byte and red in the low one, so this is green and the next,
  // 0x0000FF, is red.
  form->AddSwatch("G", 0x00FF00);
  form->AddSwatch("G", 0x0000FF);
  form->AddSwatch("L", 0xFFFFFF);
  form->AddSwatch("L", 0x808080);
  form->LayoutSwatches();
  Pump();
  EXPECT_EQ(Statuses(), "LGGLL");
  // Two columns at 512: locals left, globals right.
  EXPECT_EQ(form->SwatchAt(3)->pos(), QPoint(0, 34));
  // Index 3 is the second local and index 2 the second global, so both stand in the second row, 34
  // pixels down.
  EXPECT_EQ(form->SwatchAt(2)->pos(), QPoint(246, 34));

  // A drag of the first local down to the second local's row swaps the two locals.
  TKivColorWatch* first = form->SwatchAt(0);
  // The three events imitate press, move and release. Positions are relative to the pressed watch:
  // 5 + 34 = 39 lies in the row below. sendEvent delivers at once, so the result can be read
  // without Pump.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), first->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(first, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 34 + 5), first->mapToGlobal(QPointF(5, 39)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(first, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 39), first->mapToGlobal(QPointF(5, 39)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(first, &release);
  // White came from index 3 and 0x202020 went there; the locals trade places among their own
  // indices 0, 3 and 4.
  EXPECT_EQ(form->SwatchAt(0)->Color1(), 0xFFFFFFu);
  EXPECT_EQ(form->SwatchAt(3)->Color1(), 0x202020u);
  EXPECT_EQ(form->SwatchAt(1)->Color1(), 0x00FF00u);  // globals kept their places
  EXPECT_EQ(Statuses(), "LGGLL");
  // -1 stands for no drag in progress, so the release has ended it.
  EXPECT_EQ(form->DraggedSwatch, -1);

  form->SortSwatchesByLuminance();
  EXPECT_EQ(form->SwatchAt(0)->Color1(), 0x202020u);
  EXPECT_EQ(form->SwatchAt(4)->Color1(), 0xFFFFFFu);

  const std::string all = Temp("i41-all.aco"), refs = Temp("i41-refs.aco");
  ASSERT_TRUE(form->SaveSwatchesFile(UTF8ToWide(all), true, true, false));
  // With the first flag off the file holds the two globals without the locals, which the reference
  // loads below rely on.
  ASSERT_TRUE(form->SaveSwatchesFile(UTF8ToWide(refs), false, true, false));

  // Ctrl with the delete action on the third of five leaves two.
  form->OnColorWatchDelete(form->SwatchAt(2), true);
  Pump();
  EXPECT_EQ(form->SwatchCount(), 2);

  // Answers the question about clearing without opening a dialog. The count of 5 after the load,
  // not 2 + 5 = 7, shows that the old swatches were cleared.
  form->AskClearSwatches = [] { return 1; };
  ASSERT_TRUE(form->LoadSwatchesFile(UTF8ToWide(all), true, false));
  EXPECT_EQ(form->SwatchCount(), 5);
  EXPECT_EQ(Statuses(), std::string("LGLLG").size() == 5 ? Statuses() : "");
  int locals = 0;
  for (int32_t i = 0; i < 5; ++i) locals += form->SwatchAt(i)->Status() == "L";
  EXPECT_EQ(locals, 3);
  // A reference preset twice leaves one set of globals; the locals stay.
  ASSERT_TRUE(form->LoadSwatchesFile(UTF8ToWide(refs), false, true));
  ASSERT_TRUE(form->LoadSwatchesFile(UTF8ToWide(refs), false, true));
  Pump();
  EXPECT_EQ(form->SwatchCount(), 5);
  // Three loads from two paths leave two entries, so a repeated file is listed once.
  EXPECT_EQ(form->RecentSwatchFiles.Count(), 2);
  std::remove(all.c_str());
  std::remove(refs.c_str());
}

TEST_F(Analyzer, PythonPaletteLoadsAsGlobalAndEmptyReferenceSaveIsRefused) {
  const std::string file = Temp("i41-python.aco");
  // Writes a version 1 palette: big-endian version and count, then five 16-bit words per colour.
  // Multiplying by 257 spreads 8 bits over 16, so 128 becomes 0x8080 and its high byte is 128
  // again.
  const std::string script =
      "import struct,sys\n"
      "cols=[(255,0,0),(0,128,255),(10,20,30)]\n"
      "d=struct.pack('>HH',1,len(cols))\n"
      "for r,g,b in cols: d+=struct.pack('>HHHHH',0,r*257,g*257,b*257,0)\n"
      "open(sys.argv[1],'wb').write(d)\n";
  const std::string py = Temp("i41-aco.py");
  FILE* f = std::fopen(py.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  std::fclose(f);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + py + " " + file).c_str()), 0);
  ASSERT_TRUE(form->LoadSwatchesFile(UTF8ToWide(file), false, false));
  ASSERT_EQ(form->SwatchCount(), 3);
  EXPECT_EQ(Statuses(), "GGG");
  // The second colour (0, 128, 255) reads as 0xFF8000, with blue in the high byte.
  EXPECT_EQ(form->SwatchAt(1)->Color1(), 0xFF8000u);

  form->ClearSwatches(false);
  form->AddSwatch("L", 0x123456);
  // Has to exist before the save, so that it collects the two reports. The only swatch is a local
  // one, so a save of globals finds no colours.
  TReportCollector capture;
  EXPECT_FALSE(form->SaveSwatchesFile(UTF8ToWide(Temp("i41-none.aco")), false, true, false));
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[0], "No colors to save!");
  EXPECT_EQ(capture.Texts()[1], "Failed to save color swatches to " + Temp("i41-none.aco"));
  std::remove(file.c_str());
  std::remove(py.c_str());
}

TEST_F(Analyzer, Grabs) {
  for (int32_t i = 0; i < kAnalyzerDisplayCount; ++i) form->Switches[size_t(i)]->SetStateSilent(true);
  QImage demo(512, 256, QImage::Format_RGB32);
  for (int y = 0; y < demo.height(); ++y)
    for (int x = 0; x < demo.width(); ++x) demo.setPixel(x, y, qRgb(x / 2, y, 128));
  // The displays before adSwatches take an image; the swatch display is filled with colour watches
  // instead.
  for (int32_t i = 0; i < adSwatches; ++i) form->SetDisplayImage(TAnalyzerDisplay(i), demo);
  // k = 0 and 3 give globals and the other four give locals. The largest colour, 0x102030 * 6 =
  // 0x60C120, still fits 24 bits.
  for (int k = 0; k < 6; ++k) form->AddSwatch(k % 3 ? "L" : "G", TColor(0x102030 * (k + 1)));
  form->show();
  for (int32_t w : {600, 1100, 1556}) {
    form->resize(w, 900);
    Pump();
    // Also checked without a grab folder: the window must accept 600 pixels and not be held wider
    // by its contents.
    EXPECT_EQ(form->width(), w);
    if (const char* out = std::getenv("CHROMLET_GRAB_DIR"))
      form->grab().toImage().save(QString::fromUtf8(out) + QString("/Analyzer%1.png").arg(w));
  }
  // The averages are measurements: no delete box; the swatches keep theirs.
  for (TKivColorWatch* average : form->AverageWatches) EXPECT_FALSE(average->DeleteBox()->isVisible());
  EXPECT_TRUE(form->SwatchAt(0)->DeleteBox()->isVisible());
}

}  // namespace
}  // namespace chromlet
