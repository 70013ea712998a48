// The camera-raw default tone curve (ACR3) as the film-curve step reads it: the one table of
// lut/dng_default, x = i/1024, evaluated by linear interpolation. Engine only.
#pragma once

namespace chromlet {

inline constexpr int kDefaultToneCurveSamples = 1025;

// y for a linear x, limited to 0..1; x at or above 1 gives 1, x at or below 0 (and NaN) gives 0.
float EvaluateDefaultToneCurve(float x);

// Sample i of the table (0..1024), for the tests.
float DefaultToneCurveSample(int i);

}  // namespace chromlet
