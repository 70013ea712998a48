// The curve's shaping operations, against points worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "grading/models/EnvGraphDots.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::PointsText;
using testing::SetPoints;

// Runs the curve's shaping operations on short dot lists and compares the dots that come out. A
// test loads a curve with SetPoints or a Reset method, calls an operation and then reads
// PointsText, which prints the dots as "(x,y)(x,y)", or single entries of Dots. X spans 0 to 16384
// and Y spans 0 to 32767, so the neutral curve is the diagonal between those corners. Expected
// values are exact integers where the rounding is part of the contract, and ranges where the
// result is random or iterative. The tests share no curves and can run in any order.
TEST(EnvelopeDotsOperations, ResetsAndFlatShapes) {
  TEnvelopeDots curve;
  curve.SelectedDot = 3;
  curve.ResetDots(200);
  // A request for 200 dots is cut to 130, which leaves 129 equal intervals; the divisor 129 in the
  // next checks comes from that.
  EXPECT_EQ(curve.Count, 130);
  EXPECT_EQ(curve.SelectedDot, -1);
  EXPECT_EQ(curve.Dots[1].X, 127);  // 16384 div 129
  EXPECT_EQ(curve.Dots[1].Y, 254);  // 32767 div 129
  EXPECT_EQ(curve.Dots[129].X, 16384);
  // A request for one dot still yields both end points.
  curve.ResetDots(1);
  EXPECT_EQ(PointsText(curve), "(0,0)(16384,32767)");
  curve.ResetDots(3);
  // The middle Y is 32767 div 2 = 16383, so the half is cut off.
  EXPECT_EQ(PointsText(curve), "(0,0)(8192,16383)(16384,32767)");
  // A count of 0 is raised to the two end points as well.
  curve.ResetFlat(500, 0);
  EXPECT_EQ(PointsText(curve), "(0,500)(16384,500)");
  curve.ResetFlatTop(3);
  EXPECT_EQ(PointsText(curve), "(0,32767)(8192,32767)(16384,32767)");
  // Choosing kind 2 also replaces the dots, here with a flat line at half height.
  curve.SetKind(2);
  EXPECT_EQ(curve.Kind, 2);
  EXPECT_EQ(PointsText(curve), "(0,16384)(16384,16384)");
}

TEST(EnvelopeDotsOperations, SetBandWindowsAndNotches) {
  // lo and hi are the band edges and ramp is the width of the slopes. The plateau reaches 192
  // beyond an edge whatever the ramp is: with lo 300 and ramp 321 it starts at 300 - 192 = 108 and
  // the slope at 108 - 321 = -213, so a dot may lie left of 0.
  struct Case {
    int lo, hi, ramp;
    const char* points;
  };
  // A lo slightly above hi still gives a window, symmetric about the midpoint 8096 of 8192 and
  // 8000. A lo far above hi gives a notch: full up to 4000, zero from 4192 to 11808, full again
  // from 12000. A window that runs past 16384 ends there at full height, without a falling slope.
  const Case cases[] = {
      {8192, 8192, 192, "(7808,0)(8000,32767)(8384,32767)(8576,0)"},
      {8192, 8000, 192, "(7680,0)(7872,32767)(8320,32767)(8512,0)"},
      {12000, 4000, 192, "(4000,32767)(4192,0)(11808,0)(12000,32767)"},
      {300, 16300, 321, "(-213,0)(108,32767)(16384,32767)"},
      {20000, 20000, 192, "(16064,0)(16256,32767)(16384,32767)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    TEnvelopeDots curve;
    curve.SetBand(c.lo, c.hi, c.ramp);
    EXPECT_EQ(PointsText(curve), c.points);
  }
}

TEST(EnvelopeDotsOperations, RandomCurveStaysNearTheDiagonal) {
  // The dots are random, so the test repeats the call and checks limits instead of values.
  for (int run = 0; run < 50; ++run) {
    TEnvelopeDots curve;
    curve.RandomCurve(3);
    ASSERT_EQ(curve.Count, 3);
    const TEnvelopeDot& a = curve.Dots[0];
    const TEnvelopeDot& m = curve.Dots[1];
    const TEnvelopeDot& b = curve.Dots[2];
    // The start lies on the left edge within the lowest tenth of the height (3277) or on the
    // bottom edge within the first tenth of the width (1638).
    EXPECT_TRUE((a.X == 0 && a.Y >= 0 && a.Y <= 3277) || (a.Y == 0 && a.X >= 0 && a.X <= 1638));
    // The end mirrors this with nine tenths: 29490 of 32767 and 14745 of 16384.
    EXPECT_TRUE((b.X == 16384 && b.Y >= 29490 && b.Y <= 32767) || (b.Y == 32767 && b.X >= 14745 && b.X <= 16384));
    // The middle dot keeps to 20 to 80 percent of the width and to 5 percent of full height around
    // the diagonal; the extra 1 allows for rounding.
    EXPECT_GE(m.X, 3276);
    EXPECT_LE(m.X, 13108);
    EXPECT_NEAR(m.Y, m.X * 32767.0 / 16384, 0.05 * 32767 + 1);
  }
}

TEST(EnvelopeDotsOperations, PointWiseTransforms) {
  TEnvelopeDots curve;
  curve.ResetDots(5);
  // Swapping the axes maps the diagonal onto itself, but converting between the two scales may
  // shift a coordinate by one.
  curve.Transpose();
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(curve.Dots[i].X, i * 4096, 1);
    EXPECT_NEAR(curve.Dots[i].Y, i * 32767 / 4, 1);
  }
  SetPoints(curve, {{0, 100}, {16384, 32000}});
  // Y becomes 32767 - Y, so 100 turns into 32667; X stays.
  curve.Invert();
  EXPECT_EQ(PointsText(curve), "(0,32667)(16384,767)");

  // The two blends: 12000/16384·32767 = 23999.27 against 12000·32768/16384 = 24000.
  SetPoints(curve, {{12000, 0}});
  // The two blends take opposite weights. Here the factor is the share of the curve's own Y, so 0
  // gives the pure diagonal; in BlendTowardDiagonal it is the share of the diagonal, so 1 does.
  curve.BlendWithDiagonal(0.0f);
  EXPECT_EQ(curve.Dots[0].Y, 23999);
  SetPoints(curve, {{12000, 0}});
  curve.BlendTowardDiagonal(1.0f);
  EXPECT_EQ(curve.Dots[0].Y, 24000);
  SetPoints(curve, {{12000, 1000}});
  curve.BlendWithDiagonal(0.25f);  // 250 + 0.75·23999.27
  EXPECT_EQ(curve.Dots[0].Y, 18249);

  TEnvelopeDots inverse;
  SetPoints(inverse, {{0, 32767}, {16384, 0}});
  SetPoints(curve, {{0, 32767}, {8000, 16384}, {16384, 0}});
  // A dot's Y is scaled to the X range and looked up in the other curve, and the value found
  // replaces it. X stays as it was.
  curve.ApplyCurve(inverse);  // 16384 -> x 8192 -> 16383.5 -> 16384 (ties to even)
  EXPECT_EQ(PointsText(curve), "(0,0)(8000,16384)(16384,32767)");
}

TEST(EnvelopeDotsOperations, AverageOfThreeCurves) {
  TEnvelopeDots a, b, c, mean;
  SetPoints(a, {{0, 0}, {16384, 30000}});
  SetPoints(b, {{0, 3000}, {8000, 9000}, {16384, 30000}});
  SetPoints(c, {{0, 0}, {7950, 12000}, {16384, 30000}});
  mean.AverageOf(a, b, c);
  // x = 8000 from b; c's 7950 lies within 100 left of it and replaces it.
  ASSERT_EQ(mean.Count, 3);
  EXPECT_EQ(mean.Dots[1].X, 7950);
  EXPECT_EQ(mean.Dots[0].Y, 1000);
  EXPECT_EQ(mean.Dots[2].Y, 30000);
  // The mean is taken at the X that survived the merge: a and b are evaluated at 7950, while c has
  // a dot of height 12000 there.
  EXPECT_EQ(mean.Dots[1].Y, (a.GetValue(7950) + b.GetValue(7950) + 12000) / 3);
  EXPECT_FALSE(mean.Calculated);
}

TEST(EnvelopeDotsOperations, DensifyAddsPointsOnTheLine) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {16384, 16384}});
  // The gap is split into 16 equal parts of 1024, so the argument steers the spacing and is not a
  // strict upper limit.
  curve.Densify(1000);
  ASSERT_EQ(curve.Count, 17);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(curve.Dots[i].X, 1024 * i);
    EXPECT_EQ(curve.Dots[i].Y, 1024 * i);
  }
  // A step of zero leaves the curve as it is.
  curve.Densify(0);
  EXPECT_EQ(curve.Count, 17);
}

TEST(EnvelopeDotsOperations, RepairOrderMergesAndSeparates) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {5000, 10000}, {5000, 12000}, {9000, 20000}, {9005, 21000}, {16384, 32767}});
  // Dots with equal or nearly equal X are merged into their mean: 10000 and 12000 give 11000, and
  // X 9000 and 9005 give 9002.
  curve.RepairOrder();
  EXPECT_EQ(PointsText(curve), "(0,0)(5000,11000)(9002,20500)(16384,32767)");
}

TEST(EnvelopeDotsOperations, TrimClippedEnds) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {1000, 0}, {2000, 0}, {9000, 20000}, {15000, 32767}, {16384, 32767}});
  // Of a run of dots at 0 or at 32767 only the one next to the sloping part stays.
  curve.TrimClippedEnds();
  EXPECT_EQ(PointsText(curve), "(2000,0)(9000,20000)(15000,32767)");
  SetPoints(curve, {{0, 0}, {4000, 0}, {8000, 0}, {16384, 0}});
  curve.TrimClippedEnds();
  // A curve that is clipped all along still keeps two dots.
  EXPECT_EQ(curve.Count, 2);
}

TEST(EnvelopeDotsOperations, EnforceMinGapRemovesCrowdedPoints) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {50, 100}, {16384, 32767}});
  // The end dots win: a crowded inner dot is removed, whether it sits near the first or the last
  // one.
  curve.EnforceMinGap(128);
  EXPECT_EQ(PointsText(curve), "(0,0)(16384,32767)");
  SetPoints(curve, {{0, 0}, {16300, 30000}, {16384, 32767}});
  curve.EnforceMinGap(128);
  EXPECT_EQ(PointsText(curve), "(0,0)(16384,32767)");
  SetPoints(curve, {{0, 0}, {10, 32767}});
  // With two dots there is nothing to remove, so the last one moves to 10 + 128 = 138.
  curve.EnforceMinGap(128);
  EXPECT_EQ(PointsText(curve), "(0,0)(138,32767)");
}

TEST(EnvelopeDotsOperations, RemoveShelfAreasAndNonMonotonicDots) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {5000, 16000}, {6000, 16100}, {11000, 32767}});
  // The nearly level pair is replaced by its mean (5500,16050). The result tells whether anything
  // changed, so the second call returns false.
  EXPECT_TRUE(curve.RemoveShelfAreas());
  EXPECT_EQ(PointsText(curve), "(0,0)(5500,16050)(11000,32767)");
  EXPECT_FALSE(curve.RemoveShelfAreas());

  SetPoints(curve, {{0, 0}, {4000, 20000}, {8000, 10000}, {12000, 25000}, {16384, 32767}});
  curve.RemoveNonMonotonicDots();
  EXPECT_EQ(PointsText(curve), "(0,0)(4000,20000)(12000,25000)(16384,32767)");
  // A peak followed by a dip: merged when the peak stays below the point after the dip,
  // deleted when it tops it.
  SetPoints(curve, {{0, 0}, {4000, 10000}, {8000, 25000}, {12000, 15000}, {16384, 32767}});
  curve.RemoveNonMonotonicDots();
  // (10000,20000) is the mean of the peak (8000,25000) and the dip (12000,15000), as 25000 stays
  // below 32767. In the next case 32000 tops 30000 and the peak goes.
  EXPECT_EQ(PointsText(curve), "(0,0)(4000,10000)(10000,20000)(16384,32767)");
  SetPoints(curve, {{0, 0}, {4000, 10000}, {8000, 32000}, {12000, 15000}, {16384, 30000}});
  curve.RemoveNonMonotonicDots();
  EXPECT_EQ(PointsText(curve), "(0,0)(4000,10000)(12000,15000)(16384,30000)");
}

TEST(EnvelopeDotsOperations, MakeMonotonous) {
  MessageCapture capture;
  TEnvelopeDots curve;
  curve.ResetDots(9);
  const std::string diagonal = PointsText(curve);
  curve.MakeMonotonous();
  EXPECT_EQ(PointsText(curve), diagonal);
  EXPECT_TRUE(capture.Texts().empty());

  // A falling pair, then an overshooting segment.
  SetPoints(curve, {{0, 0}, {4000, 20000}, {8000, 18000}, {9000, 31000}, {16384, 32767}});
  curve.MakeMonotonous();
  for (int i = 0; i + 1 < curve.Count; ++i) EXPECT_LT(curve.Dots[i].Y, curve.Dots[i + 1].Y) << PointsText(curve);
  // The pair moves apart only as far as needed: each mid-sample is taken on the curve as it is
  // after the last nudge (on stale coefficients the pair would be driven to 0 and 32767).
  EXPECT_LT(curve.Dots[1].Y, 19000);
  // The falling 20000 and 18000 have to change order around their mean 19000, and each may end at
  // most 4000 from it.
  EXPECT_GT(curve.Dots[1].Y, 15000);
  EXPECT_GT(curve.Dots[2].Y, 19000);
  EXPECT_LT(curve.Dots[2].Y, 23000);
  // The dots have moved, so the coefficients must be marked stale. This is checked before the
  // loop, where GetValue brings them up to date.
  EXPECT_FALSE(curve.Calculated);
  // Every segment's middle sample lies between its end values.
  for (int i = 0; i + 1 < curve.Count; ++i) {
    const int v = curve.GetValue((curve.Dots[i].X + curve.Dots[i + 1].X) / 2);
    EXPECT_GE(v, curve.Dots[i].Y);
    EXPECT_LE(v, curve.Dots[i + 1].Y);
  }
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(EnvelopeDotsOperations, SmoothingAndMedian) {
  TEnvelopeDots curve;
  SetPoints(curve, {{0, 0}, {6000, 12000}, {16384, 32767}});
  curve.SmoothXY();
  // The inner dot moves a sixth of the way to the mean of its neighbours, which equals weights 1,
  // 10, 1 over 12: (0 + 60000 + 16384) / 12 = 6365.
  EXPECT_EQ(PointsText(curve), "(0,0)(6365,12730)(16384,32767)");

  SetPoints(curve, {{0, 1000}, {2000, 1000}, {4000, 9000}, {6000, 1000}, {8000, 1000}, {10000, 1000}});
  curve.SetCyclic(true);
  curve.MedianSmoothCyclic(9000, 1.0f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(curve.Dots[i].Y, 1000) << i;
  SetPoints(curve, {{0, 1000}, {2000, 1000}, {4000, 9000}, {6000, 1000}, {8000, 1000}, {10000, 1000}});
  curve.MedianSmoothCyclic(8000, 0.5f);  // span 8000 not reached from i = 2 (8000 - 0)
  EXPECT_EQ(curve.Dots[2].Y, 9000);
}

TEST(EnvelopeDotsOperations, ThinningKeepsTheEnds) {
  TEnvelopeDots curve;
  curve.ResetDots(30);
  curve.ThinOut();
  EXPECT_EQ(PointsText(curve), "(0,0)(16384,32767)");
  // The argument is the number of dots to remove, not to keep; the two ends stay even when more
  // are asked for.
  curve.ThinOutCount(5);
  EXPECT_EQ(curve.Count, 2);

  // The least important point goes first: (8000, 16001) lies on the line.
  SetPoints(curve, {{0, 0}, {4000, 12000}, {8000, 16001}, {12000, 20000}, {16384, 32767}});
  curve.ThinOutCount(1);
  EXPECT_EQ(PointsText(curve), "(0,0)(4000,12000)(12000,20000)(16384,32767)");

  SetPoints(curve, {});
  // A square root bends along its whole length, so no dot is free to drop. The step of 862 exceeds
  // the snap of 10, which makes each call append a dot.
  for (int i = 0; i < 20; ++i) curve.AddDot(i * 862, int(32767 * std::sqrt(i / 19.0)), 10);
  curve.LimitDotCount(14);
  EXPECT_LE(curve.Count, 14);
  EXPECT_EQ(curve.Dots[0].X, 0);
  curve.LimitDotCount(1);  // ends at two points instead of looping
  EXPECT_EQ(curve.Count, 2);
}

TEST(EnvelopeDotsOperations, ExtendToEnds) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> points;
    bool zeroStart, fullEnd;
    float factor;
    const char* result;
  };
  // Without the flags, the line through the two outermost dots is carried to the edge: the slope
  // 10000/8000 = 1.25 gives 10000 - 5000 = 5000 at 0 and 20000 + 5480 = 25480 at 16384. With slope
  // 2.375 the line meets 0 at 4000 - 421 = 3579, and factor 0.5 scales that X to 1789. A last X of
  // 16383 already counts as reaching the end.
  const Case cases[] = {
      {"already full", {{0, 100}, {16383, 30000}}, true, true, 1.0f, "(0,100)(16383,30000)"},
      {"line hits x = 0 above 0", {{4000, 10000}, {12000, 20000}}, false, false, 1.0f,
       "(0,5000)(4000,10000)(12000,20000)(16384,25480)"},
      {"zero start, full end", {{4000, 10000}, {12000, 20000}}, true, true, 1.0f,
       "(0,0)(4000,10000)(12000,20000)(16384,32767)"},
      {"line reaches 0 inside", {{4000, 1000}, {12000, 20000}}, false, true, 1.0f,
       "(3579,0)(4000,1000)(12000,20000)(16384,32767)"},
      {"scaled by the factor", {{4000, 1000}, {12000, 20000}}, false, true, 0.5f,
       "(1789,0)(4000,1000)(12000,20000)(16384,32767)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEnvelopeDots curve;
    curve.Count = 0;
    for (const auto& [x, y] : c.points) curve.Dots[curve.Count++] = TEnvelopeDot{x, y, 0};
    curve.ExtendToEnds(c.zeroStart, c.fullEnd, c.factor);
    EXPECT_EQ(PointsText(curve), c.result);
  }
}

TEST(EnvelopeDotsOperations, StretchFromDotFollowsTheDraggedPoint) {
  TEnvelopeDots before;
  before.ResetDots(5);
  TEnvelopeDots curve;
  curve.CopyFrom(before);
  curve.Dots[2] = TEnvelopeDot{10000, 20000, 0};
  // The operation needs the dots from before the drag to know the old proportions, hence the
  // separate copy.
  curve.StretchFromDot(before, 2);
  // X is scaled on either side of the dragged dot: 4096·10000/8192 = 5000 on the left, and 16384 -
  // 4096·6384/8192 = 13192 on the right. The ends stay fixed.
  EXPECT_EQ(PointsText(curve), "(0,0)(5000,10398)(10000,20000)(13192,25984)(16384,32767)");

  // Dragging the first point down below 0 keeps every y at 0 or above.
  curve.CopyFrom(before);
  curve.Dots[1] = TEnvelopeDot{4096, -9000, 0};
  curve.StretchFromDot(before, 1);
  for (int i = 0; i < curve.Count; ++i) EXPECT_GE(curve.Dots[i].Y, 0);
}

}  // namespace
}  // namespace chromlet
