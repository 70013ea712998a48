// The Look Manager's geometry, selection walk, filters, folder rules and online reply rules.
#include "windows/ChromletLutManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chromlet {
namespace {

// Checks the Look Manager's rules as plain functions on numbers and strings, without a window. The
// geometry tests lay out a thumbnail grid and pass it on to the placing, scrolling and redraw
// range functions. The filter tests build description texts and match them against ticked classes,
// and one test feeds a real LUT's description into the same filter. The rest covers moving the
// selection, folder paths with parent references, and reading addresses and replies of the online
// library.
TEST(LutManagerGeometry, GridOfTheScrollBox) {
  // (1000 - 24) div 305 = 3 columns; 300 + (1000 - 900 - 24) div 3 = 325.
  const TThumbnailGrid g = ArrangeGrid(1000, 700, 300, 225);
  EXPECT_EQ(g.Columns, 3);
  EXPECT_EQ(g.CellWidth, 325);
  EXPECT_EQ(g.CellHeight, 250);
  // 676 / 230 = 2 whole rows. The divisor is the thumbnail height plus 5, as 305 is the width plus
  // 5 for the columns, not the wider cell size.
  EXPECT_EQ(g.Rows, (700 - 24) / 230);
  // A box narrower than one thumbnail still has one column.
  const TThumbnailGrid narrow = ArrangeGrid(100, 50, 300, 225);
  // Here (100 - 24) / 305 is 0, raised to 1; the rows are raised in the same way. A column count
  // of 0 would break any division by it.
  EXPECT_EQ(narrow.Columns, 1);
  EXPECT_EQ(narrow.Rows, 1);

  // Item 4 of 3 columns sits in column 1, row 1, counted from 0. That gives left 1 × 325 + 12 =
  // 337 and top 1 × 250 - 100 = 150, the last argument being the scroll position.
  const TThumbRect r = ThumbnailRect(g, 4, 300, 225, 100);
  EXPECT_EQ(r.Left, 325 + 12);
  EXPECT_EQ(r.Top, 250 - 100);
  EXPECT_EQ(r.Width, 300);
  EXPECT_EQ(r.Height, 243);
  // No items still give the height of one row. Seven items in 3 columns need 3 rows, the last one
  // partly filled: 3 × 250 = 750.
  EXPECT_EQ(ScrollRange(g, 0), 250);
  EXPECT_EQ(ScrollRange(g, 7), 750);
  EXPECT_EQ(ScrollRange(ArrangeGrid(1000, 700, 10, 10), 1), 40);

  int first = 0, last = 0;
  // Scrolled to 1000, the top row is 1000 / 250 = 4, and the range starts one row above it, at
  // item 9. The bottom edge at 1700 falls in row 6, whose last item is 20.
  ScrollRepositionRange(g, 1000, 700, first, last);
  EXPECT_EQ(first, 3 * 3);
  EXPECT_EQ(last, 3 + 6 * 3 - 1);
  EXPECT_EQ(TimerStartIndex(g, 0), 0);
  // Also starts one row above the top visible one; at scroll position 0 there is no such row and
  // the index stays 0.
  EXPECT_EQ(TimerStartIndex(g, 1000), 9);
}

TEST(LutManagerGeometry, TwoThousandItemsScrollToTheEnd) {
  const TThumbnailGrid g = ArrangeGrid(1000, 700, 300, 225);
  const int range = ScrollRange(g, 2000);
  EXPECT_EQ(range, 667 * 250);
  // Item 1999 lies in row 666, at 166500. Scrolled to 166750 - 700 = 166050 its top is at 450 and
  // its bottom at 693, just inside the box of 700.
  const TThumbRect lastRect = ThumbnailRect(g, 1999, 300, 225, range - 700);
  EXPECT_GE(lastRect.Top, 0);
  EXPECT_LE(lastRect.Top + lastRect.Height, 700);
}

TEST(LutManagerGeometry, ThumbnailSizesAndZoom) {
  int w = 0, h = 0;
  // The longer side fills the box and the other keeps the proportion: 3000 × 300 / 4000 = 225.
  ThumbnailSizeFor(4000, 3000, 300, 300, w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 225);
  ThumbnailSizeFor(3000, 4000, 300, 300, w, h);
  EXPECT_EQ(w, 225);
  EXPECT_EQ(h, 300);
  // An image without a size has no proportion, so it gets the whole box and nothing is divided by
  // 0.
  ThumbnailSizeFor(0, 0, 300, 300, w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 300);
  ThumbnailSizeFor(1, 1, 300, 300, w, h);  // tiny images: divided by at least 10
  EXPECT_EQ(w, 30);
  EXPECT_EQ(ZoomThumbnailSize(600, true), 600);
  EXPECT_EQ(ZoomThumbnailSize(60, false), 60);
  EXPECT_EQ(ZoomThumbnailSize(300, true), 330);
  // The step of 30 seen from 300 to 330 would lead to 50; the lower limit of 60 holds it.
  EXPECT_EQ(ZoomThumbnailSize(80, false), 60);
}

TEST(LutManagerSelection, WalksOverVisibleOnes) {
  const std::vector<bool> visible = {true, false, true, true, false, true};
  EXPECT_EQ(MoveSelectionTarget(visible, 0, 1), 2);
  EXPECT_EQ(MoveSelectionTarget(visible, 0, 2), 3);
  // Steps count visible items, not indexes: from 5 back over 3 to 2, with the hidden 4 left out.
  EXPECT_EQ(MoveSelectionTarget(visible, 5, -2), 2);
  EXPECT_EQ(MoveSelectionTarget(visible, 3, 100), 5);   // End
  EXPECT_EQ(MoveSelectionTarget(visible, 3, -100), 0);  // Home
  EXPECT_EQ(MoveSelectionTarget(visible, -1, 1), 0);    // none selected
  // With nothing visible to move to, the selection stays where it was.
  EXPECT_EQ(MoveSelectionTarget({false, false}, 0, 1), 0);
  EXPECT_EQ(MoveSelectionTarget({}, -1, 1), -1);
}

// Builds the labelled lines that the filters read; the labels must match those of LutDescription,
// or these tests would check a format that is not in use.
std::string Description(const std::string& tags, const std::string& curve = "") {
  return "LUT Name: x\nLUT Size: 33\nLUT Color profile: \nLUT Input curve: " + curve + "\nAuto Tags: " + tags +
         "\nUser Tags: \nComment: \nAuthor: ";
}

// Filters switched on with nothing ticked. A list without a tick lets everything through, so a
// test sees the effect of just the entries it sets.
TLutFilters AllOff() {
  TLutFilters f;
  f.Enabled = true;
  f.InputCurveNames = {"Any", "Off", "LogC", "SLog3"};
  for (int i = 0; i < kLutFilterListCount; ++i) f.Selected[i].assign(kLutFilterItems[i], false);
  f.Colors.assign(kLutColorFilterItems, false);
  return f;
}

TEST(LutManagerFilters, ClassesByWholeWords) {
  // "SkinTonePreserveL" holds "SkinTonePreserve" only as a part of a word.
  const std::string d = Description("High-Saturation SkinToneWarmer SkinTonePreserveL Warm Much-Red");
  TLutFilters f = AllOff();
  f.Selected[flSkinTone] = {true, false, false};  // Preserve
  EXPECT_FALSE(PassesLutFilters(d, f));
  f.Selected[flSkinTone] = {false, true, false};  // Warmer
  EXPECT_TRUE(PassesLutFilters(d, f));
  // Lists add up: the LUT has to pass this one and the skin tone list set above. Within one list
  // the ticked entries are alternatives.
  f.Selected[flSkinLightness] = {true, false, false};
  EXPECT_TRUE(PassesLutFilters(d, f));
  f.Selected[flSaturation] = {false, false, true, false};  // Normal only
  EXPECT_FALSE(PassesLutFilters(d, f));
  f.Selected[flSaturation] = {false, false, false, true};
  EXPECT_TRUE(PassesLutFilters(d, f));
  // Colours: red "+" (Much) is item 0 + 6 × 3; yellow without a word is level 2 ("1").
  f.Colors[18] = true;
  EXPECT_TRUE(PassesLutFilters(d, f));
  f.Colors[1 + 6 * 0] = true;  // Yellow "x" only
  EXPECT_FALSE(PassesLutFilters(d, f));
  // Yellow now has two levels ticked, "x" and "1", and matching one of them is enough. Different
  // colours must each match, so the red tick still applies.
  f.Colors[1 + 6 * 2] = true;
  EXPECT_TRUE(PassesLutFilters(d, f));
  // A default class: no cast word gives "Other".
  f.Selected[flCast] = {false, false, false, true};
  EXPECT_FALSE(PassesLutFilters(Description("Neutral"), f));
}

TEST(LutManagerFilters, InputCurve) {
  TLutFilters f = AllOff();
  // InputCurve is an index into InputCurveNames, where 0 lets any curve pass. An empty curve
  // counts as plain gamma.
  f.InputCurve = 1;  // "Off": plain gamma only
  EXPECT_TRUE(PassesLutFilters(Description("", ""), f));
  EXPECT_TRUE(PassesLutFilters(Description("", "Gamma 2.2"), f));
  EXPECT_FALSE(PassesLutFilters(Description("", "LogC"), f));
  f.InputCurve = 3;
  // Curve names are compared without regard to case.
  EXPECT_TRUE(PassesLutFilters(Description("", "slog3"), f));
  EXPECT_FALSE(PassesLutFilters(Description("", "LogC"), f));
  f.InputCurve = 0;
  EXPECT_TRUE(PassesLutFilters(Description("", "LogC"), f));
}

TEST(LutManagerFilters, Visibility) {
  TLutFilters f = AllOff();
  f.Selected[flCast] = {true, false, false, false};
  const std::string warm = Description("Warm");
  // A folder is shown whatever the search text and the filters say; otherwise its contents could
  // not be reached.
  EXPECT_TRUE(LutItemVisible(true, "FOLDER/", "ZZZ", true, warm, f));
  EXPECT_FALSE(LutItemVisible(false, "/A/TEAL.CUBE", "ORANGE", false, "", f));
  // Until the thumbnail is drawn there is no description to filter by, so the name alone decides.
  // The next line is the same file once its description is known.
  EXPECT_TRUE(LutItemVisible(false, "/A/ORANGE TEAL.CUBE", "ORANGE", false, "", f));  // not drawn yet
  EXPECT_FALSE(LutItemVisible(false, "/A/ORANGE TEAL.CUBE", "ORANGE", true, warm, f));
  // The switch turns off the class filters; the search text is empty here and excludes nothing.
  f.Enabled = false;
  EXPECT_TRUE(LutItemVisible(false, "/A/ORANGE TEAL.CUBE", "", true, warm, f));
}

TEST(LutManagerDescription, LinesAndTags) {
  T3DLUTWithStatistics lut;
  lut.SetSize(9);
  lut.SetDefault();
  lut.Calctags();
  lut.UserTags = "teal";
  lut.Comment = "c";
  lut.Author = u"Ann";
  std::string d = LutDescription(lut);
  EXPECT_NE(d.find("LUT Size: "), std::string::npos);
  // The expected text takes the tags from the LUT itself, so it fixes the labels and their order
  // but not the wording of the tags.
  EXPECT_NE(d.find("Auto Tags: " + lut.TagsAsString() + "\nUser Tags: teal\nComment: c\nAuthor: Ann"), std::string::npos);
  // The use count line is left out while the count is 0.
  EXPECT_EQ(d.find("Use count"), std::string::npos);
  lut.UseCount = 3;
  d = LutDescription(lut);
  EXPECT_NE(d.find("\nUse count: 3"), std::string::npos);
  // The identity keeps neutral: its description passes a "Neutral" cast filter.
  TLutFilters f = AllOff();
  f.Selected[flCast] = {true, false, false, false};
  EXPECT_TRUE(PassesLutFilters(d, f));
}

TEST(LutManagerFolders, ParentReferences) {
  struct Case {
    std::u16string text, folder, cameFrom;
  };
  const Case cases[] = {
      {u"/looks/Warm/../", u"/looks/", u"/looks/Warm/"},
      {u"/looks/Warm\\..\\", u"/looks/", u"/looks/Warm/"},
      {u"/Warm/../", u"/", u"/Warm/"},
      {u"/looks/Warm/", u"/looks/Warm/", u""},
      {u"online:Folder A/../", u"online:", u"online:Folder A/"},
  };
  for (const Case& c : cases) {
    // Narrowing each char16_t to char is fine for these paths because they are plain ASCII.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::u16string folder, cameFrom;
    // Splits a request into the folder to open and the one just left. Either kind of slash may
    // surround the two dots, and without them the folder is unchanged and cameFrom is empty.
    ResolveFolderRequest(c.text, folder, cameFrom);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(cameFrom, c.cameFrom);
  }
  std::u16string folder = u"/looks/Warm/..", cameFrom;
  EXPECT_TRUE(CutParentReference(folder, cameFrom));
  // The result has no closing slash because the request had none, while cameFrom gets one in
  // either case.
  EXPECT_EQ(folder, u"/looks");
  EXPECT_EQ(cameFrom, u"/looks/Warm/");
  folder = u"/looks/Warm";
  EXPECT_FALSE(CutParentReference(folder, cameFrom));

  // The answer is itself a request for ResolveFolderRequest, which turns this one into /looks/ as
  // in the first case above. The online root has no parent and gives an empty text.
  EXPECT_EQ(FolderUpRequest(u"/looks/Warm"), u"/looks/Warm/../");
  EXPECT_EQ(FolderUpRequest(u"/looks/Warm/"), u"/looks/Warm/../");
  EXPECT_EQ(FolderUpRequest(u"online:"), u"");
  EXPECT_EQ(ItemCaption(u"/looks/Warm/"), u"Warm");
  EXPECT_EQ(ItemCaption(u"/looks/a b.cube"), u"a b.cube");
  EXPECT_TRUE(IsOnlineFolder(u"ONLINE:x"));
  EXPECT_TRUE(IsOnlineFolder(u"online:"));
  EXPECT_FALSE(IsOnlineFolder(u"/online:"));
  EXPECT_EQ(StorageFolderOf(u"online:"), "");
  EXPECT_EQ(StorageFolderOf(u"online:\\"), "");
  EXPECT_EQ(StorageFolderOf(u"online:Film\\"), "Film");
}

TEST(LutManagerOnline, ReplyRules) {
  // Cuts at the first separator; a later one belongs to the reply. In these literals the character
  // after \xF8 must not be a hex digit, or the compiler would read it as part of the escape.
  EXPECT_EQ(ReplyAfterSeparator("http://h/x?a=1\xF8[{}]\xF8z"), "[{}]\xF8z");
  EXPECT_EQ(ReplyAfterSeparator("plain"), "plain");
  EXPECT_EQ(IdFromAddress("https://h/lutload.php?id=42&email=a"), 42);
  EXPECT_EQ(IdFromAddress("https://h/lutload.php?id=-7"), -7);
  // -1 reports a missing or unreadable id, yet other negative numbers are passed through as they
  // are.
  EXPECT_EQ(IdFromAddress("https://h/lutload.php?id=x&"), -1);
  EXPECT_EQ(IdFromAddress("https://h/luticon.php?folder=a"), -1);
  // The value ends at the next & and its percent codes are decoded, so %2F becomes a real slash in
  // the folder name.
  EXPECT_EQ(FolderFromAddress("https://h/luticon.php?folder=Film%20Looks%2FWarm&email=a"), "Film Looks/Warm");
  EXPECT_EQ(FolderFromAddress("https://h/x?id=1"), "");
  EXPECT_TRUE(IsWebAddress("HTTPS://example.org/a"));
  EXPECT_TRUE(IsWebAddress("http://x"));
  EXPECT_FALSE(IsWebAddress("/home/u/a.html"));
  EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(IsWebAddress("javascript:alert(1)"));
}

TEST(LutManagerOnline, FolderIconPlacement) {
  TThumbRect r = FolderIconRect(600, 300, 300, 225);  // wider: to the width, at the top
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Width, 300);
  EXPECT_EQ(r.Height, 150);
  // Fitting the width first gives 300 × 600, taller than 225. Scaling again gives 300 × 225 / 600
  // = 112 after rounding down, and the left edge is (300 - 112) / 2 = 94.
  r = FolderIconRect(400, 800, 300, 225);  // then too tall: to the height, centred
  EXPECT_EQ(r.Height, 225);
  EXPECT_EQ(r.Width, 112);
  EXPECT_EQ(r.Left, 94);
  r = FolderIconRect(100, 50, 300, 225);  // not wider: unscaled
  EXPECT_EQ(r.Left, 100);
  // A small icon is centred across but sits high: 35 is a fifth of the free height of 175.
  EXPECT_EQ(r.Top, 35);
  EXPECT_EQ(r.Width, 100);
}

}  // namespace
}  // namespace chromlet
