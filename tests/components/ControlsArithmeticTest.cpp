// The arithmetic of the multi-range bar, the knob, the combo box's popup and the colour
// watch, without widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "colour/ImagesStrings.h"
#include "components/KivColorWatch.h"
#include "components/KivComboBox.h"
#include "components/Knob.h"
#include "components/MultiRangeScrollbar.h"

namespace chromlet {
namespace {

TEST(MultiRangeDots, NeighboursArePushedAlong) {
  std::vector<int32_t> p{100, 500, 900};
  EXPECT_TRUE(MultiRangeSetDotPosition(p, 3, 2, 5, 0, 1000));
  // Both lower thumbs are held to one less than the moved thumb, 5 - 1 = 4. They are measured
  // against the moved thumb and not against each other, so they may share a place.
  EXPECT_EQ(p, (std::vector<int32_t>{4, 4, 5}));
  p = {100, 500, 900};
  EXPECT_TRUE(MultiRangeSetDotPosition(p, 3, 0, 950, 0, 1000));
  EXPECT_EQ(p, (std::vector<int32_t>{950, 951, 951}));
  EXPECT_FALSE(MultiRangeSetDotPosition(p, 3, 0, 950, 0, 1000)) << "an equal value changes nothing";
}

TEST(MultiRangeDots, EveryThumbKeepsRoomForTheOthers) {
  struct TCase { int32_t i, v, expected; };
  // Three thumbs over 0..1000: thumb 0 at most Max − 2, thumb 2 at least Min + 2.
  const TCase cases[] = {{0, 5000, 998}, {2, -7, 2}, {1, 1000, 999}, {1, -1, 1},
                         {-3, 40, 40},  // below 0 counts as 0
                         {9, 40, 40}};  // above 4 counts as 4, which a span of five holds
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.i);
    std::vector<int32_t> p{100, 500, 900, 950, 990};
    // Only the case with index 9 asks for five thumbs; with three, index 4 would not be a thumb in
    // use.
    MultiRangeSetDotPosition(p, c.i > 4 ? 5 : 3, c.i, c.v, 0, 1000);
    EXPECT_EQ(p[size_t(std::clamp(c.i, 0, 4))], c.expected);
  }
}

TEST(MultiRangeDots, AShortArrayIsNeverWrittenPastItsEnd) {
  // The span covers only the first two values. The 777 behind them is a marker that a write past
  // the end would change.
  std::vector<int32_t> storage{10, 20, 777};
  std::span<int32_t> two(storage.data(), 2);
  // Five thumbs asked for, two values there: the last one that exists is thumb 1.
  EXPECT_TRUE(MultiRangeSetDotPosition(two, 5, 4, 60, 0, 100));
  EXPECT_EQ(storage, (std::vector<int32_t>{10, 60, 777}));
  // With no values at all there is nothing to move, and the call reports no change.
  EXPECT_FALSE(MultiRangeSetDotPosition(std::span<int32_t>(), 3, 0, 5, 0, 100));
}

TEST(MultiRangeDots, ThumbSlotsAndHits) {
  TMultiRangeGeometry g;
  g.Width = 400;
  g.Height = 16;
  g.Min = 0;
  g.Max = 1000;
  g.DotCount = 3;
  // Travel 400 − 3 · 16 − 1 = 351; thumb i sits in its own slot, i · 16 further right.
  const TMultiRangeThumb t1 = MultiRangeThumbRect(g, 1, 500);
  EXPECT_EQ(t1.Travel, 351);
  EXPECT_EQ(t1.Rect.Left, 351 * 500 / 1000 + 16);
  EXPECT_EQ(t1.Rect.Bottom, 15);
  const std::vector<int32_t> p{100, 500, 900};
  EXPECT_EQ(MultiRangeHitThumb(g, p, t1.Rect.Left + 8), 1);
  // Thumb 0 starts at 351 x 100 / 1000 = 35 and has its middle at 43. A hit reaches 9 pixels to
  // the right of the middle, so 52 counts and 53 misses.
  EXPECT_EQ(MultiRangeHitThumb(g, p, 35 + 8 + 9), 0);
  EXPECT_EQ(MultiRangeHitThumb(g, p, 35 + 8 + 10), -1);
  // Two thumbs at the same place: the later one is hit.
  const std::vector<int32_t> same{500, 500, 900};
  // Thumb 0 has its middle at 183 and thumb 1, one slot further, at 199. Position 191 is 8 pixels
  // from both, so the order of preference decides.
  EXPECT_EQ(MultiRangeHitThumb(g, same, 175 + 8 + 8), 1);
  // An empty range must give no hit and a thumb at 0 instead of a division by zero.
  g.Max = 0;
  EXPECT_EQ(MultiRangeHitThumb(g, p, 10), -1);
  EXPECT_EQ(MultiRangeThumbRect(g, 0, 0).Rect.Left, 0);
}

TEST(MultiRangeDots, FractionsAreLimitedFirst) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(MultiRangePositionFromFraction(0, 1000, 0.25f, false), 250);
  EXPECT_EQ(MultiRangePositionFromFraction(0, 1000, 0.25f, true), 750);
  // The limit has to come before the conversion to an integer, because converting a not-a-number
  // or an oversized float is undefined in C++.
  EXPECT_EQ(MultiRangePositionFromFraction(0, 1000, nan, false), 0);
  EXPECT_EQ(MultiRangePositionFromFraction(0, 1000, 7.0f, false), 1000);
  EXPECT_EQ(MultiRangePositionFromFraction(0, 1000, -std::numeric_limits<float>::infinity(), false), 0);
  EXPECT_FLOAT_EQ(MultiRangeFraction(250, 0, 1000), 0.25f);
  EXPECT_EQ(MultiRangeFraction(3, 3, 3), 0.0f);
}

TEST(KnobDrawing, PointerOfMinMiddleAndMax) {
  // 32 pixels: r = 10, centre (16, 16). 0 points up; −100 down to the lower left, 100 to the
  // lower right (135° either side of up).
  struct TCase { int32_t value; TKnobLine pointer; };
  // The pointer runs from 12 to 4 pixels from the centre. At 135 degrees the offsets are 12 x
  // 0.707 = 8.5 and 4 x 0.707 = 2.8, and their fractions are dropped. That gives 16 - 8 = 8 and 16
  // - 2 = 14 for the left end position.
  const TCase cases[] = {{0, {16, 4, 16, 12}}, {-100, {8, 24, 14, 18}}, {100, {24, 24, 18, 18}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    const TKnobDrawing d = KnobDrawing(32, 32, c.value, -100, 100, 270);
    ASSERT_TRUE(d.HasPointer);
    EXPECT_EQ(d.Pointer.X1, c.pointer.X1);
    EXPECT_EQ(d.Pointer.Y1, c.pointer.Y1);
    EXPECT_EQ(d.Pointer.X2, c.pointer.X2);
    EXPECT_EQ(d.Pointer.Y2, c.pointer.Y2);
  }
  // The marks stand across the pointer: at 0 they are horizontal, centred on the axis.
  const TKnobDrawing up = KnobDrawing(32, 32, 0, -100, 100, 270);
  EXPECT_EQ(up.Marks[0].Y1, up.Marks[0].Y2);
  // Ends that add up to 32 lie equally far on either side of the centre column 16.
  EXPECT_EQ(up.Marks[0].X1 + up.Marks[0].X2, 32);
  // A range without width gives no angle, so the pointer is left out; callers must look at
  // HasPointer before using its ends.
  EXPECT_FALSE(KnobDrawing(32, 32, 0, 5, 5, 270).HasPointer);
}

TEST(KnobDrawing, ValuesFromFractionsAndDrags) {
  EXPECT_EQ(KnobValueFromFraction(-100, 100, 0.5f), 0);
  // 200 x 0.0025 is 0.5, which rounds to 0 and not to 1.
  EXPECT_EQ(KnobValueFromFraction(0, 200, 0.0025f), 0) << "halves to even";
  EXPECT_EQ(KnobValueFromFraction(0, 200, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(KnobValueFromFraction(0, 200, 3.0f), 200);
  // 200 pixels up is half the range, whatever the range.
  const int64_t anchor = KnobDragAnchor(300, 0.25f);
  // The anchor combines the starting row and the starting fraction, so the same row gives the
  // fraction back and any later row is measured from the start of the drag.
  EXPECT_FLOAT_EQ(KnobDragFraction(anchor, 300), 0.25f);
  EXPECT_FLOAT_EQ(KnobDragFraction(anchor, 100), 0.75f);
  EXPECT_FLOAT_EQ(KnobFraction(50, 0, 200), 0.25f);
  EXPECT_EQ(KnobFraction(4, 4, 4), 0.0f);
}

TEST(ComboPopup, TwentySevenEntriesInThreeColumns) {
  // Columns are filled from top to bottom: 27 entries make 12 + 12 + 3, and the popup is as tall
  // as its fullest column.
  EXPECT_EQ(ComboPopupColumns(27, kComboEntriesPerColumn), 3);
  EXPECT_EQ(ComboPopupRows(27, kComboEntriesPerColumn), 12);
  EXPECT_EQ(ComboPopupColumns(12, 12), 1);
  EXPECT_EQ(ComboPopupColumns(13, 12), 2);
  EXPECT_EQ(ComboPopupColumns(0, 12), 0);
  EXPECT_EQ(ComboPopupCell(12, 12).Column, 1);
  EXPECT_EQ(ComboPopupCell(12, 12).Row, 0);
  // Entry 26 is 2 x 12 + 2, the third cell of the last column.
  EXPECT_EQ(ComboPopupCell(26, 12).Column, 2);
  EXPECT_EQ(ComboPopupCell(26, 12).Row, 2);
  struct TCase { int32_t from; TComboPopupKey key; int32_t to; };
  // From -1, nothing selected, Down enters at the first entry and Up at the last; at the ends both
  // wrap around. Right and Left move by a whole column of 12 without wrapping. Right past the end
  // stops at the last entry, so 15 goes to 26 and not 27, while Left in the first column stays
  // where it is.
  const TCase cases[] = {{-1, TComboPopupKey::Down, 0},  {-1, TComboPopupKey::Up, 26},   {26, TComboPopupKey::Down, 0},
                         {0, TComboPopupKey::Up, 26},    {3, TComboPopupKey::Right, 15}, {15, TComboPopupKey::Right, 26},
                         {11, TComboPopupKey::Right, 23}, {26, TComboPopupKey::Right, 26}, {14, TComboPopupKey::Left, 2},
                         {2, TComboPopupKey::Left, 2},   {9, TComboPopupKey::Home, 0},   {9, TComboPopupKey::End, 26}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(ComboPopupStep(c.from, 27, 12, c.key), c.to);
  }
  // An empty list has no entry to select, so the answer is -1 whatever the key.
  EXPECT_EQ(ComboPopupStep(0, 0, 12, TComboPopupKey::Down), -1);
}

TEST(ColorWatchLayout, DefaultWatchAndNarrowWatch) {
  // The parts follow one another from left to right: plate 1 covers 5 to 45, the values start at
  // 50, plate 2 covers 190 to 230 and the delete box starts at 238.
  const TColorWatchLayout l = ColorWatchLayout(245, 34, TColorWatchOptions{});
  EXPECT_EQ(l.TextTop, 4);
  EXPECT_EQ(l.Plate1.Left, 5);
  EXPECT_EQ(l.Plate1.Top, 5);
  EXPECT_EQ(l.Plate1.Width, 40);
  EXPECT_EQ(l.Plate1.Height, 25);
  EXPECT_EQ(l.Plate2.Left, 190);
  EXPECT_EQ(l.Plate2.Top, 5);
  EXPECT_EQ(l.Plate2.Width, 40);
  EXPECT_EQ(l.Plate2.Height, 24);
  EXPECT_EQ(l.Values.Left, 50);
  EXPECT_EQ(l.Values.Height, 26);
  EXPECT_EQ(l.Titles.Left, 48);
  EXPECT_EQ(l.DeleteBox.Left, 238);
  EXPECT_EQ(l.StatusBox.Top, 18);
  EXPECT_TRUE(l.TextVisible);
  EXPECT_TRUE(l.Plate2Visible);
  EXPECT_TRUE(l.PlateOutline);
  const TColorWatchLayout narrow = ColorWatchLayout(40, 34, TColorWatchOptions{});
  EXPECT_FALSE(narrow.TextVisible);
  EXPECT_FALSE(narrow.Plate2Visible);
  // The text needs a width of at least 60 and disappears entirely one pixel below that.
  EXPECT_EQ(ColorWatchLayout(59, 34, TColorWatchOptions{}).TextVisible, false);
  EXPECT_EQ(ColorWatchLayout(60, 34, TColorWatchOptions{}).TextVisible, true);
}

TEST(ColorWatchLayout, JoinedPlatesAndTitles) {
  TColorWatchOptions o;
  o.ColorPlatesTogether = true;
  o.HorizontalCompare = true;
  TColorWatchLayout l = ColorWatchLayout(245, 34, o);
  // Joined plates lose their outline so that the two colours can be compared edge to edge.
  EXPECT_FALSE(l.PlateOutline);
  EXPECT_EQ(l.Plate1.Width, 41);
  // In this arrangement the plates lie one above the other, each about half the height of a
  // separate plate.
  EXPECT_EQ(l.Plate1.Height, 13);
  EXPECT_EQ(l.Plate2.Top, 17);
  EXPECT_EQ(l.Plate2.Height, 13);
  o.HorizontalCompare = false;
  o.HasPlateTitle = true;
  l = ColorWatchLayout(245, 34, o);
  // Now the plates stand side by side at about half width, and the values move right from 50 to
  // 72.
  EXPECT_EQ(l.Plate1.Width, 21);
  EXPECT_EQ(l.Plate2.Left, 24);
  EXPECT_EQ(l.Letter2.Left, 28);
  EXPECT_EQ(l.Values.Left, 72);
  // One line without the second numbers and a title: the text block moves down.
  o.ShowSecondNumbers = false;
  EXPECT_EQ(ColorWatchLayout(245, 34, o).TextTop, 10);
  // The text start may be negative: in a watch only 8 pixels high the text begins above the upper
  // edge.
  EXPECT_EQ(ColorWatchLayout(245, 8, o).TextTop, -1);
}

TEST(ColorWatchText, LinesMatchTheColourTexts) {
  const std::string title = "Darkest", none;
  const std::string in = "In", out = "Out";
  for (int mode = 0; mode < kColorWatchModes; ++mode) {
    SCOPED_TRACE(mode);
    TColorWatchTextInput input;
    input.Color1 = 0x3070C8;
    input.Color2 = 0x4090E0;
    input.Mode = mode;
    // The input keeps only pointers to the title strings, so they must live as long as it is used.
    input.Color1Title = &in;
    input.Color2Title = &out;
    std::string titles, values, scratch, one, two;
    ColorWatchTexts(input, titles, values, scratch);
    FormatColorTextTColor(0x3070C8, TColorTextKind(mode), nullptr, 2.4f, one);
    FormatColorTextTColor(0x4090E0, TColorTextKind(mode), nullptr, 2.4f, two);
    EXPECT_EQ(titles, "In\nOut");
    EXPECT_EQ(values, one + "\n" + two);
    input.ShowDeltas = true;
    input.Title = &title;
    // The same output strings are passed again, so each call must replace their text and not
    // append to it.
    ColorWatchTexts(input, titles, values, scratch);
    std::string delta;
    // The second colour comes first here: the delta is that of colour 2 against colour 1.
    FormatColorDeltaTextTColor(0x4090E0, 0x3070C8, TColorTextKind(mode), nullptr, 2.4f, delta);
    // The delta takes the place of the second colour's own line, and the title adds a line on top.
    EXPECT_EQ(values, "Darkest\n" + one + "\n" + delta);
    EXPECT_EQ(titles, "In\nOut") << "the title column gets no extra line";
    // Deltas without the second line show nothing of them.
    input.ShowSecondNumbers = false;
    ColorWatchTexts(input, titles, values, scratch);
    EXPECT_EQ(values, "Darkest\n" + one);
    EXPECT_EQ(titles, "In");
  }
}

TEST(ColorWatchText, ModesOutsideTheTable) {
  TColorWatchTextInput input;
  input.Color1 = 0x102030;
  std::string titles, values, scratch, zero;
  input.Mode = -4;
  ColorWatchTexts(input, titles, values, scratch);
  FormatColorTextTColor(0x102030, 0, nullptr, 2.4f, zero);
  // Only the first line is compared: a mode below 0 is read as mode 0.
  EXPECT_EQ(values.substr(0, values.find('\n')), zero);
  input.Mode = 15;
  ColorWatchTexts(input, titles, values, scratch);
  // A mode past the last one leaves both lines empty, so only the line break between them remains.
  EXPECT_EQ(values, "\n");
  // Stepping wraps at both ends of the modes 0 to 14.
  EXPECT_EQ(NextReadoutMode(14), 0);
  EXPECT_EQ(PreviousReadoutMode(0), 14);
}

}  // namespace
}  // namespace chromlet
