// The "DGRD" grid block, then what a step does with a loaded grid: recomputation and lookups.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/models/DisplacementGridDots.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  chromlet::T2DEnvelopeDots grid;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  if (!grid.LoadFromStream(in, true)) return 0;
  // Loaded grids are small; a huge lattice only costs time here, not a fault.
  if (int64_t(grid.Cols) * grid.Rows > 400) return 0;
  grid.InterpolateUntouchedDots();
  float weight = 0;
  for (float p : {-1e9f, -1000.0f, 0.0f, 333.0f, 1e9f}) {
    float x = p, y = -p;
    grid.Interpolation(x, y);
    x = p, y = p;
    grid.InterpolationSelection(x, y, weight);
    int32_t c = 0, r = 0;
    grid.PositionToCell(p, p, c, r);
    grid.PositionToCellFloor(p, -p, c, r);
  }
  grid.Circular = !grid.Circular;
  float x = 10, y = 20;
  grid.Interpolation(x, y);
  grid.PatternMode = true;
  grid.InterpolateUntouchedDots();
  return 0;
}
