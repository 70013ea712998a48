// A 3D LUT applied in place to a FreeImage bitmap, scan line by scan line, without converting
// the bitmap to our image buffers. 24-bit lines are B, G, R; 32-bit B, G, R, A (alpha 0 pixels
// are skipped, others blended by alpha); 64-bit R, G, B, A of 16 bits (alpha not used).
// FreeImage's line 0 is the bottom row; each line is processed alone, so the order is immaterial.
#pragma once

struct FIBITMAP;

namespace chromlet {

class T3DLut;

// False (and the bitmap untouched) for a LUT of fewer than 2 levels or a depth other than 24,
// 32 or 64 bits.
bool ProcessFreeBitmapByLUT(FIBITMAP* bitmap, const T3DLut& lut);

}  // namespace chromlet
