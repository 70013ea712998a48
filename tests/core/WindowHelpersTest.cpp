// The toolkit-free window helpers: path shortening over a fixed-width measure, the dialogs'
// filter rules, and the key-state provider.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/WindowHelpers.h"

namespace chromlet {
namespace {

// Every character 7 pixels wide.
int Width7(const std::u16string& text) { return int(text.size()) * 7; }

TEST(ShortenPathStep, Cases) {
  struct TCase { std::u16string in, out; };
  // One step turns the first folder into an ellipsis: "/a/b/" becomes "/.../b/". If an ellipsis is
  // already there, the folder after it goes instead, giving "/.../". A bare root and a lone
  // ellipsis become empty, which leaves nothing more to shorten.
  const TCase cases[] = {
      {u"\\", u""},
      {u"/", u""},
      {u"\\a\\b\\", u"\\...\\b\\"},
      {u"/a/b/", u"/.../b/"},
      {u"/.../b/", u"/.../"},
      {u".../", u""},
      {u"b/", u".../"},
      // A folder that begins with a dot is a folder, not an earlier ellipsis.
      {u"/.config/x/", u"/.../x/"},
  };
  for (const TCase& c : cases) {
    // Copying UTF-16 units into a char string is good enough here because the inputs are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(ShortenPathStep(c.in), c.out);
  }
}

// Each width lets exactly one more step through, down to width 1.
std::vector<std::u16string> Steps(const std::u16string& path) {
  std::vector<std::u16string> steps;
  // Starts at the exact width of the path, which must still fit, so the first entry is the path
  // unshortened. Lowering the limit pixel by pixel cannot skip a form that some width would show.
  for (int width = Width7(path); width >= 1; --width) {
    const std::u16string s = ShortenPathToWidth(path, Width7, width);
    // Neighbouring widths mostly give the same text, so only a change is recorded.
    if (steps.empty() || steps.back() != s) steps.push_back(s);
  }
  return steps;
}

TEST(ShortenPathToWidth, TheExampleAndItsLinuxTwin) {
  // No drive step: "C:" shortens like a folder (its first step is longer than the path, so no
  // width shows it).
  EXPECT_EQ(ShortenPathStep(u"C:\\Users\\Ann\\Pictures\\"), u"...\\Users\\Ann\\Pictures\\");
  // The path has 31 characters, 217 pixels. "...\Users\" would make it 32, so at 216 the
  // shortening goes straight on to "...\Ann\Pictures\photo.tif", 26 characters, which holds down
  // to 182.
  EXPECT_EQ(Steps(u"C:\\Users\\Ann\\Pictures\\photo.tif"),
            (std::vector<std::u16string>{u"C:\\Users\\Ann\\Pictures\\photo.tif", u"...\\Ann\\Pictures\\photo.tif", u"...\\Pictures\\photo.tif", u"...\\photo.tif",
                                         u"photo.tif"}));
  // Here the first ellipsis does save a character, 27 against 28, so that form shows from 195 down
  // to 189. Near the end the root separator goes on its own, between "/.../photo.tif" and
  // ".../photo.tif".
  EXPECT_EQ(Steps(u"/home/ann/Pictures/photo.tif"),
            (std::vector<std::u16string>{u"/home/ann/Pictures/photo.tif", u"/.../ann/Pictures/photo.tif",
                                         u"/.../Pictures/photo.tif", u"/.../photo.tif", u".../photo.tif", u"photo.tif"}));
}

TEST(ShortenPathToWidth, WideEnoughKeepsAndWidthOneGivesTheName) {
  const std::u16string path = u"/home/ann/Pictures/\u00E9t\u00E9 2024.tif";
  EXPECT_EQ(ShortenPathToWidth(path, Width7, 10000), path);
  // The file name is the lower limit: it comes back whole even when it is far wider than the space
  // given.
  EXPECT_EQ(ShortenPathToWidth(path, Width7, 1), u"\u00E9t\u00E9 2024.tif");
  EXPECT_EQ(ShortenPathToWidth(u"photo.tif", Width7, 1), u"photo.tif");
  EXPECT_EQ(ShortenPathToWidth(u"", Width7, 1), u"");
  // Without a measuring function nothing can be compared, so the path comes back as it was.
  EXPECT_EQ(ShortenPathToWidth(path, nullptr, 1), path);
}

TEST(FileFilter, PairsAndWellFormedness) {
  // Pipes separate descriptions and patterns in turn, so four parts make two pairs.
  const auto pairs = ParseFileFilter(u"Lut (*.3dl)|*.3dl|Cube (*.cube)|*.cube");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].Description, u"Cube (*.cube)");
  EXPECT_EQ(pairs[1].Pattern, u"*.cube");
  EXPECT_TRUE(IsFileFilterWellFormed(u"All|*.*"));
  EXPECT_FALSE(IsFileFilterWellFormed(u""));
  EXPECT_FALSE(IsFileFilterWellFormed(u"All|*.*|Cube"));
  // The parser is more lenient than the well-formedness check: it drops the unpaired "Cube" and
  // keeps the complete pair before it.
  EXPECT_EQ(ParseFileFilter(u"All|*.*|Cube").size(), 1u);
  EXPECT_TRUE(ParseFileFilter(u"").empty());
  EXPECT_TRUE(ParseFileFilter(u"just text").empty());
}

TEST(FileFilter, SaveIndexFromTheDefaultName) {
  const std::u16string filter = u"Lut (*.3dl)|*.3dl|Cube (*.cube)|*.cube";
  // The result counts from 1, leaving 0 for no match. Letter case is ignored, so "CUBE" finds the
  // second pair.
  EXPECT_EQ(SaveFilterIndexForName(filter, u"look.CUBE"), 2);
  EXPECT_EQ(SaveFilterIndexForName(filter, u"look.3dl"), 1);
  EXPECT_EQ(SaveFilterIndexForName(filter, u"look.png"), 0);
  EXPECT_EQ(SaveFilterIndexForName(filter, u"look"), 0);
  // The last pair whose description holds the extension wins.
  EXPECT_EQ(SaveFilterIndexForName(u"Cube (*.cube)|*.cube|Resolve cube (*.cube)|*.cube", u"a.cube"), 2);
}

TEST(FileFilter, SaveStartName) {
  // The name's own folder gives way to the start folder, and the doubled slash shrinks to one.
  EXPECT_EQ(SaveDialogStartName(u"/home/ann//luts", u"/old/place/look.cube"), u"/home/ann/luts/look.cube");
  EXPECT_EQ(SaveDialogStartName(u"/home/ann/luts/", u"look.cube"), u"/home/ann/luts/look.cube");
  EXPECT_EQ(SaveDialogStartName(u"", u"look.cube"), u"look.cube");
  // With no name there is nothing to propose, so the folder is not returned by itself.
  EXPECT_EQ(SaveDialogStartName(u"/", u""), u"");
}

TEST(FileFilter, AppendedExtension) {
  // index counts from 0 here, unlike the result of SaveFilterIndexForName. text is the chosen pair
  // as description, hyphen and pattern; it is filled only when an extension was appended.
  struct TCase { const char* trace; std::u16string filter, name; int index; std::u16string out, text; };
  const std::u16string luts = u"Lut (*.3dl)|*.3dl|Cube (*.cube)|*.cube";
  // An extension that belongs to some pair is kept even if another pair is selected. One the
  // filter lacks is treated as part of the name, so "grade.v2" becomes "grade.v2.cube" and loses
  // nothing.
  const TCase cases[] = {
      {"no extension, second pair", luts, u"/t/grade", 1, u"/t/grade.cube", u"Cube (*.cube)-*.cube"},
      {"its own extension", luts, u"/t/grade.cube", 1, u"/t/grade.cube", u""},
      {"another pair's extension, any case", luts, u"/t/grade.3DL", 1, u"/t/grade.3DL", u""},
      {"an extension the filter lacks", luts, u"/t/grade.v2", 1, u"/t/grade.v2.cube", u"Cube (*.cube)-*.cube"},
      {"first of several patterns", u"TIFF|*.tif;*.tiff", u"/t/shot", 0, u"/t/shot.tif", u"TIFF-*.tif;*.tiff"},
      {"index below 0 is the first pair", luts, u"/t/grade", -3, u"/t/grade.3dl", u"Lut (*.3dl)-*.3dl"},
      {"all files gives nothing", u"All files|*.*", u"/t/grade", 0, u"/t/grade", u""},
      {"a pair past the end", luts, u"/t/grade", 5, u"/t/grade", u""},
      {"a dot in a folder is no extension", luts, u"/t.d/grade", 0, u"/t.d/grade.3dl", u"Lut (*.3dl)-*.3dl"},
      {"cancelled", luts, u"", 1, u"", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.trace);
    const TSavedFileName saved = AppendFilterExtension(c.filter, c.name, c.index);
    EXPECT_EQ(saved.FileName, c.out);
    EXPECT_EQ(saved.FilterText, c.text);
  }
}

TEST(FileFilter, ThreeFilesFromOneFolder) {
  EXPECT_EQ(JoinSelectedFileNames(u"/x", {u"a", u"b", u"c"}), (std::vector<std::u16string>{u"/x/a", u"/x/b", u"/x/c"}));
  // A name that is already absolute keeps its own folder, and a trailing slash on the common
  // folder is not doubled.
  EXPECT_EQ(JoinSelectedFileNames(u"/x/", {u"/y/a", u"b"}), (std::vector<std::u16string>{u"/y/a", u"/x/b"}));
}

bool OnlyShiftAndSpace(TStateKey key) { return key == TStateKey::Shift || key == TStateKey::Space; }
bool Modal() { return true; }

TEST(KeyState, AsTheInstalledProviderSays) {
  // These two checks rely on starting with providers that report nothing, so a test that installs
  // its own has to put the old ones back.
  EXPECT_FALSE(IsShiftDown());
  EXPECT_FALSE(IsModalFormShowing());
  // The providers are global and shared by the tests in this process. The checks that follow are
  // EXPECTs, which let a failing run go on to the restoring lines at the end.
  const TKeyStateProc saved = KeyStateProc;
  const TModalFormShowingProc savedModal = ModalFormShowingProc;
  KeyStateProc = &OnlyShiftAndSpace;
  ModalFormShowingProc = &Modal;
  EXPECT_TRUE(IsShiftDown());
  EXPECT_TRUE(IsSpaceDown());
  EXPECT_FALSE(IsCtrlDown());
  EXPECT_FALSE(IsAltDown());
  EXPECT_TRUE(IsModalFormShowing());
  // A null provider is allowed and means that no key is down.
  KeyStateProc = nullptr;
  EXPECT_FALSE(IsShiftDown());
  KeyStateProc = saved;
  ModalFormShowingProc = savedModal;
}

}  // namespace
}  // namespace chromlet
