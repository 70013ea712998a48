// The colour match dialog on a real X screen, driven by MatchDialogOnXvfb.sh: the dialog opens
// over shot.png and its reference, xdotool drags Hue to 100 and presses OK, and the preset then
// baked and applied to the shot is written for ImageMagick's compare. Skipped unless the script
// sets CHROMLET_MATCH_DIR.
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "colour/RGBLabXYZ.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/GSwitch.h"
#include "core/gui/Images_Qt.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "tests/support/PresetBake.h"
#include "windows/gui/ChromletMatchDialog.h"
#include "tests/windows/gui/WindowsGuiApp.h"

namespace chromlet {
namespace {

// Ties a calculator to the preset the dialog edits, so that after OK the same preset can be baked
// into a LUT and applied to the shot. Locks, image requests and the view switches do nothing here.
class BakingOwner : public TMatchDialogOwner {
 public:
  BakingOwner() : preset(&controllers) { calc.Preset = &preset; }
  TControllersArray controllers;
  TChromletPreset preset;
  TChromletPresetCalculator calc;
  TImage32 shot{}, reference{};
  std::vector<std::string> undo;
  TChromletPreset* MatchPreset() override { return &preset; }
  void RaiseUpdateLock() override {}
  void LowerUpdateLock() override {}
  bool BlockCalculator() override { return true; }
  void UnblockCalculator() override {}
  // The stage number is ignored and the work starts again from stage 0, so no stage can keep a
  // result from before the change.
  void InvalidateStages(int32_t) override { testing::InvalidateStagesFrom(calc, 0); }
  bool MapThroughStage(int32_t, TImage32&) override { return true; }
  void UpdateImageSync() override {}
  void RequestImage() override {}
  // Gives the dialog a buffer of its own. The originals stay with the owner, and the shot is
  // needed unchanged after the dialog has closed.
  static bool Copy(const TImage32& from, TImage32& to) {
    to.Alloc(from.Width, from.Height);
    std::copy(from.Data, from.Data + from.Size, to.Data);
    return true;
  }
  bool WorkingImage32(TImage32& image) override { return Copy(shot, image); }
  bool ReferenceImage32(TImage32& image) override { return Copy(reference, image); }
  int32_t MainColorModel() override { return preset.ColorModelParameter->Value(); }
  void SetMainColorModel(int32_t m) override { preset.ColorModelParameter->SetValue(m); }
  bool MainShowReference() override { return false; }
  void SetMainShowReference(bool) override {}
  void SetMainShowBefore(bool) override {}
  float ShadowsHighlightsSplit() override { return 0.5f; }
  int32_t DegradePoints() override { return 10; }
  void SetLastCalculationTime(double) override {}
  bool LoadNeighbourReference(int32_t) override { return false; }
};

TImage32 Load(const std::string& file) {
  QImage q(QString::fromStdString(file));
  q = q.convertToFormat(QImage::Format_RGB32);
  TImage32 img{};
  img.Alloc(q.width(), q.height());
  Image32CopyFrom(img, q);
  // Sets full opacity for each pixel, whatever the copy left in the alpha byte.
  for (int32_t i = 0; i < img.Size; ++i) img.Data[i].A = 255;
  return img;
}

TEST(MatchDialogXvfb, HueDragAndOK) {
  const char* dir = std::getenv("CHROMLET_MATCH_DIR");
  if (!dir) GTEST_SKIP() << "run by tests/windows/MatchDialogOnXvfb.sh";
  const std::string d = dir;
  testing::WindowsGuiApplication();
  SelectColorModel(kDefaultGridColorModel);
  BakingOwner owner;
  owner.shot = Load(d + "/shot.png");
  owner.reference = Load(d + "/ref.png");
  // A picture that could not be read has width 0, and the test stops here rather than open the
  // dialog over it.
  ASSERT_GT(owner.shot.Width, 1);
  TChromletColorMatchDlg dlg(&owner);
  ASSERT_TRUE(dlg.CheckImages().empty());
  ASSERT_TRUE(dlg.PrepareSourceImages());
  // Where xdotool presses, in the dialog's coordinates: the Hue bar's thumb and its right end,
  // and the OK button.
  TGlyphScrollBarWithCaption* hue = dlg.Sliders[mcHue];
  // The bar sits inside the slider control, so its corner is mapped into the dialog's coordinates
  // instead of using its own geometry.
  const QRect bar = QRect(hue->Bar()->mapTo(&dlg, QPoint(0, 0)), hue->Bar()->size());
  // SPosition is the thumb's place as a fraction of the bar: with the left edge at 100, a width of
  // 200 and 0.5, the press goes to x = 200.
  const int thumbX = bar.left() + int(bar.width() * hue->SPosition());
  // geometry() is relative to the button's parent, so this holds as long as the button lies
  // directly in the dialog.
  const QPoint ok = dlg.MatchOKButton->geometry().center();
  {
    // The inner block closes the file before the driver starts, so the points are complete on disk
    // by then. The drag ends 30 pixels beyond the bar's right end, so that the slider reaches its
    // maximum.
    std::ofstream f(d + "/points.txt");
    f << thumbX << " " << bar.center().y() << " " << bar.right() + 30 << " " << ok.x() << " " << ok.y() << "\n";
  }
  QProcess driver;
  // Started before exec(), which does not return until the dialog closes; start() itself does not
  // wait for the script.
  driver.start("bash", {QString::fromStdString(d + "/drive.sh")});
  const int result = dlg.exec();
  // Gives the script up to 30 seconds to end, so its error output is there for the message below.
  driver.waitForFinished(30000);
  ASSERT_EQ(result, QDialog::Accepted) << driver.readAllStandardError().toStdString();
  EXPECT_EQ(hue->GetValue(), 100);
  // The caption is added by the test itself once the dialog was accepted; undo.txt takes it from
  // here.
  owner.undo.push_back("Match colors to reference");
  dlg.ReleaseSourceImages();

  T3DLut lut;
  // Drops the stages computed while the dialog was open, so the LUT comes from the preset as OK
  // left it.
  testing::InvalidateStagesFrom(owner.calc, 0);
  testing::BakePreset(owner.calc, lut, 33);
  TImage32 preview{};
  preview.Alloc(owner.shot.Width, owner.shot.Height);
  lut.ProcessImage(owner.shot, preview, false);
  QImage out(preview.Width, preview.Height, QImage::Format_RGB32);
  Image32CopyTo(preview, out);
  ASSERT_TRUE(out.save(QString::fromStdString(d + "/preview.png")));
  std::ofstream(d + "/undo.txt") << owner.undo.back() << "\n";
  // The pictures are released by hand once the results are written.
  preview.Dispose();
  owner.shot.Dispose();
  owner.reference.Dispose();
}

}  // namespace
}  // namespace chromlet
