/*
 * Writes EXIF tags into a small in-memory bitmap through the functions under test, then reads them
 * back either with FreeImage's own calls or through the code that consumes them. The first test
 * checks type, count, length and stored value of single tags. The second feeds tags to
 * ExposureFactorFromMetadata and compares the resulting number, and the third turns a whole
 * metadata model into text. Tests share no state: each one, and each exposure case, starts from a
 * fresh bitmap, because a tag left from an earlier case would change the next result.
 */
#include <FreeImage.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Images_FreeImage.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

// The same numbers as FreeImage's FIMD_EXIF_MAIN and FIMD_EXIF_EXIF, kept as int because the
// functions under test are called with a plain int model.
constexpr int kMainExif = 1, kExifSub = 2;

// Owns the bitmap, so it is unloaded even when an ASSERT leaves the test early. The pixels are not
// used; the bitmap only carries tags.
struct Bitmap {
  FIBITMAP* b = FreeImage_Allocate(4, 4, 24);
  ~Bitmap() { FreeImage_Unload(b); }
};

// Gives nullptr when the key is absent, since tag then keeps its initial value. A found tag
// belongs to the bitmap: do not delete it, and do not use it after the Bitmap is gone.
FITAG* Find(FIBITMAP* b, int model, const char* key) {
  FITAG* tag = nullptr;
  FreeImage_GetMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), b, key, &tag);
  return tag;
}

TEST(FreeImageMetadata, AddsStringRationalAndShortTags) {
  Bitmap bm;
  testing::MessageCapture capture;
  // The string form takes the model before the bitmap, while the rational and short forms take the
  // bitmap first.
  EXPECT_TRUE(FreeImage_AddStringTag(kExifSub, bm.b, "LensModel", "Test 50mm"));
  EXPECT_FALSE(FreeImage_AddStringTag(kExifSub, bm.b, "LensMake", ""));  // no text: no tag
  EXPECT_FALSE(FreeImage_AddStringTag(kExifSub, nullptr, "LensMake", "x"));
  EXPECT_EQ(Find(bm.b, kExifSub, "LensMake"), nullptr);
  FITAG* s = Find(bm.b, kExifSub, "LensModel");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(FreeImage_GetTagType(s), FIDT_ASCII);
  // Nine characters plus the terminating zero, which both count and length include.
  EXPECT_EQ(FreeImage_GetTagCount(s), 10u);
  EXPECT_EQ(FreeImage_GetTagLength(s), 10u);
  EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(s)), "Test 50mm");

  EXPECT_TRUE(FreeImage_AddRationalTag(bm.b, kExifSub, "FNumber", 2.8));
  FITAG* r = Find(bm.b, kExifSub, "FNumber");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(FreeImage_GetTagType(r), FIDT_RATIONAL);
  const auto* v = static_cast<const DWORD*>(FreeImage_GetTagValue(r));
  // A rational is two DWORDs, numerator first: 2.8 is kept as 2800/1000.
  EXPECT_EQ(v[0], 2800u);
  EXPECT_EQ(v[1], 1000u);

  EXPECT_TRUE(FreeImage_AddShortTag(bm.b, kMainExif, "ISOSpeedRatings", 800));
  FITAG* i = Find(bm.b, kMainExif, "ISOSpeedRatings");
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(FreeImage_GetTagType(i), FIDT_SHORT);
  EXPECT_EQ(*static_cast<const WORD*>(FreeImage_GetTagValue(i)), 800);
  // Refusing the empty text and the null bitmap above shows no message either.
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(FreeImageMetadata, ExposureFactorReadsApertureValueAsApex) {
  struct Case {
    const char* name;
    double time;       // 0: no ExposureTime tag
    int iso;           // 0: no ISO tag
    double av;         // < 0: no ApertureValue tag
    double fNumber;    // 0: no FNumber tag
    float expected;
  };
  // The expected factor is time * ISO / N². The first row gives 0.01 * 400 / 4 = 1, and f/8 gives
  // 4 / 64 = 0.0625. ApertureValue is a power of two, N² = 2^Av, so Av 6 means 64. Without an
  // aperture the division drops out, 0.5 * 100 = 50, and without tags the factor is 1.
  const Case cases[] = {
      {"1/100 s, ISO 400, Av 2 (f/2)", 0.01, 400, 2, 0, 1.0f},
      {"Av 6 is f/8, N² = 64", 0.01, 400, 6, 0, 0.0625f},
      {"FNumber is N itself", 0.01, 400, -1, 8, 0.0625f},
      {"FNumber wins over ApertureValue", 0.01, 400, 2, 8, 0.0625f},
      {"no aperture", 0.5, 100, -1, 0, 50.0f},
      {"no tags", 0, 0, -1, 0, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bm;
    if (c.time > 0) FreeImage_AddRationalTag(bm.b, kExifSub, "ExposureTime", c.time);
    if (c.iso > 0) FreeImage_AddShortTag(bm.b, kExifSub, "ISOSpeedRatings", uint16_t(c.iso));
    // Absence is marked by a negative number here, unlike the other columns, because Av 0 is a
    // valid aperture, f/1.
    if (c.av >= 0) FreeImage_AddRationalTag(bm.b, kExifSub, "ApertureValue", c.av);
    if (c.fNumber > 0) FreeImage_AddRationalTag(bm.b, kExifSub, "FNumber", c.fNumber);
    EXPECT_NEAR(ExposureFactorFromMetadata(bm.b, kExifSub), c.expected, 1e-6);
  }
}

TEST(FreeImageMetadata, MetadataAsText) {
  Bitmap bm;
  FreeImage_AddStringTag(kMainExif, bm.b, "Make", "Maker");
  FreeImage_AddShortTag(bm.b, kMainExif, "Orientation", 1);
  FreeImage_AddRationalTag(bm.b, kMainExif, "XResolution", 72.5);
  {
    // A signed rational, an undefined byte block and a type without a reading.
    FITAG* t = FreeImage_CreateTag();
    const LONG sr[2] = {-1, 3};
    FreeImage_SetTagKey(t, "ExposureBiasValue");
    FreeImage_SetTagType(t, FIDT_SRATIONAL);
    FreeImage_SetTagCount(t, 1);
    // One signed rational is two 4-byte LONGs. Type, count and length have to be set before the
    // value, because FreeImage_SetTagValue checks them against each other and copies that many
    // bytes.
    FreeImage_SetTagLength(t, 8);
    FreeImage_SetTagValue(t, sr);
    // FreeImage stores a copy of the tag, which is why t can be refilled for the next key and
    // deleted at the end.
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, bm.b, "ExposureBiasValue", t);
    const BYTE undefined[2] = {48, 50};
    FreeImage_SetTagKey(t, "ExifVersion");
    FreeImage_SetTagType(t, FIDT_UNDEFINED);
    FreeImage_SetTagCount(t, 2);
    FreeImage_SetTagLength(t, 2);
    FreeImage_SetTagValue(t, undefined);
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, bm.b, "ExifVersion", t);
    const BYTE b = 9;
    FreeImage_SetTagKey(t, "Odd");
    FreeImage_SetTagType(t, FIDT_BYTE);
    FreeImage_SetTagCount(t, 1);
    FreeImage_SetTagLength(t, 1);
    FreeImage_SetTagValue(t, &b);
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, bm.b, "Odd", t);
    FreeImage_DeleteTag(t);
  }
  std::string text = "stale";
  MetadataToText(bm.b, kMainExif, text);
  // Each line reads "[type number] key: value". The values show the formatting rules: 72.5 gets
  // two decimals, -1/3 becomes -0.33, and the undefined block 48, 50 shows its first byte as a
  // number. Lines are searched one by one, so their order is not fixed by this test.
  for (const char* line : {"[2] Make: Maker\n", "[3] Orientation: 1\n", "[5] XResolution: 72.50\n",
                           "[10] ExposureBiasValue: -0.33\n", "[7] ExifVersion: 48\n",
                           "[1] Odd: Unhandled type 1\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  EXPECT_EQ(text.find("stale"), std::string::npos);

  // No tag was added to this model, so the text from the previous call must be replaced by an
  // empty one.
  MetadataToText(bm.b, kExifSub, text);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace chromlet
