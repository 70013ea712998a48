// The View menu offscreen: view modes by item, comparison switches (not behind a modal dialog,
// the right click for stacked), Show Before and Show Result, the Before picture with the
// reference shown, and the picker's format cycle.
#include <QDialog>
#include <QLabel>
#include <QMenu>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/ImageWithZoom.h"
#include "mainwindow/ChromletMain_View.h"
#include "tests/mainwindow/presets/MainFormFixture.h"

namespace chromlet {
namespace {

using TViewFixture = TMainFormFixture;

TEST(ViewModes, ByTag) {
  // Tag 9 (false colours) is mode 9 and Tag 10 (CMYK black) mode 8, not the other way round.
  const uint8_t expected[] = {0, 1, 0, 2, 3, 4, 5, 6, 7, 9, 8, 0};
  for (int32_t tag = 0; tag < 12; ++tag) EXPECT_EQ(ViewModeOfTag(tag), expected[tag]) << tag;
  EXPECT_EQ(NextPickerMode(0, false), 7);
  EXPECT_EQ(NextPickerMode(7, true), 0);
  EXPECT_EQ(NextPickerMode(-1, true), 0);
}

TEST_F(TViewFixture, ChannelItemsSetTheViewMode) {
  form->Action("SingleChannelFalseColors")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 9);
  EXPECT_TRUE(form->Action("SingleChannelFalseColors")->isChecked());
  QAction* copy = form->ImagePopupMenu->findChild<QAction*>(QStringLiteral("SingleChannelFalseColorsCopy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isChecked());
  form->Action("SingleChannelCMYKBlack")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 8);
  EXPECT_FALSE(form->Action("SingleChannelFalseColors")->isChecked());
  EXPECT_FALSE(copy->isChecked());
  form->Action("Showclipwarnings1")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 1);
  EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("(Clip warnings)")));
  form->Action("SingleChannelRGB")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 0);
  EXPECT_FALSE(form->Action("Showclipwarnings1")->isChecked());
  form->SingleChannelRGBClick(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "SingleChannelRGBClick error = sender=nil");
}

TEST_F(TViewFixture, CompareSwitches) {
  ASSERT_NE(form->CompareCheckBox, nullptr);
  // C behind a modal dialog does nothing.
  QDialog dialog(form.get());
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 2000));
  form->Action("Compare1")->trigger();
  EXPECT_FALSE(form->Action("Compare1")->isChecked());
  EXPECT_FALSE(form->CompareCheckBox->State());
  EXPECT_FALSE(form->ImageWithZoom1->Compare);
  dialog.hide();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 2000));

  form->Action("Compare1")->trigger();
  EXPECT_TRUE(form->CompareCheckBox->State());
  EXPECT_TRUE(form->ImageWithZoom1->Compare);
  EXPECT_EQ(form->ImageWithZoom1->ViewZoomMain.Caption, u"After");
  // A right click on the switch stacks the comparison and leaves it on.
  QTest::mouseClick(form->CompareCheckBox, Qt::RightButton);
  EXPECT_TRUE(form->CompareVertical);
  EXPECT_TRUE(form->ImageWithZoom1->VerticalCompare());
  EXPECT_TRUE(form->Action("Comparevertical1")->isChecked());
  EXPECT_TRUE(form->CompareCheckBox->State());
  // A left click switches comparing off; the menu follows.
  QTest::mouseClick(form->CompareCheckBox, Qt::LeftButton);
  EXPECT_FALSE(form->CompareCheckBox->State());
  EXPECT_FALSE(form->Action("Compare1")->isChecked());
  EXPECT_EQ(form->ImageWithZoom1->ViewZoomMain.Caption, u"");
  form->Action("Splitcompare1")->trigger();
  EXPECT_TRUE(form->ImageWithZoom1->Compare);
  EXPECT_TRUE(form->ImageWithZoom1->SplitCompare);
}

TEST_F(TViewFixture, BeforeResultAndTheReferenceAsBefore) {
  form->Action("MenuViewShowBefore1")->trigger();
  EXPECT_TRUE(form->ImageWithZoom1->ShowBefore());
  EXPECT_FALSE(form->Action("ShowResult1")->isChecked());
  form->Action("MenuViewShowBefore1")->trigger();
  EXPECT_FALSE(form->ImageWithZoom1->ShowBefore());
  EXPECT_TRUE(form->Action("ShowResult1")->isChecked());

  ASSERT_TRUE(form->LoadWorkingImage(QStringLiteral(CHROMLET_TEST_DATA "/components/coffee.png").toStdU16String()));
  form->Action("Compare1")->trigger();
  TImageWithZoom& view = *form->ImageWithZoom1;
  ASSERT_NE(view.ViewZoomBefore.Pane, nullptr);
  QImage reference(64, 48, QImage::Format_BGR888);
  reference.fill(QColor(200, 30, 40));
  view.SetShowReference(true);
  view.ViewZoomReference.Bitmap = reference;
  form->RenderBefore();
  EXPECT_EQ(view.ViewZoomBefore.Bitmap, reference);
  EXPECT_FALSE(form->Action("Zoomreferencein1")->isEnabled());
}

TEST_F(TViewFixture, StartPointsOnTheGrids) {
  ASSERT_NE(form->DisplacementGridBox1, nullptr);
  form->Action("Showstartpoints1")->trigger();
  EXPECT_TRUE(form->DisplacementGridBox1->ShowStartDotsPos());
  EXPECT_TRUE(form->DisplacementGridBox2->ShowStartDotsPos());
  form->Action("Startpointsonlyforpinnedpoints1")->trigger();
  EXPECT_TRUE(form->DisplacementGridBox1->ShowStartDotsPosOnlyTouched());
  form->Action("Showstartpoints1")->trigger();
  EXPECT_FALSE(form->DisplacementGridBox1->ShowStartDotsPos());
}

TEST_F(TViewFixture, PickerFormatCycle) {
  ASSERT_NE(form->PickerLabelOld, nullptr);
  form->PickerColor = 0xFF804020;  // BGRA: red 0x80, green 0x40, blue 0x20
  form->PickerMode = 0;
  for (int i = 0; i < 8; ++i) QTest::mouseClick(form->PickerLabelOld, Qt::LeftButton);
  EXPECT_EQ(form->PickerMode, 0);
  EXPECT_TRUE(form->PickerLabelOld->text().contains(QStringLiteral("128"))) << form->PickerLabelOld->text().toStdString();
  EXPECT_EQ(form->PickerLabelOld->text().count(QLatin1Char('\n')), 1);
  QTest::mouseClick(form->PickerLabelOld, Qt::RightButton);
  EXPECT_EQ(form->PickerMode, 7);
  form->PickerUndisplaced = true;
  form->UpdatePicker();
  EXPECT_EQ(form->PickerResultColor, form->PickerColor);
  EXPECT_EQ(form->PickerLabelOld->text().count(QLatin1Char('\n')), 0);
}

}  // namespace
}  // namespace chromlet
