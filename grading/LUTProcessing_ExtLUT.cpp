#include "grading/LUTProcessing_ExtLUT.h"

#include <ostream>

#include "lut/LUTProcessing.h"

namespace chromlet {

TExternalLUT::TExternalLUT(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "ExternalLUT", "ExtLUT"),
      Blend(new TControlledParameterSingle(this, ParameterList.get(), "Blend", 0.75f)),
      ExtLUTSwitch(new TControlledParameterInteger(this, ParameterList.get(), "ExtLUTSwitch", 0)) {
  ExternalLUT.Name = u"ExternalLUT";
  ExternalLUT.OnChange = [this](TLut*) { NotifyChange(nullptr); };
}

TExternalLUT::~TExternalLUT() { ExternalLUT.OnChange = nullptr; }

std::string TExternalLUT::ClassName() const { return "TExternalLUT"; }

bool TExternalLUT::IsActive() { return ExtLUTSwitch->GetBoolean(); }

void TExternalLUT::SetEnabled(bool flag) { ExtLUTSwitch->SetBoolean(flag); }

void TExternalLUT::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  const float amount = Blend->Value() * 4.0f - 2.0f;
  ProcessColorModelConversion(src, dst, lcsProfileRGB, &prefs);
  dst->ProcessLutByLutCubic(*dst, ExternalLUT, amount);
}

int32_t TExternalLUT::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  TSectionPreset::SaveToStream(stream);
  ExternalLUT.SaveToStream(stream, false);
  const std::streamoff end = stream.tellp();
  return start >= 0 && end >= start ? static_cast<int32_t>(end - start) : 0;
}

bool TExternalLUT::LoadFromStream(std::istream& stream) {
  if (!TSectionPreset::LoadFromStream(stream)) return false;
  bool changed = false;
  return ExternalLUT.LoadFromStream(stream, changed);
}

}  // namespace chromlet
