// "Smooth Ext. LUT..." in the window: with Alt held the External LUT step holds the smoothing
// weights as colours, and the view shows them while the dialog is open; Cancel brings the
// loaded LUT back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "components/gui/ImageWithZoom.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/gui/ChromletMain.h"
#include "tests/mainwindow/presets/MainFormFixture.h"
#include "windows/gui/ChromletSmoothDlg.h"

namespace chromlet {
namespace {

bool AltOnly(TStateKey key) { return key == TStateKey::Alt; }

// A 9-node .cube with a wavy green channel: something to smooth.
std::string WriteWavyCube(const std::string& path) {
  std::ofstream out(path);
  out << "LUT_3D_SIZE 9\n";
  for (int b = 0; b < 9; ++b)
    for (int g = 0; g < 9; ++g)
      for (int r = 0; r < 9; ++r) {
        const double wave = ((r + g + b) % 2 == 0 ? 0.04 : -0.04);
        out << r / 8.0 << ' ' << std::clamp(g / 8.0 + wave, 0.0, 1.0) << ' ' << b / 8.0 << '\n';
      }
  return path;
}

TEST_F(TMainFormFixture, AltPutsTheSmoothingWeightsIntoTheStep) {
  TImage64& image = form->WorkingImage();
  image.Realloc(320, 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x)
      image.Pixel(x, y) = {uint16_t(x * 204), uint16_t(y * 327), uint16_t((320 - x) * 204), 65535};
  form->SourceImageChanged();
  const std::string cube = WriteWavyCube(folder.filePath("wavy.cube").toStdString());
  ASSERT_TRUE(form->LoadExternalLut(UTF8ToWide(cube)));
  const T3DLut& step = form->State.Preset->ExternalLUT->ExternalLUT;
  T3DLut loaded;
  loaded.CopyFrom(&step);

  auto* dialog = static_cast<TChromletSmoothDlg*>(form->SmoothDialog());
  ASSERT_NE(dialog, nullptr);
  T3DLut smoothed, weights;
  QTimer::singleShot(0, [&] {
    dialog->SmoothIterationsScrollBar->setValue(12);
    smoothed.CopyFrom(&step);
    const TKeyStateProc saved = KeyStateProc;
    KeyStateProc = &AltOnly;
    dialog->ApplyLutSmoothing();
    KeyStateProc = saved;
    weights.CopyFrom(&step);
    dialog->reject();
  });
  form->SmoothExtLutClick();
  // Smoothing moved the wave; the weights are another LUT again; Cancel restored the load.
  int changed = 0, weighted = 0;
  for (int32_t i = 0; i < loaded.NumPoints; ++i) {
    changed += smoothed.PlaneG[i] != loaded.PlaneG[i];
    weighted += weights.PlaneR[i] != smoothed.PlaneR[i] || weights.PlaneB[i] != smoothed.PlaneB[i];
  }
  EXPECT_GT(changed, loaded.NumPoints / 2);
  EXPECT_GT(weighted, 0);
  for (int32_t i = 0; i < loaded.NumPoints; ++i) ASSERT_EQ(step.PlaneG[i], loaded.PlaneG[i]) << i;
}

// Runs the event loop until done() holds or the time passes. The loop sleeps between events, so the
// calculator and the renderer get the document even inside a modal dialog's handler (a
// processEvents loop never sleeps and keeps it on this thread).
bool SpinUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  QEventLoop loop;
  QTimer poll;
  int rounds = 0;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || ++rounds * 50 > milliseconds) loop.quit();
  });
  poll.start(50);
  loop.exec();
  return done();
}

// Pixels whose grey level differs by more than 40 between two grabs of one size.
int ChangedPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) changed += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40;
  return changed;
}

TEST_F(TMainFormFixture, TheViewShowsTheWeightsWhileTheDialogIsOpen) {
  TImage64& image = form->WorkingImage();
  image.Realloc(320, 200);
  // Grey on the left half (protected: weight 0), saturated colours on the right.
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const uint16_t v = uint16_t(y * 327);
      image.Pixel(x, y) = x < 160 ? TRGBAPixel64{v, v, v, 65535}
                                  : TRGBAPixel64{uint16_t(65535 - v), uint16_t(x * 100), v, 65535};
    }
  form->SourceImageChanged();
  const std::string cube = WriteWavyCube(folder.filePath("wavy.cube").toStdString());
  ASSERT_TRUE(form->LoadExternalLut(UTF8ToWide(cube)));
  TImageWithZoom* view = form->ImageWithZoom1;
  ASSERT_NE(view, nullptr);
  const auto shot = [&] { return view->grab().toImage(); };
  ASSERT_TRUE(SpinUntil([&] { return view->MainReady; }));

  auto* dialog = static_cast<TChromletSmoothDlg*>(form->SmoothDialog());
  ASSERT_NE(dialog, nullptr);
  QImage smoothed, weights;
  QTimer::singleShot(0, [&] {
    dialog->ProtectNeutralsGlyphSwitch->setChecked(true);
    dialog->SmoothIterationsScrollBar->setValue(12);
    SpinUntil([] { return false; }, 1500);  // the smoothed picture settles
    smoothed = shot();
    const TKeyStateProc saved = KeyStateProc;
    KeyStateProc = &AltOnly;
    dialog->ApplyLutSmoothing();
    KeyStateProc = saved;
    SpinUntil([&] { return ChangedPixels(shot(), smoothed) > 20000; });
    weights = shot();
    if (const char* out = std::getenv("CHROMLET_SHOTS")) {
      smoothed.save(QString::fromUtf8(out) + "/smoothing-view.png");
      weights.save(QString::fromUtf8(out) + "/smoothing-weights-view.png");
      form->grab().save(QString::fromUtf8(out) + "/smoothing-weights-window.png");
      dialog->grab().save(QString::fromUtf8(out) + "/smoothing-dialog.png");
    }
    dialog->reject();
  });
  form->SmoothExtLutClick();
  ASSERT_FALSE(weights.isNull());
  // The weights replace the picture of 320 × 200: grey (weight 0) goes dark, colours light.
  EXPECT_GT(ChangedPixels(weights, smoothed), 20000) << "the view kept the smoothed picture";
}

}  // namespace
}  // namespace chromlet
