// The CIE 1931 2-degree standard colorimetric observer, xyY and XYZ conversions, and the
// chromaticity diagram of the colour matrix dialog painted into a TImage32. No toolkit.
//
// The table holds x-bar, y-bar, z-bar at 1 nm from 360 to 830 nm: the CIE's 5 nm values
// (colord-data) Sprague-interpolated, see windows/data/cie1931_2deg_sprague.py.
#pragma once

#include <cstdint>

#include "core/Images.h"

namespace chromlet {

inline constexpr int32_t kObserverFirstNm = 360;
inline constexpr int32_t kObserverLastNm = 830;
inline constexpr int32_t kObserverCount = kObserverLastNm - kObserverFirstNm + 1;
extern const float kObserver2deg[kObserverCount][3];

// The colour-matching functions at a wavelength (nm); 0, 0, 0 outside 360..830.
void ObserverXYZ(int32_t wavelength, float& x, float& y, float& z);
// x = X / (X + Y + Z), y = Y / (X + Y + Z) and Y; all 0 when the sum is not above 0.
void XYZToChromaticity(double X, double Y, double Z, double& x, double& y, double& outY);
// y is raised to 1e-5 when below it.
void ChromaticityToXYZ(double x, double y, double Y, double& X, double& outY, double& Z);

// Background of the diagram (a TColor, $00BBGGRR): dark grey.
inline constexpr TColor kDiagramBackground = 4210752;
// The spectral locus from 400 to 700 nm closed by the purple line, filled with the colours of
// its chromaticities (at Y = 0.4 y, through the XYZ-to-sRGB matrix, sRGB-encoded); the rest is
// kDiagramBackground. The image is (re)allocated to width × height; y runs upwards.
void MakeChromaticityDiagram(TImage32& image, int32_t width, int32_t height, double yMax, double yMin, double xMax,
                             double xMin);

}  // namespace chromlet
