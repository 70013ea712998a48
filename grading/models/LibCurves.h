// Curve files of other programs, exchanged with the master, red, green and blue curves of the
// curves step (and a luminance curve for Capture One):
//   .acv        Photoshop curves, binary big-endian, read and write
//   .rtc        RawTherapee curve text, one curve, read and write
//   .json       red, green and blue tone-response sample lists, read
//   .cube       the master curve as a 256-entry 1D LUT, write
//   .lrtemplate Lightroom develop template (Lua table text), read and write
//   .xmp        Camera Raw settings preset, write
//   .copreset   Capture One curve preset (XML), read and write
// Curve points are X 0..16384 and Y 0..32767. The routines hold no state, report through the
// message channels and return the neutral result; they touch only the curves passed in.
// Depends on core, colour's transfer functions and the curve model; no toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "grading/models/EnvGraphDots.h"

namespace chromlet {

// --- Photoshop, RawTherapee, JSON, cube ---
// Each curve may be nullptr (not read). False when the file cannot be opened or is not an .acv
// file, or when any requested curve was refused or the file ended before it; a refused curve
// keeps its points.
bool LoadACVCurves(const std::u16string& fileName, TEnvelopeDots* master, TEnvelopeDots* red,
                   TEnvelopeDots* green, TEnvelopeDots* blue);
// Every given curve must hold 2..19 points; the file is created only when all do.
bool SaveACVCurves(const std::u16string& fileName, const TEnvelopeDots& master, const TEnvelopeDots* red,
                   const TEnvelopeDots* green, const TEnvelopeDots* blue);
// The file's points join the curve's own (AddDot with snap 100).
bool LoadSplineCurve(const std::u16string& fileName, TEnvelopeDots& curve);
bool SaveSplineCurve(const std::u16string& fileName, const TEnvelopeDots& curve);
// False when the file cannot be read or a channel's list is missing (that curve is unchanged).
bool LoadJSONCurves(const std::u16string& fileName, TEnvelopeDots& red, TEnvelopeDots& green,
                    TEnvelopeDots& blue);
// Entry i is the curve at i / 255 decoded to linear light by the gamma kind (TGammaKind).
bool SaveCube1DCurve(const std::u16string& fileName, TEnvelopeDots& curve, uint8_t gammaKind);

// --- Lightroom, Camera Raw, Capture One ---
// Writes copies of the curves thinned to at most 14 points; extraLine (may be empty) is written
// as it is among the settings. True only when the whole file was written.
bool SaveLRTemplateCurves(const std::u16string& fileName, const TEnvelopeDots& master,
                          const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                          const std::string& extraLine);
// False only when the file cannot be read; curves the file does not list stay as they are.
bool LoadLRTemplateCurves(const std::u16string& fileName, TEnvelopeDots& master, TEnvelopeDots& red,
                          TEnvelopeDots& green, TEnvelopeDots& blue);
// extraText (may be empty) goes on a line of its own among the settings attributes.
bool SaveXMPCurves(const std::u16string& fileName, const TEnvelopeDots& master, const TEnvelopeDots& red,
                   const TEnvelopeDots& green, const TEnvelopeDots& blue, const std::string& extraText);
// luminance may be nullptr. True when the file was read and every requested curve parsed;
// a curve that cannot be parsed is reported and keeps its points.
bool LoadCaptureOneCurves(const std::u16string& fileName, TEnvelopeDots& master, TEnvelopeDots& red,
                          TEnvelopeDots& green, TEnvelopeDots& blue, TEnvelopeDots* luminance);
bool SaveCaptureOneCurves(const std::u16string& fileName, const TEnvelopeDots& master,
                          const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                          const TEnvelopeDots& luminance);

}  // namespace chromlet
