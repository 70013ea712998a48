// Temporary: the float pixel until the image buffer headers land.
#pragma once

namespace chromlet {

struct TBGRAPixel128 {
  float B, G, R, A;
};

}  // namespace chromlet
