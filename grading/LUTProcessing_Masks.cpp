/*
 * Builds a mask from a colour property of the input and uses it to mix a processed grade with its
 * original. ProcessMask1 works in two stages: it measures the property into a cache LUT, then
 * shapes it with the curves and optional inversion. ProcessMask calls it and either applies the
 * mask or outputs the mask itself. KeyRangesFromColor goes the other way, turning picked colours
 * into bands on the three curves. Its hue, saturation and lightness ranges persist between calls,
 * so each pick builds on the last.
 */
#include "grading/LUTProcessing_Masks.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/DebugShowMessage.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

namespace {

constexpr int32_t kCurveLineColor = 11579568;
constexpr float kHueHalfWindow = 0.002f;
constexpr float kHalfWindow = 0.05f;

// Distance on the hue circle of period 1.
float CyclicDistance(float a, float b) {
  // The shorter way round is taken: 0.95 and 0.05 are 0.9 apart directly but 0.1 across the wrap.
  float d = std::fmod(std::fabs(a - b), 1.0f);
  return std::min(d, 1.0f - d);
}

// A window may run past either end of 0..1, so the hue is also tried one turn lower and higher.
// Hue 0.995 lies in -0.01..0.03 as -0.005.
bool InsideHueWindow(float h, float from, float to) {
  for (float shift : {-1.0f, 0.0f, 1.0f})
    if (h + shift >= from && h + shift <= to) return true;
  return false;
}

// Maps 0..1 to 0..16384, so 0.5 becomes 8192. Values outside 0..1 are not limited here.
int32_t CurveX(float v) { return static_cast<int32_t>(std::nearbyint(v * 16384.0f)); }

}  // namespace

TMaskAdjustments::TMaskAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "Mask", ""),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      Curve1(new TControlledParameterCurve(this, ParameterList.get(), "Curve1", 3)),
      Curve2(new TControlledParameterCurve(this, ParameterList.get(), "Curve2", 3)),
      Curve3(new TControlledParameterCurve(this, ParameterList.get(), "Curve3", 3)),
      Curve1Enable(new TControlledParameterInteger(this, ParameterList.get(), "Curve1Enable", 1)),
      Curve2Enable(new TControlledParameterInteger(this, ParameterList.get(), "Curve2Enable", 1)),
      Curve3Enable(new TControlledParameterInteger(this, ParameterList.get(), "Curve3Enable", 1)),
      MaskType(new TControlledParameterInteger(this, ParameterList.get(), "MaskType", 8)),
      MaskMethod(new TControlledParameterInteger(this, ParameterList.get(), "MaskMethod", 0)),
      Preview(new TControlledParameterInteger(this, ParameterList.get(), "Preview", 0)),
      Invert(new TControlledParameterInteger(this, ParameterList.get(), "Invert", 0)),
      DirectOut(new TControlledParameterInteger(this, ParameterList.get(), "DirectOut", 0)),
      ReferenceColor(new TControlledParameterInteger(this, ParameterList.get(), "ReferenceColor", 9879270)) {
  Kind = 4;
  ColorModel = lcsProfileRGB;
  for (auto* curve : {Curve1, Curve2, Curve3}) curve->Curve->LineColor = kCurveLineColor;
  Mask3D.Name = u"3D Mask";
  Mask3D.SetSize3(144, 10, 16);
}

TMaskAdjustments::~TMaskAdjustments() = default;

std::string TMaskAdjustments::ClassName() const { return "TMaskAdjustments"; }

// Sending the mask straight out needs only the input it is measured on.
int32_t TMaskAdjustments::GetInputCount() { return DirectOut->Value() > 0 ? 1 : 3; }

bool TMaskAdjustments::IsActive() { return Enabled->GetBoolean(); }

void TMaskAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

// With a work LUT the measured property is kept there while its Valid flag holds, so a changed
// curve repeats only the second stage. Changing the source, type or reference colour needs that
// flag cleared by the caller. Source and work are converted to profile RGB in place, so the
// caller's LUTs change.
void TMaskAdjustments::ProcessMask1(T3DLut* source, T3DLut* work, T3DLut* mask, T3DLut* processed,
                                    T3DLut* original, const TColorModelPreferences& prefs) {
  if (mask == nullptr) return;
  try {
    if (source != nullptr) ProcessColorModelConversion(source, source, lcsProfileRGB, &prefs);
    if (work != nullptr) ProcessColorModelConversion(work, work, lcsProfileRGB, &prefs);
    T3DLut* cache = work != nullptr ? work : mask;
    // Without a work LUT the mask is its own cache and gets overwritten by the shaping below, so
    // it must be measured anew each time.
    if (work == nullptr) mask->Valid = false;
    const int type = MaskType->Value();
    if (!cache->Valid) {
      cache->Valid = true;
      if (source != nullptr) cache->CopyFrom(source);
      if (cache->PlaneR == nullptr) return;
      const auto colour = static_cast<uint32_t>(ReferenceColor->Value());
      // Red is in the low byte: the default 9879270 splits into 230, 190 and 150, or about 0.90,
      // 0.75 and 0.59.
      const float kr = static_cast<float>(colour & 0xFF) / 255.0f;
      const float kg = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
      const float kb = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
      switch (type) {
        case 0: case 1: case 2: MaskFromChannel(*cache, type); break;
        // Types 3 to 6 become CMYK channels 0 to 3.
        case 3: case 4: case 5: case 6: MaskFromCMYK(*cache, type - 3); break;
        case 7: MaskFromMinChannel(*cache); break;
        case 9: MaskFromHue(*cache); break;
        case 10: MaskFromSaturation(*cache); break;
        case 11: MaskFromWarmth(*cache); break;
        case 12: MaskFromLabABDistance(*cache, kr, kg, kb); break;
        case 13: MaskFromLabDistance(*cache, kr, kg, kb); break;
        case 14: MaskFromHSPeABDistance(*cache, kr, kg, kb); break;
        case 15: MaskFromHSPSaturation(*cache, kr, kg, kb); break;
        case 16: MaskFromHSPPhase(*cache, kr, kg, kb); break;
        case 17: MaskFromRGBDistance(*cache, kr, kg, kb); break;
        // The two difference types measure processed against original instead of the source
        // colours.
        case 18: cache->ExtractDifference(processed, original); break;
        case 19: cache->ExtractDifferenceSXYe(processed, original); break;
        case 20: MaskFromHSP(*cache); break;
        case 21: MaskFromLCH(*cache); break;
        case 22: MaskFrom3DHSL(*cache, Mask3D); break;
        // Type 8, the constructor's default, has no case of its own and lands here with the
        // unknown types.
        default: MaskFromLuminance(*cache); break;
      }
    }
    // The 3D mask result is used as it is, without any curve.
    if (type == 22) {
      mask->CopyFrom(cache);
    } else if (type == 20 || type == 21) {
      // Types 20 and 21 carry three properties, each with its own curve; a switched-off curve is
      // passed as null.
      Process2DCurves(*cache, *mask, Curve1Enable->GetBoolean() ? Curve1->Curve.get() : nullptr,
                      Curve2Enable->GetBoolean() ? Curve2->Curve.get() : nullptr,
                      Curve3Enable->GetBoolean() ? Curve3->Curve.get() : nullptr);
    } else {
      // The remaining types use Curve1 alone, and Curve1Enable has no effect on them.
      ProcessLUTMaskApplyCurve(*cache, *mask, *Curve1->Curve);
    }
    // Inverting the mask and not the cache keeps a separate work LUT reusable when the switch
    // changes.
    if (Invert->GetBoolean()) InvertLut(*mask);
    // The weights keep the run-time fields of the colours they were measured on, whichever LUT
    // cached the quantity: fed to the grade as its image input, the mask is read as those were.
    if (cache != mask) {
      mask->GammaEncoded = cache->GammaEncoded;
      mask->WhiteR = cache->WhiteR;
      mask->WhiteG = cache->WhiteG;
      mask->WhiteB = cache->WhiteB;
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutMask");
  }
}

void TMaskAdjustments::ProcessMask(T3DLut* processed, T3DLut* original, T3DLut* maskSource, T3DLut* maskLut,
                                   T3DLut* dst, const TColorModelPreferences& prefs) {
  if (maskLut == nullptr || dst == nullptr) return;
  if (DifferenceFromSource && maskSource != nullptr)
    ProcessMask1(maskSource, nullptr, maskLut, maskSource, processed != nullptr ? processed : maskSource, prefs);
  else
    ProcessMask1(maskSource, nullptr, maskLut, processed, original, prefs);
  // In these cases the mask itself is the result, and MaskMethod plays no part.
  if (Preview->GetBoolean() || processed == nullptr || DirectOut->Value() > 0) {
    dst->CopyFrom(maskLut);
    return;
  }
  dst->ApplyMask(*processed, *maskLut, MaskMethod->Value(), original);
}

int32_t TMaskAdjustments::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  TSectionPreset::SaveToStream(stream);
  Mask3D.SaveToStream(stream, false);
  const std::streamoff end = stream.tellp();
  return start >= 0 && end >= start ? static_cast<int32_t>(end - start) : 0;
}

bool TMaskAdjustments::LoadFromStream(std::istream& stream) {
  // The 3D mask follows the section's record in the stream, so after a failed section it is not
  // read.
  if (!TSectionPreset::LoadFromStream(stream)) return false;
  bool changed = false;
  return Mask3D.LoadFromStream(stream, changed);
}

// Covers what shapes the mask; switches such as Enabled, MaskMethod and Preview are left alone.
void TMaskAdjustments::SetMaskIsolated(bool flag) {
  for (TControlledParameter* p : std::initializer_list<TControlledParameter*>{MaskType, Invert, Curve1, Curve2,
                                                                             Curve3, ReferenceColor})
    p->SetIsolate(flag);
  Mask3D.KeepContents = flag;
}

// Mode 0 starts new ranges around the picked colour, bit 1 widens the present ones to take it in,
// and bit 2 narrows them to shut it out. For a new pick, hue 0.5 gives 0.498..0.502 and saturation
// 0.5 gives 0.45..0.55.
void TMaskAdjustments::KeyRangesFromColor(uint8_t mode, float l, float s, float h) {
  if (mode == 0) {
    HueFrom = h - kHueHalfWindow;
    HueTo = h + kHueHalfWindow;
    SaturationFrom = s - kHalfWindow;
    SaturationTo = s + kHalfWindow;
    LightnessFrom = l - kHalfWindow;
    LightnessTo = l + kHalfWindow;
  }
  if (mode & 1) {
    if (!InsideHueWindow(h, HueFrom, HueTo)) {
      // The edge nearer on the circle moves, shifted by a turn if needed to keep the window in
      // order. For 0.9..0.95 and hue 0.02 the upper edge is nearer and becomes 1.02.
      if (CyclicDistance(h, HueFrom) < CyclicDistance(h, HueTo)) {
        HueFrom = h > HueTo ? h - 1 : h;
      } else {
        HueTo = h < HueFrom ? h + 1 : h;
      }
    }
    SaturationFrom = std::min(s - kHalfWindow, SaturationFrom);
    SaturationTo = std::max(s + kHalfWindow, SaturationTo);
    LightnessFrom = std::min(l, LightnessFrom);
    LightnessTo = std::max(l, LightnessTo);
  }
  if (mode & 2) {
    if (InsideHueWindow(h, HueFrom, HueTo)) {
      if (CyclicDistance(h, HueFrom) < CyclicDistance(h, HueTo))
        HueFrom = h < HueFrom ? h + 1 : h;
      else
        HueTo = h > HueTo ? h - 1 : h;
    }
    // Moves the nearer edge to 0.05 beyond the value: 0.2..0.8 with 0.3 becomes 0.35..0.8. The max
    // and min stop a value already outside from widening the range.
    auto narrow = [](float& from, float& to, float v) {
      if (std::fabs(v - from) < std::fabs(v - to))
        from = std::max(v + kHalfWindow, from);
      else
        to = std::min(v - kHalfWindow, to);
      if (from > to) {
        // An emptied range is stored as 2..-1, so that the min and max of a later widening take
        // the new colour's limits unchanged.
        from = 2;
        to = -1;
      }
    };
    narrow(SaturationFrom, SaturationTo, s);
    narrow(LightnessFrom, LightnessTo, l);
  }
  // Hue says little about near-grey colours, so the whole circle is accepted once the saturation
  // range starts below 0.05. A new pick with saturation 0.08 starts at 0.03 and gets this;
  // narrowing alone does not trigger it.
  if ((mode == 0 || (mode & 1)) && SaturationFrom < kHalfWindow) {
    HueFrom = 0;
    HueTo = 1;
  }
  Curve1->Curve->SetBand(CurveX(HueFrom), CurveX(HueTo), 192);
  Curve2->Curve->SetBand(CurveX(SaturationFrom), CurveX(SaturationTo), 321);
  Curve3->Curve->SetBand(CurveX(LightnessFrom), CurveX(LightnessTo), 321);
}

}  // namespace chromlet
