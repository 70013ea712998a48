// The 3D LUT: float planes R, G, B and a weight plane over a grid of NumLevelsRH × NumLevelsGS ×
// NumLevelsBL nodes, node (r, g, b) at entry r + NumLevelsRH × (g + NumLevelsGS × b) (red, the
// first axis, fastest). Node values are not limited to 0..1. Lookups, image application, the
// stream records and the .cube/.3dl files are split over the Lib3DLUT_*.cpp files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/LibColorSpaces.h"
#include "core/Images.h"
#include "core/Images128.h"
#include "core/Images64.h"
#include "core/ImagesVBPP.h"
#include "lut/LibLUT.h"

namespace chromlet {


using TPresetLines = std::vector<std::string>;

class T3DLut : public TLut {
 public:
  T3DLut();
  ~T3DLut() override;

  std::string ImageProfile;
  std::string InputGamma;
  int32_t NumLevelsRH = 0;
  int32_t NumLevelsGS = 0;
  int32_t NumLevelsBL = 0;
  bool WrapHue = false;
  std::unique_ptr<std::stringstream> PresetStream;
  uint8_t ColorSpace = lcsProfileRGB;
  TColorModelPreferences ColorModelPreferences{};
  bool GammaEncoded = false;
  std::string UserTags;
  std::string Comment;
  int32_t UseCount = 0;

  // Sizing. SetSize and SetSize3 do not free planes held before (SetSizeIfChanged does).
  bool SetSize(int32_t n);
  bool SetSize3(int32_t numLevelsRH, int32_t numLevelsGS, int32_t numLevelsBL);
  void SetSizeIfChanged(int32_t n);
  void SetDefault();

  // Copying.
  void CopyFrom(const T3DLut* src);
  void CopyRGBFrom(const T3DLut& src);
  void CopyMaskedFrom(const T3DLut& src);

  // Node access by node numbers.
  float GetVal(const float* plane, int b, int g, int r) const;
  void SetVal(float* plane, int b, int g, int r, float value);
  float GetValExtrapolated(const float* plane, int b, int g, int r) const;
  void SetValClamped(int r, int g, int b, float valueR, float valueG, float valueB);

  // Whole-LUT arithmetic, any shape, no change event.
  void ScaleChannels(float factorR, float factorG, float factorB);
  void ScaleAndOffset(float scale, float offset);
  void Desaturate(float factor);
  float PlaneMax(const float* plane) const;
  float MaxValue() const;

  // Lookups.
  void ProcessColorTetrahedralSingle(float& r, float& g, float& b) const;
  float TetrahedralInterpolation(const float* plane, float x, float y, float z) const;
  float TrilinearInterpolation(const float* plane, float x, float y, float z) const;
  void ProcessColorTricubicSingle(float& r, float& g, float& b) const;
  uint32_t ProcessColor(uint32_t colour) const;  // TColor, red in the low byte
  uint32_t ProcessColorBGRA32(uint32_t colour) const;
  uint32_t ProcessColorBGRA32Unchecked(uint32_t colour) const;
  uint32_t ProcessColorBGRA32InGammaProfile(uint32_t colour) const;
  void ProcessLutByLutCubic(T3DLut& dest, const T3DLut& processor, float strength) const;

  // Image application: every pixel through the tetrahedral lookup. Src and Dest may be the
  // same record; several threads may apply one LUT to disjoint strips at once.
  void ProcessImage24(const TImage32& src, TImage32& dest, bool dither) const;
  void ProcessImage(const TImage32& src, TImage32& dest, bool dither) const;
  void ProcessImage64(const TImage64& src, TImage64& dest, bool useAlpha) const;
  void ProcessImage128(const TImage128& src, TImage128& dest, float strength, bool quiet) const;
  void ProcessImage64To32(const TImage64& src, TImage32& dest, bool useAlpha) const;
  void ProcessImage64ToAlpha(const TImage64& src, TImage64& dest) const;
  void ProcessImageVBPP(const TImageVBPP& src, TImage32& dest, bool dither, bool useAlpha) const;
  // ProcessImageVBPP of a LinearRGB or custom-model LUT through a ProfileRGB copy made for the
  // call (LUTProcessing.cpp); a LUT of any other kind is applied as it is.
  void ProcessImageVBPPInProfile(const TImageVBPP& src, TImage32& dest, bool dither, bool useAlpha) const;

  // .3dl and .cube files. Writers compose the whole text and write it at once; readers take
  // "#IMAGEPROFILE" and "#INPUTGAMMA" back and, with readPreset, hand the lines after "#64BLOB"
  // to the caller in a list they create (the caller passes it empty).
  bool Save3dLut3DL(const std::u16string& fileName, const TPresetLines* presetLines,
                    const std::string& creator, const std::string& copyright,
                    const std::string& extraHeader, bool showErrors);
  bool Save3dLutCube(const std::u16string& fileName, const TPresetLines* presetLines,
                     const std::string& creator, const std::string& extraHeader);
  bool LoadFrom3DLFile(const std::u16string& fileName, bool showErrors, bool readPreset,
                       std::unique_ptr<TPresetLines>* presetLines);
  bool LoadFrom3DL(std::istream& stream, const std::u16string& fileName, bool showErrors,
                   bool readPreset, std::unique_ptr<TPresetLines>* presetLines);
  bool LoadFromCubeFile(const std::u16string& fileName, bool showErrors, bool readPreset,
                        std::unique_ptr<TPresetLines>* presetLines);
  bool LoadFromCube(std::istream& stream, const std::u16string& fileName, bool showErrors,
                    bool readPreset, std::unique_ptr<TPresetLines>* presetLines);
  // Without a LUT: checks the size line and collects the preset lines only.
  static bool LoadFromCube(T3DLut* lut, std::istream& stream, const std::u16string& fileName,
                           bool showErrors, bool readPreset,
                           std::unique_ptr<TPresetLines>* presetLines);

  // Stream records "3DLB" and "3DLA".
  void SaveToStream(std::ostream& stream, bool withPreset);
  bool LoadFromStream(std::istream& stream, bool& changed);
  void SaveToStreamSingleChannel(std::ostream& stream);
  bool LoadFromStreamSingleChannel(std::istream& stream, bool& changed);

  // Whole-LUT smoothing, weight-plane operations, resampling and masks
  // (Lib3DLUT_Smoothing.cpp, Lib3DLUT_Resample.cpp, Lib3DLUT_Masks.cpp). Each changes the LUT
  // in place on the caller's thread; "cubic" ones do nothing on a LUT whose NumLevels is 0.
  void SmoothPlane(float* plane, float strength);
  void Smooth(float strength);
  void SmoothSaturationExtrapolate(float strength);
  void SmoothOffsetPair(float strength, float ignored = 0.0f);
  void ScaleDifferences(const T3DLut& other, float weightLow, float weightMid, float weightHigh);  // cubic
  void SmoothTensions(float strength);   // cubic
  void SmoothNoise(float strength);      // cubic
  void SmoothMidtones(float strength);   // cubic
  void SmoothLuminance(float strength);
  void SmoothLuminanceSXY(float strength);
  void SmoothLuminanceHSL(float strength);
  void Clamp01();
  void NormalizePlane(float* plane);
  void ResetWeights();
  void ClampWeights();
  void ScaleWeights(float factor);
  void OffsetWeights(float offset);
  void InvertWeights();
  void RampWeights(float low, float high);
  void BandWeights(float a, float b, float c, float d);
  void DilateWeights();  // cubic
  void WeightsToRGB();
  void ChromaToWeights();
  void LumaToWeights();
  void TensionToWeights();  // cubic
  void FadeWeightsInShadows();
  void RescaleToWeightLuma(const T3DLut& other);
  void DownSample2xCubic();
  void UpSample2xCubic(const T3DLut& src);
  void ExtractDifference(const T3DLut* a, const T3DLut* b);      // cubic
  void ExtractDifferenceSXYe(const T3DLut* a, const T3DLut* b);  // cubic
  void ApplyMask(const T3DLut& src, const T3DLut& maskLut, int method, const T3DLut* base);
  void ProcessMaskAlpha(const TImage32& qualifier, const TImage32& source, TImage32& dest) const;
  void ProcessMaskAlpha64(const TImage64& qualifier, const TImage32& source, TImage32& dest) const;
  void ProcessMaskAlphaInverted64(const TImage64& qualifier, const TImage32& source, TImage32& dest) const;
  void SmoothMaskPlane(float* plane, float strength);

  int64_t NodeCount() const {
    return int64_t(NumLevelsRH) * int64_t(NumLevelsGS) * int64_t(NumLevelsBL);
  }
};

void ProcessLutByLut(const T3DLut& src, T3DLut& dest, const T3DLut& processor, float strength);
// Every node of src as hue, saturation, lightness (hue 0..1) looked up in the mask; the
// mask's first output becomes all three outputs of the dest node.
void ProcessLutByLutHSL(const T3DLut& src, T3DLut& dest, const T3DLut& mask);

// Mask generators: a per-node formula of the node's output written into R, G and B (MaskFromHSP
// and MaskFromLCH write three coordinates). Keys are colours 0..1. MaskFromChannel and
// MaskFromLuminance walk any shape; the others are cubic. MaskFrom3DHSL looks every node's
// output, as hue/saturation/lightness, up in the painted mask and writes its first output.
void MaskFromChannel(T3DLut& lut, int channel);
void MaskFromCMYK(T3DLut& lut, int ink);
void MaskFromMinChannel(T3DLut& lut);
void MaskFromLuminance(T3DLut& lut);
void MaskFromHue(T3DLut& lut);
void MaskFromSaturation(T3DLut& lut);
void MaskFromWarmth(T3DLut& lut);
void MaskFromHSP(T3DLut& lut);
void MaskFromLCH(T3DLut& lut);
void MaskFromLabABDistance(T3DLut& lut, float keyR, float keyG, float keyB);
void MaskFromLabDistance(T3DLut& lut, float keyR, float keyG, float keyB);
void MaskFromHSPeABDistance(T3DLut& lut, float keyR, float keyG, float keyB);
void MaskFromHSPSaturation(T3DLut& lut, float keyR, float keyG, float keyB);
void MaskFromHSPPhase(T3DLut& lut, float keyR, float keyG, float keyB);
void MaskFromRGBDistance(T3DLut& lut, float keyR, float keyG, float keyB);
void MaskFrom3DHSL(T3DLut& lut, const T3DLut& paintedMask);
// Editing of the painted mask (its R plane; the hue axis wraps when WrapHue is set).
void MaximumR(T3DLut& lut);
void MinimumR(T3DLut& lut);
void FillMaskLut(T3DLut& lut);
void InvertLut(T3DLut& lut);

// Catmull-Rom pieces of the tricubic lookup on a cubic grid given as (plane, n).
float CubicSample(const float* plane, int n, int b, int g, int r);
float CatmullRomValue(float p0, float p1, float p2, float p3, float t);
float CubicInterp1D(const float* plane, int n, int b, int g, int r, float fR);
float CubicInterp2D(const float* plane, int n, int b, int g, int r, float fR, float fG);
float CubicInterp3D(const float* plane, int n, int b, int g, int r, float fR, float fG, float fB);

}  // namespace chromlet
