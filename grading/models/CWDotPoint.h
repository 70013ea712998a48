// One point of a colour wheel: the value a colour-wheel parameter stores and the colour
// science reads. Plain data, no dependencies; the wheel editor keeps its working state apart.
#pragma once

#include <cstdint>

namespace chromlet {

struct TCWDotPoint {
  int32_t X = 0;           // hundredths of the wheel radius, -100..100
  int32_t Y = 0;           // hundredths of the wheel radius, -100..100, upwards
  int32_t Brightness = 0;  // -128..128, read in hundredths
};

}  // namespace chromlet
