// Internals of the retouching filter for the tests.
#pragma once

#include <cstdint>

#include "core/Images64.h"

namespace chromlet::retouchdetail {

// The OpenCL blur with the given program and kernel (arguments: source, destination, maskK,
// maxRadius). False, with the image untouched, when it could not run; a failed kernel run
// is reported as "VariableBlur OpenCL Error!".
bool VariableBlurOpenCL(TImage64& image, float k, const char* source, const char* kernelName);

// The radius search probing every pixel of every ring, the reference of FindBlackRadius.
void FindBlackRadiusReference(TImage64& mask, int32_t maxRadius);

}  // namespace chromlet::retouchdetail
