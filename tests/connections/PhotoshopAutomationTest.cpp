// Photoshop and After Effects automation: scripts run by node against stubs of the host calls,
// the profile they carry opened by Little CMS and listed by iccdump, fake hosts started with
// the scripts, and the process runner.
#include "connections/PhotoshopAutomation.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "connections/ExecWait.h"
#include "connections/PhotoshopAutomation_internal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::TempFolder;

// A file that can't be opened gives an empty string and no error, so callers check for empty text
// where the file matters.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a program is started on it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}
// node --check takes .js files only.
std::vector<std::string> NodeCheck(const std::string& script) {
  // The copy is put beside the script. Only the arguments are returned; running them is left to
  // RunCapture.
  WriteFile(script + ".js", ReadFile(script));
  return {"node", "--check", script + ".js"};
}
// A command's standard output through the process runner (no shell), or "" when it failed.
std::string RunCapture(const std::vector<std::string>& args, const TempFolder& temp, int& code) {
  const std::string out = temp.File("run.out");
  // The shell is here just for the redirection. The first argument becomes $0 and the others "$@",
  // and exec replaces the shell with them, so their text is not parsed again. Error output goes
  // into the same file, which is why an empty result from node --check means a valid script.
  std::vector<std::string> shArgs = {"-c", "exec \"$0\" \"$@\" > \"" + out + "\" 2>&1"};
  shArgs.insert(shArgs.end(), args.begin(), args.end());
  code = ExecAndWait("sh", shArgs);
  return ReadFile(out);
}

// TEMP pointed at a fresh folder for the test's life.
class TempEnv {
 public:
  TempEnv() {
    // The value is copied into a string before setenv runs, because the pointer from getenv may no
    // longer hold after the variable is changed.
    if (const char* t = std::getenv("TEMP")) saved_ = t, had_ = true;
    ::setenv("TEMP", folder.Path().c_str(), 1);
  }
  // TEMP is put back before folder is destroyed, as members go only after this body has run.
  ~TempEnv() {
    if (had_)
      ::setenv("TEMP", saved_.c_str(), 1);
    else
      ::unsetenv("TEMP");
  }
  TempFolder folder;

 private:
  std::string saved_;
  // Tells a TEMP that was set but empty from one that was not set, so the destructor knows whether
  // to restore or remove it.
  bool had_ = false;
};

TEST(ExecWaitTest, ExitCodesMissingProgramsAndTheIdleHook) {
  EXPECT_EQ(ExecAndWait("sh", {"-c", "exit 3"}), 3);
  EXPECT_EQ(ExecAndWait("/bin/sh", {"-c", "exit 0"}), 0);
  // A program that can't be started gives -1, with or without a path and for an empty name too.
  // Exit codes from a real run are not negative, so the two don't mix.
  EXPECT_EQ(ExecAndWait("/nonexistent/program", {}), -1);
  EXPECT_EQ(ExecAndWait("no-such-program-here", {}), -1);
  EXPECT_EQ(ExecAndWait("", {}), -1);
  // Death by a signal is reported the way shells do it, as 128 plus the signal number: 137 for
  // signal 9.
  EXPECT_EQ(ExecAndWait("sh", {"-c", "kill -9 $$"}), 128 + 9);
  // An argument is never read by a shell: quotes and semicolons arrive as they are.
  TempFolder temp;
  int code = 0;
  // printf repeats its format for each further argument, so every bar marks the end of one
  // argument as the program received it.
  EXPECT_EQ(RunCapture({"printf", "%s|", "a b", "'; exit 7", "$(id)"}, temp, code),
            "a b|'; exit 7|$(id)|");
  EXPECT_EQ(code, 0);

  int rounds = 0;
  ExecWaitIdleProc = [&rounds] { ++rounds; };
  // The child runs for 1.3 seconds, long enough for the waiting loop to call the hook at least
  // once. The hook is shared by the whole process and is cleared right after.
  EXPECT_EQ(ExecAndWait("sh", {"-c", "sleep 1.3"}), 0);
  ExecWaitIdleProc = nullptr;
  EXPECT_GE(rounds, 1);
  // True says that the program was started and nothing about how it ended.
  EXPECT_TRUE(ExecNoWait("sh", {"-c", "exit 0"}));
  EXPECT_FALSE(ExecNoWait("/nonexistent/program", {}));
}

TEST(PhotoshopAutomationTest, ByteListsAndTheProfileSizesForOddAndEvenSizes) {
  // The high byte comes first: 0x12 is 18 and 0x34 is 52. A wider value keeps its low 16 bits, so
  // 0x12345678 gives 0x56 and 0x78, which are 86 and 120.
  EXPECT_EQ(WordToByteList(0x1234), "18, 52");
  EXPECT_EQ(WordToByteList(0x12345678), "86, 120");
  EXPECT_EQ(LongToByteList(30248), "0, 0, 118, 40");
  EXPECT_EQ(LongToByteList(0xFFFEFDFCu), "255, 254, 253, 252");

  const std::string odd = BuildPhotoshopLutScript(17, "Look", "", false);
  EXPECT_NE(odd.find("    0, 0, 118, 40, 65, 68, 66, 69,"), std::string::npos);  // 30248
  // 30248 is the size of the whole profile and 29796 that of its last tag. That tag starts at byte
  // 452, and 452 + 29796 = 30248, so it reaches exactly to the end.
  EXPECT_NE(odd.find(LongToByteList(29796)), std::string::npos);
  EXPECT_NE(odd.find(LongToByteList(29652)), std::string::npos);
  // Only the image name is left for PhotoshopAddLut.
  EXPECT_EQ(odd.find('#'), odd.find("#imagefilename"));
  EXPECT_EQ(odd.find('#', odd.find('#') + 1), std::string::npos);

  // N = 2: the curve is 0, 0, 255, 255 and nothing pads.
  const std::string even = BuildPhotoshopLutScript(2, "Look", "", false);
  // The count 2 takes four bytes, then come the ramp's two entries: 0 × 65535 / 1 = 0 and 1 ×
  // 65535 / 1 = 65535, each as two bytes.
  EXPECT_NE(even.find("0, 0, 0, 2, 0, 0, 255, 255, \n"), std::string::npos);
  EXPECT_NE(even.find("var tail = [\n"), std::string::npos);
  // Sizes outside the range give an empty script. One point leaves N - 1 = 0 to divide by, and 256
  // does not fit the single byte that an ICC grid uses for its number of points.
  EXPECT_EQ(BuildPhotoshopLutScript(1, "Look", "", false), "");
  EXPECT_EQ(BuildPhotoshopLutScript(256, "Look", "", false), "");
}

TEST(PhotoshopAutomationTest, JavaScriptEscapesKeepPlainPathsAsTheyAre) {
  using photoshop_internal::JsStringEscape;
  EXPECT_EQ(JsStringEscape("/home/grader/pictures/a b.tif"), "/home/grader/pictures/a b.tif");
  EXPECT_EQ(JsStringEscape("C:\\Images\\x.tif"), "C:\\\\Images\\\\x.tif");
  // A tab is written as \x09, and the f behind it is the next letter of the input. An escape with
  // exactly two digits can't swallow it.
  EXPECT_EQ(JsStringEscape("a\"b'c\nd\re\tf"), "a\\\"b\\'c\\nd\\re\\x09f");
  // U+2028 and U+2029 end a line in older JavaScript, even inside a string, so they are escaped.
  // The euro sign starts with the same byte 0xE2 and must come through untouched.
  EXPECT_EQ(JsStringEscape("x\xE2\x80\xA8y\xE2\x80\xA9z\xE2\x82\xAC"), "x\\u2028y\\u2029z\xE2\x82\xAC");
}

// The caller owns the result. The size must be at least 2, as the steps divide by n - 1.
T3DLut* MakeLut(int n) {
  auto* lut = new T3DLut();
  lut->SetSize(n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        // Red runs fastest, then green, then blue. With n = 17, the point r = 1, g = 2, b = 3 lies
        // at 1 + 17 × (2 + 17 × 3) = 902.
        const size_t i = size_t(r) + size_t(n) * (size_t(g) + size_t(n) * size_t(b));
        const float fr = float(r) / float(n - 1), fg = float(g) / float(n - 1),
                    fb = float(b) / float(n - 1);
        // Gentle slopes: the A curves' ramp (i × 65535 div (N - 1)) moves an input by up to one
        // step, which a steep cell would turn into several output steps.
        lut->PlaneR[i] = 0.5f * fr * std::sqrt(fr) + 0.05f * fb;
        // The planes follow different formulas, so swapped axes or channels show up in the
        // comparison. All values stay between 0 and 1.
        lut->PlaneG[i] = 0.4f * fg * fg + 0.1f;
        lut->PlaneB[i] = 0.9f - fb * 0.4f - fr * 0.2f;
      }
  return lut;
}

// The report and the profile count only when ok is true; tests assert it before they read the
// other two.
struct TNodeRun {
  nlohmann::json report;
  std::string profile;
  bool ok = false;
};

TNodeRun RunStub(const TempFolder& temp, const std::string& script, int openDocuments) {
  TNodeRun run;
  WriteFile(temp.File("script.jsx"), script);
  const std::string stub = std::string(CHROMLET_TEST_DATA) + "/../support/photoshop_stub.js";
  // The stub gets the script to run, the two files it writes its results to, and the number of
  // documents that the script will find open.
  const int code = ExecAndWait("node", {stub, temp.File("script.jsx"), temp.File("report.json"),
                                        temp.File("profile.icc"), std::to_string(openDocuments)});
  // A script that throws or a node that can't be started ends here with ok still false, so results
  // left by an earlier run are not read.
  if (code != 0) return run;
  run.report = nlohmann::json::parse(ReadFile(temp.File("report.json")));
  run.profile = ReadFile(temp.File("profile.icc"));
  run.ok = true;
  return run;
}

TEST(PhotoshopAutomationTest, AddLutScriptHandsPhotoshopADeviceLinkThatLittleCmsApplies) {
  TempFolder temp;
  constexpr int kN = 17;
  std::unique_ptr<T3DLut> lut(MakeLut(kN));
  std::string bytes;
  lut->GetPhotoshopByteList(bytes);
  // Both runs write to the same profile.icc, so the checks after the loop read the profile from
  // the shifted run.
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "shift" : "plain");
    const TNodeRun run = RunStub(temp, BuildPhotoshopLutScript(kN, "My \"Look\"", bytes, shift), 1);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.profile.size(), 30248u);
    EXPECT_EQ(run.report["lutDataLength"], bytes.size());
    // The plain script names the layer after the look, with the quotes dropped from the name. The
    // shifted one uses a fixed name.
    EXPECT_EQ(run.report["layerNames"],
              nlohmann::json::array({shift ? "Chromlet" : "My Look"}));
    if (shift) {
      EXPECT_EQ(run.report["actions"].back(), "Dlt ");
    }
  }

  cmsHPROFILE link = cmsOpenProfileFromFile(temp.File("profile.icc").c_str(), "r");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(cmsGetDeviceClass(link), cmsSigLinkClass);
  // A device link already joins input and output, so no second profile is given. Optimization is
  // off so that Little CMS evaluates the link's own curves and grid and not a resampled copy.
  cmsHTRANSFORM transform =
      cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL,
                         cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(transform, nullptr);
  // Every red step is taken but only some of green and blue: 6 × 9 × 17 = 918 points, spread over
  // the whole grid.
  for (int b = 0; b < kN; b += 3)
    for (int g = 0; g < kN; g += 2)
      for (int r = 0; r < kN; ++r) {
        // Inputs lie on the grid points, where the output should equal the table. At r = 8 the
        // exact place is 32767.5: this rounds to 32768 while the profile's ramp holds 32767, one
        // reason for the tolerance of one step.
        const uint16_t in[3] = {uint16_t(std::lround(r * 65535.0 / (kN - 1))), uint16_t(std::lround(g * 65535.0 / (kN - 1))),
                                uint16_t(std::lround(b * 65535.0 / (kN - 1)))};
        uint16_t out[3];
        cmsDoTransform(transform, in, out, 1);
        const size_t i = size_t(r) + size_t(kN) * (size_t(g) + size_t(kN) * size_t(b));
        EXPECT_NEAR(out[0], std::lround(lut->PlaneR[i] * 65535.0), 1) << r << " " << g << " " << b;
        EXPECT_NEAR(out[1], std::lround(lut->PlaneG[i] * 65535.0), 1);
        EXPECT_NEAR(out[2], std::lround(lut->PlaneB[i] * 65535.0), 1);
      }
  cmsDeleteTransform(transform);
  cmsCloseProfile(link);

  // Debian's argyll reads no ICC v4 header at all; a copy whose version word says 2.4 shows
  // that its tag table holds the four tags at the layout's offsets and sizes.
  int code = 0;
  std::string dump = RunCapture({"iccdump", "-v3", temp.File("profile.icc")}, temp, code);
  EXPECT_NE(dump.find("ICC V4 not supported"), std::string::npos) << dump;
  std::string v2 = ReadFile(temp.File("profile.icc"));
  // In an ICC header byte 8 is the major version, and the upper half of byte 9 the minor one, so 2
  // and 0x40 read as 2.4.
  v2[8] = 2;
  v2[9] = 0x40;
  WriteFile(temp.File("v2.icc"), v2);
  dump = RunCapture({"iccdump", "-v3", temp.File("v2.icc")}, temp, code);
  EXPECT_NE(dump.find("size         = 30248 bytes"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Device Class = Link"), std::string::npos);
  // The header's 128 bytes, a 4-byte count and four entries of 12 bytes put the first tag at 180.
  // Each next one starts on a multiple of four: 224 + 110 = 334 is padded to 336.
  const char* tags[] = {"tag 0:\n  sig      'desc'\n  type     'mluc'\n  offset   180\n  size     44\n",
                        "tag 1:\n  sig      'cprt'\n  type     'mluc'\n  offset   224\n  size     110\n",
                        "tag 2:\n  sig      'pseq'\n  type     'pseq'\n  offset   336\n  size     116\n",
                        "tag 3:\n  sig      'A2B0'\n  type     'mAB '\n  offset   452\n  size     29796\n"};
  for (const char* tag : tags) EXPECT_NE(dump.find(tag), std::string::npos) << tag;
  EXPECT_EQ(dump.find("tag 4:"), std::string::npos);
}

TEST(PhotoshopAutomationTest, PathsAndNamesWithQuotesAndLineBreaksStayInsideTheirStrings) {
  TempEnv env;
  TempFolder temp;
  const std::string hostile = "/tmp/it's \"a\"\nfolder\\x\xE2\x80\xA8/img.tif";
  // Marks in a name or path stay as they are: the script is filled in one pass.
  const std::string name = "Look #lutsize #curv #imagefilename\\\");alert(1);//\nx";
  std::unique_ptr<T3DLut> lut(MakeLut(2));
  std::string bytes;
  lut->GetPhotoshopByteList(bytes);
  const std::string fakePs = temp.File("ps.sh");
  WriteFile(fakePs, "#!/bin/sh\ncp \"$1\" " + temp.File("got.jsx") + "\n");
  ::chmod(fakePs.c_str(), 0700);
  PhotoshopAddLut(UTF8ToWide(fakePs), name, 2, false, UTF8ToWide(hostile), bytes);
  // PhotoshopAddLut does not wait for the host, so the test polls for up to 500 × 10 ms = 5
  // seconds. The file exists before cp has filled it, hence the short extra pause.
  for (int i = 0; i < 500 && !Exists(temp.File("got.jsx")); ++i) ::usleep(10000);
  ::usleep(50000);
  const std::string script = ReadFile(temp.File("got.jsx"));
  ASSERT_FALSE(script.empty());
  int code = 0;
  EXPECT_EQ(RunCapture(NodeCheck(temp.File("got.jsx")), temp, code), "");
  EXPECT_EQ(code, 0);
  const TNodeRun run = RunStub(temp, script, 0);  // no document: the image is opened
  ASSERT_TRUE(run.ok);
  // The path has gone through the escaping and then through node's own reading of the string, so
  // equality shows that the two cancel out.
  EXPECT_EQ(run.report["opened"], nlohmann::json::array({hostile}));
  // Of the whole name only the quote is lost. The marks, the backslash and the line break arrive
  // as plain characters of the layer name.
  EXPECT_EQ(run.report["layerNames"], nlohmann::json::array({"Look #lutsize #curv #imagefilename\\);alert(1);//\nx"}));
  EXPECT_FALSE(run.report.contains("alert"));

  // The place and image scripts take the same paths.
  ::unlink(temp.File("got.jsx").c_str());
  PhotoshopPlaceImage(UTF8ToWide(fakePs), u"layer", UTF8ToWide(hostile));
  // The first copy was deleted above. Without that, this loop would end at once and the check
  // would read the old script.
  for (int i = 0; i < 500 && !Exists(temp.File("got.jsx")); ++i) ::usleep(10000);
  ::usleep(50000);
  EXPECT_EQ(RunCapture(NodeCheck(temp.File("got.jsx")), temp, code), "");
  const TNodeRun place = RunStub(temp, ReadFile(temp.File("got.jsx")), 1);
  ASSERT_TRUE(place.ok);
  EXPECT_EQ(place.report["files"], nlohmann::json::array({hostile}));
  EXPECT_EQ(place.report["actions"], nlohmann::json::array({"Plc ", "rasterizePlaced"}));
}

TEST(PhotoshopAutomationTest, FakePhotoshopGetsTheScriptAndDropsTheFlag) {
  TempEnv env;
  TempFolder temp;
  const std::string flag = temp.File("flag.txt");
  const std::string image = temp.File("from ps #flagfile #FileName.tif");
  const std::string fakePs = temp.File("photoshop");
  // The flag is removed last, since its removal is what PhotoshopGetImage waits for. The argument
  // list and the script copy are therefore complete when the call returns, and no polling is
  // needed.
  WriteFile(fakePs, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + temp.File("args") + "\ncp \"$1\" " +
                        temp.File("got.jsx") + "\nrm -f " + flag + "\n");
  ::chmod(fakePs.c_str(), 0700);
  int fronts = 0;
  BringProgramToFront = [&fronts] { ++fronts; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PhotoshopGetImage(UTF8ToWide(fakePs), UTF8ToWide(image), UTF8ToWide(flag), false));
  // Returning well within ten seconds shows that the wait ended with the flag and did not run out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  BringProgramToFront = nullptr;
  EXPECT_EQ(fronts, 1);
  EXPECT_EQ(ReadFile(temp.File("args")), PhotoshopScriptFileName() + "\n");
  const std::string script = ReadFile(temp.File("got.jsx"));
  EXPECT_NE(script.find("new File(\"" + image + "\")"), std::string::npos);
  // The script has to remove the flag itself, or the waiting side would not learn that the image
  // is written.
  EXPECT_NE(script.find("new File(\"" + flag + "\").remove()"), std::string::npos);
  int code = 0;
  EXPECT_EQ(RunCapture(NodeCheck(temp.File("got.jsx")), temp, code), "");
  // The shifted variant is checked as a bare template with its marks still in place, so this
  // covers its syntax alone.
  std::string shifted(photoshop_internal::GetImageTemplate(true));
  WriteFile(temp.File("shift.jsx"), shifted);
  EXPECT_EQ(RunCapture(NodeCheck(temp.File("shift.jsx")), temp, code), "");

  // The private folder: 0700 and this user's.
  struct stat info {};
  // lstat looks at the entry itself and would not follow a link to some other folder.
  ASSERT_EQ(::lstat(PhotoshopExchangeFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The name holds the effective user id, which keeps users who share one TEMP apart.
  EXPECT_EQ(PhotoshopScriptFileName(), env.folder.Path() + "/Chromlet-" +
                                           std::to_string(::geteuid()) + "/Chromlet.jsx");

  // Nobody removes the flag: the wait gives up after its rounds.
  CreateEmptyFile(UTF8ToWide(flag));
  const auto waitStart = std::chrono::steady_clock::now();
  // One round lasts about a second; the lower bound of 900 ms leaves room for a timer that ends a
  // little early.
  EXPECT_FALSE(WaitForFileGone(UTF8ToWide(flag), 1));
  EXPECT_GE(std::chrono::steady_clock::now() - waitStart, std::chrono::milliseconds(900));
  EXPECT_TRUE(WaitForFile(UTF8ToWide(flag), 1));
}

TEST(PhotoshopAutomationTest, FakeAfterEffectsEvaluatesTheScriptAndWritesTheFlag) {
  TempEnv env;
  TempFolder temp;
  const std::string fakeAe = temp.File("afterfx");
  // Takes the script path out of the evalFile call as a host would, then writes both PNGs.
  WriteFile(fakeAe, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + temp.File("args") +
                        "\ndir=$(dirname \"$(printf '%s' \"$2\" | sed 's/^\\$\\.evalFile(\"//; "
                        "s/\")$//')\")\ncp \"$dir/Chromlet.jsx\" " + temp.File("got.jsx") +
                        "\ntouch \"$dir/ChromletFlag.txt\"\n");
  ::chmod(fakeAe.c_str(), 0700);
  const std::string png = temp.File("frame #folder #flagfile.png");
  // The flag works the other way round from PhotoshopGetImage: here the host creates it, and its
  // appearance means the frame is written.
  EXPECT_TRUE(AfterEffectsSaveFrame(UTF8ToWide(fakeAe), UTF8ToWide(png)));
  // The host is given two arguments, a switch and a line of script that loads the file; the file's
  // path is not passed by itself.
  EXPECT_EQ(ReadFile(temp.File("args")),
            "-s\n$.evalFile(\"" + PhotoshopScriptFileName() + "\")\n");
  const std::string script = ReadFile(temp.File("got.jsx"));
  EXPECT_NE(script.find("new File(\"" + png + "\")"), std::string::npos);
  EXPECT_NE(script.find("new File(\"" + AfterEffectsFlagFileName() + "\")"), std::string::npos);
  EXPECT_NE(script.back(), '\n');  // written without a line end

  MessageCapture messages;
  EXPECT_FALSE(AfterEffectsRunJavascript(u"", "1;"));
  EXPECT_FALSE(AfterEffectsRunJavascript(UTF8ToWide(temp.File("missing")), "1;"));
  // An empty path and a path to nothing give the same message, and both calls return false.
  EXPECT_EQ(MessageCapture::Texts(), (std::vector<std::string>{"Error: After Effects not found",
                                                               "Error: After Effects not found"}));
}

TEST(PhotoshopAutomationTest, RefusalsAndTheDiagnostics) {
  TempEnv env;
  MessageCapture messages;
  PhotoshopAddLut(u"", "Look", 17, false, u"/tmp/x.tif", "");
  PhotoshopPlaceImage(u"", u"layer", u"/tmp/x.tif");
  // PhotoshopPlaceImage reports a missing path under the name of PhotoshopAddLut, so the two texts
  // are equal.
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"Error in PhotoshopAddLut: Path to photoshop.exe is not set",
                                      "Error in PhotoshopAddLut: Path to photoshop.exe is not set"}));
  MessageCapture::Clear();

  // A private folder someone else could enter is not used.
  const std::string folder = env.folder.Path() + "/Chromlet-" + std::to_string(::geteuid());
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(PhotoshopExchangeFolder(), "");
  // The program itself exists, so the refusal comes from the folder alone. The message names the
  // script file that could not be written there.
  EXPECT_FALSE(PhotoshopRunJavascript(u"/bin/true", "1;"));
  ASSERT_EQ(MessageCapture::Texts().size(), 1u);
  EXPECT_EQ(MessageCapture::Texts()[0], "Failed to create " + folder +
                                            "/Chromlet.jsx\nPlease check that path exists and "
                                            "you have permissions to write there");
  MessageCapture::Clear();

  CheckPhotoshopClassID(true);
  EXPECT_EQ(PhotoshopVersionLabel, "Unknown photoshop version");
  // With no Photoshop class registered, the id stays all zero and the label says so in words.
  EXPECT_EQ(PhotoshopClassID, TGUID{});
  ASSERT_EQ(MessageCapture::Texts().size(), 1u);
  const std::string box = MessageCapture::Texts()[0];
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text. The memory figures change from run to run, which is why only the fixed words
  // around them are compared.
  EXPECT_EQ(box.rfind("Memory usage Overhead: ", 0), 0u);
  EXPECT_NE(box.find("kb\n\rTotal Allocated: "), std::string::npos);
  EXPECT_NE(box.find("<Class Photoshop.Application not found!>"), std::string::npos);
  EXPECT_NE(box.find("--------Photoshop.Application-------\n\r\n\r32bit:   - MISSING!!!\n\r"
                     "64bit:   - MISSING!!!\n\r"),
            std::string::npos);
}

}  // namespace
}  // namespace chromlet
