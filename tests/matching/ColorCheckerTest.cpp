// The chart table: built-in tables, the operations, chart files (our writer and reader, the
// refusals, the column question) and Little CMS's IT8 parser reading and writing the files.
#include "matching/ColorChecker.h"
#include "matching/ColorCheckerData.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/UnicodeText.h"
#include "tests/support/FolderTest.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// Checks the chart table through its operations and through the CGATS-style text it writes and
// reads. FillSample and Chart make most inputs: a grid whose lightness tells the index, and a file
// put together from header, format and rows. Tables go out through PatchgridText or SavePatchgrid
// and come back through LoadPatchgrid or LoadText, while Little CMS and Argyll act as outside
// readers and writers. Patches lie row by row, index = row × Columns + column. Refusals are
// compared word for word with this prefix, which holds the name LoadText gives its text.
const std::string kFailed = "Failed to load Color Chart from test.cgats\n";

// A 6 × 4 table with distinct values per index.
void FillSample(TPatchgridTable& t) {
  // Tests refill the same table, so it is cleared first; Columns × Rows must match the count
  // passed to Alloc.
  t.Clear();
  t.Columns = 6;
  t.Rows = 4;
  t.Alloc(24);
  for (int i = 0; i < 24; ++i) {
    auto& p = t.Patches[size_t(i)];
    // The step of 3.25 makes the lightness identify the patch wherever an operation moves it:
    // 32.75 is index 7, 84.75 is index 23.
    p.L = 10.0f + float(i) * 3.25f;
    p.A = float(i) - 12.5f;
    p.B = 40.0f - float(i) * 2.0f;
    p.Red = float(i) / 23.0f;
    p.Green = 0.5f;
    p.Blue = 1.0f - float(i) / 23.0f;
  }
}

// A chart file: header keywords, the format line and one data line per entry.
std::string Chart(const std::string& head, const std::string& format, const std::vector<std::string>& rows) {
  // The header must end with its own line break, as BEGIN_DATA_FORMAT is appended straight to it;
  // an empty header works too.
  std::string s = head + "BEGIN_DATA_FORMAT\n" + format + "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
  for (const auto& r : rows) s += r + "\n";
  return s + "END_DATA\n";
}

TEST(ColorCheckerData, TheTwoColorCheckerTablesAndNoOthers) {
  TPatchgridTable t;
  ASSERT_TRUE(LoadChartReferenceTable(t, 0));
  EXPECT_EQ(t.Count, 24);
  EXPECT_EQ(t.Columns, 6);
  EXPECT_EQ(t.Rows, 4);
  EXPECT_FLOAT_EQ(t.Patches[0].L, 37.99f);
  EXPECT_FLOAT_EQ(t.Patches[17].B, -28.64f);
  EXPECT_EQ(t.CountNeutrals(), 6);
  EXPECT_TRUE(t.Patches[18].Neutral);
  EXPECT_FALSE(t.Patches[17].Neutral);
  EXPECT_FLOAT_EQ(t.Patches[23].Weight, 5.0f);
  EXPECT_FLOAT_EQ(t.Patches[22].Weight, 0.0f);
  ASSERT_TRUE(LoadChartReferenceTable(t, 1));
  EXPECT_FLOAT_EQ(t.Patches[0].L, 37.54f);
  EXPECT_FLOAT_EQ(t.Patches[23].B, -0.46f);
  // The table is still filled when the first of these types is asked for, so the checks show that
  // a refused type empties it. A refused file, by contrast, leaves the table as it was.
  for (int type = 2; type < kChartTypeCount; ++type) {
    SCOPED_TRACE(type);
    MessageCapture capture;
    EXPECT_FALSE(LoadChartReferenceTable(t, type));
    EXPECT_EQ(t.Count, 0);
    EXPECT_TRUE(t.Patches.empty());
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Reference data for this chart type is not available"});
  }
}

TEST(ColorChecker, PatchNames) {
  const struct {
    int c, r;
    const char* name;
  } cases[] = {{0, 0, "A1"}, {2, 3, "C4"}, {25, 0, "Z1"}, {26, 0, "AA1"}, {51, 1, "AZ2"}, {52, 0, "BA1"}};
  for (const auto& c : cases) EXPECT_EQ(PatchgridPatchName(c.c, c.r), c.name);
}

TEST(ColorChecker, TransposeMirrorSetCountFillCustom) {
  TPatchgridTable t;
  FillSample(t);
  // A marker on the diagonal: the patch stays at (1, 1) when transposed, but its position has to
  // swap too, so the 0.25 must turn up in Y.
  t.Patches[7].X = 0.25f;  // column 1, row 1
  t.Transpose();
  EXPECT_EQ(t.Columns, 4);
  EXPECT_EQ(t.Rows, 6);
  EXPECT_FLOAT_EQ(t.Patch(1, 1).L, 10.0f + 7 * 3.25f);
  EXPECT_FLOAT_EQ(t.Patch(3, 5).L, 10.0f + 23 * 3.25f);  // old (5, 3)
  EXPECT_FLOAT_EQ(t.Patch(0, 2).L, 10.0f + 2 * 3.25f);   // old (2, 0)
  EXPECT_FLOAT_EQ(t.Patch(1, 1).Y, 0.25f);
  EXPECT_FLOAT_EQ(t.Patch(1, 1).X, 0.0f);

  FillSample(t);
  // Each row is reversed in place: (0, 0) receives index 5 from the end of its row, and (5, 3)
  // receives index 18 from the start of the last.
  t.MirrorColumns();
  EXPECT_FLOAT_EQ(t.Patch(0, 0).L, 10.0f + 5 * 3.25f);
  EXPECT_FLOAT_EQ(t.Patch(5, 3).L, 10.0f + 18 * 3.25f);

  // New records are zeroed, not left over.
  FillSample(t);
  // Columns stays at 6 and Rows follows from the count: 12 / 6 = 2, then 30 / 6 = 5. Index 12 held
  // 49.0 before the table shrank and must read 0 after it grows again.
  ASSERT_TRUE(t.SetCount(12));
  EXPECT_EQ(t.Rows, 2);
  ASSERT_TRUE(t.SetCount(30));
  EXPECT_EQ(t.Rows, 5);
  EXPECT_FLOAT_EQ(t.Patches[11].L, 10.0f + 11 * 3.25f);
  EXPECT_FLOAT_EQ(t.Patches[12].L, 0.0f);
  EXPECT_FLOAT_EQ(t.Patches[29].A, 0.0f);
  // With no columns there is no row count to derive, so the call must refuse and keep the 30
  // records.
  t.Columns = 0;
  MessageCapture capture;
  EXPECT_FALSE(t.SetCount(4));
  EXPECT_EQ(t.Count, 30);

  t.Clear();
  t.Columns = 4;
  t.Rows = 1;
  t.Alloc(4);
  t.FillCustom();
  EXPECT_FLOAT_EQ(t.Patches[0].L, 10.0f);
  EXPECT_FLOAT_EQ(t.Patches[3].L, 99.9f);
  EXPECT_FLOAT_EQ(t.Patches[2].B, 0.0f);
  EXPECT_FLOAT_EQ(t.Patches[1].A, -20.0f);
  EXPECT_FLOAT_EQ(t.Patches[1].Weight, 1.0f);
  t.Columns = 1;
  t.Alloc(1);
  t.FillCustom();  // one patch: no division by zero
  EXPECT_FLOAT_EQ(t.Patches[0].L, 10.0f);
  EXPECT_FLOAT_EQ(t.Patches[0].B, -40.0f);
}

TEST(ColorChecker, ReferencePositionsFilledAlongRows) {
  std::vector<TPatchgridPatch> data(12);
  for (auto& p : data) p.L = 50, p.A = 1, p.B = 1;
  data[0].X = 0.1f, data[0].Y = 0.2f;
  data[2].X = 0.5f, data[2].Y = 0.2f;  // row 0, column 2; column 3 is the last
  TPatchgridTable t;
  t.AssignReferenceData(data, 4, 3);
  // Patch 1 has no position of its own and lies midway between columns 0 and 2, so X = (0.1 + 0.5)
  // / 2 = 0.3, while Y is the same on both sides.
  EXPECT_FLOAT_EQ(t.Patches[1].X, 0.3f);
  EXPECT_FLOAT_EQ(t.Patches[1].Y, 0.2f);
}

TEST(ColorChecker, SavedTextLinesAndClipboardText) {
  TPatchgridTable t;
  FillSample(t);
  // An empty patch is written with a plain 0 as its lightness but keeps its a* and b*.
  t.Patches[6].Empty = true;    // column 0, row 1: written second
  // Would round to 0.000 with three decimals; it is written as 0.001 instead, which keeps it apart
  // from the 0 of an empty patch.
  t.Patches[12].L = 0.0001f;    // column 0, row 2: written third
  t.Patches[18].Neutral = true;
  const std::string s = t.PatchgridText("Test chart");
  // Everything before the first data line, so the header is compared as a whole, with its order,
  // tabs and CRLF line ends.
  EXPECT_EQ(s.substr(0, s.find("1\tA1")),
            "CGATS.17\r\nNUMBER_OF_SETS\t24\r\nLGOROWLENGTH\t6\r\nINFO\t\"Test chart\"\r\n"
            "INSTRUMENTATION\t\"Chromlet\"\r\nNUMBER_OF_FIELDS\t8\r\nBEGIN_DATA_FORMAT\r\nSampleID\tSAMPLE_NAME\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\r\n"
            "END_DATA_FORMAT\r\nBEGIN_DATA\r\n");
  EXPECT_NE(s.find("\r\n1\tA1\t0.00\t0.50\t1.00\t10.000\t-12.50\t40.00\r\n"
                   "2\tA2\t0.26\t0.50\t0.74\t0\t-6.50\t28.00\r\n"
                   "3\tA3\t0.52\t0.50\t0.48\t0.001\t-0.50\t16.00\r\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\r\n5\tB1\t"), std::string::npos);
  // The last 24 characters hold the a* and b* of index 23 (23 - 12.5 = 10.50 and 40 - 46 = -6.00)
  // and the closing keyword.
  EXPECT_EQ(s.substr(s.size() - 24), "\t10.50\t-6.00\r\nEND_DATA\r\n") << s;

  const std::string clip = t.PatchListText();
  // The list is the grid turned a quarter: Row is the table's column, and Col counts the table's
  // rows from the bottom. So index 18, at column 0 of the last row, comes first as Row 0, Col 0,
  // and index 0 becomes Row 0, Col 3.
  EXPECT_EQ(clip.substr(0, clip.find('\n') + 1), "(L : 68.50; A: 5.50; B: 4.00; Neutral:True),   //Row:0 Col:0\n");
  EXPECT_NE(clip.find("(L : 84.75; A: 10.50; B: -6.00; Neutral:False),   //Row:5 Col:0\n"), std::string::npos);
  EXPECT_NE(clip.find("(L : 10.00; A: -12.50; B: 40.00; Neutral:False),   //Row:0 Col:3\n"), std::string::npos);
}

class ColorCheckerFile : public testing::FolderTest {
 protected:
  // Parses the text directly; the name serves the messages, and no such file exists.
  bool LoadText(TPatchgridTable& t, const std::string& text) { return t.LoadPatchgridFromText(text, "test.cgats"); }
};

// Files of earlier versions had neither the identifier nor NUMBER_OF_FIELDS.
TEST_F(ColorCheckerFile, SavedFileLoadsBackToTheSameGrid) {
  TPatchgridTable t;
  FillSample(t);
  ASSERT_TRUE(t.SavePatchgrid(WPath("chart.txt"), "round trip"));
  std::string old = Read("chart.txt");
  // Taking out both lines gives the older form of the same file.
  for (const std::string line : {"CGATS.17\r\n", "NUMBER_OF_FIELDS\t8\r\n"}) {
    // Must hold before the erase, which would throw if given the position of a missing line.
    ASSERT_NE(old.find(line), std::string::npos);
    old.erase(old.find(line), line.size());
  }
  Write("old.txt", old);
  for (const char* file : {"chart.txt", "old.txt"}) {
    SCOPED_TRACE(file);
    TPatchgridTable u;
    ASSERT_TRUE(u.LoadPatchgrid(WPath(file)));
    EXPECT_EQ(u.Columns, 6);
    EXPECT_EQ(u.Rows, 4);
    ASSERT_EQ(u.Count, 24);
    for (int i = 0; i < 24; ++i) {
      SCOPED_TRACE(i);
      // The tolerances are half a unit of the last written digit: three decimals for L, two for a*
      // and b*.
      EXPECT_NEAR(u.Patches[size_t(i)].L, t.Patches[size_t(i)].L, 5e-4);
      EXPECT_NEAR(u.Patches[size_t(i)].A, t.Patches[size_t(i)].A, 5e-3);
      EXPECT_NEAR(u.Patches[size_t(i)].B, t.Patches[size_t(i)].B, 5e-3);
      EXPECT_EQ(u.Patches[size_t(i)].Name, PatchgridPatchName(i % 6, i / 6));
    }
  }
  // Column 26 and beyond.
  TPatchgridTable wide, back;
  wide.Columns = 30;
  wide.Rows = 2;
  wide.Alloc(60);
  wide.FillCustom();
  ASSERT_TRUE(wide.SavePatchgrid(WPath("wide.txt"), ""));
  EXPECT_NE(Read("wide.txt").find("\r\n53\tAA1\t"), std::string::npos);
  ASSERT_TRUE(back.LoadPatchgrid(WPath("wide.txt")));
  EXPECT_EQ(back.Columns, 30);
  EXPECT_EQ(back.Rows, 2);
  EXPECT_NEAR(back.Patches[57].L, wide.Patches[57].L, 5e-4);
  // Index 57 = 1 × 30 + 27, so row 1, column 27: AB2.
  EXPECT_EQ(back.Patches[57].Name, "AB2");
}

// Names place the patches: letters and numbers on the two sides of the grid. Our files and
// X-Rite's letter the columns; CGATS/IT8 files (Argyll's) letter the rows. LGOROWLENGTH says
// which side is the row; without it the longer side is.
TEST_F(ColorCheckerFile, NamesGiveTheGrid) {
  // Four letters, six numbers, row after row: L = 20 + letter + 4 × (number - 1).
  auto lettersByNumbers = [](const char* numberFormat, const char* quote, bool nameFirst) {
    std::vector<std::string> rows;
    for (int n = 1; n <= 6; ++n)
      for (int letter = 0; letter < 4; ++letter) {
        char number[8];
        std::snprintf(number, sizeof number, numberFormat, n);
        const std::string name = quote + std::string(1, char('A' + letter)) + number + quote;
        const std::string lab = std::to_string(20 + letter + 4 * (n - 1)) + " 1 2";
        // With the name in front there is no sample number, and the name itself fills the
        // SAMPLE_ID column.
        rows.push_back(nameFirst ? name + " " + lab : std::to_string(rows.size() + 1) + " " + name + " " + lab);
      }
    return rows;
  };
  const struct {
    const char* name;
    std::string text;
    int columns, rows;
    bool lettersAreRows;
  } cases[] = {
      {"numbers the longer side", Chart("NUMBER_OF_SETS 24\n", "SAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B",
                                        lettersByNumbers("%d", "", false)),
       6, 4, true},
      {"LGOROWLENGTH: letters are columns",
       Chart("NUMBER_OF_SETS 24\nLGOROWLENGTH 4\n", "SAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B",
             lettersByNumbers("%d", "", false)),
       4, 6, false},
      {"LGOROWLENGTH: letters are rows",
       Chart("NUMBER_OF_SETS 24\nLGOROWLENGTH 6\n", "SAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B",
             lettersByNumbers("%d", "", false)),
       6, 4, true},
      {"names leading the lines", Chart("NUMBER_OF_SETS 24\n", "SAMPLE_ID LAB_L LAB_A LAB_B",
                                        lettersByNumbers("%02d", "", true)),
       6, 4, true},
      {"quoted SAMPLE_LOC", Chart("NUMBER_OF_SETS 24\n", "SAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B",
                                  lettersByNumbers("%d", "\"", false)),
       6, 4, true},
  };
  // Every case holds the same 24 values, so one formula can check each grid; what differs is
  // whether the letter is read as the row or as the column.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPatchgridTable t;
    ASSERT_TRUE(LoadText(t, c.text));
    ASSERT_EQ(t.Columns, c.columns);
    ASSERT_EQ(t.Rows, c.rows);
    for (int r = 0; r < t.Rows; ++r)
      for (int col = 0; col < t.Columns; ++col) {
        const int letter = c.lettersAreRows ? r : col, number = c.lettersAreRows ? col : r;
        EXPECT_FLOAT_EQ(t.Patch(col, r).L, float(20 + letter + 4 * number)) << col << ", " << r;
      }
    // All patches have a* = 1 and b* = 2, which must not count as neutral.
    EXPECT_EQ(t.CountNeutrals(), 0);
  }
  TPatchgridTable t;
  std::vector<std::string> rows;

  // IT8-style grey names from GS0: zero-based, so GS0 is row 0; "GS" marks the neutrals.
  rows.clear();
  for (int i = 0; i < 4; ++i) rows.push_back("GS" + std::to_string(i) + " " + std::to_string(30 + i) + " 0 0");
  ASSERT_TRUE(LoadText(t, Chart("NUMBER_OF_SETS 4\nLGOROWLENGTH \"1\"\n", "SAMPLE_NAME LAB_L LAB_A LAB_B", rows)));
  EXPECT_EQ(t.Columns, 1);
  EXPECT_EQ(t.Rows, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(t.Patches[size_t(i)].L, float(30 + i));
    EXPECT_TRUE(t.Patches[size_t(i)].Neutral);
  }

  // No names, lines not beginning with "A": line order, then columns and rows exchange.
  rows.clear();
  for (int i = 0; i < 24; ++i)
    rows.push_back(std::to_string(i + 1) + " " + (i == 5 ? "0" : std::to_string(40 + i)) + " " + (i == 3 ? "0.2 0.3" : "5 5"));
  ASSERT_TRUE(LoadText(t, Chart("NUMBER_OF_SETS 24\n", "SAMPLE_ID LAB_L LAB_A LAB_B", rows)));
  EXPECT_EQ(t.Columns, 6);
  EXPECT_EQ(t.Rows, 4);
  EXPECT_FLOAT_EQ(t.Patches[23].L, 63.0f);
  EXPECT_TRUE(t.Patches[5].Empty);
  EXPECT_EQ(t.CountNeutrals(), 1);  // marked from a* and b*
  EXPECT_TRUE(t.Patches[3].Neutral);
}

TEST_F(ColorCheckerFile, RefusedFilesLeaveTheTableAsItWas) {
  const std::string fmt = "SAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B";
  std::vector<std::string> good;
  // Four numbers to a letter, A1 to A4 and then B1, so the letters are the six columns and the
  // numbers the four rows.
  for (int i = 0; i < 24; ++i) good.push_back(std::to_string(i + 1) + " " + PatchgridPatchName(i / 4, i % 4) + " 50 1 1");
  // With six columns the index of the changed name is 6 × 715827882 = 4294967292, too large for a
  // signed 32-bit number; it must reach the range check whole and be refused there.
  std::vector<std::string> bigNumber = good;
  // 2^32 / 6 + 1: Columns × (Number − 1) wraps to 0 in 32 bits.
  bigNumber[3] = "4 A715827883 50 1 1";
  std::vector<std::string> shortName = good;
  // A letter without a number cannot be turned into a place in the grid.
  shortName[2] = "3 A 50 1 1";
  std::vector<std::string> plain;
  // No names at all, so these rows are placed by line order.
  for (int i = 0; i < 24; ++i) plain.push_back(std::to_string(i + 1) + " 50 1 1");
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"two sets", Chart("NUMBER_OF_SETS 2\nLGOROWLENGTH 1\n", fmt, {"1 A1 5 1 1", "2 A2 5 1 1"}),
       "Parsing error #0 - Number of sets <3"},
      {"no data format", "NUMBER_OF_SETS 24\nBEGIN_DATA\n", "Parsing error #1"},
      {"LAB_L first", Chart("NUMBER_OF_SETS 24\n", "LAB_L LAB_A LAB_B", plain),
       "Parsing error #2 - Can not find LAB_L column"},
      {"no LAB_B", Chart("NUMBER_OF_SETS 24\n", "SAMPLE_ID LAB_L LAB_A", plain),
       "Parsing error #2 - Can not find LAB_B column"},
      {"short data", Chart("NUMBER_OF_SETS 25\nLGOROWLENGTH 5\n", fmt, good), "Parsing error #3"},
      // Sets + 1 must not overflow.
      {"sets 2^63 - 1", Chart("NUMBER_OF_SETS 9223372036854775807\nLGOROWLENGTH 6\n", fmt, good),
       "Parsing error #3"},
      {"sets beyond int64", Chart("NUMBER_OF_SETS 9223372036854775808\nLGOROWLENGTH 6\n", fmt, good),
       "Parsing error #3"},
      {"short name", Chart("NUMBER_OF_SETS 24\nLGOROWLENGTH 6\n", fmt, shortName),
       "Parsing error #3 - Using patch names as indexes failed"},
      {"wrapping index", Chart("NUMBER_OF_SETS 24\nLGOROWLENGTH 6\n", fmt, bigNumber),
       "Parsing error #4 - Patch named A715827883 (4294967292) is outside number of sets (24)"},
      {"columns beyond sets", Chart("NUMBER_OF_SETS 24\nLGOROWLENGTH 30\n", "SAMPLE_ID LAB_L LAB_A LAB_B", plain),
       "Parsing error #6 - Invalid grid size"},
      {"index beyond the grid",
       Chart("NUMBER_OF_SETS 24\nLGOROWLENGTH 1\n", fmt,
             [&] {
               auto r = good;
               // The six letters of the other names make six columns in spite of the row length of
               // 1, so the index is 6 × 69999 = 419994.
               r[0] = "1 A70000 50 1 1";
               return r;
             }()),
       "Parsing error #4 - Patch named A70000 (419994) is outside number of sets (24)"},
      {"grid beyond 16-bit indices",
       // 301 "A" names give 301 rows, 299 changes of letter 300 columns: 90,300 cells.
       Chart("NUMBER_OF_SETS 600\nLGOROWLENGTH 1\n", fmt,
             [] {
               std::vector<std::string> r;
               // The first 301 lines are all A; from there on B and C alternate, so the letter
               // changes on each of the 299 lines left. The sample numbers are all 1, so they
               // cannot supply an order.
               for (int i = 0; i < 600; ++i)
                 r.push_back("1 " + std::string(i < 301 ? "A" : (i % 2 ? "B" : "C")) + "1 50 1 1");
               return r;
             }()),
       "Parsing error #6 - Invalid grid size"},
      {"more lines than cells", Chart("NUMBER_OF_SETS 25\nLGOROWLENGTH 6\n", "SAMPLE_ID LAB_L LAB_A LAB_B",
                                      [&] {
                                        auto r = plain;
                                        // 25 sets in rows of 6 give 4 full rows, 24 cells. The
                                        // line added here has index 24, which passes the number of
                                        // sets but has no cell.
                                        r.push_back("25 50 1 1");
                                        return r;
                                      }()),
       "Parsing error #5 - Patch named () N24 is outside number of sets (25)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPatchgridTable t;
    // Filled beforehand so that a refusal which had already cleared or resized the table would be
    // noticed.
    FillSample(t);
    MessageCapture capture;
    EXPECT_FALSE(LoadText(t, c.text));
    // Comparing the whole list also shows that a refused file gives one message and not a chain of
    // them.
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{kFailed + c.message});
    EXPECT_EQ(t.Count, 24);
    EXPECT_EQ(t.Columns, 6);
    EXPECT_FLOAT_EQ(t.Patches[23].L, 10.0f + 23 * 3.25f);
  }
  MessageCapture capture;
  TPatchgridTable t;
  EXPECT_FALSE(t.LoadPatchgrid(WPath("missing.txt")));
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"Failed to load Color Chart from " + Path("missing.txt") + "\nFile not found."});
}

TEST_F(ColorCheckerFile, ColumnQuestion) {
  std::vector<std::string> plain;
  for (int i = 0; i < 12; ++i) plain.push_back(std::to_string(i + 1) + " " + std::to_string(50 + i) + " 1 1");
  const std::string text = Chart("NUMBER_OF_SETS 12\n", "SAMPLE_ID LAB_L LAB_A LAB_B", plain);
  std::vector<std::string> asked;
  // Empty stands for Cancel. The hook refers to this variable, so assigning it below changes the
  // next reply.
  std::optional<std::string> answer;
  const TChartInputQueryProc saved = ChartInputQueryProc;
  ChartInputQueryProc = [&](const std::string& caption, const std::string& prompt, const std::string&) {
    asked.push_back(caption + "|" + prompt);
    return answer;
  };
  TPatchgridTable t;
  FillSample(t);
  EXPECT_FALSE(LoadText(t, text));  // Cancel
  EXPECT_EQ(t.Count, 24);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Number of grid columns:|Number of columns in this file is not defined.\n\rTotal samples found: 12\n\r"
            "Please enter number of columns");
  const struct {
    const char* answer;
    // 12 sets with an answer of 3 make 4 rows of 3, exchanged to 4 columns and 3 rows; 12 makes
    // one row, exchanged to one column. Text that is no number, and 0, are not refused: they give
    // the grid that an answer of 4 would.
    int columns, rows;
  } cases[] = {{"3", 4, 3}, {"x", 3, 4}, {"0", 3, 4}, {"12", 1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer = c.answer;
    ASSERT_TRUE(LoadText(t, text));
    // No names: the grid read as Sets div Columns rows, then the two exchange.
    EXPECT_EQ(t.Columns, c.columns);
    EXPECT_EQ(t.Rows, c.rows);
  }
  // The console default answers Cancel; a 24-set file asks nothing.
  ChartInputQueryProc = nullptr;
  EXPECT_FALSE(LoadText(t, text));
  std::vector<std::string> p24;
  for (int i = 0; i < 24; ++i) p24.push_back(std::to_string(i + 1) + " 50 1 1");
  asked.clear();
  // The hook is still null, so a question would have made the load fail; success shows that 24
  // sets need none.
  EXPECT_TRUE(LoadText(t, Chart("NUMBER_OF_SETS 24\n", "SAMPLE_ID LAB_L LAB_A LAB_B", p24)));
  ChartInputQueryProc = saved;
}

// Little CMS reads our file as it stands (it refuses one without NUMBER_OF_FIELDS); every row
// gives back the patch its name stands for. A double quote in the info would end its string.
TEST_F(ColorCheckerFile, LittleCmsReadsOurFile) {
  TPatchgridTable t;
  FillSample(t);
  // The double quotes in the info are written as single quotes, which is what the INFO check below
  // expects.
  ASSERT_TRUE(t.SavePatchgrid(WPath("ours.txt"), "for \"lcms\""));
  // Null puts back the default error handler of Little CMS, in case another one was set in this
  // process.
  cmsSetLogErrorHandler(nullptr);
  cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, Path("ours.txt").c_str());
  ASSERT_NE(it8, nullptr) << Read("ours.txt");
  EXPECT_STREQ(cmsIT8GetSheetType(it8), "CGATS.17");
  EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"), 24.0);
  EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_FIELDS"), 8.0);
  EXPECT_STREQ(cmsIT8GetProperty(it8, "INFO"), "for 'lcms'");
  const int nameField = cmsIT8FindDataFormat(it8, "SAMPLE_NAME");
  ASSERT_GE(nameField, 0);
  std::set<std::string> seen;
  for (int n = 0; n < 24; ++n) {
    SCOPED_TRACE(n);
    const std::string name = cmsIT8GetDataRowCol(it8, n, nameField);
    // Guards the two character accesses below, which take one letter and one digit.
    ASSERT_EQ(name.size(), 2u);
    // Together with the count after the loop this shows 24 different names, so no patch was
    // written twice and none left out.
    seen.insert(name);
    // The letter is the column and the digit the row, both counted from zero: C4 is Patch(2, 3),
    // index 20.
    const TPatchgridPatch& p = t.Patch(name[0] - 'A', name[1] - '1');
    EXPECT_NEAR(cmsIT8GetDataRowColDbl(it8, n, cmsIT8FindDataFormat(it8, "RGB_R")), p.Red, 0.005);
    EXPECT_NEAR(cmsIT8GetDataRowColDbl(it8, n, cmsIT8FindDataFormat(it8, "RGB_B")), p.Blue, 0.005);
    EXPECT_NEAR(cmsIT8GetDataRowColDbl(it8, n, cmsIT8FindDataFormat(it8, "LAB_L")), p.L, 0.0005);
    EXPECT_NEAR(cmsIT8GetDataRowColDbl(it8, n, cmsIT8FindDataFormat(it8, "LAB_A")), p.A, 0.005);
    EXPECT_NEAR(cmsIT8GetDataRowColDbl(it8, n, cmsIT8FindDataFormat(it8, "LAB_B")), p.B, 0.005);
  }
  EXPECT_EQ(seen.size(), 24u);
  cmsIT8Free(it8);
}

// Argyll's txt2ti3 reads files of the Gretag/Logo form (SampleID, SAMPLE_NAME, RGB_R.., LAB_L..)
// and writes a .ti3 with the names as quoted SAMPLE_LOC and no LGOROWLENGTH. It must read every
// patch of ours under its name, and we must read its file back to the same grid.
TEST_F(ColorCheckerFile, ArgyllReadsOurFileAndWeReadItsRewrite) {
  if (!HaveTool("txt2ti3")) GTEST_SKIP() << "Argyll's txt2ti3 is missing";
  TPatchgridTable t;
  ASSERT_TRUE(LoadChartReferenceTable(t, 0));
  for (int i = 0; i < 24; ++i) {
    // The channels follow three different patterns, so a channel that ended up in the wrong field
    // would be seen.
    t.Patches[size_t(i)].Red = float(i) / 23.0f;
    t.Patches[size_t(i)].Green = float(i % 5) / 4.0f;
    t.Patches[size_t(i)].Blue = 1.0f - float(i) / 23.0f;
  }
  ASSERT_TRUE(t.SavePatchgrid(WPath("ours.txt"), "ColorChecker"));
  int status = -1;
  const std::string log = testing::RunTool("txt2ti3 '" + Path("ours.txt") + "' '" + Path("argyll") + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << log;
  const std::string ti3 = Read("argyll.ti3");
  ASSERT_NE(ti3.find("SAMPLE_LOC"), std::string::npos) << ti3;

  // Data lines: SAMPLE_ID "name" R G B (0..100) L a b.
  std::istringstream lines(ti3.substr(ti3.find("\nBEGIN_DATA\n") + 12));
  std::string line;
  int read = 0;
  // Looks for END_DATA at the start of the line and nowhere else in it.
  while (std::getline(lines, line) && line.rfind("END_DATA", 0) != 0) {
    SCOPED_TRACE(line);
    char name[8] = {};
    double r, g, b, l, a, bb;
    // The sample number is read but not stored, so sscanf does not count it: one name and six
    // numbers make 7. The width of 7 leaves room for the terminator in the 8-byte name.
    ASSERT_EQ(std::sscanf(line.c_str(), "%*d \"%7[^\"]\" %lf %lf %lf %lf %lf %lf", name, &r, &g, &b, &l, &a, &bb), 7);
    const TPatchgridPatch& p = t.Patch(name[0] - 'A', name[1] - '1');
    EXPECT_NEAR(r / 100, p.Red, 0.005);
    EXPECT_NEAR(g / 100, p.Green, 0.005);
    EXPECT_NEAR(b / 100, p.Blue, 0.005);
    EXPECT_NEAR(l, p.L, 0.0005);
    EXPECT_NEAR(a, p.A, 0.005);
    EXPECT_NEAR(bb, p.B, 0.005);
    ++read;
  }
  // The loop would pass without a single check if there were no data lines, so their number is
  // checked too.
  EXPECT_EQ(read, 24);

  TPatchgridTable back;
  MessageCapture capture;
  ASSERT_TRUE(back.LoadPatchgrid(WPath("argyll.ti3"))) << ti3;
  // Without LGOROWLENGTH the longer side becomes the row, here the six letters against four
  // numbers, so the grid matches the one saved.
  EXPECT_EQ(back.Columns, 6);
  EXPECT_EQ(back.Rows, 4);
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(back.Patches[size_t(i)].L, t.Patches[size_t(i)].L, 5e-4);
    EXPECT_NEAR(back.Patches[size_t(i)].B, t.Patches[size_t(i)].B, 5e-3);
    EXPECT_EQ(back.Patches[size_t(i)].Name, PatchgridPatchName(i % 6, i / 6));
  }
  EXPECT_TRUE(capture.Texts().empty());
}

// Argyll's own ColorChecker reference (rows lettered A..D, columns numbered 01..06) lands patch
// for patch on the built-in table; read transposed, most patches would be tens of units off.
TEST_F(ColorCheckerFile, ArgyllColorCheckerReferenceLandsPatchForPatch) {
  const std::string file = "/usr/share/color/argyll/ref/ColorChecker.cie";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "argyll-ref is missing";
  TPatchgridTable argyll, builtIn;
  ASSERT_TRUE(argyll.LoadPatchgrid(UTF8ToWide(file)));
  ASSERT_TRUE(LoadChartReferenceTable(builtIn, 0));
  ASSERT_EQ(argyll.Columns, 6);
  ASSERT_EQ(argyll.Rows, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) {
      SCOPED_TRACE(argyll.Patch(c, r).Name);
      // The name stays as the file has it, letter for the row and two digits for the column: (3,
      // 2) is C04, where the built-in order would call the same place D3.
      EXPECT_EQ(argyll.Patch(c, r).Name, std::string(1, char('A' + r)) + "0" + char('1' + c));
      // The two references differ by up to 0.09 (index 5's b*).
      EXPECT_NEAR(argyll.Patch(c, r).L, builtIn.Patch(c, r).L, 0.1);
      EXPECT_NEAR(argyll.Patch(c, r).A, builtIn.Patch(c, r).A, 0.1);
      EXPECT_NEAR(argyll.Patch(c, r).B, builtIn.Patch(c, r).B, 0.1);
    }
  EXPECT_FLOAT_EQ(argyll.Patch(3, 2).L, 81.73f);  // "C04"
}

// A CGATS.17 file written by Little CMS (quoted LGOROWLENGTH, data lines led by a blank).
TEST_F(ColorCheckerFile, LittleCmsFileLoads) {
  cmsHANDLE it8 = cmsIT8Alloc(nullptr);
  ASSERT_NE(it8, nullptr);
  cmsIT8SetSheetType(it8, "CGATS.17");
  cmsIT8SetPropertyStr(it8, "LGOROWLENGTH", "6");
  // Little CMS sizes its format and data tables from these two counts, so both are set before the
  // first field name or value.
  cmsIT8SetPropertyDbl(it8, "NUMBER_OF_FIELDS", 5);
  cmsIT8SetPropertyDbl(it8, "NUMBER_OF_SETS", 24);
  const char* fields[] = {"SAMPLE_ID", "SAMPLE_NAME", "LAB_L", "LAB_A", "LAB_B"};
  for (int i = 0; i < 5; ++i) cmsIT8SetDataFormat(it8, i, fields[i]);
  // Row-major: A1, B1, .., F1, A2, ..
  for (int n = 0; n < 24; ++n) {
    const int column = n % 6, row = n / 6;
    const std::string name = PatchgridPatchName(column, row);
    cmsIT8SetDataRowCol(it8, n, 0, std::to_string(n + 1).c_str());
    cmsIT8SetDataRowCol(it8, n, 1, name.c_str());
    cmsIT8SetDataRowColDbl(it8, n, 2, 5.0 + n * 3.5);
    cmsIT8SetDataRowColDbl(it8, n, 3, n - 10.0);
    cmsIT8SetDataRowColDbl(it8, n, 4, 2.0 * n);
  }
  ASSERT_TRUE(cmsIT8SaveToFile(it8, Path("lcms17.txt").c_str()));
  cmsIT8Free(it8);
  const std::string written = Read("lcms17.txt");
  // Makes sure the file really has the quoted row length; otherwise loading it would not test that
  // form.
  ASSERT_NE(written.find("LGOROWLENGTH\t\"6\""), std::string::npos) << written;

  TPatchgridTable t;
  ASSERT_TRUE(t.LoadPatchgrid(WPath("lcms17.txt")));
  EXPECT_EQ(t.Columns, 6);
  EXPECT_EQ(t.Rows, 4);
  for (int n = 0; n < 24; ++n) {
    SCOPED_TRACE(n);
    // The values come back through text written by Little CMS, so they are compared within a small
    // tolerance and not exactly.
    EXPECT_NEAR(t.Patches[size_t(n)].L, 5.0 + n * 3.5, 1e-4);
    EXPECT_NEAR(t.Patches[size_t(n)].A, n - 10.0, 1e-4);
    EXPECT_NEAR(t.Patches[size_t(n)].B, 2.0 * n, 1e-4);
    EXPECT_EQ(t.Patches[size_t(n)].Name, PatchgridPatchName(n % 6, n / 6));
  }
}

}  // namespace
}  // namespace chromlet
