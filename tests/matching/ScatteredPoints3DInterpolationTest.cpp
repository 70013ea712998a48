// The mesh build and the lookup: geometry tests, the build's refusals and limits, and the
// lookup's edge cases.
#include "matching/ScatteredPoints3DInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/matching/PairListsSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::C;
using testing::MessageCapture;
using testing::OwnedList;

// A corner tetrahedron scaled into the unit cube, destinations an affine map of the sources.
std::vector<TBGRAPixel128> Corner() {
  return {C(0.1f, 0.1f, 0.1f), C(0.9f, 0.1f, 0.1f), C(0.1f, 0.9f, 0.1f), C(0.1f, 0.1f, 0.9f)};
}
TBGRAPixel128 Map(const TBGRAPixel128& s) { return C(0.5f * s.R + 0.2f, 0.9f * s.G, 0.3f + 0.6f * s.B, s.A); }

struct Mesh {
  OwnedList src, dst;
  TTetrahedralization mesh;
  explicit Mesh(const std::vector<TBGRAPixel128>& sources, TBooleanArray flags = {}) {
    std::vector<TBGRAPixel128> d;
    for (const auto& s : sources) d.push_back(Map(s));
    src.Assign(sources);
    dst.Assign(d);
    if (flags.empty()) flags.assign(sources.size(), false);
    mesh.SetData(src, dst, flags);
  }
  bool Build(bool reportErrors = true) { return mesh.CalcTetrahedralization(reportErrors, false, false, 0, nullptr); }
};

TEST(MeshGeometry, VolumeSidesAndSegments) {
  const auto c = Corner();
  EXPECT_NEAR(TetrahedronVolume(c[0], c[1], c[2], c[3]), 0.8 * 0.8 * 0.8 / 6, 1e-7);
  // Plane z = 0.1 through c0, c1, c2; normal (c1-c0) x (c2-c0) points to +B.
  EXPECT_EQ(PointSideOfPlane(c[0], c[1], c[2], C(0.3f, 0.3f, 0.5f)), 1);
  EXPECT_EQ(PointSideOfPlane(c[0], c[1], c[2], C(0.3f, 0.3f, 0.05f)), -1);
  EXPECT_EQ(PointSideOfPlane(c[0], c[1], c[2], C(0.3f, 0.3f, 0.1009f)), 0);
  struct SegCase {
    TBGRAPixel128 p, q;
    bool crosses;
  };
  const SegCase segs[] = {
      {C(0.3f, 0.3f, 0.0f), C(0.3f, 0.3f, 0.5f), true},    // through the middle
      {C(0.3f, 0.3f, 0.2f), C(0.3f, 0.3f, 0.5f), false},   // both ends above
      {C(0.8f, 0.8f, 0.0f), C(0.8f, 0.8f, 0.5f), false},   // beyond the hypotenuse
      {C(0.3f, 0.3f, 0.0f), C(0.3f, 0.3f, 0.1f), false},   // ends on the plane
      {C(0.1f, 0.5f, -0.1f), C(0.1f, 0.5f, 0.3f), true},   // on an edge: inclusive
  };
  for (const auto& s : segs) EXPECT_EQ(SegmentCrossesTriangle(c[0], c[1], c[2], s.p, s.q), s.crosses);
}

TEST(MeshGeometry, InsideTestsAndWeights) {
  const auto c = Corner();
  float w = 7;
  EXPECT_TRUE(ColorInsideTetrahedron(C(0.2f, 0.2f, 0.2f), c[0], c[1], c[2], c[3], w));
  EXPECT_NEAR(w, 0.125, 1e-6);  // the smallest barycentric weight: (0.2 - 0.1) / 0.8
  EXPECT_TRUE(ColorInsideTetrahedron(C(0.3f, 0.3f, 0.1f), c[0], c[1], c[2], c[3], w));
  EXPECT_EQ(w, 0);  // on a face
  EXPECT_TRUE(ColorInsideTetrahedron(C(0.5f, 0.5f, 0.3f), c[0], c[1], c[2], c[3], w));
  EXPECT_LT(w, 0);  // beyond the slanted face, inside the box: how far, as a weight
  w = 7;
  EXPECT_FALSE(ColorInsideTetrahedron(C(0.95f, 0.2f, 0.2f), c[0], c[1], c[2], c[3], w));
  EXPECT_EQ(w, 7);  // outside the box: unchanged
  EXPECT_FALSE(ColorInsideTetrahedron(C(0.2f, 0.2f, 0.1f), c[0], c[1], c[2], C(0.5f, 0.5f, 0.1f), w));
  EXPECT_EQ(w, 0);  // flat
  EXPECT_TRUE(ColorInsideTetrahedronFast(c[2], c[0], c[1], c[2], c[3]));
  EXPECT_TRUE(ColorInsideTetrahedronFast(C(0.3f, 0.3f, 0.1f), c[3], c[1], c[2], c[0]));  // either orientation
  EXPECT_FALSE(ColorInsideTetrahedronFast(C(0.5f, 0.5f, 0.3f), c[0], c[1], c[2], c[3]));
}

TEST(MeshBuild, RefusesTooFewAndFlatSources) {
  MessageCapture capture;
  Mesh three({C(0.1f, 0.1f, 0.1f), C(0.9f, 0.1f, 0.1f), C(0.1f, 0.9f, 0.1f)});
  EXPECT_FALSE(three.Build());
  Mesh flat({C(0.1f, 0.1f, 0.1f), C(0.9f, 0.1f, 0.1f), C(0.1f, 0.9f, 0.1f), C(0.5f, 0.5f, 0.1f)});
  EXPECT_FALSE(flat.Build());
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{"Not enough data for tetrahedralization!", "Error: point data is singular."}));
  EXPECT_EQ(flat.mesh.TetraCount, 0);
}

TEST(MeshBuild, SetDataRefusesUnequalListsAndReadsShortFlags) {
  MessageCapture capture;
  OwnedList src(Corner()), dst({C(0, 0, 0)});
  TTetrahedralization mesh;
  EXPECT_FALSE(mesh.SetData(src, dst, {}));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in TTetrahedralization.SetData: Src.Size<>Dest.Size"});
  // Five pairs, three neutral flags given for the first three: copied, the rest false.
  auto five = Corner();
  five.push_back(C(0.3f, 0.3f, 0.3f));
  OwnedList s5(five), d5(five);
  ASSERT_TRUE(mesh.SetData(s5, d5, TBooleanArray{true, true, true}));
  EXPECT_EQ(mesh.NeutralFlags, (TBooleanArray{true, true, true, false, false}));
  EXPECT_EQ(mesh.Capacity, 50);
}

TEST(MeshBuild, NeutralLimitDoublesUntilEnoughAreFlagged) {
  // 30 pairs: 6 destinations of saturation below 0.06, 8 between 0.06 and 0.12, 16 saturated.
  std::vector<TBGRAPixel128> src, dst;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.1f, 0.9f);
  for (int i = 0; i < 30; ++i) {
    src.push_back(C(u(rng), u(rng), u(rng)));
    dst.push_back(i < 6 ? C(0.5f, 0.46f, 0.46f) : i < 14 ? C(0.5f, 0.42f, 0.42f) : C(0.9f, 0.1f, 0.1f));
  }
  OwnedList s(src), d(dst);
  TTetrahedralization mesh;
  ASSERT_TRUE(mesh.SetData(s, d, TBooleanArray(30, false)));
  int flagged = 0;
  for (int i = 0; i < 30; ++i) flagged += mesh.NeutralFlags[size_t(i)];
  EXPECT_EQ(flagged, 14);
  EXPECT_TRUE(mesh.NeutralFlags[13]);
  EXPECT_FALSE(mesh.NeutralFlags[14]);
}

TEST(MeshBuild, BadIndicesAreReportedAndNothingIsAdded) {
  MessageCapture capture;
  Mesh m(Corner());
  m.mesh.AddTetraheadron(0, 7, -1, 9);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"Error in AddTetraheadron: T2=7 SrcSize=4",
                                                       "Error in AddTetraheadron: T4=9 SrcSize=4",
                                                       "Error in AddTetraheadron: T3=-1 SrcSize=4"}));
  EXPECT_EQ(m.mesh.TetraCount, 0);
  m.mesh.AddTetraheadron(3, 1, 2, 0);
  m.mesh.AddTetraheadron(0, 1, 2, 3);  // the same quadruple once
  ASSERT_EQ(m.mesh.TetraCount, 1);
  EXPECT_EQ(m.mesh.Tetrahedra[0].V, (std::array<int32_t, 4>{0, 1, 2, 3}));
  EXPECT_FLOAT_EQ(m.mesh.Tetrahedra[0].MaxR, 0.9f);
  EXPECT_FLOAT_EQ(m.mesh.Tetrahedra[0].MinB, 0.1f);
}

TEST(MeshBuild, AtCapacityTheMeshStaysUnchanged) {
  MessageCapture capture;
  auto five = Corner();
  five.push_back(C(0.2f, 0.2f, 0.2f));  // inside the corner tetrahedron
  Mesh m(five);
  m.mesh.AddTetraheadron(0, 1, 2, 3);
  m.mesh.Capacity = 3;  // splitting needs room for 4
  EXPECT_FALSE(m.mesh.AddVertex(4, true));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Too many tetrahedrons!"});
  ASSERT_EQ(m.mesh.TetraCount, 1);
  EXPECT_EQ(m.mesh.Tetrahedra[0].V, (std::array<int32_t, 4>{0, 1, 2, 3}));
  m.mesh.Capacity = 4;
  EXPECT_TRUE(m.mesh.AddVertex(4, true));
  EXPECT_EQ(m.mesh.TetraCount, 4);
}

TEST(MeshBuild, PointOnASharedFaceSplitsBothNeighbours) {
  // Two tetrahedra on either side of the face (0, 1, 2); the last source lies on that face.
  Mesh m({C(0.1f, 0.1f, 0.5f), C(0.9f, 0.1f, 0.5f), C(0.5f, 0.9f, 0.5f), C(0.5f, 0.4f, 0.1f),
          C(0.5f, 0.4f, 0.9f), C(0.5f, 0.4f, 0.5f)});
  m.mesh.AddTetraheadron(0, 1, 2, 3);
  m.mesh.AddTetraheadron(0, 1, 2, 4);
  ASSERT_TRUE(m.mesh.AddVertex(5, true));
  // Each neighbour gives three tetrahedra; the fourth would be flat in the shared face.
  EXPECT_EQ(m.mesh.TetraCount, 6);
  for (int i = 0; i < m.mesh.TetraCount; ++i) EXPECT_EQ(m.mesh.Tetrahedra[size_t(i)].V[3], 5);
}

TEST(MeshBuild, SourceOnAnExistingVertex) {
  MessageCapture capture;
  auto five = Corner();
  five.push_back(five[1]);
  Mesh m(five);
  ASSERT_TRUE(m.Build());
  // The copy is taken into the mesh in place of the vertex it sits on: no new volume.
  EXPECT_TRUE(m.mesh.Used[4]);
  EXPECT_EQ(m.mesh.TetraCount, 1);
  EXPECT_EQ(m.mesh.Tetrahedra[0].V, (std::array<int32_t, 4>{0, 2, 3, 4}));
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(MeshBuild, HullNormalsAndCentre) {
  auto six = Corner();
  six.push_back(C(0.9f, 0.9f, 0.9f));
  six.push_back(C(0.35f, 0.35f, 0.35f));  // inside
  Mesh m(six, TBooleanArray{true, false, false, false, true, true});
  ASSERT_TRUE(m.Build());
  // The centre is the mean of the neutral sources.
  EXPECT_NEAR(m.mesh.InitialCenter.R, (0.1 + 0.9 + 0.35) / 3, 1e-6);
  EXPECT_EQ(m.mesh.VertexNormals[5].A, 0);  // the inner source touches no hull face
  EXPECT_EQ(m.mesh.VertexNormals[5].R, 0);
  for (int v = 0; v < 5; ++v) {
    EXPECT_GE(m.mesh.VertexNormals[size_t(v)].A, 3) << v;
    const auto& n = m.mesh.VertexNormals[size_t(v)];
    EXPECT_NEAR(std::sqrt(n.R * n.R + n.G * n.G + n.B * n.B), 1, 1e-5);
    EXPECT_EQ(m.mesh.DestinationNormals[size_t(v)].A, 1);
  }
  EXPECT_EQ(int(m.mesh.Tetrahedra.size()), m.mesh.TetraCount);  // trimmed
}

TEST(MeshLookup, InsideOutsideAndLimits) {
  MessageCapture capture;
  auto six = Corner();
  six.push_back(C(0.9f, 0.9f, 0.9f));
  six.push_back(C(0.35f, 0.35f, 0.35f));
  Mesh m(six, TBooleanArray{true, false, false, false, true, true});
  ASSERT_TRUE(m.Build());
  TBGRAPixel128 r;
  // A source vertex maps exactly to its destination.
  TetrahedralizationCalcColor(m.mesh, six[3], true, false, false, r);
  EXPECT_FLOAT_EQ(r.R, Map(six[3]).R);
  EXPECT_FLOAT_EQ(r.B, Map(six[3]).B);
  EXPECT_EQ(r.A, 0);
  // Inside: the affine map.
  TetrahedralizationCalcColor(m.mesh, C(0.3f, 0.25f, 0.2f), true, false, false, r);
  EXPECT_NEAR(r.G, 0.9 * 0.25, 1e-6);
  // Outside with InterpolateOnly: black, fourth value 0.
  TetrahedralizationCalcColor(m.mesh, C(0.05f, 0.05f, 0.05f), true, false, true, r);
  EXPECT_EQ(r.R, 0);
  EXPECT_EQ(r.G, 0);
  EXPECT_EQ(r.A, 0);
  // Outside: extrapolated from a hull face, clamped, fourth value the distance share.
  TetrahedralizationCalcColor(m.mesh, C(0.05f, 0.05f, 0.05f), true, false, false, r);
  EXPECT_GE(m.mesh.LastExtrapolatedTetra, 0);
  EXPECT_GE(m.mesh.LastFace[0], 0);
  EXPECT_GT(r.A, 0);
  EXPECT_LE(r.A, 1);
  EXPECT_NEAR(r.G, 0.9 * 0.05, 0.03);
  // Farther than MaxDistance from the centre: outside even inside a tetrahedron.
  const float saved = m.mesh.MaxDistance;
  m.mesh.MaxDistance = 0.01f;
  EXPECT_EQ(FindTetrahedronInTetrahedralization(C(0.3f, 0.25f, 0.2f), m.mesh.Sources, m.mesh), -1);
  m.mesh.MaxDistance = saved;
  EXPECT_TRUE(capture.Texts().empty());
  // Red above 3: the message, and the lookup goes on.
  m.mesh.MaxDistance = -1;
  EXPECT_EQ(FindTetrahedronInTetrahedralization(C(3.5f, 0.2f, 0.2f), m.mesh.Sources, m.mesh), -1);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Find tetrahedron: Color is too far outside of 0-1 gamut!"});
}

TEST(MeshLookup, FirstSlotWinsOnASharedFace) {
  Mesh m({C(0.1f, 0.1f, 0.5f), C(0.9f, 0.1f, 0.5f), C(0.5f, 0.9f, 0.5f), C(0.5f, 0.4f, 0.1f),
          C(0.5f, 0.4f, 0.9f)});
  m.mesh.AddTetraheadron(0, 1, 2, 4);
  m.mesh.AddTetraheadron(0, 1, 2, 3);
  EXPECT_EQ(FindTetrahedronInTetrahedralization(C(0.5f, 0.4f, 0.5f), m.mesh.Sources, m.mesh), 0);
  EXPECT_EQ(FindTetrahedronInTetrahedralization(C(0.5f, 0.4f, 0.3f), m.mesh.Sources, m.mesh), 1);
}

TEST(MeshLookup, NaNIsReportedOncePerBuild) {
  MessageCapture capture;
  Mesh m(Corner(), TBooleanArray{true, true, true, true});
  ASSERT_TRUE(m.Build());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TBGRAPixel128 r;
  for (int i = 0; i < 3; ++i) TetrahedralizationCalcColor(m.mesh, C(nan, 0.2f, 0.2f), false, false, false, r);
  int shown = 0;
  for (const auto& t : capture.Texts()) shown += t == "Color inside Tetrahedron Error!";
  EXPECT_EQ(shown, 1);
}

TEST(MeshLookup, NeutralAtLuminance) {
  MessageCapture capture;
  Mesh m({C(0.1f, 0.1f, 0.1f), C(0.5f, 0.5f, 0.5f), C(0.9f, 0.2f, 0.2f), C(0.9f, 0.9f, 0.9f)},
         TBooleanArray{true, true, false, true});
  TBGRAPixel128 n = C(-1, -1, -1);
  CalcNeutralAtLuminance(m.mesh, n, 0.3f);  // halfway between 0.1 and 0.5
  EXPECT_NEAR(n.R, 0.3, 1e-6);
  CalcNeutralAtLuminance(m.mesh, n, 0.95f);  // above every neutral: the brightest
  EXPECT_NEAR(n.R, 0.9, 1e-6);
  m.mesh.NeutralFlags.assign(4, false);
  n = C(-1, -1, -1);
  CalcNeutralAtLuminance(m.mesh, n, 0.25f);
  EXPECT_EQ(n.R, -1);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in CalcNeutralAtLuminance, L=0.25"});
}

TEST(MeshLookup, SlotIndexFindsWhatTheScanFinds) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> u(0.05f, 0.95f), wide(-0.1f, 1.1f);
  std::vector<TBGRAPixel128> sources;
  for (int i = 0; i < 80; ++i) sources.push_back(C(u(rng), u(rng), u(rng)));
  Mesh m(sources);
  ASSERT_TRUE(m.Build());
  ASSERT_TRUE(m.mesh.SearchIndex.Valid);
  TTetrahedralization scan = m.mesh;
  scan.SearchIndex.Valid = false;
  int found = 0;
  for (int i = 0; i < 3000; ++i) {
    // Random colours, and the sources' own corners and edge midpoints, which lie on faces.
    TBGRAPixel128 c = C(wide(rng), wide(rng), wide(rng), 0);
    if (i % 3 == 1) c = sources[size_t(i % 80)];
    if (i % 3 == 2) {
      const auto &a = sources[size_t(i % 80)], &b = sources[size_t((i * 7) % 80)];
      c = C((a.R + b.R) / 2, (a.G + b.G) / 2, (a.B + b.B) / 2, 0);
    }
    const int32_t indexed = FindTetrahedronInTetrahedralization(c, m.mesh.Sources, m.mesh);
    ASSERT_EQ(indexed, FindTetrahedronInTetrahedralization(c, scan.Sources, scan)) << i;
    found += indexed >= 0;
  }
  EXPECT_GT(found, 1500);
  // Any change to the tetrahedra drops the index.
  m.mesh.AddTetraheadron(0, 1, 2, 3);
  EXPECT_FALSE(m.mesh.SearchIndex.Valid);
}

}  // namespace
}  // namespace chromlet
