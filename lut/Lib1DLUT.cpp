#include "lut/Lib1DLUT.h"

#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

bool T1DLut::SetSize(int32_t n) {
  NumLevels = NumPoints = n;
  if (n < 0 || !AllocPlanes(n)) {
    NumLevels = NumPoints = 0;
    return false;
  }
  Valid = false;
  return true;
}

void T1DLut::SetSizeIfChanged(int32_t n) {
  if (n == NumLevels) return;
  Valid = false;
  FreeArrays();
  SetSize(n);
}

void T1DLut::SetDefault() {
  if (PlaneR != nullptr) {
    const float d = static_cast<float>(NumLevels - 1);
    for (int i = 0; i < NumLevels; ++i) PlaneR[i] = PlaneG[i] = PlaneB[i] = static_cast<float>(i) / d;
  }
  Valid = false;
  Name.clear();
}

void T1DLut::ProcessColor1DSingle(float& r, float& g, float& b) const {
  if (PlaneB == nullptr || NumLevels < 2) return;
  const int n = NumLevels;
  auto curve = [n](const float* p, float& v) {
    v = lutdetail::ClampUnit(v);
    int i;
    float f;
    lutdetail::Cell(v, n, i, f);
    v = (1 - f) * p[i] + f * p[i + 1];
  };
  curve(PlaneR, r);
  curve(PlaneG, g);
  curve(PlaneB, b);
}

}  // namespace chromlet
