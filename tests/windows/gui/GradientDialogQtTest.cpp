// The gradient matching dialog offscreen: the red check text with only global swatches, a
// matching that reaches the preset, and a grab.
#include "windows/gui/ChromletGradientMatchingDialog.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "colour/RGBLabXYZ.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "tests/windows/gui/WindowsGuiApp.h"

namespace chromlet {
namespace {

QApplication& App() { return testing::WindowsGuiApplication(); }

// Fills an n by 1 image with one hue and chroma while the third value rises evenly from first /
// 255 to last / 255. For n = 6 from 60 to 200 the steps are 60, 88, 116, 144, 172 and 200. n has
// to be at least 2, since the step divides by n - 1.
void Gradient(TImage128& img, int32_t n, float hue, float chroma, int32_t first, int32_t last) {
  img.Alloc(n, 1);
  for (int32_t i = 0; i < n; ++i) {
    float r, g, b;
    GradientPolarToRGB(hue, chroma, (first + (last - first) * float(i) / float(n - 1)) / 255.0f, r, g, b);
    img.Data[i] = {b, g, r, 1};
  }
}

class Owner : public TGradientDialogOwner {
 public:
  Owner() : preset(&controllers) {}
  // Declared before preset, whose constructor takes its address, so it is built first and
  // destroyed last.
  TControllersArray controllers;
  TChromletPreset preset;
  // Number of local swatches handed to the dialog. At 0 the local image is left untouched, which
  // plays a window with global swatches alone.
  int32_t locals = 0;
  int lock = 0, requests = 0;
  TChromletPreset* MatchPreset() override { return &preset; }
  void RaiseUpdateLock() override { ++lock; }
  void LowerUpdateLock() override { --lock; }
  bool BlockCalculator() override { return true; }
  void UnblockCalculator() override {}
  void InvalidateStages(int32_t) override {}
  bool MapThroughStage(int32_t, TImage32&) override { return true; }
  void UpdateImageSync() override {}
  void RequestImage() override { ++requests; }
  void CollectSwatchColors(TImage128& local, TImage128& global) override {
    if (locals > 0) Gradient(local, locals, 0.05f, 0.2f, 50, 210);
    Gradient(global, 6, 0.08f, 0.25f, 60, 200);
  }
  void MapColorsThroughStage1(TImage128&) override {}
  void SetMainColorModel(int32_t) override {}
  void SetMainShowBefore(bool) override {}
  void SetMainShowReference(bool) override {}
  void UseSourceAsReference() override {}
  std::vector<std::u16string> SkinPresetNames() override { return {u"Light skin.aco", u"Dark skin.aco"}; }
  void LoadReferenceSkinPreset(int32_t) override {}
};

TEST(GradientDialog, CheckTextAndMatching) {
  App();
  SelectColorModel(10);
  Owner owner;
  TChromletGradientMatchingDlg dlg(&owner);
  EXPECT_EQ(dlg.size(), QSize(386, 333));
  dlg.show();
  QApplication::processEvents();
  // The six global swatches are not enough: without a local one the dialog opens with this message
  // and asks for no image.
  EXPECT_EQ(dlg.GradientMatchingErrorLabel->text().toStdString(),
            "No source swatches found. Please add color swatches to use gradient matching.");
  EXPECT_EQ(owner.requests, 0);
  EXPECT_EQ(dlg.GradientMatchingPopupMenu->actions().size(), 3);

  owner.locals = 8;
  // The swatches changed after the dialog was shown, so they are collected again before the
  // matching is applied.
  dlg.PrepareGradientAnalyzers();
  dlg.ApplyGradientMatching();
  EXPECT_EQ(dlg.GradientMatchingErrorLabel->text(), "");
  EXPECT_EQ(owner.requests, 1);
  // Zero means that the raises and lowers of the lock balanced out over the matching.
  EXPECT_EQ(owner.lock, 0);
  EXPECT_TRUE(owner.preset.ModelCurves->SatLumaCurveEnabled->GetBoolean());
  const QImage grab = dlg.grab().toImage();
  if (const char* out = std::getenv("CHROMLET_GRAB_DIR")) grab.save(QString::fromUtf8(out) + "/GradientDialog.png");
  // Repeats the two calls without local swatches to get a second picture, which is saved for
  // viewing but not compared.
  owner.locals = 0;
  dlg.PrepareGradientAnalyzers();
  dlg.ApplyGradientMatching();
  const QImage failed = dlg.grab().toImage();
  if (const char* out = std::getenv("CHROMLET_GRAB_DIR")) failed.save(QString::fromUtf8(out) + "/GradientDialogFailed.png");
}

}  // namespace
}  // namespace chromlet
