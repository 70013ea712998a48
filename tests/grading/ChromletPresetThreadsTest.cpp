// The calculator's node loops split over the loop threads: a bake on 8 threads must give the
// bytes of the bake on one, in both engines, for the heavy preset, each slider's re-bake and the
// tool pages' views.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ParallelLoops.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/HeavyPreset.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

using testing::BakePreset;
using testing::EngineSwitch;

// 17 levels: 4,913 nodes, enough for the loops to go to the workers.
constexpr int32_t kSize = 17;

struct ThreadsGuard {
  int32_t saved = ParallelLoopThreads();
  ~ThreadsGuard() { SetParallelLoopThreads(saved); }
};

bool SameBytes(const T3DLut& a, const T3DLut& b) {
  if (a.NumPoints != b.NumPoints || a.PlaneR == nullptr || b.PlaneR == nullptr) return false;
  const size_t bytes = size_t(a.NumPoints) * sizeof(float);
  return std::memcmp(a.PlaneR, b.PlaneR, bytes) == 0 && std::memcmp(a.PlaneG, b.PlaneG, bytes) == 0 &&
         std::memcmp(a.PlaneB, b.PlaneB, bytes) == 0;
}

// The heavy preset baked whole, then each slider moved in turn and the result re-baked from
// the slider's stage: one result per bake.
std::vector<std::unique_ptr<T3DLut>> BakeInTurn(bool chain, int32_t threads) {
  SetParallelLoopThreads(threads);
  EngineSwitch engine(chain);
  testing::THeavyBake heavy;
  TChromletPreset& preset = heavy.preset;
  TChromletPresetCalculator& calc = heavy.calc;
  std::vector<std::unique_ptr<T3DLut>> results;
  results.push_back(std::make_unique<T3DLut>());
  BakePreset(calc, *results.back(), kSize);
  for (const testing::THeavySlider& slider : testing::kHeavySliders) {
    slider.Move(preset, true);
    testing::InvalidateForSlider(calc, slider);
    results.push_back(std::make_unique<T3DLut>());
    BakePreset(calc, *results.back(), kSize);
  }
  return results;
}

TEST(PresetCalculatorThreads, HeavyBakesAndRebakesGiveTheOneThreadBytes) {
  ThreadsGuard guard;
  testing::MessageCapture capture;
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "effect chain" : "fixed order");
    const auto one = BakeInTurn(chain, 1), eight = BakeInTurn(chain, 8);
    ASSERT_EQ(one.size(), eight.size());
    for (size_t k = 0; k < one.size(); ++k) {
      const char* what = k == 0 ? "full bake" : testing::kHeavySliders[k - 1].Name;
      EXPECT_TRUE(SameBytes(*one[k], *eight[k])) << what;
      // Each slider moved the result: its re-bake recomputed from that stage.
      if (k > 0) {
        EXPECT_FALSE(SameBytes(*one[k], *one[k - 1])) << what;
      }
    }
  }
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{});
}

// The weight views read the grid the editor holds, its selection and its current dot.
TEST(PresetCalculatorThreads, ToolPageViewsGiveTheOneThreadBytes) {
  ThreadsGuard guard;
  struct View {
    uint8_t mode;
    T2DEnvelopeDots* (*grid)(TChromletPreset&);
  };
  const View views[] = {
      {1, nullptr},
      {2, [](TChromletPreset& p) { return p.ABGrid->Highlights->Grid.get(); }},
      {5, [](TChromletPreset& p) { return p.ABGrid->Highlights->Grid.get(); }},
      {14, nullptr},
      {3, [](TChromletPreset& p) { return p.CLGrid->AL->Grid.get(); }},
      {7, [](TChromletPreset& p) { return p.CLGrid->BL->Grid.get(); }},
      {8, [](TChromletPreset& p) { return p.Curves2D->RB->Grid.get(); }},
      {9, [](TChromletPreset& p) { return p.Curves2D->RB->Grid.get(); }},
      {15, nullptr},
  };
  auto bakeViews = [&](bool chain, int32_t threads) {
    SetParallelLoopThreads(threads);
    EngineSwitch engine(chain);
    testing::THeavyBake heavy;
    TChromletPreset& preset = heavy.preset;
    TChromletPresetCalculator& calc = heavy.calc;
    std::vector<std::unique_ptr<T3DLut>> results;
    for (const View& view : views) {
      TGridBoxState box;
      if (view.grid != nullptr) {
        T2DEnvelopeDots& grid = *view.grid(preset);
        for (int32_t k = 0; k < grid.DotCount(); k += 3) grid.DotAt(k).Selected = 1;
        grid.CurrentCol = grid.Cols / 2;
        grid.CurrentRow = grid.Rows / 2;
        box.Grid = &grid;
        box.DotInHand = true;
      }
      results.push_back(std::make_unique<T3DLut>());
      BakePreset(calc, *results.back(), kSize, view.mode, false, view.grid != nullptr ? &box : nullptr);
    }
    return results;
  };
  for (const bool chain : {false, true}) {
    const auto one = bakeViews(chain, 1), eight = bakeViews(chain, 8);
    for (size_t k = 0; k < std::size(views); ++k)
      EXPECT_TRUE(SameBytes(*one[k], *eight[k]))
          << (chain ? "effect chain" : "fixed order") << ", view " << int(views[k].mode);
  }
}

}  // namespace
}  // namespace chromlet
