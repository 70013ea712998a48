/*
 * Supplies the fallback behaviour of a processing step and builds steps from their type number.
 * CreateLUTEffect asks MakeStep for the object, reports an unknown number, and stamps the number
 * on the new step. The same number indexes the name and page tables, so the switch and both tables
 * must keep one order.
 */
#include "grading/LUTProcessing_Classes.h"

#include <string>

#include "core/DebugShowMessage.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_Clipping.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_FilmCurve.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "grading/LUTProcessing_RGBContrast.h"

namespace chromlet {

TLUTProcessingUnit::TLUTProcessingUnit(TControlledParameter* owner, TParameterList* list, std::string_view name,
                                       std::string_view caption)
    : TSectionPreset(owner, list, name, caption) {}

// The processing entry points of the base class only report that they were reached and leave the
// LUTs as they are. A derived step overrides those it supports, and a call to any other shows up
// as a message naming the method.
void TLUTProcessingUnit::Process(T3DLut*, T3DLut*, const TColorModelPreferences&) {
  ShowMessageThreadSafe("Virtual ProcessingUnit.Process call");
}

void TLUTProcessingUnit::Process1i(T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences&) {
  ShowMessageThreadSafe("Virtual ProcessingUnit.Process1i call");
}

void TLUTProcessingUnit::Process2i(T3DLut*, T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences&) {
  ShowMessageThreadSafe("Virtual ProcessingUnit.Process2i call");
}

void TLUTProcessingUnit::ProcessCombine(T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences&) {
  ShowMessageThreadSafe("Virtual ProcessingUnit.ProcessCombine call");
}

void TLUTProcessingUnit::ProcessMask(T3DLut*, T3DLut*, T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences&) {
  ShowMessageThreadSafe("Virtual ProcessingUnit.ProcessMask call");
}

void TLUTProcessingUnit::ProcessMask1(T3DLut*, T3DLut*, T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences&) {
  ShowMessageThreadSafe("Virtual ProcessingUnit.ProcessMask1 call");
}

// A step without its own test counts as active, so it is not taken for one at rest.
bool TLUTProcessingUnit::IsActive() { return true; }

// The call is virtual and reaches the derived step's IsActive. A step that can change nodes while
// its controls are at rest, such as TBasicAdjustments, overrides this method to look at the input
// as well.
bool TLUTProcessingUnit::IsActiveFor(const T3DLut&) { return IsActive(); }

int32_t TLUTProcessingUnit::GetInputCount() { return 1; }

// Ignored by default, so calling it on a step without an enable switch, such as TBasicAdjustments,
// has no effect.
void TLUTProcessingUnit::SetEnabled(bool) {}

// Also the answer of the Input step, which is an object of this base class.
std::string TLUTProcessingUnit::ClassName() const { return "TLUTProcessingUnit"; }

// Indexed by the type number of MakeStep: entry 7, A/B, belongs to TABGridAdjustments. The size is
// fixed by kEffectTypeCount, so a missing entry compiles and leaves an empty name at the end.
const std::array<std::string_view, kEffectTypeCount> EffectNames = {
    "Input",         "Basic",       "Log Decoder",      "Log Encoder",  "Clipping", "Channel Mixer",
    "Volume",        "A/B",         "C/L",              "Model Curves", "Model Saturation",
    "RGB Contrast",  "Film Curve",  "RGB Curves",       "Curves 2D",    "Master",   "Ext. LUT",
    "Mask"};

// In the same order as EffectNames; true for types 5 to 9 and 13 to 17. A new type inserted in the
// middle shifts every later entry, so change both tables and the switch together.
const std::array<bool, kEffectTypeCount> EffectHasPage = {false, false, false, false, false, true,
                                                          true,  true,  true,  true,  false, false,
                                                          false, true,  true,  true,  true,  true};

namespace {

// Each step gets the chain as its owner and no parameter list. The type number is not passed to
// the constructors, so the object does not know it yet.
std::unique_ptr<TLUTProcessingUnit> MakeStep(int32_t type, TControlledParameter* chain) {
  switch (type) {
    case 0:
      // The base class itself serves as the Input step. It has no processing of its own, and
      // calling its Process would only show the error message.
      return std::make_unique<TLUTProcessingUnit>(chain, nullptr, "Input", "Input");
    case 1:
      return std::make_unique<TBasicAdjustments>(chain, nullptr);
    case 2:
      return std::make_unique<TLogDecoderAdjustments>(chain, nullptr);
    case 3:
      return std::make_unique<TLogEncoderAdjustments>(chain, nullptr);
    case 4:
      return std::make_unique<TClippingAdjustments>(chain, nullptr);
    case 5:
      return std::make_unique<TChannelMixerAdjustments>(chain, nullptr);
    case 6:
      return std::make_unique<TVolumeAdjustments>(chain, nullptr);
    case 7:
      return std::make_unique<TABGridAdjustments>(chain, nullptr);
    case 8:
      return std::make_unique<TCLGridAdjustments>(chain, nullptr);
    case 9:
      return std::make_unique<TModelCurvesAdjustments>(chain, nullptr);
    case 10:
      return std::make_unique<TModelSaturationAdjustments>(chain, nullptr);
    case 11:
      return std::make_unique<TRGBContrastAdjustments>(chain, nullptr);
    case 12:
      return std::make_unique<TFilmCurveAdjustments>(chain, nullptr);
    case 13:
      return std::make_unique<TRGBCurvesAdjustments>(chain, nullptr);
    case 14:
      return std::make_unique<T2DCurvesAdjustments>(chain, nullptr);
    case 15:
      return std::make_unique<TMasterAdjustments>(chain, nullptr);
    case 16:
      return std::make_unique<TExternalLUT>(chain, nullptr);
    case 17:
      return std::make_unique<TMaskAdjustments>(chain, nullptr);
    default:
      return nullptr;
  }
}

}  // namespace

// The caller owns the returned step and must check for null, which is the result for a number
// outside 0 to 17.
std::unique_ptr<TLUTProcessingUnit> CreateLUTEffect(int32_t type, TControlledParameter* chain) {
  std::unique_ptr<TLUTProcessingUnit> step = MakeStep(type, chain);
  if (!step) {
    ShowMessageThreadSafe("Error in CreateLUTEffect, et=" + std::to_string(type));
    return nullptr;
  }
  // Set here in one place for all types, so a step constructed directly, without this function,
  // does not receive its number.
  step->EffectType = type;
  return step;
}

}  // namespace chromlet
