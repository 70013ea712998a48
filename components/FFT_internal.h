// Test seam of the FFT: the next TFFTClass made behaves as if its buffers could not be had.
#pragma once

namespace chromlet::fftdetail {

extern bool FailNextAllocation;

}  // namespace chromlet::fftdetail
