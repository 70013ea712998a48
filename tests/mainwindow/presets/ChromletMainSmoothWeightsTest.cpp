// "Smooth Ext. LUT..." in the window: with Alt held the External LUT step holds the smoothing
// weights as colours; Cancel brings the loaded LUT back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <fstream>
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

}  // namespace
}  // namespace chromlet
