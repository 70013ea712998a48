// The log decoder step: camera-log node values to scene-linear values, and the white levels
// the later steps clip against. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"
#include "lut/Lib1DLUT.h"

namespace chromlet {

class TLogDecoderAdjustments : public TLUTProcessingUnit {
 public:
  TLogDecoderAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterInteger* const InputLog;  // TLogKind, 0 off, 32 custom
  TControlledParameterInteger* const MaxColor;  // TColor: red in the low byte
  // The decoding curve of the custom log kind.
  T1DLut CustomLog;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  std::string ClassName() const override;
};

}  // namespace chromlet
