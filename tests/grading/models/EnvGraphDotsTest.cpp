// The curve model: evaluation against hand values and against SciPy's splines, point editing,
// copying and the "EnvG" block with its refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "grading/models/EnvGraphDots.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::SetPoints;

// Tests the curve model itself: evaluation, editing of dots, copying and the "EnvG" stream block.
// GetValueS returns the curve as a float and GetValue rounds it to an integer. Both depend on
// coefficients worked out from the dots, and Calculated tells whether these are current, so tests
// that write Dots or Flags directly clear it before evaluating again. CountingEditor stands in for
// the attached editor and counts Invalidate calls, which shows when the curve asks for a repaint.
// The stream tests assemble blocks byte by byte with Block and compare messages through
// MessageCapture.
class CountingEditor : public TEnvelopeDotsEditor {
 public:
  void Invalidate() override { ++Repaints; }
  int Repaints = 0;
};

TEST(EnvelopeDots, ConstructionAndTrivialCurves) {
  TEnvelopeDots curve;
  EXPECT_EQ(curve.Count, 0);
  EXPECT_EQ(curve.Spline, 1);
  // A curve without dots starts out marked as calculated and evaluates to 0.
  EXPECT_TRUE(curve.Calculated);
  EXPECT_EQ(curve.SelectedDot, 0);
  EXPECT_EQ(curve.MarkerX, 0);
  EXPECT_EQ(curve.GetValueS(0), 0.0f);
  EXPECT_EQ(curve.GetValueS(9000), 0.0f);
  // A single dot makes a constant curve, to the left of the dot as well as to the right.
  SetPoints(curve, {{5000, 1234}});
  EXPECT_EQ(curve.GetValueS(0), 1234.0f);
  EXPECT_EQ(curve.GetValueS(16384), 1234.0f);
}

TEST(EnvelopeDots, TwoPointLineWithAmplitudeHoldsItsEnds) {
  TEnvelopeDots curve;
  SetPoints(curve, {{1000, 5000}, {15000, 20000}});
  // Left of the first dot and right of the last one the curve keeps that dot's Y; the line is not
  // extended.
  EXPECT_EQ(curve.GetValueS(0), 5000.0f);
  EXPECT_EQ(curve.GetValueS(16384), 20000.0f);
  EXPECT_FLOAT_EQ(curve.GetValueS(8000), 12500.0f);  // 3500·15000/7000 + 5000
  // Amplitude counts the loss in 256ths, so 64 leaves (256 - 64) / 256 of the value and 12500
  // becomes 9375.
  curve.Amplitude = 64;
  EXPECT_FLOAT_EQ(curve.GetValueS(8000), 9375.0f);  // ·192/256
  // Ends are held, not attenuated.
  EXPECT_EQ(curve.GetValueS(0), 5000.0f);
}

TEST(EnvelopeDots, GetValueRoundsHalvesToEven) {
  TEnvelopeDots curve;
  // Two ties are needed to pin the rule: rounding up would turn 0.5 into 1, and cutting off would
  // turn 1.5 into 1.
  SetPoints(curve, {{0, 0}, {16384, 1}});
  EXPECT_EQ(curve.GetValue(8192), 0);  // 0.5
  SetPoints(curve, {{0, 1}, {16384, 2}});
  EXPECT_EQ(curve.GetValue(8192), 2);  // 1.5
}

TEST(EnvelopeDots, CyclicCurveWrapsAroundTheEnds) {
  TEnvelopeDots curve;
  SetPoints(curve, {{2000, 10000}, {14000, 30000}});
  // In a cyclic curve the last dot also counts one period of 16384 to the left, at X -2384. The
  // segment is 4384 wide and 500 lies 2884 into it.
  curve.SetCyclic(true);
  // Segment from (14000 - 16384, 30000) to (2000, 10000): 30000 - 2884·20000/4384.
  EXPECT_NEAR(curve.GetValueS(500), 16843.066f, 0.01f);
  // The same wrapped segment seen from the other end: 16000 lies 2000 past the last dot.
  EXPECT_NEAR(curve.GetValueS(16000), 30000.0f - 2000.0f * 20000.0f / 4384.0f, 0.01f);
  // With wrapping off, the first dot's Y is held again.
  curve.SetCyclic(false);
  EXPECT_EQ(curve.GetValueS(500), 10000.0f);
}

TEST(EnvelopeDots, ClampingAndBipolarOutputs) {
  TEnvelopeDots akima;
  SetPoints(akima, {{0, 0}, {8192, 32767}, {16384, 0}});
  float highest = 0;
  // The step of 16 hits 8192 exactly, so the peak dot itself is sampled and the maximum can be
  // compared for equality.
  for (int x = 0; x <= 16384; x += 16) {
    const float v = akima.GetValueS(float(x));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 32767.0f);
    highest = std::max(highest, v);
  }
  EXPECT_EQ(highest, 32767.0f);

  // A natural spline through these overshoots above 32767 and dips below 0 between the points.
  TEnvelopeDots over;
  over.NaturalSpline = true;
  SetPoints(over, {{0, 0}, {6000, 32767}, {16384, 32767}});
  EXPECT_EQ(over.GetValueS(10000), 32767.0f);
  TEnvelopeDots dip;
  dip.NaturalSpline = true;
  SetPoints(dip, {{0, 32767}, {6000, 0}, {16384, 0}});
  EXPECT_EQ(dip.GetValueS(10000), 0.0f);
  // Bipolar drops the lower limit of 0. It takes effect without new coefficients, so the limit is
  // applied when a value is read.
  dip.Bipolar = true;
  EXPECT_LT(dip.GetValueS(10000), -100.0f);
}

TEST(EnvelopeDots, EvaluationRepairsTheStoredPoints) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {5000, 40000}, {5000, 20000}, {16384, 32767}});
  // Reading a value also corrects the stored dots: Y 40000 is cut to 32767, and the second dot at
  // X 5000 moves to 5001 so that no segment has zero width.
  curve.GetValueS(100);
  EXPECT_EQ(curve.Dots[1].Y, 32767);
  EXPECT_EQ(curve.Dots[1].X, 5000);
  EXPECT_EQ(curve.Dots[2].X, 5001);
}

TEST(EnvelopeDots, StraightFlagMakesOneAkimaSegmentStraight) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {4000, 12000}, {8000, 14000}, {16384, 32767}});
  // Halfway between (4000,12000) and (8000,14000) a straight line passes through 13000.
  const float line = 13000.0f;
  EXPECT_GT(std::fabs(curve.GetValueS(6000) - line), 50.0f);
  const float beforeSegment = curve.GetValueS(2000);
  const float afterSegment = curve.GetValueS(12000);
  // The flag sits on the dot at the left end of the segment it straightens.
  curve.Dots[1].Flags = 1;
  curve.Calculated = false;
  EXPECT_FLOAT_EQ(curve.GetValueS(6000), line);
  // The neighbouring segments must match bit for bit, so the flag may not alter the slopes that
  // they use at the shared dots.
  EXPECT_EQ(curve.GetValueS(2000), beforeSegment);
  EXPECT_EQ(curve.GetValueS(12000), afterSegment);

  TEnvelopeDots natural;
  natural.NaturalSpline = true;
  SetPoints(natural, {{0, 0}, {4000, 12000}, {8000, 14000}, {16384, 32767}});
  const float withoutFlag = natural.GetValueS(6000);
  // A natural spline ignores the flag.
  natural.Dots[1].Flags = 1;
  natural.Calculated = false;
  EXPECT_EQ(natural.GetValueS(6000), withoutFlag);
}

// --- Against SciPy ---

std::vector<double> SciPyValues(const std::string& method, const std::vector<int>& xs, const std::vector<int>& ys,
                                const std::vector<int>& samples) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's input.
  const std::string input =
      (std::filesystem::temp_directory_path() / ("spline_input_" + std::to_string(getpid()))).string();
  {
    // The stream lives in an inner block, so the file is closed and complete before the script
    // reads it. Its four lines are the method, the X values, the Y values and the sample
    // positions.
    std::ofstream out(input);
    out << method << "\n";
    for (int v : xs) out << v << " ";
    out << "\n";
    for (int v : ys) out << v << " ";
    out << "\n";
    for (int v : samples) out << v << " ";
    out << "\n";
  }
  const std::string text = testing::RunCommand("/usr/bin/python3 " CHROMLET_TEST_DATA "/grading/models/spline_reference.py < " +
                                               input);
  std::filesystem::remove(input);
  std::vector<double> values;
  std::istringstream lines(text);
  // Reading stops at the first word that is not a number. An error text therefore gives a short
  // list, which the callers catch by comparing sizes.
  for (double v; lines >> v;) values.push_back(v);
  return values;
}

bool HaveSciPy() { return std::system("/usr/bin/python3 -c 'import scipy' >/dev/null 2>&1") == 0; }

TEST(EnvelopeDots, NaturalSplineMatchesSciPy) {
  if (!HaveSciPy()) GTEST_SKIP() << "python3-scipy is not installed";
  const std::vector<int> xs = {0, 1500, 4200, 7000, 9100, 12500, 16384};
  const std::vector<int> ys = {0, 5200, 9000, 17500, 20100, 26000, 32000};
  TEnvelopeDots curve;
  curve.NaturalSpline = true;
  for (size_t i = 0; i < xs.size(); ++i) curve.Dots[int(i)] = TEnvelopeDot{xs[i], ys[i], 0};
  curve.Count = int(xs.size());
  // The dots were written past the editing methods, so the coefficients have to be declared stale
  // by hand.
  curve.Calculated = false;
  std::vector<int> samples;
  for (int x = 0; x <= 16384; x += 97) samples.push_back(x);
  const std::vector<double> expected = SciPyValues("natural", xs, ys, samples);
  // This must stop the test, because the loop below indexes expected with the positions of
  // samples.
  ASSERT_EQ(expected.size(), samples.size());
  // Near 32000 neighbouring floats lie about 0.002 apart, so 0.02 leaves room for several rounding
  // steps but not for a different spline.
  for (size_t k = 0; k < samples.size(); ++k)
    EXPECT_NEAR(curve.GetValueS(float(samples[k])), expected[k], 0.02) << "x=" << samples[k];
}

TEST(EnvelopeDots, AkimaInnerSegmentsMatchSciPy) {
  if (!HaveSciPy()) GTEST_SKIP() << "python3-scipy is not installed";
  // Two points in from each end the slopes use no extension point: segments 2 .. n - 4.
  const std::vector<int> xs = {0, 1200, 2900, 4100, 6000, 8300, 9800, 12000, 14100, 16384};
  const std::vector<int> ys = {0, 3000, 4100, 9000, 11800, 12400, 19000, 24500, 26000, 32767};
  TEnvelopeDots curve;
  for (size_t i = 0; i < xs.size(); ++i) curve.Dots[int(i)] = TEnvelopeDot{xs[i], ys[i], 0};
  curve.Count = int(xs.size());
  curve.Calculated = false;
  std::vector<int> samples;
  // Runs from 2900 to 12000, the dots with index 2 and 7 of the ten.
  for (int x = xs[2]; x <= xs[xs.size() - 3]; x += 37) samples.push_back(x);
  const std::vector<double> expected = SciPyValues("akima", xs, ys, samples);
  ASSERT_EQ(expected.size(), samples.size());
  for (size_t k = 0; k < samples.size(); ++k)
    EXPECT_NEAR(curve.GetValueS(float(samples[k])), expected[k], 0.02) << "x=" << samples[k];
}

// --- Points ---

TEST(EnvelopeDots, AddDotInsertsReplacesAndClamps) {
  TEnvelopeDots curve;
  // The third argument is the snap distance, and the result is the index where the dot ended up.
  EXPECT_EQ(curve.AddDot(8000, 16000, 100), 0);
  EXPECT_EQ(curve.AddDot(-50, 40000, 100), 0);  // clamped to (0, 32767), inserted before
  EXPECT_EQ(curve.AddDot(20000, -5, 100), 2);   // clamped to (16384, 0), appended
  EXPECT_EQ(testing::PointsText(curve), "(0,32767)(8000,16000)(16384,0)");
  EXPECT_FALSE(curve.Calculated);
  EXPECT_EQ(curve.AddDot(7950, 100, 100), 1);  // 50 units left of the next point: replaces it
  EXPECT_EQ(curve.AddDot(16300, 7, 100), 2);   // near the last point: replaces it
  EXPECT_EQ(testing::PointsText(curve), "(0,32767)(7950,100)(16300,7)");
  // Only the next point to the right is compared: 50 units right of a point inserts.
  EXPECT_EQ(curve.AddDot(8000, 5, 100), 2);
  EXPECT_EQ(curve.Count, 4);
  curve.Bipolar = true;
  // Bipolar moves the lower clamp from 0 to -32767.
  EXPECT_EQ(curve.AddDot(4000, -40000, 100), 1);  // inserted before (7950, 100)
  EXPECT_EQ(curve.Dots[1].Y, -32767);
}

TEST(EnvelopeDots, AddDotAtTheLimitOf131Points) {
  TEnvelopeDots curve;
  // A spacing of 120 exceeds the snap of 10, so the calls append one dot after another, the last
  // at 15600.
  for (int i = 0; i < 131; ++i) EXPECT_EQ(curve.AddDot(i * 120, i, 10), i);
  ASSERT_EQ(curve.Count, 131);
  // Between points 10 and 11: overwrites point 11 instead of inserting.
  EXPECT_EQ(curve.AddDot(1260, 999, 10), 11);
  EXPECT_EQ(curve.Count, 131);
  // 1260 belongs between 1200 and 1320. With no free slot it takes the place of the dot at 1320,
  // and the one at 1440 keeps its index.
  EXPECT_EQ(curve.Dots[11].X, 1260);
  EXPECT_EQ(curve.Dots[12].X, 1440);
  // Past the last point and beyond the snap: nothing is added, the result is Count.
  EXPECT_EQ(curve.AddDot(16384, 5, 10), 131);
  // The returned 131 is not an index of a dot, since these end at 130; callers have to compare the
  // result with Count.
  EXPECT_EQ(curve.Dots[130].X, 15600);
}

TEST(EnvelopeDots, FindSelectMoveAndDelete) {
  TEnvelopeDots curve;
  CountingEditor editor;
  curve.Editor = &editor;
  SetPoints(curve, {{0, 0}, {1000, 100}, {1200, 200}, {16384, 32767}});
  // The second argument is the reach. Both 1000 and 1200 are 100 away from 1100.
  EXPECT_EQ(curve.FindDotNear(1100, 150), 2);  // equally near: the later one
  EXPECT_EQ(curve.FindDotNear(5000, 150), -1);
  // A selection beyond the last dot is treated like none when its X is asked for.
  curve.SelectedDot = 7;
  EXPECT_EQ(curve.GetSelectedDotX(), -1);
  // 1190 lies 10 left of the dot at 1200 and replaces it, so the curve still has four dots and the
  // selection points at index 2.
  curve.AddDotAndSelect(1190, 300);
  EXPECT_EQ(curve.SelectedDot, 2);
  EXPECT_EQ(curve.GetSelectedDotX(), 1190);
  curve.MoveSelectedDot(1300, 400);
  // Moving the selected dot recalculates at once, whereas DeleteDot below only marks the curve
  // stale.
  EXPECT_TRUE(curve.Calculated);
  EXPECT_EQ(curve.Dots[2].X, 1300);
  curve.DeleteDot(1);
  EXPECT_EQ(testing::PointsText(curve), "(0,0)(1300,400)(16384,32767)");
  EXPECT_FALSE(curve.Calculated);
  const int before = editor.Repaints;
  curve.SetMarkerX(500);
  curve.SetMarkerX(500);
  // Setting the marker to the value it already has asks for no repaint.
  EXPECT_EQ(editor.Repaints, before + 1);
  curve.Clear();
  EXPECT_EQ(curve.Count, 0);
}

TEST(EnvelopeDots, CopyFromTakesPointsAndSplineKindButKeepsOwnSettings) {
  TEnvelopeDots source;
  SetPoints(source, {{0, 100}, {9000, 20000}, {16384, 30000}});
  source.NaturalSpline = true;
  source.LineColor = 0xFF;
  source.Bipolar = true;
  source.Recalc();
  TEnvelopeDots target;
  target.LineColor = 0xFF00;
  target.CurveName = "Red";
  CountingEditor editor;
  target.Editor = &editor;
  EXPECT_TRUE(target.CopyFrom(source));
  EXPECT_EQ(testing::PointsText(target), testing::PointsText(source));
  EXPECT_TRUE(target.NaturalSpline);
  EXPECT_EQ(target.LineColor, 0xFF00);
  EXPECT_FALSE(target.Bipolar);
  EXPECT_EQ(target.CurveName, "Red");
  // The target keeps its own editor, and that editor is told that the dots have changed.
  EXPECT_GE(editor.Repaints, 1);
  EXPECT_EQ(target.GetValueS(4000), source.GetValueS(4000));
}

TEST(EnvelopeDots, DotsTextListsEverySlot) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {16384, 32767}});
  curve.Recalc();
  const std::string text = curve.DotsText();
  // The listing runs from slot -2 to Count + 2, so it also shows the slots beyond both ends: two
  // dots give seven lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);  // slots -2 .. 4
  EXPECT_NE(text.find("0: (X: 0, 0)\n1: (X: 16384, 32767)\n"), std::string::npos);
  EXPECT_EQ(text.rfind("-2: (X: ", 0), 0u);
}

// --- "EnvG" ---

std::string Block(int32_t version, int32_t count, int32_t recordSize, const std::vector<int32_t>& values) {
  std::string b = "EnvG";
  auto put = [&b](int32_t v) {
    // Bytes go out lowest first whatever the machine's own order. The cast to unsigned makes the
    // shift of a negative count well defined.
    for (int k = 0; k < 4; ++k) b += char(uint32_t(v) >> (8 * k));
  };
  // The size covers the three header fields (12 bytes) and the values, but neither the magic nor
  // the size field itself. Five dots of 12 bytes give 12 + 60 = 72.
  put(12 + 4 * int32_t(values.size()));
  put(version);
  put(count);
  put(recordSize);
  for (int32_t v : values) put(v);
  return b;
}

TEST(EnvelopeDotsStream, WrittenLayoutAndRoundTrip) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {3000, 7000}, {8000, 12000}, {12000, 30000}, {16384, 32767}});
  curve.Dots[2].Flags = 1;
  std::stringstream stream;
  // Bytes already in the stream show that the block is written at the current position; substr(2)
  // takes them off again.
  stream << "xx";
  curve.SaveToStream(stream);
  const std::string bytes = stream.str().substr(2);
  EXPECT_EQ(bytes, Block(1, 5, 12, {0, 0, 0, 3000, 7000, 0, 8000, 12000, 1, 12000, 30000, 0, 16384, 32767, 0}));
  EXPECT_EQ(uint8_t(bytes[4]), 72);  // the size field of a 5-point curve

  TEnvelopeDots loaded;
  CountingEditor editor;
  loaded.Editor = &editor;
  int changes = 0;
  // The change callback receives the attached editor, not the curve.
  loaded.OnChange = [&](TEnvelopeDotsEditor* sender) {
    EXPECT_EQ(sender, &editor);
    ++changes;
  };
  std::istringstream in(bytes);
  MessageCapture capture;
  ASSERT_TRUE(loaded.LoadFromStream(in));
  EXPECT_EQ(testing::PointsText(loaded), testing::PointsText(curve));
  EXPECT_EQ(loaded.Dots[2].Flags, 1);
  EXPECT_TRUE(loaded.Calculated);
  // One load means one notification and one repaint, however many dots the block holds.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(editor.Repaints, 1);
  // The same block again changes nothing and tells nobody.
  std::istringstream again(bytes);
  // The incoming dots are compared with the present ones, so listeners are not disturbed by
  // identical data.
  ASSERT_TRUE(loaded.LoadFromStream(again));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(EnvelopeDotsStream, IsolatedCurveConsumesTheBlockAndKeepsItsPoints) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {16384, 32767}});
  curve.Isolate = true;
  std::istringstream in(Block(1, 1, 12, {500, 600, 0}) + "tail");
  // An isolated curve reports success although it takes nothing over. It must still read to the
  // end of the block, or whatever follows in the stream would be misread.
  ASSERT_TRUE(curve.LoadFromStream(in));
  EXPECT_EQ(testing::PointsText(curve), "(0,0)(16384,32767)");
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "tail");
}

TEST(EnvelopeDotsStream, NewerVersionIsReportedAndRead) {
  MessageCapture capture;
  TEnvelopeDots curve;
  std::istringstream in(Block(2, 1, 12, {500, 600, 0}));
  // A higher version number only causes a warning; the dots are read by the usual rules.
  ASSERT_TRUE(curve.LoadFromStream(in));
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"EnvelopeGraphBoxVersion: loading data, saved with newer version. Loading may fail!"});
  EXPECT_EQ(testing::PointsText(curve), "(500,600)");
}

TEST(EnvelopeDotsStream, ShortRecordsFillTheLeadingFields) {
  TEnvelopeDots curve;
  SetPoints(curve, {{1, 2}, {3, 4}});
  // A record of 8 bytes holds X and Y only, so Flags keeps the value that was in the slot before
  // the load.
  curve.Dots[0].Flags = 9;
  std::istringstream in(Block(1, 2, 8, {100, 200, 300, 400}));
  ASSERT_TRUE(curve.LoadFromStream(in));
  EXPECT_EQ(testing::PointsText(curve), "(100,200)(300,400)");
  EXPECT_EQ(curve.Dots[0].Flags, 9);
}

TEST(EnvelopeDotsStream, CorruptBlocksAreRefusedAndLeaveTheCurve) {
  const std::string corrupt = "TEnvelopeDots.LoadFromStream - Error reading curve, file corrupt";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // 132 is one more than the 131 dots that fit, and 13 is one byte more than a full record.
  // "points cut short" announces three records and brings two; "header cut short" ends in the
  // middle of the count.
  const Case cases[] = {
      {"wrong magic", "EnvX" + Block(1, 1, 12, {1, 2, 3}).substr(4)},
      {"count 132", Block(1, 132, 12, {})},
      {"count -1", Block(1, -1, 12, {})},
      {"record size 13", Block(1, 1, 13, {1, 2, 3, 4})},
      {"record size -1", Block(1, 1, -1, {})},
      {"points cut short", Block(1, 3, 12, {1, 2, 0, 3, 4, 0})},
      {"header cut short", Block(1, 1, 12, {}).substr(0, 14)},
      {"three bytes", "Env"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    TEnvelopeDots curve;
    SetPoints(curve, {{0, 0}, {8000, 9000}, {16384, 32767}});
    std::istringstream in(c.bytes);
    EXPECT_FALSE(curve.LoadFromStream(in));
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{corrupt});
    // A refused block must leave the old dots whole, even when some of its records could be read
    // before the data ran out.
    EXPECT_EQ(testing::PointsText(curve), "(0,0)(8000,9000)(16384,32767)");
  }
  // 131 points fit.
  std::vector<int32_t> values;
  for (int i = 0; i < 131; ++i) values.insert(values.end(), {i * 100, i, 0});
  TEnvelopeDots full;
  std::istringstream in(Block(1, 131, 12, values));
  EXPECT_TRUE(full.LoadFromStream(in));
  EXPECT_EQ(full.Count, 131);
}

}  // namespace
}  // namespace chromlet
