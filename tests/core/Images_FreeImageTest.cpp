// Image files read and written through FreeImage, checked against ImageMagick, exiftool and
// Little CMS's tificc working on the same files.
#include "core/Images_FreeImage.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colour/ImagesCMS.h"
#include "core/UnicodeText.h"
#include "tests/core/ImagesTestTools.h"
#include "tests/core/Pixel64Compare.h"
#include "tests/core/RawFixture.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::ConvertTool;
using testing::TPpm;

// Reads the raw bytes without newline translation. A file that cannot be opened gives an empty
// vector, which MakeFloatFile relies on to notice a missing result.
std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True only when the shell reports exit status 0. The error stream is redirected at the end of the
// command, so a caller may still send normal output to a file of its own.
bool RunTool(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// A 5 × 4 test picture: distinct values in every channel, 8 or 16 bits.
TPpm Picture(int maxVal) {
  // The largest 8-bit value is 4 × 50 + 7 = 207, which becomes 207 × 257 + 100 = 53299, so neither
  // depth overflows. As an example, pixel (1,0) is 57, 3, 36, and its red at 16 bits is 57 × 257 +
  // 100 = 14749.
  TPpm p;
  p.Width = 5;
  p.Height = 4;
  p.MaxVal = maxVal;
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x)
      // 16-bit values off the 8-bit grid (not multiples of 257), so tools report 16 bits.
      for (const int v : {x * 50 + 7, y * 60 + 3, (x + y) * 25 + 11})
        p.Samples.push_back(uint16_t(maxVal > 255 ? v * 257 + 100 : v));
  return p;
}

// Writes the picture through convert into the named file (format by extension).
bool MakeFile(const testing::TempFolder& folder, const TPpm& p, const std::string& name,
              const std::string& ops = "") {
  const std::string ppm = folder.File(name + ".ppm");
  // The options stand between input and output, so they act on the picture already read. The
  // quotes keep the shell from splitting the paths.
  return testing::WritePpm(ppm, p) &&
         RunTool(ConvertTool() + " '" + ppm + "' " + ops + " '" + folder.File(name) + "'");
}

// ImageMagick writes float TIFFs whole but fails on the predictor tag it cannot set for
// them, so only the file's presence counts.
bool MakeFloatFile(const testing::TempFolder& folder, const TPpm& p, const std::string& name,
                   const std::string& ops) {
  const std::string ppm = folder.File(name + ".ppm");
  if (!testing::WritePpm(ppm, p)) return false;
  RunTool(ConvertTool() + " '" + ppm + "' -define quantum:format=floating-point -depth 32 " +
          "-compress none " + ops + " '" + folder.File(name) + "'");
  // The exit status says nothing here, so a file of more than 100 bytes is taken as written; a
  // missing one reads as 0 bytes.
  return ReadBytes(folder.File(name)).size() > 100;
}

// What ImageMagick reads from a file, as RGB samples of the given depth.
bool ReadBack(const testing::TempFolder& folder, const std::string& name, int depth, TPpm& out) {
  const std::string ppm = folder.File(name + ".back.ppm");
  // The depth asked for decides the PPM's largest value, 255 or 65535, and with it whether ReadPpm
  // takes one or two bytes per sample. The profile is stripped on the way.
  return RunTool(ConvertTool() + " '" + folder.File(name) + "' -strip -depth " +
             std::to_string(depth) + " '" + ppm + "'") &&
         testing::ReadPpm(ppm, out);
}

using Image64 = testing::TImageOwner<TImage64>;
using Image32 = testing::TImageOwner<TImage32>;

// The first count pixels of the picture's samples, with the given alpha.
void SetPixelsFromSamples(TImage64& image, const TPpm& p, int32_t count, uint16_t alpha) {
  // The image must already be allocated with at least count pixels, and the picture must have as
  // many.
  for (int32_t i = 0; i < count; ++i)
    image.Data[i] = {p.Samples[i * 3], p.Samples[i * 3 + 1], p.Samples[i * 3 + 2], alpha};
}

// Takes over the profile handle: it is closed once its bytes are saved, so a caller can pass a
// freshly created profile and must not use the handle again.
TICCProfileBlob BlobOf(cmsHPROFILE profile) {
  TICCProfileBlob blob;
  SaveProfileToBlob(profile, blob);
  cmsCloseProfile(profile);
  return blob;
}

// sRGB primaries and white with a straight line for a tone curve: a profile unlike sRGB.
cmsHPROFILE LinearRGBProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  // One curve serves all three channels. The profile keeps its own copy, so the curve is freed
  // once, after the profile is made.
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  return p;
}

// Installs a working-profile conversion for one test and puts the previous one back.
class TConversionInstalled {
 public:
  // saved_ is initialised before this body runs, so it holds the procedure that was there before
  // and not the new one.
  explicit TConversionInstalled(TImage64ConvertToProfileProc proc) { Image64ConvertToProfileProc = proc; }
  ~TConversionInstalled() { Image64ConvertToProfileProc = saved_; }
  TConversionInstalled(const TConversionInstalled&) = delete;
  TConversionInstalled& operator=(const TConversionInstalled&) = delete;

 private:
  TImage64ConvertToProfileProc saved_ = Image64ConvertToProfileProc;
};

// Gives each test its own folder and an empty message list. A skip in SetUp keeps the test body
// from running, so the tests may assume that convert is there.
class FreeImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ConvertTool().empty()) GTEST_SKIP() << "ImageMagick's convert missing";
  }
  testing::TempFolder folder;
  testing::MessageCapture capture;
};

TEST(FreeImageFileTypes, SupportedExtensions) {
  // Letter case does not matter, and only a dot in the file name itself counts, not one in a
  // folder's name.
  for (const char16_t* yes : {u"a.JpG", u"b.tiff", u"c.png", u"d.PSD", u"e.exr", u"f.tga",
                              u"g.ico", u"h.gif", u"i.jpeg", u"dir.x/j.TIF"})
    EXPECT_TRUE(IsImageFileSupported(yes)) << WideToUTF8(yes);
  // A bare "png" has no extension, and in "dir.png/file" the dot belongs to the folder. The
  // accepted list is narrower than what FreeImage can read, BMP for example.
  for (const char16_t* no : {u"a.bmp", u"b.webp", u"noextension", u"png", u"dir.png/file", u"c.cr2"})
    EXPECT_FALSE(IsImageFileSupported(no)) << WideToUTF8(no);
}

TEST_F(FreeImageFiles, EightBitFilesLoadIntoBothDepths) {
  const TPpm p = Picture(255);
  // The last name is UTF-8: FreeImage's char* calls take it as bytes.
  for (const char* name : {"rgb8.png", "rgb8.tif", "gr\xc3\xbcn \xe5\x86\x99.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(MakeFile(folder, p, name));
    Image32 i32;
    ASSERT_TRUE(LoadImage32FromFile(i32.img, UTF8ToWide(folder.File(name))));
    ASSERT_EQ(i32.img.Width, 5);
    ASSERT_EQ(i32.img.Height, 4);
    Image64 i64;
    // The last two arguments are dithering, off here so that the words are exact, and a scale for
    // float files.
    ASSERT_TRUE(LoadImage64FromFile(i64.img, UTF8ToWide(folder.File(name)), false, 1));
    for (int32_t i = 0; i < 20; ++i) {
      const TBGRAPixel32 b = i32.img.Data[i];
      ASSERT_EQ(b.R, p.Samples[i * 3]) << "pixel " << i;  // row order kept: top row first
      ASSERT_EQ(b.G, p.Samples[i * 3 + 1]);
      ASSERT_EQ(b.B, p.Samples[i * 3 + 2]);
      ASSERT_EQ(b.A, 255);
      // Bytes are widened by 257, which maps 0 to 0 and 255 to 65535. A file without alpha loads
      // as opaque.
      ASSERT_EQ(i64.img.Data[i], (TRGBAPixel64{uint16_t(b.R * 257), uint16_t(b.G * 257),
                                                 uint16_t(b.B * 257), 65535}));
    }
  }
  // A load that succeeds must not report anything.
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(FreeImageFiles, JpegWithDitherStaysWithinOneStep) {
  TPpm p = Picture(255);
  p.Samples[0] = 255;  // a word at 65535 is never dithered
  // Sampling 1x1 stores colour at full resolution. Otherwise the two decoders could also differ in
  // how they enlarge the colour planes, which would add to the tolerance below.
  ASSERT_TRUE(MakeFile(folder, p, "photo.jpg", "-quality 95 -sampling-factor 1x1"));
  TPpm decoded;
  ASSERT_TRUE(ReadBack(folder, "photo.jpg", 8, decoded));
  Image32 i32;
  ASSERT_TRUE(LoadImage32FromFile(i32.img, UTF8ToWide(folder.File("photo.jpg"))));
  Image64 i64;
  ASSERT_TRUE(LoadImage64FromFile(i64.img, UTF8ToWide(folder.File("photo.jpg")), true, 1));
  int dithered = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const TBGRAPixel32 b = i32.img.Data[i];
    // Two decoders of one file; FreeImage's default (flags 0) is libjpeg's fast transform.
    EXPECT_NEAR(b.R, decoded.Samples[i * 3], 10);
    EXPECT_NEAR(b.B, decoded.Samples[i * 3 + 2], 10);
    const TRGBAPixel64 w = i64.img.Data[i];
    for (auto [word, byte] : {std::pair{w.R, b.R}, {w.G, b.G}, {w.B, b.B}}) {
      // Only byte 255 gets here, since 254 × 257 = 65278 is still below the limit. Noise of up to
      // 254 on that word gives 65532, which still fits in 16 bits.
      if (byte * 257 >= 65280) {
        EXPECT_EQ(word, byte * 257);
        continue;
      }
      EXPECT_GE(word, byte * 257);
      // The noise is less than one step of 257, so a dithered word stays below the exact word of
      // the next byte.
      EXPECT_LE(word, byte * 257 + 254);
      dithered += word != byte * 257;
    }
  }
  // Of the 60 channel values more than 10 must have moved; otherwise a load that ignores the
  // dither flag would pass the range checks above.
  EXPECT_GT(dithered, 10);

  // The same file gives the same words again, whatever noise this thread drew in between:
  // chart location and matching on a loaded photo must repeat from run to run.
  i64.img.AddNoise(255);
  Image64 again;
  ASSERT_TRUE(LoadImage64FromFile(again.img, UTF8ToWide(folder.File("photo.jpg")), true, 1));
  ASSERT_EQ(again.img.Size, i64.img.Size);
  // AddNoise has changed i64's own pixels, so the repeat is judged on two new loads. The first of
  // them follows the noise, the second follows another load.
  Image64 first;
  ASSERT_TRUE(LoadImage64FromFile(first.img, UTF8ToWide(folder.File("photo.jpg")), true, 1));
  for (int32_t i = 0; i < again.img.Size; ++i) ASSERT_EQ(again.img.Data[i], first.img.Data[i]) << "pixel " << i;
}

TEST_F(FreeImageFiles, SixteenBitAndGreyFiles) {
  const TPpm p = Picture(65535);
  ASSERT_TRUE(MakeFile(folder, p, "rgb16.png", "-depth 16"));
  ASSERT_TRUE(MakeFile(folder, p, "rgba16.tif", "-depth 16 -alpha set -channel A -evaluate set 25% +channel"));
  ASSERT_TRUE(MakeFile(folder, p, "grey16.png", "-colorspace Gray -depth 16"));
  ASSERT_TRUE(MakeFile(folder, p, "grey8.png", "-colorspace Gray -depth 8"));
  // The grey values are taken from ImageMagick's reading of the files, so the test need not repeat
  // its formula for turning colour into grey.
  TPpm grey16, grey8;
  ASSERT_TRUE(ReadBack(folder, "grey16.png", 16, grey16));
  ASSERT_TRUE(ReadBack(folder, "grey8.png", 8, grey8));

  Image32 g16as8;
  ASSERT_TRUE(LoadImage32FromFile(g16as8.img, UTF8ToWide(folder.File("grey16.png"))));
  // A 16-bit grey is brought to 8 bits by dropping its low byte, without rounding.
  EXPECT_EQ(g16as8.img.Data[7].G, grey16.Samples[7 * 3] >> 8);
  EXPECT_EQ(g16as8.img.Data[7].R, g16as8.img.Data[7].B);
  Image64 rgb, rgba, g16, g8;
  // Dithering is asked for, yet the words below must match exactly: it applies to 8-bit sources
  // and leaves 16-bit files alone.
  ASSERT_TRUE(LoadImage64FromFile(rgb.img, UTF8ToWide(folder.File("rgb16.png")), true, 1));
  ASSERT_TRUE(LoadImage64FromFile(rgba.img, UTF8ToWide(folder.File("rgba16.tif")), true, 1));
  ASSERT_TRUE(LoadImage64FromFile(g16.img, UTF8ToWide(folder.File("grey16.png")), true, 1));
  ASSERT_TRUE(LoadImage64FromFile(g8.img, UTF8ToWide(folder.File("grey8.png")), false, 1));
  for (int32_t i = 0; i < 20; ++i) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    ASSERT_EQ(rgb.img.Data[i], (TRGBAPixel64{p.Samples[i * 3], p.Samples[i * 3 + 1],
                                               p.Samples[i * 3 + 2], 65535}));
    ASSERT_EQ(rgba.img.Data[i].G, p.Samples[i * 3 + 1]);
    // A quarter of 65535 is 16383.75, and the tools may round it either way.
    ASSERT_NEAR(rgba.img.Data[i].A, 16384, 1);
    const uint16_t g = grey16.Samples[i * 3];
    ASSERT_EQ(g16.img.Data[i], (TRGBAPixel64{g, g, g, 65535}));
    // The grey byte is widened by 257 like a colour byte and repeated in all three channels.
    const uint16_t b = uint16_t(grey8.Samples[i * 3] * 257);
    ASSERT_EQ(g8.img.Data[i], (TRGBAPixel64{b, b, b, 65535}));
  }
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(FreeImageFiles, FloatFiles) {
  const TPpm p = Picture(65535);
  ASSERT_TRUE(MakeFloatFile(folder, p, "rgbf.tif", ""));
  ASSERT_TRUE(MakeFloatFile(folder, p, "rgbaf.tif", "-alpha set"));
  Image64 rgbf, rgbaf, plain;
  ASSERT_TRUE(LoadImage64FromFile(rgbf.img, UTF8ToWide(folder.File("rgbf.tif")), false, 2));
  ASSERT_TRUE(LoadImage64FromFile(rgbaf.img, UTF8ToWide(folder.File("rgbaf.tif")), false, 2));
  // The same RGBA file at scale 1 shows that the doubling comes from the argument and not from the
  // file.
  ASSERT_TRUE(LoadImage64FromFile(plain.img, UTF8ToWide(folder.File("rgbaf.tif")), false, 1));
  for (int32_t i = 0; i < 20; ++i) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    const uint16_t r = p.Samples[i * 3];
    EXPECT_NEAR(rgbf.img.Data[i].R, r, 1);  // 96-bit files ignore the scale
    EXPECT_EQ(rgbf.img.Data[i].A, 65535);
    EXPECT_NEAR(plain.img.Data[i].R, r, 1);
    // A red of 14749 becomes 29498, while 53299 would become 106598 and stops at 65535. Alpha is
    // not scaled.
    EXPECT_NEAR(rgbaf.img.Data[i].R, std::min(2 * r, 65535), 2);  // doubled, limited
    EXPECT_EQ(rgbaf.img.Data[i].A, 65535);
  }
}

TEST_F(FreeImageFiles, RefusedFilesAreReported) {
  TPpm thin;
  thin.Width = 1;
  thin.Height = 100;
  thin.Samples.assign(300, 128);
  ASSERT_TRUE(MakeFile(folder, thin, "thin.png"));
  Image64 i64;
  Image32 i32;
  // The one-pixel-wide file is a valid PNG, yet it is refused with the same message as a file that
  // does not exist.
  EXPECT_FALSE(LoadImage64FromFile(i64.img, UTF8ToWide(folder.File("thin.png")), false, 1));
  EXPECT_FALSE(LoadImage32FromFile(i32.img, UTF8ToWide(folder.File("missing.png"))));
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{"Failed to load image: " + folder.File("thin.png"),
                                      "Failed to load image: " + folder.File("missing.png")}));
  // Cleared so that the comparison below sees the depth message alone.
  capture.Clear();
  // A 32-bit float grey file is a depth the program does not take.
  ASSERT_TRUE(MakeFloatFile(folder, Picture(65535), "greyf.tif", "-colorspace Gray"));
  EXPECT_FALSE(LoadImage64FromFile(i64.img, UTF8ToWide(folder.File("greyf.tif")), false, 1));
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"Convert FreeBitmaptoImage64: Unsupported Image Bit Depth - 32 ColorType: 1"});
}

TEST_F(FreeImageFiles, StreamsBelow200BytesAreIgnored) {
  ASSERT_TRUE(MakeFile(folder, Picture(255), "small.png", "-strip"));
  std::vector<char> png = ReadBytes(folder.File("small.png"));
  // The padding must only ever add bytes. A longer PNG would be cut by the resize and fail for
  // another reason than the size limit.
  ASSERT_LT(png.size(), 199u);
  // One size on each side of the limit: 199 is refused, 200 is read.
  for (const std::size_t size : {std::size_t(199), std::size_t(200)}) {
    std::vector<char> padded = png;
    padded.resize(size, 0);  // PNG readers stop at IEND
    std::istringstream stream(std::string(padded.begin(), padded.end()));
    Image32 i32;
    EXPECT_EQ(LoadImage32FromStream(i32.img, stream, true), size == 200) << size;
    // The first load has consumed its stream, so the second gets a new one over the same bytes.
    std::istringstream again(std::string(padded.begin(), padded.end()));
    Image64 i64;
    EXPECT_EQ(LoadImage64FromStream(again, i64.img, u"pasted", false, 1), size == 200) << size;
  }
  // The 199-byte 64-bit load is the only one that says something.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to load image: pasted"});
  // Long enough to pass the size limit, but in no image format. The 32-bit load fails without a
  // message, so the count stays at 1.
  std::istringstream junk(std::string(300, 'x'));
  Image32 i32;
  EXPECT_FALSE(LoadImage32FromStream(i32.img, junk, false));
  EXPECT_EQ(capture.Texts().size(), 1u);
}

TEST_F(FreeImageFiles, SixteenBitSaveWithProfileAsOtherToolsSeeIt) {
  if (!testing::ToolExists("/usr/bin/exiftool") || !testing::ToolExists("/usr/bin/identify"))
    GTEST_SKIP() << "exiftool or identify missing";
  const TPpm p = Picture(65535);
  Image64 img;
  ASSERT_TRUE(img.img.Alloc(5, 4));
  // Alpha 0 on purpose: a save that multiplied the colours by alpha would turn the whole picture
  // black.
  SetPixelsFromSamples(img.img, p, 20, 0);
  const TICCProfileBlob profile = BlobOf(LinearRGBProfile());
  ASSERT_TRUE(profile.Data);
  for (const char* name : {"saved16.png", "saved16.tif"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SaveImage64ToFile(img.img, UTF8ToWide(folder.File(name)), profile));
    const std::string info =
        testing::RunAndRead("/usr/bin/identify -verbose '" + folder.File(name) + "'",
                            folder.File("info.txt"));
    EXPECT_NE(info.find("Depth: 16-bit"), std::string::npos) << info;
    EXPECT_EQ(info.find("Alpha"), std::string::npos) << "no alpha is saved";
    const std::string icc = folder.File("extracted.icc");
    // Exiftool writes the raw profile to its normal output, which goes to a file because the bytes
    // are binary.
    ASSERT_TRUE(RunTool("/usr/bin/exiftool -b -ICC_Profile '" + folder.File(name) + "' > '" + icc + "'"));
    const std::vector<char> bytes = ReadBytes(icc);
    // The sizes must agree first, because std::equal reads as many bytes from the profile as the
    // extracted file has.
    ASSERT_EQ(bytes.size(), profile.Size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(),
                           reinterpret_cast<const char*>(profile.Data.get())));
    TPpm back;
    ASSERT_TRUE(ReadBack(folder, name, 16, back));
    EXPECT_EQ(back.Samples, p.Samples) << "alpha 0 leaves R, G, B as they were";
  }
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(FreeImageFiles, SavesThatTheFileTypeRefusesAreReported) {
  Image64 img;
  ASSERT_TRUE(img.img.Alloc(3, 3));
  img.img.Fill({1000, 2000, 3000, 65535});
  // The empty braces pass no profile. JPEG holds 8 bits per channel, and the refusal must come
  // before a file is created.
  EXPECT_FALSE(SaveImage64ToFile(img.img, UTF8ToWide(folder.File("no16.jpg")), {}));
  EXPECT_FALSE(std::ifstream(folder.File("no16.jpg")).good()) << "nothing written";
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in SaveImage64ToFile: " +
                                                      folder.File("no16.jpg") +
                                                      "\nThe file type cannot hold 48 bits per pixel"});
  capture.Clear();
  Image32 i32;
  ASSERT_TRUE(i32.img.Alloc(3, 3));
  // A GIF has a palette of at most 256 colours, so it cannot take 32-bit pixels. The next name has
  // no known type and fails with a different reason. The pixels are left unset, since neither save
  // is meant to succeed.
  EXPECT_FALSE(SaveImage32ToFile(i32.img, UTF8ToWide(folder.File("alpha.gif")), {}));
  EXPECT_FALSE(SaveImage32ToFile(i32.img, UTF8ToWide(folder.File("unknown.xyz")), {}));
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[0], "Error in SaveImage32ToFile: " + folder.File("alpha.gif") +
                                    "\nThe file type cannot hold 32 bits per pixel");
  EXPECT_EQ(capture.Texts()[1], "Error in SaveImage32ToFile: " + folder.File("unknown.xyz") +
                                    "\nNo image file type for writing this file name");
}

TEST_F(FreeImageFiles, EightBitSaves) {
  Image32 i32;
  ASSERT_TRUE(i32.img.Alloc(4, 2));
  // The pixels differ in blue and alpha, up to 210 and 140, so the PNG read back below also proves
  // that a partial alpha survives.
  for (int32_t i = 0; i < 8; ++i) i32.img.Data[i] = {uint8_t(i * 30), 100, 200, uint8_t(i * 20)};
  ASSERT_TRUE(SaveImage32ToFile(i32.img, UTF8ToWide(folder.File("a.jpeg")), {}));
  ASSERT_TRUE(SaveImage32ToFile(i32.img, UTF8ToWide(folder.File("a.png")), {}));
  auto channels = [&](const std::string& name) {
    return testing::RunAndRead("/usr/bin/identify -format '%[channels] %z' '" + folder.File(name) + "'",
                               folder.File("channels.txt"));
  };
  // JPEG has no alpha, so the same image is saved there as plain RGB, while the PNG keeps four
  // channels.
  EXPECT_EQ(channels("a.jpeg"), "srgb 8");
  EXPECT_EQ(channels("a.png"), "srgba 8");
  Image32 back;
  ASSERT_TRUE(LoadImage32FromFile(back.img, UTF8ToWide(folder.File("a.png"))));
  // PNG is lossless, so the packed pixels must be equal, alpha included.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(PixelToPacked(back.img.Data[i]), PixelToPacked(i32.img.Data[i]));

  Image64 i64;
  ASSERT_TRUE(i64.img.Alloc(3, 2));
  i64.img.Fill({0x1234, 0xFFFF, 0x00FF, 0});
  ASSERT_TRUE(SaveImage64ToFile8bit(i64.img, UTF8ToWide(folder.File("b.png")), {}));
  // The 8-bit save of a 64-bit image leaves alpha out, even though it is 0 in each pixel here.
  EXPECT_EQ(channels("b.png"), "srgb 8");
  TPpm b;
  ASSERT_TRUE(ReadBack(folder, "b.png", 8, b));
  EXPECT_EQ(b.Samples[0], 0x12);
  EXPECT_EQ(b.Samples[1], 0xFF);
  // The high byte is taken as it is: 0x00FF gives 0, where rounding to the nearest value would
  // give 1.
  EXPECT_EQ(b.Samples[2], 0x00);

  TImage128 f;
  f.Init();
  f.Alloc(2, 2);
  for (int32_t i = 0; i < 4; ++i) f.Data[i] = {0.25f, 0.5f, 1.5f, 1.0f};  // B, G, R, A
  ASSERT_TRUE(SaveImage128ToFile(f, UTF8ToWide(folder.File("f.tif")), {}));
  f.Dispose();
  TPpm fb;
  ASSERT_TRUE(ReadBack(folder, "f.tif", 16, fb));
  // Red 1.5 is limited to full scale. Green is 0.5 × 65535 = 32767.5, rounded up to 32768, and
  // blue is 16383.75, rounded to 16384.
  EXPECT_EQ(fb.Samples[0], 65535);
  EXPECT_EQ(fb.Samples[1], 32768);
  EXPECT_EQ(fb.Samples[2], 16384);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(FreeImageFiles, BitmapForFurtherProcessing) {
  Image64 empty;
  // Without pixels there is no bitmap: the caller gets null together with a message.
  EXPECT_EQ(CreateFreeBitmapFromImage64(empty.img), nullptr);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in CreateFreeBitmapFromImage64: Zero size"});
  Image64 img;
  ASSERT_TRUE(img.img.Alloc(2, 3));
  // Red carries the pixel's index, so each check below shows which pixel ended up where.
  for (int32_t i = 0; i < 6; ++i) img.img.Data[i] = {uint16_t(i), 1, 2, 3};
  FIBITMAP* b = CreateFreeBitmapFromImage64(img.img);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(FreeImage_GetImageType(b), FIT_RGBA16);
  // Scan line 0 is the bottom row.
  EXPECT_EQ(reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(b, 0))[1].red, 5);
  EXPECT_EQ(reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(b, 2))[0].red, 0);
  Image64 back;
  EXPECT_TRUE(FreeBitmapToImage64(b, back.img, false, 1));
  // Loading turns the rows back again, so index 4 is in its old place, with alpha 3 unchanged.
  EXPECT_EQ(back.img.Data[4], (TRGBAPixel64{4, 1, 2, 3}));
  // The bitmap belongs to the caller, and FreeImage frees it only on request.
  FreeImage_Unload(b);
}

TEST_F(FreeImageFiles, LoadingConvertsToTheWorkingProfile) {
  if (!testing::ToolExists("/usr/bin/tificc")) GTEST_SKIP() << "tificc missing";
  // Made before InstallImagesCMS, so that its destructor puts back the procedure from before this
  // test.
  const TConversionInstalled restore(nullptr);
  InstallImagesCMS();  // as the program does at start-up
  const TPpm p = Picture(65535);
  // A 16-bit TIFF carrying a linear profile; the working profile is sRGB's own.
  Image64 source;
  ASSERT_TRUE(source.img.Alloc(5, 4));
  SetPixelsFromSamples(source.img, p, 20, 65535);
  const TICCProfileBlob linear = BlobOf(LinearRGBProfile());
  const std::string file = folder.File("linear.tif");
  ASSERT_TRUE(SaveImage64ToFile(source.img, UTF8ToWide(file), linear));

  // Without a working profile the file's own comes back.
  TICCProfileBlob returned;
  Image64 asIs;
  // The profile argument works both ways: passed in empty, it receives the profile embedded in the
  // file, and the pixels stay as they are.
  ASSERT_TRUE(LoadImage64FromFileConvertToProfile(asIs.img, UTF8ToWide(file), returned, 1));
  ASSERT_EQ(returned.Size, linear.Size);
  EXPECT_EQ(std::memcmp(returned.Data.get(), linear.Data.get(), linear.Size), 0);
  EXPECT_EQ(asIs.img.Data[7], source.img.Data[7]);

  // With one, the pixels are converted as tificc converts them.
  TICCProfileBlob working = BlobOf(cmsCreate_sRGBProfile());
  const std::string workingFile = folder.File("working.icc");
  // The unnamed stream closes at the end of this statement, so the profile is complete on disk
  // before tificc opens it.
  std::ofstream(workingFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(working.Data.get()), working.Size);
  const std::string reference = folder.File("reference.tif");
  // -t1 selects the relative colorimetric intent and -w16 writes 16-bit samples, so that rounding
  // to bytes does not hide differences.
  ASSERT_TRUE(RunTool("/usr/bin/tificc -t1 -c0 -w16 -o'" + workingFile + "' '" + file + "' '" +
                  reference + "'"));
  TPpm expected;
  ASSERT_TRUE(ReadBack(folder, "reference.tif", 16, expected));
  const TICCProfileBlob before = working;
  Image64 converted;
  // This time working is filled, so it names the target of the conversion and must come back
  // unaltered.
  ASSERT_TRUE(LoadImage64FromFileConvertToProfile(converted.img, UTF8ToWide(file), working, 1));
  EXPECT_EQ(std::memcmp(working.Data.get(), before.Data.get(), before.Size), 0) << "unchanged";
  int worst = 0, changed = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const TRGBAPixel64 c = converted.img.Data[i];
    const uint16_t* e = &expected.Samples[std::size_t(i) * 3];
    worst = std::max({worst, std::abs(c.R - e[0]), std::abs(c.G - e[1]), std::abs(c.B - e[2])});
    // Counts the pixels whose green moved. With more than 15 of 20 changed, the small difference
    // to tificc cannot come from a pair of profiles that hardly differ.
    changed += c.G != source.img.Data[i].G;
  }
  EXPECT_LE(worst, 8) << "16-bit transforms, precalculated or not";
  EXPECT_GT(changed, 15);
  EXPECT_TRUE(capture.Texts().empty());
}

// Core reaches the colour management only through the installed procedure: it gets the file's
// embedded profile and the working one, and without it the pixels stay as loaded, reported.
struct TSeenConversion {
  // Convert is called through a plain function pointer and has no object to write to, so what it
  // saw is kept in static members. The count is not reset between uses.
  static inline int Calls = 0;
  static inline uint32_t SourceSize = 0, TargetSize = 0;
  static bool Convert(const TImage64& src, TImage64& dst, const TICCProfileBlob& srcProfile,
                      const TICCProfileBlob& dstProfile) {
    ++Calls;
    SourceSize = srcProfile.Size;
    TargetSize = dstProfile.Size;
    EXPECT_EQ(&src, &dst) << "in place";
    // Reports success without touching the pixels, since only the call and its arguments are of
    // interest.
    return true;
  }
};

TEST_F(FreeImageFiles, WorkingProfileConversionGoesThroughTheInstalledProcedure) {
  const TPpm p = Picture(65535);
  Image64 source;
  ASSERT_TRUE(source.img.Alloc(5, 4));
  SetPixelsFromSamples(source.img, p, 20, 65535);
  const TICCProfileBlob linear = BlobOf(LinearRGBProfile());
  const std::string file = folder.File("linear.tif");
  ASSERT_TRUE(SaveImage64ToFile(source.img, UTF8ToWide(file), linear));
  // A filled profile makes the loader ask for a conversion; with an empty one it would hand back
  // the file's own.
  TICCProfileBlob working = BlobOf(cmsCreate_sRGBProfile());

  {
    // Lives only in this block, so the previous procedure is back before the null one is installed
    // below.
    const TConversionInstalled seen(&TSeenConversion::Convert);
    Image64 loaded;
    ASSERT_TRUE(LoadImage64FromFileConvertToProfile(loaded.img, UTF8ToWide(file), working, 1));
    EXPECT_EQ(TSeenConversion::Calls, 1);
    // The sizes show the order of the arguments: the file's embedded profile is the source, and
    // the working profile the target.
    EXPECT_EQ(TSeenConversion::SourceSize, linear.Size);
    EXPECT_EQ(TSeenConversion::TargetSize, working.Size);
    EXPECT_TRUE(capture.Texts().empty());
  }

  const TConversionInstalled none(nullptr);
  Image64 loaded;
  // The load still succeeds without a procedure: the caller gets the unconverted pixels, and the
  // message is the only sign that they remain in the file's profile.
  ASSERT_TRUE(LoadImage64FromFileConvertToProfile(loaded.img, UTF8ToWide(file), working, 1));
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(loaded.img.Data[i], source.img.Data[i]) << i;
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{
                                 "LoadImage64FromFileConvertToProfile: no profile conversion installed, " +
                                 file + " stays in its own profile"}));
}

}  // namespace
}  // namespace chromlet
