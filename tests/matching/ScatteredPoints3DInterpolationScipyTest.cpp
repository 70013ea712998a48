// The mesh and its lookup against SciPy's Qhull binding (ConvexHull, Delaunay,
// LinearNDInterpolator): hull volume and faces, inside/outside, and affine interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matching/ScatteredPoints3DInterpolation.h"
#include "tests/matching/PairListsSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

namespace fs = std::filesystem;
using testing::C;
using testing::MessageCapture;
using testing::OwnedList;

// Builds a tetrahedral mesh from random source colours and compares it with the answers of a
// Python script run as a separate process. Sources, destinations and queries go out through a
// temporary text file, and the script's printed results are parsed back into a Reference. The test
// then checks the mesh as a whole by its volume and hull faces, and after that the lookup and
// interpolation query by query. Destinations are an affine map of the sources, so the colours can
// be compared even where the two meshes are cut differently.
const std::string kScript = (fs::path(CHROMLET_TEST_DATA).parent_path() / "matching" / "mesh_scipy.py").string();

// Linear interpolation inside a tetrahedron reproduces an affine map up to rounding, whichever
// tetrahedron holds the point. For example, (0.5, 0.5, 0.5) maps to (0.495, 0.495, 0.45).
TBGRAPixel128 Affine(const TBGRAPixel128& s) {
  return C(0.8f * s.R + 0.1f * s.G - 0.05f * s.B + 0.07f, -0.1f * s.R + 0.9f * s.G + 0.15f * s.B + 0.02f,
           0.05f * s.R - 0.2f * s.G + 0.85f * s.B + 0.1f);
}

// A negative depth means a source under the hull. A query with a negative simplex lies outside,
// and its colour is not compared.
struct Reference {
  double volume = 0;
  std::vector<std::array<int, 3>> faces;
  std::vector<double> depth;  // per source: plane distance, 0 on the hull
  struct Query {
    int simplex;
    double plane;
    double r, g, b;
  };
  std::vector<Query> queries;
};

Reference AskScipy(const std::vector<TBGRAPixel128>& src, const std::vector<TBGRAPixel128>& dst,
                   const std::vector<TBGRAPixel128>& query) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const fs::path in = fs::temp_directory_path() / ("chromlet_mesh_" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream f(in);
    // Nine significant digits bring a float back unchanged, so both sides work on the same points.
    f.precision(9);
    f << src.size() << " " << query.size() << "\n";
    for (const auto* list : {&src, &dst, &query})
      for (const auto& p : *list) f << p.R << " " << p.G << " " << p.B << "\n";
  }
  Reference ref;
  FILE* pipe = popen(("/usr/bin/python3 '" + kScript + "' '" + in.string() + "'").c_str(), "r");
  // The empty result has no queries, so the size check in the test fails instead of comparing
  // against nothing.
  if (!pipe) return ref;
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, got);
  pclose(pipe);
  fs::remove(in);
  std::istringstream lines(text);
  std::string word;
  size_t faces = 0;
  // The numbers are read in the order the script prints them, with a label before the volume and
  // before the face count. If it prints nothing, the volume stays 0 and the test stops at its
  // check for a positive volume, since queries is resized regardless.
  lines >> word >> ref.volume >> word >> faces;
  ref.faces.resize(faces);
  for (auto& face : ref.faces) lines >> face[0] >> face[1] >> face[2];
  ref.depth.resize(src.size());
  for (auto& d : ref.depth) lines >> d;
  ref.queries.resize(query.size());
  for (auto& q : ref.queries) lines >> q.simplex >> q.plane >> q.r >> q.g >> q.b;
  return ref;
}

class MeshAgainstScipy : public ::testing::TestWithParam<int> {};

TEST_P(MeshAgainstScipy, VolumeFacesInsideAndInterpolation) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 missing";
  const int n = GetParam();
  std::mt19937 rng(1234 + n);
  // Queries reach past the range of the sources on every side, so they fall both inside and
  // outside the hull.
  std::uniform_real_distribution<float> unit(0.05f, 0.95f), wide(-0.15f, 1.15f);
  std::vector<TBGRAPixel128> src, dst, query;
  for (int i = 0; i < n; ++i) {
    src.push_back(C(unit(rng), unit(rng), unit(rng)));
    dst.push_back(Affine(src.back()));
  }
  for (int i = 0; i < 400; ++i) query.push_back(C(wide(rng), wide(rng), wide(rng), 0));
  const Reference ref = AskScipy(src, dst, query);
  ASSERT_EQ(ref.queries.size(), query.size());
  ASSERT_GT(ref.volume, 0);

  MessageCapture capture;
  OwnedList s(src), d(dst);
  TTetrahedralization mesh;
  ASSERT_TRUE(mesh.SetData(s, d, TBooleanArray(size_t(n), false)));
  ASSERT_TRUE(mesh.CalcTetrahedralization(true, false, false, 0, nullptr));
  // The streamed text is evaluated only when the check fails, so the first message is not read
  // from an empty list.
  EXPECT_TRUE(capture.Texts().empty()) << capture.Texts()[0];

  for (int i = 0; i < n; ++i) EXPECT_TRUE(mesh.Used[size_t(i)]) << i;
  // The tetrahedra together have to fill the hull: a gap between them makes the sum too small.
  double volume = 0;
  std::vector<std::array<int, 3>> faces;
  for (int i = 0; i < mesh.TetraCount; ++i) {
    const TTetrahedron& t = mesh.Tetrahedra[size_t(i)];
    const auto c = mesh.TetraColors(t);
    volume += TetrahedronVolume(c[0], c[1], c[2], c[3]);
    for (int f = 0; f < 4; ++f)
      if (t.HullFace[size_t(f)]) {
        const auto face = GetTetrahedronFace(t, f);
        faces.push_back({face[0], face[1], face[2]});
      }
  }
  // set_difference needs both lists in the same order. Only ours is sorted here, so the script has
  // to print its faces sorted, with the corners of each in the order GetTetrahedronFace gives.
  std::sort(faces.begin(), faces.end());
  EXPECT_NEAR(volume, ref.volume, 1e-6);
  // Every hull face is found. A face counts as a hull face when no source lies more than 0.001
  // on its far side, so where the hull is that flat (a source within 0.001 under it, or a hull
  // vertex within 0.001 of an inner face's plane) inner faces are flagged as well: every extra
  // face has such a source as a corner or within 0.001 of its plane.
  std::vector<std::array<int, 3>> extra;
  std::set_difference(faces.begin(), faces.end(), ref.faces.begin(), ref.faces.end(), std::back_inserter(extra));
  std::vector<std::array<int, 3>> missing;
  std::set_difference(ref.faces.begin(), ref.faces.end(), faces.begin(), faces.end(), std::back_inserter(missing));
  EXPECT_TRUE(missing.empty());
  for (const auto& face : extra) {
    bool nearHull = false;
    for (int j = 0; j < n; ++j)
      nearHull |= ref.depth[size_t(j)] > -1e-3 &&
                  ((ref.depth[size_t(j)] < 0 && (j == face[0] || j == face[1] || j == face[2])) ||
                   PointSideOfPlane(src[size_t(face[0])], src[size_t(face[1])], src[size_t(face[2])],
                                    src[size_t(j)]) == 0);
    EXPECT_TRUE(nearHull) << face[0] << " " << face[1] << " " << face[2];
  }
  // The small set gets no allowance for flat spots: its hull faces must match exactly.
  if (n == 30) {
    EXPECT_TRUE(extra.empty());
  }

  int inside = 0, compared = 0;
  for (size_t q = 0; q < query.size(); ++q) {
    const auto& r = ref.queries[q];
    // This close to a hull plane, rounding or a tolerance can decide between inside and outside,
    // so the two sides may rightly differ.
    if (std::fabs(r.plane) <= 1e-3) continue;
    ++compared;
    const bool scipyInside = r.simplex >= 0;
    const int32_t slot = FindTetrahedronInTetrahedralization(query[q], mesh.Sources, mesh);
    EXPECT_EQ(slot >= 0, scipyInside) << "query " << q;
    if (!scipyInside) continue;
    ++inside;
    TBGRAPixel128 mapped;
    TetrahedralizationCalcColor(mesh, query[q], false, false, false, mapped);
    EXPECT_NEAR(mapped.R, r.r, 1e-5);
    EXPECT_NEAR(mapped.G, r.g, 1e-5);
    EXPECT_NEAR(mapped.B, r.b, 1e-5);
    // Sources and destinations have weight 1 and the query has 0, so the result must not take its
    // weight from the mesh corners.
    EXPECT_EQ(mapped.A, 0);
  }
  // These floors keep the loop from passing with hardly anything compared: at least 21 queries
  // inside and 351 of the 400 away from the hull planes.
  EXPECT_GT(inside, 20);
  EXPECT_GT(compared, 350);
}

// The value is the number of sources and also shifts the seed, to 1264 and 1374, so each size has
// its own repeatable points.
INSTANTIATE_TEST_SUITE_P(Sizes, MeshAgainstScipy, ::testing::Values(30, 140));

}  // namespace
}  // namespace chromlet
