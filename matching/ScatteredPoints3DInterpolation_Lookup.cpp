// The lookup of one colour through the mesh: barycentric inside, from a hull face along the
// vertex normals outside.
#include "matching/ScatteredPoints3DInterpolation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "matching/Images128Utils.h"
#include "matching/ScatteredPoints3DInterpolation_internal.h"
#include "platform/Translation.h"

namespace chromlet {

using namespace mesh_internal;

namespace {

constexpr double kFastInsideTolerance = -9e-19;
// Compared with the raw sub-determinants, before they are divided by d0, so it bounds six times a
// volume, not a weight: with d0 = 0.001 it corresponds to a weight of 4e-7.
constexpr double kWeightSnap = 4e-10;
constexpr float kGamutWarningRed = 3;
constexpr double kParallelLimit = 1e-9;
// An absolute area, not a fraction of the triangle, so it is relatively looser for small triangles
// than for large ones.
constexpr double kAreaSlack = 0.001;
constexpr double kAreaMin = 1e-33;
// Marks "no tetrahedron" in the red channel; TetrahedralizationCalcColor recognises it by testing
// for red above -100, which leaves room for mapped colours that are slightly negative.
constexpr float kNotFoundRed = -1000;

double TriangleArea(V3 a, V3 b, V3 c) { return Length(Cross(b - a, c - a)) / 2; }

TBGRAPixel128 Weighted4(const TBGRAPixel128& acc, const TBGRAPixel128& p, double w) {
  return {float(acc.B + w * p.B), float(acc.G + w * p.G), float(acc.R + w * p.R), float(acc.A + w * p.A)};
}

}  // namespace

// Replacing one vertex at a time by p gives four determinants that add up to d0; p is inside when
// none of them has the opposite sign to d0. Points on a face, an edge or a corner count as inside.
bool ColorInsideTetrahedronFast(const TBGRAPixel128& p, const TBGRAPixel128& a, const TBGRAPixel128& b,
                                const TBGRAPixel128& c, const TBGRAPixel128& d) {
  if (OutsideBox4(p, a, b, c, d)) return false;
  const double d0 = Det4(a, b, c, d);
  double di[4] = {Det4(p, b, c, d), Det4(a, p, c, d), Det4(a, b, p, d), Det4(a, b, c, p)};
  if (d0 > 0) {
    for (double x : di)
      if (x < kFastInsideTolerance) return false;
    return true;
  }
  if (d0 < 0) {
    for (double x : di)
      if (x / d0 < kFastInsideTolerance) return false;
    return true;
  }
  return false;  // flat, or NaN
}

// A true return means only that minWeight was computed, not that p is inside: the caller must also
// test minWeight >= 0. On a box rejection or a NaN, minWeight keeps the value the caller gave it.
bool ColorInsideTetrahedron(const TBGRAPixel128& p, const TBGRAPixel128& a, const TBGRAPixel128& b,
                            const TBGRAPixel128& c, const TBGRAPixel128& d, float& minWeight, bool* nanReported) {
  try {
    if (OutsideBox4(p, a, b, c, d)) return false;
    double d0 = Det4(a, b, c, d);
    double di[4] = {Det4(p, b, c, d), Det4(a, p, c, d), Det4(a, b, p, d), Det4(a, b, c, p)};
    // A NaN coordinate gets past the box test, because every comparison with it is false, so it
    // has to be caught here.
    if (std::isnan(d0) || std::isnan(di[0]) || std::isnan(di[1]) || std::isnan(di[2]) || std::isnan(di[3])) {
      if (!nanReported || !*nanReported) ShowMessageProc(_("Color inside Tetrahedron Error!"));
      if (nanReported) *nanReported = true;
      return false;
    }
    if (d0 == 0) {
      minWeight = 0;
      return false;
    }
    // The sign of d0 depends only on the order of the vertices. Flipping all five values together
    // keeps their ratios and lets the tests below look for non-negative numbers alone.
    if (d0 < 0) {
      d0 = -d0;
      for (double& x : di) x = -x;
    }
    // Rounding can give a point on a shared face a tiny negative value in both neighbours, and
    // then neither would claim it. A value of -1e-10 becomes 0 here and counts as inside.
    for (double& x : di)
      if (std::fabs(x) < kWeightSnap) x = 0;
    if (di[0] >= 0 && di[1] >= 0 && di[2] >= 0 && di[3] >= 0) {
      minWeight = float(std::min({di[0], di[1], di[2], di[3]}) / d0);
    } else {
      // Outside, the result is the negative value nearest to zero, not the most negative one: with
      // d0 = 1 and values -0.2, -0.05, 0.5 and 0.75, minWeight is -0.05.
      double closest = -INFINITY;
      for (double x : di)
        if (x < 0) closest = std::max(closest, x);
      minWeight = float(closest / d0);
    }
    return true;
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in ColorInsideTetrahedron"));
    ShowMessageProc(_("Exception in ColorInsideTetrahedron: ") + Pixel128ToStr(p));
    return false;
  }
}

// Does not check that p is inside: outside, some weights are negative and the result is a linear
// extrapolation. The weights add up to 1, and p equal to v[1] gives 0, 1, 0, 0 and so exactly
// destinations[1]. A flat tetrahedron gives an all-zero pixel.
void BarycentricInterpolation(const TBGRAPixel128& p, const std::array<TBGRAPixel128, 4>& v,
                              const std::array<TBGRAPixel128, 4>& destinations, TBGRAPixel128& result) {
  const double d0 = Det4(v[0], v[1], v[2], v[3]);
  if (d0 == 0) {
    result = TBGRAPixel128{};
    return;
  }
  const double w[4] = {Det4(p, v[1], v[2], v[3]) / d0, Det4(v[0], p, v[2], v[3]) / d0,
                       Det4(v[0], v[1], p, v[3]) / d0, Det4(v[0], v[1], v[2], p) / d0};
  double r = 0, g = 0, b = 0, a = 0;
  for (size_t i = 0; i < 4; ++i) {
    r += w[i] * destinations[i].R;
    g += w[i] * destinations[i].G;
    b += w[i] * destinations[i].B;
    a += w[i] * destinations[i].A;
  }
  result = MakePixel128(float(r), float(g), float(b), float(a));
}

int32_t FindTetrahedronInTetrahedralization(const TBGRAPixel128& color, const TImage128& sources,
                                            TTetrahedralization& mesh) {
  try {
    // TetrahedralizationCalcColor moves Center whenever it goes on to extrapolate, so this sphere
    // is centred on the point the latest such call left.
    if (mesh.MaxDistance > 0 && Pixel128Distance(color, mesh.Center) > mesh.MaxDistance) return -1;
    if (color.R > kGamutWarningRed) ShowMessageProc(_("Find tetrahedron: Color is too far outside of 0-1 gamut!"));
    const int32_t n = sources.Size;
    const int32_t slots = int32_t(mesh.Tetrahedra.size());
    // The index lists, in slot order, every slot whose box reaches the colour's cell: the
    // slots it leaves out would fail the box test below.
    const TTetraSearchIndex& index = mesh.SearchIndex;
    const std::vector<int32_t>* candidates = nullptr;
    // The index describes the mesh's own sources, hence the comparison by address; other lists
    // take the full scan. Non-finite colours do too, since a NaN would pass the range test below
    // and reach CellOf.
    if (index.Valid && &sources == &mesh.Sources && std::isfinite(color.R) && std::isfinite(color.G) &&
        std::isfinite(color.B)) {
      const double x[3] = {color.R, color.G, color.B};
      for (int k = 0; k < 3; ++k)
        if (x[k] < index.Origin[k] || x[k] > index.High[k]) return -1;
      // Red varies fastest, then green, then blue: with 10 cells per axis, red cell 3, green cell
      // 2 and blue cell 1 give list (1 * 10 + 2) * 10 + 3 = 123.
      candidates = &index.Slots[size_t((index.CellOf(2, x[2]) * index.Cells + index.CellOf(1, x[1])) * index.Cells +
                                       index.CellOf(0, x[0]))];
    }
    const int32_t count = candidates ? int32_t(candidates->size()) : slots;
    for (int32_t c = 0; c < count; ++c) {
      const int32_t i = candidates ? (*candidates)[size_t(c)] : c;
      if (i >= slots) break;
      TTetrahedron& t = mesh.Tetrahedra[size_t(i)];
      if (t.V[0] < 0) continue;
      // One slot with an unusable vertex number ends the whole search with -1, whereas
      // FindExtrapolatedTetrahedron skips such a slot and continues.
      if (t.V[1] < 0 || t.V[2] < 0 || t.V[3] < 0 || t.V[0] >= n || t.V[1] >= n || t.V[2] >= n || t.V[3] >= n) {
        ShowMessageProc(_("Error in FindTetrahedronInTetrahedralization, I=") + std::to_string(i) + "  T:" +
                        IntegersToStr(t.V[0], t.V[1], t.V[2], t.V[3]) + " Len:" + std::to_string(slots) +
                        " SrcColors size:" + std::to_string(n));
        return -1;
      }
      // The stored box is the box of the four vertices: the same rejection, without the loads.
      if (color.R < t.MinR || color.R > t.MaxR || color.G < t.MinG || color.G > t.MaxG || color.B < t.MinB ||
          color.B > t.MaxB)
        continue;
      float minWeight = -1;
      // The first slot that accepts the colour wins, so a colour on a face shared by slots 4 and 9
      // is answered by slot 4.
      if (ColorInsideTetrahedron(color, sources.Data[t.V[0]], sources.Data[t.V[1]], sources.Data[t.V[2]],
                                 sources.Data[t.V[3]], minWeight, &mesh.NaNReported) &&
          minWeight >= 0) {
        std::sort(t.V.begin(), t.V.end());
        return i;
      }
    }
    return -1;
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in FindTetrahedronInTetrahedralization"));
    return -1;
  }
}

// A slot of -1 asks for a search first. When there is no usable slot, result keeps red at
// kNotFoundRed, which is the only sign of failure the caller gets.
void InterpolateInTetrahedralization(TTetrahedralization& mesh, const TBGRAPixel128& color, int32_t slot,
                                     TBGRAPixel128& result) {
  result = MakePixel128(kNotFoundRed, 0, 0, 0);
  if (slot == -1) slot = FindTetrahedronInTetrahedralization(color, mesh.Sources, mesh);
  if (slot < 0 || slot >= int32_t(mesh.Tetrahedra.size())) return;
  const TTetrahedron& t = mesh.Tetrahedra[size_t(slot)];
  if (t.V[0] < 0) return;
  const std::array<TBGRAPixel128, 4> dst = {mesh.Destinations.Data[t.V[0]], mesh.Destinations.Data[t.V[1]],
                                            mesh.Destinations.Data[t.V[2]], mesh.Destinations.Data[t.V[3]]};
  BarycentricInterpolation(color, mesh.TetraColors(t), dst, result);
}

// Finds the neutral sources closest in brightness below and above l and blends them linearly: with
// neighbours at 0.2 and 0.6 and l = 0.3, t is 0.25, so the darker one counts for 0.75. With
// neighbours on one side only, the nearest is taken as it is; with none, neutral is left unchanged
// after the message.
void CalcNeutralAtLuminance(const TTetrahedralization& mesh, TBGRAPixel128& neutral, float l) {
  const int32_t n = std::min(mesh.Sources.Size, int32_t(mesh.NeutralFlags.size()));
  int32_t low = -1, high = -1;
  float lowB = 0, highB = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!mesh.NeutralFlags[size_t(i)]) continue;
    const float b = Pixel128Brightness(mesh.Sources.Data[i]);
    // A source exactly at l counts as the upper neighbour, and one with a NaN brightness satisfies
    // neither test and is passed over.
    if (b < l) {
      if (low < 0 || b > lowB) {
        low = i;
        lowB = b;
      }
    } else if (b >= l) {
      if (high < 0 || b < highB) {
        high = i;
        highB = b;
      }
    }
  }
  if (low >= 0 && high >= 0) {
    const float span = highB - lowB;
    const float t = span > 0 ? (l - lowB) / span : 0.5f;
    const TBGRAPixel128 &a = mesh.Sources.Data[low], &b = mesh.Sources.Data[high];
    neutral = {(1 - t) * a.B + t * b.B, (1 - t) * a.G + t * b.G, (1 - t) * a.R + t * b.R, (1 - t) * a.A + t * b.A};
  } else if (low >= 0) {
    neutral = mesh.Sources.Data[low];
  } else if (high >= 0) {
    neutral = mesh.Sources.Data[high];
  } else {
    ShowMessageProc(_("Error in CalcNeutralAtLuminance, L=") + FloatToStrGeneral(l));
  }
}

// For each hull face, shifts the face's plane parallel to itself until it holds the colour, slides
// the three corners along their vertex normals onto that plane, and accepts the face if the colour
// lies in the resulting triangle. The first match is returned, with area weights in w0..w2 and the
// distances slid in d0..d2; on -1 these outputs are untouched.
int32_t FindExtrapolatedTetrahedron(TTetrahedralization& mesh, const TBGRAPixel128& color,
                                    std::array<int32_t, 3>& face, double& w0, double& w1, double& w2,
                                    double& d0, double& d1, double& d2) {
  const int32_t n = mesh.Sources.Size;
  const int32_t normals = int32_t(mesh.VertexNormals.size());
  const int32_t slots = int32_t(mesh.Tetrahedra.size());
  const V3 p = ToV3(color);
  for (int32_t i = 0; i < mesh.TetraCount && i < slots; ++i) {
    const TTetrahedron& t = mesh.Tetrahedra[size_t(i)];
    if (t.V[0] < 0 || !t.HasHullFace) continue;
    bool bad = false;
    for (int32_t v : t.V) bad |= v < 0 || v >= n || v >= normals;
    if (bad) {
      ShowMessageProc(_("Error in FindExtrapolatedTetrahedron, I=") + std::to_string(i) + "  T:" +
                      IntegersToStr(t.V[0], t.V[1], t.V[2], t.V[3]) + " Len:" + std::to_string(slots) +
                      " SrcColors size:" + std::to_string(n));
      continue;  // its faces cannot be read; the scan goes on
    }
    for (int f = 0; f < 4; ++f) {
      if (!t.HullFace[size_t(f)]) continue;
      const auto corners = GetTetrahedronFace(t, f);
      V3 s[3], nk[3], q[3];
      double tk[3];
      for (int k = 0; k < 3; ++k) {
        s[k] = ToV3(mesh.Sources.Data[corners[size_t(k)]]);
        nk[k] = ToV3(mesh.VertexNormals[size_t(corners[size_t(k)])]);
      }
      // Neither the length nor the direction of fn matters to tk, as it appears in both numerator
      // and denominator. The length does affect the kParallelLimit test, because it is twice the
      // face's area.
      const V3 fn = Cross(s[2] - s[0], s[1] - s[0]);
      for (int k = 0; k < 3; ++k) {
        const double along = Dot(fn, nk[k]);
        if (std::fabs(along) <= kParallelLimit) {
          q[k] = {0, 0, 0};
          tk[k] = 0;
        } else {
          // With s at the origin, fn = (1, 0, 0), a normal of (0.5, 0.87, 0) and p at red 0.5, tk
          // is 0.5 / 0.5 = 1 and q is (0.5, 0.87, 0).
          tk[k] = Dot(fn, p - s[k]) / along;
          q[k] = s[k] + nk[k] * tk[k];
        }
      }
      // A negative tk means the corner would have to slide backwards along its normal. The negated
      // form also rejects NaN, as do the two area tests below.
      if (!(tk[0] >= 0 && tk[1] >= 0 && tk[2] >= 0)) continue;
      const double area = TriangleArea(q[0], q[1], q[2]);
      if (!(area > kAreaMin)) continue;
      const double a0 = TriangleArea(p, q[1], q[2]), a1 = TriangleArea(p, q[0], q[2]), a2 = TriangleArea(p, q[0], q[1]);
      // The three triangles p forms with the sides add up to the area when p is inside and to more
      // when it is outside. The weights are not rescaled: an area of 0.01 with a sum of 0.0105
      // passes, and the weights then total 1.05.
      if (!(area + kAreaSlack >= a0 + a1 + a2)) continue;
      face = corners;
      w0 = a0 / area;
      w1 = a1 / area;
      w2 = a2 / area;
      for (int k = 0; k < 3; ++k)
        mesh.LastProjection[size_t(k)] = MakePixel128(float(q[k].R), float(q[k].G), float(q[k].B), 0);
      d0 = Length(q[0] - s[0]);
      d1 = Length(q[1] - s[1]);
      d2 = Length(q[2] - s[2]);
      return i;
    }
  }
  return -1;
}

// Tries the mesh first and extrapolates from the hull only if that fails. It writes the Last
// fields, Center and the normals into the mesh without a lock, so concurrent lookups must not
// share one mesh.
void TetrahedralizationCalcColor(TTetrahedralization& mesh, const TBGRAPixel128& color, bool reportErrors,
                                 bool debugView, bool interpolateOnly, TBGRAPixel128& result) {
  try {
    result = TBGRAPixel128{};
    mesh.LastFace[0] = -1;
    mesh.LastExtrapolatedTetra = -1;
    mesh.LastTetra = FindTetrahedronInTetrahedralization(color, mesh.Sources, mesh);
    if (mesh.LastTetra >= 0) {
      InterpolateInTetrahedralization(mesh, color, mesh.LastTetra, result);
      result.A = 0;
      return;
    }
    // The result stays all zero here; LastTetra = -1 tells the caller that nothing was found.
    if (interpolateOnly) return;
    // 4. A neutral point at the colour's brightness that the mesh can map.
    const bool haveNeutrals = BooleanArrayCountTrue(mesh.NeutralFlags) > 0;
    const float brightness = Pixel128Brightness(color);
    const float centreBrightness = Pixel128Brightness(mesh.InitialCenter);
    TBGRAPixel128 nt{};
    // Moves the target brightness in tenths from the colour's to the initial centre's until a
    // point maps: from 1.2 towards 0.5, step 3 tries 0.7 * 1.2 + 0.3 * 0.5 = 0.99. If no step
    // succeeds, the last point is used all the same.
    for (int i = 0; i <= 10; ++i) {
      const float k = float(i) / 10;
      SetLuminanceDiamond(mesh.InitialCenter, nt, (1 - k) * brightness + k * centreBrightness);
      if (haveNeutrals) CalcNeutralAtLuminance(mesh, nt, brightness);
      InterpolateInTetrahedralization(mesh, nt, -1, result);
      if (result.R > -100) break;
    }
    // 5. The centre moves to that point, for this lookup and the ones after it.
    mesh.Center = nt;
    // Must come before the hull search, which reads VertexNormals, and before the sum below, which
    // reads DestinationNormals.
    mesh.CalcNormals();
    const TBGRAPixel128& c = mesh.Center;
    // The search uses a point 10% further from the centre than the colour: centre 0.5 and colour
    // 1.2 give 1.27. The distances in d are therefore measured to this point.
    const TBGRAPixel128 far = MakePixel128(c.R + 1.1f * (color.R - c.R), c.G + 1.1f * (color.G - c.G),
                                           c.B + 1.1f * (color.B - c.B), 0);
    std::array<int32_t, 3> face{-1, -1, -1};
    double w[3] = {0, 0, 0}, d[3] = {0, 0, 0};
    const int32_t slot = FindExtrapolatedTetrahedron(mesh, far, face, w[0], w[1], w[2], d[0], d[1], d[2]);
    if (slot >= 0) {
      mesh.LastExtrapolatedTetra = slot;
      mesh.LastFace = face;
      TBGRAPixel128 sum{};
      for (size_t k = 0; k < 3; ++k) {
        TBGRAPixel128 target = mesh.Destinations.Data[face[k]];
        target.A = 0;
        const TBGRAPixel128& m = mesh.DestinationNormals[size_t(face[k])];
        // Each destination corner moves along its own normal by the distance its source corner
        // slid: a target of 0.9 with d = 0.2 and a normal component of 0.5 becomes 1.0.
        const TBGRAPixel128 moved = {float(target.B + d[k] * m.B), float(target.G + d[k] * m.G),
                                     float(target.R + d[k] * m.R), float(target.A + d[k] * m.A)};
        sum = Weighted4(sum, moved, w[k]);
      }
      Pixel128Clip(sum);
      result = sum;
      return;
    }
    // Without reportErrors a failure is silent, and result still holds what the last interpolation
    // in the loop above wrote; the -1 in the fourth float is set only when reporting.
    if (reportErrors) {
      ShowMessageProc(_("Failed to find tetrahedron for color ") + Pixel128ToStr(color));
      if (debugView) ShowTetrahedralizationViewer(mesh, true, color.R, color.G, color.B);
      result.A = -1;
    }
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in TetrahedralizationCalcColor"));
  }
}

}  // namespace chromlet
