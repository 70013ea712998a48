/*
 * Encodes the grade into the log curve chosen by OutputLog and marks the result as gamma-encoded
 * profile RGB. Kind 0 passes the input on as a copy. White levels are set before the encoding, and
 * an exception there is reported without stopping it.
 */
#include "grading/LUTProcessing_LogEncoder.h"

#include "core/DebugShowMessage.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

TLogEncoderAdjustments::TLogEncoderAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "LogEncoder", "LogEn"),
      OutputLog(new TControlledParameterInteger(this, ParameterList.get(), "OutputLog", 0)) {}

std::string TLogEncoderAdjustments::ClassName() const { return "TLogEncoderAdjustments"; }

bool TLogEncoderAdjustments::IsActive() { return OutputLog->Value() > 0; }

void TLogEncoderAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  const int32_t kind = OutputLog->Value();
  if (kind == 0) {
    dst->CopyFrom(src);
    return;
  }
  // A kind that does not fit a byte would wrap to a different one: 300 would become 44. It is
  // passed as 255 instead.
  const auto logKind = static_cast<uint8_t>(kind > 0 && kind <= 255 ? kind : 255);
  ProcessColorModelConversion(src, dst, lcsLinearRGB, &prefs);
  try {
    float r = OutputWhiteLevelR, g = OutputWhiteLevelG, b = OutputWhiteLevelB;
    if (r == 1.0f && g == 1.0f && b == 1.0f) {
      r = g = b = 1000.0f;
    } else {
      LogToLinear(r, g, b, nullptr, logKind);
    }
    dst->WhiteR = r;
    dst->WhiteG = g;
    dst->WhiteB = b;
  } catch (...) {
    ShowMessageThreadSafe("Exception in ProcessBasic 1");
  }
  ProcessGammaToLog(*src, *dst, logKind);
  dst->ColorSpace = lcsProfileRGB;
  dst->GammaEncoded = true;
}

}  // namespace chromlet
