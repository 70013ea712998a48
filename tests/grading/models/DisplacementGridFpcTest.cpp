// Free Pascal's own component reader and writer (TReader, TWriter) against our "DGRD" block:
// it reads the block we write, value by value and record by record, and writes one that we load.
// Skipped when fpc is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "grading/models/DisplacementGridDots.h"
#include "tests/support/ExternalTools.h"

namespace chromlet {
namespace {

namespace fs = std::filesystem;

// The Pascal client is compiled once for the whole suite and then run by each test in its own
// process, with files as the only exchange. The results of the compilation are static because
// suite setup runs before a test object exists.
class FpcComponentStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning here leaves available_ false and folder_ empty, so the tests are skipped and the
    // teardown has nothing to delete.
    if (!testing::HaveTool("fpc")) return;
    // The process number keeps test runs at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("chromlet-fpc-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    const std::string source = std::string(CHROMLET_TEST_DATA) + "/grading/models/dgrd_client.pas";
    int status = -1;
    compileLog_ = testing::RunTool(
        "fpc -v0 -FE'" + folder_.string() + "' -FU'" + folder_.string() + "' '" + source + "' 2>&1", &status);
    // Both the exit status and the program file are checked, so a compiler that ends quietly
    // without output still counts as a failure.
    compiled_ = status == 0 && fs::exists(folder_ / "dgrd_client");
    available_ = true;
  }
  static void TearDownTestSuite() {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "fpc is not installed";
    // A missing compiler skips the tests, but a client that does not compile fails them and shows
    // the compiler's log.
    ASSERT_TRUE(compiled_) << compileLog_;
  }
  static std::string Client(const std::string& mode, const fs::path& file, int& status) {
    status = -1;  // a client that cannot start is a failure
    return testing::RunTool("'" + (folder_ / "dgrd_client").string() + "' " + mode + " '" + file.string() + "' 2>&1",
                            &status);
  }
  static inline fs::path folder_;
  static inline std::string compileLog_;
  static inline bool available_ = false;
  static inline bool compiled_ = false;
};

TEST_F(FpcComponentStream, ReadsOurBlock) {
  T2DEnvelopeDots g;
  g.SetBounds(-1000, -200, 1000, 40000);  // int16, int8 and int32 forms
  g.SetNumberOfDotsRow(2);
  g.SetNumberOfDotsCol(3);
  // The layout spreads the dots between the bounds, so bounds and counts have to be set first.
  g.InitializeRectangular(true);
  TDotPoint d = g.Dots[2][1];
  d.X = -123456;
  d.Value = 77;
  d.Color = 0x00C08040;
  d.Selected = 1;
  d.MarkColor = -5;
  // Only the current dot is altered. Its start dot keeps (1000, 40000), which is why the sixth and
  // the last expected lines differ.
  g.Dots[2][1] = d;
  const fs::path file = folder_ / "ours.dgrd";
  {
    // The inner scope closes the file, and so writes out its buffer, before the client opens it.
    std::ofstream out(file, std::ios::binary);
    g.SaveToStream(out);
  }
  int status = 0;
  const std::string text = Client("read", file, status);
  ASSERT_EQ(status, 0) << text;
  std::ostringstream expected;
  expected << "magic DGRD\ntag 16\nversion 2\ntext []\ncircular FALSE\nminx -1000\nminy -200\nmaxx 1000\n"
              "maxy 40000\nrows 2\ncols 3\nsize 50\nrecord 50\n";
  // Row by row, current dots then start dots: X Y Value Color Pinned Selected Visible Mark U V.
  const char* dots[12] = {
      "-1000 -200 0 0 1 0 1 0 0 0",  "0 -200 0 0 0 0 1 0 500 0",     "1000 -200 0 0 1 0 1 0 1000 0",
      "-1000 40000 0 0 1 0 1 0 0 1000", "0 40000 0 0 0 0 1 0 500 1000",
      "-123456 40000 77 12615744 1 1 1 -5 1000 1000",
      "-1000 -200 0 0 1 0 1 0 0 0",  "0 -200 0 0 0 0 1 0 500 0",     "1000 -200 0 0 1 0 1 0 1000 0",
      "-1000 40000 0 0 1 0 1 0 0 1000", "0 40000 0 0 0 0 1 0 500 1000", "1000 40000 0 0 1 0 1 0 1000 1000"};
  for (int k = 0; k < 12; ++k) expected << "dot " << k << " " << dots[k] << "\n";
  // The reader must stop exactly at the end of the file, with no bytes left over and none missing.
  expected << "position " << fs::file_size(file) << " of " << fs::file_size(file) << "\n";
  EXPECT_EQ(text, expected.str());
}

TEST_F(FpcComponentStream, WritesABlockWeLoad) {
  const fs::path file = folder_ / "fpc.dgrd";
  int status = 0;
  const std::string log = Client("write", file, status);
  ASSERT_EQ(status, 0) << log;
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Free Pascal writes the empty text in its 8-bit form, 06 00.
  ASSERT_GT(bytes.size(), 10u);
  // Four bytes of magic and two integers of two bytes each put the text at offset 8. The size
  // check above matters because substr throws when it starts beyond the end.
  EXPECT_EQ(bytes.substr(8, 2), std::string("\x06\x00", 2));
  std::istringstream stream(bytes + "next");
  T2DEnvelopeDots g;
  ASSERT_TRUE(g.LoadFromStream(stream, true));
  EXPECT_FALSE(g.Circular);
  EXPECT_EQ(g.MinX, -1000);
  EXPECT_EQ(g.MinY, -300);
  EXPECT_EQ(g.MaxY, 70000);
  ASSERT_EQ(g.Cols, 3);
  ASSERT_EQ(g.Rows, 2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE(::testing::Message() << i << "," << j);
      // The start dots are one unit to the right of the current ones, so mixing up the two sets
      // would show. The values 10 i + j - 20 differ for all six dots, which exposes swapped rows
      // and columns.
      const TDotPoint d = g.Dots[size_t(i)][size_t(j)], s = g.StartDots[size_t(i)][size_t(j)];
      EXPECT_EQ(int32_t(d.X), i * 1000 - 1000);
      EXPECT_EQ(int32_t(s.X), i * 1000 - 1000 + 1);
      EXPECT_EQ(int32_t(d.Y), j * 70300 - 300);
      EXPECT_EQ(int32_t(d.Value), 10 * i + j - 20);
      EXPECT_EQ(int32_t(d.Color), 0x00FF8000 + i);
      EXPECT_EQ(int(d.Pinned), (i + j) % 2);
      EXPECT_EQ(int32_t(d.MarkColor), -i);
      EXPECT_FLOAT_EQ(float(d.U), i / 2.0f);
    }
  std::string rest;
  stream >> rest;
  EXPECT_EQ(rest, "next");
}

}  // namespace
}  // namespace chromlet
