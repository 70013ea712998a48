// The online commands with a faked main window: the upload dialog offscreen, the LUT upload
// and the skin mask against Python's http.server (bodies read back by the email package), and
// the use report.
#include "windows/ChromletLoadSave.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connections/ChromletOnlineLUTStorage.h"
#include "connections/HTTPThread.h"
#include "connections/NNWebAPI.h"
#include "connections/gui/ChromletLutSubmitDialog.h"
#include "core/MiscPortable.h"
#include "platform/SettingsStore.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PythonHmac.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TestHttpServer.h"
#include "tests/windows/gui/WindowsTestApp.h"

namespace chromlet {
namespace {

using nlohmann::json;
using testing::Base64Decoded;
using testing::Base64Encoded;
using testing::TestHttpServer;

// Upper limit in milliseconds, not a delay: the waits end as soon as their condition holds, so a
// passing run rarely comes near it.
constexpr int kWaitMs = 30000;
// The same key goes into the settings and to PythonHmacSha512, so the signatures sent by the
// program are compared with those of a separate implementation.
const std::string kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ABCDEFGHIJKLMNOPQRSTUV";
// Names are split at semicolons. The dialog replaces the first with "Gamma" and leaves out the
// last, so these five names give four entries: Gamma, LogC, S-Log3 and Rec709.
const std::string kInputCurves = "Off;LogC;S-Log3;Rec709;Load Custom 1DLUT";

void EnsureApplication() { WindowsTestApp(); }

// Stands in for the main window that LUTSubmitOnline, CreateSkinMaskOnline and ReportLutExport
// work on. It writes known bytes to the files it is asked for, so a test can compare them with
// what reached the server, and it records the calls that have no other visible effect.
class FakeMainWindow : public TLoadSaveMainWindow {
 public:
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool, bool) override {
    auto lut = std::make_unique<T3DLUTWithStatistics>();
    lut->SetSize(size);
    lut->SetDefault();
    lut->PlaneR[1] = -0.5f;  // out of range: the upload clamps it
    return lut;
  }
  // The flag is kept for the test to check, and the bytes written are those of the preset member,
  // which the server should receive unchanged.
  bool SavePresetToFile(const std::string& fileName, bool includeExtLutPreset) override {
    presetSavedWithExtLut = includeExtLutPreset;
    return SaveStringToFile(fileName, preset);
  }
  // The call is recorded before the outcome is decided, so a refused write is listed too. With
  // writeImage false no file is created and the caller sees a failure.
  bool WriteProcessedImage(const std::string& fileName, bool processed, bool rememberName) override {
    imageWrites.push_back({fileName, processed, rememberName});
    return writeImage && SaveStringToFile(fileName, jpeg);
  }
  // Keeps the bytes and not the name, because the test has to show that exactly the reply's body
  // was loaded, whatever the file was called.
  bool LoadAlphaFromImageFile(const std::string& fileName) override {
    std::string bytes;
    LoadFileToString(fileName, bytes);
    alphaLoads.push_back(bytes);
    return true;
  }
  void ShowNotification(const std::string& text) override { notifications.push_back(text); }
  std::string InputCurveNames() const override { return kInputCurves; }
  int32_t InputCurvePosition() const override { return inputPosition; }
  void SetWorkingImageFileName(const std::string& name) override { workingImageFileName = name; }
  void SetPresetFileName(const std::string& name) override { presetFileName = name; }
  std::string AccountPassword() const override { return password; }
  bool AllowStatistics() const override { return allowStatistics; }
  std::string ProgramVersionText() const override { return "1.54"; }

  struct TWrite {
    std::string file;
    bool processed, remember;
  };
  // The explicit length of 10 keeps the bytes after the NUL; without it the string would end after
  // the four characters of "CHRP". The line break followed by two dashes resembles the start of a
  // multipart boundary, which the upload has to carry through as plain data.
  std::string preset = std::string("CHRP\0\r\n--x", 10);
  // Fourteen bytes with a NUL, bytes above 127 and a line break inside, so a transfer that treats
  // the body as text would change them. The escape \x10 ends before the J because J is no hex
  // digit.
  std::string jpeg = std::string("\xff\xd8\xff\xe0\0\x10JFIF\r\n\xff\xd9", 14);
  std::string password = "pw";
  bool writeImage = true;
  bool allowStatistics = true;
  bool presetSavedWithExtLut = false;
  // Zero-based index into kInputCurves: 0 is "Off", 1 is "LogC".
  int32_t inputPosition = 0;
  std::vector<TWrite> imageWrites;
  std::vector<std::string> alphaLoads;
  std::vector<std::string> notifications;
  std::string workingImageFileName, presetFileName;
};

class LoadSaveTest : public ::testing::Test {
 protected:
  // The session, account level, folders and current LUT id are globals that outlive a test, so
  // each test starts by resetting them. The HTTP timing is global too and is saved here for
  // TearDown to put back.
  void SetUp() override {
    EnsureApplication();
    savedTiming_ = GetHttpTiming();
    SetHttpTiming(THttpTiming{}.Scaled(0.2));
    LutStorageSession.clear();
    LutStorageAccountLevel = 0;
    LutStorageFolders.clear();
    // With -1 no online LUT is current, and ReportLutExport sends nothing.
    CurrentOnlineLutId = -1;
  }
  void TearDown() override {
    // Waits for the HTTP threads first, while the fixture's members still exist and before the
    // timing changes back. A thread left running would carry on into the next test.
    EXPECT_TRUE(pump_.PumpUntil([] { return LiveHttpThreadCount.load() == 0; }, kWaitMs));
    SetHttpTiming(savedTiming_);
    LutStorageSession.clear();
  }
  // Writes the addresses, signing key and account that the commands read from the settings. An
  // ASSERT that fails here leaves just this helper, and the test goes on. Leaving out skinMask
  // stores an empty address for that service.
  void Configure(const std::string& storage, const std::string& skinMask = "") {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kLutStorageSettingsKey, true));
    store.WriteString(kLutStorageAddressValue, storage);
    store.WriteString(kSkinMaskAddressValue, skinMask);
    store.WriteString(kLutStorageSigningKeyValue, kKey);
    store.WriteString(kLutStorageEmailValue, "ann@example.org");
    store.WriteString(kLutStorageNameValue, "Ann Smith");
    ASSERT_TRUE(store.CloseKey());
  }
  // While the dialog runs modally: act on it, then press OK (or Cancel).
  static void WhenDialogShows(std::function<void(TChromletLutSubmitDlg&)> act, bool ok = true) {
    // Arm this before the call that shows the dialog, since that call does not return until the
    // dialog closes. The timer then fires from the event loop that runs meanwhile.
    QTimer::singleShot(0, [act, ok] {
      TChromletLutSubmitDlg& dialog = *ChromletLutSubmitDlg();
      act(dialog);
      // OK stays disabled until the terms are accepted, and click() on a disabled button does
      // nothing, so without this the modal call would not end.
      dialog.TermsAgreementCheckBox->setChecked(true);
      (ok ? dialog.OKBtn : dialog.CancelBtn)->click();
    });
  }
  // Returns the decoded body of the first part with this name. The "<absent>" text tells a missing
  // field from one that was sent empty, which the folder check for level-0 accounts depends on.
  static std::string Part(const json& request, const std::string& name) {
    for (const json& part : request["multipart"]["parts"])
      if (part["name"] == name) return Base64Decoded(part["payload_b64"].get<std::string>());
    return "<absent>";
  }
  // Names stay in the order of the body, so comparing the list checks order and duplicates as well
  // as presence.
  static std::vector<std::string> PartNames(const json& request) {
    std::vector<std::string> names;
    for (const json& part : request["multipart"]["parts"]) names.push_back(part["name"].get<std::string>());
    return names;
  }

  // Members are destroyed in reverse order, so the sandbox, declared first, outlasts the message
  // capture, the pump and the fake window.
  testing::SettingsSandbox settings_;
  testing::MessageCapture messages_;
  testing::MainThreadPump pump_;
  FakeMainWindow main_;

 private:
  THttpTiming savedTiming_;
};

// One dialog is shown several times while the account globals change in between. The changes are
// made while it is hidden and are checked after the next show(), which is when the lists and
// buttons take them up.
TEST_F(LoadSaveTest, DialogShortNameInputCurveAndCategories) {
  TChromletLutSubmitDlg dialog;
  dialog.SetMainInputCurves(kInputCurves, 0);
  LutStorageAccountLevel = 0;
  dialog.show();
  // "Off" selects "Gamma"; the list is "Gamma" and the curves between the first and last.
  ASSERT_EQ(dialog.InputLogComboBox->count(), 4);
  EXPECT_EQ(dialog.InputLogComboBox->currentText(), "Gamma");
  EXPECT_EQ(dialog.InputLogComboBox->itemText(3), "Rec709");
  EXPECT_FALSE(dialog.CategoryComboBox->isVisible());
  EXPECT_FALSE(dialog.CommercialRadioButton->isVisible());
  EXPECT_FALSE(dialog.OKBtn->isEnabled());
  // Access levels are texts: "0" is the default, "1" goes with the friends button in the upload
  // test, and "3" with "Commercial".
  EXPECT_EQ(dialog.AccessLevel(), "0");

  // The short name follows the name, stops once typed, and follows again once cleared.
  dialog.LutNameEdit->setText("Teal and Orange Film Look");  // 25 characters
  // The copy is cut to 16 characters, which here keeps the blank after "Orange".
  EXPECT_EQ(dialog.LutShortNameEdit->text(), "Teal and Orange ");
  // setText emits textChanged but not textEdited, so the link to the name has to break without a
  // real key press.
  dialog.LutShortNameEdit->setText("Teal");
  dialog.LutNameEdit->setText("Other name");
  EXPECT_EQ(dialog.LutShortNameEdit->text(), "Teal");
  dialog.LutShortNameEdit->clear();
  dialog.LutNameEdit->setText("Third");
  EXPECT_EQ(dialog.LutShortNameEdit->text(), "Third");
  dialog.TermsAgreementCheckBox->setChecked(true);
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  dialog.hide();

  // An account with categories: the list with an empty first entry, and "Commercial".
  LutStorageAccountLevel = 1;
  LutStorageFolders = {"Film", "Log"};
  dialog.show();
  EXPECT_TRUE(dialog.CategoryComboBox->isVisible());
  // The empty entry plus two folders makes three, so folder i of LutStorageFolders stands at index
  // i + 1.
  ASSERT_EQ(dialog.CategoryComboBox->count(), 3);
  EXPECT_EQ(dialog.CategoryComboBox->itemText(0), "");
  EXPECT_EQ(dialog.CategoryComboBox->itemText(2), "Log");
  EXPECT_TRUE(dialog.CommercialRadioButton->isVisible());
  dialog.CommercialRadioButton->setChecked(true);
  EXPECT_EQ(dialog.AccessLevel(), "3");
  dialog.CategoryComboBox->setCurrentIndex(2);
  const QImage shot = dialog.grab().toImage();
  EXPECT_GT(shot.width(), 200);
  // Set CHROMLET_GRAB_DIR to keep the picture for a look by eye; the test itself checks only its
  // width.
  if (const char* out = std::getenv("CHROMLET_GRAB_DIR")) shot.save(QString(out) + "/LutSubmitDialog.png");
  dialog.hide();
  // The category is kept over a showing; a level-0 account falls back from "Commercial".
  dialog.show();
  EXPECT_EQ(dialog.CategoryComboBox->currentText(), "Log");
  dialog.hide();
  LutStorageAccountLevel = 0;
  dialog.show();
  // LutStorageFolders still holds two names here, so it is the account level alone that empties
  // the list.
  EXPECT_EQ(dialog.CategoryComboBox->count(), 0);
  // "Commercial" was still checked from the showing before; a level-0 account must not send its
  // "3".
  EXPECT_EQ(dialog.AccessLevel(), "0");
  dialog.hide();
}

TEST_F(LoadSaveTest, DialogSelectsTheMainWindowsCurveAtMostTheLast) {
  // Position 4 is "Load Custom 1DLUT", which the dialog does not offer, so it ends on the last
  // entry, "Rec709", just as position 3 does. Each case gets a new dialog, so no earlier selection
  // carries over.
  for (const auto& [position, text] : std::vector<std::pair<int, QString>>{{1, "LogC"}, {3, "Rec709"}, {4, "Rec709"}}) {
    TChromletLutSubmitDlg dialog;
    dialog.SetMainInputCurves(kInputCurves, position);
    dialog.show();
    EXPECT_EQ(dialog.InputLogComboBox->currentText(), text) << position;
    dialog.hide();
  }
}

TEST_F(LoadSaveTest, UploadLogsInShowsTheDialogAndSendsLutAndPreset) {
  // Replies are given in order. SetUp left the session empty, so the login comes first; its reply
  // supplies the session "tok" and the one category, and the second reply, "1", accepts the
  // upload.
  TestHttpServer server(json::array({{{"body", "{\"result\":\"2\",\"session\":\"tok\",\"folder1\":\"Film\"}"}},
                                     {{"body", "1"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  main_.inputPosition = 1;
  TOnlineLutRecord entry;
  entry.lutname = "Teal \xC3\xA9";
  entry.lutshortname = "Teal";
  entry.manualtags = "warm";
  entry.comment = "for skin";
  WhenDialogShows([](TChromletLutSubmitDlg& d) {
    // Index 0 is the empty category, so 1 is "Film" from the login reply.
    d.CategoryComboBox->setCurrentIndex(1);
    d.VisibleFriendsRadioButton->setChecked(true);
  });
  // The callback above does not touch name, short name, tags or comment, so their values in the
  // request come from the entry.
  EXPECT_TRUE(LUTSubmitOnline(main_, &entry));
  EXPECT_EQ(main_.notifications, std::vector<std::string>{"LUT successfully submitted."});
  EXPECT_EQ(main_.workingImageFileName, "Teal \xC3\xA9");
  EXPECT_EQ(main_.presetFileName, "Teal \xC3\xA9");
  EXPECT_TRUE(main_.presetSavedWithExtLut);
  EXPECT_TRUE(messages_.Texts().empty());

  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["path"], "/lutlogin.php");
  EXPECT_EQ(r[1]["path"], "/lutsubmit.php");
  // The email package lists malformed boundaries and headers here, so an empty list means that the
  // body was well formed.
  EXPECT_TRUE(r[1]["multipart"]["defects"].empty());
  EXPECT_EQ(PartNames(r[1]), (std::vector<std::string>{"lutname", "lutshortname", "folder", "authorname",
                                                       "authoremail", "autotags", "manualtags", "comment",
                                                       "accesslevel", "editionlevel", "programversion", "inputcurve",
                                                       "email", "session", "userfile", "presetfile"}));
  EXPECT_EQ(Part(r[1], "lutname"), "Teal \xC3\xA9");
  EXPECT_EQ(Part(r[1], "lutshortname"), "Teal");
  EXPECT_EQ(Part(r[1], "folder"), "Film");
  EXPECT_EQ(Part(r[1], "authorname"), "Ann Smith");
  EXPECT_EQ(Part(r[1], "email"), "ann@example.org");
  EXPECT_EQ(Part(r[1], "manualtags"), "warm");
  EXPECT_EQ(Part(r[1], "comment"), "for skin");
  EXPECT_EQ(Part(r[1], "accesslevel"), "1");
  EXPECT_EQ(Part(r[1], "editionlevel"), "0");
  EXPECT_EQ(Part(r[1], "inputcurve"), "LogC");
  // The token itself is not sent, just its HMAC under the signing key.
  EXPECT_EQ(Part(r[1], "session"), testing::PythonHmacSha512(kKey, "tok"));
  EXPECT_EQ(Part(r[1], "presetfile"), main_.preset);
  // The LUT arrives as a compact file of 25 points, clamped, with its tags beside it.
  std::istringstream lutStream(Part(r[1], "userfile"));
  T3DLUTWithStatistics lut;
  ASSERT_TRUE(lut.LoadFromCompactStream(lutStream));
  // CompileLut takes its size from the caller, so 25 is the upload's own choice.
  EXPECT_EQ(lut.NumLevelsRH, 25);
  EXPECT_EQ(lut.Name, u"Teal \u00e9");
  EXPECT_EQ(lut.PlaneR[1], 0.0f);
  // The expected tags come from an identity LUT of the same size without the altered node, so the
  // match also needs that one clamped node not to sway the tags.
  T3DLUTWithStatistics identity;
  identity.SetSize(25);
  identity.SetDefault();
  identity.Calctags();
  EXPECT_EQ(Part(r[1], "autotags"), identity.TagsAsString());
  // Both files are gone and the folder is private.
  const std::string folder = PrivateTempFolder();
  EXPECT_FALSE(FileExistsW(folder + "/chromlettemp.tmp"));
  EXPECT_FALSE(FileExistsW(folder + "/chromlettemppr.tmp"));
  // Exact equality means rwx for the owner and nothing for group or others. The mask drops the
  // set-id and sticky bits, which are not checked here.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

// Starts with the refusal for an empty password, before there is a server at all, and then runs
// one upload per reply code. A reply counts as success in none of these cases.
TEST_F(LoadSaveTest, UploadResultsAndRefusals) {
  messages_.Clear();
  main_.password.clear();
  // An old session is dropped even though the upload is refused.
  LutStorageSession = "old";
  EXPECT_FALSE(LUTSubmitOnline(main_, nullptr));
  EXPECT_EQ(LutStorageSession, "");
  EXPECT_EQ(messages_.Texts(),
            std::vector<std::string>{"To upload the LUT, please enter your personal account password in preferences."});
  main_.password = "pw";

  // The first five replies belong to the cases below. The sixth, "1", would be a success, and it
  // is there for the cancelled upload: a request sent by mistake would bring the count to six.
  TestHttpServer server(json::array({{{"body", "0"}}, {{"body", "-1"}}, {{"body", "-2"}}, {{"body", "7"}},
                                     {{"body", "OK"}}, {{"body", "1"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  // With a session in place no login is sent, so each upload makes one request and the count
  // equals the number of cases.
  LutStorageSession = "tok";
  struct Case {
    std::string message, notification;
  };
  const std::string connection =
      "Failed to submit the LUT. Please check your internet connection and make sure your preset does not exceed 10Mb.";
  // In the order of the replies. "OK" is not a number and ends in the same message as "0". An
  // unknown code such as 7 goes to a notification instead of a message box.
  const std::vector<Case> cases = {{connection, ""},
                                   {"Failed to submit the LUT. Access denied.", ""},
                                   {"Failed to submit the LUT. Access to this folder is denied.", ""},
                                   {"", "Failed to submit the LUT. Unknown error 7"},
                                   {connection, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + c.notification);
    messages_.Clear();
    main_.notifications.clear();
    WhenDialogShows([](TChromletLutSubmitDlg&) {});
    EXPECT_FALSE(LUTSubmitOnline(main_, nullptr));
    EXPECT_EQ(messages_.Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(main_.notifications,
              c.notification.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notification});
  }
  // Cancel sends nothing.
  WhenDialogShows([](TChromletLutSubmitDlg&) {}, false);
  EXPECT_FALSE(LUTSubmitOnline(main_, nullptr));
  const auto r = server.Requests();
  EXPECT_EQ(r.size(), cases.size());
  EXPECT_EQ(main_.workingImageFileName, "");
  // A level-0 account has no category list: the folder goes out empty.
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(Part(r[0], "folder"), "");
}

TEST_F(LoadSaveTest, SkinMaskSetOnlyFromAnImageReply) {
  const std::string mask(100, 'M');
  // The two replies lie on either side of the limit: 99 bytes are taken for an error text, 100 for
  // a mask. Length alone decides here, as a row of "M" is no image either.
  TestHttpServer server(json::array({{{"body", std::string(99, 'e')}}, {{"body", mask}}}));
  ASSERT_TRUE(server.Running());
  // This address ends in a slash, yet the path checked below has just one before the script's
  // name.
  Configure(server.Url(""), server.Url("/"));

  EXPECT_FALSE(CreateSkinMaskOnline(main_));  // a 99-byte error text
  // The service's own text is shown first, then the general message.
  EXPECT_EQ(messages_.Texts(),
            (std::vector<std::string>{std::string(99, 'e'),
                                      "The image could not be uploaded to the web service. Please check your internet "
                                      "connection or contact support."}));
  EXPECT_TRUE(main_.alphaLoads.empty());
  ASSERT_EQ(main_.imageWrites.size(), 1u);
  // The mask is made from the unprocessed image, and the temporary name is not remembered as the
  // user's file.
  EXPECT_FALSE(main_.imageWrites[0].processed);
  EXPECT_FALSE(main_.imageWrites[0].remember);
  // The temporary image is removed after a failed upload as well.
  EXPECT_FALSE(FileExistsW(main_.imageWrites[0].file));

  LutStorageSession = "tok";
  messages_.Clear();
  EXPECT_TRUE(CreateSkinMaskOnline(main_));
  EXPECT_TRUE(messages_.Texts().empty());
  EXPECT_EQ(main_.alphaLoads, std::vector<std::string>{mask});

  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["path"], "/image_skinmask.php");
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(r[i]["multipart"]["defects"].empty());
    EXPECT_EQ(PartNames(r[i]), (std::vector<std::string>{"authoremail", "session", "userfile"}));
    EXPECT_EQ(Part(r[i], "authoremail"), "ann@example.org");
    EXPECT_EQ(Part(r[i], "userfile"), main_.jpeg + "\r\n");  // an empty line before the closing line
    EXPECT_EQ(r[i]["multipart"]["parts"][2]["filename"], "filename.jpg");
  }
  // Without a session the fixed text "GuestAccess" is signed in place of a token. The second
  // request, sent after the session was set, signs "tok".
  EXPECT_EQ(Part(r[0], "session"), testing::PythonHmacSha512(kKey, "GuestAccess"));
  EXPECT_EQ(Part(r[1], "session"), testing::PythonHmacSha512(kKey, "tok"));
}

TEST_F(LoadSaveTest, SkinMaskFailuresReportAndSetNothing) {
  Configure("");  // no service address: nothing is sent
  EXPECT_FALSE(CreateSkinMaskOnline(main_));
  EXPECT_EQ(messages_.Texts(),
            std::vector<std::string>{"The image could not be uploaded to the web service. Please check your internet "
                                     "connection or contact support."});
  // The service address is still empty, but the only message is about the temporary file: a failed
  // write ends the command before the upload.
  main_.writeImage = false;
  messages_.Clear();
  EXPECT_FALSE(CreateSkinMaskOnline(main_));
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Failed to create temp file. Please check your disk space"});
  EXPECT_TRUE(main_.alphaLoads.empty());

  std::unique_ptr<std::stringstream> reply;
  messages_.Clear();
  // The missing file is found before any connection matters: the result is -999, the message names
  // the file, and the reply pointer stays null.
  EXPECT_EQ(SubmitImageToWebService("http://127.0.0.1:1/x", "/nonexistent/a.jpg", "", reply, ""), -999);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Image submit failed: file /nonexistent/a.jpg not found!"});
  EXPECT_FALSE(reply);
}

TEST_F(LoadSaveTest, UseReportOnlyForOnlineLutsWithStatisticsAllowed) {
  TestHttpServer server(json::array({{{"body", "{}"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  // A report is still under way when ReportLutExport returns. Waiting for the threads before a
  // setting changes keeps the cases apart, and a report sent by mistake would have arrived before
  // the requests are counted.
  const auto settle = [this] { return pump_.PumpUntil([] { return LiveHttpThreadCount.load() == 0; }, kWaitMs); };
  CurrentOnlineLutId = 42;  // an online LUT's preset loaded
  ReportLutExport(main_);
  ReportLutExport(main_);
  ASSERT_TRUE(server.WaitForRequests(2, kWaitMs));
  ASSERT_TRUE(settle());
  // The id is still 42, so it is the statistics setting alone that holds this report back.
  main_.allowStatistics = false;
  ReportLutExport(main_);
  ASSERT_TRUE(settle());
  main_.allowStatistics = true;
  // Statistics are allowed again, so here it is the id alone.
  CurrentOnlineLutId = -1;  // then a preset file
  ReportLutExport(main_);
  ASSERT_TRUE(settle());

  const auto r = server.Requests();
  // Four calls, two requests: two exports of the same LUT are two reports.
  ASSERT_EQ(r.size(), 2u);
  for (const json& request : r) {
    EXPECT_EQ(request["path"], "/lutuse.php");
    EXPECT_EQ(request["form"]["id"][0], "42");
    EXPECT_EQ(request["form"]["email"][0], "");  // no session: a guest report
    // The signed text is the guest token followed directly by the LUT's id, which ties the
    // signature to this LUT.
    EXPECT_EQ(request["form"]["session"][0], testing::PythonHmacSha512(kKey, "GuestAccess42"));
    EXPECT_EQ(request["form"]["installationid"][0], LutStorageInstallationId());
    EXPECT_EQ(testing::HeaderOf(request, "User-Agent"), "Chromlet");
  }
}

}  // namespace
}  // namespace chromlet
