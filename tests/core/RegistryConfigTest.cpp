// Settings helpers on the store: control value names, placement values and their clamping to
// the desktop and monitors, and one string read by its full registry path.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "core/RegistryConfig.h"
#include "platform/SettingsStore.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"

namespace chromlet {
namespace {

using testing::SettingsSandbox;

// A value is named after its control with the control-type words cut out, whatever their case. The
// words go one after another, so CheckEditBoxTrackBar is CheckBoxTrackBar once "Edit" is gone and
// then loses the other two as well.
TEST(RegistryConfig, ControlValueNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"UseGPUCheckBox", "UseGPU"},
      {"LibrawDemosaicComboBox", "LibrawDemosaic"},
      {"CreditEdit", "Cr"},  // every "edit", also the one inside a word
      {"EDITNameedit", "Name"},
      {"EdEditit", "Edit"},          // one pass: the text a removal forms stays
      {"CheckEditBoxTrackBar", ""},  // "Edit" goes first, then "CheckBox" and "TrackBar"
      {"LutFolderDirectorySelector", "LutFolder"},
      {"ProfileFileSelector", "Profile"},
      {"ModeRadioGroup", "Mode"},
      {"Plain", "Plain"},
  };
  for (const auto& [control, value] : cases) EXPECT_EQ(ControlValueName(control), value) << control;
}

TEST(RegistryConfig, PlacementValuesRoundTripUnderTheirNames) {
  SettingsSandbox sandbox;
  TSettingsStore key;
  // No key is open yet, so there is nowhere to write and the call has to report false.
  EXPECT_FALSE(WriteWindowPlacementValues(key, "Analyzer", true, false, {1, 2, 3, 4}));
  ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", true));
  ASSERT_TRUE(WriteWindowPlacementValues(key, "Analyzer", true, false, {-10, 20, 640, 480}));
  ASSERT_TRUE(key.CloseKey());
  // Integers are stored as 32-bit hex words, negative ones in two's complement: -10 is fffffff6,
  // 640 is 280 and 480 is 1e0.
  EXPECT_EQ(sandbox.Text(),
            "; Chromlet settings\n\n[Software\\Chromlet]\n"
            "AnalyzerWindowMaximized=dword:00000001\n"
            "AnalyzerWindowVisible=dword:00000000\n"
            "AnalyzerWindowLeft=dword:fffffff6\n"
            "AnalyzerWindowTop=dword:00000014\n"
            "AnalyzerWindowWidth=dword:00000280\n"
            "AnalyzerWindowHeight=dword:000001e0\n");

  // The added lines fall under Software\Chromlet because that section is the last one in the text.
  // An empty window name leads to the bare names WindowLeft and WindowTop, which must not be mixed
  // up with the Analyzer values.
  sandbox.SetText(sandbox.Text() + "WindowLeft=\"5\"\nWindowTop=dword:00000007\n");
  ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", false));
  const TWindowPlacementValues analyzer = ReadWindowPlacementValues(key, "Analyzer");
  EXPECT_EQ(analyzer.Maximized, true);
  EXPECT_EQ(analyzer.Visible, false);
  EXPECT_EQ(analyzer.Left, -10);
  EXPECT_EQ(analyzer.Height, 480);
  const TWindowPlacementValues main = ReadWindowPlacementValues(key, "");
  EXPECT_FALSE(main.Left) << "a string where an integer belongs counts as absent";
  EXPECT_EQ(main.Top, 7);
  // This asks whether the optional is empty, not whether a stored flag is false: an absent value
  // has to stay distinguishable from a stored 0.
  EXPECT_FALSE(main.Maximized);
}

// Missing parts come from the current rectangle, and width and height are raised to at least 100.
// The position is then pulled inside the desktop and after that inside the monitor nearest to the
// window's centre. A window too large to fit keeps its size and sits at the monitor's left and
// top.
TEST(RegistryConfig, ClampWindowPlacement) {
  // Rectangles are left, top, width and height, so the right edge is left plus width.
  const TScreenRect fullHd{0, 0, 1920, 1080};
  const std::vector<TScreenRect> single{fullHd};
  // A 1920 primary with a 1280 x 1024 monitor to its right, and one to its left.
  const std::vector<TScreenRect> right{fullHd, {1920, 0, 1280, 1024}};
  // With this pair the desktop runs from -1280 to 1920, hence the width of 3200 in its rows.
  const std::vector<TScreenRect> leftOfPrimary{{-1280, 0, 1280, 1024}, fullHd};
  const TScreenRect current{100, 100, 640, 480};
  using Opt = std::optional<int32_t>;
  const auto stored = [](Opt left, Opt top, Opt width, Opt height) {
    TWindowPlacementValues v;
    v.Left = left;
    v.Top = top;
    v.Width = width;
    v.Height = height;
    return v;
  };
  // An empty optional stands for a value that is not in the store.
  const Opt none;
  struct Case {
    const char* name;
    TWindowPlacementValues stored;
    TScreenRect current, desktop;
    std::vector<TScreenRect> monitors;
    TScreenRect expected;
  };
  // Some rows traced: left 5000 with width 800 ends at 1920 - 800 = 1120. Top 900 with height 600
  // goes to 1080 - 600 = 480 for the desktop, then to 1024 - 600 = 424 on the right monitor,
  // because the centre at x = 2400 lies there. Left 1500 puts the centre at 1900, still on the
  // primary, so that window ends at 1120 too.
  const Case cases[] = {
      {"left 5000 on one 1920 monitor",
       stored(5000, none, 800, none),
       current,
       fullHd,
       single,
       {1120, 100, 800, 480}},
      {"width 50 becomes 100",
       stored(10, 10, 50, 300),
       current,
       fullHd,
       single,
       {10, 10, 100, 300}},
      {"height 50 becomes 100 as well",
       stored(none, none, 300, 50),
       current,
       fullHd,
       single,
       {100, 100, 300, 100}},
      {"negative left and top",
       stored(-300, -40, 800, 600),
       current,
       fullHd,
       single,
       {0, 0, 800, 600}},
      {"bottom edge", stored(0, 1000, 800, 600), current, fullHd, single, {0, 480, 800, 600}},
      {"nothing stored keeps the current rectangle", stored(none, none, none, none), current,
       fullHd, single, current},
      {"current rectangle off screen moves onto the monitor",
       stored(none, none, none, none),
       {-5000, 3000, 50, 480},
       fullHd,
       single,
       {0, 600, 100, 480}},
      {"larger than the monitor sticks to its top left",
       stored(700, 300, 2500, 1500),
       current,
       fullHd,
       single,
       {0, 0, 2500, 1500}},
      {"second monitor: desktop bottom, then the monitor's",
       stored(2000, 900, 800, 600),
       current,
       {0, 0, 3200, 1080},
       right,
       {2000, 424, 800, 600}},
      {"centre nearer the primary",
       stored(1500, 0, 800, 600),
       current,
       {0, 0, 3200, 1080},
       right,
       {1120, 0, 800, 600}},
      {"monitor left of the primary",
       stored(-1500, 50, 800, 600),
       current,
       {-1280, 0, 3200, 1080},
       leftOfPrimary,
       {-1280, 50, 800, 600}},
      {"far right on a desktop that starts left of zero",
       stored(3000, 50, 800, 600),
       current,
       {-1280, 0, 3200, 1080},
       leftOfPrimary,
       {1120, 50, 800, 600}},
      {"extreme values",
       stored(INT_MAX, INT_MIN, INT_MAX, INT_MIN),
       current,
       fullHd,
       single,
       {0, 0, INT_MAX, 100}},
      {"no screens known", stored(5000, -7, 800, 600), current, {}, {}, {5000, -7, 800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // INT_MAX as both left and width needs more than 32 bits once the two are added, so edges
    // cannot be computed in int32_t. With an empty desktop and no monitors the position passes
    // through unlimited, even a top of -7.
    const TScreenRect r = ClampWindowPlacement(c.stored, c.current, c.desktop, c.monitors);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Width, c.expected.Width);
    EXPECT_EQ(r.Height, c.expected.Height);
  }
}

// The key ends at the path's last backslash, a leading HKEY_CURRENT_USER is optional, and case is
// ignored. A value that is missing or not a string gives an empty text, so a caller cannot tell
// either from a stored empty string.
TEST(RegistryConfig, ReadRegistryStringByPath) {
  SettingsSandbox sandbox;
  EXPECT_EQ(ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\Other\\App\\InstallPath"), u"");
  EXPECT_FALSE(std::filesystem::exists(sandbox.Folder())) << "reading creates nothing";
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey("Software\\Other\\App", true));
    store.WriteString("InstallPath", "/opt/\xC3\x9Cn\xC3\xAF\xF0\x9F\x8E\xA8");
    store.WriteInteger("Version", 3);
    ASSERT_TRUE(store.CloseKey());
    ASSERT_TRUE(store.OpenKey("Software\\Other", true));
    // Needed by the row with the colon: there the key is Software\Other and the "App" before the
    // colon is dropped, so the value has to sit one level above App.
    store.WriteString("Path", "/opt/other");
    ASSERT_TRUE(store.CloseKey());
  }
  // Taken after the last write, so the comparison at the end shows that the reads, failed ones
  // included, leave the file unchanged.
  const std::string before = sandbox.Text();
  const std::pair<const char*, std::u16string> cases[] = {
      {"HKEY_CURRENT_USER\\Software\\Other\\App\\InstallPath", u"/opt/\u00DCn\u00EF\U0001F3A8"},
      {"hkey_current_user\\software\\other\\app\\installpath", u"/opt/\u00DCn\u00EF\U0001F3A8"},
      {"Software\\Other\\App\\InstallPath", u"/opt/\u00DCn\u00EF\U0001F3A8"},
      {"HKEY_CURRENT_USER\\Software\\Other\\App\\Version", u""},  // not a string
      {"HKEY_CURRENT_USER\\Software\\Other\\App\\Missing", u""},
      {"HKEY_CURRENT_USER\\Software\\Missing\\Key\\Name", u""},
      {"HKEY_CURRENT_USER\\Software\\Other\\App:Path", u"/opt/other"},  // name after ":"
      {"InstallPath", u""},                                             // no key
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(ReadRegistryStringByPath(path), expected) << path;
  EXPECT_EQ(sandbox.Text(), before);
}

TEST(RegistryConfig, StoreReportsReachTheMessageProcedure) {
  SettingsSandbox sandbox;
  sandbox.SetText("not a settings file\n");
  // Set up before the store is used, so that the report made while it reads the file is caught.
  testing::MessageCapture capture;
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey("Software\\Chromlet", true));
  store.WriteInteger("A", 1);
  ASSERT_TRUE(store.CloseKey());
  // Opening, writing and closing give one report between them, not one each, and its line number
  // counts from 1.
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"The settings file " + sandbox.File() +
                                     " has a line that could not be read (line 1); it is left out, the other "
                                     "settings are kept, and the file as it was is kept as " +
                                     sandbox.File() + ".bad."});
}

}  // namespace
}  // namespace chromlet
