// Chart helpers over the grid model: the luminance reset of the 2D-curve grids.
#include "matching/PatchgridUtils.h"
#include "matching/PatchgridUtils_internal.h"

#include <random>

#include <gtest/gtest.h>

namespace chromlet {
namespace {

// A 3 × 3 grid over 0..200 (lattice 0, 100, 200) with every dot on its lattice place.
T2DEnvelopeDots Grid3() {
  T2DEnvelopeDots g;
  g.SetSize(3, 3);
  g.SetBounds(0, 0, 200, 200);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      g.Dots[size_t(i)][size_t(j)].X = i * 100;
      g.Dots[size_t(i)][size_t(j)].Y = j * 100;
    }
  return g;
}

void Put(T2DEnvelopeDots& g, int i, int j, int x, int y) {
  g.Dots[size_t(i)][size_t(j)].X = x;
  g.Dots[size_t(i)][size_t(j)].Y = y;
}

std::pair<int, int> At(const T2DEnvelopeDots& g, int i, int j) {
  const int x = g.Dots[size_t(i)][size_t(j)].X, y = g.Dots[size_t(i)][size_t(j)].Y;
  return {x, y};
}

TEST(ResetGridLuminance, KeepsTheRatioAndMovesTheSum) {
  const struct {
    const char* name;
    int i, j, x, y;
    float amount;
    int wantX, wantY;
  } cases[] = {
      {"x = 2y, full", 1, 1, 40, 20, 1.0f, 133, 67},          // on x = 2y at x + y = 200
      {"origin, half", 2, 1, 0, 0, 0.5f, 100, 50},            // toward (200, 100)
      {"origin, full", 1, 2, 0, 0, 1.0f, 100, 200},
      {"amount 0", 1, 1, 40, 20, 0.0f, 40, 20},
      {"halves to even", 1, 0, 1, 7, 1.0f, 12, 88},          // 12.5 and 87.5
      {"clamped into the bounds", 2, 2, 300, 100, 1.0f, 200, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    T2DEnvelopeDots g = Grid3();
    Put(g, c.i, c.j, c.x, c.y);
    ResetGridLuminance(g, c.amount);
    EXPECT_EQ(At(g, c.i, c.j), std::make_pair(c.wantX, c.wantY));
    EXPECT_EQ(At(g, 0, 0), std::make_pair(0, 0));  // a dot already in place stays
  }
}

TEST(ResetGridLuminance, GridsSmallerThanTwoByTwoStay) {
  for (const auto& size : {std::pair{1, 3}, std::pair{3, 1}, std::pair{0, 0}}) {
    T2DEnvelopeDots g;
    g.SetSize(size.first, size.second);
    g.SetBounds(0, 0, 200, 200);
    if (size.first > 0 && size.second > 0) Put(g, 0, 0, 30, 10);
    ResetGridLuminance(g, 1.0f);
    if (size.first > 0 && size.second > 0) {
      EXPECT_EQ(At(g, 0, 0), std::make_pair(30, 10));
    }
  }
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// The row sweep against the plain search: dots inside and outside the row, on shared places
// and at equal distances, so ties must go to the later dot.
TEST(NearestDotsInRow, SweepGivesThePlainSearchAnswer) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(-20, 120), count(1, 30);
  std::vector<int32_t> fast, plain;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<int64_t> xs, ys;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
      xs.push_back(trial % 3 == 0 ? coord(rng) / 10 * 10 : coord(rng));  // many ties on a coarse lattice
      ys.push_back(trial % 3 == 0 ? coord(rng) / 10 * 10 : coord(rng));
    }
    for (int y : {-5, 0, 37, 99, 130}) {
      internal::NearestDotsInRow(y, 100, xs, ys, fast);
      internal::NearestDotsInRowReference(y, 100, xs, ys, plain);
      ASSERT_EQ(fast, plain) << "trial " << trial << " row " << y;
    }
  }
  internal::NearestDotsInRow(0, 10, {}, {}, fast);
  EXPECT_EQ(fast, std::vector<int32_t>(10, -1));
}

}  // namespace
}  // namespace chromlet
