/*
 * Looks up the bytes one value of a type takes; codes from 16 up give 0.
 */
#include "lut/dng_tags.h"

namespace chromlet {

uint32_t TagTypeSize(uint32_t type) {
  static constexpr uint8_t kSizes[16] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 2, 8};
  return type < 16 ? kSizes[type] : 0;
}

}  // namespace chromlet
