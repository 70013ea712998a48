// Halving and doubling the level count of a cubic 3D LUT while keeping its mapping: the new
// grid spans the same input range 0..1 and samples the old one with the tricubic lookup.
// Node order: red fastest. The doubled LUT is smoothed afterwards, since the Catmull-Rom
// samples overshoot near sharp changes.
#include <new>

#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::GridCoordinate;

namespace {

// Every node of lut sampled from source at its grid colour.
void SampleCubic(T3DLut& lut, const T3DLut& source) {
  const int m = lut.NumLevels;
  int64_t i = 0;
  for (int b = 0; b < m; ++b)
    for (int g = 0; g < m; ++g)
      for (int r = 0; r < m; ++r, ++i) {
        float vr = GridCoordinate(r, m), vg = GridCoordinate(g, m), vb = GridCoordinate(b, m);
        source.ProcessColorTricubicSingle(vr, vg, vb);
        lut.PlaneR[i] = vr;
        lut.PlaneG[i] = vg;
        lut.PlaneB[i] = vb;
      }
}

}  // namespace

void T3DLut::DownSample2xCubic() {
  if (NumLevels < 2 || PlaneR == nullptr) return;
  try {
    T3DLut old;
    old.CopyFrom(this);
    if (old.PlaneR == nullptr) throw std::bad_alloc();
    SetSizeIfChanged(NumLevels / 2);
    if (PlaneR == nullptr) throw std::bad_alloc();
    SampleCubic(*this, old);
  } catch (...) {
    ShowMessageProc("Exception in T3DLut.DownSample2xCubic");
  }
}

void T3DLut::UpSample2xCubic(const T3DLut& src) {
  if (&src == this) {
    ShowMessage("Error in UpSample2xCubic - src=dest");
    return;
  }
  FreeArrays();
  if (src.NumLevels < 1 || src.PlaneR == nullptr || !SetSize(2 * src.NumLevels - 1)) return;
  SampleCubic(*this, src);
  for (int pass = 0; pass < 3; ++pass) Smooth(0.0f);
}

}  // namespace chromlet
