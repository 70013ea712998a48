// The colour match dialog offscreen with a faked main window: opening messages, the dialog's
// own undo list, Reset, the matching reaching the preset, and a grab of the dialog.
#include "windows/gui/ChromletMatchDialog.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "colour/RGBLabXYZ.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/QuickStartTip.h"
#include "components/gui/WaveFormViewer.h"
#include "components/gui/WaveWindow.h"
#include "grading/ChromletPresets.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "tests/windows/gui/WindowsGuiApp.h"

namespace chromlet {
namespace {

QApplication& App() { return testing::WindowsGuiApplication(); }

// Paints one full turn of hue across the width and rising lightness down the height, so the
// distributions have something in each hue. A width or height of 0 or less returns an image with
// null Data, which the owner below reports as a failure.
TImage32 Picture(int32_t w, int32_t h, float hueShift) {
  TImage32 img{};
  if (w <= 0 || h <= 0) return img;
  img.Alloc(w, h);
  const TColorModelRecord& m = CurrentColorModel();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The angle runs once round the circle: with w = 160 and no shift, x = 40 gives a quarter
      // turn and so the colour pair (30, 0). The lightness goes from 20 at the top to just under
      // 80 at the bottom.
      const float a = float(x) / float(w) * 6.2831853f + hueShift;
      float r, g, b;
      m.ModelToRGB(20.0f + 60.0f * float(y) / float(h), 30 * std::sin(a), 30 * std::cos(a), r, g, b);
      // Model colours can fall outside RGB, so the rounded value is clamped before the cast, which
      // would otherwise wrap. The bounds are long because lround returns long.
      auto c = [](float v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
      img.Pixel(x, y) = {c(b), c(g), c(r), 255};
    }
  return img;
}

// Plays the main window with generated pictures and counts the calls that have to come in pairs,
// so a test can check the balance after a run of edits.
class Owner : public TMatchDialogOwner {
 public:
  Owner() : preset(&controllers) {}
  TControllersArray controllers;
  TChromletPreset preset;
  // The tests shrink these to 1 to act as if no picture were loaded.
  int32_t workW = 160, workH = 120, refW = 160, refH = 120;
  int lock = 0, blocks = 0, unblocks = 0, syncUpdates = 0;
  TChromletPreset* MatchPreset() override { return &preset; }
  void RaiseUpdateLock() override { ++lock; }
  void LowerUpdateLock() override { --lock; }
  // Answers true each time, so the dialog does not meet a busy calculator in these tests.
  bool BlockCalculator() override { ++blocks; return true; }
  void UnblockCalculator() override { ++unblocks; }
  void InvalidateStages(int32_t) override {}
  bool MapThroughStage(int32_t, TImage32&) override { return true; }
  void UpdateImageSync() override { ++syncUpdates; }
  void RequestImage() override {}
  bool WorkingImage32(TImage32& image) override {
    image = Picture(workW, workH, 0);
    return image.Data != nullptr;
  }
  bool ReferenceImage32(TImage32& image) override {
    // The shift of 0.7 radians turns the reference's hues against the working picture, which gives
    // the matching a real difference to work on.
    image = Picture(refW, refH, 0.7f);
    return image.Data != nullptr;
  }
  int32_t MainColorModel() override { return 10; }
  void SetMainColorModel(int32_t) override {}
  bool MainShowReference() override { return false; }
  void SetMainShowReference(bool) override {}
  void SetMainShowBefore(bool) override {}
  float ShadowsHighlightsSplit() override { return 0.5f; }
  int32_t DegradePoints() override { return 10; }
  void SetLastCalculationTime(double) override {}
  bool LoadNeighbourReference(int32_t) override { return false; }
};

struct MatchDialog : ::testing::Test {
  void SetUp() override {
    App();
    dlg = std::make_unique<TChromletColorMatchDlg>(&owner);
  }
  // Declared before dlg, which holds its address, so the dialog is destroyed first.
  Owner owner;
  std::unique_ptr<TChromletColorMatchDlg> dlg;
};

TEST_F(MatchDialog, OpeningMessages) {
  EXPECT_EQ(dlg->CheckImages(), "");
  owner.refW = 1;
  EXPECT_EQ(dlg->CheckImages(), "To match colors to the reference image, please load the reference image first.");
  // Both pictures are now too small, and the message about the working image takes precedence over
  // the one about the reference.
  owner.workH = 1;
  EXPECT_EQ(dlg->CheckImages(), "To use color match function, please load the image first.");
  EXPECT_EQ(owner.blocks, 0);  // nothing written
}

TEST_F(MatchDialog, UndoRightAfterOpeningAndReset) {
  // The source images have to be prepared before the dialog is shown, since its distributions are
  // drawn from them.
  ASSERT_TRUE(dlg->PrepareSourceImages());
  dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(dlg->UndoList.Count(), 1);
  EXPECT_EQ(dlg->UndoList.Caption(0), "Start");
  // "Start" is the state at opening and has nothing before it, so Undo leaves the list alone and
  // shows a tip instead.
  dlg->Undo();
  ASSERT_NE(dlg->Notifier->Window(), nullptr);
  EXPECT_EQ(dlg->Notifier->Window()->Caption(), u"No undo steps available");

  // The values at opening differ from those Reset sets: the area goes from 70 to 90 and the locked
  // range from 10 to 3.
  EXPECT_EQ(dlg->Sliders[mcArea]->GetValue(), 70);
  EXPECT_EQ(dlg->Sliders[mcLockedRange]->GetValue(), 10);
  dlg->Reset();
  EXPECT_EQ(dlg->Sliders[mcArea]->GetValue(), 90);
  EXPECT_EQ(dlg->Sliders[mcLockedRange]->GetValue(), 3);
  EXPECT_EQ(dlg->UndoList.Count(), 1);  // Reset records no step

  // A slider step and its undo.
  EXPECT_EQ(dlg->Controllers.ControllerCount(), 16);
  dlg->Sliders[mcHue]->SetValue(100);
  // Setting the slider from code is followed by an explicit call that records the step; Undo and
  // Redo then move between the initial value and 100.
  dlg->AddMatchUndoStep("Set Hue matching depth");
  dlg->Undo();
  EXPECT_EQ(dlg->Sliders[mcHue]->GetValue(), kMatchControls[mcHue].Initial);
  dlg->Redo();
  EXPECT_EQ(dlg->Sliders[mcHue]->GetValue(), 100);
  EXPECT_EQ(owner.lock, 0);
  // Each successful BlockCalculator has to be ended by either UpdateImageSync or
  // UnblockCalculator, so the blocks equal the sum of the two.
  EXPECT_EQ(owner.blocks, owner.syncUpdates + owner.unblocks);
  EXPECT_TRUE(owner.preset.ABGrid->Enabled->GetBoolean());
}

TEST_F(MatchDialog, Grab) {
  ASSERT_TRUE(dlg->PrepareSourceImages());
  dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(dlg->size(), QSize(659, 522));
  EXPECT_FALSE(dlg->MatchingReferenceDistributionImage->pixmap().isNull());
  const QImage grab = dlg->grab().toImage();
  if (const char* out = std::getenv("CHROMLET_GRAB_DIR")) grab.save(QString::fromUtf8(out) + "/MatchDialog.png");
}

// Shift+Alt double clicks open the "Wave" window over a distribution (Ctrl: the normalised
// average saturation); a plain double click freezes the source distribution instead.
TEST_F(MatchDialog, ShiftAltDoubleClickShowsTheWaveWindow) {
  ASSERT_TRUE(dlg->PrepareSourceImages());
  dlg->show();
  QApplication::processEvents();
  struct TSeen {
    QString title;
    // No view has a negative length, so if the timer below did not run the comparison fails
    // instead of matching by chance.
    int32_t length = -2;
    float peak = 0;
  };
  auto expectWave = [](TSeen& seen) {
    // The wave window is modal and holds up the double click until it is closed. The timer is
    // therefore set beforehand; it fires inside the window's own event loop, reads the view and
    // rejects the window so that the test goes on. A failing ASSERT leaves just this lambda, not
    // the test.
    QTimer::singleShot(0, [&seen] {
      auto* wave = qobject_cast<TWaveWindowForm*>(QApplication::activeModalWidget());
      ASSERT_NE(wave, nullptr);
      seen.title = wave->windowTitle();
      const TSampleView& view = wave->WaveFormViewer1()->View();
      seen.length = view.Length;
      for (int32_t i = 0; i < view.Length; ++i) seen.peak = std::max(seen.peak, std::fabs(view.Mono[i]));
      wave->reject();
    });
  };
  TSeen source, saturation;
  expectWave(source);
  QTest::mouseDClick(dlg->MatchingSourceDistributionImage, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(source.title, QStringLiteral("Hue amount distribution"));
  EXPECT_EQ(source.length, dlg->Analysis.Source.Highlights.HueAmount.Length);
  EXPECT_GT(source.peak, 0.0f);
  // The modified double click must open the window without also freezing the distribution, which
  // is what the plain one does further down.
  EXPECT_FALSE(dlg->FrozenSource);

  expectWave(saturation);
  QTest::mouseDClick(dlg->MatchingReferenceHuesImage, Qt::LeftButton,
                     Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  EXPECT_EQ(saturation.title, QStringLiteral("Avg saturation distribution"));
  // Normalised data has its largest value at exactly 1, whatever the picture.
  EXPECT_FLOAT_EQ(saturation.peak, 1.0f);

  QTest::mouseDClick(dlg->MatchingSourceDistributionImage, Qt::LeftButton);
  EXPECT_TRUE(dlg->FrozenSource);
}

}  // namespace
}  // namespace chromlet
