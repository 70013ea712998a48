// Pair-list clean-up, orderings and checks.
#include "matching/ColorPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/ShowErrorMessage.h"
#include "matching/Images128Utils.h"
#include "tests/matching/PairListsSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::C;
using testing::MessageCapture;
using testing::OwnedList;

// Red serves as a tag in the sorting tests: each source gets its own red value, so the reds read
// back in list order show how the sort rearranged the pairs.
std::vector<float> Reds(OwnedList& list) {
  std::vector<float> r;
  for (const auto& p : list.Colours()) r.push_back(p.R);
  return r;
}

TEST(ColorPairsAverageDuplicates, MergesCloseTargetsWithSameFlagOnly) {
  MessageCapture capture;
  ResetErrorMessageSuppression();
  // Pairs 0, 1, 3 share a reference colour (within 0.01); pair 3 is neutral, so only 0 and 1
  // merge. Pair 2's destination is black and is never merged.
  OwnedList src({C(0.40f, 0.40f, 0.40f), C(0.42f, 0.40f, 0.40f), C(0.1f, 0.1f, 0.1f), C(0.5f, 0.5f, 0.5f),
                 C(0.0f, 0.0f, 0.01f)});
  // Pair 3 differs from pair 0 by only 0.001 in blue, closer than pair 1 with 0.003 in red, so its
  // flag is what keeps it apart. Pairs 2 and 4 have identical black destinations.
  OwnedList dst({C(0.5f, 0.3f, 0.2f), C(0.503f, 0.3f, 0.2f), C(0, 0, 0), C(0.5f, 0.3f, 0.201f), C(0, 0, 0)});
  TBooleanArray flags{false, false, false, true, false};
  ColorPairsAverageDuplicates(src, dst, flags);
  // The merged sources differ by just 0.02 in red, too little for the warning that the next test
  // expects.
  EXPECT_TRUE(capture.Texts().empty());
  // Both sides become the mean of the pair: (0.40 + 0.42) / 2 = 0.41 for the source and (0.5 +
  // 0.503) / 2 = 0.5015 for the destination.
  EXPECT_FLOAT_EQ(src[0].R, 0.41f);
  EXPECT_FLOAT_EQ(dst[0].R, 0.5015f);
  EXPECT_EQ(src[0].A, 1);
  // The lower index keeps the average. The absorbed pair stays in both lists with weight 0, so the
  // indices of later pairs don't shift.
  EXPECT_EQ(src[1].A, 0);
  EXPECT_EQ(dst[1].A, 0);
  EXPECT_EQ(src[3].A, 1);
  EXPECT_EQ(src[4].A, 1);  // black destinations stay apart
  EXPECT_EQ(src[2].A, 1);
}

TEST(ColorPairsAverageDuplicates, WarnsWhenSourcesDifferMuch) {
  MessageCapture capture;
  ResetErrorMessageSuppression();
  OwnedList src({C(0.5f, 0.5f, 0.5f), C(0.8f, 0.5f, 0.5f)});
  OwnedList dst({C(0.5f, 0.5f, 0.5f), C(0.5f, 0.5f, 0.5f)});
  // Both flags are true here: neutral pairs merge with each other just as coloured ones do, since
  // what counts is that the flags are equal.
  ColorPairsAverageDuplicates(src, dst, TBooleanArray{true, true});
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0],
            "Attempt of removing duplicate target patches, while source patches have serious difference: \n"
            "Patches 0 and 1\n"
            "Src1: R: 0.5000  G: 0.5000  B: 0.5000\n"
            "Src2: R: 0.8000  G: 0.5000  B: 0.5000\n"
            "Dest1: R: 0.5000  G: 0.5000  B: 0.5000\n"
            "Dest2: R: 0.5000  G: 0.5000  B: 0.5000\n"
            "This might be caused by shadows or uneven lighting. Patches will be averaged, but it's recommended "
            "to shoot color charts more accurately.");
  // The warning does not stop the merge: (0.5 + 0.8) / 2 = 0.65.
  EXPECT_FLOAT_EQ(src[0].R, 0.65f);
}

TEST(ColorPairsAverageDuplicates, ShorterListsLimitTheWalk) {
  MessageCapture capture;
  // Three sources, four destinations, two flags: only pairs 0 and 1 are looked at.
  OwnedList src({C(0.3f, 0.3f, 0.3f), C(0.3f, 0.3f, 0.3f), C(0.3f, 0.3f, 0.3f)});
  OwnedList dst({C(0.2f, 0.2f, 0.2f), C(0.2f, 0.2f, 0.2f), C(0.2f, 0.2f, 0.2f), C(0.2f, 0.2f, 0.2f)});
  // The walk ends at the shortest of the three lengths, min(3, 4, 2) = 2. Pair 2 would otherwise
  // merge too, as its colours equal those of pair 0.
  ColorPairsAverageDuplicates(src, dst, TBooleanArray{false, false});
  EXPECT_EQ(src[1].A, 0);
  EXPECT_EQ(src[2].A, 1);
  EXPECT_EQ(dst[3].A, 1);
}

// Both limits must be exceeded, the relative one (0.15) and the absolute one (0.07). The third
// case passes the absolute limit with 0.1, but 0.1 / 0.9 = 0.11 stays under the relative one, so
// the colours count as alike.
TEST(SourceColorsDiffer, RelativeAndAbsoluteLimits) {
  EXPECT_FALSE(SourceColorsDiffer(C(0.5f, 0.5f, 0.5f), C(0.6f, 0.5f, 0.5f), 0.15f, 0.07f));  // d 0.033
  EXPECT_TRUE(SourceColorsDiffer(C(0.5f, 0.5f, 0.5f), C(0.8f, 0.5f, 0.5f), 0.15f, 0.07f));   // d 0.1, 0.1/0.59
  EXPECT_FALSE(SourceColorsDiffer(C(0.9f, 0.9f, 0.9f), C(0.9f, 0.9f, 0.6f), 0.15f, 0.07f));  // d 0.1, 0.1/0.9
  // Near black the brightness is taken as 0.01.
  EXPECT_TRUE(SourceColorsDiffer(C(0, 0, 0), C(0.3f, 0, 0), 0.15f, 0.07f));
}

struct SortCase {
  const char* name;
  // A plain function pointer, so sorts that take an extra weight need the small wrappers below to
  // fit this signature. The flag list is optional; the refusal check passes null.
  bool (*sort)(TImage128&, TImage128&, TBooleanArray*);
  std::vector<TBGRAPixel128> destinations;
  std::vector<float> wantRedsOfSources;  // sources carry their index in R
  const char* message;
};

// With weight 0 the saturation term vanishes and the key is the plain maximum. With 0.3 a
// saturated colour moves behind a grey of equal maximum.
bool ByMax0(TImage128& s, TImage128& d, TBooleanArray* f) { return SortImage128PairsByMaximum(s, d, 0, f); }
bool ByMax03(TImage128& s, TImage128& d, TBooleanArray* f) { return SortImage128PairsByMaximum(s, d, 0.3f, f); }
bool ByLS1(TImage128& s, TImage128& d, TBooleanArray* f) {
  return SortImage128PairsByLuminanceAndSaturation(s, d, 1, f);
}

TEST(PairSorts, StableAscendingByDestinationKey) {
  // Used for the red of the last pair in the minimum case. That pair must stay last although its
  // other channels, 0.1, are the smallest there. Pairs 1 and 2 tie at 0.3 and keep their order.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<SortCase> cases = {
      // saturation: 0.5/0.85=0.588, 0, 0.2/0.75=0.267, 0 (equal keys keep order: 1 before 3)
      {"saturation", SortImage128PairsBySaturation,
       {C(0.5f, 0, 0), C(0.2f, 0.2f, 0.2f), C(0.4f, 0.2f, 0.3f), C(0.9f, 0.9f, 0.9f)}, {1, 3, 2, 0},
       "SortImage128PairsBySaturation error: Src.Size<>Dest.Size"},
      // brightness: 0.3, 0.5, 0.2, 0.5
      {"luminance", SortImage128PairsByLuminance, {C(1, 0, 0), C(0, 1, 0), C(0, 0, 1), C(0, 1, 0)}, {2, 0, 1, 3},
       "SortImage128PairsByLuminance error: Src.Size<>Dest.Size"},
      {"minimum", SortImage128PairsByMinimum,
       {C(0.5f, 0.4f, 0.6f), C(0.3f, 0.9f, 0.9f), C(0.35f, 0.3f, 0.9f), C(nan, 0.1f, 0.1f)}, {1, 2, 0, 3},
       "SortImage128PairsByMinimum error: Src.Size<>Dest.Size"},
      {"maximum", ByMax0, {C(0.5f, 0.4f, 0.6f), C(0.3f, 0.9f, 0.9f), C(0.35f, 0.3f, 0.4f), C(0.6f, 0.6f, 0.6f)},
       {2, 0, 3, 1}, "SortImage128PairsByMaximum error: Src.Size<>Dest.Size"},
      // 0.3 sat + max: 0.6 + 0.3*(0.6/0.95)=0.789, 0.6
      {"maximum 0.3", ByMax03, {C(0.6f, 0, 0), C(0.6f, 0.6f, 0.6f)}, {1, 0},
       "SortImage128PairsByMaximum error: Src.Size<>Dest.Size"},
      // sat + brightness: red 0.3 + 1/1.35=1.04; grey 0.6: 0.6
      {"luminance and saturation", ByLS1, {C(1, 0, 0), C(0.6f, 0.6f, 0.6f)}, {1, 0},
       "SortImage128PairsByLuminance error: Src.Size<>Dest.Size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TBGRAPixel128> sources;
    // Source i carries red i and weight i + 1, so a sort that moved the channels separately would
    // break the link checked below: red 3 must still come with weight 4.
    for (size_t i = 0; i < c.destinations.size(); ++i) sources.push_back(C(float(i), 0, 0, float(i) + 1));
    OwnedList src(sources), dst(c.destinations);
    TBooleanArray flags(sources.size());
    // Odd indices are flagged, so the expected flag can be worked out from the source's red after
    // sorting.
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = i % 2 == 1;
    ASSERT_TRUE(c.sort(src, dst, &flags));
    EXPECT_EQ(Reds(src), c.wantRedsOfSources);
    for (size_t i = 0; i < c.wantRedsOfSources.size(); ++i) {
      EXPECT_EQ(src[int(i)].A, c.wantRedsOfSources[i] + 1);  // whole colours move
      EXPECT_EQ(flags[i], int(c.wantRedsOfSources[i]) % 2 == 1);  // and their flags with them
      // The source's red is the pair's old index, which finds the destination that must have
      // travelled with it.
      const auto& want = c.destinations[size_t(c.wantRedsOfSources[i])];
      // NaN never equals itself, so EXPECT_EQ would fail even on a correctly placed pair.
      if (!std::isnan(want.R)) {
        EXPECT_EQ(dst[int(i)].R, want.R);
      }
    }
    // Created anew in each pass and after the successful sort, so the texts compared below come
    // from this case's refusal alone.
    MessageCapture capture;
    OwnedList shorter(std::vector<TBGRAPixel128>(c.destinations.begin(), c.destinations.end() - 1));
    EXPECT_FALSE(c.sort(src, shorter, nullptr));
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.message});
  }
}

TEST(SortForTetrahedralization, WithoutNeutralsKeepsIndexOrderOfHeavyPairs) {
  OwnedList src({C(0.9f, 0.9f, 0.9f), C(0.1f, 0.1f, 0.1f), C(0.5f, 0.5f, 0.5f), C(0.3f, 0.2f, 0.1f)});
  // Pair 1, with destination weight 0.5, is dropped, while weights 1 and 2 stay. The survivors are
  // not ordered by brightness.
  OwnedList dst({C(0.9f, 0.9f, 0.9f), C(0.1f, 0.1f, 0.1f, 0.5f), C(0.5f, 0.5f, 0.5f, 2), C(-0.2f, 0.2f, 0.1f)});
  TBooleanArray flags{false, false, false, false};
  ASSERT_TRUE(SortImage128PairsForTetrahedralization(src, dst, flags));
  EXPECT_EQ(Reds(src), (std::vector<float>{0.9f, 0.5f, 0.3f}));
  EXPECT_EQ(dst[2].R, 0);  // a negative red comes out as 0
  // The flag list shrinks along with the pairs, from four entries to three.
  EXPECT_EQ(flags, (TBooleanArray{false, false, false}));
}

TEST(SortForTetrahedralization, NeutralsByBrightnessEachFollowedByDarkerColours) {
  // Neutrals (sums 1.5, 0.3, 2.4), colours (sums 0.6, 0.2, 2.0, 2.7).
  OwnedList src({C(0.5f, 0.5f, 0.5f), C(0.3f, 0.2f, 0.1f), C(0.1f, 0.1f, 0.1f), C(0.1f, 0.1f, 0),
                 C(0.8f, 0.8f, 0.8f), C(1.0f, 0.5f, 0.5f), C(1, 1, 0.7f)});
  std::vector<TBGRAPixel128> d;
  // Each destination's red is its index divided by 10. Multiplying by 10 and rounding recovers the
  // index despite float error.
  for (int i = 0; i < 7; ++i) d.push_back(C(float(i) / 10, 0, 0));
  OwnedList dst(d);
  TBooleanArray flags{true, false, true, false, true, false, false};
  ASSERT_TRUE(SortImage128PairsForTetrahedralization(src, dst, flags));
  // 2 (0.3) + 3 (0.2); 0 (1.5) + 1 (0.6); 4 (2.4) + 5 (2.0); then none: 6.
  std::vector<float> order;
  for (const auto& p : dst.Colours()) order.push_back(std::round(p.R * 10));
  // A colour goes after the first neutral, in rising brightness, that is brighter than it. Colour
  // 1 (0.6) is too bright for neutral 2 (0.3) and lands behind neutral 0 (1.5); colour 6 (2.7)
  // exceeds every neutral and ends the list.
  EXPECT_EQ(order, (std::vector<float>{2, 3, 0, 1, 4, 5, 6}));
  EXPECT_EQ(flags, (TBooleanArray{true, false, true, false, true, false, false}));
}

TEST(SortForTetrahedralization, UnequalListsAreRefused) {
  MessageCapture capture;
  OwnedList src({C(0.5f, 0.5f, 0.5f), C(0.3f, 0.2f, 0.1f)});
  OwnedList dst({C(0.5f, 0.5f, 0.5f)});
  TBooleanArray flags{true};  // a short flag list is fine; unequal pair lists are not
  EXPECT_FALSE(SortImage128PairsForTetrahedralization(src, dst, flags));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in SortImage128PairsForTetrahedralization"});
  // A refused call leaves the source list at its full length.
  EXPECT_EQ(src.Image.Size, 2);
}

TEST(ColorPairChecks, MonotonyContradictionsAndFlags) {
  MessageCapture capture;
  // Equal neighbours are allowed: red and blue repeat in the first step, green in the second. The
  // other list fails because green falls from 0.1 to 0.05.
  OwnedList up({C(0.1f, 0.1f, 0.1f), C(0.1f, 0.2f, 0.1f), C(0.3f, 0.2f, 0.5f)});
  OwnedList down({C(0.1f, 0.1f, 0.1f), C(0.2f, 0.05f, 0.3f)});
  OwnedList three({C(0, 0, 0), C(0, 0, 0), C(0, 0, 0)});
  EXPECT_TRUE(CheckColorPairsMonotonous(up, three));
  EXPECT_FALSE(CheckColorPairsMonotonous(down, down));
  EXPECT_FALSE(CheckColorPairsMonotonous(up, down));
  // Just one message arrives: falling values return false silently, and only unequal sizes are
  // reported.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"CheckColorPairsMonotonous error: Src.Size<>Dest.Size"});

  // Starting from 5 proves that the search itself writes -1 to both indices when it finds nothing.
  int32_t i = 5, j = 5;
  OwnedList one({C(0.2f, 0.2f, 0.2f)});
  EXPECT_FALSE(FindContradictingColorPairs(one, one, i, j));
  EXPECT_EQ(i, -1);
  EXPECT_EQ(j, -1);
  // Pairs 1 and 3: sources 0.003 apart, destinations 0.03; pair 2 has weight 0.
  OwnedList src({C(0.1f, 0.1f, 0.1f), C(0.5f, 0.5f, 0.5f), C(0.5f, 0.5f, 0.5f), C(0.501f, 0.502f, 0.5f)});
  // Pair 2 has the same source as pair 1 and a destination red 0.4 away, so it would be reported
  // first if its weight of 0 did not exclude it.
  OwnedList dst({C(0.1f, 0.1f, 0.1f), C(0.5f, 0.5f, 0.5f), C(0.9f, 0.5f, 0.5f, 0), C(0.53f, 0.5f, 0.5f)});
  EXPECT_TRUE(FindContradictingColorPairs(src, dst, i, j));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 3);

  TBooleanArray flags(5, false);
  EXPECT_EQ(BooleanArrayCountTrue(flags), 0);
  BooleanArrayFill(flags, true);
  EXPECT_EQ(BooleanArrayCountTrue(flags), 5);
}

}  // namespace
}  // namespace chromlet
