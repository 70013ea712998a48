// Transfer functions: the gamma kinds of RGB working spaces, the camera log encodings and three
// fast tables for sRGB and L*. "Encode" is linear light to coded value, "decode" the reverse.
// Singles in and out, doubles in between. Depends only on the message procedure.
#pragma once

#include <cstdint>
#include <string>

namespace chromlet {

// One byte; only the low seven bits select the curve. 11 and 14 have no name, 14 takes the
// caller's exponent, 11 and everything above 15 are a pure power of 2.4.
enum TGammaKind : uint8_t {
  gkSRGB = 0,
  gkLinear = 1,
  gkRec709 = 2,
  gkRec2020 = 3,
  gkAdobeRGB = 4,
  gkProPhotoRGB = 5,
  gkMelissaRGB = 6,
  gkECIRGB = 7,
  gkProStarRGB = 8,
  gkCustomRGBLStar = 9,
  gkGamma18 = 10,
  gkPower24 = 11,
  gkACEScc = 12,
  gkACEScct = 13,
  gkCustomPower = 14,
  gkDCIP3 = 15,
};

enum TLogKind : uint8_t {
  lkOff = 0,
  lkLogC,
  lkACEScc,
  lkACEScct,
  lkBMDFilm,
  lkBMDFilm4K,
  lkBMDFilm46K,
  lkVisionLog,
  lkCinestyle,
  lkSLog,
  lkSLog2,
  lkSLog3,
  lkRedLog,
  lkRedLogFilm,
  lkRedLog3G10,
  lkDJIInspireLog,
  lkDJIDLogPh3,
  lkDJIDLogPh4Pro,
  lkCineon,
  lkPanasonicVLog,
  lkHLG,
  lkCanonLog,
  lkCanonLog2,
  lkCanonLog3,
  lkFujiFLog,
  lkNikonNLog,
  lkZCamZLog,
  lkZCamZLog2,
  lkInsta360ILog,
  lkLinear,
  lkRec709,
  lkPQ,
  lkCustom,
};
inline constexpr int kLogKindCount = 33;

// Per-curve functions.
float GammaSRGBToLinear(float value);
float LinearToGammaSRGB(float value);
float GammaLStarToLinear(float value);  // L* scaled to 0..1
float LinearToGammaLStar(float value);
float GammaRec709ToLinear(float value);
float LinearToGammaRec709(float value);
float GammaAdobeRGBToLinear(float value);
float LinearToGammaAdobeRGB(float value);
float GammaProPhotoToLinear(float value);
float LinearToGammaProPhoto(float value);
float Gamma18ToLinear(float value);
float LinearToGamma18(float value);
float GammaPQToLinear(float value);
float LinearToGammaPQ(float value);
float ACESccToLinear(float value);
float LinearToACEScc(float value);
float ACEScctToLinear(float value);
float LinearToACEScct(float value);
float GammaPowerToLinear(float value, float gamma);
float LinearToGammaPower(float value, float gamma);

// Dispatchers by gamma kind (the byte is masked with 0x7F first).
float GammaToLinearByKind(uint8_t kind, float value);
float LinearToGammaByKind(uint8_t kind, float value);
float GammaToLinearByKindExp(uint8_t kind, float value, float gamma);
float LinearToGammaByKindExp(uint8_t kind, float value, float gamma);
void GammaToLinearRGBByKind(float& r, float& g, float& b, float gamma, uint8_t kind);
void LinearToGammaRGBByKind(float& r, float& g, float& b, float gamma, uint8_t kind);
float GammaScaleLinear(uint8_t kind, float value, float factor);
std::string GetGammaKindName(uint8_t kind);

// Fast forms: table entry at round(value × 16384) inside 0..1, the formula outside.
void GammaSRGBToLinear3(float& r, float& g, float& b);
void LinearToGammaSRGB3(float& r, float& g, float& b);
float LinearToLStarFast(float value);
void InitGammaTables();

// Log encodings: one decode (log to linear) and one encode (linear to log) per kind.
float LogCToLinear(float value);
float LinearToLogC(float value);
float BMDFilmToLinear(float value);
float LinearToBMDFilm(float value);
float BMDFilm4KToLinear(float value);
float LinearToBMDFilm4K(float value);
float BMDFilm46KToLinear(float value);
float LinearToBMDFilm46K(float value);
float VisionLogToLinear(float value);
float LinearToVisionLog(float value);
float CinestyleToLinear(float value);
float LinearToCinestyle(float value);
float SLogToLinear(float value);
float LinearToSLog(float value);
float SLog2ToLinear(float value);
float LinearToSLog2(float value);
float SLog3ToLinear(float value);
float LinearToSLog3(float value);
float RedLogToLinear(float value);
float LinearToRedLog(float value);
float RedLogFilmToLinear(float value);
float LinearToRedLogFilm(float value);
float RedLog3G10ToLinear(float value);
float LinearToRedLog3G10(float value);
float DJIInspireLogToLinear(float value);
float LinearToDJIInspireLog(float value);
float DJIDLogPh3ToLinear(float value);
float LinearToDJIDLogPh3(float value);
float DJIDLogPh4ProToLinear(float value);
float LinearToDJIDLogPh4Pro(float value);
float CineonToLinear(float value);
float LinearToCineon(float value);
float VLogToLinear(float value);
float LinearToVLog(float value);
float HLGToLinear(float value);
float LinearToHLG(float value);
float CanonLogToLinear(float value);
float LinearToCanonLog(float value);
float CanonLog2ToLinear(float value);
float LinearToCanonLog2(float value);
float CanonLog3ToLinear(float value);
float LinearToCanonLog3(float value);
float FLogToLinear(float value);
float LinearToFLog(float value);
float NLogToLinear(float value);
float LinearToNLog(float value);
float ZLogToLinear(float value);
float LinearToZLog(float value);
float ZLog2ToLinear(float value);
float LinearToZLog2(float value);
float ILogToLinear(float value);
float LinearToILog(float value);
float LinearLogToLinear(float value);
float LinearToLinearLog(float value);

// Per-value forms of the log kinds for the LUT-wide conversions; kinds Off and Custom (and any
// value above 32) leave the value unchanged here, their handling belongs to those conversions.
float LogKindToLinear(uint8_t kind, float value);
float LinearToLogKind(uint8_t kind, float value);

std::string GetLogKindName(uint8_t kind);
// Names of kinds 0..31 joined by ";", then "Custom" when includeCustom.
std::string GetLogKindNames(bool includeCustom);

}  // namespace chromlet
