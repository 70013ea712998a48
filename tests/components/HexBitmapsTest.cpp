// Text pictures as working images: sizes, the row that is never drawn, blanks.
#include <gtest/gtest.h>

#include <string>

#include "components/HexBitmaps.h"
#include "components/StyleGUI.h"

namespace chromlet {
namespace {

std::string Rows(int count, const std::string& row) {
  std::string s;
  for (int i = 0; i < count; ++i) s += row;
  return s;
}

TEST(HexBitmaps, SizesFromTheLeadingHashes) {
  struct TCase { const char* text; int32_t size; };
  const TCase cases[] = {{"#", 0}, {"#FF", 0}, {"##FF", 32}, {"###F", 48}, {"#FFF", 16}, {"FFFF", 0}, {"", 0}};
  for (const TCase& c : cases) EXPECT_EQ(HexTextBitmapSize(c.text), c.size) << c.text;
}

TEST(HexBitmaps, ThirtyTwoWideSixteenRowsGiveFifteen) {
  // The first row full, then empty rows, the last row full again (never drawn).
  const std::string text = "##" + std::string(16, 'F') + Rows(14, std::string(16, '0')) + std::string(16, 'F');
  TWorkImage64 image;
  ASSERT_TRUE(HexTextToImage64(text, image.Image));
  EXPECT_EQ(image.Image.Width, 32);
  EXPECT_EQ(image.Image.Height, 15);
  EXPECT_EQ(image.Image.Pixel(0, 0).R, 0);      // full coverage: black
  EXPECT_EQ(image.Image.Pixel(31, 0).G, 0);
  EXPECT_EQ(image.Image.Pixel(0, 0).A, 0);      // alpha untouched
  EXPECT_EQ(image.Image.Pixel(5, 14).R, 65535);  // white where nothing is drawn
}

TEST(HexBitmaps, CoverageInThirdsAndBlanksIgnored) {
  // 0x55: four pixels of coverage 1, white keeps two thirds.
  const std::string text = "#" + Rows(3, "5555 5555");
  TWorkImage64 spaced, tight;
  ASSERT_TRUE(HexTextToImage64(text, spaced.Image));
  ASSERT_TRUE(HexTextToImage64(RemoveBlanks(text), tight.Image));
  ASSERT_EQ(spaced.Image.Height, 2);
  EXPECT_EQ(spaced.Image.Pixel(7, 1).R, 65535 * 2 / 3);
  for (int32_t i = 0; i < spaced.Image.Size; ++i) ASSERT_EQ(spaced.Image.Data[i].R, tight.Image.Data[i].R);
}

TEST(HexBitmaps, NoPicture) {
  TWorkImage64 image;
  EXPECT_FALSE(HexTextToImage64("#FF", image.Image));
  EXPECT_FALSE(HexTextToImage64("ABCDEF0123", image.Image));
  EXPECT_FALSE(HexTextToImage64("#00000000", image.Image));  // 9 characters give no row
  EXPECT_EQ(image.Image.Data, nullptr);
  // Bad digits draw what came before them and nothing after.
  ASSERT_TRUE(HexTextToImage64("#FFFFFFFFZZ00000000000000", image.Image));
  EXPECT_EQ(image.Image.Pixel(0, 0).R, 0);
  EXPECT_EQ(image.Image.Pixel(0, 1).R, 65535);
}

}  // namespace
}  // namespace chromlet
