// LUT profile conversion: every node's own lattice colour goes to the old space (B), through the
// old LUT, and back to the new space (A), all nodes in one batch per transform (float R, G, B, A;
// alpha ignored).
#include "lut/LibLutConversion.h"

#include <vector>

#include "colour/LCMS2Utils.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

void ConvertLUTProfile(T3DLut& lut, cmsHPROFILE fromProfile, cmsHPROFILE toProfile) {
  try {
    TTransformHandle forward, backward;
    // Little CMS takes no missing profile: then neither transform exists.
    if (fromProfile != nullptr && toProfile != nullptr) {
      forward.reset(
          cmsCreateTransform(fromProfile, TYPE_RGBA_FLT, toProfile, TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
      backward.reset(
          cmsCreateTransform(toProfile, TYPE_RGBA_FLT, fromProfile, TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
    }
    if (forward != nullptr && backward != nullptr && lut.NumLevels >= 2 && lut.PlaneR != nullptr) {
      T3DLut old;
      old.CopyFrom(&lut);
      lut.SetDefault();
      const auto count = static_cast<size_t>(lut.NumPoints);
      std::vector<float> nodes(count * 4), looked(count * 4);
      for (size_t i = 0; i < count; ++i) {
        nodes[4 * i] = lut.PlaneR[i];
        nodes[4 * i + 1] = lut.PlaneG[i];
        nodes[4 * i + 2] = lut.PlaneB[i];
        nodes[4 * i + 3] = 1.0f;
      }
      cmsDoTransform(backward.get(), nodes.data(), looked.data(), static_cast<cmsUInt32Number>(count));
      for (size_t i = 0; i < count; ++i) {
        float* c = &looked[4 * i];
        old.ProcessColorTetrahedralSingle(c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k)
          if (c[k] < 0.0f) c[k] = 0.0f;
        c[3] = 1.0f;
      }
      cmsDoTransform(forward.get(), looked.data(), nodes.data(), static_cast<cmsUInt32Number>(count));
      for (size_t i = 0; i < count; ++i) {
        lut.PlaneR[i] = nodes[4 * i];
        lut.PlaneG[i] = nodes[4 * i + 1];
        lut.PlaneB[i] = nodes[4 * i + 2];
      }
    }
    lut.Clamp01();
  } catch (...) {
    ShowMessage("Exception in ConvertLUTProfile");
  }
}

}  // namespace chromlet
