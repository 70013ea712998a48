/*
 * Builds a small folder tree on disk and checks mask searches and neighbour lookups against it.
 * The fixture makes a new tree for each test, and expected names are formed from its root path.
 * Vector comparisons also fix the order of the results, while set comparisons leave it open.
 */
#include "core/FileLists.h"

#include <gtest/gtest.h>

#include <set>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "tests/core/TempFolder.h"

namespace chromlet {
namespace {

class FileListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.Path() + "/";
    for (const char* name : {"b.jpg", "A.JPG", "c.png", "d.txt", ".hidden.jpg", "sub/e.jpg", "sub/deep/f.png",
                             "sub/g.txt", ".dot/h.jpg"}) {
      // Takes the whole file name but must create only the folders before it: a folder named like
      // the file would make the save below fail.
      ASSERT_TRUE(ForceDirectoriesW(root_ + name));
      ASSERT_TRUE(SaveStringToFile(root_ + name, std::string("x")));
    }
  }
  testing::TempFolder folder_;
  std::string root_;
};

TEST_F(FileListsTest, FindFilesByMasks) {
  std::vector<std::string> list;
  FindFiles(root_ + "*.jpg;*.png", list, false);
  // "*.jpg" also finds "A.JPG", so masks ignore case. ".hidden.jpg" matches too but is left out
  // for its leading dot.
  EXPECT_EQ(list, (std::vector<std::string>{root_ + "A.JPG", root_ + "b.jpg", root_ + "c.png"}));
  list.clear();
  FindFiles(root_ + "*.jpg;*.png", list, true);
  // Files of a folder come before those of its subfolders, hence "sub/e.jpg" ahead of
  // "sub/deep/f.png". The folder ".dot" is not entered.
  EXPECT_EQ(list, (std::vector<std::string>{root_ + "A.JPG", root_ + "b.jpg", root_ + "c.png", root_ + "sub/e.jpg",
                                            root_ + "sub/deep/f.png"}));
  list.clear();
  FindFiles(root_, list, false);  // a folder mask means every entry
  EXPECT_EQ(list.size(), 5u);      // four files and "sub"; dot names left out
}

TEST_F(FileListsTest, FindFilesWWithFolders) {
  TWideStringList list;
  FindFilesW(UTF8ToWide(root_ + "*.png"), list, true, true);
  std::set<std::u16string> got(list.Strings().begin(), list.Strings().end());
  // A set drops duplicates, so equal sizes prove that no entry was listed twice.
  EXPECT_EQ(got.size(), list.Strings().size());
  const std::u16string root = UTF8ToWide(root_);
  EXPECT_TRUE(got.count(root + u"sub/"));
  EXPECT_TRUE(got.count(root + u"sub/deep/"));
  // With folders asked for, the parent entry is listed too, whatever the mask.
  EXPECT_TRUE(got.count(root + u"../"));
  EXPECT_TRUE(got.count(root + u"c.png"));
  EXPECT_TRUE(got.count(root + u"sub/deep/f.png"));
  EXPECT_FALSE(got.count(root + u"b.jpg"));
  list.Clear();
  FindFilesW(UTF8ToWide(root_ + "*.txt"), list, false, false);
  EXPECT_EQ(list.Strings(), std::vector<std::u16string>{root + u"d.txt"});
  list.Clear();
  FindFilesW(UTF8ToWide(root_ + "missing/*.txt"), list, true, true);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FileListsTest, NeighboursInFolder) {
  const std::string masks = "*.jpg;*.png";
  // No file is called "a.jpg" in lower case. The lookup matches "A.JPG" without regard to case and
  // goes on from there.
  EXPECT_EQ(GetNextFileInFolder(UTF8ToWide(root_ + "a.jpg"), masks), UTF8ToWide(root_ + "b.jpg"));
  EXPECT_EQ(GetPrevFileInFolder(UTF8ToWide(root_ + "b.jpg"), masks), UTF8ToWide(root_ + "A.JPG"));
  EXPECT_EQ(GetPrevFileInFolder(UTF8ToWide(root_ + "A.JPG"), masks), u"");
  EXPECT_EQ(GetNextFileInFolder(UTF8ToWide(root_ + "c.png"), masks), u"");
  EXPECT_EQ(GetNextFileInFolder(UTF8ToWide(root_ + "d.txt"), masks), u"");
  std::set<std::u16string> seen;
  // Only the folder part of "x" counts, as no such file exists. If the three names are equally
  // likely, 60 draws miss one of them with a chance of about 1 in 10^10.
  for (int i = 0; i < 60; ++i) seen.insert(GetRandomFileInFolder(UTF8ToWide(root_ + "x"), masks));
  EXPECT_EQ(seen, (std::set<std::u16string>{UTF8ToWide(root_ + "A.JPG"), UTF8ToWide(root_ + "b.jpg"),
                                             UTF8ToWide(root_ + "c.png")}));
  EXPECT_EQ(GetRandomFileInFolder(UTF8ToWide(root_ + "x"), "*.none"), u"");
}

}  // namespace
}  // namespace chromlet
