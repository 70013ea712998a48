#include "grading/LUTProcessing_Classes.h"

#include <string>

#include "core/DebugShowMessage.h"

namespace chromlet {

TLUTProcessingUnit::TLUTProcessingUnit(TControlledParameter* owner, TParameterList* list, std::string_view name,
                                       std::string_view caption)
    : TSectionPreset(owner, list, name, caption) {}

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

bool TLUTProcessingUnit::IsActive() { return true; }

int32_t TLUTProcessingUnit::GetInputCount() { return 1; }

void TLUTProcessingUnit::SetEnabled(bool) {}

std::string TLUTProcessingUnit::ClassName() const { return "TLUTProcessingUnit"; }

const std::array<std::string_view, kEffectTypeCount> EffectNames = {
    "Input",         "Basic",       "Log Decoder",      "Log Encoder",  "Clipping", "Channel Mixer",
    "Volume",        "A/B",         "C/L",              "Model Curves", "Model Saturation",
    "RGB Contrast",  "Film Curve",  "RGB Curves",       "Curves 2D",    "Master",   "Ext. LUT",
    "Mask"};

const std::array<bool, kEffectTypeCount> EffectHasPage = {false, false, false, false, false, true,
                                                          true,  true,  true,  true,  false, false,
                                                          false, true,  true,  true,  true,  true};

namespace {

std::unique_ptr<TLUTProcessingUnit> MakeStep(int32_t type, TControlledParameter* chain) {
  switch (type) {
    case 0:
      return std::make_unique<TLUTProcessingUnit>(chain, nullptr, "Input", "Input");
    default:
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<TLUTProcessingUnit> CreateLUTEffect(int32_t type, TControlledParameter* chain) {
  std::unique_ptr<TLUTProcessingUnit> step = MakeStep(type, chain);
  if (!step) {
    ShowMessageThreadSafe("Error in CreateLUTEffect, et=" + std::to_string(type));
    return nullptr;
  }
  step->EffectType = type;
  return step;
}

}  // namespace chromlet
