// The camera data the raw loader writes as EXIF tags, against LibRaw's own raw-identify.
// FreeImage's header here, so no LibRaw header.
#include <FreeImage.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/Images_LibRaw.h"
#include "core/UnicodeText.h"
#include "tests/core/RawFixture.h"

namespace chromlet {
namespace {

std::string StringTag(FIBITMAP* b, const char* key) {
  FITAG* tag = nullptr;
  if (!FreeImage_GetMetadata(FIMD_EXIF_EXIF, b, key, &tag) || !tag) return "<none>";
  return static_cast<const char*>(FreeImage_GetTagValue(tag));
}

// Divides numerator by denominator, for example 2800 / 1000 = 2.8. A missing tag gives -1, which
// no shutter, aperture or focal length can match.
double RationalTag(FIBITMAP* b, const char* key) {
  FITAG* tag = nullptr;
  if (!FreeImage_GetMetadata(FIMD_EXIF_EXIF, b, key, &tag) || !tag) return -1;
  const auto* v = static_cast<const DWORD*>(FreeImage_GetTagValue(tag));
  return double(v[0]) / v[1];
}

TEST(LibRawMetadata, CameraDataAgreesWithRawIdentify) {
  if (!testing::ToolExists("/usr/bin/raw-identify")) GTEST_SKIP() << "raw-identify missing";
  if (!testing::HavePython()) GTEST_SKIP() << "python3 missing";
  testing::TempFolder folder;
  const std::string dng = folder.File("shot.dng");
  ASSERT_TRUE(testing::MakeDng(dng));
  const std::string report =
      "\n" + testing::RunAndRead("/usr/bin/raw-identify -v '" + dng + "'", folder.File("id.txt"));
  ASSERT_FALSE(testing::LineValue(report, "Camera: ").empty()) << report;

  // Serves only as a carrier for the tags; its 2 x 2 size has nothing to do with the size of the
  // raw image.
  FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
  TImage64 image;
  image.Init();
  TColorMatrix matrix;
  float r = 0, g = 0, b = 0;
  TRGBAPixel64 clip{};
  {
    // The changed temp folder is needed only while the loader runs, so it is limited to this
    // block.
    testing::TempEnvironment temp(folder.Path());
    ASSERT_TRUE(LoadImage64FromRawFile(image, UTF8ToWide(dng), 1, bitmap, matrix, r, g, b, 0, 0,
                                       0, clip, false));
  }
  image.Dispose();

  // "Camera: <make> <model> ID: ..."
  const std::string camera = testing::LineValue(report, "Camera: ");
  // A result of 0 from rfind with position 0 means "starts with". The report names make, then
  // model, so CameraInfo has to hold the make. The closing space makes sure the model ends there
  // and is not just the beginning of a longer name.
  EXPECT_EQ(camera.rfind(StringTag(bitmap, "CameraInfo") + " " + StringTag(bitmap, "Model") + " ", 0),
            0u)
      << camera;
  EXPECT_EQ(StringTag(bitmap, "Model"), "Mosaic 96");
  EXPECT_EQ(StringTag(bitmap, "CameraOwnerName"),
            testing::LineValue(report, " Owner: "));
  EXPECT_EQ(StringTag(bitmap, "Software"), "Firmware 1.0");
  EXPECT_EQ(StringTag(bitmap, "LensMake"), "<none>");  // empty texts make no tag

  FITAG* iso = nullptr;
  ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_EXIF, bitmap, "ISOSpeedRatings", &iso));
  EXPECT_EQ(std::to_string(*static_cast<const WORD*>(FreeImage_GetTagValue(iso))),
            testing::LineValue(report, "ISO speed: "));
  // "Shutter: 1/125.0", "Aperture: f/2.8", "Focal length: 50.0 mm"
  const std::string shutter = testing::LineValue(report, "Shutter: ");
  ASSERT_EQ(shutter.rfind("1/", 0), 0u) << shutter;
  // Skipping the two characters "1/" leaves 125.0, so the expected value is 1 / 125 = 0.008. The
  // tolerance is half a thousandth, enough for a value rounded to three decimals.
  EXPECT_NEAR(RationalTag(bitmap, "Shutter"), 1.0 / std::atof(shutter.c_str() + 2), 0.0005);
  EXPECT_NEAR(RationalTag(bitmap, "FNumber"),
              std::atof(testing::LineValue(report, "Aperture: f/").c_str()), 0.0005);
  EXPECT_NEAR(RationalTag(bitmap, "FocalLength"),
              std::atof(testing::LineValue(report, "Focal length: ").c_str()), 0.0005);
  FreeImage_Unload(bitmap);

  // "camRGB -> sRGB Matrix:" then three rows: the matrix of output 1; output 2 puts the
  // Adobe RGB matrix after it.
  const auto at = report.find("camRGB -> sRGB Matrix:\n");
  ASSERT_NE(at, std::string::npos);
  // The heading has 23 characters including its line break, so reading starts at the first number.
  // The stream then skips tabs and line breaks between the nine values by itself.
  std::istringstream rows(report.substr(at + 23));
  double printed[9];
  for (double& v : printed) rows >> v;
  // The report prints four decimals, which can be off by 0.00005; the tolerance is just above
  // that.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(matrix.M[i], printed[i], 0.00006) << i;
  TColorMatrix adobe;
  {
    testing::TempEnvironment temp(folder.Path());
    // No bitmap is passed this time: the first one is already unloaded and only the matrix
    // matters.
    ASSERT_TRUE(LoadImage64FromRawFile(image, UTF8ToWide(dng), 2, nullptr, adobe, r, g, b, 0, 0,
                                       0, clip, false));
  }
  image.Dispose();
  // Converts linear sRGB to Adobe RGB, row by row. The middle row is 0, 1, 0, so the green row of
  // the camera matrix must come through unchanged.
  const double toAdobe[9] = {0.715146, 0.284856, 0, 0, 1, 0, 0, 0.041166, 0.958839};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      // Row i of toAdobe times column j of the sRGB matrix. The order matters: camera values are
      // first taken to sRGB and then to Adobe RGB.
      for (int k = 0; k < 3; ++k) v += toAdobe[i * 3 + k] * matrix.M[k * 3 + j];
      EXPECT_NEAR(adobe.M[i * 3 + j], v, 1e-9);
    }
}

}  // namespace
}  // namespace chromlet
