// 'mft2' blocks and ICC profile export, read back by Little CMS and by Argyll, Little CMS's
// utilities and exiftool.
#include "lut/LibICCAbstract.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "core/LogGamma.h"
#include "core/DebugLog.h"
#include "core/Images.h"
#include "lut/Lib3DLUT.h"
#include "tests/lut/LutFormatsTestSupport.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::LutFolder;
using testing::MessageCapture;

// ICC files store numbers with the high byte first, so the bytes FF 00 read as 0xFF00 = 65280. The
// shift binds tighter than the OR, so no brackets are needed.
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

TEST(ICCMFTDataTest, LayoutOfABlock) {
  const std::vector<uint8_t> block = ICCMFTData::Create(2, 17);
  // 52 bytes of header, 3 input tables of 2 words (12 bytes), 17³ = 4913 nodes of 3 words (29478
  // bytes) and 3 output tables of 2 words (12 bytes) make 29554.
  ASSERT_EQ(block.size(), 64u + 6 * 2 + 6 * 4913);
  const uint8_t* p = block.data();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "mft2");
  EXPECT_EQ(ICCMFTData::Size(p, block.size()), 29554u);
  EXPECT_TRUE(ICCMFTData::IsValidSize(p, 29554));
  // One byte short of the size the header implies is refused, and so is a length that ends inside
  // the 52-byte header.
  EXPECT_FALSE(ICCMFTData::IsValidSize(p, 29553));
  EXPECT_FALSE(ICCMFTData::IsValidSize(p, 20));
  for (int i : {4, 5, 6, 7, 11}) EXPECT_EQ(p[i], 0) << "reserved byte " << i;
  EXPECT_EQ(p[8], 3);
  EXPECT_EQ(p[9], 3);
  EXPECT_EQ(p[10], 17);
  // The 3×3 matrix is in 16.16 fixed point, where 0x10000 is 1.0. Elements 0, 4 and 8 are the
  // diagonal, so this is the identity.
  for (int k = 0; k < 9; ++k) {
    const uint32_t v = uint32_t(p[12 + 4 * k]) << 24 | uint32_t(p[13 + 4 * k]) << 16 | p[14 + 4 * k] << 8 | p[15 + 4 * k];
    EXPECT_EQ(v, k % 4 == 0 ? 0x10000u : 0u) << k;
  }
  // The entry counts of the input and output tables stand at bytes 48 and 50; every later offset
  // depends on them.
  EXPECT_EQ(BE16(p + 48), 2);
  EXPECT_EQ(BE16(p + 50), 2);
  // A two-entry table takes 4 bytes per channel, and 0 followed by 65535 is a straight line that
  // passes values through unchanged.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(BE16(p + 52 + 4 * c), 0);
    EXPECT_EQ(BE16(p + 54 + 4 * c), 65535);
  }
  // Entry (c1, c2, c3) = (1, 2, 3): the third channel fastest; 65535 div 16 = 4095.
  const uint8_t* e = p + 64 + 6 * ((1 * 17 + 2) * 17 + 3);
  // The index is multiplied before the division: 2 * 65535 / 16 is 8191 and 3 * 65535 / 16 is
  // 12287, where multiples of the truncated 4095 would give 8190 and 12285.
  EXPECT_EQ(BE16(e), 4095);
  EXPECT_EQ(BE16(e + 2), 8191);
  EXPECT_EQ(BE16(e + 4), 12287);
  const uint8_t* out = p + 64 + 6 * 4913;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(BE16(out + 4 * c), 0);
    EXPECT_EQ(BE16(out + 4 * c + 2), 65535);
  }
  // SwapCLUT works in place, so it runs on a copy and the original stays available for comparison.
  // The word 4095 is 0x0FFF; after the swap its low byte FF stands first.
  std::vector<uint8_t> copy = block;
  ICCMFTData::SwapCLUT(copy.data());
  EXPECT_EQ(copy[64 + 6 * ((1 * 17 + 2) * 17 + 3)], p[65 + 6 * ((1 * 17 + 2) * 17 + 3)]);
  EXPECT_EQ(ICCMFTData::CLUT(copy.data()), copy.data() + 64);
  EXPECT_EQ(ICCMFTData::OutputTables(copy.data()), copy.data() + 64 + 6 * 4913);

  // With 256 entries the ramp is exact, because 65535 / 255 = 257: entry 1 is 257 and entry 255 is
  // 65535.
  const std::vector<uint8_t> shaped = ICCMFTData::Create(256, 3);
  EXPECT_EQ(BE16(shaped.data() + 52 + 2 * 255), 65535);
  EXPECT_EQ(BE16(shaped.data() + 52 + 2 * 1), 257);
}

// The grid size is held in one byte, so 256 cannot be stored, and a single grid point or table
// entry leaves no interval to interpolate over. Each refusal returns an empty block and reports
// one message, hence three. The largest size, 255, must still work, although its CLUT takes 6 *
// 255³ bytes, about 99 MB.
TEST(ICCMFTDataTest, RefusesGridsThatDoNotFitTheHeader) {
  MessageCapture capture;
  EXPECT_TRUE(ICCMFTData::Create(2, 1).empty());
  EXPECT_TRUE(ICCMFTData::Create(2, 256).empty());
  EXPECT_TRUE(ICCMFTData::Create(1, 17).empty());
  EXPECT_EQ(capture.Texts().size(), 3u);
  EXPECT_TRUE(MessageCapture::Contains("Exception in ICCMFTData.Initialize"));
  EXPECT_FALSE(ICCMFTData::Create(2, 255).empty());
}

// Fixture for SaveICC: it works in the folder that LutFolder provides and uses one sRGB profile
// both as the image profile handed to SaveICC and as the colour reference of the checks.
class SaveICCTest : public LutFolder {
 protected:
  void SetUp() override {
    LutFolder::SetUp();
    srgb_ = cmsCreate_sRGBProfile();
  }
  // Teardown mirrors SetUp: the profile is closed first, then the base class finishes with the
  // folder.
  void TearDown() override {
    cmsCloseProfile(srgb_);
    LutFolder::TearDown();
  }
  // The LUT is not const because SaveICC limits its values to 0..1 in place; a test that needs the
  // original values must copy them first. An empty base is passed on as an empty string and not
  // turned into a path, since that is how SaveICC is told there is no base profile.
  bool Save(T3DLut& lut, const std::string& name, int size, uint32_t cls, bool logC = false,
            const std::string& base = "") {
    return lut.SaveICC(WPath(name), size, srgb_, gkSRGB, cls, logC, false,
                       base.empty() ? std::u16string() : WPath(base), INTENT_RELATIVE_COLORIMETRIC);
  }
  // Returns the tag's bytes as stored, without Little CMS decoding them. An empty result means
  // either that the file could not be opened or that the tag is absent, so a test that expects
  // absence should also check that the file exists or holds another tag.
  std::vector<uint8_t> RawTag(const std::string& name, cmsTagSignature sig) {
    std::vector<uint8_t> bytes;
    cmsHPROFILE p = cmsOpenProfileFromFile(Path(name).c_str(), "r");
    if (!p) return bytes;
    // A null buffer makes Little CMS return the tag's size, 0 for a missing tag; the second call
    // then fills a buffer of exactly that size.
    const cmsUInt32Number size = cmsReadRawTag(p, sig, nullptr, 0);
    bytes.resize(size);
    if (size) cmsReadRawTag(p, sig, bytes.data(), size);
    cmsCloseProfile(p);
    return bytes;
  }
  // Lab → sRGB → LUT → Lab through Little CMS in double precision.
  void Reference(const T3DLut& lut, double lab[3]) {
    // The array lab is both input and output: the caller's colour is overwritten with the expected
    // result. The LUT also changes r, g and b in place, which is why the doubles are first
    // narrowed to separate floats.
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toRGB = cmsCreateTransform(labProfile, TYPE_Lab_DBL, srgb_, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb_, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    double rgb[3];
    cmsDoTransform(toRGB, lab, rgb, 1);
    float r = float(rgb[0]), g = float(rgb[1]), b = float(rgb[2]);
    lut.ProcessColorTetrahedralSingle(r, g, b);
    const double out[3] = {r, g, b};
    cmsDoTransform(toLab, out, lab, 1);
    cmsDeleteTransform(toRGB);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(labProfile);
  }
  // Several tests call Save more than once with this handle, so SaveICC must leave it open;
  // TearDown closes it.
  cmsHPROFILE srgb_ = nullptr;
};

// An abstract profile maps Lab to Lab, so it needs A2B0 alone and must have no B2A0. The structure
// is checked through Little CMS first and through iccdump afterwards.
TEST_F(SaveICCTest, AbstractProfileOfAnIdentityHoldsOneMft2Table) {
  T3DLut lut;
  testing::MakeIdentity(lut, 17);
  ASSERT_TRUE(Save(lut, "abstract.icc", 17, cmsSigAbstractClass));
  const std::vector<uint8_t> a2b0 = RawTag("abstract.icc", cmsSigAToB0Tag);
  ASSERT_EQ(a2b0.size(), 29554u);
  for (int i : {4, 5, 6, 7, 11}) EXPECT_EQ(a2b0[i], 0);
  EXPECT_EQ(a2b0[10], 17);
  EXPECT_TRUE(RawTag("abstract.icc", cmsSigBToA0Tag).empty());

  cmsHPROFILE p = cmsOpenProfileFromFile(Path("abstract.icc").c_str(), "r");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(cmsGetDeviceClass(p), cmsSigAbstractClass);
  EXPECT_EQ(cmsGetColorSpace(p), cmsSigLabData);
  EXPECT_EQ(cmsGetPCS(p), cmsSigLabData);
  // Pointers returned by cmsReadTag belong to the profile, so these checks must run before
  // cmsCloseProfile.
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigMediaWhitePointTag));
  ASSERT_NE(white, nullptr);
  EXPECT_NEAR(white->Z, 0.82491, 1e-4);
  const auto* chad = static_cast<const double*>(cmsReadTag(p, cmsSigChromaticAdaptationTag));
  ASSERT_NE(chad, nullptr);
  // Elements 0 and 8 are the first and last of the 3×3 matrix; the values are those of the
  // Bradford adaptation from D65 to D50.
  EXPECT_NEAR(chad[0], 1.048035, 1e-4);
  EXPECT_NEAR(chad[8], 0.752151, 1e-4);
  char text[200] = {};
  // The description starts with the file name without its extension, followed by a word for the
  // profile class; printer.icc gives "printer PrinterICC Chromlet" in the same way.
  cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
  EXPECT_STREQ(text, "abstract AbstractICC Chromlet");
  cmsCloseProfile(p);

  // GTEST_SKIP leaves the test here, so a machine without iccdump has still run the checks above.
  if (!HaveTool("iccdump")) GTEST_SKIP() << "iccdump missing";
  const std::string dump = Run("iccdump -v3 -t A2B0 '" + Path("abstract.icc") + "' 2>&1");
  EXPECT_NE(dump.find("Lut16"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find("CLUT resolution = 17"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find("Input Table entries = 2"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find("Output Table entries = 2"), std::string::npos) << dump.substr(0, 400);
  const std::string tags = Run("iccdump -v1 '" + Path("abstract.icc") + "' 2>&1");
  const size_t tagAt = tags.find("sig      'A2B0'");
  ASSERT_NE(tagAt, std::string::npos) << tags;
  // The entry runs up to the next blank line. If none follows, find returns npos and substr simply
  // stops at the end of the text.
  const std::string entry = tags.substr(tagAt, tags.find("\n\n", tagAt) - tagAt);
  EXPECT_NE(entry.find("type     'mft2'"), std::string::npos) << entry;
  EXPECT_NE(entry.find("size     29554"), std::string::npos) << entry;
  EXPECT_EQ(tags.find("sig      'B2A0'"), std::string::npos);
}

// Lab samples go through the saved table in xicclu and, separately, through Reference, which
// applies the LUT itself in RGB. Agreement shows that a second ICC implementation reads the table
// as intended.
TEST_F(SaveICCTest, ArgyllLooksLabUpThroughTheAbstractTable) {
  if (!HaveTool("xicclu")) GTEST_SKIP() << "xicclu missing";
  const double samples[][3] = {{50, 0, 0}, {70, 20, -10}, {35, -15, 25}, {85, 5, 40}, {20, 10, -20}};
  std::string input;
  for (const auto& s : samples)
    input += std::to_string(s[0]) + " " + std::to_string(s[1]) + " " + std::to_string(s[2]) + "\n";
  struct Case {
    const char* name;
    float scale;  // 0: identity
    double tolerance;
  };
  // Linear interpolation reproduces an identity exactly, so its tolerance is tight. A graded LUT
  // is curved in Lab between the 33 grid points and gets 0.75 instead of 0.05.
  for (const Case c : {Case{"identity", 0.0f, 0.05}, Case{"graded", 1.0f, 0.75}}) {
    SCOPED_TRACE(c.name);
    T3DLut lut;
    if (c.scale == 0.0f)
      testing::MakeIdentity(lut, 33);
    else
      testing::GradedLut(lut, 33, c.scale);
    // Copied before Save, because SaveICC may change the LUT it is given.
    T3DLut reference;
    reference.CopyFrom(&lut);
    ASSERT_TRUE(Save(lut, "abstract.icc", 33, cmsSigAbstractClass));
    Write("in.txt", input);
    const std::string out = Run("xicclu -ff -ir -pl '" + Path("abstract.icc") + "' < '" + Path("in.txt") + "' 2>&1");
    std::istringstream lines(out);
    std::string line;
    int seen = 0;
    // Lines without the arrow text, such as messages, are passed over. xicclu repeats the input at
    // the start of each result line, so the sample is read from there and needs no matching by
    // order. The 9 added below is the length of "-> Lut ->".
    while (std::getline(lines, line)) {
      const size_t arrow = line.find("-> Lut ->");
      if (arrow == std::string::npos) continue;
      double in[3], got[3];
      ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &in[0], &in[1], &in[2]), 3) << line;
      ASSERT_EQ(std::sscanf(line.c_str() + arrow + 9, "%lf %lf %lf", &got[0], &got[1], &got[2]), 3) << line;
      // From here on the array in holds the expected Lab, not the sample.
      Reference(reference, in);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], in[k], c.tolerance) << line;
      ++seen;
    }
    // Without this count the test would pass when the tool prints nothing but an error, since the
    // loop would compare nothing.
    EXPECT_EQ(seen, 5) << out;
  }
}

// lut16Type holds Lab in the legacy words (L* 100 = 0xFF00, a* = b* = 0 at 0x8000): an identity
// display profile reads white as L* 100 and neutrals without a tint.
TEST_F(SaveICCTest, DisplayProfileTablesHoldLegacyLabWords) {
  T3DLut lut;
  testing::MakeIdentity(lut, 17);
  ASSERT_TRUE(Save(lut, "display.icc", 17, cmsSigDisplayClass));
  const std::vector<uint8_t> a2b0 = RawTag("display.icc", cmsSigAToB0Tag);
  ASSERT_EQ(a2b0.size(), 29554u);
  // The last node has every channel at its maximum: 52 + 12 + 6 * 4912 = 29536, which leaves its
  // own 6 bytes and the 12 bytes of output tables before the end at 29554.
  const uint8_t* white = a2b0.data() + 52 + 6 * 2 + 6 * (17 * 17 * 17 - 1);
  EXPECT_EQ(BE16(white), 0xFF00);
  EXPECT_EQ(BE16(white + 2), 0x8000);
  EXPECT_EQ(BE16(white + 4), 0x8000);

  if (!HaveTool("transicc")) GTEST_SKIP() << "transicc missing";
  struct Case {
    const char* rgb;
    double l;
  };
  for (const Case c : {Case{"255 255 255", 100.0}, Case{"0 0 0", 0.0}}) {
    SCOPED_TRACE(c.rgb);
    // The q ends transicc's prompt loop.
    Write("rgb.txt", std::string(c.rgb) + "\nq\n");
    const std::string out =
        Run("transicc -i '" + Path("display.icc") + "' -o '*Lab' -t1 -n < '" + Path("rgb.txt") + "' 2>&1");
    const size_t at = out.find("\n", out.find("Copyright"));
    ASSERT_NE(at, std::string::npos) << out;
    double l = -1, a = 99, b = 99;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "%lf %lf %lf", &l, &a, &b), 3) << out;
    EXPECT_NEAR(l, c.l, 0.05) << out;
    EXPECT_NEAR(a, 0.0, 0.05) << out;
    EXPECT_NEAR(b, 0.0, 0.05) << out;
  }
}

// Argyll applies a graded display profile (device RGB through A2B0, then the sRGB profile's
// inverse) to 64³ colours as ProcessImage does.
TEST_F(SaveICCTest, ArgyllAppliesAGradedDisplayProfileAsProcessImage) {
  if (!HaveTool("cctiff") || !HaveTool("convert")) GTEST_SKIP() << "cctiff or ImageMagick missing";
  T3DLut lut;
  testing::GradedLut(lut, 33);
  T3DLut reference;
  reference.CopyFrom(&lut);
  ASSERT_TRUE(Save(lut, "display.icc", 33, cmsSigDisplayClass));
  // cctiff 2.3 crashes on Little CMS's built-in (version 4) sRGB; saved as version 2 it reads it.
  cmsHPROFILE v2 = cmsCreate_sRGBProfile();
  cmsSetProfileVersion(v2, 2.1);
  ASSERT_TRUE(cmsSaveProfileToFile(v2, Path("srgb.icc").c_str()));
  cmsCloseProfile(v2);

  // 512² = 262144 = 64³, so each colour of the 64-step cube gets exactly one pixel.
  constexpr int kSide = 512;
  TImage32 image, ours;
  image.Init();
  ours.Init();
  ASSERT_TRUE(image.Alloc(kSide, kSide));
  ASSERT_TRUE(ours.Alloc(kSide, kSide));
  std::string rgb(size_t(kSide) * kSide * 3, '\0');
  for (int i = 0; i < kSide * kSide; ++i) {
    // Red runs fastest, then green every 64 pixels and blue every 4096. Steps 0..63 are stretched
    // to 0..255 in integers: step 1 gives 4 and step 63 gives 255, so both ends of the range are
    // reached.
    const uint8_t r = uint8_t(i % 64 * 255 / 63), g = uint8_t(i / 64 % 64 * 255 / 63), b = uint8_t(i / 4096 * 255 / 63);
    image.Data[i] = TBGRAPixel32{b, g, r, 255};
    // The file for ImageMagick is in R, G, B order, while the pixel above is built as B, G, R, A.
    rgb[3 * size_t(i)] = char(r), rgb[3 * size_t(i) + 1] = char(g), rgb[3 * size_t(i) + 2] = char(b);
  }
  reference.ProcessImage(image, ours, false);
  Write("in.rgb", rgb);
  const std::string size = std::to_string(kSide) + "x" + std::to_string(kSide);
  // The steps are joined by &&, so rc is 0 only when all three succeed.
  const std::string out = Run("convert -size " + size + " -depth 8 'rgb:" + Path("in.rgb") + "' '" + Path("in.tif") +
                              "' && cctiff -ir '" + Path("display.icc") + "' -ir '" + Path("srgb.icc") + "' '" +
                              Path("in.tif") + "' '" + Path("out.tif") + "' && convert '" + Path("out.tif") +
                              "' -depth 8 'rgb:" + Path("out.rgb") + "' 2>&1; echo rc=$?");
  EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
  const std::string theirs = Read("out.rgb");
  ASSERT_EQ(theirs.size(), rgb.size()) << out;
  int worst = 0;
  for (int i = 0; i < kSide * kSide; ++i) {
    const TBGRAPixel32 o = ours.Data[i];
    const int mine[3] = {o.R, o.G, o.B};
    // char may be signed, so the byte goes through uint8_t first; otherwise 200 could be read as
    // -56.
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(uint8_t(theirs[3 * size_t(i) + k])) - mine[k]));
  }
  EXPECT_LE(worst, 2);
  image.Dispose();
  ours.Dispose();
}

// The abstract table's Lab nodes outside sRGB are not folded onto its surface: an identity LUT
// read back through Little CMS (sRGB, the profile, sRGB) leaves random colours where they were,
// the saturated ones near the surface too.
TEST_F(SaveICCTest, IdentityAbstractProfileKeepsColoursNearTheGamutSurface) {
  for (int size : {17, 33}) {
    SCOPED_TRACE(size);
    T3DLut lut;
    testing::MakeIdentity(lut, size);
    ASSERT_TRUE(Save(lut, "abstract.icc", size, cmsSigAbstractClass));
    cmsHPROFILE abstract = cmsOpenProfileFromFile(Path("abstract.icc").c_str(), "r");
    ASSERT_NE(abstract, nullptr);
    cmsHPROFILE chain[3] = {srgb_, abstract, srgb_};
    // NOOPTIMIZE stops Little CMS from merging the chain into a table of its own, whose
    // interpolation error would be mixed with that of the profile under test.
    cmsHTRANSFORM t =
        cmsCreateMultiprofileTransform(chain, 3, TYPE_RGB_8, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(t, nullptr);
    constexpr int kColours = 20000;
    std::vector<uint8_t> in(3 * kColours), out(3 * kColours);
    // The fixed seed gives the same colours on each run, so a failure can be repeated.
    std::mt19937 rng(44);
    for (auto& v : in) v = uint8_t(rng());
    const uint8_t edges[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
                                {250, 10, 128}, {5, 5, 240}};
    // The eight chosen colours replace the first 24 random bytes, so indices 0 to 7 are the
    // saturated ones that the loop below checks one by one.
    for (size_t i = 0; i < std::size(edges); ++i) std::copy(edges[i], edges[i] + 3, in.begin() + 3 * long(i));
    cmsDoTransform(t, in.data(), out.data(), kColours);
    cmsDeleteTransform(t);
    cmsCloseProfile(abstract);
    int worst = 0, moved = 0;
    // d is the largest channel difference of one colour. The limit on worst is the stricter check;
    // moved adds how many colours are off by more than 2, which tells a single outlier from a
    // general shift.
    for (int i = 0; i < kColours; ++i) {
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(in[3 * i + k]) - int(out[3 * i + k])));
      worst = std::max(worst, d);
      moved += d > 2;
      if (i < int(std::size(edges))) {
        EXPECT_LE(d, 1) << int(in[3 * i]) << " " << int(in[3 * i + 1]) << " " << int(in[3 * i + 2]);
      }
    }
    EXPECT_EQ(moved, 0);
    EXPECT_LE(worst, 1);
  }
}

TEST_F(SaveICCTest, KindsOfProfileAndTheirTables) {
  T3DLut lut;
  testing::GradedLut(lut, 17);
  // What each class must contain: whether B2A0 is present, and how many entries the input tables
  // of A2B0 have.
  struct Case {
    const char* file;
    uint32_t cls;
    bool b2a0;
    int entries;
  };
  // Printer and display profiles are used in both directions and carry B2A0. The input profile is
  // read in one direction and has 256-entry input tables, even without the log curve.
  for (const Case c : {Case{"printer.icc", cmsSigOutputClass, true, 2}, Case{"display.icc", cmsSigDisplayClass, true, 2},
                       Case{"input.icc", cmsSigInputClass, false, 256}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Save(lut, c.file, 32, c.cls));
    const std::vector<uint8_t> a2b0 = RawTag(c.file, cmsSigAToB0Tag);
    ASSERT_GE(a2b0.size(), 52u);
    EXPECT_EQ(a2b0[10], 33) << "an even size gets one more grid point";
    EXPECT_EQ(BE16(a2b0.data() + 48), c.entries);
    EXPECT_TRUE(ICCMFTData::IsValidSize(a2b0.data(), a2b0.size()));
    const std::vector<uint8_t> b2a0 = RawTag(c.file, cmsSigBToA0Tag);
    EXPECT_EQ(!b2a0.empty(), c.b2a0);
    if (c.b2a0) {
      EXPECT_EQ(BE16(b2a0.data() + 48), 2);
    }
  }

  // The tool checks sit in separate if blocks instead of a skip, so one missing tool does not keep
  // the others from running.
  if (HaveTool("transicc")) {
    Write("rgb.txt", "128 128 128\n255 0 0\nq\n");
    const std::string out =
        Run("transicc -i '" + Path("display.icc") + "' -o '*Lab' -t1 -n < '" + Path("rgb.txt") + "' 2>&1");
    double l = -1, a = 0, b = 0;
    const size_t at = out.find("\n", out.find("Copyright"));
    ASSERT_NE(at, std::string::npos) << out;
    // Two colours are sent but the first result alone is parsed. Ungraded, grey 128 has an L* of
    // about 54; the wide bounds leave room for the grading.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "%lf %lf %lf", &l, &a, &b), 3) << out;
    EXPECT_GT(l, 20);
    EXPECT_LT(l, 80);
    // "rror" matches both "Error" and "error".
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
  }
  if (HaveTool("tificc") && HaveTool("convert")) {
    ASSERT_EQ(std::system(("convert -size 8x8 xc:'rgb(180,90,40)' -depth 8 -type TrueColor '" + Path("in.tif") + "'").c_str()), 0);
    const std::string out = Run("tificc -i '" + Path("input.icc") + "' '" + Path("in.tif") + "' '" + Path("out.tif") + "' 2>&1; echo rc=$?");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(Path("out.tif")));
  }
  if (HaveTool("exiftool")) {
    const std::string out = Run("exiftool -ProfileDescription -ProfileCopyright '" + Path("printer.icc") + "'");
    EXPECT_NE(out.find("printer PrinterICC Chromlet"), std::string::npos) << out;
    EXPECT_NE(out.find("No copyright, use freely"), std::string::npos) << out;
  }
}

// With the log option on, the curve sits in the 256-entry input tables, so those are compared and
// not the CLUT.
TEST_F(SaveICCTest, LogCShapersOfAnInputProfile) {
  T3DLut lut;
  testing::MakeIdentity(lut, 9);
  ASSERT_TRUE(Save(lut, "logc.icc", 9, cmsSigInputClass, true));
  const std::vector<uint8_t> a2b0 = RawTag("logc.icc", cmsSigAToB0Tag);
  ASSERT_EQ(BE16(a2b0.data() + 48), 256);
  for (int i : {0, 17, 128, 255}) {
    // 65535 / 255 is 257, so the position is exact: i = 17 gives 4369 / 65535 = 1/15. The factor 4
    // below stretches the table's 0..1 over linear values 0..4.
    const float t = float(i * 65535 / 255) / 65535.0f;
    // From scratch, the sRGB encoding follows the log curve.
    const float expected = LinearToGammaByKind(gkSRGB, LinearToLogC(4 * t));
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(BE16(a2b0.data() + 52 + 2 * (256 * c + i)) / 65535.0, expected, 1.0 / 65535) << i;
  }
}

TEST_F(SaveICCTest, BaseProfiles) {
  T3DLut lut;
  testing::GradedLut(lut, 17);
  // The built-in sRGB profile consists of a matrix and curves and has no A2B0 table, so the
  // requested grid of 17 applies and new 256-entry tables are made.
  cmsSaveProfileToFile(srgb_, Path("matrix.icc").c_str());
  ASSERT_TRUE(Save(lut, "onmatrix.icc", 17, cmsSigInputClass, false, "matrix.icc"));
  std::vector<uint8_t> a2b0 = RawTag("onmatrix.icc", cmsSigAToB0Tag);
  ASSERT_TRUE(ICCMFTData::IsValidSize(a2b0.data(), a2b0.size()));
  EXPECT_EQ(BE16(a2b0.data() + 48), 256);
  EXPECT_EQ(a2b0[10], 17);

  // A table of our own as base: its shapers stay, its CLUT is replaced.
  ASSERT_TRUE(Save(lut, "base.icc", 9, cmsSigInputClass, true));
  const std::vector<uint8_t> baseTable = RawTag("base.icc", cmsSigAToB0Tag);
  // The base table's layout wins over the requested size: 17 is asked for, yet the result is as
  // long as the base's 9-point table. The first 52 + 6 * 256 = 1588 bytes, header and input
  // tables, must be identical, and the difference must lie behind them.
  ASSERT_TRUE(Save(lut, "onbase.icc", 17, cmsSigInputClass, false, "base.icc"));
  a2b0 = RawTag("onbase.icc", cmsSigAToB0Tag);
  ASSERT_EQ(a2b0.size(), baseTable.size());
  EXPECT_TRUE(std::equal(baseTable.begin(), baseTable.begin() + 52 + 6 * 256, a2b0.begin()));
  EXPECT_FALSE(std::equal(baseTable.begin(), baseTable.end(), a2b0.begin()));

  MessageCapture capture;
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);  // its A2B0 is not a 16-bit LUT
  cmsSaveProfileToFile(lab, Path("v4.icc").c_str());
  cmsCloseProfile(lab);
  // These checks depend on whether this Little CMS writes an A2B0 tag into its Lab profile;
  // without one there is no invalid record to refuse.
  if (!RawTag("v4.icc", cmsSigAToB0Tag).empty()) {
    EXPECT_FALSE(Save(lut, "bad.icc", 17, cmsSigInputClass, false, "v4.icc"));
    EXPECT_TRUE(MessageCapture::Contains("Invalid A2B0 record of base profile " + Path("v4.icc")));
    EXPECT_FALSE(std::filesystem::exists(Path("bad.icc")));
  }
  // Cleared so that messages of the previous case cannot satisfy the checks below.
  MessageCapture::Clear();
  EXPECT_FALSE(Save(lut, "missing.icc", 17, cmsSigInputClass, false, "nothere.icc"));
  EXPECT_TRUE(MessageCapture::Contains("Can not open profile - file not found: " + Path("nothere.icc")));
  EXPECT_TRUE(MessageCapture::Contains("Failed to load base ICC Profile from " + Path("nothere.icc")));
}

TEST_F(SaveICCTest, DebugLogLines) {
  T3DLut lut;
  testing::MakeIdentity(lut, 5);
  ASSERT_TRUE(Save(lut, "base.icc", 5, cmsSigInputClass));
  const char* savedTemp = std::getenv("TEMP");
  // Copied at once, because the pointer from getenv may become invalid when setenv changes the
  // variable.
  const std::string oldTemp = savedTemp ? savedTemp : "";
  setenv("TEMP", dir_.c_str(), 1);
  SetDebugLogProgramName("Chromlet Tests");
  const int level = DebugLogNestingLevel();
  DebugMode = true;
  const bool ok = Save(lut, "logged.icc", 5, cmsSigInputClass, false, "base.icc");
  // DebugMode and TEMP are put back before the first assertion that can leave the test, so a
  // failure here does not affect the tests that follow. The log is read while TEMP still points to
  // the test folder.
  DebugMode = false;
  std::string log;
  LoadFileToString(DebugLogFileName(), log);
  if (savedTemp) setenv("TEMP", oldTemp.c_str(), 1); else unsetenv("TEMP");
  ASSERT_TRUE(ok);
  // The nesting level must return to its earlier value, or later log entries would start at the
  // wrong depth.
  EXPECT_EQ(DebugLogNestingLevel(), level);
  size_t at = 0;
  // The lines must appear in this order, since each search starts where the previous match was
  // found; a missing line leaves the position alone and the rest are still checked. The size 2350
  // is 52 + 1536 for 256-entry input tables + 6 * 5³ = 750 + 12 for the output tables.
  for (const std::string& line :
       {"T3DLut.SaveICC Start, LutSize=5, ProfileName=sRGB built-in, BaseICC=" + Path("base.icc"),
        std::string("T3DLut.SaveICC running first SetProfileName to logged.icc"), std::string("T3DLut.SaveICC done SetProfileName"),
        std::string("T3DLut.SaveICC Creating transform"), std::string("T3DLut.SaveICC cmsSigAToB0Tag0 Size=2350"),
        std::string("T3DLut.SaveICC Read A2B0 Size=2350"), std::string("T3DLut.SaveICC  A2B0.ClutSize=5"),
        std::string("T3DLut.SaveICC Doing transform"), std::string("T3DLut.SaveICC Processing LUT"),
        std::string("T3DLut.SaveICC running GetProfileName: "), std::string("T3DLut.SaveICC running SetProfileName to logged Chromlet"),
        "T3DLut.SaveICC Saving to File " + Path("logged.icc"), std::string("T3DLut.SaveICC Finish")}) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(SaveICCTest, FailuresWriteNoFile) {
  T3DLut lut;
  testing::GradedLut(lut, 9);
  // A value above 1, put in to show below that limiting takes place even though the saves fail.
  lut.PlaneR[5] = 1.7f;
  MessageCapture capture;
  // A grid of one point (or of more than a byte holds) fails inside the first stage.
  for (int size : {1, 300}) {
    MessageCapture::Clear();
    EXPECT_FALSE(Save(lut, "grid.icc", size, cmsSigAbstractClass));
    EXPECT_TRUE(MessageCapture::Contains("Exception in ICCMFTData.Initialize")) << size;
    // One failure gives two messages: the inner one from building the block and the outer one
    // naming the stage of SaveICC that it interrupted.
    EXPECT_TRUE(MessageCapture::Contains("Exception in T3DLut.SaveICC 1")) << size;
    EXPECT_FALSE(std::filesystem::exists(Path("grid.icc")));
  }
  EXPECT_EQ(lut.PlaneR[5], 1.0f) << "the LUT is limited to 0..1 whatever the outcome";
  MessageCapture::Clear();
  // With a null image profile no transform can be created. The call bypasses Save, which would
  // pass srgb_; the final 1 is the relative colorimetric intent.
  EXPECT_FALSE(lut.SaveICC(WPath("none.icc"), 9, nullptr, gkSRGB, cmsSigAbstractClass, false, false, u"", 1));
  EXPECT_TRUE(MessageCapture::Contains("Failed to save ICC: Can't create transform to image profile."));
  EXPECT_FALSE(std::filesystem::exists(Path("none.icc")));
  // The folder does not exist, so a failure to write the file must also come back as false.
  EXPECT_FALSE(Save(lut, "nofolder/x.icc", 9, cmsSigAbstractClass));
}

}  // namespace
}  // namespace chromlet
