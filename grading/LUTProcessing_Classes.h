// The processing step base and the factory of the 18 effect types. A step is a section of
// parameters that maps whole 3D LUTs to a new 3D LUT; its kind says which of the five calling
// forms the effect chain uses, its colour model the LUT colour space (TLutColorSpace) its inputs
// are converted into first (0: none).
//
// Steps run on the LUT calculator thread: every report goes through the thread-safe box. Engine
// only, no toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "colour/LibColorSpaces.h"
#include "grading/ControlledParameter.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

inline constexpr int kEffectTypeCount = 18;

class TLUTProcessingUnit : public TSectionPreset {
 public:
  TLUTProcessingUnit(TControlledParameter* owner, TParameterList* list, std::string_view name,
                     std::string_view caption);

  uint8_t Kind = 0;
  int32_t EffectType = 0;
  uint8_t ColorModel = lcsNone;

  // The five calling forms and the mask builder; the base only reports that a step lacks one.
  // All LUTs have one size; Preferences is the current grid colour model's record.
  virtual void Process(T3DLut* input, T3DLut* output, const TColorModelPreferences& preferences);
  virtual void Process1i(T3DLut* input, T3DLut* reserved, T3DLut* output,
                         const TColorModelPreferences& preferences);
  virtual void Process2i(T3DLut* input, T3DLut* reserved1, T3DLut* reserved2, T3DLut* output,
                         const TColorModelPreferences& preferences);
  virtual void ProcessCombine(T3DLut* input1, T3DLut* input2, T3DLut* output,
                              const TColorModelPreferences& preferences);
  virtual void ProcessMask(T3DLut* input1, T3DLut* input2, T3DLut* input3, T3DLut* mask, T3DLut* output,
                           const TColorModelPreferences& preferences);
  // stageSource and stage only when the mask is built from a stage of the grade.
  virtual void ProcessMask1(T3DLut* source, T3DLut* work, T3DLut* mask, T3DLut* stageSource, T3DLut* stage,
                            const TColorModelPreferences& preferences);
  // Whether the settings are off their resting values (the block diagram greys a step that is not).
  virtual bool IsActive();
  // Whether running the step on this input may change a node: false only when every node stays
  // as it is, and the effect chain then passes the input on. A step at rest may still change
  // some inputs (values out of range, scene-referred data); the base takes IsActive.
  virtual bool IsActiveFor(const T3DLut& input);
  virtual int32_t GetInputCount();
  virtual void SetEnabled(bool flag);

  std::string ClassName() const override;
};

// The step of the type with the chain as owner and no parameter list, its EffectType set; an
// unknown type (or one not built yet) is reported and gives none.
std::unique_ptr<TLUTProcessingUnit> CreateLUTEffect(int32_t type, TControlledParameter* chain);

extern const std::array<std::string_view, kEffectTypeCount> EffectNames;
extern const std::array<bool, kEffectTypeCount> EffectHasPage;

}  // namespace chromlet
