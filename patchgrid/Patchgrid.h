// Patchgrid: finds the 24 patches of a 4 x 6 colour chart in an 8-bit BGRA image. This header is
// the library's whole public face: one C function, exported by its plain name. The library needs
// nothing of the program; the program loads it at run time and never links it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// pixels: width x height pixels of B, G, R, A bytes, rows from the top, stride width * 4; only
// read. chartType: accepted and ignored. points: 24 (x, y) int32 pairs owned and zeroed by the
// caller, written all at once when the chart is found, in pixels of the input image.
// Returns 1 when the points were written, else 0; callers look at the buffer, not at this.
__attribute__((visibility("default"))) int32_t getChartPoints(const uint8_t* pixels,
                                                              int32_t width, int32_t height,
                                                              int32_t chartType, int32_t* points);

#ifdef __cplusplus
}
#endif
