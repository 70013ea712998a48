// Menus of file lists: items reused and trimmed, captions, tags, radio groups, one handler per
// item, and the recent-file menu rebuilt when a picked file has gone.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <filesystem>
#include <fstream>

#include "core/gui/RecentFiles_Qt.h"

namespace chromlet {
namespace {

// These tests fill real QMenu objects from string lists, trigger their actions in code and compare
// captions, tags and recorded calls. The first two tests refill one menu several times, because
// the rules concern what a later fill does to items left by an earlier one. The last test drives a
// recent-file list through its menu, with one file that exists and one that does not.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_core_gui";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a static QApplication torn down after main() crashes in Qt.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

QStringList Captions(const QMenu& menu) {
  QStringList captions;
  for (const QAction* item : menu.actions()) captions << item->text();
  return captions;
}

void Fill(TWideStringList& list, std::initializer_list<const char16_t*> entries) {
  list.Clear();
  for (const auto* entry : entries) list.Add(entry);
}

TEST(FillMenuWithList, ReusesTrimsAndTagsItemsAfterTheFirstIndex) {
  App();
  QMenu menu;
  menu.addAction("Clear list");
  TWideStringList list;
  Fill(list, {u"/a.png", u"/R&D/\u00DCn\u00EF.png", u"/c.png"});
  std::vector<int> clicked;
  const auto handler = [&](QAction* item) { clicked.push_back(item->data().toInt()); };
  FillMenuWithList(&menu, list, false, 1, handler);
  // The first index of 1 leaves "Clear list" alone. The ampersand in "R&D" is doubled because Qt
  // reads a single one as a shortcut mark.
  EXPECT_EQ(Captions(menu),
            (QStringList{"Clear list", "/a.png", "/R&&D/\u00DCn\u00EF.png", "/c.png"}));
  const QAction* second = menu.actions()[2];
  // The tag is the position in the list, not in the menu: menu position 2 less first index 1 gives
  // 1.
  EXPECT_EQ(second->data().toInt(), 1);
  EXPECT_FALSE(second->isCheckable());

  Fill(list, {u"/z.png"});
  FillMenuWithList(&menu, list, false, 1, handler);
  EXPECT_EQ(Captions(menu), (QStringList{"Clear list", "/z.png"}));
  EXPECT_TRUE(menu.menuAction()->isEnabled());
  menu.actions()[1]->trigger();
  // A handler added again on the second fill would give {0, 0} here.
  EXPECT_EQ(clicked, std::vector<int>{0}) << "the reused item keeps one handler";

  list.Clear();
  FillMenuWithList(&menu, list, false, 1, handler);
  EXPECT_EQ(Captions(menu), QStringList{"Clear list"});
  EXPECT_TRUE(menu.menuAction()->isEnabled());
  // With first index 0 nothing remains, and an empty menu is disabled; with 1 the fixed item kept
  // it enabled.
  FillMenuWithList(&menu, list, false, 0, handler);
  EXPECT_TRUE(menu.actions().isEmpty());
  EXPECT_FALSE(menu.menuAction()->isEnabled());
}

TEST(FillMenuWithList, RadioItemsCheckOneAtATime) {
  App();
  QMenu menu;
  TWideStringList list;
  Fill(list, {u"sRGB", u"Adobe RGB", u"ProPhoto"});
  FillMenuWithList(&menu, list, true, 0, {});
  // These pointers stay usable after the next fill because the items are reused, not recreated.
  const auto items = menu.actions();
  ASSERT_EQ(items.size(), 3);
  items[0]->trigger();
  items[2]->trigger();
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[2]->isChecked());
  ASSERT_NE(items[1]->actionGroup(), nullptr);
  EXPECT_TRUE(items[1]->actionGroup()->isExclusive());

  int calls = 0;
  // Filling as plain items must undo the radio state: the item loses its check mark and its group.
  FillMenuWithList(&menu, list, false, 0, [&](QAction*) { ++calls; });
  EXPECT_FALSE(items[2]->isCheckable());
  EXPECT_EQ(items[2]->actionGroup(), nullptr);
  items[2]->trigger();
  EXPECT_EQ(calls, 1);
}

TEST(RecentFilesMenu, PickingAVanishedFileRebuildsTheMenu) {
  App();
  const std::string there =
      (std::filesystem::temp_directory_path() / "chromlet_recent_menu_there.png").string();
  std::ofstream(there) << "x";
  const std::u16string thereWide(there.begin(), there.end());
  TRecentFiles recent;
  recent.Add(thereWide);
  // The latest addition comes first, so the missing file is menu item 0 and the existing one item
  // 1.
  recent.Add(u"/gone/missing.png");
  std::vector<std::u16string> opened;
  recent.OnOpenFile = [&](const std::u16string& name) { opened.push_back(name); };
  QMenu menu;
  UpdateMenu(recent, &menu);
  ASSERT_EQ(Captions(menu), (QStringList{"/gone/missing.png", QString::fromStdString(there)}));

  menu.actions()[1]->trigger();
  EXPECT_EQ(menu.actions().size(), 2) << "an existing file stays";
  menu.actions()[0]->trigger();
  // The handler is called for the missing file as well; its entry goes from the menu afterwards,
  // and the remaining file's tag drops from 1 to 0.
  EXPECT_EQ(opened, (std::vector<std::u16string>{thereWide, u"/gone/missing.png"}));
  EXPECT_EQ(Captions(menu), QStringList{QString::fromStdString(there)});
  EXPECT_EQ(menu.actions()[0]->data().toInt(), 0);
  std::filesystem::remove(there);
}

}  // namespace
}  // namespace chromlet
