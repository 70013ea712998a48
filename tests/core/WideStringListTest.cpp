/*
 * Exercises a list of UTF-16 strings: splitting text into lines, change notification, index
 * errors, sorting, and passage through files, NUL-separated buffers and UTF-7 form data. The UTF-7
 * codec behind the form data and the file stream are then tested on their own. Error paths run
 * under a MessageCapture, which collects the reported texts so that a test can compare the wording
 * as well as the return value.
 */
#include "core/WideStringList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/MiscPortable.h"
#include "core/UnicodeFiles.h"
#include "core/UnicodeText.h"
#include "core/WideStringUtilsMy.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

std::vector<std::u16string> Items(const TWideStringList& list) { return list.Strings(); }

TEST(WideStringList, SetTextStrSplitsLines) {
  TWideStringList list;
  int notified = 0;
  list.OnChange = [&notified](TWideStringList*) { ++notified; };
  // CR LF counts as one line end, so the second pair closes an empty line and yields the middle
  // entry.
  list.SetTextStr(u"a\r\n\r\nb");
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"a", u"", u"b"}));
  EXPECT_EQ(notified, 1);
  list.SetTextStr(u"x\n\u2028y\r\n");  // LF then U+2028 is one line end; a final end adds nothing
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"x", u"y"}));
  // SetText gets a bare pointer and stops at the first NUL, so q is never seen. GetText then ends
  // the last line too.
  const char16_t zero[] = u"p\0q";
  list.SetText(zero);
  EXPECT_EQ(Items(list), std::vector<std::u16string>{u"p"});
  EXPECT_EQ(list.GetText(), u"p\n");
}

TEST(WideStringList, NotificationRules) {
  TWideStringList list;
  int notified = 0;
  list.OnChange = [&notified](TWideStringList* sender) {
    EXPECT_NE(sender, nullptr);
    ++notified;
  };
  // A single Add outside a batch calls OnChange twice, so a handler must not take the number of
  // calls for the number of changes.
  list.Add(u"a");
  EXPECT_EQ(notified, 2);
  list.BeginUpdate();
  // Batches nest: the inner EndUpdate stays silent and only the outer one notifies, once for the
  // whole batch.
  list.BeginUpdate();
  list.Add(u"b");
  list.EndUpdate();
  EXPECT_EQ(notified, 2);
  list.EndUpdate();
  EXPECT_EQ(notified, 3);
  // Storing an equal string is no change. The comparison is exact, so replacing "a" with "A" does
  // notify.
  list.Put(0, u"a");
  EXPECT_EQ(notified, 3);
  list.Put(0, u"A");
  EXPECT_EQ(notified, 4);
  list.Clear();
  EXPECT_EQ(notified, 5);
  // Clearing a list that is already empty stays silent.
  list.Clear();
  EXPECT_EQ(notified, 5);
  list.BeginUpdate();
  list.EndUpdate();  // notifies even with nothing changed
  EXPECT_EQ(notified, 6);
}

TEST(WideStringList, IndexErrorsReportAndChangeNothing) {
  testing::MessageCapture capture;
  TWideStringList list;
  list.Add(u"only");
  // A bad index is reported and answered with an empty string, so a caller cannot tell it from an
  // empty entry by the result alone.
  EXPECT_EQ(list.Get(3), u"");
  list.Delete(-1);
  list.Insert(2, u"x");
  list.Insert(1, u"end");  // count is a valid insertion point
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"List index out of bounds (3)",
                                                       "List index out of bounds (-1)",
                                                       "List index out of bounds (2)"}));
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"only", u"end"}));
}

TEST(WideStringList, SortSearchAndCopies) {
  TWideStringList list;
  list.SetTextStr(u"b\na\nc\nB");
  // The order follows character codes, not the alphabet: B (0x42) sorts before a (0x61).
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"B", u"a", u"b", u"c"}));
  EXPECT_EQ(list.IndexOf(u"b"), 2);
  EXPECT_EQ(list.IndexOf(u"C"), -1);
  TWideStringList other;
  other.Assign(list);
  EXPECT_TRUE(other.Equals(list));
  // Adding a list to itself must stop at the original four entries; a loop that followed the
  // growing count would not end.
  other.AddWideStrings(other);
  EXPECT_EQ(other.Count(), 8);
  std::vector<std::string> target = {"B", "x", "b", "c", "surplus"};
  // The target is made to match the list: the differing entry at index 1 is overwritten and the
  // fifth is removed.
  list.CopyToStrings(target);
  EXPECT_EQ(target, (std::vector<std::string>{"B", "a", "b", "c"}));
  list.AssignStringList({"\xc3\xa9t\xc3\xa9"});
  EXPECT_EQ(Items(list), std::vector<std::u16string>{u"\u00e9t\u00e9"});
  EXPECT_EQ(list.ToStringList(), std::vector<std::string>{"\xc3\xa9t\xc3\xa9"});
  // Empty fields are dropped, whether they come from the outer pipes or the doubled one.
  const auto fields = SplitPipeFieldsW(u"|a||b\u00e9|");
  EXPECT_EQ(Items(*fields), (std::vector<std::u16string>{u"a", u"b\u00e9"}));
}

TEST(WideStringList, FilesKeepEveryLine) {
  testing::TempFolder folder;
  const std::u16string name = UTF8ToWide(folder.File("list.txt"));
  // The old 20 bytes exceed the 8 written next, so a save that did not truncate would leave z's
  // behind the new lines.
  ASSERT_TRUE(SaveStringToFile(name, std::string(20, 'z')));  // a longer file is replaced whole
  TWideStringList list;
  list.SetTextStr(u"x\ny");
  ASSERT_TRUE(list.SaveToFile(name));
  std::string bytes;
  ASSERT_TRUE(LoadFileToString(name, bytes));
  // Each unit is stored low byte first, with LF after the last line too and no byte-order mark: 4
  // units, 8 bytes. The explicit length keeps the literal from ending at its first NUL.
  EXPECT_EQ(bytes, std::string("x\0\n\0y\0\n\0", 8));

  // An empty entry survives saving and loading (the old reader stopped at it).
  list.SetTextStr(u"a\r\n\r\nb");
  ASSERT_TRUE(list.SaveToFile(name));
  TWideStringList loaded;
  ASSERT_TRUE(loaded.LoadFromFile(name));
  EXPECT_EQ(Items(loaded), (std::vector<std::u16string>{u"a", u"", u"b"}));

  // Windows-written files: CR LF, a byte-order mark kept as a character, an odd byte ignored.
  ASSERT_TRUE(SaveStringToFile(name, std::string("\xFF\xFEp\0\r\0\n\0q\0\r\0\0", 13)));
  // The 13 bytes hold six units (FEFF, p, CR, LF, q, CR) and one spare byte. The lone CR ends a
  // line just as CR LF does.
  ASSERT_TRUE(loaded.LoadFromFile(name));
  EXPECT_EQ(Items(loaded), (std::vector<std::u16string>{u"\uFEFFp", u"q"}));

  testing::MessageCapture capture;
  EXPECT_FALSE(loaded.LoadFromFile(UTF8ToWide(folder.File("missing.txt"))));
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "Failed to open file " + folder.File("missing.txt") + " Error: 2");
  // Saving does not create missing folders; it returns false.
  EXPECT_FALSE(list.SaveToFile(UTF8ToWide(folder.File("no/dir/list.txt"))));
}

TEST(WideStringList, BufferOfNulSeparatedNames) {
  TWideStringList list;
  const char16_t buffer[] = u"/dir\0a.jpg\0b.jpg\0\0ignored";
  // The length is passed explicitly because the buffer contains NULs; the - 1 leaves out the
  // terminator the compiler adds. Two NULs in a row end the list, so "ignored" is not read.
  WideBufferToList(std::u16string_view(buffer, sizeof buffer / 2 - 1), list);
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"/dir", u"a.jpg", u"b.jpg"}));
  // VT, FF and U+2029 separate entries as well. A count of 4 also shows that the three earlier
  // names were replaced, not added to.
  WideBufferToList(u"1\v2\f3\u20294", list);
  EXPECT_EQ(list.Count(), 4);
}

TEST(WideStringList, FormResourceData) {
  TWideStringList list;
  list.SetTextStr(u"A+B\na\u00e9b\n~");
  // Lines are encoded one by one, so a run left open at the end of one entry does not reach into
  // the next.
  const auto values = list.WriteData();
  EXPECT_EQ(values, (std::vector<std::string>{"A+-B", "a+AOk-b", "+AH4"}));
  TWideStringList back;
  EXPECT_TRUE(back.ReadData(values));
  EXPECT_TRUE(back.Equals(list));
  // A list equal to the one it is compared with need not be stored. Without such a list, a filled
  // one is stored under either flag.
  EXPECT_FALSE(back.ShouldStoreStrings(&list, true));
  EXPECT_TRUE(back.ShouldStoreStrings(nullptr, true));
  EXPECT_TRUE(back.ShouldStoreStrings(nullptr, false));
  TWideStringList empty;
  EXPECT_FALSE(empty.ShouldStoreStrings(nullptr, false));
  testing::MessageCapture capture;
  EXPECT_FALSE(back.ReadData({"ok", "+"}));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Invalid UTF7"});
}

TEST(WideStringUtilsMy, UTF7Table) {
  struct Case { const char* name; std::u16string wide; std::string utf7; };
  // é is 00E9, 16 bits. Cut into sixes and padded with two zero bits they are 0, 14 and 36, the
  // base64 digits A, O and k. The closing minus is written only where the next character could be
  // read as part of the run, hence "+AOk--" before a real minus.
  const Case cases[] = {
      {"plus", u"A+B", "A+-B"},
      {"closed before base64 letter", u"a\u00e9b", "a+AOk-b"},
      {"open before blank", u"a\u00e9 ", "a+AOk "},
      {"open at end", u"a\u00e9", "a+AOk"},
      {"closed before minus", u"\u00e9-", "+AOk--"},
      {"backslash and tilde encoded", u"\\~", "+AFwAfg"},
      {"two units in one run", u"\u4e2d\u6587.", "+Ti1lhw."},
      {"surrogate pair", u"\U0001F600", "+2D3eAA"},
      {"direct sets", u"Az09'(),-./:?!\"#$%&*;<=>@[]^_`{|} \t\r\n", "Az09'(),-./:?!\"#$%&*;<=>@[]^_`{|} \t\r\n"},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideStringToUTF7(c.wide), c.utf7);
    const auto back = UTF7ToWideString(c.utf7);
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.wide);
  }
  struct Bad { const char* name; std::string utf7; };
  // In "+AOl-" the last digit is 37, not 36, so a padding bit is set and the run is refused. "+A-"
  // carries 6 bits, too few for a unit.
  const Bad bad[] = {{"plus alone", "+"}, {"high byte", "a\xe9"}, {"no unit", "+A-"},
                     {"leftover bits", "+AOl-"}, {"plus then other", "+!"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(UTF7ToWideString(c.utf7, &error).has_value());
    EXPECT_EQ(error, "Invalid UTF7");
  }
  EXPECT_EQ(*UTF7ToWideString("+-"), u"+");
  // Positions count from 1, and 0 means not found. An empty search text gives 0 as well.
  EXPECT_EQ(WidePos(u"", u"abc"), 0);
  EXPECT_EQ(WidePos(u"bc", u"abc"), 2);
  EXPECT_EQ(WidePos(u"x", u"abc"), 0);
}

TEST(UnicodeFiles, ModesAndReadOnlyFiles) {
  testing::TempFolder folder;
  const std::u16string name = UTF8ToWide(folder.File("f\u00fcr.bin"));
  {
    // The inner block ends the stream's life before the file is made read-only and opened again.
    auto created = TFileStreamUTF8::Create(name, TFileStreamUTF8::kModeCreate);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Write("hello", 5), 5u);
  }
  ASSERT_EQ(::chmod(WideToUTF8(name).c_str(), 0444), 0);
  // Opening a read-only file in this mode still succeeds; the refusal shows later, when Write
  // returns 0 and the size stays 5.
  auto readOnly = TFileStreamUTF8::Create(name, 2);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(readOnly->Size(), 5);
  EXPECT_EQ(readOnly->Write("x", 1), 0u);
  // Eight zeroed bytes take the five that are read and leave a terminator for the string
  // comparison.
  char buffer[8] = {};
  EXPECT_EQ(readOnly->Read(buffer, 8), 5u);
  EXPECT_STREQ(buffer, "hello");
  testing::MessageCapture capture;
  std::string error;
  // A failed open gives two texts: one for the caller through error, another, with the system's
  // error number, as a reported message.
  EXPECT_EQ(TFileStreamUTF8::Create(UTF8ToWide(folder.File("absent")), 0, &error), nullptr);
  EXPECT_EQ(error, "Unable to open file \"" + folder.File("absent") + "\"");
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to open file " + folder.File("absent") + " Error: 2"});
}

}  // namespace
}  // namespace chromlet
