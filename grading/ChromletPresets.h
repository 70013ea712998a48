// The preset document and its version-1 binary form ("CHRP"). The document holds one step of
// every effect type in the fixed version-1 order, typed references to them, six preset-level
// parameters and the controllers array through which the window's controls are saved by number.
// The steps live in the effect chain, the first parameter of the preset's list.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_Classes.h"
#include "grading/LUTProcessing_EffectChain.h"

namespace chromlet {

class TControllersArray;
class TBasicAdjustments;
class TLogDecoderAdjustments;
class TLogEncoderAdjustments;
class TFilmCurveAdjustments;
class TClippingAdjustments;
class TChannelMixerAdjustments;
class TVolumeAdjustments;
class TABGridAdjustments;
class TCLGridAdjustments;
class TRGBContrastAdjustments;
class TMaskAdjustments;
class TModelCurvesAdjustments;
class TRGBCurvesAdjustments;
class T2DCurvesAdjustments;
class TModelSaturationAdjustments;
class TExternalLUT;
class TMasterAdjustments;

inline constexpr int32_t kChromletPresetVersion = 54;

class TChromletPreset : public TSectionPreset {
 public:
  // controllers is not owned and must outlive the preset.
  explicit TChromletPreset(TControllersArray* controllers);
  ~TChromletPreset() override;

  int32_t Version = 0;
  int32_t Mode = 1;
  TControllersArray* const ControllersArray;
  TLUTEffectChain* Chain = nullptr;  // owned; in the preset's list

  TLUTProcessingUnit* InputStep = nullptr;
  TLogDecoderAdjustments* LogDecoder = nullptr;
  TLogEncoderAdjustments* LogEncoder = nullptr;
  TFilmCurveAdjustments* FilmCurve = nullptr;
  TBasicAdjustments* Basic = nullptr;
  TClippingAdjustments* Clipping = nullptr;
  TChannelMixerAdjustments* ChannelMixer = nullptr;
  TVolumeAdjustments* Volume = nullptr;
  TABGridAdjustments* ABGrid = nullptr;
  TCLGridAdjustments* CLGrid = nullptr;
  TRGBContrastAdjustments* RGBContrast = nullptr;
  TMaskAdjustments* Mask = nullptr;
  TModelCurvesAdjustments* ModelCurves = nullptr;
  TRGBCurvesAdjustments* Curves = nullptr;
  T2DCurvesAdjustments* Curves2D = nullptr;
  TModelSaturationAdjustments* ModelSaturation = nullptr;
  TExternalLUT* ExternalLUT = nullptr;
  TMasterAdjustments* Master = nullptr;

  TControlledParameterInteger* ExternalLUTPosition = nullptr;
  TControlledParameterSwitchesArray* TabSwitches = nullptr;
  TControlledParameterInteger* ColorModelParameter = nullptr;
  TControlledParameterSingle* HueTwist = nullptr;
  TControlledParameterInteger* MaskDestination = nullptr;
  TControlledParameterInteger* CurvesEnabled = nullptr;

  // (sender, flag): a version-1 load changed one of the LUTs the preset carries.
  std::function<void(TChromletPreset* sender, int32_t flag)> OnLutLoaded;

  void CreateV1Preset();
  // Wires the chain in the fixed version-1 order; with hide, the blocks the user does not edit
  // there are hidden.
  void ConfigureEffectChain(bool hide);
  void UpdateChain();
  // The fixed wiring becomes a free graph.
  void ConvertToV2();
  // Every typed reference except InputStep: the first step of its type, or none.
  void FindStepsByType();

  // The tag text: the file's text through SetFromXML, then FindStepsByType.
  bool LoadPresetXMLFromFile(const std::u16string& fileName);
  // The tag text of one parameter (a step saved as a tab preset); failures shown in a box.
  bool SaveTabPresetToFile(const std::u16string& fileName, const TControlledParameter* parameter);

  bool SaveV2PresetToStream(std::ostream& stream);
  bool LoadV2PresetFromStream(std::istream& stream, const std::u16string& fileName, bool keepMask,
                              int32_t& version);
  bool SavePresetToStream(std::ostream& stream, bool withEmbeddedPreset);
  // The version-1 form; version gets the version read.
  bool LoadPresetFromStream(std::istream& stream, const std::u16string& fileName, bool keepMask,
                            int32_t& version);

  std::string ClassName() const override;

 private:
  bool LoadV1Body(std::istream& stream, int32_t v);
  void ApplyGroupA(int32_t v);
  void ApplyGroupB(int32_t v);
  void ApplyGroupD(int32_t v);
  void ApplyGroupE(int32_t v);
  void NoExternalLUT();
  void RenumberLogs(int32_t threshold, int32_t step);
  void SetMaskIsolation(bool flag);
};

}  // namespace chromlet
