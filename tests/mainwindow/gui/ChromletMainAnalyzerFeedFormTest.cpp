// The main window offscreen with its analyzer window: a photo through the calculator and the
// renderer threads, and the analyzer's histogram, averages, vectorscope marks, statistics,
// variability and gradient analyzer showing figures of that photo (the average checked against
// ImageMagick's mean of the file).
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "components/gui/GSwitch.h"
#include "components/gui/ImageWithZoom.h"
#include "components/gui/KivColorWatch.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

TChromletApplication& App() { return testing::MainWindowApplication(); }

std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

const char* const kCoffee = CHROMLET_TEST_DATA "/components/coffee.png";

struct TAnalyzerFormFixture : ::testing::Test {
  QTemporaryDir folder;
  TDefaultPreferences prefs;
  std::unique_ptr<TChromletMainForm> form;

  void SetUp() override {
    App();
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    form = std::make_unique<TChromletMainForm>(&prefs);
    App().SetDocumentMutex(&form->State.DocumentMutex);
    form->CreateMatchingForms();
    form->resize(1400, 900);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_NE(form->AnalyzerForm, nullptr);
  }
  void TearDown() override {
    if (form) {
      if (form->AnalyzerForm) form->AnalyzerForm->hide();
      form->SetUnmodified();
      form->close();
      App().SetDocumentMutex(nullptr);
      form.reset();
    }
  }
  // A Window-menu scope item set as the user leaves it.
  void Check(const char* item, bool on) {
    QAction* a = form->Action(item);
    ASSERT_NE(a, nullptr) << item;
    a->setChecked(!on);
    a->trigger();
    ASSERT_EQ(a->isChecked(), on) << item;
  }
  // Waits for a renderer pass that fed the analyzer.
  bool WaitForFeed(int32_t after) {
    return QTest::qWaitFor([&] {
      int32_t n = 0;
      form->AnalyzerFeed.Inspect([&](const TAnalyzerBuffers& b) { n = b.Computations; });
      return n > after;
    }, 20000);
  }
  QImage Shown(const char* name) {
    auto* label = form->AnalyzerForm->findChild<QLabel*>(name);
    return label ? label->pixmap().toImage() : QImage();
  }
};

int Channel(TColor c, int k) { return int((c >> (8 * k)) & 0xFF); }

TEST_F(TAnalyzerFormFixture, PhotoThroughTheThreadsGivesItsFiguresOnTheWindow) {
  for (const char* item : {"AnalyzerHistogram1", "AnalyzerAverages1", "AnalyzerVectorscope1", "Analyzer3DLUTStatistics1"})
    Check(item, true);
  ASSERT_TRUE(form->AnalyzerForm->isVisible());
  EXPECT_TRUE(form->AnalyzerForm->Switches[adVectorscope]->State());
  int32_t before = 0;
  form->AnalyzerFeed.Inspect([&](const TAnalyzerBuffers& b) { before = b.Computations; });
  ASSERT_TRUE(form->LoadWorkingImage(QString::fromUtf8(kCoffee).toStdU16String()));
  ASSERT_TRUE(WaitForFeed(before)) << "no renderer pass fed the analyzer";
  // The average of the view picture of an ungraded photo is the photo's mean (ImageMagick).
  const std::string mean = RunTool(std::string("convert '") + kCoffee +
                                   "' -format '%[fx:int(mean.r*255+0.5)] %[fx:int(mean.g*255+0.5)] "
                                   "%[fx:int(mean.b*255+0.5)]' info:");
  std::istringstream in(mean);
  int r = -1, g = -1, b = -1;
  in >> r >> g >> b;
  ASSERT_GE(b, 0) << mean;
  // The pass's refresh puts the data on the window; on a slow machine an earlier pass's
  // figures may be shown first, so wait for the photo's.
  const auto near = [&](TColor c) {
    return std::abs(Channel(c, 0) - r) <= 3 && std::abs(Channel(c, 1) - g) <= 3 && std::abs(Channel(c, 2) - b) <= 3;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return near(form->AnalyzerForm->AverageWatches[1]->Color1()); }, 15000));
  const TColor average = form->AnalyzerForm->AverageWatches[1]->Color1();
  EXPECT_NEAR(Channel(average, 0), r, 3) << mean;
  EXPECT_NEAR(Channel(average, 1), g, 3) << mean;
  EXPECT_NEAR(Channel(average, 2), b, 3) << mean;
  // The average's grey, the darkest over black, the brightest over white.
  const TColor grey = form->AnalyzerForm->AverageWatches[1]->Color2();
  EXPECT_EQ(Channel(grey, 0), (Channel(average, 0) + Channel(average, 1) + Channel(average, 2)) / 3);
  EXPECT_EQ(form->AnalyzerForm->AverageWatches[0]->Color2(), TColor(0));
  EXPECT_EQ(form->AnalyzerForm->AverageWatches[2]->Color2(), TColor(0xFFFFFF));
  EXPECT_LT(Channel(form->AnalyzerForm->AverageWatches[0]->Color1(), 1), Channel(average, 1));
  EXPECT_GT(Channel(form->AnalyzerForm->AverageWatches[2]->Color1(), 1), Channel(average, 1));

  // The histograms scaled to their largest bin; the photo's reds spread over the levels.
  float largest = 0;
  int used = 0;
  form->AnalyzerFeed.Inspect([&](const TAnalyzerBuffers& buffers) {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) largest = std::max(largest, buffers.Histograms[c].Data[i]);
    for (int i = 0; i < 256; ++i) used += buffers.Histograms[0].Data[i] > 0 ? 1 : 0;
  });
  EXPECT_FLOAT_EQ(largest, 1.0f);
  EXPECT_GT(used, 100);
  const QImage histogram = Shown("AnalyzerHistogramImage");
  ASSERT_EQ(histogram.size(), QSize(256, 200));
  int lit = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 256; ++x) lit += qGray(histogram.pixel(x, y)) > 40 ? 1 : 0;
  EXPECT_GT(lit, 1000);
  EXPECT_FALSE(Shown("AnalyzerVectorscopeImage").isNull());
  // The identity grade: statistics of the result LUT and no variability at the picker.
  EXPECT_NE(form->AnalyzerForm->LutStatisticLabel->text().toStdString().find("mplification"), std::string::npos)
      << form->AnalyzerForm->LutStatisticLabel->text().toStdString();
  EXPECT_EQ(form->AnalyzerVariabilityText, "Variability Hue:    0%\tSat:    0%\tContr:    0%");
}

// A global swatch is always marked on the vectorscope; a local one only with "Swatches points".
TEST_F(TAnalyzerFormFixture, VectorscopeMarksGlobalAlwaysLocalWithSwatchesPoints) {
  Check("AnalyzerVectorscope1", true);
  Check("AnalyzerColorSwatches1", true);  // the swatches get their graded colours
  ASSERT_TRUE(form->LoadWorkingImage(QString::fromUtf8(kCoffee).toStdU16String()));
  ASSERT_TRUE(WaitForFeed(0));
  QAction* points = form->Action("MenuViewSwatchesOnVectorscope");
  ASSERT_NE(points, nullptr);
  points->setChecked(false);
  auto marked = [&] {
    // The first refresh gives the swatches their graded colour, the second marks it.
    form->UpdateAnalyzerWindow();
    form->UpdateAnalyzerWindow();
    const QImage shown = Shown("AnalyzerVectorscopeImage").convertToFormat(QImage::Format_RGB888);
    int yellow = 0, white = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        if (c.red() - c.blue() > 90 && c.green() - c.blue() > 90) ++yellow;
        if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++white;
      }
    return std::pair<int, int>(yellow, white);
  };
  const auto plain = marked();
  form->AnalyzerForm->AddSwatch("L", 0x0000FF);  // red, through the identity grade
  form->AnalyzerForm->LayoutSwatches();
  EXPECT_EQ(marked().first, plain.first);
  points->setChecked(true);
  const int yellow = marked().first;
  if (const char* dump = std::getenv("CHROMLET_DUMP_SCOPE")) Shown("AnalyzerVectorscopeImage").save(dump);
  EXPECT_GT(yellow, plain.first);
  points->setChecked(false);
  form->AnalyzerForm->AddSwatch("G", 0xFF0000);  // blue
  form->AnalyzerForm->LayoutSwatches();
  EXPECT_GT(marked().second, plain.second);
}

TEST_F(TAnalyzerFormFixture, GradientAnalyzerLabelsFromTheSwatches) {
  Check("AnalyzerGradientAnalyzer1", true);
  ASSERT_TRUE(form->LoadWorkingImage(QString::fromUtf8(kCoffee).toStdU16String()));
  ASSERT_TRUE(WaitForFeed(0));
  // Two skin-like local and two global swatches, dark and light.
  form->AnalyzerForm->AddSwatch("L", 0x305080);
  form->AnalyzerForm->AddSwatch("L", 0x90B0E0);
  form->AnalyzerForm->AddSwatch("G", 0x204070);
  form->AnalyzerForm->AddSwatch("G", 0x80A0D0);
  form->AnalyzerForm->LayoutSwatches();
  form->UpdateGradientAnalyzer(false);
  const std::string& text = form->AnalyzerGradientText;
  EXPECT_EQ(text.rfind("Hue: ", 0), 0u) << text;
  EXPECT_NE(text.find("|Range: "), std::string::npos) << text;
  EXPECT_NE(text.find("|Sat: "), std::string::npos) << text;
  EXPECT_NE(text.find("Avg hue shift: "), std::string::npos) << text;
  EXPECT_NE(text.find("\u00B0"), std::string::npos) << text;
  auto* shift = form->AnalyzerForm->findChild<QLabel*>("GradientAnalyzerStatisticsLabel");
  ASSERT_NE(shift, nullptr);
  EXPECT_TRUE(shift->text().startsWith("Avg hue shift: ")) << shift->text().toStdString();
  EXPECT_FALSE(Shown("GradientAnalyzerImage").isNull());
}

}  // namespace
}  // namespace chromlet
