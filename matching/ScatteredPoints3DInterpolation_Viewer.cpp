// What the mesh viewer computes without a toolkit: the projection, the filter rule, the
// intersection check and the viewer's own copy of the mesh.
#include "matching/ScatteredPoints3DInterpolation.h"

#include <cmath>
#include <string>

namespace chromlet {

// The weights of cr and of cb each add up to zero, so greys fall on the vertical centre line at
// any rotation. Tilt turns about lightness 0.5, which keeps mid grey near the middle of the
// picture.
TViewerPoint ViewerProject(float r, float g, float b, int width, int height, double rotation, double tilt) {
  const double cr = 0.439 * r - 0.368 * g - 0.071 * b;
  const double cb = -0.148 * r - 0.291 * g + 0.439 * b;
  const double l = 0.333 * (double(r) + g + b);
  const double x = width / 2 + std::nearbyint(width * (cr * std::sin(rotation) + cb * std::cos(rotation)));
  const double y = std::nearbyint(height - height * (std::cos(tilt) * (l - 0.5) + 0.5 +
                                                     (std::cos(rotation) * cr - std::sin(rotation) * cb) * 1.2 *
                                                         std::sin(tilt)));
  // Converting a NaN or an out-of-range double to int is undefined, so NaN becomes 0 and the rest
  // is limited to a million either way.
  auto clampInt = [](double v) { return int(std::fmax(-1e6, std::fmin(1e6, std::isnan(v) ? 0 : v))); };
  return {clampInt(x), clampInt(y)};
}

bool ViewerTetraPassesFilter(const std::string& filter, int32_t index, const TTetrahedron& t) {
  if (filter.empty()) return true;
  // The spaces keep 1 from matching inside 12; a filter of "12" without them matches nothing.
  if (filter.find(" " + std::to_string(index) + " ") != std::string::npos) return true;
  for (int32_t v : t.V)
    if (filter.find("?" + std::to_string(v) + " ") != std::string::npos) return true;
  return false;
}

std::vector<std::pair<int32_t, int32_t>> FindIntersectingTetrahedra(const TTetrahedralization& mesh) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  const int32_t n = mesh.Sources.Size;
  auto valid = [n](const TTetrahedron& t) {
    for (int32_t v : t.V)
      if (v < 0 || v >= n) return false;
    return true;
  };
  // Tests every pair, so the cost grows with the square of the slots: 1000 valid ones need 499,500
  // tests. Free slots fail valid through their -1.
  for (int32_t i = 0; i < mesh.TetraCount; ++i) {
    if (!valid(mesh.Tetrahedra[size_t(i)])) continue;
    for (int32_t j = i + 1; j < mesh.TetraCount; ++j)
      if (valid(mesh.Tetrahedra[size_t(j)]) &&
          TetrahedronsIntersect(mesh, mesh.Tetrahedra[size_t(i)], mesh.Tetrahedra[size_t(j)]))
        pairs.emplace_back(i, j);
  }
  return pairs;
}

// Changes its argument in place and ignores the three return values, so a failed step does not
// stop the next.
void PrepareViewerMesh(TTetrahedralization& copy) {
  copy.CalcExternalFaces();
  copy.CalcBodyCenter();
  copy.CalcNormals();
}

}  // namespace chromlet
