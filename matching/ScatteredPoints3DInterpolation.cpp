/*
 * Fills the space between scattered source colours, taken as points in RGB, with tetrahedra, and
 * prepares the hull normals and the cell index that go with the mesh. SetData copies the point
 * pairs; CalcTetrahedralization then seeds one tetrahedron, grows the mesh point by point through
 * AddVertex, and finishes with hull faces, normals, trimming and the index, in that order.
 * Tetrahedra hold indices into Sources and Destinations, not colours. TetraCount, not the vector's
 * size, tells how many slots are live while the mesh grows. Changing the mesh clears
 * SearchIndex.Valid, so the index has to be built last.
 */
#include "matching/ScatteredPoints3DInterpolation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "matching/Images128Utils.h"
#include "matching/ScatteredPoints3DInterpolation_internal.h"
#include "platform/Translation.h"

namespace chromlet {

using namespace mesh_internal;

namespace {

constexpr double kAddVolumeMin = 7e-9;   // AddTetraheadron refuses thinner tetrahedra
constexpr double kTryVolumeMin = 9e-16;  // TryAddTetrahedron refuses thinner candidates
// A distance in colour units, because PointSideOfPlane measures along a unit normal.
constexpr double kPlaneTolerance = 0.001;
// End points closer to the plane than this count as lying on it, so tetrahedra that merely touch
// are not taken as crossing.
constexpr double kSegmentTolP = 4e-8, kSegmentTolQ = 3e-8;

// The target is emptied first, so an empty source leaves an empty target. Source and target must
// be different images.
void CopyImage(TImage128& to, const TImage128& from) {
  to.Dispose();
  if (!from.Data || from.Size <= 0) return;
  to.Alloc(from.Width, from.Height);
  if (to.Data) to.Copy(from);
}

void SetBox(TTetrahedron& t, const std::array<TBGRAPixel128, 4>& c) {
  t.MaxR = std::max({c[0].R, c[1].R, c[2].R, c[3].R});
  t.MaxG = std::max({c[0].G, c[1].G, c[2].G, c[3].G});
  t.MaxB = std::max({c[0].B, c[1].B, c[2].B, c[3].B});
  t.MinR = std::min({c[0].R, c[1].R, c[2].R, c[3].R});
  t.MinG = std::min({c[0].G, c[1].G, c[2].G, c[3].G});
  t.MinB = std::min({c[0].B, c[1].B, c[2].B, c[3].B});
}

// The comparisons are strict: boxes that only touch are not disjoint and go on to the exact tests.
bool BoxesDisjoint(const TTetrahedron& a, const TTetrahedron& b) {
  return a.MaxR < b.MinR || b.MaxR < a.MinR || a.MaxG < b.MinG || b.MaxG < a.MinG || a.MaxB < b.MinB ||
         b.MaxB < a.MinB;
}

bool HasVertex(const TTetrahedron& t, int32_t v) {
  return t.V[0] == v || t.V[1] == v || t.V[2] == v || t.V[3] == v;
}

}  // namespace

// Constant initialisation happens before any dynamic initialiser runs, so a viewer registered
// during start-up by another unit is not overwritten with null.
constinit TProcedureVariable<TTetrahedralizationViewerProc> TetrahedralizationViewerProc{nullptr};

void ShowTetrahedralizationViewer(const TTetrahedralization& mesh, bool debugMarks, float r, float g, float b) {
  TetrahedralizationViewerProc(mesh, debugMarks, r, g, b);
}

std::string IntegersToStr(int32_t a, int32_t b, int32_t c) {
  return "(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ")";
}

std::string IntegersToStr(int32_t a, int32_t b, int32_t c, int32_t d) {
  return "(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ", " +
         std::to_string(d) + ")";
}

// AddVertex compares these triples as whole arrays to find shared faces. That relies on both
// neighbours listing the corners in the same order, which is why AddTetraheadron sorts V.
std::array<int32_t, 3> GetTetrahedronFace(const TTetrahedron& t, int f) {
  if (f < 0 || f > 3) {
    ShowMessageProc(_("Error in GetTetrahedronFace, F=") + std::to_string(f));
    return {-1, -1, -1};
  }
  return {t.V[size_t(kFaceCorners[f][0])], t.V[size_t(kFaceCorners[f][1])], t.V[size_t(kFaceCorners[f][2])]};
}

// One sixth of the absolute triple product of the edges from d. The order of the corners does not
// matter, and flat quadruples give 0; the origin with the three unit axis points gives 1/6.
double TetrahedronVolume(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                         const TBGRAPixel128& d) {
  const V3 pd = ToV3(d);
  return std::fabs(Dot(ToV3(a) - pd, Cross(ToV3(b) - pd, ToV3(c) - pd))) / 6;
}

// Positive is the side that (b - a) × (c - a) points to, so swapping b and c flips the sign.
// CalcExternalFaces only asks whether both signs occur, which does not depend on that order.
int PointSideOfPlane(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                     const TBGRAPixel128& d) {
  const V3 pa = ToV3(a);
  const V3 n = Normalized(Cross(ToV3(b) - pa, ToV3(c) - pa));
  const double s = Dot(ToV3(d) - pa, n);
  if (s >= kPlaneTolerance) return 1;
  if (s <= -kPlaneTolerance) return -1;
  return 0;  // also NaN
}

// True when p and q lie strictly on opposite sides of the triangle's plane and the point where the
// segment meets the plane falls inside the triangle or on its border.
bool SegmentCrossesTriangle(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                            const TBGRAPixel128& p, const TBGRAPixel128& q) {
  // A cheap rejection: if both end points lie past all three corners on the same side in one
  // channel, the segment cannot reach the triangle.
  auto beyond = [](float x, float y, float t0, float t1, float t2) {
    return (x > t0 && x > t1 && x > t2 && y > t0 && y > t1 && y > t2) ||
           (x < t0 && x < t1 && x < t2 && y < t0 && y < t1 && y < t2);
  };
  if (beyond(p.R, q.R, a.R, b.R, c.R) || beyond(p.G, q.G, a.G, b.G, c.G) || beyond(p.B, q.B, a.B, b.B, c.B))
    return false;
  const V3 va = ToV3(a), vb = ToV3(b), vc = ToV3(c), vp = ToV3(p), vq = ToV3(q);
  const V3 n = Normalized(Cross(vb - va, vc - va));
  double dp = Dot(vp - va, n), dq = Dot(vq - va, n);
  if (std::fabs(dp) < kSegmentTolP) dp = 0;
  if (std::fabs(dq) < kSegmentTolQ) dq = 0;
  // An end point snapped to 0 makes the product 0, so a segment that starts on the plane does not
  // cross. The negated form also turns NaN away.
  if (!(dp * dq < 0)) return false;
  // For dp = 0.2 and dq = -0.3 the factor is -0.2 / -0.5 = 0.4, so x lies 40 % of the way from p
  // to q. The signs differ here, so the divisor is not zero.
  const V3 x = vp + (vq - vp) * (-dp / (dq - dp));
  // n × edge points into the triangle for each edge taken in the order a, b, c, so three
  // non-negative products mean inside; zero is on an edge.
  return Dot(x - va, Cross(n, vb - va)) >= 0 && Dot(x - vb, Cross(n, vc - vb)) >= 0 &&
         Dot(x - va, Cross(n, va - vc)) >= 0;
}

// Tests run from cheap to costly: boxes, then corners of one inside the other, then edges through
// faces. Shared vertices are left out of the corner tests, because neighbours in the mesh meet
// there without overlapping.
bool TetrahedronsIntersect(const TTetrahedralization& mesh, const TTetrahedron& a, const TTetrahedron& b) {
  if (BoxesDisjoint(a, b)) return false;
  const auto ca = mesh.TetraColors(a), cb = mesh.TetraColors(b);
  for (int i = 0; i < 4; ++i)
    if (!HasVertex(b, a.V[size_t(i)]) && ColorInsideTetrahedronFast(ca[size_t(i)], cb[0], cb[1], cb[2], cb[3]))
      return true;
  for (int i = 0; i < 4; ++i)
    if (!HasVertex(a, b.V[size_t(i)]) && ColorInsideTetrahedronFast(cb[size_t(i)], ca[0], ca[1], ca[2], ca[3]))
      return true;
  // Two tetrahedra can pierce each other with no corner of either inside the other, so the corner
  // tests alone are not enough. Both directions are tried, since the edges may belong to either
  // one.
  auto edgesCrossFaces = [](const std::array<TBGRAPixel128, 4>& faces, const std::array<TBGRAPixel128, 4>& edges) {
    for (const auto& f : kFaceCorners)
      for (const auto& e : kEdges)
        if (SegmentCrossesTriangle(faces[size_t(f[0])], faces[size_t(f[1])], faces[size_t(f[2])],
                                   edges[size_t(e[0])], edges[size_t(e[1])]))
          return true;
    return false;
  };
  return edgesCrossFaces(ca, cb) || edgesCrossFaces(cb, ca);
}

// --- The record ---

TTetrahedralization::TTetrahedralization() { Init(); }
TTetrahedralization::~TTetrahedralization() { Free(); }

TTetrahedralization::TTetrahedralization(const TTetrahedralization& other) { *this = other; }

TTetrahedralization& TTetrahedralization::operator=(const TTetrahedralization& other) {
  // Needed for more than speed: CopyImage disposes the target before it reads the source, so
  // self-assignment would lose the pixels.
  if (this == &other) return *this;
  Tetrahedra = other.Tetrahedra;
  TetraCount = other.TetraCount;
  Capacity = other.Capacity;
  VertexNormals = other.VertexNormals;
  DestinationNormals = other.DestinationNormals;
  Center = other.Center;
  InitialCenter = other.InitialCenter;
  MaxDistance = other.MaxDistance;
  CopyImage(Sources, other.Sources);
  CopyImage(Destinations, other.Destinations);
  NeutralFlags = other.NeutralFlags;
  Enclosed = other.Enclosed;
  ExtrapolationLimit = other.ExtrapolationLimit;
  LastFace = other.LastFace;
  LastProjection = other.LastProjection;
  LastTetra = other.LastTetra;
  LastExtrapolatedTetra = other.LastExtrapolatedTetra;
  Used = other.Used;
  NaNReported = other.NaNReported;
  SearchIndex = other.SearchIndex;
  return *this;
}

void TTetrahedralization::Init() {
  Tetrahedra.clear();
  TetraCount = 0;
  Capacity = 0;
  VertexNormals.clear();
  DestinationNormals.clear();
  NeutralFlags.clear();
  Enclosed.clear();
  Used.clear();
  Sources.Init();
  Destinations.Init();
  Center = InitialCenter = TBGRAPixel128{};
  // -1 means not calculated; CalcNormals stores zero or more.
  MaxDistance = -1;
  LastFace = {-1, -1, -1};
  LastTetra = LastExtrapolatedTetra = -1;
  NaNReported = false;
  SearchIndex = TTetraSearchIndex{};
}

void TTetrahedralization::Free() {
  SearchIndex = TTetraSearchIndex{};
  Sources.Dispose();
  Destinations.Dispose();
  Tetrahedra.clear();
  Tetrahedra.shrink_to_fit();
  // The count must fall together with the vector, because the loops run to TetraCount and not to
  // the vector's size.
  TetraCount = 0;
  VertexNormals.clear();
  DestinationNormals.clear();
  NeutralFlags.clear();
  Enclosed.clear();
  Used.clear();
}

// The indices are not checked here; AddTetraheadron lets only valid ones into the mesh.
std::array<TBGRAPixel128, 4> TTetrahedralization::TetraColors(const TTetrahedron& t) const {
  return {Sources.Data[t.V[0]], Sources.Data[t.V[1]], Sources.Data[t.V[2]], Sources.Data[t.V[3]]};
}

// Gives the record its own copy of the point pairs and drops the old mesh. Sources and
// Destinations are paired by index, hence the equal sizes. The mesh stays empty until
// CalcTetrahedralization runs.
bool TTetrahedralization::SetData(const TImage128& sources, const TImage128& destinations,
                                  const TBooleanArray& neutral) {
  try {
    if (sources.Size != destinations.Size) {
      ShowMessageProc(_("Error in TTetrahedralization.SetData: Src.Size<>Dest.Size"));
      return false;
    }
    SearchIndex = TTetraSearchIndex{};
    CopyImage(Sources, sources);
    CopyImage(Destinations, destinations);
    const int32_t n = Sources.Size;
    // Computed in 64 bits: 40,000 points would give 3.2e9, more than an int32 holds.
    Capacity = 2 * int64_t(n) * int64_t(n);
    Tetrahedra.clear();
    TetraCount = 0;
    NeutralFlags.assign(size_t(n), false);
    Enclosed.assign(size_t(n), false);
    Used.assign(size_t(n), false);
    NaNReported = false;
    // Fewer than three flags are ignored as a whole, which makes CalcBodyCenter choose the
    // neutrals itself. A list shorter than the points leaves the rest unflagged.
    if (BooleanArrayCountTrue(neutral) >= 3)
      for (size_t i = 0; i < size_t(n) && i < neutral.size(); ++i) NeutralFlags[i] = neutral[i];
    CalcBodyCenter();
    return true;
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in TTetrahedralization.SetData"));
    return false;
  }
}

// Sets Center to the mean source colour of the neutral points. Three or more existing flags are
// kept, so a later call reuses an earlier choice; otherwise points are picked by the saturation of
// their destination colour. Returns false, with Center unchanged, when no flagged point has alpha
// above 0.
bool TTetrahedralization::CalcBodyCenter() {
  const int32_t n = N();
  NeutralFlags.resize(size_t(n), false);
  if (BooleanArrayCountTrue(NeutralFlags) < 3) {
    const int32_t enough = n < 25 ? 4 : 7;
    // The limit doubles from 0.06 through 0.12, 0.24 and 0.48 to 0.96, starting over each time,
    // until at least 5 points (8 from 25 points on) qualify. If no limit yields that many, the
    // choice made at 0.96 stands.
    for (float t = 0.06f; t <= 1; t *= 2) {
      BooleanArrayFill(NeutralFlags, false);
      int32_t flagged = 0;
      for (int32_t i = 0; i < n; ++i)
        if (Sources.Data[i].A > 0 && Pixel128Saturation(Destinations.Data[i]) < t) {
          NeutralFlags[size_t(i)] = true;
          ++flagged;
        }
      if (flagged > enough) break;
    }
  }
  double r = 0, g = 0, b = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (Sources.Data[i].A > 0 && NeutralFlags[size_t(i)]) {
      r += Sources.Data[i].R;
      g += Sources.Data[i].G;
      b += Sources.Data[i].B;
      ++count;
    }
  if (count == 0) return false;
  Center = MakePixel128(float(r / count), float(g / count), float(b / count), 0);
  InitialCenter = Center;
  return true;
}

// Appends one tetrahedron. Duplicates and too thin ones are dropped without a report, so callers
// that need the outcome compare TetraCount before and after.
void TTetrahedralization::AddTetraheadron(int32_t a, int32_t b, int32_t c, int32_t d) {
  SearchIndex.Valid = false;
  if (TetraCount >= Capacity) {
    ShowMessageProc(_("Too many tetrahedrons!"));
    return;
  }
  const int32_t n = N();
  bool bad = false;
  auto check = [&](int32_t v, const char* label) {
    if (v < 0 || v >= n) {
      ShowMessageProc(_("Error in AddTetraheadron: ") + label + std::to_string(v) + " SrcSize=" + std::to_string(n));
      bad = true;
    }
  };
  check(a, "T1=");
  check(b, "T2=");
  check(d, "T4=");
  check(c, "T3=");
  if (bad) return;
  TTetrahedron t;
  t.V = {a, b, c, d};
  // Sorting makes corner order irrelevant: (7, 2, 9, 4) and (2, 4, 7, 9) become the same V, and
  // the duplicate test is a plain comparison.
  std::sort(t.V.begin(), t.V.end());
  for (int32_t i = 0; i < TetraCount; ++i)
    if (Tetrahedra[size_t(i)].V == t.V) return;
  const auto colours = TetraColors(t);
  if (std::fabs(TetrahedronVolume(colours[0], colours[1], colours[2], colours[3])) < kAddVolumeMin) return;
  SetBox(t, colours);
  // A spare slot behind the live ones, as left by the split in AddVertex, is filled before the
  // vector grows.
  if (size_t(TetraCount) < Tetrahedra.size())
    Tetrahedra[size_t(TetraCount)] = t;
  else
    Tetrahedra.push_back(t);
  for (int32_t v : t.V) Used[size_t(v)] = true;
  ++TetraCount;
}

// Adds the tetrahedron only if it overlaps nothing in the mesh. The two check arguments are slots
// to test first, -1 for none; they change the speed, not the answer.
bool TTetrahedralization::TryAddTetrahedron(int32_t a, int32_t b, int32_t c, int32_t d, int32_t firstCheck,
                                            int32_t secondCheck) {
  const int32_t n = N();
  // An enclosed vertex has tetrahedra on all sides, so a new one there could only overlap.
  for (int32_t v : {a, b, c, d})
    if (v < 0 || v >= n || Enclosed[size_t(v)]) return false;
  const TBGRAPixel128 &pa = Sources.Data[a], &pb = Sources.Data[b], &pc = Sources.Data[c], &pd = Sources.Data[d];
  if (TetrahedronVolume(pa, pb, pc, pd) < kTryVolumeMin) return false;
  TTetrahedron candidate;
  candidate.V = {a, b, c, d};
  std::sort(candidate.V.begin(), candidate.V.end());
  SetBox(candidate, {pa, pb, pc, pd});
  // A candidate on an inner face, or on the wrong side of its own, overlaps the tetrahedron it
  // was built from or the one across that face: those are tried first.
  for (int32_t hint : {firstCheck, secondCheck})
    if (hint >= 0 && hint < TetraCount && TetrahedronsIntersect(*this, candidate, Tetrahedra[size_t(hint)]))
      return false;
  for (int32_t i = 0; i < TetraCount; ++i)
    if (i != firstCheck && i != secondCheck && TetrahedronsIntersect(*this, candidate, Tetrahedra[size_t(i)]))
      return false;
  // AddTetraheadron can still refuse: its volume limit is higher than the one above, and the mesh
  // may be full or already hold these corners. The count shows what happened.
  const int32_t before = TetraCount;
  AddTetraheadron(a, b, c, d);
  return TetraCount > before;
}

// Brings one point into the mesh: a point inside splits the tetrahedra that hold it, a point
// outside is joined to the existing faces it can reach without overlap. True means the mesh
// changed.
bool TTetrahedralization::AddVertex(int32_t index, bool reportErrors) {
  try {
    const int32_t n = N();
    if (index < 0 || index >= n) return false;
    // 1. A vertex every one of whose faces is shared by two tetrahedra is surrounded.
    {
      std::vector<std::array<int32_t, 3>> faces;
      faces.reserve(size_t(TetraCount) * 4);
      for (int32_t i = 0; i < TetraCount; ++i)
        for (int f = 0; f < 4; ++f) faces.push_back(GetTetrahedronFace(Tetrahedra[size_t(i)], f));
      // Sorting puts equal faces side by side, so the length of a run is the number of tetrahedra
      // sharing that face. A run of one is an open face, and its three vertices are not enclosed.
      std::sort(faces.begin(), faces.end());
      std::vector<bool> open(size_t(n), false), inMesh(size_t(n), false);
      for (size_t i = 0; i < faces.size();) {
        size_t j = i + 1;
        while (j < faces.size() && faces[j] == faces[i]) ++j;
        for (int32_t v : faces[i]) {
          inMesh[size_t(v)] = true;
          if (j - i == 1) open[size_t(v)] = true;
        }
        i = j;
      }
      for (int32_t v = 0; v < n; ++v)
        if (Used[size_t(v)] && !Enclosed[size_t(v)] && inMesh[size_t(v)] && !open[size_t(v)])
          Enclosed[size_t(v)] = true;
    }
    const TBGRAPixel128 p = Sources.Data[index];
    // 2./3. Inside: split every tetrahedron that holds the point.
    if (FindTetrahedronInTetrahedralization(p, Sources, *this) >= 0) {
      // Each tetrahedron is tested on its own, because a point on a shared face or edge can belong
      // to several. The HasVertex test stops the loop below from splitting the new pieces again
      // when it reaches them at the end.
      auto holds = [&](const TTetrahedron& t) {
        const auto c = TetraColors(t);
        return !HasVertex(t, index) && ColorInsideTetrahedronFast(p, c[0], c[1], c[2], c[3]);
      };
      int64_t splits = 0;
      for (int32_t i = 0; i < TetraCount; ++i)
        if (holds(Tetrahedra[size_t(i)])) ++splits;
      // Each split trades one tetrahedron for four; without room the mesh is left as it is.
      if (TetraCount + 3 * splits > Capacity) {
        ShowMessageProc(_("Too many tetrahedrons!"));
        return false;
      }
      bool split = false;
      for (int32_t i = 0; i < TetraCount;) {
        // A copy, because the erase below moves the slots and the corners are needed afterwards.
        const TTetrahedron t = Tetrahedra[size_t(i)];
        if (!holds(t)) {
          ++i;
          continue;
        }
        SearchIndex.Valid = false;
        // The following slots move down, so i stays where it is. The blank slot at the end keeps
        // the vector's size, and lowering TetraCount frees it for reuse: 5 live slots become 4,
        // then up to 8 with the four pieces.
        Tetrahedra.erase(Tetrahedra.begin() + i);
        Tetrahedra.push_back(TTetrahedron{});
        --TetraCount;
        // Each piece joins one face of the old tetrahedron to the point. If the point lies on a
        // face, the piece over that face is flat and is refused, leaving three.
        AddTetraheadron(t.V[0], t.V[1], t.V[2], index);
        AddTetraheadron(t.V[0], t.V[1], t.V[3], index);
        AddTetraheadron(t.V[0], t.V[2], t.V[3], index);
        AddTetraheadron(t.V[1], t.V[2], t.V[3], index);
        split = true;
      }
      return split;
    }
    // 4. Outside: join the point to the faces of the tetrahedra there were.
    const int32_t before = TetraCount;
    // Which slots share each face, for the order of the overlap tests.
    std::vector<std::pair<std::array<int32_t, 3>, int32_t>> faceSlots;
    faceSlots.reserve(size_t(before) * 4);
    for (int32_t i = 0; i < before; ++i)
      for (int f = 0; f < 4; ++f) faceSlots.emplace_back(GetTetrahedronFace(Tetrahedra[size_t(i)], f), i);
    std::sort(faceSlots.begin(), faceSlots.end());
    // Finds the tetrahedron on the other side of a face. Real slots start at 0, so searching with
    // -1 lands on the first entry of that face; a face without a neighbour gives -1.
    auto across = [&](const std::array<int32_t, 3>& face, int32_t self) {
      auto it = std::lower_bound(faceSlots.begin(), faceSlots.end(), std::make_pair(face, int32_t(-1)));
      for (; it != faceSlots.end() && it->first == face; ++it)
        if (it->second != self) return it->second;
      return int32_t(-1);
    };
    // The loop stops at the old count, so tetrahedra added here are not extended in the same call.
    // Slots are only appended meanwhile, which keeps the numbers in faceSlots right.
    for (int32_t i = 0; i < before; ++i) {
      // A copy, because adding a tetrahedron may reallocate the vector and leave a reference
      // dangling.
      const TTetrahedron t = Tetrahedra[size_t(i)];
      if (HasVertex(t, index)) continue;
      for (int f = 0; f < 4; ++f) {
        const auto face = GetTetrahedronFace(t, f);
        TryAddTetrahedron(face[0], face[1], face[2], index, i, across(face, i));
      }
    }
    if (TetraCount > before) return true;
    if (reportErrors)
      ShowMessageProc(_("Failed to add Vertex ") + std::to_string(index) + "\r\n" + Pixel128ToStr(p));
    return false;
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in AddVertex"));
    return false;
  }
}

// Builds the whole mesh from the points given to SetData. Points with alpha 0 or less take no part
// in it. False means too few points, no usable seed, or a failure in the centre or normal step.
bool TTetrahedralization::CalcTetrahedralization(bool reportErrors, bool debugView, bool stepDebug,
                                                 float extrapolationLimit, const TTetraProgress& progress) {
  const int32_t n = N();
  if (n <= 3 || Destinations.Size != n) {
    ShowMessageProc(_("Not enough data for tetrahedralization!"));
    return false;
  }
  SearchIndex.Valid = false;
  try {
    Used.assign(size_t(n), false);
    Enclosed.resize(size_t(n), false);
    NeutralFlags.resize(size_t(n), false);
    MaxDistance = -1;
    Center = TBGRAPixel128{};
    ExtrapolationLimit = extrapolationLimit;
    Tetrahedra.clear();
    TetraCount = 0;
    Capacity = 2 * int64_t(n) * int64_t(n);
    const TBGRAPixel128* s = Sources.Data;
    // 3. Seed. The bounds only skip quadruples that cannot reach the AddTetraheadron threshold,
    // so the first one taken is the one the plain lexicographic search takes.
    double diameter = 0;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = i + 1; j < n; ++j)
        diameter = std::max(diameter, double(Pixel128Distance(s[i], s[j])));
    // Six times the volume is at most |e1 × e2| × diameter, and that is at most |e1| × diameter².
    // The threshold asks for 4.2e-8, so skipping below 2.1e-8 loses no usable quadruple.
    const double bound = kAddVolumeMin * 6 * 0.5;  // below half the threshold, with room for rounding
    for (int32_t i = 0; i + 3 < n && TetraCount == 0; ++i) {
      if (!(s[i].A > 0)) continue;
      for (int32_t j = i + 1; j + 2 < n && TetraCount == 0; ++j) {
        if (!(s[j].A > 0)) continue;
        const V3 e1 = ToV3(s[j]) - ToV3(s[i]);
        if (Length(e1) * diameter * diameter < bound) continue;
        for (int32_t k = j + 1; k + 1 < n && TetraCount == 0; ++k) {
          if (!(s[k].A > 0)) continue;
          if (Length(Cross(e1, ToV3(s[k]) - ToV3(s[i]))) * diameter < bound) continue;
          for (int32_t l = k + 1; l < n && TetraCount == 0; ++l) {
            if (!(s[l].A > 0)) continue;
            if (TetrahedronVolume(s[i], s[j], s[k], s[l]) > 0) AddTetraheadron(i, j, k, l);
          }
        }
      }
    }
    // No four points span enough volume, for instance when all of them lie in one plane.
    if (TetraCount == 0) {
      ShowMessageProc(_("Error: point data is singular."));
      return false;
    }
    if (stepDebug) ShowTetrahedralizationViewer(*this, true, 0.5f, 0.5f, 0.5f);
    // 5. Passes in index order; every success starts a new pass.
    int64_t successes = 0;
    const int64_t n2 = int64_t(n) * n;
    // A new tetrahedron can open a way to a point that failed before, so each success restarts
    // from the lowest index. The loop ends after a pass in which no point could be added.
    for (bool added = true; added;) {
      added = false;
      for (int32_t i = 0; i < n; ++i) {
        if (!(s[i].A > 0) || Used[size_t(i)]) continue;
        // Called at every fourth success with a quadratic share: 12 successes out of 24 points
        // give 144 × 100 / 576 = 25.
        if (successes % 4 == 0 && progress) progress(int(successes * successes * 100 / n2));
        if (AddVertex(i, false)) {
          ++successes;
          added = true;
          if (stepDebug) {
            // The viewer gets a mesh with current hull marks and normals, which the growing steps
            // do not maintain.
            CalcExternalFaces();
            MarkHullTetrahedra(false);
            CalcNormals();
            ShowTetrahedralizationViewer(*this, true, s[i].R, s[i].G, s[i].B);
          }
          break;
        }
      }
    }
    // 6. Last pass, with reports.
    for (int32_t i = 0; i < n; ++i)
      if (s[i].A > 0 && !Used[size_t(i)]) AddVertex(i, reportErrors);
  } catch (const std::exception&) {
    // No return here: the mesh built so far still goes through the finishing steps below.
    ShowMessageProc(_("Exception in CalcTetrahedralization, NumT=") + std::to_string(TetraCount));
  }
  try {
    // The order matters: CalcNormals needs the centre and the hull face counts made here, and it
    // maps colours through the finished mesh.
    if (!CalcExternalFaces()) {
      ShowMessageProc(_("Failed to calculate color body center. Please check your source data."));
      return false;
    }
    if (!CalcNormals()) {
      ShowMessageProc(_("Failed to calculate normals. Please check your source data."));
      if (reportErrors) ShowTetrahedralizationViewer(*this, true, 0.5f, 0.5f, 0.5f);
      return false;
    }
    MarkHullTetrahedra(true);
    BuildSearchIndex();
    if (debugView) ShowTetrahedralizationViewer(*this, false, 0.5f, 0.5f, 0.5f);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in CalcTetrahedralization, NumT=") + std::to_string(TetraCount));
    return false;
  }
}

// Marks a face as hull when the other points with alpha above 0.5 do not lie on both sides of its
// plane; points within the plane tolerance count for neither side. The marks are set even when no
// centre is found, which is what the return value tells.
bool TTetrahedralization::CalcExternalFaces() {
  const int32_t n = N();
  VertexNormals.resize(size_t(n), TBGRAPixel128{});
  DestinationNormals.resize(size_t(n), TBGRAPixel128{});
  const bool centred = CalcBodyCenter();
  // Alpha serves as a counter of the hull faces around each vertex, and CalcNormals reads it. In a
  // mesh of four points making one tetrahedron, each vertex ends with 3.
  for (auto& v : VertexNormals) v.A = 0;
  for (auto& d : DestinationNormals) d = TBGRAPixel128{};
  for (int32_t i = 0; i < TetraCount; ++i) {
    TTetrahedron& t = Tetrahedra[size_t(i)];
    t.HullFace = {false, false, false, false};
    for (int f = 0; f < 4; ++f) {
      const auto face = GetTetrahedronFace(t, f);
      const TBGRAPixel128 &a = Sources.Data[face[0]], &b = Sources.Data[face[1]], &c = Sources.Data[face[2]];
      bool above = false, below = false;
      for (int32_t j = 0; j < n && !(above && below); ++j) {
        if (!(Sources.Data[j].A > 0.5f) || j == face[0] || j == face[1] || j == face[2]) continue;
        const int side = PointSideOfPlane(a, b, c, Sources.Data[j]);
        above |= side > 0;
        below |= side < 0;
      }
      if (above && below) continue;
      t.HullFace[size_t(f)] = true;
      for (int32_t v : face) VertexNormals[size_t(v)].A += 1;
    }
  }
  return centred;
}

// Gives each hull vertex an outward direction in source space, and the change of the destination
// colour per unit of distance along it. CalcExternalFaces must have run first, for the counts, the
// centre and the array sizes.
bool TTetrahedralization::CalcNormals() {
  if (VertexNormals.empty()) return false;
  const int32_t n = N();
  if (int32_t(VertexNormals.size()) != n || int32_t(DestinationNormals.size()) != n)
    ShowMessageProc(_("Error in CalcNormals: Sizes differ: ") + std::to_string(VertexNormals.size()) + _(" and ") +
                    std::to_string(n));
  const int32_t count = std::min({n, int32_t(VertexNormals.size()), int32_t(DestinationNormals.size())});
  float maxDistance = 0;
  for (int32_t i = 0; i < n; ++i)
    if (Sources.Data[i].A > 0) maxDistance = std::max(maxDistance, Pixel128Distance(Sources.Data[i], Center));
  MaxDistance = maxDistance;
  // Stops when the points practically coincide with the centre; the negated form also catches NaN.
  if (!(maxDistance >= 1e-4f)) return false;
  for (int32_t j = 0; j < count; ++j) {
    TBGRAPixel128& normal = VertexNormals[size_t(j)];
    // A vertex without hull faces gets no direction; its destination normal stays at the zero set
    // by CalcExternalFaces.
    if (std::nearbyint(normal.A) < 1) {
      normal.R = normal.G = normal.B = 0;
      continue;
    }
    const TBGRAPixel128& src = Sources.Data[j];
    TBGRAPixel128 rescaled;
    SetLuminanceDiamond(Center, rescaled, Pixel128Brightness(src));
    // The direction starts midway between Center and its version adjusted to the point's
    // brightness. With 0.5 and 0.7 in red and a source of 0.9, red is 0.9 - 0.6 = 0.3 before
    // normalising.
    normal.R = src.R - (0.5f * Center.R + 0.5f * rescaled.R);
    normal.G = src.G - (0.5f * Center.G + 0.5f * rescaled.G);
    normal.B = src.B - (0.5f * Center.B + 0.5f * rescaled.B);
    Vec3Normalize(normal.R, normal.G, normal.B);
    // A point 0.1 back from the vertex along the normal. Mapping it through the mesh shows how the
    // colours change on the way out to the vertex.
    const TBGRAPixel128 inner =
        MakePixel128(src.R - 0.1f * normal.R, src.G - 0.1f * normal.G, src.B - 0.1f * normal.B, 0);
    TBGRAPixel128 mapped;
    TetrahedralizationCalcColor(*this, inner, false, false, true, mapped);
    const float e = Pixel128Distance(inner, src);
    const TBGRAPixel128& dst = Destinations.Data[j];
    // For a destination of 0.9, a mapped value of 0.8 and e = 0.1, the slope is 1. A zero normal
    // gives e = 0 and must not reach the division.
    if (e > 0)
      DestinationNormals[size_t(j)] =
          MakePixel128((dst.R - mapped.R) / e, (dst.G - mapped.G) / e, (dst.B - mapped.B) / e, 1);
    else
      DestinationNormals[size_t(j)] = TBGRAPixel128{};
  }
  return true;
}

void TTetrahedralization::MarkHullTetrahedra(bool trim) {
  for (int32_t i = 0; i < TetraCount; ++i) {
    TTetrahedron& t = Tetrahedra[size_t(i)];
    t.HasHullFace = t.HullFace[0] || t.HullFace[1] || t.HullFace[2] || t.HullFace[3];
  }
  // Drops the spare slots behind TetraCount. The step view passes false, since the mesh is still
  // growing then.
  if (trim) Tetrahedra.resize(size_t(TetraCount));
}

// Values outside the grid go to the border cell. With Origin 0 and Step 0.0625, x = 0.5 gives cell
// 8, while the upper bound x = 1 gives 16 and is pulled back to 15.
int TTetraSearchIndex::CellOf(int k, double x) const {
  const double c = std::floor((x - Origin[k]) / Step[k]);
  return c < 0 ? 0 : c >= Cells ? Cells - 1 : int(c);
}

// Sorts the tetrahedra into a 16 × 16 × 16 grid over the mesh's bounds, each listed in every cell
// its box touches. A bad vertex index, a bound that is not finite or an empty mesh leaves the
// index invalid.
void TTetrahedralization::BuildSearchIndex() {
  constexpr int kCells = 16;
  SearchIndex = TTetraSearchIndex{};
  const int32_t n = N();
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (int32_t i = 0; i < TetraCount; ++i) {
    const TTetrahedron& t = Tetrahedra[size_t(i)];
    for (int32_t v : t.V)
      if (v < 0 || v >= n) return;  // the plain scan reports such a slot
    const double mn[3] = {t.MinR, t.MinG, t.MinB}, mx[3] = {t.MaxR, t.MaxG, t.MaxB};
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(mn[k]) || !std::isfinite(mx[k])) return;
      lo[k] = std::min(lo[k], mn[k]);
      hi[k] = std::max(hi[k], mx[k]);
    }
  }
  if (TetraCount == 0) return;
  TTetraSearchIndex& index = SearchIndex;
  index.Cells = kCells;
  for (int k = 0; k < 3; ++k) {
    index.Origin[k] = lo[k];
    index.High[k] = hi[k];
    // A channel without extent gets step 1, which avoids dividing by zero and puts everything into
    // cell 0.
    index.Step[k] = hi[k] > lo[k] ? (hi[k] - lo[k]) / kCells : 1;
  }
  index.Slots.assign(size_t(kCells) * kCells * kCells, {});
  for (int32_t i = 0; i < TetraCount; ++i) {
    const TTetrahedron& t = Tetrahedra[size_t(i)];
    // CellOf never decreases as x grows, so a point inside the box falls into one of the cells
    // from r0 to r1, and likewise for the other channels.
    const int r0 = index.CellOf(0, t.MinR), r1 = index.CellOf(0, t.MaxR);
    const int g0 = index.CellOf(1, t.MinG), g1 = index.CellOf(1, t.MaxG);
    const int b0 = index.CellOf(2, t.MinB), b1 = index.CellOf(2, t.MaxB);
    // The list number is (b × 16 + g) × 16 + r, so r = 3, g = 2, b = 1 gives 291. Slots are added
    // in rising order, so each list keeps the order of the mesh.
    for (int b = b0; b <= b1; ++b)
      for (int g = g0; g <= g1; ++g)
        for (int r = r0; r <= r1; ++r) index.Slots[size_t((b * kCells + g) * kCells + r)].push_back(i);
  }
  // Set last, so an early return or an exception while the lists are filled does not leave a
  // partial index marked as usable.
  index.Valid = true;
}

}  // namespace chromlet
