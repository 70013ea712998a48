// The retouching filter: smooths the broad tones of a 16-bit image (skin) and keeps fine detail
// and sharp edges. The image splits into a blurred base and a detail layer around 32768; a
// radius map gives every pixel the distance to the nearest strong local contrast; the base is
// blurred with that per-pixel radius (processor, or the OpenCL "gaussian_blur" kernel) and the
// detail is added back. Works on TImage64 words R, G, B, A; the alpha carries the radius map
// as radius × 100. Engine only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/Images64.h"

namespace chromlet {

using TRetouchProgress = std::function<void(int32_t step)>;

// Mode 1 returns the detail mask, mode 2 the radius map as grey, any other mode the result.
// OnProgress (may be empty) hears the steps 0 to 6.
void RetouchImage64(TImage64& image, int32_t contrastGain, int32_t threshold, int32_t maxRadius,
                    int32_t blurRadius, int32_t blurScheme, float detailFactor, int32_t mode,
                    bool useProcessor, const TRetouchProgress& onProgress);

// Image := its multi-scale blur (scheme 1..5, any other: none); detail := 32768 + (image before
// − image after) / 2.
void MultiScaleBlur(TImage64& image, TImage64& detail, int32_t radius, int32_t scheme);

// Alpha and green := 100 × the distance of each pixel to the nearest pixel with R > 20000,
// limited by the border distance and maxRadius.
void FindBlackRadius(TImage64& mask, int32_t maxRadius);

// The processor blur: four recursive passes (rows there and back, columns down and up) whose
// strength follows each pixel's alpha × k. Alpha is left as it is.
void VariableBlurCPU(TImage64& image, float k);
// One pass over count pixels of image from pixel index first on, step pixels apart.
void VariableBlurLine(int64_t first, int64_t step, int32_t count, TImage64& image, float k);

// The OpenCL blur (a disc of radius alpha / 65535 × round(k × 65535), at most 125); where the
// graphics-card path cannot run, the image keeps its pixels and gets the processor blur.
void VariableBlur(TImage64& image, float k);

}  // namespace chromlet
