/*
 * Converts a LUT's node values between RGB and two lightness-based colour models. All four
 * conversions share one loop and differ only in the per-node function they pass. In converted LUTs
 * the R plane holds lightness and the G and B planes the other two coordinates.
 */
#include "lut/Lib3DLUTConversions.h"

#include <cstdint>

#include "colour/RGBLabXYZ.h"
#include "core/ImagesColorModels.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// Each node's three values through convert(r, g, b, out0, out1, out2), written to the same node
// of dst after all three are read.
template <typename Convert>
void ConvertNodes(const T3DLut& src, T3DLut& dst, Convert convert) {
  // An empty source returns silently, before the size check can show its message.
  if (src.PlaneR == nullptr) return;
  const int64_t count = src.NodeCount();
  if (dst.NumLevelsRH != src.NumLevelsRH || dst.PlaneR == nullptr || dst.NodeCount() < count) {
    ShowMessage("Error in ConvertLUT_RGBtoSXY: Sizes differ");
    return;
  }
  // A flat index suffices because each node is converted independently; nodes of dst past count
  // keep their values.
  for (int64_t i = 0; i < count; ++i) {
    float a, b, c;
    convert(src.PlaneR[i], src.PlaneG[i], src.PlaneB[i], a, b, c);
    dst.PlaneR[i] = a;
    dst.PlaneG[i] = b;
    dst.PlaneB[i] = c;
  }
}

}  // namespace

void ConvertLUT_RGBtoSXY(const T3DLut& src, T3DLut& dst) {
  ConvertNodes(src, dst, [](float r, float g, float b, float& l, float& x, float& y) {
    RGBtoSXYeSingle(r, g, b, l, x, y);
    // A lightness of 50 is stored as 0.5.
    l = l / 100.0f, x = x / 100.0f, y = y / 100.0f;
  });
}

void ConvertLUT_SXYtoRGB(const T3DLut& src, T3DLut& dst) {
  ConvertNodes(src, dst, [](float l, float x, float y, float& r, float& g, float& b) {
    // Undoes the stored scale before converting, so 0.5 goes in as 50.
    SXYetoRGBSingle(l * 100.0f, x * 100.0f, y * 100.0f, r, g, b);
  });
}

void ConvertLUT_RGBtoHSL(const T3DLut& src, T3DLut& dst) {
  ConvertNodes(src, dst, [](float r, float g, float b, float& l, float& p, float& q) {
    RGBToHSLXY(r, g, b, l, p, q);
    l = l / 100.0f, p = p / 100.0f, q = q / 100.0f;
  });
}

void ConvertLUT_HSLtoRGB(const T3DLut& src, T3DLut& dst) {
  ConvertNodes(src, dst, [](float l, float p, float q, float& r, float& g, float& b) {
    HSLXYToRGB(l * 100.0f, p * 100.0f, q * 100.0f, r, g, b);
  });
}

}  // namespace chromlet
