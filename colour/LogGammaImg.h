// A gamma kind applied to every pixel of an image, either direction: decoding to linear light or
// encoding linear light by the kind (plain by-kind dispatchers: kind 14 is a power of 2.4 here).
// Only R, G and B change; alpha is neither read nor written. Integer channels take results
// outside 0..1 as 0 or the channel's top (the ACES kinds leave 0..1 for some inputs).
// Depends on the transfer functions and the image records.
#pragma once

#include <cstdint>

#include "core/Images.h"
#include "core/Images128.h"
#include "core/Images64.h"

namespace chromlet {

// Two-image forms: nothing without pixel data; different pixel counts are reported and only
// the pixels both images hold are converted.
void Image32ProfileGammaToLinear(const TImage32& src, TImage32& dst, std::uint8_t kind);
void Image32ProfileLinearToGamma(const TImage32& src, TImage32& dst, std::uint8_t kind);
void Image128ProfileGammaToLinear(const TImage128& src, TImage128& dst, std::uint8_t kind);
void Image128ProfileLinearToGamma(const TImage128& src, TImage128& dst, std::uint8_t kind);
// In place.
void Image64ProfileGammaToLinear(TImage64& image, std::uint8_t kind);
void Image64ProfileLinearToGamma(TImage64& image, std::uint8_t kind);
// Decode, scale by factor, encode; results above 1 lowered to 1; dst alpha := src alpha.
void GammaScaleLinearPixel(const TBGRAPixel128& src, std::uint8_t kind, TBGRAPixel128& dst,
                           float factor);

}  // namespace chromlet
