// Sending the LUT to a host: the plug-in's retries, the linked file, MLVProducer through a
// fake program (its one argument read back by ffmpeg) and Photoshop's refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "connections/PhotoshopAutomation.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "platform/SettingsStore.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {
namespace {

// Checks the three ways a LUT leaves the program: to the plug-in with retries, to a linked file,
// and to Photoshop or MLVProducer. FakeHost stands in for the application: its fields set what the
// host answers and record what the sending functions asked of it. The fixtures replace the outside
// world, with swapped global hooks for the plug-in and with sandboxed settings plus a shell script
// for MLVProducer. Messages meant for the user are caught by MessageCapture and compared word for
// word.
class FakeHost : public TSendLutHost {
 public:
  std::u16string linked;
  std::u16string baseName;
  std::vector<std::u16string> exports;
  bool exportOk = true;
  bool exportThrows = false;
  std::vector<std::string> notes;
  int updates = 0;
  TPhotoshopConnection connection = TPhotoshopConnection::CustomPhotoshop;
  bool connectOk = true;
  int connects = 0;
  T3DLut lut;

  FakeHost() {
    lut.SetSize(17);  // ffmpeg reads .3dl files of 17 points
    lut.SetDefault();
  }
  std::u16string LinkedLutFileName() override { return linked; }
  void SetPresetBaseName(const std::u16string& name) override { baseName = name; }
  bool ExportLut(const std::u16string& fileName) override {
    // Recorded before the throw and the exportOk check, so exports counts attempts, including
    // failed ones.
    exports.push_back(fileName);
    if (exportThrows) throw std::runtime_error("disk");
    // With exportOk false the save is skipped and no file appears; otherwise a real .3dl file is
    // written, which the tests look for on disk and feed to ffmpeg.
    return exportOk && lut.Save3dLut3DL(fileName, nullptr, "test", "", "", false);
  }
  void ShowNotification(const std::string& text) override { notes.push_back(text); }
  void UpdateImage() override { ++updates; }
  TPhotoshopConnection PhotoshopConnection() override { return connection; }
  // The empty path is what leads to the "Path to photoshop.exe is not set" message in the last
  // test.
  std::u16string CustomPhotoshopExePath() override { return {}; }
  bool ConnectToPhotoshop() override {
    ++connects;
    return connectOk;
  }
  std::u16string WorkingImageFileName() override { return u"/x/photo.jpg"; }
  std::u16string BackupImageFileName() override { return {}; }
  std::u16string PresetFileName() override { return u"/x/Warm.chp"; }
  void SetPhotoshopImageFileName(const std::u16string&) override {}
  bool SaveWorkingImage(const std::u16string&) override { return false; }
  const T3DLut* ResultLut() override { return &lut; }
  void ReportLutExport() override {}
};

class SendToPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both hooks are globals shared by the whole test program, so they are saved here and put back
    // in TearDown. The replacements capture this fixture or locals of a test body by reference and
    // must not be called once those are gone.
    savedSave_ = SavePresetForPluginProc;
    savedSleep_ = PluginRetrySleep;
    // Records the wait instead of sleeping; thirty real waits of 100 ms would cost three seconds.
    PluginRetrySleep = [this](int ms) { sleeps.push_back(ms); };
  }
  void TearDown() override {
    SavePresetForPluginProc = savedSave_;
    PluginRetrySleep = savedSleep_;
  }
  std::vector<int> sleeps;
  std::function<bool()> savedSave_;
  std::function<void(int)> savedSleep_;
};

TEST_F(SendToPluginTest, RetriesThirtyTimesThenFails) {
  int tries = 0;
  SavePresetForPluginProc = [&] {
    ++tries;
    return false;
  };
  FakeHost host;
  EXPECT_FALSE(SendLutToPlugin(host, true));
  // One first try plus 30 retries, with a wait before each retry: 31 calls but 30 sleeps.
  EXPECT_EQ(tries, 31);
  EXPECT_EQ(sleeps, std::vector<int>(30, 100));
  EXPECT_TRUE(host.notes.empty());
  // The image is updated after a failed send too, while the notification is kept for success.
  EXPECT_EQ(host.updates, 1);
  tries = 0;
  // With the second argument false there is a single try and no retrying.
  EXPECT_FALSE(SendLutToPlugin(host, false));
  EXPECT_EQ(tries, 1);
}

TEST_F(SendToPluginTest, TakenOnALaterTry) {
  int tries = 0;
  // Fails three times and succeeds on the fourth call, after which the retries must stop.
  SavePresetForPluginProc = [&] { return ++tries == 4; };
  FakeHost host;
  EXPECT_TRUE(SendLutToPlugin(host, true));
  EXPECT_EQ(tries, 4);
  EXPECT_EQ(host.notes, std::vector<std::string>{"3DLUT is applied."});
}

TEST_F(SendToPluginTest, AnExceptionIsAFailure) {
  testing::MessageCapture capture;
  // The return type has to be spelled out: a lambda that just throws would deduce void, which does
  // not fit std::function<bool()>.
  SavePresetForPluginProc = []() -> bool { throw std::runtime_error("mapping"); };
  FakeHost host;
  EXPECT_FALSE(SendLutToPlugin(host, true));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Exception in Sending 3DLUT to Plugin"});
  EXPECT_EQ(host.updates, 1);
}

TEST(SendToLinkedFile, WritesTheNamedFile) {
  testing::TempFolder folder;
  FakeHost host;
  EXPECT_FALSE(SendLutToLinkedFile(host));  // no name: nothing at all
  EXPECT_EQ(host.updates, 0);
  EXPECT_TRUE(host.exports.empty());

  host.linked = UTF8ToWide(folder.File("linked.3dl"));
  EXPECT_TRUE(SendLutToLinkedFile(host));
  EXPECT_EQ(host.baseName, host.linked);
  EXPECT_TRUE(FileExistsW(host.linked));
  EXPECT_EQ(host.notes, std::vector<std::string>{"3DLUT is applied."});

  // A plain false from the export gives no notification, but still counts as an attempt for the
  // image update.
  host.exportOk = false;
  host.notes.clear();
  EXPECT_FALSE(SendLutToLinkedFile(host));
  EXPECT_TRUE(host.notes.empty());

  testing::MessageCapture capture;
  host.exportThrows = true;
  EXPECT_FALSE(SendLutToLinkedFile(host));
  // An ASSERT, because the next line indexes the first element and must not run on an empty list.
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "Exception in Sending 3DLUT to FastCinemaDNGProcessor through " + folder.File("linked.3dl"));
  // One update for each call that had a file name: the success, the refused export and the
  // exception. The first call, without a name, added none.
  EXPECT_EQ(host.updates, 3);
}

class MLVProducerTest : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros leave the function with a plain return. A failure in
  // here ends this helper, not the test that called it.
  void SetExePath(const std::string& path) {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey("Software\\MLVProducer\\", true));
    store.WriteString("ExePath", path);
    ASSERT_TRUE(store.CloseKey());
  }
  // A program that logs its arguments, one a line, after their count.
  std::string FakeProgram(const std::string& name) {
    const std::string path = folder.File(name);
    // The stream is a temporary, closed at the end of the statement, so the script is complete
    // before it is made executable and run. The count is written with > and starts a new log on
    // each run; the arguments are appended with >>.
    std::ofstream(path) << "#!/bin/sh\necho \"$#\" > '" << folder.File("args.log") << "'\nfor a in \"$@\"; do echo \"$a\" >> '"
                        << folder.File("args.log") << "'; done\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::vector<std::string> LoggedArguments() {
    // A missing log gives an empty list. A run without arguments would still log "0", so an empty
    // result means that the program was not started.
    std::ifstream in(folder.File("args.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  testing::SettingsSandbox sandbox;
  testing::TempFolder folder;
  testing::MessageCapture capture;
};

TEST_F(MLVProducerTest, GetsTheLutFileAsItsOneArgument) {
  const std::string program = FakeProgram("MLVProducer");
  SetExePath(program);
  FakeHost host;
  host.connection = TPhotoshopConnection::MLVProducer;
  SendLutToPhotoshop(host, false);
  ASSERT_EQ(host.exports.size(), 1u);
  const std::string lutFile = WideToUTF8(host.exports[0]);
  EXPECT_EQ(lutFile, PhotoshopExchangeFolder() + "/ChromletLut.3dl");
  // The count line shows that the path arrived as one argument and was not split. The log is read
  // right after the send, so the program must have finished by then.
  EXPECT_EQ(LoggedArguments(), (std::vector<std::string>{"1", lutFile}));
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(host.connects, 0);
  // Placed after the other checks, so that those still run on a machine without ffmpeg.
  if (!testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  int status = 0;
  // Pushes one small grey frame through the lut3d filter and throws the picture away; the exit
  // status tells whether ffmpeg could read the file.
  testing::RunTool("ffmpeg -v error -f lavfi -i color=gray:s=8x8 -frames:v 1 -vf \"format=rgb48le,lut3d=file='" +
                       lutFile + "'\" -f null - 2>&1",
                   &status);
  EXPECT_EQ(status, 0);
}

TEST_F(MLVProducerTest, ExeAddedOnlyWhenTheGivenPathIsMissing) {
  FakeProgram("MLVProducer.exe");
  SetExePath(folder.File("MLVProducer"));
  FakeHost host;
  host.connection = TPhotoshopConnection::MLVProducer;
  SendLutToPhotoshop(host, false);
  // Two lines, the count and the LUT file, show that the program was found under the name with
  // .exe although the setting lacks it.
  EXPECT_EQ(LoggedArguments().size(), 2u);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(MLVProducerTest, Messages) {
  FakeHost host;
  host.connection = TPhotoshopConnection::MLVProducer;
  SendLutToPhotoshop(host, false);  // no value
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"MLVProducer path not found in registry. Please update MLVProducer and run it."});
  ASSERT_EQ(host.exports.size(), 1u);
  EXPECT_TRUE(FileExistsW(host.exports[0]));  // the LUT was written all the same

  capture.Clear();
  SetExePath(folder.File("Missing"));
  SendLutToPhotoshop(host, false);
  // The message names the last path tried, with .exe added.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"MLVProducer not found at " + folder.File("Missing") +
                                                      ".exe. Please update MLVProducer and run it."});

  // A LUT that could not be written is not handed over.
  capture.Clear();
  // The program now exists at the configured path, so the failed export is the one thing left that
  // can keep it from starting.
  FakeProgram("Missing");
  host.exportOk = false;
  SendLutToPhotoshop(host, false);
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_TRUE(LoggedArguments().empty());
}

TEST(SendToPhotoshop, AfterEffectsAndFailedConnections) {
  testing::MessageCapture capture;
  FakeHost host;
  host.connection = TPhotoshopConnection::CustomAfterEffects;
  SendLutToPhotoshop(host, false);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Sorry, sending 3DLUT is not available with After Effects. To send "
                                                      "3DLUT to Photoshop, please change connection settings in Preferences."});
  // After Effects is turned down before anything is written or any connection is tried.
  EXPECT_TRUE(host.exports.empty());
  EXPECT_EQ(host.connects, 0);

  capture.Clear();
  host.connection = TPhotoshopConnection::CustomPhotoshop;
  host.connectOk = false;
  SendLutToPhotoshop(host, false);
  // A failed connection adds no message of its own here; the single connect call shows that it was
  // tried.
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(host.connects, 1);

  host.connectOk = true;
  SendLutToPhotoshop(host, false);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in PhotoshopAddLut: Path to photoshop.exe is not set"});
}

}  // namespace
}  // namespace chromlet
