// The A/B backgrounds and the refresh of the visible page's backgrounds after a calculation,
// in the real window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/KivRadioGroup.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "tests/mainwindow/gui/MainFormTest.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

struct TRedrawsFixture : testing::TMainFormTest {
  void SetUp() override {
    TMainFormTest::SetUp();
    if (HasFatalFailure()) return;
    // A saturated orange patch on a grey surround: far off the neutral axis.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(110, 110, 110));
    for (int y = 75; y < 225; ++y)
      for (int x = 100; x < 300; ++x) image.setPixel(x, y, qRgb(230, 120, 30));
    const QString file = folder.filePath(QStringLiteral("orange.png"));
    ASSERT_TRUE(image.save(file));
    ASSERT_TRUE(form->LoadWorkingImage(file.toStdU16String()));
    Bake();
  }
  void Bake() {
    form->State.UpdateImage(true, true);
    QCoreApplication::processEvents();
  }
  void ShowPage(int button) {
    form->PagesRadioGroup->SetItemIndex(button);
    QCoreApplication::processEvents();
  }
  void Check(const char* name, bool on) {
    QAction* a = form->Action(name);
    ASSERT_NE(a, nullptr) << name;
    a->setChecked(on);
    QCoreApplication::processEvents();
  }
};

int CountNotGrey(const QImage& picture, QRgb grey) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFFu) != (grey & 0xFFFFFFu);
  return n;
}

// The A/B grids used to keep their own drawing whatever the checks said: the background is
// grey $606060 alone, the colour plane, and the image's colours off the centre.
TEST_F(TRedrawsFixture, ABBackgroundFollowsThePlaneAndTheDistribution) {
  ShowPage(2);
  ASSERT_TRUE(form->PageShown(form->ABGridTabSheet));
  Check("ColordistributiononABandCLCheckBox", false);
  Check("MenuViewColorPlane", false);
  form->PlotABDistribution(true);
  const QImage grey = form->DisplacementGridBox1->Background();
  ASSERT_FALSE(grey.isNull());
  EXPECT_EQ(CountNotGrey(grey, 0x606060), 0);

  Check("ColordistributiononABandCLCheckBox", true);
  form->PlotABDistribution(true);
  const QImage spread = form->DisplacementGridBox1->Background();
  EXPECT_FALSE(form->Distributions.ABDirty);
  EXPECT_GT(CountNotGrey(spread, 0x606060), 0);
  // Orange lies right of and above the centre (positive A and B): the hits are there.
  int brightest = -1, bx = 0, by = 0;
  for (int y = 0; y < spread.height(); ++y)
    for (int x = 0; x < spread.width(); ++x)
      if (const int v = qGray(spread.pixel(x, y)); v > brightest) brightest = v, bx = x, by = y;
  EXPECT_GT(bx, spread.width() / 2 + 5);
  EXPECT_LT(by, spread.height() / 2 - 5);

  Check("ColordistributiononABandCLCheckBox", false);
  Check("MenuViewColorPlane", true);
  form->PlotABDistribution(true);
  const QImage plane = form->DisplacementGridBox1->Background();
  EXPECT_GT(CountNotGrey(plane, 0x606060), plane.width() * plane.height() / 2);
  EXPECT_FALSE(messages->Contains("Exception in distribution plotting"));
}

// "Only Border Color Planes" reaches both grids' planes: their middle is no longer coloured.
TEST_F(TRedrawsFixture, BorderColorPlanesReachTheABAndCLPlanes) {
  Check("ColordistributiononABandCLCheckBox", false);
  Check("MenuViewColorPlane", true);
  struct TPage {
    int Button;
    TDisplacementGridBox* TChromletMainForm::*Box;
  };
  for (const TPage page : {TPage{2, &TChromletMainForm::DisplacementGridBox1},
                           TPage{3, &TChromletMainForm::DisplacementGridBoxLB}}) {
    ShowPage(page.Button);
    prefs.Values.BorderColorPlanes = false;
    form->PlotABDistribution(true);
    form->PlotCLDistribution(true);
    const QImage full = (form.get()->*page.Box)->Background();
    prefs.Values.BorderColorPlanes = true;
    form->PlotABDistribution(true);
    form->PlotCLDistribution(true);
    const QImage border = (form.get()->*page.Box)->Background();
    ASSERT_FALSE(full.isNull());
    ASSERT_EQ(full.size(), border.size());
    EXPECT_NE(full, border) << "page " << page.Button;
  }
}

// Nothing redrew the backgrounds after a calculation: the stale flags of the visible page are
// drawn then, and another page's stay for its showing.
TEST_F(TRedrawsFixture, CalculationRedrawsOnlyTheVisiblePagesBackgrounds) {
  ShowPage(4);
  ASSERT_TRUE(form->PageShown(form->CurvesTabSheet));
  form->CurvesMRGBGraphBox->SetBackground(QImage());
  form->Distributions.RGBDirty = form->Distributions.CLDirty = true;
  form->HistogramRefreshPending = true;
  Bake();
  EXPECT_FALSE(form->HistogramRefreshPending);
  EXPECT_FALSE(form->CurvesMRGBGraphBox->Background().isNull());
  EXPECT_FALSE(form->Distributions.RGBDirty);
  EXPECT_TRUE(form->Distributions.CLDirty);

  // Without a pending refresh a calculation leaves the pictures alone.
  form->CurvesMRGBGraphBox->SetBackground(QImage());
  form->Distributions.RGBDirty = true;
  Bake();
  EXPECT_TRUE(form->CurvesMRGBGraphBox->Background().isNull());
  EXPECT_TRUE(form->Distributions.RGBDirty);
}

// A pending refresh on the A/B page draws its stale background at the next calculation.
TEST_F(TRedrawsFixture, TheABPageIsRedrawnAfterThePendingCalculation) {
  Check("ColordistributiononABandCLCheckBox", true);
  ShowPage(2);
  form->PlotABDistribution(true);
  form->DisplacementGridBox1->SetBackground(QImage());
  form->Distributions.ABDirty = true;
  form->HistogramRefreshPending = true;
  Bake();
  EXPECT_FALSE(form->DisplacementGridBox1->Background().isNull());
  EXPECT_FALSE(form->Distributions.ABDirty);
}

}  // namespace
}  // namespace chromlet
