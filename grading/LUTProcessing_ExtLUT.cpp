/*
 * Applies a 3D LUT held by the step to the grade, in one of three ways chosen by Role. Process
 * first converts the input to profile RGB in dst, then works on dst in place, so src is needed
 * only for that conversion. Changes of the LUT reach the step through an event that lasts as long
 * as the step.
 */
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

// The handler captures this, so it is cleared before the members are destroyed and cannot call
// into a step being torn down.
TExternalLUT::~TExternalLUT() { ExternalLUT.OnChange = nullptr; }

std::string TExternalLUT::ClassName() const { return "TExternalLUT"; }

bool TExternalLUT::IsActive() { return ExtLUTSwitch->GetBoolean(); }

void TExternalLUT::SetEnabled(bool flag) { ExtLUTSwitch->SetBoolean(flag); }

bool TExternalLUT::IsActiveFor(const T3DLut&) { return Role == TRole::Original || IsActive(); }

void TExternalLUT::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  ProcessColorModelConversion(src, dst, lcsProfileRGB, &prefs);
  switch (Role) {
    case TRole::Lut: dst->ProcessLutByLutCubic(*dst, ExternalLUT, Blend->Value() * 4.0f - 2.0f); break;
    case TRole::Mask: dst->ApplyMask(*dst, ExternalLUT, MaskMethod, Original); break;
    case TRole::Original: {
      // Unblended and looked up tetrahedrally, as a mask's original is.
      const T3DLut* nodes = IsActive() ? &ExternalLUT : Original;
      if (nodes != nullptr) ProcessLutByLut(*dst, *dst, *nodes, 1.0f);
      break;
    }
  }
}

int32_t TExternalLUT::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  TSectionPreset::SaveToStream(stream);
  ExternalLUT.SaveToStream(stream, false);
  const std::streamoff end = stream.tellp();
  // tellp gives -1 on a failed stream, so the size is reported as 0 rather than as a meaningless
  // difference.
  return start >= 0 && end >= start ? static_cast<int32_t>(end - start) : 0;
}

bool TExternalLUT::LoadFromStream(std::istream& stream) {
  if (!TSectionPreset::LoadFromStream(stream)) return false;
  bool changed = false;
  return ExternalLUT.LoadFromStream(stream, changed);
}

}  // namespace chromlet
