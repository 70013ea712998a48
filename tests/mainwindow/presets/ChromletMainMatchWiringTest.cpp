// The matching dialogs inside the main window: OK records the main undo step, Cancel brings the
// preset back from the current undo entry and records nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "grading/LUTProcessing_ChannelMixer.h"
#include "mainwindow/gui/ChromletMain.h"
#include "windows/gui/ChromletColorMatrixDialog.h"
#include "tests/mainwindow/presets/MainFormFixture.h"
#include "windows/gui/ChromletGradientMatchingDialog.h"
#include "windows/gui/ChromletMatchDialog.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "core/MiscPortable.h"

namespace chromlet {
namespace {

struct TMatchWiringFixture : TMainFormFixture {
  void SetUp() override {
    TMainFormFixture::SetUp();
    if (HasFatalFailure()) return;
    form->CreateMatchingForms();
    TImage64& image = form->WorkingImage();
    image.Realloc(64, 48);
    for (int32_t i = 0; i < image.Size; ++i)
      image.Data[i] = {uint16_t(200 * (i % 64)), uint16_t(30000), uint16_t(300 * (i / 64)), 65535};
    form->SourceImageChanged();
    TImage64& reference = form->ViewReferenceImage();
    reference.Realloc(64, 48);
    for (int32_t i = 0; i < reference.Size; ++i)
      reference.Data[i] = {uint16_t(40000), uint16_t(250 * (i % 64)), uint16_t(9000), 65535};
  }
  // Runs `inside` while the modal dialog shows, then closes it with `accept`.
  static void WhileModal(const std::function<void()>& inside, bool accept) {
    QTimer::singleShot(0, [inside, accept] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      inside();
      accept ? dialog->accept() : dialog->reject();
    });
  }
};

// The image outputs read the reference the view shows, not a copy of their own.
TEST_F(TMatchWiringFixture, OutputsReadTheViewsReference) {
  EXPECT_EQ(form->OutputReferenceImage(), &form->ViewReferenceImage());
  EXPECT_EQ(form->OutputReferenceImage()->Width, 64);
}

// The swatches are kept in "ColorSwatches.aco" at close and come back at the next start; with
// none left the file goes, so old swatches do not return.
TEST_F(TMatchWiringFixture, SwatchesKeptInTheKeptFilesFolder) {
  ASSERT_NE(form->AnalyzerForm, nullptr);
  TChromletAnalyzerForm& analyzer = *form->AnalyzerForm;
  const std::u16string file = form->KeptFilesFolder() + u"ColorSwatches.aco";
  analyzer.AddSwatch("L", 0x204080);
  analyzer.AddSwatch("G", 0x10E0F0);
  const std::vector<TSwatchState> kept = analyzer.SwatchStates();
  form->SaveKeptSwatches();
  ASSERT_TRUE(FileExistsW(file));
  analyzer.ClearSwatches(false);
  ASSERT_EQ(analyzer.SwatchCount(), 0);
  form->LoadKeptSwatches();
  ASSERT_EQ(analyzer.SwatchCount(), 2);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(analyzer.SwatchStates()[i].Color1, kept[i].Color1) << i;
  analyzer.ClearSwatches(false);
  form->SaveKeptSwatches();
  EXPECT_FALSE(FileExistsW(file));
}

TEST_F(TMatchWiringFixture, CancelRestoresThePresetAndOkRecordsTheStep) {
  Exposure().SetValue(0.7f);
  form->AddUndoStep("Change Exposure");
  const int32_t steps = form->CurrentUndoList->Count();

  // The dialog's edits (here one dot) go when it is cancelled.
  WhileModal([&] { Exposure().SetValue(0.2f); }, false);
  form->MenuEditAutoMatchcolorstoReference1Click();
  EXPECT_NEAR(Exposure().Value(), 0.7f, 1e-3f);
  EXPECT_EQ(form->CurrentUndoList->Count(), steps);
  EXPECT_TRUE(form->isEnabled());

  WhileModal([&] { Exposure().SetValue(0.2f); }, false);
  form->MenuEditAutoMatchcolorgradienttoReferenceClick();
  EXPECT_NEAR(Exposure().Value(), 0.7f, 1e-3f);
  EXPECT_EQ(form->CurrentUndoList->Count(), steps);

  // OK keeps them and records the Part's caption as the newest step.
  WhileModal([&] { Exposure().SetValue(0.3f); }, true);
  form->MenuEditAutoMatchcolorstoReference1Click();
  ASSERT_EQ(form->CurrentUndoList->Count(), steps + 1);
  EXPECT_EQ(form->CurrentUndoList->Caption(steps), "Match colors to reference");

  WhileModal([&] { Exposure().SetValue(0.4f); }, true);
  form->MenuEditAutoMatchcolorgradienttoReferenceClick();
  ASSERT_EQ(form->CurrentUndoList->Count(), steps + 2);
  EXPECT_EQ(form->CurrentUndoList->Caption(steps + 1), "Match color gradient to reference");
  form->MenuEditUndoClick();
  EXPECT_EQ(LastNotification(), u"Undo Match color gradient to reference");
}

// The channel mixer's "Create color space transform matrix...": sRGB to Rec. 2020 gives
// BT.2087's matrix (within what the mixer's wheel dots hold), one undo step; Cancel changes
// nothing.
TEST_F(TMatchWiringFixture, ColorSpaceTransformMatrixReachesTheMixer) {
  auto* item = form->findChild<QAction*>("Createcolorspacetransformmatrix1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("Create color space transform matrix..."));
  TChannelMixerAdjustments& mixer = *form->State.Preset->ChannelMixer;
  TColorMatrix before;
  mixer.GetMatrix(before);
  const int32_t steps = form->CurrentUndoList->Count();
  WhileModal([] {}, false);
  form->Createcolorspacetransformmatrix1Click(false);
  EXPECT_EQ(form->CurrentUndoList->Count(), steps);

  WhileModal([&] {
    form->ColorMatrixDlg->InputPrimariesComboBox->setCurrentIndex(1);   // sRGB / Rec. 709
    form->ColorMatrixDlg->OutputPrimariesComboBox->setCurrentIndex(4);  // Rec. 2020
  }, true);
  form->Createcolorspacetransformmatrix1Click(false);
  ASSERT_EQ(form->CurrentUndoList->Count(), steps + 1);
  EXPECT_EQ(form->CurrentUndoList->Caption(steps), "Create color space transform matrix");
  EXPECT_TRUE(mixer.Enabled->GetBoolean());
  TColorMatrix m;
  mixer.GetMatrix(m);
  const double bt2087[9] = {0.6274, 0.3293, 0.0433, 0.0691, 0.9195, 0.0114, 0.0164, 0.0880, 0.8956};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.M[i], bt2087[i], 0.01) << i;
}

}  // namespace
}  // namespace chromlet
