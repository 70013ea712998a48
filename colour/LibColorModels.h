// The record that ties a grid colour model's two conversions to its display scale. Users of
// "the current model" read one record through one pointer, so a conversion never pairs one
// model's forward routine with another's inverse or scale.
// Depends on nothing but the model kinds.
#pragma once

#include "colour/GridColorModelKinds.h"

namespace chromlet {

inline constexpr TGridColorModel kDefaultGridColorModel = gcmHSPe;

struct TColorModelRecord {
  TGridColorModel Model;
  TRGBToModelProc RGBToModel;
  TModelToRGBProc ModelToRGB;
  float Scale;  // display scale of the grid pages
};

}  // namespace chromlet
