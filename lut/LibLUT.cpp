/*
 * Manages the memory of the four planes, which come from calloc and go back through free, so a
 * plane put in from elsewhere must be malloc-compatible. AllocPlanes leaves NumLevels and
 * NumPoints alone: its caller has to set them to match, because Clear takes its byte count from
 * NumPoints.
 */
#include "lut/LibLUT.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

TLut::~TLut() { FreeArrays(); }

void TLut::FreeArrays() {
  for (float** plane : {&PlaneR, &PlaneG, &PlaneB, &PlaneWeight}) {
    std::free(*plane);
    *plane = nullptr;
  }
  NumLevels = 0;
  NumPoints = 0;
}

void TLut::SetNil(TLut* lut) {
  if (lut == nullptr) {
    ShowMessage("TLUT.SetNil Error! T3DLut not created!");
    return;
  }
  lut->NumLevels = 0;
  lut->NumPoints = 0;
  lut->PlaneR = lut->PlaneG = lut->PlaneB = lut->PlaneWeight = nullptr;
}

// The weight plane keeps its contents, and without planes no change event fires.
void TLut::Clear() {
  if (PlaneR == nullptr) return;
  const size_t bytes = static_cast<size_t>(NumPoints) * sizeof(float);
  std::memset(PlaneR, 0, bytes);
  std::memset(PlaneG, 0, bytes);
  std::memset(PlaneB, 0, bytes);
  FireChange();
}

bool TLut::AllocPlanes(int64_t count) {
  // A new size replaces the planes of the old one.
  for (float** plane : {&PlaneR, &PlaneG, &PlaneB, &PlaneWeight}) {
    std::free(*plane);
    *plane = nullptr;
  }
  // Caps a plane at 536870911 floats, so its byte size fits a signed 32-bit integer. The old
  // planes are already gone when this refuses.
  if (count < 0 || count > int64_t(std::numeric_limits<int32_t>::max()) / int64_t(sizeof(float)))
    return false;
  // At least one byte so that an empty plane still counts as allocated.
  const size_t bytes = count > 0 ? static_cast<size_t>(count) * sizeof(float) : 1;
  float** planes[4] = {&PlaneR, &PlaneG, &PlaneB, &PlaneWeight};
  for (float** plane : planes) {
    *plane = static_cast<float*>(std::calloc(1, bytes));
    if (*plane == nullptr) {
      for (float** p : planes) {
        std::free(*p);
        *p = nullptr;
      }
      return false;
    }
  }
  return true;
}

}  // namespace chromlet
