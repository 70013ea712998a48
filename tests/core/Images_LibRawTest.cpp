/*
 * Runs the raw loader on small generated DNG files and compares pixels, multipliers, matrices,
 * messages and leftover files with references. A typical test makes a temporary folder, points the
 * temp environment at it, creates a DNG there, loads it into a RawResult and finally counts the
 * files, so a forgotten swap file shows up as one too many. References come from dcraw_emu, from a
 * second load of the same file, or from numbers worked out by hand. LoadImage64FromRawFileLimited
 * also takes a pixel limit, which lets a tiny image go through the route for large ones. Tests
 * that need outside tools skip themselves when these are missing.
 */
#include "core/Images_LibRaw.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <libraw/libraw.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Images_LibRaw_internal.h"
#include "core/UnicodeText.h"
#include "tests/core/ImagesTestTools.h"
#include "tests/core/Pixel64Compare.h"
#include "tests/core/RawFixture.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/TranslationCatalogue.h"

namespace chromlet {
namespace {

using namespace libraw_internal;
namespace fs = std::filesystem;

// Counts regular files directly in the folder, without descending into subfolders. The DNG files
// of a test count too, so the expected number is the number of inputs left there.
int FilesIn(const std::string& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// Holds the outputs of one load. The constructor initialises the image before the loader sees it,
// and the destructor releases the pixels even when an ASSERT ends the test early.
struct RawResult {
  bool ok = false;
  TImage64 image;
  TColorMatrix matrix;
  float mulR = 0, mulG = 0, mulB = 0;
  TRGBAPixel64 clip{0, 0, 0, 0};
  RawResult() { image.Init(); }
  ~RawResult() { image.Dispose(); }
};

// Shortens the long call for the tests. The nullptr stands where a FreeImage bitmap could receive
// EXIF tags, so no tags are written here.
void Load(RawResult& r, const std::string& file, int outputColor, int demosaic, int highlights,
          bool unit = false) {
  r.ok = LoadImage64FromRawFile(r.image, UTF8ToWide(file), outputColor, nullptr, r.matrix,
                                r.mulR, r.mulG, r.mulB, 0, demosaic, highlights, r.clip, unit);
}

TEST(LibRaw, RawFileNames) {
  struct Case { const char16_t* name; bool raw; };
  // Only the extension of the last path component counts, in either case and as a whole: the dot
  // in "dir.dng/file" belongs to the folder, and "dngx" is not "dng".
  const Case cases[] = {
      {u"a/IMG_1.CR2", true}, {u"b.cr3", true},   {u"c.DNG", true},  {u"d.x3f", true},
      {u"e.3fr", true},       {u"f.tif", false},  {u"g.jpg", false}, {u"noextension", false},
      {u"dir.dng/file", false}, {u"h.dngx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRawFile(c.name), c.raw) << WideToUTF8(c.name);
  // Starts at 1 because n semicolons separate n + 1 masks.
  int masks = 1;
  for (const char* p = kRawMasks; *p; ++p) masks += *p == ';';
  EXPECT_EQ(masks, 23);
}

TEST(LibRaw, CapabilitiesByTheBuildsOwnFlags) {
  EXPECT_EQ(CapabilitiesText(0), "Default");
  EXPECT_EQ(CapabilitiesText(LIBRAW_CAPS_RAWSPEED), "RawSpeed");
  EXPECT_EQ(CapabilitiesText(LIBRAW_CAPS_RAWSPEED | LIBRAW_CAPS_DNGSDK), "RawSpeed, DNG SDK");
  std::string text;
  LibRawCapabilitiesText(text);
  // The public text must match the flags of the LibRaw library that is really linked, whatever
  // they are.
  EXPECT_EQ(text, CapabilitiesText(libraw_capabilities()));
  EXPECT_FALSE(text.empty());
}

TEST(LibRaw, WhiteBalanceClipAndOutputSpace) {
  // The argument is the highlight mode: 0 clips at full scale, while mode 2 puts the level at
  // 42000.
  EXPECT_EQ(ClipLevelFor(0), 65535);
  EXPECT_EQ(ClipLevelFor(2), 42000);

  struct Case { const char* name; std::array<float, 4> cam, pre; float r, g, b; };
  // Each as-shot multiplier is divided by its daylight multiplier: blue in the first row is 1.5 /
  // 1.25 = 1.2. A second green is averaged in, (1 + 1.1) / 2 = 1.05. A zero in the camera values
  // makes the whole set neutral, and without daylight values the camera values are returned
  // undivided.
  const Case cases[] = {
      {"no second green", {2.0f, 1.0f, 1.5f, 0}, {2.0f, 1.0f, 1.25f, 0}, 1, 1, 1.2f},
      {"two greens", {2.0f, 1.0f, 1.5f, 1.1f}, {2.0f, 1.0f, 1.25f, 1}, 1, 1.05f, 1.2f},
      {"zero red", {0, 1.0f, 1.5f, 0}, {2.0f, 1.0f, 1.25f, 0}, 1, 1, 1},
      {"no daylight", {2.0f, 3.0f, 4.0f, 0}, {0, 0, 0, 0}, 2, 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TMultipliers m = AsShotMultipliers(c.cam, c.pre);
    EXPECT_FLOAT_EQ(m.R, c.r);
    EXPECT_FLOAT_EQ(m.G, c.g);
    EXPECT_FLOAT_EQ(m.B, c.b);
  }

  // Output 1 is sRGB itself, so its matrix changes nothing. The matrix is applied to the
  // reciprocals of the multipliers and the result is inverted again: red stays 1 / (1/2) = 2 and
  // blue 1 / (1/4) = 4.
  const TMultipliers same = CarryMultipliers(OutputSpaceFromSRGB(1), {2, 1, 4});
  EXPECT_FLOAT_EQ(same.R, 2);
  EXPECT_FLOAT_EQ(same.B, 4);
  // Adobe row 0: 0.715146 / 2 + 0.284856 / 1 = 0.642429.
  EXPECT_NEAR(CarryMultipliers(OutputSpaceFromSRGB(2), {2, 1, 4}).R, 1 / 0.642429, 1e-5);
  // Entries are stored row by row, so index 8 is the last one of the third row.
  EXPECT_NEAR(OutputSpaceFromSRGB(4)[8], 0.865457, 1e-12);
}

TEST(LibRaw, SwapFilesArePrivateAndGoAway) {
  testing::TempFolder folder;
  std::string first, second;
  {
    // Both files live in the same folder at the same time and need different names. They are
    // removed when this block ends, which the checks after it rely on.
    TRawSwapFile a(folder.Path()), b(folder.Path());
    first = a.Path();
    second = b.Path();
    ASSERT_NE(first, second);
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // Readable and writable by the owner only, since the file holds somebody's picture in a folder
    // that others may share.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const char bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(a.Write(bytes, 5));
    ASSERT_TRUE(b.Write(bytes, 2));
    char back[8] = {};
    // Asking for 8 bytes returns the 5 that exist, so the result is the count read and not the
    // count wanted.
    EXPECT_EQ(a.Read(back, sizeof back), 5);
    EXPECT_EQ(back[4], 5);
    EXPECT_EQ(b.FileSize(), 2);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));

  // A folder that does not exist is no error at construction; it shows later as false from Write
  // and -1 from Read.
  TRawSwapFile nowhere(folder.Path() + "/missing/folder");
  EXPECT_FALSE(nowhere.Write("x", 1));
  EXPECT_EQ(nowhere.Read(nullptr, 0), -1);
}

TEST(LibRaw, UnreadableFilesGiveFalseQuietly) {
  testing::TempFolder folder;
  testing::TempEnvironment temp(folder.Path());
  const std::string junk = folder.File("junk.dng");
  { std::ofstream(junk) << "not a raw file at all"; }
  testing::MessageCapture capture;
  RawResult r;
  Load(r, folder.File("absent.dng"), 1, 0, 0);
  EXPECT_FALSE(r.ok);
  Load(r, junk, 1, 0, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(capture.Texts().empty());
  // Only the junk file itself is left.
  EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST(LibRaw, DecodeAgreesWithDcrawEmu) {
  if (!testing::ToolExists("/usr/bin/dcraw_emu") || testing::ConvertTool().empty())
    GTEST_SKIP() << "dcraw_emu or convert missing";
  testing::TempFolder folder;
  testing::TempEnvironment temp(folder.Path());
  if (!testing::HavePython()) GTEST_SKIP() << "python3 missing";
  ASSERT_TRUE(testing::MakeDng(folder.File("mosaic.dng")));
  ASSERT_TRUE(testing::MakeDng(folder.File("mono.dng"), "--mono"));

  struct Case { const char* file; int output, demosaic, highlights; bool unit; };
  for (const Case c : {Case{"mosaic.dng", 1, 0, 0, false}, Case{"mosaic.dng", 1, 3, 0, false},
                       Case{"mosaic.dng", 4, 1, 2, false}, Case{"mosaic.dng", 0, 0, 0, false},
                       Case{"mosaic.dng", 2, 0, 0, true}, Case{"mono.dng", 1, 0, 0, false}}) {
    const std::string dng = folder.File(c.file);
    SCOPED_TRACE(std::string(c.file) + " output " + std::to_string(c.output) + " demosaic " +
                 std::to_string(c.demosaic) + " highlights " + std::to_string(c.highlights) +
                 (c.unit ? " unit multipliers" : ""));
    const std::string tiff = folder.File("reference.tiff"), ppm = folder.File("reference.ppm");
    // Builds the reference with the same options as the load: -4 asks for linear 16-bit samples,
    // and -o, -q and -H carry output space, demosaic method and highlight mode. The TIFF is then
    // turned into a PPM for ReadPpm. The two commands are joined by &&, so a failure of either
    // gives a non-zero result.
    const std::string cmd = "/usr/bin/dcraw_emu -4 -T -o " + std::to_string(c.output) + " -q " +
                            std::to_string(c.demosaic) + " -H " + std::to_string(c.highlights) +
                            (c.unit ? " -r 1 1 1 1" : "") + " -Z '" + tiff + "' '" + dng + "' >/dev/null 2>&1 && " +
                            testing::ConvertTool() + " '" + tiff + "' -strip -depth 16 '" + ppm + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    testing::TPpm reference;
    ASSERT_TRUE(testing::ReadPpm(ppm, reference));
    // The references have to go before the file count at the end of the loop, which expects just
    // the two DNG files.
    fs::remove(tiff);
    fs::remove(ppm);

    RawResult r;
    Load(r, dng, c.output, c.demosaic, c.highlights, c.unit);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.image.Width, reference.Width);
    ASSERT_EQ(r.image.Height, reference.Height);
    int worst = 0;
    for (int32_t i = 0; i < r.image.Size; ++i) {
      const TRGBAPixel64 p = r.image.Data[i];
      ASSERT_EQ(p.A, 65535);
      // The reference has three samples per pixel and no alpha, hence the step of 3. The size_t
      // cast keeps the product out of 32-bit arithmetic.
      const uint16_t* q = &reference.Samples[std::size_t(i) * 3];
      worst = std::max({worst, std::abs(p.R - q[0]), std::abs(p.G - q[1]), std::abs(p.B - q[2])});
    }
    // Two steps out of 65535 are allowed for differences in rounding between the two routes.
    EXPECT_LE(worst, 2);
    EXPECT_EQ(r.clip.R, c.highlights ? 42000 : 65535);
    EXPECT_EQ(r.clip.B, r.clip.R);
    if (c.output == 0 && dng.find("mosaic") != std::string::npos) {
      // The camera matrix unchanged, the multipliers as shot: AsShotNeutral 0.5, 1, 0.7 over
      // the daylight multipliers LibRaw derived from ColorMatrix1.
      EXPECT_GT(r.mulR, 0);
      // Comparing red with blue cancels a scale common to both multipliers. Red is 2 / 2.214874 =
      // 0.9030 and blue 1.428571 / 1.323146 = 1.0797, so the ratio is about 0.8363.
      EXPECT_NEAR(r.mulR / r.mulB, (1 / 0.5 / 2.214874) / (1 / 0.7 / 1.323146), 1e-3);
    }
    EXPECT_EQ(FilesIn(folder.Path()), 2) << "the swap file is gone";
  }
}

TEST(LibRaw, LargeImagesComeFromTheProcessedBuffer) {
  testing::TempFolder folder;
  testing::TempEnvironment temp(folder.Path());
  if (!testing::HavePython()) GTEST_SKIP() << "python3 missing";
  // A UTF-8 name: LibRaw opens it by its bytes.
  const std::string dng = folder.File("m\xc3\xb6saic \xe5\x86\x99.dng");
  ASSERT_TRUE(testing::MakeDng(dng));
  RawResult memory, large;
  // Has to use the same output space, demosaic and highlight values as the limited call below, or
  // the pixels could not match.
  Load(memory, dng, 2, 1, 0);
  TColorMatrix matrix;
  // The limit is 6143 pixels, one less than the 96 * 64 = 6144 of the image, so this is the
  // smallest excess that selects the large route.
  large.ok = LoadImage64FromRawFileLimited(large.image, UTF8ToWide(dng), 2, nullptr, matrix,
                                           large.mulR, large.mulG, large.mulB, 0, 1, 0,
                                           large.clip, false, 96 * 64 - 1);
  ASSERT_TRUE(memory.ok);
  ASSERT_TRUE(large.ok);
  ASSERT_EQ(large.image.Width, 96);
  ASSERT_EQ(large.image.Height, 64);
  // Both routes must agree exactly; no rounding tolerance is granted here.
  for (int32_t i = 0; i < large.image.Size; ++i) ASSERT_EQ(large.image.Data[i], memory.image.Data[i]) << i;
  EXPECT_EQ(large.mulG, memory.mulG);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix.M[i], memory.matrix.M[i]);
  EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST(LibRaw, ConcurrentLoadsKeepTheirOwnSwapFiles) {
  testing::TempFolder folder;
  testing::TempEnvironment temp(folder.Path());
  if (!testing::HavePython()) GTEST_SKIP() << "python3 missing";
  const std::string colour = folder.File("colour.dng"), mono = folder.File("mono.dng");
  ASSERT_TRUE(testing::MakeDng(colour));
  // Turned to 64 x 96, this image has as many pixels as the colour one. Mixed-up swap files would
  // therefore not be noticed by size, only by width and pixel values.
  ASSERT_TRUE(testing::MakeDng(mono, "--mono --width 64 --height 96"));
  // Loads done one after the other serve as the reference for the parallel ones.
  RawResult colourAlone, monoAlone;
  Load(colourAlone, colour, 1, 0, 0);
  Load(monoAlone, mono, 1, 0, 0);
  ASSERT_TRUE(colourAlone.ok && monoAlone.ok);
  for (int round = 0; round < 3; ++round) {
    RawResult a, b;
    std::thread first([&] { Load(a, colour, 1, 0, 0); });
    std::thread second([&] { Load(b, mono, 1, 0, 0); });
    // Both threads are joined before the first ASSERT: they write to a and b by reference, and
    // leaving the scope with a running thread would end the program.
    first.join();
    second.join();
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.image.Size, colourAlone.image.Size);
    ASSERT_EQ(b.image.Width, 64);
    for (int32_t i = 0; i < a.image.Size; ++i) ASSERT_EQ(a.image.Data[i], colourAlone.image.Data[i]);
    for (int32_t i = 0; i < b.image.Size; ++i) ASSERT_EQ(b.image.Data[i], monoAlone.image.Data[i]);
  }
  EXPECT_EQ(FilesIn(folder.Path()), 2);
}

TEST(LibRaw, SwapFileThatCannotBeMadeIsReported) {
  testing::TempFolder folder;
  if (!testing::HavePython()) GTEST_SKIP() << "python3 missing";
  const std::string dng = folder.File("shot.dng");
  ASSERT_TRUE(testing::MakeDng(dng));
  // The folder is named but never created, so no swap file can be made in it.
  testing::TempEnvironment temp(folder.File("no such folder"));
  testing::MessageCapture capture;
  RawResult r;
  Load(r, dng, 1, 0, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.image.Data, nullptr);
  // The reported path still shows the X placeholders of the name pattern, since no file was
  // created to replace them.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to save RAW temp file to " +
                                                      folder.File("no such folder") +
                                                      "/chromletlibraw-XXXXXX.tmp"});
  EXPECT_EQ(r.clip.R, 65535) << "outputs written before the failure keep their values";
  EXPECT_GT(r.mulR, 0);
}

// The swap file of a large image that cannot be written: the message passes through the
// translation call, and the TEMP folder takes the place of %s in whichever text it gives.
TEST(LibRaw, SwapFileMessageIsTranslated) {
  testing::TempFolder folder;
  if (!testing::HavePython()) GTEST_SKIP() << "python3 missing";
  const std::string dng = folder.File("shot.dng");
  ASSERT_TRUE(testing::MakeDng(dng));
  const std::string english =
      "Error writing swap file to %s. Please check that the folder exists, permissions are granted and there "
      "is enough free disk space.";
  const std::string french = "Impossible d'\u00e9crire le fichier d'\u00e9change dans %s.";
  // Without msgfmt there is no French catalogue; the English round still runs and only the French
  // one is skipped.
  const bool haveCatalogue = testing::HaveMsgfmt();
  if (haveCatalogue) {
    ASSERT_TRUE(testing::CompileCatalogue(folder.File("locale"), "fr", {{english, french}}));
  }
  testing::TranslationFolderGuard guard(folder.File("locale"));
  const std::string missing = folder.File("no such folder");
  testing::TempEnvironment temp(missing);
  for (const char* language : {"EN", "FR"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "FR" && !haveCatalogue) continue;
    UseLanguage(language);
    std::string text = std::string(language) == "EN" ? english : french;
    // Does to the expected text what the loader does to the translated one: the two characters %s
    // give way to the folder name.
    text.replace(text.find("%s"), 2, missing);
    testing::MessageCapture capture;
    RawResult r;
    TColorMatrix matrix;
    // The limit of 0 pixels makes even this small image count as large.
    r.ok = LoadImage64FromRawFileLimited(r.image, UTF8ToWide(dng), 1, nullptr, matrix, r.mulR, r.mulG, r.mulB,
                                         0, 0, 0, r.clip, false, 0);
    EXPECT_FALSE(r.ok);
    // Two messages arrive, in this order. Only the first is translated; the second stays English
    // in both rounds.
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{text, "LoadImage64FromRawFile error reading swap file"}));
  }
}

TEST(LibRaw, MonochromeArrivesAsGrey) {
  testing::TempFolder folder;
  testing::TempEnvironment temp(folder.Path());
  const std::string dng = folder.File("mono.dng");
  if (!testing::HavePython()) GTEST_SKIP() << "python3 missing";
  ASSERT_TRUE(testing::MakeDng(dng, "--mono"));
  RawResult r;
  Load(r, dng, 1, 0, 0);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.image.Size, 96 * 64);
  int distinct = 0;
  for (int32_t i = 0; i < r.image.Size; ++i) {
    const TRGBAPixel64 p = r.image.Data[i];
    ASSERT_EQ(p.R, p.G);
    ASSERT_EQ(p.G, p.B);
    ASSERT_EQ(p.A, 65535);
    // Counts changes between neighbouring pixels, because a flat image would pass the grey checks
    // too. The test i > 0 comes first so that Data[-1] is never read.
    distinct += i > 0 && p.R != r.image.Data[i - 1].R;
  }
  EXPECT_GT(distinct, 10);
  EXPECT_EQ(FilesIn(folder.Path()), 1);

  RawResult large;  // through LibRaw's processed buffer: the one colour is in R only there
  TColorMatrix matrix;
  large.ok = LoadImage64FromRawFileLimited(large.image, UTF8ToWide(dng), 1, nullptr, matrix,
                                           large.mulR, large.mulG, large.mulB, 0, 0, 0,
                                           large.clip, false, 0);
  ASSERT_TRUE(large.ok);
  // The large route must spread that single channel over G and B as well, or it would differ from
  // the grey image above.
  for (int32_t i = 0; i < r.image.Size; ++i) ASSERT_EQ(large.image.Data[i], r.image.Data[i]) << i;
}

}  // namespace
}  // namespace chromlet
