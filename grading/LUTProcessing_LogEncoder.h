// The log encoder step: graded linear node values written back into a log encoding. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TLogEncoderAdjustments : public TLUTProcessingUnit {
 public:
  TLogEncoderAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterInteger* const OutputLog;  // TLogKind, 0 off
  // Run-time; nothing sets them, so they stay 0.
  float OutputWhiteLevelR = 0, OutputWhiteLevelG = 0, OutputWhiteLevelB = 0;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  std::string ClassName() const override;
};

}  // namespace chromlet
