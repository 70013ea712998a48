// Recent-file lists: order and limits, their values in the store, UTF-8 names, failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/RecentFiles.h"
#include "platform/SettingsStore.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::SettingsSandbox;

std::vector<std::u16string> Entries(const TRecentFiles& list) { return list.Files.Strings(); }

// n counts letters from a: 0 is /photos/a.png, 10 is /photos/k.png and 20 is /photos/u.png.
std::u16string Name(int n) { return u"/photos/" + std::u16string(1, char16_t(u'a' + n)) + u".png"; }

TEST(RecentFiles, AddKeepsTenMostRecentFirst) {
  TRecentFiles list;
  for (int n = 0; n < 5; ++n) list.Add(Name(n));  // e d c b a
  list.Add(Name(1));                              // b from position 3 to the front
  EXPECT_EQ(Entries(list),
            (std::vector<std::u16string>{Name(1), Name(4), Name(3), Name(2), Name(0)}));
  list.Add(u"/photos/B.png");  // differs only in case: another entry
  EXPECT_EQ(list.Files.Count(), 6);
  // Files f to i fill the list to its limit of ten: i h g f B b e d c a, so a is last and the next
  // one to go.
  for (int n = 5; n < 9; ++n) list.Add(Name(n));
  ASSERT_EQ(list.Files.Count(), 10);
  EXPECT_EQ(list.Files.Get(9), Name(0));
  list.Add(Name(10));  // the eleventh drops the oldest
  ASSERT_EQ(list.Files.Count(), 10);
  EXPECT_EQ(list.Files.Get(0), Name(10));
  EXPECT_EQ(list.Files.Get(9), Name(2));
  EXPECT_EQ(list.Files.IndexOf(Name(0)), -1);
}

TEST(RecentFiles, StoredAsNumberedUtf8Values) {
  SettingsSandbox sandbox;
  TRecentFiles list;
  // U+1F3A8 is a surrogate pair in UTF-16 and the four bytes F0 9F 8E A8 in UTF-8, so the save has
  // to convert the pair as one character.
  list.Add(u"/photos/\u00DCn\u00EF\u0441\u043E\U0001F3A8 & co.png");
  list.Add(u"/luts/look.cube");
  ASSERT_TRUE(list.SaveToRegistry("Chromlet", "Images"));
  // Value 1 is the newest file: the numbers follow the list, not the order of adding.
  EXPECT_EQ(
      sandbox.Text(),
      "; Chromlet settings\n\n[Software\\Chromlet]\n"
      "RecentFileImages1=\"/luts/look.cube\"\n"
      "RecentFileImages2=\"/photos/\xC3\x9Cn\xC3\xAF\xD1\x81\xD0\xBE\xF0\x9F\x8E\xA8 & co.png\"\n");
  TRecentFiles loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry("Chromlet", "Images"));
  EXPECT_EQ(Entries(loaded), Entries(list));
  // Images and LUTs share one key and differ only in the value names. Finding no values is still a
  // successful load and gives an empty list.
  TRecentFiles other;
  ASSERT_TRUE(other.LoadFromRegistry("Chromlet", "LUTs"));
  EXPECT_EQ(other.Files.Count(), 0);
}

TEST(RecentFiles, AShorterListLeavesTheHigherValues) {
  SettingsSandbox sandbox;
  TRecentFiles list;
  for (int n = 0; n < 10; ++n) list.Add(Name(n));
  ASSERT_TRUE(list.SaveToRegistry("Chromlet", "Presets"));
  list.Files.Delete(9);
  list.Add(Name(20));
  list.Files.Delete(0);
  list.Files.Delete(0);  // nine entries
  // The list now runs from i down to b. Saving leaves values above the list's own length alone, so
  // 9 and 10 still hold b and a from the first save.
  ASSERT_TRUE(list.SaveToRegistry("Chromlet", "Presets"));
  TRecentFiles loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry("Chromlet", "Presets"));
  ASSERT_EQ(loaded.Files.Count(), 10);
  EXPECT_EQ(loaded.Files.Get(9), Name(0)) << "the tenth value of the longer list comes back";
}

TEST(RecentFiles, LoadSkipsGapsAndOtherTypesKeepingOrderAndDuplicates) {
  SettingsSandbox sandbox;
  // Loading goes by the number in the name, not by the order of lines. Value 3 is missing, 4 is
  // not a string and 11 lies past the limit of ten, which leaves 1, 2 and 5.
  sandbox.SetText(
      "[Software\\Chromlet]\n"
      "RecentFileLUTs2=\"/b.cube\"\n"
      "RecentFileLUTs1=\"/a.cube\"\n"
      "RecentFileLUTs4=dword:00000004\n"
      "RecentFileLUTs5=\"/a.cube\"\n"
      "RecentFileLUTs11=\"/eleven.cube\"\n");
  TRecentFiles list;
  // An entry from before the load is replaced, not merged with the loaded ones.
  list.Add(u"/old.cube");
  ASSERT_TRUE(list.LoadFromRegistry("Chromlet", "LUTs"));
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"/a.cube", u"/b.cube", u"/a.cube"}));
}

TEST(RecentFiles, StoreFailuresAreReportedAndReturnFalse) {
  SettingsSandbox sandbox;
  // A folder stands where the settings file belongs, so it cannot be opened as a file.
  std::filesystem::create_directories(sandbox.File());  // the store cannot be read
  MessageCapture capture;
  TRecentFiles list;
  list.Add(u"/a.png");
  EXPECT_FALSE(list.SaveToRegistry("Chromlet", "Images"));
  EXPECT_FALSE(list.LoadFromRegistry("Chromlet", "Images"));
  // A failed load still empties the list: /a.png was in it before.
  EXPECT_EQ(list.Files.Count(), 0);
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{"Exception in TRecentFiles.SaveToRegistry",
                                      "Exception in TRecentFiles.LoadFromRegistry"}));
}

TEST(RecentFiles, MenuClickOpensAndDropsAVanishedFile) {
  SettingsSandbox sandbox;
  const std::string there = sandbox.Root() + "/there.png";
  std::ofstream(there) << "x";
  // Copying byte by byte into char16_t gives the right name only while the path is plain ASCII.
  const std::u16string thereWide(there.begin(), there.end());
  TRecentFiles list;
  list.Add(u"/gone/missing.png");
  list.Add(thereWide);
  std::vector<std::u16string> opened;
  EXPECT_FALSE(list.MenuClick(0)) << "without OnOpenFile nothing happens";
  list.OnOpenFile = [&](const std::u16string& name) {
    opened.push_back(name);
    list.Add(name);  // as the program does when it opens a file
  };
  // The list has two entries, so 2 is one past the end. Neither this call nor the next reaches
  // OnOpenFile, as the contents of opened show below.
  EXPECT_FALSE(list.MenuClick(2));
  EXPECT_FALSE(list.MenuClick(-1));
  EXPECT_FALSE(list.MenuClick(0)) << "an existing file stays";
  // The callback's Add moves the missing file from index 1 to 0 before the entry is dropped. The
  // drop cannot rely on the clicked index, since deleting index 1 would then remove there.png.
  EXPECT_TRUE(list.MenuClick(1)) << "the missing file moved to the front and leaves";
  EXPECT_EQ(opened, (std::vector<std::u16string>{thereWide, u"/gone/missing.png"}));
  EXPECT_EQ(Entries(list), std::vector<std::u16string>{thereWide});

  MessageCapture capture;
  // An exception from the callback ends inside MenuClick as a reported message; the result is
  // false and the entry stays.
  list.OnOpenFile = [](const std::u16string&) { throw std::runtime_error("open failed"); };
  EXPECT_FALSE(list.MenuClick(0));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Exception in TRecentFiles.MenuClick"});
  EXPECT_EQ(list.Files.Count(), 1);
}

}  // namespace
}  // namespace chromlet
