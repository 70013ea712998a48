// A tetrahedral mesh over scattered colours (the sources of colour pairs), grown one vertex at a
// time, with its hull faces, a body centre and per-vertex normals; and the lookup of a colour
// through it: barycentric inside, along the vertex normals from a hull face outside.
// Colours are TBGRAPixel128 (R, G, B nominally 0..1, the fourth float a weight or a marker);
// distances are Euclidean in R, G, B. Determinants and segment tests run in double precision.
// Engine only: the viewer is reached through an installable procedure that the gui part sets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Images128.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

struct TTetrahedron {
  std::array<int32_t, 4> V{-1, -1, -1, -1};  // sorted ascending; V[0] = -1 marks a free slot
  std::array<bool, 4> HullFace{};
  bool HasHullFace = false;
  bool Shown = false;
  float MaxR = 0, MaxG = 0, MaxB = 0, MinR = 0, MinG = 0, MinB = 0;
};
using TTetrahedronsArray = std::vector<TTetrahedron>;
using TBGRAPixel128Array = std::vector<TBGRAPixel128>;
using TTetraProgress = std::function<void(int percent)>;

// Face f of a tetrahedron: 0 = (V0, V1, V2), 1 = (V0, V1, V3), 2 = (V0, V2, V3), 3 = (V1, V2, V3).
std::array<int32_t, 3> GetTetrahedronFace(const TTetrahedron& t, int f);

// Slots by grid cell of their bounding boxes, each list in slot order, so that a lookup tests
// only the slots whose box can hold the colour and still takes the first in slot order. Built
// after the mesh is finished; any change to the tetrahedra drops it.
struct TTetraSearchIndex {
  bool Valid = false;
  int Cells = 0;  // per axis
  double Origin[3] = {0, 0, 0};
  double Step[3] = {1, 1, 1};
  double High[3] = {0, 0, 0};  // the largest box maximum per axis
  std::vector<std::vector<int32_t>> Slots;
  // The cell of a coordinate on axis k, clamped to the grid.
  int CellOf(int k, double x) const;
};

struct TTetrahedralization {
  // Slots 0 .. TetraCount-1 are in use. The array grows on demand up to Capacity.
  TTetrahedronsArray Tetrahedra;
  int32_t TetraCount = 0;
  int64_t Capacity = 0;  // 2 x N x N for N sources
  TBGRAPixel128Array VertexNormals;       // fourth float: hull faces touching the vertex
  TBGRAPixel128Array DestinationNormals;  // fourth float 1 when set
  TBGRAPixel128 Center{};
  TBGRAPixel128 InitialCenter{};
  float MaxDistance = -1;  // -1 or 0: no limit
  TImage128 Sources{};
  TImage128 Destinations{};
  TBooleanArray NeutralFlags;
  TBooleanArray Enclosed;
  float ExtrapolationLimit = 0;
  std::array<int32_t, 3> LastFace{-1, -1, -1};
  std::array<TBGRAPixel128, 3> LastProjection{};
  int32_t LastTetra = -1;
  int32_t LastExtrapolatedTetra = -1;
  TBooleanArray Used;
  // "Color inside Tetrahedron Error!" is shown once per build.
  bool NaNReported = false;
  TTetraSearchIndex SearchIndex;

  TTetrahedralization();
  ~TTetrahedralization();
  TTetrahedralization(const TTetrahedralization& other);
  TTetrahedralization& operator=(const TTetrahedralization& other);

  int32_t N() const { return Sources.Size; }
  void Init();
  // Copies the lists; lists of unequal length are refused with a report (false).
  bool SetData(const TImage128& sources, const TImage128& destinations, const TBooleanArray& neutral);
  void Free();
  bool CalcTetrahedralization(bool reportErrors, bool debugView, bool stepDebug, float extrapolationLimit,
                              const TTetraProgress& progress);
  bool AddVertex(int32_t index, bool reportErrors);
  void AddTetraheadron(int32_t a, int32_t b, int32_t c, int32_t d);
  // The slots given first are tested first (the answer does not depend on the order).
  bool TryAddTetrahedron(int32_t a, int32_t b, int32_t c, int32_t d, int32_t firstCheck = -1,
                         int32_t secondCheck = -1);
  bool CalcBodyCenter();
  // False when the body centre cannot be found (the hull faces are set all the same).
  bool CalcExternalFaces();
  bool CalcNormals();
  void MarkHullTetrahedra(bool trim);
  void BuildSearchIndex();
  // Slot order: the tetrahedron's sources as four colours.
  std::array<TBGRAPixel128, 4> TetraColors(const TTetrahedron& t) const;
};

// |(a-d) . ((b-d) x (c-d))| / 6.
double TetrahedronVolume(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                         const TBGRAPixel128& d);
// Sign of d's distance from the plane through a, b, c (unit normal (b-a) x (c-a)); 0 within 0.001.
int PointSideOfPlane(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                     const TBGRAPixel128& d);
bool TetrahedronsIntersect(const TTetrahedralization& mesh, const TTetrahedron& a, const TTetrahedron& b);
bool SegmentCrossesTriangle(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                            const TBGRAPixel128& p, const TBGRAPixel128& q);

// Lookup.
bool ColorInsideTetrahedronFast(const TBGRAPixel128& p, const TBGRAPixel128& a, const TBGRAPixel128& b,
                                const TBGRAPixel128& c, const TBGRAPixel128& d);
// nanReported, when given, shows the NaN message only while it is false, then sets it.
bool ColorInsideTetrahedron(const TBGRAPixel128& p, const TBGRAPixel128& a, const TBGRAPixel128& b,
                            const TBGRAPixel128& c, const TBGRAPixel128& d, float& minWeight,
                            bool* nanReported = nullptr);
void BarycentricInterpolation(const TBGRAPixel128& p, const std::array<TBGRAPixel128, 4>& vertices,
                              const std::array<TBGRAPixel128, 4>& destinations, TBGRAPixel128& result);
int32_t FindTetrahedronInTetrahedralization(const TBGRAPixel128& color, const TImage128& sources,
                                            TTetrahedralization& mesh);
void InterpolateInTetrahedralization(TTetrahedralization& mesh, const TBGRAPixel128& color, int32_t slot,
                                     TBGRAPixel128& result);
void CalcNeutralAtLuminance(const TTetrahedralization& mesh, TBGRAPixel128& neutral, float l);
int32_t FindExtrapolatedTetrahedron(TTetrahedralization& mesh, const TBGRAPixel128& color,
                                    std::array<int32_t, 3>& face, double& w0, double& w1, double& w2,
                                    double& d0, double& d1, double& d2);
void TetrahedralizationCalcColor(TTetrahedralization& mesh, const TBGRAPixel128& color, bool reportErrors,
                                 bool debugView, bool interpolateOnly, TBGRAPixel128& result);

std::string IntegersToStr(int32_t a, int32_t b, int32_t c);
std::string IntegersToStr(int32_t a, int32_t b, int32_t c, int32_t d);

// The viewer. The engine calls ShowTetrahedralizationViewer at the debug points; it does
// nothing until the gui part installs a procedure.
using TTetrahedralizationViewerProc = void (*)(const TTetrahedralization& mesh, bool debugMarks, float r,
                                               float g, float b);
extern TProcedureVariable<TTetrahedralizationViewerProc> TetrahedralizationViewerProc;
void ShowTetrahedralizationViewer(const TTetrahedralization& mesh, bool debugMarks, float r, float g, float b);

// What the viewer computes without a toolkit.
struct TViewerPoint {
  int X, Y;
};
TViewerPoint ViewerProject(float r, float g, float b, int width, int height, double rotation, double tilt);
// Shown when the filter is empty, contains " " + index + " ", or "?" + a vertex index + " ".
bool ViewerTetraPassesFilter(const std::string& filter, int32_t index, const TTetrahedron& t);
// Every intersecting pair of tetrahedra in use (i < j).
std::vector<std::pair<int32_t, int32_t>> FindIntersectingTetrahedra(const TTetrahedralization& mesh);
// The viewer's copy: the mesh with its hull faces, body centre and normals recomputed.
void PrepareViewerMesh(TTetrahedralization& copy);

}  // namespace chromlet
