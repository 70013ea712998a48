// The Image menu's pixel tools and the host exchanges' executables: split and crops by their
// rows, a mask file as alpha, the LUT baked as ffmpeg's lut3d applies the exported .cube, and
// MLVProducer run through its settings path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/Images_FreeImage.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/ChromletMain_ImageTools.h"
#include "platform/SettingsStore.h"
#include "tests/support/FolderTest.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"

namespace chromlet {
namespace {

using testing::FolderTest;
using testing::MessageCapture;

// Red ramps over x and green over y, each from 0 to 65535, so a pixel's red and green tell where
// it came from after a split or crop. The max(1, ...) keeps an image one pixel wide or high from
// dividing by zero; its ramp is then just 0. Blue is a repeating pattern in steps of 257, the
// 16-bit form of whole 8-bit levels.
void Gradient(TImage64& image, int32_t w, int32_t h, uint16_t alpha = 65535) {
  image.Realloc(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      image.Pixel(x, y) = {uint16_t(x * 65535 / std::max(1, w - 1)), uint16_t(y * 65535 / std::max(1, h - 1)),
                           uint16_t((x * 7 + y * 13) % 256 * 257), alpha};
}

TEST(ImageTools, SplitKeepsTheTopHalf) {
  TImage64 image, reference;
  // Declared after the images, so it is destroyed before them while they still exist, also when a
  // failed ASSERT leaves the test early.
  const TDisposeAtEnd dispose30(image, reference);
  Gradient(image, 40, 101);
  // Copied before the split, which shrinks the image to rows 0 to 49. With 101 rows the half
  // rounds down to 50, so old row 50 must become row 0 of the reference, and the odd row goes to
  // the reference.
  const TRGBAPixel64 row50 = image.Pixel(3, 50);
  ASSERT_TRUE(SplitImageToReference(image, reference, true));
  EXPECT_EQ(image.Height, 50);
  EXPECT_EQ(reference.Height, 51);
  EXPECT_EQ(reference.Width, 40);
  EXPECT_EQ(reference.Pixel(3, 0).G, row50.G);
  // The reference still holds the 40 × 51 result of the first split, so this call also needs it to
  // take a new size. The false argument splits by columns: 101 gives 50 and 51.
  Gradient(image, 101, 10);
  ASSERT_TRUE(SplitImageToReference(image, reference, false));
  EXPECT_EQ(image.Width, 50);
  EXPECT_EQ(reference.Width, 51);
  TImage64 one;
  const TDisposeAtEnd dispose42(one);
  // Half of one row is no row at all, so the split has to refuse instead of leaving an empty
  // image.
  Gradient(one, 5, 1);
  EXPECT_FALSE(SplitImageToReference(one, reference, true));
}

TEST(ImageTools, CropsByTheSelection) {
  TImage64 image;
  const TDisposeAtEnd dispose48(image);
  // Alpha 0 everywhere means nothing is selected: the crop must report that and leave the size
  // alone.
  Gradient(image, 30, 20, 0);
  MessageCapture capture;
  EXPECT_FALSE(CropToAlphaSelection(image));
  EXPECT_TRUE(MessageCapture::Contains("Please select rectangle with alpha selection tool first"));
  EXPECT_EQ(image.Width, 30);
  EXPECT_EQ(image.Height, 20);
  // Both bounds are inclusive, so the selection is 16 - 10 + 1 = 7 columns by 9 - 5 + 1 = 5 rows.
  for (int32_t y = 5; y <= 9; ++y)
    for (int32_t x = 10; x <= 16; ++x) image.Pixel(x, y).A = 65535;
  ASSERT_TRUE(CropToAlphaSelection(image));
  EXPECT_EQ(image.Width, 7);
  EXPECT_EQ(image.Height, 5);
  Gradient(image, 101, 51);
  CropCenterPart(image);
  // The expected sizes are distances between the quarter points, each rounded down: 101 / 4 = 25
  // and 303 / 4 = 75 across, 51 / 4 = 12 and 153 / 4 = 38 down.
  EXPECT_EQ(image.Width, 75 - 25);
  EXPECT_EQ(image.Height, 38 - 12);
}

class ImageToolFiles : public FolderTest {};

TEST_F(ImageToolFiles, MaskFileBecomesAlpha) {
  TImage64 image;
  const TDisposeAtEnd dispose69(image);
  Gradient(image, 20, 10);
  MessageCapture capture;
  EXPECT_FALSE(LoadAlphaFromImageFile(WPath("none.png"), image));
  EXPECT_TRUE(MessageCapture::Contains("File not found: " + Path("none.png")));
  Write("bad.png", "not a picture at all, but long enough to be tried by the loader " + std::string(300, 'x'));
  EXPECT_FALSE(LoadAlphaFromImageFile(WPath("bad.png"), image));
  EXPECT_TRUE(MessageCapture::Contains("File to load file: " + Path("bad.png")));
  // Neither refused file may have touched the alpha, which is still the opaque default of
  // Gradient.
  EXPECT_EQ(image.Pixel(0, 0).A, 65535);
  // The skip stands after the refusals, so these are tested even without ImageMagick.
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  // Green 0x80 on the left 8 columns, 0 elsewhere; 12 × 6 covers only part of the image.
  Run("convert -size 12x6 xc:'rgb(255,0,0)' -fill 'rgb(0,128,0)' -draw 'rectangle 0,0 7,5' " + Path("mask.png"));
  ASSERT_TRUE(LoadAlphaFromImageFile(WPath("mask.png"), image));
  // The mask's 8-bit green is widened by 257, so 128 becomes 32896. The background has red 255 but
  // green 0, so taking alpha from red would give 65535 at column 9 instead of 0.
  EXPECT_EQ(image.Pixel(2, 2).A, 128 * 257);
  EXPECT_EQ(image.Pixel(9, 2).A, 0);
  EXPECT_EQ(image.Pixel(15, 8).A, 65535);  // outside the mask: kept
}

// The grade baked into the pixels equals ffmpeg's lut3d of the same LUT as a .cube on the old
// image (16 bits, as ffmpeg's 8-bit path truncates), within one level.
TEST_F(ImageToolFiles, BakeMatchesFfmpegLut3d) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  TImage64 image;
  const TDisposeAtEnd dispose91(image);
  Gradient(image, 64, 48);
  // Saved before the bake, which overwrites the pixels ffmpeg needs as its input.
  ASSERT_TRUE(SaveImage64ToFile(image, WPath("old.png"), TICCProfileBlob{}));
  T3DLut lut;
  lut.SetSize(17);
  lut.SetDefault();
  for (int32_t i = 0; i < lut.NumPoints; ++i) {
    // The node is copied first because each formula mixes channels; writing PlaneR in place would
    // feed the new red into blue. The products make the LUT not separable, and the results stay
    // within 0 to 1, so no clipping hides a difference.
    const float r = lut.PlaneR[i], g = lut.PlaneG[i], b = lut.PlaneB[i];
    lut.PlaneR[i] = 0.8f * r + 0.2f * g * b;
    lut.PlaneG[i] = g * g;
    lut.PlaneB[i] = 0.5f + 0.5f * b - 0.3f * r * b;
  }
  ASSERT_TRUE(lut.Save3dLutCube(WPath("grade.cube"), nullptr, "Chromlet", ""));
  ASSERT_TRUE(BakeLutIntoImage(image, lut, true));
  Run("ffmpeg -v error -y -i " + Path("old.png") + " -vf format=rgb48le,lut3d=" + Path("grade.cube") +
      ":interp=tetrahedral,format=rgb24 " + Path("ffmpeg.png"));
  TImage32 theirs{};
  const TDisposeAtEnd dispose107(theirs);
  ASSERT_TRUE(LoadImage32FromFile(theirs, WPath("ffmpeg.png")));
  TImage32 ours{};
  const TDisposeAtEnd dispose109(ours);
  ours.Realloc(image.Width, image.Height);
  image.CopyToImage32(ours);
  // The loop below indexes both images with one counter, so their sizes must agree first.
  ASSERT_EQ(theirs.Size, ours.Size);
  int worst = 0;
  for (int32_t i = 0; i < ours.Size; ++i)
    worst = std::max({worst, std::abs(ours.Data[i].R - theirs.Data[i].R), std::abs(ours.Data[i].G - theirs.Data[i].G),
                      std::abs(ours.Data[i].B - theirs.Data[i].B)});
  EXPECT_LE(worst, 1);
}

TEST_F(ImageToolFiles, MLVProducerFromItsSettingsPath) {
  // Has to outlive the whole test: the first lookup relies on finding no path, and the later ones
  // on the value written below.
  testing::SettingsSandbox sandbox;
  std::string message;
  EXPECT_TRUE(MLVProducerExecutable(message).empty());
  EXPECT_EQ(message, "MLVProducer path not found in registry. Please update MLVProducer and run it.");
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey("Software\\MLVProducer\\", true));
    // Stored without an extension; the lookup is expected to add ".exe", as the next message
    // shows.
    ASSERT_TRUE(store.WriteString("ExePath", Path("mlvproducer")));
    ASSERT_TRUE(store.CloseKey());
  }
  EXPECT_TRUE(MLVProducerExecutable(message).empty());
  EXPECT_EQ(message, "MLVProducer not found at " + Path("mlvproducer.exe") + ". Please update MLVProducer and run it.");
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  // The fake program writes the still it is asked for (its name has a blank and a quote).
  Write("mlvproducer.exe", "#!/bin/sh\n[ \"$1\" = -save-still ] && exec convert -size 8x4 xc:gray \"$2\"\n");
  std::filesystem::permissions(Path("mlvproducer.exe"), std::filesystem::perms::owner_all);
  const std::u16string exe = MLVProducerExecutable(message);
  ASSERT_EQ(exe, WPath("mlvproducer.exe")) << message;
  // The script writes a picture only if its first argument is -save-still, and to the path in its
  // second. Loading a still 8 pixels wide therefore shows that both arguments arrived whole.
  ASSERT_TRUE(RunMLVProducerSaveStill(exe, WPath("still 'one'.tif")));
  TImage64 still;
  const TDisposeAtEnd dispose140(still);
  ASSERT_TRUE(LoadImage64FromFile(still, WPath("still 'one'.tif"), false, 1.0f));
  EXPECT_EQ(still.Width, 8);
}

TEST_F(ImageToolFiles, HostExecutablesAndClassNames) {
  std::string message;
  EXPECT_TRUE(CustomPhotoshopExecutable(UTF8ToWide(dir_), message).empty());
  EXPECT_EQ(message, "Custom Adobe Photoshop path is not configured. Please choose custom path in preferences.");
  // An empty file is enough, as the lookup only has to find it and nothing runs it.
  Write("photoshop.exe", "");
  EXPECT_EQ(CustomPhotoshopExecutable(UTF8ToWide(dir_), message), WPath("photoshop.exe"));
  // The folder is given with a trailing slash here, yet the path in the message must not contain a
  // double one.
  EXPECT_TRUE(CustomAfterEffectsExecutable(UTF8ToWide(dir_ + "/"), message).empty());
  EXPECT_EQ(message, "Chromlet is configured to run Adobe AfterEffects from " + Path("AfterFX.exe") +
                         "\n but the file is not found. Please check your settings");
  EXPECT_EQ(PhotoshopProgIDForConnection(0), "Photoshop.Application");
  EXPECT_EQ(PhotoshopProgIDForConnection(1), "Photoshop.Application.50");
  EXPECT_EQ(PhotoshopProgIDForConnection(5), "Photoshop.Application.90");
  // The tested numbers follow no single formula: 1 to 5 runs from 50 to 90, but 6 gives 110, not
  // 100.
  EXPECT_EQ(PhotoshopProgIDForConnection(6), "Photoshop.Application.110");
  EXPECT_EQ(PhotoshopProgIDForConnection(8), "Photoshop.Application.130");
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// A stand-in After Effects: it runs what the script asks of saveFrameToPng by writing the
// frames with ImageMagick (the flag file too, as the host does).
const char* kFakeAfterEffects = R"PY(#!/usr/bin/python3
import re, subprocess, sys
script = re.search(r'\$\.evalFile\("(.*)"\)', sys.argv[2]).group(1).replace('//', '/')
for name in re.findall(r'new File\("((?:[^"\\]|\\.)*)"\)', open(script).read()):
    subprocess.run(['convert', '-size', '12x8', 'xc:rgb(200,100,50)', 'png:' + name.replace('\\\\', '\\')], check=True)
)PY";

TEST_F(ImageToolFiles, FrameFromAfterEffects) {
  std::string message;
  EXPECT_TRUE(ImageFromCustomAfterEffects(UTF8ToWide(dir_), message).empty());
  EXPECT_NE(message.find("is configured to run Adobe AfterEffects from"), std::string::npos);
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  // The fake finds the script's path in its second argument and writes a 12 × 8 picture for each
  // new File(...) in it, so this covers the generated script and its quoting too.
  Write("AfterFX.exe", kFakeAfterEffects);
  std::filesystem::permissions(Path("AfterFX.exe"), std::filesystem::perms::owner_all);
  const std::u16string frame = ImageFromCustomAfterEffects(UTF8ToWide(dir_), message);
  ASSERT_FALSE(frame.empty()) << message;
  // The frame arrives at the exchange location, not in the test's folder.
  EXPECT_EQ(frame, HostExchangeFile(kAfterEffectsImageName));
  TImage64 image;
  const TDisposeAtEnd dispose186(image);
  ASSERT_TRUE(LoadImage64FromFile(image, frame, false, 1.0f));
  EXPECT_EQ(image.Width, 12);
  // Red 200 widens to 51400; the tolerance of 257 is one 8-bit level.
  EXPECT_NEAR(image.Pixel(3, 3).R, 200 * 257, 257);
}

}  // namespace
}  // namespace chromlet
