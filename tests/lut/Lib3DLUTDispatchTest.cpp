// Loading a LUT by its file name's extension, and the list of extensions taken as LUT files.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/LogGamma.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "lut/Lib3DLUT.h"
#include "tests/lut/LutFormatsTestSupport.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::LutFolder;
using testing::MessageCapture;

// Expected matches come from the last extension of the name, in any letter case. "a.cube.txt" ends
// in .txt and is refused, and a dot in a folder name does not count, whether the separator is a
// slash or a backslash. ".cube" is accepted although nothing stands before the dot, while "cube"
// without a dot is not.
TEST(LutDispatch, SupportedExtensions) {
  struct Case {
    const char16_t* name;
    bool ok;
  };
  const Case cases[] = {
      {u"a.3dl", true},       {u"a.CUBE", true},         {u"a.Cube", true},    {u"a.png", true},
      {u"a.TIF", true},       {u"a.tiff", true},         {u"a.icc", true},     {u"a.ICM", true},
      {u"a.dcp", true},       {u"a.cub", false},         {u"a.jpg", false},    {u"cube", false},
      {u"a.cube.txt", false}, {u"looks.cube/lut", false}, {u"looks.cube\\lut", false},
      {u"", false},           {u".cube", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSupportedLutFile(c.name), c.ok) << WideToUTF8(c.name);
}

class LutDispatchFiles : public LutFolder {
 protected:
  // The result is held in ok so that the profile handle is closed before returning, whether the
  // load succeeded or not. Each call makes its own sRGB working profile, so the cases share no
  // Little CMS state through it.
  bool Load(T3DLut& lut, const std::string& name, bool showErrors) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const bool ok = lut.LoadFromFile(WPath(name), showErrors, srgb, gkSRGB, true);
    cmsCloseProfile(srgb);
    return ok;
  }
};

TEST_F(LutDispatchFiles, TextFormatsByExtensionInAnyCase) {
  T3DLut lut;
  testing::GradedLut(lut, 5);
  ASSERT_TRUE(lut.Save3dLutCube(WPath("a.Cube"), nullptr, "Chromlet", ""));
  ASSERT_TRUE(lut.Save3dLut3DL(WPath("b.3DL"), nullptr, "Chromlet", "", "", false));
  // The copy holds valid Cube text, so its refusal below can come only from the extension and not
  // from the contents.
  std::filesystem::copy_file(Path("a.Cube"), Path("c.cub"));
  MessageCapture capture;
  for (const char* name : {"a.Cube", "b.3DL"}) {
    T3DLut back;
    ASSERT_TRUE(Load(back, name, true)) << name;
    EXPECT_EQ(back.NumLevels, 5);
    // Node 77 of a 5-level LUT is r = 2, g = 0, b = 3, as 2 + 5 * (0 + 5 * 3) = 77. One step of a
    // 12-bit scale is allowed for rounding in the text.
    EXPECT_NEAR(back.PlaneG[77], lut.PlaneG[77], 1.0 / 4095);
  }
  T3DLut other;
  // An unknown extension is refused silently even with showErrors set, whether the file exists
  // (c.cub) or not (noextension).
  for (const char* name : {"c.cub", "noextension"}) EXPECT_FALSE(Load(other, name, true)) << name;
  EXPECT_TRUE(capture.Texts().empty());
}

// A .3dl or .cube that cannot be opened gives false, reported only under ShowErrors.
TEST_F(LutDispatchFiles, UnopenableTextFilesGiveFalse) {
  // A folder exists but cannot be read as a LUT file. For .cube this gives another message than a
  // missing file; for .3dl both give the same one.
  std::filesystem::create_directory(Path("folder.cube"));
  std::filesystem::create_directory(Path("folder.3dl"));
  struct Case {
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {"missing.cube", "File not found: " + Path("missing.cube")},
      {"missing.3dl", "Failed to read 3DL LUT from " + Path("missing.3dl")},
      {"folder.cube", "Failed to read Cube LUT from " + Path("folder.cube")},
      {"folder.3dl", "Failed to read 3DL LUT from " + Path("folder.3dl")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool showErrors : {true, false}) {
      // A fresh capture for each run keeps the message of one load out of the next comparison.
      MessageCapture capture;
      T3DLut lut;
      EXPECT_FALSE(Load(lut, c.name, showErrors));
      EXPECT_EQ(capture.Texts(), showErrors ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
  }
}

TEST_F(LutDispatchFiles, ImagesAreHaldOrTilesByName) {
  T3DLut lut;
  // With 16 levels both layouts are 64 x 64 pixels, so the image size cannot tell them apart and
  // the name has to decide.
  testing::GradedLut(lut, 16);
  TImage64 tiles, hald;
  tiles.Init();
  hald.Init();
  lut.SaveToGPUImage(tiles);
  lut.SaveToHaldImage(hald);
  std::filesystem::create_directory(Path("GpuImage looks"));
  const TICCProfileBlob none;
  ASSERT_TRUE(SaveImage64ToFile(hald, WPath("look.png"), none));
  // The tile marker counts in the file name as here, or in a folder name as in the next save, and
  // its letter case does not matter.
  ASSERT_TRUE(SaveImage64ToFile(tiles, WPath("look_gpuimage.TIFF"), none));
  ASSERT_TRUE(SaveImage64ToFile(tiles, WPath("GpuImage looks/look.tif"), none));
  // A Hald image read as tiles is the wrong LUT: the layout follows the name alone.
  ASSERT_TRUE(SaveImage64ToFile(hald, WPath("GpuImage looks/hald.png"), none));
  tiles.Dispose();
  hald.Dispose();
  MessageCapture capture;
  // This is node (3, 5, 6) with red as the fastest index: 3 + 16 * 101 = 1619.
  const int k = 3 + 16 * (5 + 16 * 6);
  for (const char* name : {"look.png", "look_gpuimage.TIFF", "GpuImage looks/look.tif"}) {
    SCOPED_TRACE(name);
    T3DLut back;
    ASSERT_TRUE(Load(back, name, true));
    EXPECT_EQ(back.Name, WPath(name));
    // Saving rounds to 16-bit words, so a value may move by half a word step; 1e-7 more covers
    // float arithmetic.
    EXPECT_NEAR(back.PlaneR[k], lut.PlaneR[k], 0.5 / 65535 + 1e-7);
    EXPECT_NEAR(back.PlaneB[k], lut.PlaneB[k], 0.5 / 65535 + 1e-7);
  }
  T3DLut wrong;
  ASSERT_TRUE(Load(wrong, "GpuImage looks/hald.png", true));
  float worst = 0;
  // The whole plane is searched because some nodes agree in both layouts: the first 16 pixels of
  // the top row are red 0 to 15 with green and blue 0 either way.
  for (int i = 0; i < lut.NumPoints; ++i) worst = std::max(worst, std::abs(wrong.PlaneB[i] - lut.PlaneB[i]));
  EXPECT_GT(worst, 0.1f);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(LutDispatchFiles, ImageFailures) {
  TImage64 odd;
  odd.Init();
  ASSERT_TRUE(odd.Alloc(10, 10));  // 100 pixels: no cube
  odd.Fill({1, 2, 3, 65535});
  ASSERT_TRUE(SaveImage64ToFile(odd, WPath("odd.png"), TICCProfileBlob{}));
  odd.Dispose();
  {
    MessageCapture capture;
    T3DLut lut;
    EXPECT_FALSE(Load(lut, "odd.png", true));
    EXPECT_TRUE(capture.Texts().empty());  // the image readers run without their messages
    // Name is set even though the load failed, so it cannot be taken as a sign of success.
    EXPECT_EQ(lut.Name, WPath("odd.png"));
  }
  Write("broken.png", "not an image at all");
  for (const bool showErrors : {true, false}) {
    MessageCapture capture;
    T3DLut lut;
    EXPECT_FALSE(Load(lut, "broken.png", showErrors));
    // The loader's own report, then ours, whatever ShowErrors says.
    const std::vector<std::string> texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].starts_with("Failed to load image: " + Path("broken.png"))) << texts[0];
    EXPECT_EQ(texts[1], "Failed to load LUT from " + Path("broken.png"));
  }
}

TEST_F(LutDispatchFiles, ProfilesAndCameraProfiles) {
  // Brightness 0, contrast 1 and no shift of hue, saturation or temperature make a profile that
  // changes nothing, so the LUT should be close to the identity.
  cmsHPROFILE abstract = cmsCreateBCHSWabstractProfile(17, 0, 1, 0, 0, 0, 0);
  ASSERT_NE(abstract, nullptr);
  ASSERT_TRUE(cmsSaveProfileToFile(abstract, Path("neutral.ICM").c_str()));
  cmsCloseProfile(abstract);
  MessageCapture capture;
  T3DLut lut;
  ASSERT_TRUE(Load(lut, "neutral.ICM", true));
  EXPECT_EQ(lut.NumLevels, 81);
  EXPECT_EQ(lut.Name, WPath("neutral.ICM"));
  // Index 40 of 0 to 80 is the middle node on each axis, where the identity gives 40 / 80 = 0.5.
  EXPECT_NEAR(lut.PlaneG[40 + 81 * (40 + 81 * 40)], 0.5, 2e-3);

  Write("camera.dcp", "IIRC");
  // A supported name does not promise that LoadFromFile can load the file: .dcp passes this check
  // and is refused by the next call without a message.
  EXPECT_TRUE(IsSupportedLutFile(WPath("camera.dcp")));
  EXPECT_FALSE(Load(lut, "camera.dcp", true));  // camera profiles need their own options
  EXPECT_TRUE(capture.Texts().empty());
  // The same capture runs on through these calls, so the silent failure must add nothing for the
  // last comparison to find exactly one message.
  EXPECT_FALSE(Load(lut, "missing.icc", false));
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_FALSE(Load(lut, "missing.icc", true));
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"Can't load profile from " + Path("missing.icc") + ": File not found"});
}

}  // namespace
}  // namespace chromlet
