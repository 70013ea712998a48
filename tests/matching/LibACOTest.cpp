// Colour swatch files against fixtures written by Python's struct module (tests/matching/
// make_aco.py), and our written files read back by the same script.
#include "matching/LibACO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/UnicodeText.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// Found from the data folder CMake names, not from __FILE__, which ccache may make relative.
const std::string kScript =
    (std::filesystem::path(CHROMLET_TEST_DATA).parent_path() / "matching" / "make_aco.py").string();

// Each test runs with a folder_ of its own that the script fills with fixtures in SetUp. swatches_
// is the one record that the Load calls of a test share, so a load has to set the size and
// overwrite whatever the previous one left there.
class LibACOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is missing";
    // An exit status other than 0 is a fatal failure here, which keeps the test body from running
    // against fixtures that were not written. The single quotes keep a path with spaces in one
    // argument.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + kScript + "' '" + folder_.Path() + "'").c_str()), 0);
    swatches_.Init();
  }
  void TearDown() override { swatches_.Dispose(); }
  std::string File(const std::string& name) const { return folder_.File(name); }
  // Hands back the loader's own result, so that tests can expect a refusal as well as a success.
  bool Load(const std::string& name) { return LoadPaletteFile(UTF8ToWide(File(name)), swatches_); }
  // The script prints a line with version, colour count and file size, then a line per colour with
  // its space and four 16-bit words. This checks written files without going through our own
  // reader.
  std::string Dump(const std::string& path) {
    return testing::RunTool("/usr/bin/python3 '" + kScript + "' --dump '" + path + "'");
  }
  // Expected values are listed blue, green, red, alpha, so red is the third number.
  static std::vector<int> Bgra(const TBGRAPixel32& p) { return {p.B, p.G, p.R, p.A}; }

  testing::TempFolder folder_;
  TImage32 swatches_;
};

TEST_F(LibACOTest, ReadsRGBUpTo768Colours) {
  MessageCapture capture;
  ASSERT_TRUE(Load("rgb768.aco"));
  ASSERT_EQ(swatches_.Width, 768);
  ASSERT_EQ(swatches_.Height, 1);
  // Colour i: R = i mod 256, G = 255 − R, B = (i div 256) × 50, alpha 255 (low bytes dropped).
  EXPECT_EQ(Bgra(swatches_.Data[0]), (std::vector<int>{0, 255, 0, 255}));
  // 300 lies past the first 256 colours: R = 300 mod 256 = 44, G = 255 − 44 = 211, B = 1 × 50.
  EXPECT_EQ(Bgra(swatches_.Data[300]), (std::vector<int>{50, 211, 44, 255}));
  // The last colour allowed: 767 = 2 × 256 + 255, so R 255, G 0 and B 100.
  EXPECT_EQ(Bgra(swatches_.Data[767]), (std::vector<int>{100, 0, 255, 255}));
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

TEST_F(LibACOTest, GreyAndTheSpacesItDoesNotRead) {
  MessageCapture capture;
  ASSERT_TRUE(Load("grey.aco"));  // version 0
  ASSERT_EQ(swatches_.Width, 4);
  // 10000 is white, 5000 × 255 / 10000 = 127, alpha 2500 × 255 / 10000 = 63; 65535 is full.
  EXPECT_EQ(Bgra(swatches_.Data[0]), (std::vector<int>{255, 255, 255, 255}));
  // The scaling truncates: 127.5 becomes 127 here, and 63.75 becomes 63 in the alpha of the next
  // colour.
  EXPECT_EQ(Bgra(swatches_.Data[1]), (std::vector<int>{127, 127, 127, 0}));
  EXPECT_EQ(Bgra(swatches_.Data[2]), (std::vector<int>{0, 0, 0, 63}));
  EXPECT_EQ(Bgra(swatches_.Data[3]), (std::vector<int>{255, 255, 255, 255}));

  // The record is reused at the same size; the ignored colours must read as 0, not as what
  // the buffer held.
  swatches_.Realloc(7, 1);
  swatches_.FillColor(0xFFFFFFFF);
  ASSERT_TRUE(Load("mixed.aco"));
  ASSERT_EQ(swatches_.Width, 7);
  EXPECT_EQ(Bgra(swatches_.Data[0]), (std::vector<int>{0x9A, 0x56, 0x12, 0}));  // z = 0: alpha 0
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Bgra(swatches_.Data[i]), (std::vector<int>{0, 0, 0, 0})) << i;
  EXPECT_EQ(Bgra(swatches_.Data[6]), (std::vector<int>{0, 0x80, 255, 255}));
  // One report for the file, a line per kind.
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Color 2 has CMYK format! Ignoring.\n"
                                                              "Colors 3-5 have non-RGB format! Ignoring.\n"
                                                              "Color 6 has unknown format! Ignoring."});
  // Neighbouring numbers shrink to a range. Scattered ones are listed up to eight, and the rest
  // are only counted: 8 listed and 12 more make 20 ignored colours.
  const struct {
    const char* file;
    const char* report;
  } many[] = {
      {"cmyk768.aco", "Colors 1-768 have CMYK format! Ignoring."},
      {"lab-every-other.aco", "Colors 2, 4, 6, 8, 10, 12, 14, 16 and 12 more have non-RGB format! Ignoring."},
  };
  for (const auto& c : many) {
    SCOPED_TRACE(c.file);
    MessageCapture::Clear();
    ASSERT_TRUE(Load(c.file));
    EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{c.report});
  }

  // A later section of the file is ignored.
  MessageCapture::Clear();
  ASSERT_TRUE(Load("twosections.aco"));
  ASSERT_EQ(swatches_.Width, 1);
  // The four bytes all differ, so two exchanged channels would show.
  EXPECT_EQ(Bgra(swatches_.Data[0]), (std::vector<int>{0xCC, 0xBB, 0xAA, 0xDD}));
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

TEST_F(LibACOTest, BrokenFilesAreReportedByName) {
  struct TCase { const char* file; const char* message; };
  const TCase cases[] = {
      {"missing.aco", "Failed to load colors from "},
      {"empty.aco", "Corrupt palette file: "},
      {"short.aco", "Corrupt palette file: "},
      {"version2.aco", "Corrupt palette file header: "},
      {"nocolours.aco", "No colors in the palette file "},
      {"rgb769.aco", "Too many colors in the palette file "},
      {"truncated.aco", "Palette file corrupt: unexpected end of file in "},
  };
  // Each refusal must return false and leave exactly one message, the prefix followed by the full
  // path of the file.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    MessageCapture capture;
    EXPECT_FALSE(Load(c.file));
    EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{c.message + File(c.file)});
  }
}

TEST_F(LibACOTest, WrittenFilesReadBackAndPythonReadsThem) {
  MessageCapture capture;
  TImage32 colours;
  colours.Init();
  colours.Alloc(3, 1);
  colours.Data[0] = {1, 2, 3, 255};
  colours.Data[1] = {200, 100, 50, 0};
  colours.Data[2] = {255, 255, 255, 128};
  const std::string path = File("written.aco");
  ASSERT_TRUE(SavePaletteFile(UTF8ToWide(path), colours));
  // Version 1, 3 colours, 34 bytes; space 0 and each byte × 257.
  EXPECT_EQ(Dump(path),
            "1 3 34\n"
            "0 771 514 257 65535\n"
            "0 12850 25700 51400 0\n"
            "0 65535 65535 65535 32896\n");
  // Nothing is lost on the way back, because the high byte of v × 257 is v: 128 gives 32896, and
  // 32896 div 256 = 128.
  ASSERT_TRUE(LoadPaletteFile(UTF8ToWide(path), swatches_));
  EXPECT_TRUE(swatches_.IsEqual(colours));

  // 768 colours are written; 769 and none are refused, and nothing is written.
  colours.Realloc(768, 1);
  // Blue repeats after 256 colours but green has moved on by 85 by then, so no two colours are
  // equal and a misplaced one is noticed. Alpha runs through all values from 255 down to 0.
  for (int32_t i = 0; i < 768; ++i) colours.Data[i] = {uint8_t(i), uint8_t(i / 3), 7, uint8_t(255 - i % 256)};
  ASSERT_TRUE(SavePaletteFile(UTF8ToWide(path), colours));
  ASSERT_TRUE(LoadPaletteFile(UTF8ToWide(path), swatches_));
  EXPECT_TRUE(swatches_.IsEqual(colours));
  EXPECT_TRUE(MessageCapture::Texts().empty());

  colours.Realloc(769, 1);
  colours.Clear();
  const std::string tooMany = File("toomany.aco");
  EXPECT_FALSE(SavePaletteFile(UTF8ToWide(tooMany), colours));
  EXPECT_FALSE(std::filesystem::exists(tooMany));
  colours.Dispose();
  EXPECT_FALSE(SavePaletteFile(UTF8ToWide(tooMany), colours));
  // swatches_ still holds the 768 valid colours read back above, so only the path can cause this
  // refusal. It adds no text: the list below has just the two messages about the colour count.
  EXPECT_FALSE(SavePaletteFile(UTF8ToWide(File("no/such/folder/x.aco")), swatches_));
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"Too many colors to save! A palette file holds at most 768.",
                                      "No colors to save!"}));
}

}  // namespace
}  // namespace chromlet
