// ICC profiles baked into 3D LUTs: an abstract (Lab to Lab) or input (camera, scanner) profile
// is sampled by pushing a Hald identity of 81 steps per channel through Little CMS, giving an
// 81³ LUT in the working space; and the style file that lets a raw converter pick up an
// exported input profile. Colour science that stands on the LUT objects and their Hald reader
// (lut/), which in turn load ICC profiles through this unit.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <istream>
#include <string>

#include "lut/Lib3DLUT.h"

namespace chromlet {

// gammaKind (TGammaKind) is the working space's curve: an input profile sees the identity
// decoded by it, encoded with gamma 1.8 when forCaptureOne, then through InputProfileToneCurve.
// Failures are shown in the message box only with showMessages; the result is then false.
bool ICCTo3DLUT(const std::u16string& fileName, T3DLut& lut, cmsHPROFILE workingProfile, bool showMessages,
                uint8_t gammaKind, bool forCaptureOne);
// The whole stream is the profile; fileName only names the LUT and fills the messages.
bool ICCTo3DLUTFromStream(std::istream& stream, const std::u16string& fileName, T3DLut& lut,
                          cmsHPROFILE workingProfile, bool showMessages, uint8_t gammaKind, bool forCaptureOne);
// F(x) = x·1.0134926319497795·(1 − 0.9823980822781633·e^(−9.253395395571978·x)) + 9.825138857849394e−6,
// in double precision: deep shadows are lowered (slope about 0.0178 at 0), 1 maps to about 1.0134.
float InputProfileToneCurve(float x);
// Seven lines, each ended by LF: the style naming the profile file, with a new braced upper-case
// GUID. Attribute values are XML-escaped (& < > ").
bool SaveCostyleFile(const std::u16string& fileName, const std::u16string& profileName,
                     const std::u16string& styleName);

}  // namespace chromlet
