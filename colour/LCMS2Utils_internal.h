// Building blocks of the built-in profiles, shared by the constructors in LCMS2Utils*.cpp.
#pragma once

#include <lcms2.h>

namespace chromlet::colour_internal {

// Takes ownership of the curve (freed here); primaries as x, y pairs R, G, B with Y = 1.
cmsHPROFILE CreateBuiltInProfile(const char* description, const cmsCIExyY& white,
                                 const double primaries[6], cmsToneCurve* curve);
cmsCIExyY WhiteFromTemp(double kelvin);
cmsCIExyY WhiteXY(double x, double y);
cmsToneCurve* PowerCurve(double gamma);
cmsToneCurve* SRGBCurve();
cmsToneCurve* Rec709Curve();
cmsToneCurve* LinearCurve();

}  // namespace chromlet::colour_internal
