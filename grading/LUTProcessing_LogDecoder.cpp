/*
 * Decodes the node values from the log curve chosen by InputLog into linear values, and derives
 * the white level of each channel from MaxColor. The white levels are worked out first, and an
 * exception there is reported without stopping the node decoding. CustomLog is handed to both
 * decodings, so levels and nodes share one curve.
 */
#include "grading/LUTProcessing_LogDecoder.h"

#include <cstdint>

#include "core/DebugShowMessage.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

namespace {
// White (all bytes 255) means the brightest recorded colour is unknown.
constexpr float kUnknownWhiteLevel = 1000.0f;
}  // namespace

TLogDecoderAdjustments::TLogDecoderAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "LogDecoder", "LogDe"),
      InputLog(new TControlledParameterInteger(this, ParameterList.get(), "InputLog", 0)),
      MaxColor(new TControlledParameterInteger(this, ParameterList.get(), "MaxColor", 16777215)) {
  CustomLog.Name = u"Custom Log";
}

std::string TLogDecoderAdjustments::ClassName() const { return "TLogDecoderAdjustments"; }

bool TLogDecoderAdjustments::IsActive() { return InputLog->Value() != 0; }

void TLogDecoderAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences&) {
  if (src == nullptr || dst == nullptr) return;
  const int32_t kind = InputLog->Value();
  const auto colour = static_cast<uint32_t>(MaxColor->Value());
  // A kind outside a byte is no log kind: the decoding reports it as unknown.
  const auto logKind = static_cast<uint8_t>(kind >= 0 && kind <= 255 ? kind : 255);
  try {
    float r = static_cast<float>(colour & 0xFF) / 255.0f;
    float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    // The default 16777215 gives 1.0 in all channels and so the level 1000. A single channel below
    // 255 is enough to have the colour decoded, which puts the white levels on the same linear
    // scale as the nodes.
    if (r != 1.0f || g != 1.0f || b != 1.0f) {
      LogToLinear(r, g, b, &CustomLog, logKind);
      dst->WhiteR = r;
      dst->WhiteG = g;
      dst->WhiteB = b;
    } else {
      dst->WhiteR = dst->WhiteG = dst->WhiteB = kUnknownWhiteLevel;
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in ProcessBasic 1");
  }
  if (kind != 0) {
    LutLogToLinear(*src, *dst, logKind, &CustomLog);
    dst->ColorSpace = lcsLinearRGB;
    dst->GammaEncoded = false;
  } else {
    dst->ColorSpace = src->ColorSpace;
  }
}

}  // namespace chromlet
