// The 3x3 colour matrix record. It sits in core so that the camera-raw loader can hand out its
// matrix without core depending on colour; the matrix algebra is colour/ChannelMixerCircular.
// Depends on nothing.
#pragma once

namespace chromlet {

struct TColorMatrix {
  double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  float Offsets[3] = {0, 0, 0};  // added to R, G, B before the product, by MatrixApplyImage128 only
};

}  // namespace chromlet
