// The window shell's pure parts: the caption built from its state, the language codes, and the
// daily update check against a local server (replies read through the real text worker).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/HTTPThread.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/TestHttpServer.h"

namespace chromlet {
namespace {

std::string Caption(const TCaptionState& s) { return WideToUTF8(BuildCaption(s)); }

TEST(ShellCaption, NinePartsInTheirOrder) {
  TCaptionState s;
  EXPECT_EQ(Caption(s), "Chromlet");
  s.WorkingImageFileName = u"/home/me/pictures/photo.jpg";
  s.ImageProfileName = u"sRGB IEC61966-2.1";
  s.DiscardImageProfiles = true;
  s.Unmodified = false;
  s.HasImageToLabTransform = false;
  s.ExperimentalMode = s.ChainEngine = s.ExperimentalH = true;
  s.ClipWarnings = true;
  s.PluginLutMappingOpen = s.PluginImageMappingOpen = true;
  s.PluginCaption = "Layer 1";
  s.PluginPresetNumber = 7;
  s.SavingImage = true;
  EXPECT_EQ(Caption(s),
            "Chromlet - photo.jpg (sRGB IEC61966-2.1 Discarded)* !WRONG IMAGE PROFILE!(Exp)(EngineV2)(ExpH)"
            " (Clip warnings) [Plug-in Connected: Layer 1/7] Saving...");
  s.PluginImageMappingOpen = false;
  s.SavingImage = false;
  s.ExperimentalMode = s.ChainEngine = s.ExperimentalH = s.ClipWarnings = false;
  s.DiscardImageProfiles = false;
  EXPECT_EQ(Caption(s), "Chromlet - photo.jpg (sRGB IEC61966-2.1)* !WRONG IMAGE PROFILE! [Plug-in Connected]");
}

// Without a proofing transform colour management is off: that says so whatever the profile.
TEST(ShellCaption, CmsDisabledWinsOverWrongProfile) {
  TCaptionState s;
  s.WorkingImageFileName = u"photo.jpg";
  s.HasProofingTransform = false;
  s.HasImageToLabTransform = false;
  EXPECT_EQ(Caption(s), "Chromlet - photo.jpg !CMS DISABLED!");
  s.HasImageToLabTransform = true;
  EXPECT_EQ(Caption(s), "Chromlet - photo.jpg !CMS DISABLED!");
}

TEST(ShellLanguage, AutoAndUnknownIndexesTakeTheSystemLanguage) {
  const std::vector<std::string> codes = {"", "EN", "FR", "IT", "RU", "ES", "ZH_CN", "ZH_HK", "", ""};
  for (int i = 0; i < static_cast<int>(codes.size()); ++i) EXPECT_EQ(LanguageCodeOfIndex(i), codes[size_t(i)]) << i;
  EXPECT_EQ(LanguageCodeOfIndex(-1), "");
}

constexpr const char* kNewVersionText =
    "New version of Chromlet is available!\nPlease, download it from your personal account.";

// Replies through the text worker from a server: the running version and older ones record the
// check silently, a newer one shows the message, and what reads as no version records nothing.
TEST(ShellUpdateCheck, RepliesAsTheServiceGivesThem) {
  struct TCase {
    const char* body;
    bool shown;
    bool recorded;
  };
  const std::vector<TCase> cases = {
      {"1.54", false, true}, {"1.55", true, true}, {"0.5", false, false}, {"", false, false},
      {"No internet", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.body);
    testing::MainThreadPump pump;
    testing::MessageCapture capture;
    testing::TestHttpServer server(nlohmann::json::array({{{"body", c.body}}}));
    ASSERT_TRUE(server.Running());
    TUpdateCheck check;
    check.Address = server.Url("/service");
    std::vector<std::string> replies;
    check.StartRequest = [&](const std::string& address) {
      StartHttpGetText(address, [&](const std::string& text) { replies.push_back(text); });
    };
    ASSERT_TRUE(check.CheckForUpdate(100.0));
    ASSERT_TRUE(pump.PumpUntil([&] { return !replies.empty(); }, 20000));
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    EXPECT_EQ(server.Requests()[0]["path"].get<std::string>(), "/service/checkupdate.php");
    EXPECT_EQ(check.HandleUpdateReply(replies[0], 100.5), c.recorded);
    EXPECT_EQ(check.LastUpdateCheck, c.recorded ? 100.5 : 0.0);
    EXPECT_EQ(capture.Contains(kNewVersionText), c.shown);
  }
}

TEST(ShellUpdateCheck, NoServiceReadsAsNoVersion) {
  testing::MainThreadPump pump;
  testing::MessageCapture capture;
  const THttpTiming saved = GetHttpTiming();
  SetHttpTiming(THttpTiming{}.Scaled(0.1));
  TUpdateCheck check;
  check.Address = "http://127.0.0.1:" + std::to_string(testing::UnusedLocalPort()) + "/";
  std::vector<std::string> replies;
  check.StartRequest = [&](const std::string& address) {
    StartHttpGetText(address, [&](const std::string& text) { replies.push_back(text); });
  };
  ASSERT_TRUE(check.CheckForUpdate(10.0));
  ASSERT_TRUE(pump.PumpUntil([&] { return !replies.empty(); }, 30000));
  SetHttpTiming(saved);
  EXPECT_NE(replies[0].find("HTTP Error"), std::string::npos);
  EXPECT_FALSE(check.HandleUpdateReply(replies[0], 10.5));
  EXPECT_FALSE(check.HandleUpdateReply("No internet", 10.5));
  EXPECT_EQ(check.LastUpdateCheck, 0.0);
  EXPECT_TRUE(capture.Texts().empty());
  // No worker may outlive the test and end inside the process's exit.
  EXPECT_TRUE(pump.PumpUntil([] { return LiveHttpThreadCount.load() == 0; }, 5000));
}

// The timer: nothing while the window is hidden or before the 61st tick, then one request per
// run, even when no reply ever comes; none within a day of the last check or without an address.
TEST(ShellUpdateCheck, OneRequestPerRunAfterTheSixtiethTick) {
  TUpdateCheck check;
  check.Address = "https://updates.invalid/";
  int requests = 0;
  check.StartRequest = [&](const std::string& address) {
    EXPECT_EQ(address, "https://updates.invalid/checkupdate.php");
    ++requests;
  };
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(check.Tick(false, 50.0));
  for (int i = 1; i <= 60; ++i) EXPECT_FALSE(check.Tick(true, 50.0)) << i;
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(check.Tick(true, 50.0));
  for (int i = 0; i < 500; ++i) EXPECT_FALSE(check.Tick(true, 50.0));
  EXPECT_EQ(requests, 1);

  TUpdateCheck recent = check;
  recent.UpdateCheckStarted = false;
  recent.Ticks = 0;
  recent.LastUpdateCheck = 49.5;
  for (int i = 0; i < 100; ++i) recent.Tick(true, 50.0);
  EXPECT_EQ(requests, 1);
  TUpdateCheck unset;
  unset.StartRequest = check.StartRequest;
  for (int i = 0; i < 100; ++i) unset.Tick(true, 50.0);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(unset.UpdateCheckStarted);
}

}  // namespace
}  // namespace chromlet
