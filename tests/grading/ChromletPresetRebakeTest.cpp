// What a slider's re-bake keeps from the bake before it (the calculator's valid stages, the
// master's dry-side values) must leave the bytes of a fresh bake: each re-bake of the heavy
// preset against a new calculator's bake of the same preset, and the bytes of every bake against
// a hash taken before the quick paths went in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/ParallelLoops.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/HeavyPreset.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

using testing::BakePreset;
using testing::EngineSwitch;

constexpr int32_t kSize = 17;

uint64_t HashOf(const T3DLut& lut, uint64_t h = 14695981039346656037ull) {
  for (const float* plane : {lut.PlaneR, lut.PlaneG, lut.PlaneB}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(plane);
    for (size_t i = 0; i < size_t(lut.NumPoints) * sizeof(float); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  }
  return h;
}

bool SameBytes(const T3DLut& a, const T3DLut& b) {
  if (a.NumPoints != b.NumPoints || a.PlaneR == nullptr || b.PlaneR == nullptr) return false;
  const size_t bytes = size_t(a.NumPoints) * sizeof(float);
  return std::memcmp(a.PlaneR, b.PlaneR, bytes) == 0 && std::memcmp(a.PlaneG, b.PlaneG, bytes) == 0 &&
         std::memcmp(a.PlaneB, b.PlaneB, bytes) == 0;
}

// The preset with the first `moved` sliders moved, baked by a calculator that has baked nothing.
void FreshBake(size_t moved, T3DLut& result) {
  testing::THeavyBake heavy;
  TChromletPreset& preset = heavy.preset;
  for (size_t k = 0; k < moved; ++k) testing::kHeavySliders[k].Move(preset, true);
  TChromletPresetCalculator& calc = heavy.calc;
  BakePreset(calc, result, kSize);
}

TEST(PresetRebake, EverySlidersRebakeGivesTheFreshBakesBytes) {
  testing::MessageCapture capture;
  // Hashes of the bakes (full, then each slider in turn) from the code before the quick powers
  // and the master's kept dry-side values.
  const uint64_t expected = 13490346082034903174ull;  // the engines bake alike
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "effect chain" : "fixed order");
    EngineSwitch engine(chain);
    testing::THeavyBake heavy;
    TChromletPreset& preset = heavy.preset;
    TChromletPresetCalculator& calc = heavy.calc;
    T3DLut result;
    BakePreset(calc, result, kSize);
    uint64_t hash = HashOf(result);
    for (size_t k = 0; k < std::size(testing::kHeavySliders); ++k) {
      const testing::THeavySlider& slider = testing::kHeavySliders[k];
      SCOPED_TRACE(slider.Name);
      slider.Move(preset, true);
      testing::InvalidateForSlider(calc, slider);
      BakePreset(calc, result, kSize);
      hash = HashOf(result, hash);
      T3DLut fresh;
      FreshBake(k + 1, fresh);
      EXPECT_TRUE(SameBytes(result, fresh));
    }
    EXPECT_EQ(hash, expected);
  }
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{});
}

TEST(PresetRebake, HeavyRebakesAtTheWindowsSizeKeepTheirBytes) {
  // The window's 33 levels on one and eight loop threads, in both engines: the heaviest
  // re-bakes against hashes of the bakes before the grid recomputation's work array, the
  // threaded copies and identities and the circular lookups' kept constants.
  struct TCase {
    size_t slider;
    uint64_t hash;
  };
  const TCase cases[] = {{0, 8463148366654638917ull}, {1, 16830323204389412565ull}, {4, 13175477986815200627ull}};
  testing::MessageCapture capture;
  const int32_t savedThreads = ParallelLoopThreads();
  for (const int32_t threads : {1, 8})
    for (const bool chain : {false, true})
      for (const TCase& c : cases) {
        const testing::THeavySlider& slider = testing::kHeavySliders[c.slider];
        SCOPED_TRACE(std::string(chain ? "effect chain, " : "fixed order, ") + std::to_string(threads) +
                     " threads, " + slider.Name);
        SetParallelLoopThreads(threads);
        EngineSwitch engine(chain);
        testing::THeavyBake heavy;
        TChromletPreset& preset = heavy.preset;
        TChromletPresetCalculator& calc = heavy.calc;
        T3DLut result;
        BakePreset(calc, result, 33);
        slider.Move(preset, true);
        testing::InvalidateForSlider(calc, slider);
        BakePreset(calc, result, 33);
        EXPECT_EQ(HashOf(result), c.hash);
      }
  SetParallelLoopThreads(savedThreads);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace chromlet
