// Image documents without the window: the opener's table, the raw decoder's output space and
// assigned profile, the LogC side file's name, the "*LAST*" names, and the settings upgrades.
#include <gtest/gtest.h>

#include "core/Images_LibRaw.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain_Documents.h"
#include "mainwindow/ChromletMain_Settings.h"

namespace chromlet {
namespace {

using A = TFileOpenAction;

// The extension picks the action regardless of case, but the file name "debug.txt" is caught
// first: it does nothing, although "notes.txt" opens as a chart. Only the full name counts, so
// "debug.txt.jpg" is an image. An extension without a row of its own, or none at all, falls
// through to Image, which leaves it to the image loader to reject the file.
TEST(FileOpener, ActionOfTheUpperCasedExtension) {
  struct Case {
    const char16_t* name;
    A action;
  };
  const Case cases[] = {
      {u"/x/DEBUG", A::Nothing},           {u"debug.txt", A::Nothing},         {u"/x/debug.txt.jpg", A::Image},
      {u"look.cube", A::ExternalLut},      {u"LOOK.3dl", A::ExternalLut},      {u"p.icc", A::ExternalLut},
      {u"p.ICM", A::ExternalLut},          {u"c.dcp", A::ExternalLut},         {u"a.xml", A::ExternalLut},
      {u"a.cms", A::ExternalLut},          {u"chart.cie", A::ChartFile},       {u"notes.txt", A::ChartFile},
      {u"b.lub", A::BatchPreset},          {u"m.cha", A::ChannelMixerPreset},  {u"s.aco", A::Swatches},
      {u"p.lux", A::PresetXML},            {u"p.chp", A::Preset},              {u"c.lrtemplate", A::LRTemplateCurves},
      {u"c.rtc", A::SplineCurve},          {u"c.json", A::JSONCurves},         {u"c.ACV", A::ACVCurves},
      {u"c.copreset", A::CaptureOneCurves}, {u"photo.jpg", A::Image},           {u"raw.CR2", A::Image},
      {u"side.xmp", A::Image},             {u"/a.b/noext", A::Image},
  };
  for (const Case& c : cases) EXPECT_EQ(FileOpenActionOf(c.name), c.action) << WideToUTF8(c.name);
  // This rule is separate from the action: .cube and .icc both open as external LUTs, but only
  // .cube may carry a preset, and .xmp may too although it opens as an image.
  EXPECT_TRUE(MayCarryPreset(u"a.XMP"));
  EXPECT_TRUE(MayCarryPreset(u"a.cube"));
  EXPECT_FALSE(MayCarryPreset(u"a.icc"));
  // A dot in a folder name does not start an extension.
  EXPECT_EQ(UpperExtension(u"/a.b/noext"), "");
}

TEST(FileOpener, LastNames) {
  // Folder and extension are dropped before the comparison, and what remains must be exactly
  // "*LAST*" in any case; the extra X below breaks the match.
  EXPECT_TRUE(IsLastImageName(u"/any/*last*.jpg"));
  EXPECT_TRUE(IsLastImageName(u"*LAST*"));
  EXPECT_FALSE(IsLastImageName(u"*LAST*X.jpg"));
  EXPECT_EQ(LastNameListOf(u"*LAST*.CUBE"), TLastNameList::Luts);
  EXPECT_EQ(LastNameListOf(u"*last*.chp"), TLastNameList::Presets);
  EXPECT_EQ(LastNameListOf(u"*LAST*.LUX"), TLastNameList::Presets);
  EXPECT_EQ(LastNameListOf(u"*LAST*.aco"), TLastNameList::Swatches);
  EXPECT_EQ(LastNameListOf(u"*LAST*.jpg"), TLastNameList::None);
}

TEST(RawLoad, OutputSpaceProfileAndSideFile) {
  // Items 0 to 2 name a space the decoder converts to itself. Items 3 to 5 all decode to camera
  // space and repeat the same three profiles in the same order.
  const int32_t spaces[] = {kRawOutputSRGB, kRawOutputAdobeRGB, kRawOutputProPhotoRGB,
                            kRawOutputCamera, kRawOutputCamera, kRawOutputCamera};
  const char* const profiles[] = {"sRGB", "AdobeRGB (1998)", "ProPhoto RGB", "sRGB", "AdobeRGB (1998)", "ProPhoto RGB"};
  for (int32_t item = 0; item < 6; ++item) {
    EXPECT_EQ(RawOutputColorOfItem(item), spaces[item]) << item;
    // The item is passed along with the output space because camera space alone cannot tell items
    // 3, 4 and 5 apart.
    EXPECT_EQ(RawAssignedProfileName(RawOutputColorOfItem(item), item), profiles[item]) << item;
  }
  // EXR files count as output space 0.
  EXPECT_EQ(RawAssignedProfileName(0, 0), "ProPhoto RGB");
  // The suffix takes the place of the extension, and trailing spaces are trimmed first, so
  // "IMG_1.tiff  " ends up with the same side file as "IMG_1.CR2".
  EXPECT_EQ(LogCSideFileName(u"/photos/IMG_1.CR2"), u"/photos/IMG_1_LogC.tif");
  EXPECT_EQ(LogCSideFileName(u"/photos/IMG_1.tiff  "), u"/photos/IMG_1_LogC.tif");
  EXPECT_EQ(LogCSideFileName(u"/photos/scan.ab"), u"/photos/scan.ab_LogC.tif");  // a 2-character extension stays
  EXPECT_EQ(LogCSideFileName(u"/a.dir/noext"), u"/a.dir/noext_LogC.tif");
  // A doubled slash in the path is reduced to one.
  EXPECT_EQ(LogCSideFileName(u"/photos//x.dng"), u"/photos/x_LogC.tif");
  EXPECT_EQ(LogMaximumByte(0), LogMaximumByte(0));
  EXPECT_GT(LogMaximumByte(65535), LogMaximumByte(8192));
  EXPECT_LE(LogMaximumByte(65535), 255);
}

TEST(RawLoad, CameraMatrixIntoTheWorkingSpace) {
  const TColorMatrix identity;
  const TColorMatrix adobe = RawMatrixForItem(identity, 4);
  EXPECT_DOUBLE_EQ(adobe.M[0], 0.715146);
  EXPECT_DOUBLE_EQ(adobe.M[7], 0.041166);
  const TColorMatrix prophoto = RawMatrixForItem(identity, 5);
  EXPECT_DOUBLE_EQ(prophoto.M[2], 0.140588);
  EXPECT_DOUBLE_EQ(prophoto.M[8], 0.865457);
  // Item 3 leaves the matrix as it came in, while items 4 and 5 above bring in their working
  // space. The Adobe result serves as input because its entries would show any change.
  const TColorMatrix kept = RawMatrixForItem(adobe, 3);
  EXPECT_DOUBLE_EQ(kept.M[0], adobe.M[0]);
}

TEST(SettingsUpgrade, OlderStoresAndFirstStart) {
  TChromletPreferences first;
  // A grid size of -1 stands for not yet set. What it becomes depends on the stored version: 10 at
  // the current one, 2 when coming from 19.
  first.DefaultGridSize = -1;
  UpgradeSettings(kSettingsVersion, first);
  EXPECT_EQ(first.LibrawDemosaic, 3);
  EXPECT_EQ(first.LibrawHighlights, 2);
  EXPECT_EQ(first.DefaultGridSize, 10);
  EXPECT_EQ(first.LibRawColor, 3);

  TChromletPreferences old;
  old.LibRawColor = 5;
  old.LUTSize = 17;
  old.DefaultGridSize = -1;
  UpgradeSettings(19, old);
  EXPECT_EQ(old.LibRawColor, 5);  // at most the last item
  EXPECT_EQ(old.LUTSize, 25);
  EXPECT_EQ(old.DefaultGridSize, 2);

  TChromletPreferences v23;
  // From version 23 the colour item moves up by one, 2 to 3; from 19 the 5 has no room to move,
  // and from 31 the item is kept. The LUT size is only ever raised to 25 in these cases: 17 and 9
  // become 25, 33 stays.
  v23.LibRawColor = 2;
  v23.LUTSize = 33;
  UpgradeSettings(23, v23);
  EXPECT_EQ(v23.LibRawColor, 3);
  EXPECT_EQ(v23.LUTSize, 33);
  EXPECT_EQ(v23.DefaultGridSize, 8);

  TChromletPreferences v31;
  v31.LibRawColor = 0;
  v31.LUTSize = 9;
  UpgradeSettings(31, v31);
  EXPECT_EQ(v31.LibRawColor, 0);
  EXPECT_EQ(v31.LUTSize, 25);

  EXPECT_EQ(BackgroundColorOfItem(3), 0x808080u);
  EXPECT_EQ(BackgroundColorOfItem(9), 0u);
  // Text turns from white to black somewhere between grey 0x66 and grey 0x80, so these two values
  // bracket the switch.
  EXPECT_EQ(TextColorOnBackground(0x808080), 0u);
  EXPECT_EQ(TextColorOnBackground(0x666666), 0xFFFFFFu);
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

TEST(RawLoad, LogMaximumColorIgnoresAHotPixel) {
  TImage64 image;
  image.Init();
  image.Alloc(8, 8);
  // A flat picture makes the expected maximum exact: the high bytes of 40000, 30000 and 20000 are
  // 156, 117 and 78. A plain maximum would return 255 in each channel because of the single pixel
  // at index 27, which is column 3 of row 3.
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = {40000, 30000, 20000, 65535};
  image.Data[27] = {65535, 65535, 65535, 65535};  // one hot pixel
  // Raw maxima of zero leave the decision to the picture alone.
  const TRGBAPixel64 none{0, 0, 0, 0};
  const TColor color = LogMaximumColorOf(none, image);
  // TColor holds red in its lowest byte, then green, then blue.
  EXPECT_EQ(color & 0xFF, 40000u >> 8);
  EXPECT_EQ((color >> 8) & 0xFF, 30000u >> 8);
  EXPECT_EQ((color >> 16) & 0xFF, 20000u >> 8);
  // The raw maxima win where they are brighter.
  const TRGBAPixel64 full{65535, 65535, 65535, 65535};
  // The raw maximum goes through LogMaximumByte, whereas the picture's own values above are just
  // cut to their high byte.
  EXPECT_EQ(LogMaximumColorOf(full, image) & 0xFF, static_cast<TColor>(LogMaximumByte(65535)));
  // The pixels are released by hand. The checks above are EXPECT, not ASSERT, so a failed one
  // still reaches this line.
  image.Dispose();
}

}  // namespace
}  // namespace chromlet
