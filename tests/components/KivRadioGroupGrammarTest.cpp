// The radio group's item grammar, sub-tool menu entries and button layout, without widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/KivRadioGroup.h"
#include "core/UnicodeText.h"

namespace chromlet {
namespace {

// One item text and what the parser should make of it. The number is 0 both without a switch mark
// and with a mark that has no digits.
struct TItemCase {
  const char* name;
  std::u16string text;
  bool withoutButton;
  bool hasSwitch;
  int32_t number;
  std::u16string caption;
  std::u16string hint;
};

TEST(RadioItemGrammar, EveryMarkInItsOrder) {
  const TItemCase cases[] = {
      {"plain", u"Luminance", false, false, 0, u"Luminance", u""},
      {"inner switch", u"[x11]Luminance", false, true, 11, u"   Luminance", u""},
      {"page button", u"[x21]Channels", false, true, 21, u"   Channels", u""},
      {"all marks", u"^[x12]A`B", true, true, 12, u"   A", u"B"},
      // The hint is cut off first: a backquote inside "[x…]" ends the number's text there.
      {"hint with backquotes", u"Move`Move single point`more", false, false, 0, u"Move", u"Move single point`more"},
      {"no digits", u"[x]Mask", false, true, 0, u"   Mask", u""},
      // Without "]" nothing more is removed: the digits stay in the caption.
      {"[x without ]", u"[x12Abc", false, true, 12, u"   12Abc", u""},
      {"[x hex, as the lenient reader takes it", u"[x$1F]Hex", false, true, 31, u"   Hex", u""},
      {"^ only", u"^", true, false, 0, u"", u""},
      {"sub-tool mark stays for the skin", u">#0011`Exact", false, false, 0, u">#0011", u"Exact"},
      {"Russian", u"[x5]\u042F\u0440\u043A\u043E\u0441\u0442\u044C", false, true, 5, u"   \u042F\u0440\u043A\u043E\u0441\u0442\u044C", u""},
      {"Chinese", u"\u8272\u5F69`\u66F2\u7EBF", false, false, 0, u"\u8272\u5F69", u"\u66F2\u7EBF"},
  };
  for (const TItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    // For "^[x12]A`B" the text from the backquote on is cut off as the hint "B", then "^" is taken
    // off, then the switch mark gives 12, and three spaces are put before the remaining "A".
    const TRadioItem item = ParseRadioItem(c.text);
    EXPECT_FALSE(item.SubtoolGroup);
    EXPECT_EQ(item.WithoutButton, c.withoutButton);
    EXPECT_EQ(item.HasSwitch, c.hasSwitch);
    EXPECT_EQ(item.SwitchControllerNumber, c.number);
    EXPECT_EQ(item.Caption, c.caption);
    EXPECT_EQ(item.Hint, c.hint);
    // HasHint tells that a backquote was there, which an empty hint text alone could not show.
    EXPECT_EQ(item.HasHint, !c.hint.empty() || c.text.find(u'`') != std::u16string::npos);
  }
}

// Splitting at the pipes also gives empty fields at both ends and between the doubled pipes; these
// are dropped, which leaves two. The fields keep their marks and backquotes, as
// ParseRadioMenuEntry reads them later. Only a leading pipe makes a group, so "a|b" is a plain
// item.
TEST(RadioItemGrammar, SubtoolGroupsTakeTheNonEmptyPipeFields) {
  const TRadioItem item = ParseRadioItem(u"|>#AB`Pull`Pull points in||>#CD`Push`Push points out|");
  EXPECT_TRUE(item.SubtoolGroup);
  ASSERT_EQ(item.SubItems.size(), 2u);
  EXPECT_EQ(item.SubItems[0], u">#AB`Pull`Pull points in");
  EXPECT_EQ(item.SubItems[1], u">#CD`Push`Push points out");
  EXPECT_TRUE(ParseRadioItem(u"|").SubItems.empty());
  EXPECT_FALSE(ParseRadioItem(u"a|b").SubtoolGroup);
}

TEST(RadioMenuEntry, PictureCaptionAndHint) {
  struct TCase {
    std::u16string text;
    std::string picture;
    std::u16string caption, hint;
  };
  const TCase cases[] = {
      {u">###0011`Exact`Exact color replace tool", "", u"Exact", u"Exact color replace tool"},
      {u">#0011AB`Pull`Pull points into current color", "#0011AB", u"Pull", u"Pull points into current color"},
      {u"#0011AB`Move single point", "#0011AB", u"Move single point", u"Move single point"},
      {u"##0011", "", u"##0011", u"##0011"},
      {u"Plain", "", u"Plain", u"Plain"},
      {u"A`", "", u"", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.text));
    // A leading ">" is dropped, the part before the first backquote is the picture, the next the
    // caption and the last the hint. A picture part starting with "##" gives no picture. Without a
    // hint the caption serves as one, and without a backquote the whole text is the caption. "A`"
    // therefore has an empty caption.
    const TRadioMenuEntry e = ParseRadioMenuEntry(c.text);
    EXPECT_FALSE(e.Blank);
    EXPECT_EQ(e.Picture, c.picture);
    EXPECT_EQ(e.Caption, c.caption);
    EXPECT_EQ(e.Hint, c.hint);
  }
  // Only an empty text is blank; an entry with an empty caption, such as "A`", is not.
  EXPECT_TRUE(ParseRadioMenuEntry(u"").Blank);
}

TEST(RadioLayout, OneRowTheLastCellTakesTheRest) {
  // Seven columns are allowed but three buttons are shown, so the width is split by three: 161 / 3
  // = 53, and the last cell takes 161 − 106 = 55.
  const TRadioLayout l = ArrangeRadioButtons(161, 16, 7, false, false, {true, true, true}, 0);
  ASSERT_EQ(l.Buttons.size(), 3u);
  EXPECT_EQ(l.Buttons[0].Left, 0);
  EXPECT_EQ(l.Buttons[0].Width, 53);
  EXPECT_EQ(l.Buttons[1].Left, 53);
  EXPECT_EQ(l.Buttons[1].Width, 53);
  EXPECT_EQ(l.Buttons[2].Left, 106);
  EXPECT_EQ(l.Buttons[2].Width, 55);
  for (const TRadioCell& c : l.Buttons) {
    EXPECT_EQ(c.Top, 0);
    EXPECT_EQ(c.Height, 16);
    EXPECT_TRUE(c.Visible);
  }
}

TEST(RadioLayout, EmptyItemsTakeNoCellAndColumnsFillTopToBottom) {
  // Five shown items in two columns: three rows; the hidden one has no cell.
  const TRadioLayout l = ArrangeRadioButtons(200, 60, 2, false, false, {true, false, true, true, true, true}, 0);
  EXPECT_FALSE(l.Buttons[1].Visible);
  // The entry for item 1 is only a placeholder, as the loop passes over the hidden button. Items
  // 0, 2 and 3 fill the first column, 4 and 5 the second; the rows are 60 / 3 = 20 high.
  const int lefts[] = {0, 0, 0, 0, 100, 100};
  const int tops[] = {0, 0, 20, 40, 0, 20};
  for (int i : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(l.Buttons[size_t(i)].Visible);
    EXPECT_EQ(l.Buttons[size_t(i)].Left, lefts[i]);
    EXPECT_EQ(l.Buttons[size_t(i)].Top, tops[i]);
    EXPECT_EQ(l.Buttons[size_t(i)].Height, 20);
  }
  EXPECT_EQ(l.Buttons[5].Width, 100);
  // Rows never lower than 15; the last one at least 3 wide.
  const TRadioLayout low = ArrangeRadioButtons(2, 10, 1, false, false, {true}, 0);
  EXPECT_EQ(low.Buttons[0].Height, 15);
  EXPECT_EQ(low.Buttons[0].Width, 3);
  // Only empty items: no button shows (and nothing divides by zero rows).
  const TRadioLayout none = ArrangeRadioButtons(100, 20, 3, false, false, {false, false}, 0);
  EXPECT_FALSE(none.Buttons[0].Visible);
  EXPECT_FALSE(none.Buttons[1].Visible);
}

TEST(RadioLayout, StackedShowsTheSelectedOrRememberedButtonOnly) {
  const std::vector<bool> items{true, true, true};
  struct TCase { int32_t itemIndex; int shown; };
  // A negative index remembers a button as −index − 1: −1 means 0, −3 means 2, and −4 would be 3,
  // past the end, so nothing shows. The smallest int32_t is there because negating it directly
  // would overflow.
  const TCase cases[] = {{1, 1}, {-1, 0}, {-3, 2}, {-4, -1}, {-100, -1}, {std::numeric_limits<int32_t>::min(), -1}, {7, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.itemIndex);
    EXPECT_EQ(RadioGroupShownIndex(c.itemIndex, 3), c.shown);
    const TRadioLayout l = ArrangeRadioButtons(30, 22, 1, true, false, items, c.itemIndex);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l.Buttons[size_t(i)].Visible, i == c.shown);
  }
  // With a caption the button is 14 lower than the group, 40 − 14 = 26. A group of 20 would leave
  // 6, so the minimum of 15 holds.
  const TRadioLayout captioned = ArrangeRadioButtons(30, 40, 1, true, true, items, 0);
  EXPECT_EQ(captioned.Buttons[0].Height, 26);
  EXPECT_EQ(ArrangeRadioButtons(30, 20, 1, true, true, items, 0).Buttons[0].Height, 15);
  // The caption box runs down to the first button's top, the whole group without buttons.
  EXPECT_EQ(captioned.Caption.Height, 0);
  EXPECT_EQ(ArrangeRadioButtons(30, 40, 1, false, true, {}, 0).Caption.Height, 40);
}

TEST(RadioLayout, ColumnsAndFractions) {
  EXPECT_EQ(ClampRadioColumns(0), 1);
  EXPECT_EQ(ClampRadioColumns(-5), 1);
  EXPECT_EQ(ClampRadioColumns(20), 16);
  EXPECT_EQ(ClampRadioColumns(7), 7);
  // The fraction is index / (count − 1), so 3 of 7 gives 3 / 6. An index of −1 is not clamped and
  // gives a negative fraction; a single item gives 0 where the formula would divide by zero.
  EXPECT_FLOAT_EQ(RadioGroupFraction(3, 7), 0.5f);
  EXPECT_FLOAT_EQ(RadioGroupFraction(-1, 4), -1.0f / 3.0f);
  EXPECT_EQ(RadioGroupFraction(0, 1), 0.0f);
}

}  // namespace
}  // namespace chromlet
