// The 3D LUT: float planes R, G, B and a weight plane over a grid of NumLevelsRH × NumLevelsGS ×
// NumLevelsBL nodes, node (r, g, b) at entry r + NumLevelsRH × (g + NumLevelsGS × b) (red, the
// first axis, fastest). Node values are not limited to 0..1. Lookups, image application, the
// stream records and the .cube/.3dl files are split over the Lib3DLUT_*.cpp files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "colour/ChannelMixerCircular.h"
#include "colour/LibColorSpaces.h"
#include "core/Images.h"
#include "core/Images128.h"
#include "core/Images64.h"
#include "core/ImagesVBPP.h"
#include "lut/LibLUT.h"

namespace chromlet {

class TDNGCameraProfile;
class TEnvelopeDots;

using TPresetLines = std::vector<std::string>;
// Told a percentage 0..100 during a long operation; true asks it to stop.
using TLutProgressCallback = std::function<bool(int percent)>;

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

  // Compact .chs files, LUT images and the Photoshop byte list, the export-only text formats and
  // loading by extension (Lib3DLUT_Compact.cpp, _Images.cpp, _Export.cpp, _Dispatch.cpp).
  // SaveToCompactFile limits the LUT's own values to 0..1 first. The image writers allocate the
  // image; the readers size the LUT and leave it unchanged when they refuse the image.
  bool SaveToCompactFile(const std::u16string& fileName, const std::string& name, bool eightBit);
  bool LoadFromCompactStream(std::istream& stream);
  void SaveToGPUImage(TImage64& image) const;
  void SaveToHaldImage(TImage64& image) const;
  void SaveToStripImage(TImage64& image) const;
  void SaveToStripImageFlipped(TImage64& image) const;
  bool LoadFromGPUImage(const TImage64& image, bool showErrors);
  bool LoadFromGPUImage128(const TImage128& image, bool showErrors);
  bool LoadFromHaldImage(const TImage64& image, bool showErrors);
  bool LoadFromHaldImage128(const TImage128& image, bool showErrors);
  void GetPhotoshopByteList(std::string& text) const;
  bool Save3dLutSPI3D(const std::u16string& fileName) const;
  bool Save3DLutCinespace(const std::u16string& fileName) const;
  bool Save3dLutNucoda(const std::u16string& fileName, const TPresetLines* presetLines,
                       const std::string& creator) const;
  bool Save3dLutHoudini(const std::u16string& fileName) const;
  // ICC profiles, LUT images (.png, .tif, .tiff), .3dl and .cube, by the extension in any case.
  // workingProfile is a Little CMS profile handle (cmsHPROFILE); it, gammaKind (TGammaKind) and
  // forCaptureOne serve ICC profiles only.
  bool LoadFromFile(const std::u16string& fileName, bool showErrors, void* workingProfile,
                    uint8_t gammaKind, bool forCaptureOne);
  // ICC profile of deviceClass ('abst', 'prtr', 'mntr', 'scnr') with 'mft2' tables of lutSize
  // grid points (an even size gets one more); workingProfile is a cmsHPROFILE, gammaKind a
  // TGammaKind; baseProfileFileName (input profiles only) may be empty. Limits the LUT's values
  // to 0..1 first. True only when the file was written (Lib3DLUT_ICC.cpp).
  bool SaveICC(const std::u16string& fileName, int32_t lutSize, void* workingProfile, uint8_t gammaKind,
               uint32_t deviceClass, bool logC, bool gamma18, const std::u16string& baseProfileFileName,
               int32_t renderingIntent);
  // DNG camera profile export over a base profile of the target camera (Lib3DLUT_DCP.cpp): the
  // LUT split into RGB curves (written as .lrtemplate and .xmp presets naming the profile), a
  // tone curve and a hues × sats × vals LookTable; the .dcp goes into the output file's folder
  // as "<camera model> <output file name>". Cubic LUTs; limits the LUT's values to 0..1 first.
  // True only when the .dcp was saved. workingProfile is a cmsHPROFILE or nullptr.
  bool Save3DLutDCP(const std::u16string& baseProfileFileName, const std::u16string& outputFileName, int32_t hues,
                    int32_t sats, int32_t vals, void* workingProfile, bool outputIsLog, bool inheritToneCurve,
                    bool inheritLookTable, bool inheritHSV, const std::string& profileName,
                    const std::u16string& presetsFolder);
  // A cubic LUT of a camera profile's HueSatMap1 (when applyHueSat), LookTable and tone curve
  // (the ACR3 default without one), applied in linear ProPhoto RGB; forwardMatrix gets
  // ForwardMatrix1.
  bool LoadFromDCPXML(const TDNGCameraProfile& profile, bool applyHueSat, double (&forwardMatrix)[9],
                      void* workingProfile);
  bool LoadFromDCPStream(std::istream& stream, const std::u16string& fileName, double (&forwardMatrix)[9],
                         void* workingProfile, bool applyHueSat);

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

  // Analysis of a LUT and its rebuilding from itself (Lib3DLUT_Analysis.cpp). The weight plane
  // holds an image's colour coverage here: per node, the pixels in the cells around it divided
  // by the largest such count.
  void ClearWeights();
  void NormalizeWeights();
  void ImageCoverageToWeights(const TImage64& image);  // cubic
  // Mean CIE94 difference of the outputs over Self's nodes, weighted by other's coverage.
  float WeightedDifference(const T3DLut& other) const;  // cubic
  void GetHSLGains(float& hueGain, float& saturationGain, float& lightnessGain, float r, float g,
                   float b) const;
  void ProcessPixel128(const TBGRAPixel128& src, TBGRAPixel128& dst) const;
  // The matrix that best reproduces the LUT in linear light; matrix stays as it was (after a
  // message box) when too few usable colours exist.
  void FitColorMatrix(uint8_t gammaKind, TColorMatrix& matrix, float exponent) const;
  // The node whose output is nearest (R, G, B) by the sum of absolute differences; of equal
  // ones the first in the order red outer, green, blue inner.
  void FindNearestNode(int& ir, int& ig, int& ib, float r, float g, float b) const;  // cubic
  // Every node becomes the input whose output comes nearest it; true when finished, false when
  // the callback cancelled (the LUT is then partly rebuilt) or the LUT cannot be reversed.
  bool CalculateReverseLUT(const TLutProgressCallback& progress);  // cubic

  int64_t NodeCount() const {
    return int64_t(NumLevelsRH) * int64_t(NumLevelsGS) * int64_t(NumLevelsBL);
  }
};

// What a LUT does to colours, measured over its nodes (Lib3DLUT_Statistics.cpp). Ratios are 1.0
// for an identity LUT where the name says ratio, gain or amplification; fractions are 0..1.
struct TLutStatistics {
  float LAmplificationMax = 0;  // largest |luma step ratio| along the diagonal cell steps
  float AmplificationMax = 0;   // largest diagonal output step against the identity's (cube root)
  float AmplificationMin = 0;
  float LAmplificationAvg = 0;
  float ClippedBlack = 0;
  float ClippedWhite = 0;
  float ClippedSaturation = 0;
  float ChangeMax = 0;  // node output against input, Euclidean, / sqrt(3)
  float ChangeAvg = 0;
  float Darkened = 0;
  float Lightened = 0;
  uint32_t LAmplificationMaxAt = 0;  // TColor (red in the low byte) of the grid position
  float Contrast = 0;                // weighted mean slope of the grey axis
  float NeutralsSaturation = 0;
  TBGRAPixel128 Cast{};  // mean output of the grey axis, A 0
  float OverallSaturation = 0;
  float SkinSaturation = 0;
  float SkinLuminance = 0;
  float HueChangeAvg = 0;  // 0..1, 1 = half a turn
  float HueChangeMax = 0;

  // The ten-line report, lines joined by LF; "" after a message box on failure.
  std::string AsString() const;
};

// Tag byte k (1..16) is Tags[k - 1]: bytes 5..10 hold the levels of saturation, skin
// saturation, skin lightness, cast, contrast and hue changes; bytes 11..16 the levels of the
// hues red, yellow, green, cyan, blue and purple. Neither copies nor files keep them.
class T3DLUTWithStatistics : public T3DLut {
 public:
  std::array<uint8_t, 16> Tags{};

  void Calctags();
  // The twelve levels as words separated by one blank, for example "Normal-Saturation
  // SkinTonePreserve ... Usual-Purple".
  std::string TagsAsString() const;
};

// Fills stats and writes the six hue levels into lut's tag bytes 11..16. Cubic (NumLevels).
void CalcLutStatistics(TLutStatistics& stats, T3DLUTWithStatistics& lut);
// Tag readers: the level of the first word of the table (in table order) that stands in text
// as a whole word between blanks, tabs or line ends; a default level when none does.
int SaturationTagFromText(std::string_view text);      // default 2
int SkinSaturationTagFromText(std::string_view text);  // default 0
int SkinLuminanceTagFromText(std::string_view text);   // default 0
int CastTagFromText(std::string_view text);            // default 3
int ContrastTagFromText(std::string_view text);        // default 2
int HueChangeTagFromText(std::string_view text);       // default 0
int HueLevelTagFromText(std::string_view text, int hue);  // hue 0..5, word "Level-Hue"; default 2
// The rest of the line after "Input curve: ".
std::string InputCurveFromText(std::string_view text);
// Mean over R, G and B of the largest step between nodes adjacent along any axis.
float MaxNeighbourStep(const T3DLut& lut);

// True unless the LUT has R, G and B planes and more than one level (cubic or on its first axis).
bool IsLutEmpty(const T3DLut* lut);
// "LUT Name: ", "LUT Size: ", "LUT Color profile: ", "LUT Input curve: " lines, each ending in LF.
std::string GetLutInfoText(const T3DLut& lut);
// The coverage (weight plane) of lut at a colour, interpolated trilinearly.
float WeightAtColor(const T3DLut& lut, float r, float g, float b);
// The extensions accepted as LUT files: .3dl .cube .png .tif .tiff .icc .icm .dcp, any case.
bool IsSupportedLutFile(const std::u16string& fileName);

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

// The points of a curve (x on 0..16384, y on 0..32768) decoded from a gamma kind (TGammaKind),
// or re-encoded from one kind into another; rounded halves to even.
void ProcessCurveGammaToLinear(TEnvelopeDots& curve, uint8_t kind);
void ProcessCurveGammaChangeGammaProfile(TEnvelopeDots& curve, uint8_t fromKind, uint8_t toKind);

// Catmull-Rom pieces of the tricubic lookup on a cubic grid given as (plane, n).
float CubicSample(const float* plane, int n, int b, int g, int r);
float CatmullRomValue(float p0, float p1, float p2, float p3, float t);
float CubicInterp1D(const float* plane, int n, int b, int g, int r, float fR);
float CubicInterp2D(const float* plane, int n, int b, int g, int r, float fR, float fG);
float CubicInterp3D(const float* plane, int n, int b, int g, int r, float fR, float fG, float fB);

}  // namespace chromlet
