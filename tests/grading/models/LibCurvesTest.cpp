// Curve files of other programs. Where a real program reads the format (OpenColorIO for the
// 1D cube, Lua for .lrtemplate, xmllint and exiftool for .xmp and .copreset) it reads what we
// write; .acv fixtures come from Python's struct module, built from the format's tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/LogGamma.h"
#include "core/DebugLog.h"
#include "core/LogFile.h"
#include "grading/models/LibCurves.h"
#include "grading/models/LibCurves_internal.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::CurveFilesTest;
using testing::HaveTool;
using testing::MessageCapture;
using testing::PointsText;
using testing::RunCommand;
using testing::SetPoints;

// Checks the import and export of tone curves as .acv, .rtc, JSON, 1D .cube, .lrtemplate, .xmp and
// .copreset. Files are written to the test directory and then either loaded back into
// TEnvelopeDots curves or handed to an independent reader such as Python, Lua or exiftool. The
// formats store levels of 0 to 255 or fractions of 0 to 1, so a round trip rounds, and the
// expected points spell out that rounding. A failure is checked through the false result, the
// exact text in MessageCapture and curves left as they were. Where an outside tool is not
// installed, the part that needs it is skipped.
class LibCurves : public CurveFilesTest {
 protected:
  // Writes bytes built by Python's struct module: expr is a Python expression of bytes.
  void PythonBytes(const std::string& name, const std::string& expr) {
    // The script stands in double quotes on the command line, so expr may contain single quotes
    // only. The path travels as an argument and stays out of the Python source.
    const std::string command = "/usr/bin/python3 -c \"import struct,sys; open(sys.argv[1],'wb').write(" + expr +
                                ")\" '" + Path(name) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The file as big-endian 16-bit words, decoded by Python.
  std::string PythonWords(const std::string& name) {
    // The number of words follows from the file length. A file of odd length makes unpack fail,
    // and the comparison with it.
    return RunCommand("/usr/bin/python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                      "print(' '.join(str(v) for v in struct.unpack('>%dH' % (len(d) // 2), d)))\" '" +
                      Path(name) + "'");
  }
};

// --- .acv ---

TEST_F(LibCurves, ACVFixturesFromPythonStruct) {
  // Master: (out 0, in 0), (128, 64), (255, 255); red: (10, 0), (250, 255).
  PythonBytes("two.acv",
              "struct.pack('>HH', 4, 2) + struct.pack('>H', 3) + struct.pack('>6H', 0, 0, 128, 64, 255, 255)"
              " + struct.pack('>H', 2) + struct.pack('>4H', 10, 0, 250, 255)");
  MessageCapture capture;
  TEnvelopeDots master, red, green;
  SetPoints(green, {{0, 1}, {16384, 2}});
  // In 64 -> ceil(64·16384 / 255) = 4113 (4113·255 div 16384 = 64 again), out 128 ->
  // 128·32767 div 255 = 16447.
  EXPECT_TRUE(LoadACVCurves(WPath("two.acv"), &master, &red, nullptr, nullptr));
  EXPECT_EQ(PointsText(master), "(0,0)(4113,16447)(16384,32767)");
  // Output 10 gives 10·32767 div 255 = 1284 and 250 gives 32124; fractions are cut off. The loader
  // takes null for channels the caller does not want.
  EXPECT_EQ(PointsText(red), "(0,1284)(16384,32124)");
  EXPECT_TRUE(master.Calculated);
  EXPECT_TRUE(capture.Texts().empty());

  // Green is asked for but the file ends after red: reported, false, green unchanged.
  EXPECT_FALSE(LoadACVCurves(WPath("two.acv"), &master, &red, &green, nullptr));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"LoadACVCurves failed - curve from file " + Path("two.acv") +
                                                      " can't be loaded"});
  // Master and red can be read from this file, yet the missing third curve makes the whole call
  // fail; green keeps its old dots.
  EXPECT_EQ(PointsText(green), "(0,1)(16384,2)");
}

TEST_F(LibCurves, ACVReadAndWrittenAgainKeepsItsBytes) {
  // Nineteen points (the writer's most) per file, fourteen files: every input level 1..238 once,
  // with a spread of outputs; each file written again equals itself.
  for (int start = 1; start <= 14; ++start) {
    SCOPED_TRACE(start);
    const std::string s = std::to_string(start);
    // The inner inputs are start + (i - 1)·14 for i from 1 to 17, so the last file reaches 14 +
    // 224 = 238. Outputs jump about because the format does not ask for a rising curve.
    PythonBytes("round.acv", "struct.pack('>HH', 4, 1) + struct.pack('>H', 19) + struct.pack('>HH', 0, 0) + "
                             "b''.join(struct.pack('>HH', (i * 37) % 256, " + s + " + (i - 1) * 14) for i in range(1, 18))"
                             " + struct.pack('>HH', 255, 255)");
    TEnvelopeDots master;
    ASSERT_TRUE(LoadACVCurves(WPath("round.acv"), &master, nullptr, nullptr, nullptr));
    ASSERT_TRUE(SaveACVCurves(WPath("again.acv"), master, nullptr, nullptr, nullptr));
    // Equal bytes need opposite rounding in the two directions: the reader rounds an input level
    // up to the next X, and the writer cuts it back to the same level.
    EXPECT_EQ(Read("round.acv"), Read("again.acv"));
  }
}

TEST_F(LibCurves, ACVRefusals) {
  struct Case {
    const char* name;
    const char* bytes;  // a Python expression
    std::string message;
  };
  const std::string path = Path("bad.acv");
  // The cases isolate one cause each. The 51 points come with all their 204 bytes, so only the
  // count is wrong, while "points cut short" announces 12 bytes and has 8. Three bytes do not even
  // fill the header, which has its own message.
  const Case cases[] = {
      {"version 1", "struct.pack('>HH', 1, 1) + struct.pack('>5H', 2, 0, 0, 255, 255)",
       "LoadACVCurves failed - file " + path + " can't be loaded"},
      {"16 curves", "struct.pack('>HH', 4, 16)", "LoadACVCurves failed - file " + path + " can't be loaded"},
      {"3 bytes", "bytes([0, 4, 0])", "LoadACVCurves failed - file " + path + " seems to be empty"},
      {"51 points", "struct.pack('>HHH', 4, 1, 51) + bytes(204)",
       "LoadACVCurves failed - curve from file " + path + " can't be loaded"},
      {"1 point", "struct.pack('>HHH', 4, 1, 1) + bytes(4)",
       "LoadACVCurves failed - curve from file " + path + " can't be loaded"},
      {"points cut short", "struct.pack('>HHH', 4, 1, 3) + bytes(8)",
       "LoadACVCurves failed - curve from file " + path + " can't be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PythonBytes("bad.acv", c.bytes);
    MessageCapture capture;
    TEnvelopeDots master;
    SetPoints(master, {{0, 5}, {16384, 6}});
    EXPECT_FALSE(LoadACVCurves(WPath("bad.acv"), &master, nullptr, nullptr, nullptr));
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.message});
    // The dots set beforehand must survive a refused file.
    EXPECT_EQ(PointsText(master), "(0,5)(16384,6)");
  }
  MessageCapture capture;
  TEnvelopeDots master;
  EXPECT_FALSE(LoadACVCurves(WPath("missing.acv"), &master, nullptr, nullptr, nullptr));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"LoadACVCurves failed - can't open file " + Path("missing.acv")});
}

TEST_F(LibCurves, ACVWriterAsPythonReadsIt) {
  TEnvelopeDots master, blue;
  SetPoints(master, {{0, 0}, {8192, 16384}, {16384, 32767}});
  SetPoints(blue, {{0, 1000}, {16384, 30000}});
  // Null channels are left out of the count, so master and blue make a file of two curves.
  ASSERT_TRUE(SaveACVCurves(WPath("out.acv"), master, nullptr, nullptr, &blue));
  // Header 4, 2 curves; (8192, 16384) as output 128, input 127; the end point as 255, 255.
  EXPECT_EQ(PythonWords("out.acv"), "4 2 3 0 0 128 127 255 255 2 7 0 234 255\n");
  TEnvelopeDots master2, blue2;
  // The file does not name its channels. Curves are handed out in order, so the saved blue comes
  // back in the place of red.
  ASSERT_TRUE(LoadACVCurves(WPath("out.acv"), &master2, &blue2, nullptr, nullptr));
  // The middle dot shifts a little: input 127 becomes ceil(127·16384 / 255) = 8160 and output 128
  // becomes 16447.
  EXPECT_EQ(PointsText(master2), "(0,0)(8160,16447)(16384,32767)");

  ASSERT_TRUE(SaveACVCurves(WPath("alone.acv"), master, nullptr, nullptr, nullptr));
  EXPECT_EQ(Read("alone.acv").substr(0, 4), std::string("\x00\x04\x00\x01", 4));
}

TEST_F(LibCurves, ACVWriterRefusesBeforeCreatingTheFile) {
  TEnvelopeDots master, red, single;
  // Twelve dots are within the limit, so the refusals below stem from red with 20 or from blue
  // with a single dot.
  master.ResetDots(12);
  red.ResetDots(20);
  SetPoints(single, {{0, 0}});
  // An existing file shows whether the writer checks all curves before it opens the target;
  // opening first would empty it.
  Write("keep.acv", "old");
  struct Case {
    const TEnvelopeDots* red;
    const TEnvelopeDots* blue;
    std::string message;
  };
  const Case cases[] = {
      {&red, nullptr,
       "Can not save Curves to ACV: Red curve contains 20 points, while ACV format allows not more than 19. "
       "Please remove some points and try again"},
      {nullptr, &single, "SaveACVCurves failed - wrong number of points"},
  };
  for (const Case& c : cases) {
    MessageCapture capture;
    EXPECT_FALSE(SaveACVCurves(WPath("new.acv"), master, c.red, nullptr, c.blue));
    EXPECT_FALSE(SaveACVCurves(WPath("keep.acv"), master, c.red, nullptr, c.blue));
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{c.message, c.message}));
    EXPECT_FALSE(FileExistsW(Path("new.acv")));
    EXPECT_EQ(Read("keep.acv"), "old");
  }
  MessageCapture capture;
  // This writer does not create missing folders, unlike the .lrtemplate writer below.
  EXPECT_FALSE(SaveACVCurves(WPath("no/such/folder.acv"), master, nullptr, nullptr, nullptr));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Can not create " + Path("no/such/folder.acv")});
}

// --- .rtc ---

TEST_F(LibCurves, SplineCurveText) {
  // Of the data lines two count: "0.5\t0.25", which shows that a tab separates as well as a space,
  // and "1 1". The others have a value outside 0 to 1 or start without a digit.
  Write("c.rtc", "Spline\r\n0.5 1.2\n0.5\t0.25\n-0.1 0.5\n.7 0.5\n1 1\n");
  TEnvelopeDots curve;
  // Loading adds to the dots already present and does not clear them, which is why (0,0) appears
  // in the result although the file lacks it.
  SetPoints(curve, {{0, 0}, {8150, 3}});
  ASSERT_TRUE(LoadSplineCurve(WPath("c.rtc"), curve));
  // (8192, 8192) replaces (8150, 3) within 100; the other lines are skipped.
  EXPECT_EQ(PointsText(curve), "(0,0)(8192,8192)(16384,32767)");

  ASSERT_TRUE(SaveSplineCurve(WPath("out.rtc"), curve));
  // Y is divided by 32768 here, so full height 32767 is written as 0.99997 and not as 1.
  EXPECT_EQ(Read("out.rtc"), "Spline\n0.00000 0.00000\n0.50000 0.25000\n1.00000 0.99997\n");

  MessageCapture capture;
  EXPECT_FALSE(LoadSplineCurve(WPath("missing.rtc"), curve));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to read JSON Curves from " + Path("missing.rtc")});
}

// --- JSON ---

TEST_F(LibCurves, JSONToneResponseLists) {
  // The list breaks across lines, and the spacing after the colons differs, so the reader cannot
  // work line by line.
  const std::string list = "[0, 0.25,\n 0.5, 0.75, 1]";
  Write("trc.json", "{\"RedTRC\": " + list + ", \"GreenTRC\":" + list + ",\r\n \"BlueTRC\": [0, 1]}");
  // The sampled curves are traced to MyJSONCurve.txt in TEMP, only while debug logging is on.
  const char* savedTemp = std::getenv("TEMP");
  const std::string oldTemp = savedTemp ? savedTemp : "";
  // TEMP points into the test directory for the two loads, so the trace file can be found there
  // and does not litter the real one.
  setenv("TEMP", dir_.c_str(), 1);
  MessageCapture capture;
  TEnvelopeDots red, green, blue;
  // The load without debug logging comes first; after the other one the trace file would exist in
  // any case.
  const bool quietOk = LoadJSONCurves(WPath("trc.json"), red, green, blue);
  const bool quietTrace = std::filesystem::exists(Path("MyJSONCurve.txt"));
  DebugMode = true;
  const bool ok = LoadJSONCurves(WPath("trc.json"), red, green, blue);
  DebugMode = false;
  const int debugLines = CountLinesInFile(Path("MyJSONCurve.txt"));
  // The environment is restored before the first assertion that can end the test, so a failure
  // does not leak the changed TEMP into other tests.
  if (savedTemp) setenv("TEMP", oldTemp.c_str(), 1); else unsetenv("TEMP");
  ASSERT_TRUE(quietOk);
  EXPECT_FALSE(quietTrace);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(capture.Texts().empty());
  // The curve takes every fourth of 257 samples, 256 / 4 + 1 = 65 dots, which puts neighbours
  // 16384 / 64 = 256 apart.
  ASSERT_EQ(red.Count, 65);
  EXPECT_EQ(red.Dots[1].X, 256);
  // q = 128: sample (5 - 1)·128 div 256 = 2, 0.5 -> ProPhoto 0.5^(1/1.8) = 0.680395 -> ·32768.
  EXPECT_EQ(red.Dots[32].X, 8192);
  EXPECT_EQ(red.Dots[32].Y, 22295);
  EXPECT_EQ(red.Dots[64].Y, 32767);
  EXPECT_EQ(PointsText(green), PointsText(red));
  // Samples are picked by index without interpolation, so a list of two stays at its first value
  // for the whole lower half.
  EXPECT_EQ(blue.Dots[32].Y, 0);  // (2 - 1)·128 div 256 = 0
  // The trace has one line per sample, 257 for each of the three channels.
  EXPECT_EQ(debugLines, 3 * 257);
}

TEST_F(LibCurves, JSONWithoutAChannelLeavesThatCurve) {
  Write("trc.json", "{\"Other\": [1, 1], \"RedTRC\": [0, 1], \"BlueTRC\": [0, 0.5]}");
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  MessageCapture capture;
  TEnvelopeDots red, green, blue;
  SetPoints(green, {{0, 7}, {16384, 8}});
  const bool ok = LoadJSONCurves(WPath("trc.json"), red, green, blue);
  // Restored ahead of the checks, because the working directory belongs to the whole process.
  std::filesystem::current_path(saved);
  EXPECT_FALSE(ok);
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"LoadJSONCurves failed - \"GreenTRC\" not found in " + Path("trc.json")});
  EXPECT_EQ(PointsText(green), "(0,7)(16384,8)");
  // The missing channel makes the call return false, but the ones before and after it are still
  // loaded.
  EXPECT_EQ(red.Count, 65);
  EXPECT_EQ(blue.Count, 65);

  MessageCapture missing;
  EXPECT_FALSE(LoadJSONCurves(WPath("none.json"), red, green, blue));
  EXPECT_EQ(missing.Texts(), std::vector<std::string>{"Failed to read JSON Curves from " + Path("none.json")});
}

// --- 1D .cube ---

std::vector<float> CubeValues(const std::string& text) {
  std::vector<float> values;
  std::istringstream lines(text);
  std::string line;
  // Header lines start with a letter, so the first character is enough to find the data. stof
  // stops at the space and yields the first of the three equal columns.
  while (std::getline(lines, line))
    if (!line.empty() && (line[0] == '0' || line[0] == '1')) values.push_back(std::stof(line));
  return values;
}

TEST_F(LibCurves, Cube1DOfTheDiagonal) {
  TEnvelopeDots curve;
  curve.ResetDots(2);
  ASSERT_TRUE(SaveCube1DCurve(WPath("linear.cube"), curve, gkLinear));
  const std::string text = Read("linear.cube");
  EXPECT_EQ(text.rfind("LUT_1D_SIZE 256\nDOMAIN_MIN\t0.0 0.0 0.0\nDOMAIN_MAX\t1.0 1.0 1.0\n0.00000 0.00000 0.00000\n", 0), 0u);
  EXPECT_NE(text.find("\n0.50196 0.50196 0.50196\n"), std::string::npos);  // 128 / 255
  // The last row takes 24 characters. Full height is written as exactly 1 here, unlike in the .rtc
  // text.
  EXPECT_EQ(text.substr(text.size() - 24), "1.00000 1.00000 1.00000\n");
  const std::vector<float> values = CubeValues(text);
  ASSERT_EQ(values.size(), 256u);
  // The allowance is half of the fifth decimal, plus a little for the float.
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(values[i], i / 255.0, 0.5e-5 + 1e-6) << i;
}

TEST_F(LibCurves, Cube1DAsOpenColorIOReadsIt) {
  if (!HaveTool("ociochecklut")) GTEST_SKIP() << "ociochecklut is not installed";
  TEnvelopeDots curve;
  curve.ResetDots(2);
  ASSERT_TRUE(SaveCube1DCurve(WPath("master.cube"), curve, gkSRGB));
  const std::vector<float> values = CubeValues(Read("master.cube"));
  ASSERT_EQ(values.size(), 256u);
  // 0.5 falls between entries 127 and 128, 0.5 of the way.
  const float expected = values[127] + (values[128] - values[127]) * 0.5f;
  // The curve is the diagonal, so the table holds the bare sRGB decoding. The straight line
  // between two entries differs slightly from the curved function, hence 2e-4.
  EXPECT_NEAR(expected, GammaSRGBToLinear(0.5f), 2e-4);
  std::istringstream out(RunCommand("ociochecklut '" + Path("master.cube") + "' 0.5 0.5 0.5 2>&1"));
  // Output that does not begin with three numbers leaves at least one of these far from the
  // expected value.
  float r = -1, g = -1, b = -1;
  out >> r >> g >> b;
  EXPECT_NEAR(r, expected, 1e-5);
  EXPECT_NEAR(g, expected, 1e-5);
  EXPECT_NEAR(b, expected, 1e-5);
}

// --- .lrtemplate ---

TEST_F(LibCurves, LRTemplateAsLuaReadsIt) {
  TEnvelopeDots master, red, green, blue;
  SetPoints(master, {});
  // Twenty dots on a bent curve are more than the template takes; the Lua check below finds 28
  // numbers, which is 14 points.
  for (int i = 0; i < 20; ++i) master.AddDot(i * 862, int(32767 * std::sqrt(i / 19.0)), 10);
  SetPoints(red, {{0, 0}, {4000, 9000}, {8192, 16384}, {12000, 25000}, {16384, 32767}});
  SetPoints(green, {{0, 2000}, {16384, 30000}});
  SetPoints(blue, {{0, 0}, {100, 500}, {16384, 32767}});  // two points closer than 128
  const std::string before = PointsText(master);
  // The folders sub/dir do not exist yet and are created by the writer.
  ASSERT_TRUE(SaveLRTemplateCurves(WPath("sub/dir/Look.LRTEMPLATE"), master, red, green, blue,
                                   "\t\t\tCameraProfile = \"Chromlet Look\","));
  EXPECT_EQ(PointsText(master), before);  // the caller's curves are not thinned
  const std::string text = Read("sub/dir/Look.LRTEMPLATE");
  // The title is the file name without its extension, which is recognised in capitals too.
  EXPECT_NE(text.find("\tinternalName = \"Look\",\r\n\ttitle = \"Look\",\r\n"), std::string::npos);
  // Levels are cut off, not rounded: 4000·255/16384 = 62.2 gives 62, 9000·255/32767 = 70.04 gives
  // 70, and both halves of (8192,16384) give 127.
  EXPECT_NE(text.find("\t\t\tToneCurvePV2012Red = {\r\n\t\t\t\t0,\r\n\t\t\t\t0,\r\n\t\t\t\t62,\r\n\t\t\t\t70,\r\n"
                      "\t\t\t\t127,\r\n\t\t\t\t127,\r\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");

  if (!HaveTool("lua5.4")) GTEST_SKIP() << "lua5.4 is not installed";
  // Running the file as Lua proves its syntax. The lists hold X and Y in turn and are counted from
  // 1, so element 5 of red is the X of its third point.
  const std::string script = "dofile('" + Path("sub/dir/Look.LRTEMPLATE") +
                             "') local t = s.value.settings print(#t.ToneCurvePV2012, #t.ToneCurvePV2012Red, "
                             "#t.ToneCurvePV2012Green, #t.ToneCurvePV2012Blue, t.CameraProfile, s.title, "
                             "t.ToneCurvePV2012Red[5], s.version, #s.id, #s.value.uuid)";
  // Blue has 4 numbers because its dot at X 100 lies closer than 128 to the first one and is
  // dropped. The last two figures are the lengths of the GUID texts.
  EXPECT_EQ(RunCommand("lua5.4 -e \"" + script + "\" 2>&1"), "28\t10\t4\t4\tChromlet Look\tLook\t127\t0\t36\t36\n");
}

TEST_F(LibCurves, LRTemplateRoundTripPutsEachCurveInItsPlace) {
  TEnvelopeDots master, red, green, blue;
  SetPoints(master, {{0, 0}, {16384, 32767}});
  SetPoints(red, {{0, 0}, {8192, 16384}, {16384, 32767}});
  // 8224 is the Y that level 64 maps to, so this dot comes through the round trip unchanged, while
  // 20000 falls to level 155 and returns as 19917.
  SetPoints(green, {{0, 8224}, {16384, 32767}});
  SetPoints(blue, {{0, 0}, {16384, 20000}});
  ASSERT_TRUE(SaveLRTemplateCurves(WPath("x.lrtemplate"), master, red, green, blue, ""));
  // Equal positions mean that the settings open directly with ParametricDarks; the empty extra
  // text leaves no blank line behind.
  EXPECT_EQ(Read("x.lrtemplate").find("\t\tsettings = {\r\n\t\t\tParametricDarks = 0,\r\n"), Read("x.lrtemplate").find("\t\tsettings"));
  TEnvelopeDots m, r, g, b;
  ASSERT_TRUE(LoadLRTemplateCurves(WPath("x.lrtemplate"), m, r, g, b));
  EXPECT_EQ(PointsText(m), "(0,0)(16384,32767)");
  EXPECT_EQ(PointsText(r), "(0,0)(8160,16319)(16384,32767)");  // 127 -> Round(127/255·16384)
  EXPECT_EQ(PointsText(g), "(0,8224)(16384,32767)");           // 64 -> 8224
  EXPECT_EQ(PointsText(b), "(0,0)(16384,19917)");              // 155 -> 19917
}

TEST_F(LibCurves, LRTemplateReaderStopsAt131Points) {
  std::string text = "s = {\n\tvalue = {\n\t\tsettings = {\n\t\t\tToneCurvePV2012 = {\n";
  for (int i = 0; i < 140; ++i) text += "\t\t\t\t" + std::to_string(i) + ",\n\t\t\t\t" + std::to_string(i) + ",\n";
  // The second list departs from the usual layout in its lower-case key, empty lines, odd
  // indentation and a missing comma after 64.
  text += "\t\t\t},\n\t\t\ttonecurvepv2012green = {\n\n  0,\n\t\t\t\t0,\n\t\t\t\t128,\n64\n\t\t\t\t255,\n\t\t\t\t255,\n\t\t\t},\n";
  Write("big.lrtemplate", text);
  MessageCapture capture;
  TEnvelopeDots m, r, g, b;
  SetPoints(r, {{1, 2}});
  ASSERT_TRUE(LoadLRTemplateCurves(WPath("big.lrtemplate"), m, r, g, b));
  // Surplus points are dropped with a warning, and the call still succeeds.
  EXPECT_EQ(m.Count, 131);
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"A Lightroom tone curve lists more than 131 points; the first 131 are kept"});
  EXPECT_EQ(PointsText(g), "(0,0)(8224,8224)(16384,32767)");  // any case, blank lines skipped
  // A curve the file does not mention keeps its dots.
  EXPECT_EQ(PointsText(r), "(1,2)");
  EXPECT_FALSE(LoadLRTemplateCurves(WPath("none.lrtemplate"), m, r, g, b));
}

TEST_F(LibCurves, LRTemplateFailedStageEndsWithFalse) {
  TEnvelopeDots curve;
  curve.ResetDots(2);
  MessageCapture capture;
  // /dev/full opens and refuses every write.
  EXPECT_FALSE(SaveLRTemplateCurves(u"/dev/full", curve, curve, curve, curve, ""));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Exception in SaveLRTemplateCurves 1 to /dev/full"});
  MessageCapture refused;
  // "file" is a regular file, so no folder of that name can be made and the target cannot be
  // opened.
  Write("file", "x");
  EXPECT_FALSE(SaveLRTemplateCurves(WPath("file/x.lrtemplate"), curve, curve, curve, curve, ""));
  ASSERT_EQ(refused.Texts().size(), 1u);
  // 20 is the Linux error number ENOTDIR: a part of the path is not a directory.
  EXPECT_EQ(refused.Texts()[0], "Error #20 saving LRTemplate curves: can't write to " + Path("file/x.lrtemplate"));
}

// --- .xmp ---

TEST_F(LibCurves, XMPAsXmllintAndExiftoolReadIt) {
  TEnvelopeDots master, red, green, blue;
  SetPoints(master, {{0, 0}, {8192, 16384}, {16384, 32767}});
  SetPoints(red, {{0, 1000}, {16384, 32767}});
  SetPoints(green, {{0, 0}, {16384, 30000}});
  SetPoints(blue, {{0, 0}, {4000, 5000}, {16384, 32767}});
  // The ampersand in the name has to be escaped in the XML, or the document would not be well
  // formed.
  ASSERT_TRUE(SaveXMPCurves(WPath("A&B.xmp"), master, red, green, blue, ""));
  const std::string text = Read("A&B.xmp");
  // An empty profile argument leaves its line blank between the two attributes; the second file
  // below shows it filled.
  EXPECT_NE(text.find("   crs:ToneCurveName2012=\"Custom\"\n\n   crs:HasSettings=\"True\">\n"), std::string::npos);
  EXPECT_NE(text.find("<rdf:li xml:lang=\"x-default\">A&amp;B</rdf:li>"), std::string::npos);
  EXPECT_NE(text.find("    <rdf:Seq>\r\n     <rdf:li>0, 0</rdf:li>\r\n     <rdf:li>127, 127</rdf:li>\r\n"),
            std::string::npos);
  ASSERT_TRUE(SaveXMPCurves(WPath("profile.xmp"), master, red, green, blue, "   crs:CameraProfile=\"Chromlet\""));
  EXPECT_NE(Read("profile.xmp").find("\"Custom\"\n   crs:CameraProfile=\"Chromlet\"\n   crs:HasSettings"),
            std::string::npos);

  if (HaveTool("xmllint")) {
    int status = -1;
    // With --noout the tool prints errors only, so empty output and status 0 together mean
    // well-formed XML. The -1 above cannot be taken for success.
    EXPECT_EQ(RunCommand("xmllint --noout '" + Path("A&B.xmp") + "' 2>&1", &status), "");
    EXPECT_EQ(status, 0);
  }
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  const std::string tags = RunCommand("exiftool -s -XMP-crs:all '" + Path("profile.xmp") + "' 2>&1");
  EXPECT_NE(tags.find("ToneCurvePV2012                 : 0, 0, 127, 127, 255, 255\n"), std::string::npos) << tags;
  // Y 1000 becomes 1000·255/32767 = 7.8, cut to 7, and 30000 becomes 233. The .acv writer divides
  // by 128 instead and gets 234 for the same height.
  EXPECT_NE(tags.find("ToneCurvePV2012Red              : 0, 7, 255, 255\n"), std::string::npos) << tags;
  EXPECT_NE(tags.find("ToneCurvePV2012Green            : 0, 0, 255, 233\n"), std::string::npos) << tags;
  EXPECT_NE(tags.find("ToneCurvePV2012Blue             : 0, 0, 62, 38, 255, 255\n"), std::string::npos) << tags;
  EXPECT_NE(tags.find("CameraProfile                   : Chromlet\n"), std::string::npos) << tags;
  EXPECT_NE(tags.find("Group                           : Chromlet\n"), std::string::npos) << tags;
}

// --- .copreset ---

TEST_F(LibCurves, CaptureOnePresetAsXmllintReadsIt) {
  TEnvelopeDots master, red, green, blue, luminance;
  // 19660 / 32767 is 0.59999, which four decimals show as 0.6000; reading it back gives 19660
  // again.
  SetPoints(master, {{0, 0}, {8192, 19660}, {16384, 32767}});
  SetPoints(red, {{0, 100}, {16384, 32767}});
  SetPoints(green, {{0, 0}, {16384, 30000}});
  SetPoints(blue, {{0, 0}, {4000, 5000}, {16384, 32767}});
  SetPoints(luminance, {{0, 0}, {16384, 16384}});
  ASSERT_TRUE(SaveCaptureOneCurves(WPath("Look.copreset"), master, red, green, blue, luminance));
  // The second file differs only in the case of its extension. The name stored inside drops
  // ".copreset" but keeps ".COPRESET", as the check further down shows.
  ASSERT_TRUE(SaveCaptureOneCurves(WPath("Look.COPRESET"), master, red, green, blue, luminance));
  const std::string text = Read("Look.copreset");
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<SL Engine=\"1200\">\r\n"
                       "\t<E K=\"GradationCurve\" V=\"0.0000,0.0000;0.5000,0.6000;1.0000,1.0000\" />\r\n"
                       "\t<E K=\"GradationCurveBlue\" V=\"0.0000,0.0000;0.2441,0.1526;1.0000,1.0000\" />\r\n",
                       0),
            0u);
  EXPECT_NE(text.find("\t<E K=\"Name\" V=\"Look\" />\r\n\t<E K=\"StyleSource\" V=\"Curve\" />\r\n\t<E K=\"UUID\" V=\"{"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 7), "</SL>\r\n");
  EXPECT_NE(Read("Look.COPRESET").find("V=\"Look.COPRESET\""), std::string::npos);

  TEnvelopeDots m, r, g, b, y;
  ASSERT_TRUE(LoadCaptureOneCurves(WPath("Look.copreset"), m, r, g, b, &y));
  EXPECT_EQ(PointsText(m), "(0,0)(8192,19660)(16384,32767)");
  // The fourth decimal is worth about 3.3 units of Y, so small heights may shift: 0.0031·32767 =
  // 101.6 is rounded to 102.
  EXPECT_EQ(PointsText(r), "(0,102)(16384,32767)");  // 100 / 32767 written as 0.0031
  EXPECT_EQ(PointsText(y), "(0,0)(16384,16384)");

  if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  // XPath picks the element by its K attribute, so this holds wherever the curve stands in the
  // file.
  EXPECT_EQ(RunCommand("xmllint --xpath \"string(//E[@K='GradationCurve']/@V)\" '" + Path("Look.copreset") + "' 2>&1"),
            "0.0000,0.0000;0.5000,0.6000;1.0000,1.0000\n");
}

TEST_F(LibCurves, CaptureOneReaderCasesAndFailures) {
  TEnvelopeDots curve;
  EXPECT_TRUE(curvefiles::ParseCaptureOneCurve("\t<E K=\"GradationCurve\" V=\"0,0;0.5,0.6;1,1\" />", curve));
  EXPECT_EQ(PointsText(curve), "(0,0)(8192,19660)(16384,32767)");

  // Master is complete, red lacks its V attribute, and green and blue are absent. That makes three
  // failures and three messages, while master is still taken over.
  Write("part.copreset", "<SL>\n\t<E K=\"GradationCurve\" V=\"0,0;1,1\" />\n\t<E K=\"GradationCurveRed\" />\n</SL>\n");
  MessageCapture capture;
  TEnvelopeDots m, r, g, b;
  SetPoints(r, {{1, 1}});
  SetPoints(g, {{2, 2}});
  EXPECT_FALSE(LoadCaptureOneCurves(WPath("part.copreset"), m, r, g, b, nullptr));
  EXPECT_EQ(PointsText(m), "(0,0)(16384,32767)");
  EXPECT_EQ(PointsText(r), "(1,1)");
  EXPECT_EQ(PointsText(g), "(2,2)");
  EXPECT_EQ(capture.Texts(), std::vector<std::string>(3, "Failed to parse Capture One curve preset"));

  std::string many = "<E K=\"GradationCurve\" V=\"";
  // Cutting the text to six characters leaves four decimals, as in "0.0071". The first point goes
  // without the separating semicolon.
  for (int i = 0; i < 140; ++i) many += (i ? ";" : "") + std::to_string(i / 139.0).substr(0, 6) + ",0.5";
  many += "\" />";
  MessageCapture limit;
  // The surplus over 131 points is dropped with a warning and does not count as a failure.
  EXPECT_TRUE(curvefiles::ParseCaptureOneCurve(many, curve));
  EXPECT_EQ(curve.Count, 131);
  EXPECT_EQ(limit.Texts(),
            std::vector<std::string>{"A Capture One curve lists more than 131 points; the first 131 are kept"});

  MessageCapture missing;
  EXPECT_FALSE(LoadCaptureOneCurves(WPath("none.copreset"), m, r, g, b, nullptr));
  EXPECT_EQ(missing.Texts(), std::vector<std::string>{"Failed to load " + Path("none.copreset")});
}

TEST(CurveFileGUID, RandomVersion4UpperCase) {
  const std::string a = curvefiles::NewGUIDText(), b = curvefiles::NewGUIDText();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (size_t i = 0; i < a.size(); ++i) {
    // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(a[i], '-');
    else
      EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
  }
  // In a random GUID the third group begins with the version digit 4, and the fourth group begins
  // with 8, 9, A or B, which marks the standard variant.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
}

}  // namespace
}  // namespace chromlet
