// The colour matrix dialog offscreen: named spaces and their whites, typed fields switching to
// "Custom", the given matrix shown as the input space, and a grab of the dialog.
#include "windows/gui/ChromletColorMatrixDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "colour/ChannelMixerCircular.h"

#include "components/gui/DisplacementGrid.h"
#include "grading/models/DisplacementGridDots.h"
#include "windows/cieStandardObserver2deg.h"
#include "tests/windows/gui/WindowsGuiApp.h"

namespace chromlet {
namespace {

// Goes through the shared helper, so the tests of this program run on one QApplication whichever
// of them comes first.
QApplication& App() { return testing::WindowsGuiApplication(); }

// The dialog is built anew for each test but not shown, so a test can set combo boxes and
// GivenMatrix first and then see what show() makes of them.
struct MatrixDialog : ::testing::Test {
  void SetUp() override {
    App();
    dlg = std::make_unique<TChromletColorMatrixDlg>();
    dlg->MainFormShown = [] { return true; };
  }
  std::unique_ptr<TChromletColorMatrixDlg> dlg;
};

TEST_F(MatrixDialog, ProPhotoSelectsD50AndMovesTheInputRow) {
  dlg->show();
  QApplication::processEvents();
  dlg->InputPrimariesComboBox->setCurrentIndex(6);  // ProPhoto
  EXPECT_EQ(dlg->InputWhiteComboBox->currentIndex(), mwD50);
  // The edits run Rx, Ry, Gx, Gy, Bx, By, white x, white y, so index 5 is the blue y and index 6
  // the white x.
  EXPECT_EQ(dlg->InputEdits[0]->text(), "0.7347");
  EXPECT_EQ(dlg->InputEdits[5]->text(), "0.0001");
  EXPECT_EQ(dlg->InputEdits[6]->text(), "0.3457");
  const T2DEnvelopeDots& g = *dlg->XYDisplacementGridBox->EditedGrid();
  // Dots are indexed by primary, then by side (0 input, 1 output), and hold chromaticities in
  // rounded thousandths: 0.7347 gives 734.7 and so 735.
  EXPECT_EQ(int32_t(g.Dots[0][0].X), 735);
  EXPECT_EQ(int32_t(g.Dots[1][0].Y), 840);
  EXPECT_EQ(int32_t(g.Dots[2][0].X), 37);
  EXPECT_FALSE(dlg->XYDisplacementGridBox->isEnabled());
  // "XYZ" leaves the white selection.
  dlg->InputPrimariesComboBox->setCurrentIndex(10);
  EXPECT_EQ(dlg->InputWhiteComboBox->currentIndex(), mwD50);
  EXPECT_EQ(dlg->InputEdits[0]->text(), "1.0000");
}

TEST_F(MatrixDialog, TypingSwitchesThatSideToCustom) {
  dlg->show();
  QApplication::processEvents();
  dlg->OutputPrimariesComboBox->setCurrentIndex(4);
  ASSERT_EQ(dlg->OutputWhiteComboBox->currentIndex(), mwD65);
  // setText stands in for typing, and index 2 is Gx. One changed number moves both the space and
  // the white of that side to custom.
  dlg->OutputEdits[2]->setText("0.2");
  EXPECT_EQ(dlg->OutputPrimariesComboBox->currentIndex(), kMatrixSpaceCustom);
  EXPECT_EQ(dlg->OutputWhiteComboBox->currentIndex(), mwCustom);
  EXPECT_EQ(dlg->InputPrimariesComboBox->currentIndex(), 0);  // the other side is left
  // Text that is not a number reads as 0, and the grid's dot follows it.
  dlg->OutputEdits[2]->setText("abc");
  EXPECT_EQ(dlg->Output().Gx, 0);
  EXPECT_EQ(int32_t(dlg->XYDisplacementGridBox->EditedGrid()->Dots[1][1].X), 0);
}

TEST_F(MatrixDialog, GivenMatrixShowsItsInputSpaceAndIdentityDoesNot) {
  dlg->OutputPrimariesComboBox->setCurrentIndex(1);  // sRGB
  dlg->InputPrimariesComboBox->setCurrentIndex(1);
  TMatrixSide rec2020{0.708, 0.292, 0.17, 0.797, 0.131, 0.046, 0.3127, 0.329};
  // The matrix leads from Rec.2020 to the output's sRGB. On show the dialog works back from it to
  // the input primaries, which replace the sRGB picked above; the tolerance of 2e-4 allows for
  // rounding on the way.
  dlg->GivenMatrix = SideConversion(rec2020, dlg->Output());
  dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(dlg->InputPrimariesComboBox->currentIndex(), kMatrixSpaceCustom);
  EXPECT_NEAR(dlg->Input().Rx, 0.708, 2e-4);
  // The dialog is hidden so that the next show() looks at GivenMatrix again. An identity matrix
  // has to leave the chosen input space alone, with its exact 0.64.
  dlg->hide();
  MatrixIdentity(dlg->GivenMatrix);
  dlg->InputPrimariesComboBox->setCurrentIndex(1);
  dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(dlg->InputPrimariesComboBox->currentIndex(), 1);
  EXPECT_EQ(dlg->Input().Rx, 0.64);
}

TEST_F(MatrixDialog, Grab) {
  dlg->OutputPrimariesComboBox->setCurrentIndex(4);
  dlg->InputPrimariesComboBox->setCurrentIndex(1);
  dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(dlg->size(), QSize(669, 279));
  const QImage bg = dlg->XYDisplacementGridBox->Background();
  ASSERT_FALSE(bg.isNull());
  // The mask drops the alpha byte, so the pixel near the corner is compared by colour alone.
  EXPECT_EQ(bg.pixelColor(2, 2).rgb() & 0xFFFFFF, 0x404040u);
  const QImage grab = dlg->grab().toImage();
  const char* out = std::getenv("CHROMLET_GRAB_DIR");
  if (out) grab.save(QString::fromUtf8(out) + "/ColorMatrixDialog.png");
  EXPECT_EQ(grab.width(), 669);
}

}  // namespace
}  // namespace chromlet
