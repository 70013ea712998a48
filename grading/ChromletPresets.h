// The preset document and its version-1 binary form ("CHRP"). The document holds one step of
// every effect type in the fixed version-1 order, typed references to them, six preset-level
// parameters and the controllers array through which the window's controls are saved by number.
// The steps live in the effect chain, the first parameter of the preset's list.
#pragma once

#include <array>
#include <atomic>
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

class T2DEnvelopeDots;

// The program-wide engine switch of the main window: on, the calculator evaluates the effect
// chain, the mask comes only from the chain's mask block and presets are saved in the version-2
// form. Off by default; read on the calculator thread.
inline std::atomic<bool> UseEffectChain{false};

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
  using TPresetRead = std::function<bool(TChromletPreset& preset, std::istream& stream, int32_t& version)>;
  // The rest of the stream goes to read on a scratch preset first, then, when it loads whole
  // there, on this one; the stream ends after what was read, or at its start after a refusal.
  bool LoadTriedFirst(std::istream& stream, const std::u16string& fileName, int32_t& version,
                      const TPresetRead& read);
  bool ReadV1Preset(std::istream& stream, const std::u16string& fileName, bool keepMask, int32_t& version);
  bool ReadV2Preset(std::istream& stream, const std::u16string& fileName, int32_t& version);
  bool LoadV1Body(std::istream& stream, int32_t v);
  void ApplyGroupA(int32_t v);
  void ApplyGroupB(int32_t v);
  void ApplyGroupD(int32_t v);
  void ApplyGroupE(int32_t v);
  void NoExternalLUT();
  void RenumberLogs(int32_t threshold, int32_t step);
  void SetMaskIsolation(bool flag);
};

// The binary form for files and undo steps: version 2 while UseEffectChain is on, else version 1.
bool SavePresetInCurrentForm(TChromletPreset& preset, std::ostream& stream, bool withEmbeddedPreset);

// What a calculation needs of the grid editor box in use: its grid and whether the user holds
// one of its dots.
struct TGridBoxState {
  T2DEnvelopeDots* Grid = nullptr;
  bool DotInHand = false;
};

// Bakes a preset into one result LUT: in the fixed version-1 order over six cached stage LUTs
// (stages 0 and 1 recomputed only when their Valid flag is clear, 2 to 5 every time), or, with
// UseEffectChain on, through the effect chain. Runs on the LUT calculator thread and takes no
// lock: whoever deletes blocks or loads a preset holds the calculator first.
class TChromletPresetCalculator {
 public:
  TChromletPresetCalculator();
  ~TChromletPresetCalculator();
  TChromletPresetCalculator(const TChromletPresetCalculator&) = delete;
  TChromletPresetCalculator& operator=(const TChromletPresetCalculator&) = delete;

  TChromletPreset* Preset = nullptr;  // not owned
  std::array<T3DLut, 6> StageLuts;
  T3DLut MaskSourceLut;
  T3DLut MaskWorkLut;
  T3DLut MaskLut;

  void SetStageLutSize(int32_t n);
  void CalcLutMaskKey(T3DLut* key, const TColorModelPreferences& preferences);
  void CalcLutMask(T3DLut* source, T3DLut* work, T3DLut* mask, T3DLut* stageSource, T3DLut* stage,
                   const TColorModelPreferences& preferences);
  // preferences is the calculator thread's own copy: its first value takes the preset's hue twist.
  void CalcLutTransform(T3DLut* result, T3DLut* stage0, T3DLut* stage1, T3DLut* stage2, T3DLut* stage3,
                        T3DLut* stage4, T3DLut* stage5, T3DLut* maskSource, T3DLut* maskWork, T3DLut* mask,
                        int32_t n, TColorModelPreferences& preferences, uint8_t viewMode,
                        const TGridBoxState* gridBox);

 private:
  void SyncCurvesEnabled();
  // Queued main-thread calls hold this, so a call that arrives after the calculator is gone
  // does nothing.
  std::shared_ptr<TChromletPresetCalculator*> alive_;
  // One posted change at a time: calculations come faster than the main thread may take them.
  std::shared_ptr<std::atomic<bool>> syncPosted_;
  // The Basic step's run-time inputs of the last calculation (channel offsets, exposure offset,
  // exposure skipped): they come from later steps, whose changes do not reach the Basic step's
  // cache on their own.
  std::array<float, 5> basicInputs_{};
  bool basicInputsSet_ = false;
  // Counts the mask keys made; what the chain was lent in its last evaluation, with the key it
  // came from: the blocks that read them are cleared when either changes.
  uint64_t keyGeneration_ = 0;
  // What the last mask key was made from of the steps the window may change without dropping
  // it (the Basic step's sliders, the exposure offset of the film curve, the log kind): a key
  // made from other values is made again before a calculation reads it.
  using TKeyInputs = std::array<float, 9>;
  TKeyInputs KeyInputs() const;
  TKeyInputs keyInputs_{};
  struct TLent {
    uint64_t KeyGeneration = 0;
    const T3DLut* Lent[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t Role = 0, MaskMethod = 0;
    bool operator==(const TLent&) const = default;
  };
  TLent chainLent_;
  // The source after an external LUT at the input, for "All except ExtLUT"; valid while stage 0
  // that made it is.
  T3DLut extSource_;
};

}  // namespace chromlet
