// The binding table of the tool pages and the stage arithmetic of their change handlers.
#include "mainwindow/ChromletMain_Binding.h"

#include <algorithm>
#include <vector>

#include "grading/ChromletPresets.h"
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
#include "grading/LUTProcessing_RGBContrast.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"

namespace chromlet {

namespace {

using K = TBindingKind;
using S = TBindingStep;

// A step's parameter, resolved by member so that a renamed member fails to build.
#define CHROMLET_STEP_ROW(control, step, param, kind, number, tag, index)                          \
  TBindingRow {                                                                                     \
    control, S::step, #param, kind, number, tag, index, 1,                                          \
        [](TChromletPreset& p, int32_t) -> TControlledParameter* { return p.step ? p.step->param : nullptr; } \
  }
// Variant for parameters that hang directly on the preset. There is no step to test, so the
// resolver returns the member itself. The name is passed as text because it may differ from the
// member: ColorModelParameter is listed as "ColorModel".
#define CHROMLET_PRESET_ROW(control, member, name, kind, number, tag, index)             \
  TBindingRow {                                                                           \
    control, S::Preset, name, kind, number, tag, index, 1,                                \
        [](TChromletPreset& p, int32_t) -> TControlledParameter* { return p.member; }     \
  }
// Shorthand for the table alone; it and the two row macros are undefined again right after it.
#define R CHROMLET_STEP_ROW

// Builds the table on the first call and hands out the same vector afterwards, so spans and row
// pointers given to callers stay valid while the program runs. The language guards a
// function-local static, so two threads that come first together still build it once. Rows hold
// views of string literals and captureless lambdas and own nothing.
const std::vector<TBindingRow>& Table() {
  // Row order matters: it is the binding order, and a lookup by name returns the first match. Rows
  // that share a control stand together, count Index up from 0 and carry the same Tag, so the
  // first match gives the right Tag for all of them. Page switches carry kNoStageTag, not a stage.
  // A new row for an existing control should keep to this.
  static const std::vector<TBindingRow> table = {
      R("PagesRadioGroup", ChannelMixer, Enabled, K::PageSwitch, 21, kNoStageTag, 0),
      R("PagesRadioGroup", Volume, Enabled, K::PageSwitch, 15, kNoStageTag, 1),
      R("PagesRadioGroup", ABGrid, Enabled, K::PageSwitch, 54, kNoStageTag, 2),
      R("PagesRadioGroup", CLGrid, Enabled, K::PageSwitch, 34, kNoStageTag, 3),
      CHROMLET_PRESET_ROW("PagesRadioGroup", CurvesEnabled, "CurvesEnabled", K::PageSwitch, 65, kNoStageTag, 4),
      R("PagesRadioGroup", Curves2D, Enabled, K::PageSwitch, 16, kNoStageTag, 5),
      R("PagesRadioGroup", Mask, Enabled, K::PageSwitch, 37, kNoStageTag, 6),
      R("ChannelMixerDisplacementGridBox", ChannelMixer, ChannelMixerGrid, K::Grid, 0, 1, 0),
      R("ChannelMixerLightenGlyphScrollBar", ChannelMixer, Lighten, K::Controller, 22, 1, 0),
      R("ChannelMixerDarkenGlyphScrollBar", ChannelMixer, Darken, K::Controller, 23, 1, 0),
      R("ChannelMixerGammaGlyphScrollBar", ChannelMixer, ChannelMixerGamma, K::Controller, 24, 1, 0),
      R("ChannelMixerSaturationLimitGlyphScrollBar", ChannelMixer, SaturationLimit, K::Controller, 57, 1, 0),
      R("ChannelMixerRedOffsetLabelBox", ChannelMixer, OffsetR, K::Controller, 67, 1, 0),
      R("ChannelMixerGreenOffsetLabelBox", ChannelMixer, OffsetG, K::Controller, 68, 1, 0),
      R("ChannelMixerBlueOffsetLabelBox", ChannelMixer, OffsetB, K::Controller, 69, 1, 0),
      R("ChannelMixerAutoGammaGlyphSwitch", ChannelMixer, AutoGamma, K::Controller, 71, 1, 0),
      R("ChannelMixerLumaModeComboBox", ChannelMixer, LumaMode, K::Controller, 53, 1, 0),
      R("ChannelMixerModeComboBox", ChannelMixer, CameraCalibration, K::Controller, 76, 1, 0),
      R("ChannelMixerClipProtectGlyphSwitch", ChannelMixer, ClipProtect, K::Controller, 58, 1, 0),
      R("ChannelMixerClipMaskGlyphSwitch", ChannelMixer, NegativeMasking, K::Controller, 79, 1, 0),
      R("VolumeDisplacementGridBox", Volume, VolumeGrid, K::Grid, 0, 1, 0),
      R("VolumeLightenGlyphScrollBar", Volume, Lighten, K::Controller, 18, 2, 0),
      R("VolumeDarkenGlyphScrollBar", Volume, Darken, K::Controller, 19, 2, 0),
      R("VolumeGammaGlyphScrollBar", Volume, Gamma, K::Controller, 20, 2, 0),
      R("VolumeChangeLimitGlyphScrollBar", Volume, Limit, K::Controller, 108, 2, 0),
      R("VolumeLumaModeComboBox", Volume, LumaMode, K::Controller, 32, 2, 0),
      R("VolumeModeComboBox", Volume, Mode, K::Controller, 72, 1, 0),
      R("DisplacementGridBox1", ABGrid, Highlights, K::Grid, 0, 0, 0),
      R("DisplacementGridBox2", ABGrid, Shadows, K::Grid, 0, 0, 0),
      R("TransformBrightnessKnob", ABGrid, Brightness, K::Controller, 3, 1, 0),
      R("ShadowsHighlightsBalanceScrollBar", ABGrid, HSThreshold, K::Controller, 10, 0, 0),
      R("AffectHighlightsCheckBox", ABGrid, AffectHighlights, K::Controller, 8, 0, 0),
      R("AffectShadowsCheckBox", ABGrid, AffectShadows, K::Controller, 7, 0, 0),
      R("DoubleCheckBox", ABGrid, Double, K::Controller, 9, 0, 0),
      R("ABLumaModeComboBox", ABGrid, LumaMode, K::Controller, 33, 0, 0),
      R("DisplacementGridBoxLA", CLGrid, AL, K::Grid, 0, 0, 0),
      R("DisplacementGridBoxLB", CLGrid, BL, K::Grid, 0, 0, 0),
      R("CLGridRotationGlyphScrollBar", CLGrid, GridRotation, K::Controller, 35, 1, 0),
      R("CurvesSaturationLuminanceGraphBox", ModelCurves, Luminance, K::Curve, 0, 0, 0),
      R("CurvesSaturationLuminanceGraphBox", ModelCurves, SatLuma, K::Curve, 0, 0, 1),
      R("CurvesSaturationLuminanceGraphBox", ModelCurves, LumaSat, K::Curve, 0, 0, 2),
      R("CurvesSaturationLuminanceGraphBox", ModelCurves, Saturation, K::Curve, 0, 0, 3),
      R("SatLumRadioGroup", ModelCurves, LuminanceCurveEnabled, K::PageSwitch, 11, kNoStageTag, 0),
      R("SatLumRadioGroup", ModelCurves, SatLumaCurveEnabled, K::PageSwitch, 12, kNoStageTag, 1),
      R("SatLumRadioGroup", ModelCurves, LumaSatCurveEnabled, K::PageSwitch, 91, kNoStageTag, 2),
      R("SatLumRadioGroup", ModelCurves, SaturationCurveEnabled, K::PageSwitch, 66, kNoStageTag, 3),
      TBindingRow{"CurvesMRGBGraphBox", S::Curves, "Master, Red, Green, Blue", K::Curve, 0, 0, 0, 4,
                  [](TChromletPreset& p, int32_t i) -> TControlledParameter* {
                    // One test covers the four curves below; without it a preset that lacks this
                    // step would be dereferenced through a null pointer.
                    if (p.Curves == nullptr) return nullptr;
                    // The cases must follow the order named in the row's Parameter text, Master,
                    // Red, Green, Blue, so 2 is Green. Bindings is 4, so a caller asks for 0 to 3;
                    // another index gets nullptr.
                    switch (i) {
                      case 0: return p.Curves->Master;
                      case 1: return p.Curves->Red;
                      case 2: return p.Curves->Green;
                      case 3: return p.Curves->Blue;
                      default: return nullptr;
                    }
                  }},
      R("CurvesMasterModeGlyphSwitch", Curves, CurveMode, K::Controller, 39, 0, 0),
      R("CurvesMasterBeforeAfterGlyphSwitch", Curves, MasterBefore, K::Controller, 43, 0, 0),
      R("CurvesMRGBRadioGroup", Curves, MasterEnabled, K::PageSwitch, 13, kNoStageTag, 0),
      R("CurvesMRGBRadioGroup", Curves, RGBEnabled, K::PageSwitch, 14, kNoStageTag, 1),
      R("CurvesRGBDepthGlyphScrollBar", Curves, RGBDepth, K::Controller, 29, 0, 0),
      R("RGBCurvesHueGlyphScrollBar", Curves, HueRotation, K::Controller, 59, 0, 0),
      R("RGBCurvesGamutExtensionScrollBar", Curves, RGBGamutExtension, K::Controller, 90, 0, 0),
      R("ColorWheelOffset", Curves, Offset, K::Wheel, 92, 0, 0),
      R("ColorWheelGamma", Curves, Gamma, K::Wheel, 95, 0, 0),
      R("ColorWheelGain", Curves, Gain, K::Wheel, 98, 0, 0),
      R("RingsMultiRangeScrollBar", Curves, Ranges, K::Range, 101, 0, 0),
      R("Curves2DDepthScrollBar", Curves2D, Blend, K::Controller, 30, 0, 0),
      R("Curves2DRBGlyphSwitch", Curves2D, RBEnabled, K::Controller, 81, 0, 0),
      R("Curves2DRGGlyphSwitch", Curves2D, RGEnabled, K::Controller, 82, 0, 0),
      R("Curves2DGBGlyphSwitch", Curves2D, GBEnabled, K::Controller, 83, 0, 0),
      R("Curves2DProportionalGlyphSwitch", Curves2D, Proportional, K::Controller, 17, 0, 0),
      R("CurvesRBDisplacementGridBox", Curves2D, RB, K::Grid, 0, 0, 0),
      R("CurvesRGDisplacementGridBox", Curves2D, RG, K::Grid, 0, 0, 0),
      R("CurvesGBDisplacementGridBox", Curves2D, GB, K::Grid, 0, 0, 0),
      R("Mask1CurveEnvelopeGraphBox", Mask, Curve1, K::Curve, 0, 0, 0),
      R("Mask2CurveEnvelopeGraphBox", Mask, Curve2, K::Curve, 0, 0, 0),
      R("Mask3CurveEnvelopeGraphBox", Mask, Curve3, K::Curve, 0, 0, 0),
      R("Mask1EnableCurveGlyphSwitch", Mask, Curve1Enable, K::Controller, 62, 0, 0),
      R("Mask2EnableCurveGlyphSwitch", Mask, Curve2Enable, K::Controller, 63, 0, 0),
      R("Mask3EnableCurveGlyphSwitch", Mask, Curve3Enable, K::Controller, 64, 0, 0),
      R("Mask1ChannelComboBoxController", Mask, MaskType, K::Controller, 36, 0, 0),
      R("MaskMethodComboBox", Mask, MaskMethod, K::Controller, 42, 0, 0),
      R("MaskPreviewGlyphSwitch", Mask, Preview, K::Controller, 48, 0, 0),
      R("MaskInvertGlyphSwitch", Mask, Invert, K::Controller, 38, 0, 0),
      R("MaskDirectOutGlyphSwitch", Mask, DirectOut, K::Controller, 118, 0, 0),
      R("ToolsMask1ColorShape", Mask, ReferenceColor, K::Controller, 0, 0, 0),
      R("ExternalLUTGlyphSwitch", ExternalLUT, ExtLUTSwitch, K::Controller, 80, 0, 0),
      R("ExtLutBlendScrollBar", ExternalLUT, Blend, K::Controller, 60, 1, 0),
      CHROMLET_PRESET_ROW("UtilityLUTModeComboBox", ExternalLUTPosition, "ExternalLUTPosition", K::Controller, 41, 1, 0),
      R("MasterGlyphSwitch", Master, MasterSwitch, K::Controller, 47, 0, 0),
      R("LutModeComboBox", Master, BlendingMode, K::Controller, 45, 0, 0),
      R("MasterColorModelComboBox", Master, ColorModel, K::Controller, 78, 0, 0),
      R("GrandMasterOpacityScrollBar", Master, Blend, K::Controller, 46, 0, 0),
      R("MasterLuminanceScrollBar", Master, Luminance, K::Controller, 49, 0, 0),
      R("MasterHueScrollBar", Master, Hue, K::Controller, 50, 0, 0),
      R("MasterSaturationScrollBar", Master, Saturation, K::Controller, 51, 0, 0),
      R("MasterSmoothGlyphSwitch", Master, Smooth, K::Controller, 107, 0, 0),
      CHROMLET_PRESET_ROW("MaskDestinationComboBox", MaskDestination, "MaskDestination", K::Controller, 40, 0, 0),
      R("TransformWhiteBalanceKnob", Basic, Temperature, K::Controller, 1, 1, 0),
      R("TransformTintKnob", Basic, Tint, K::Controller, 2, 1, 0),
      R("TransformExposureKnob", Basic, Exposure, K::Controller, 106, 1, 0),
      R("BlacksGlyphScrollBar", Basic, Blacks, K::Controller, 55, 1, 0),
      R("DynamicRangeScrollBar", Basic, DynamicRange, K::Controller, 104, 1, 0),
      R("InputLogComboBox", LogDecoder, InputLog, K::Controller, 25, 1, 0),
      R("LogMaximumColorShape", LogDecoder, MaxColor, K::Controller, 0, 0, 0),
      R("OutputLogComboBox", LogEncoder, OutputLog, K::Controller, 73, 1, 0),
      R("LogRecoveryGlyphScrollBar", Clipping, HighlightRecovery, K::Controller, 26, 1, 0),
      R("ColorRecoveryGlyphScrollBar", Clipping, ColorRecovery, K::Controller, 52, 1, 0),
      R("FilmCurveComboBoxController", FilmCurve, FilmCurve, K::Controller, 105, 1, 0),
      R("TransformSaturationKnob", ModelSaturation, Saturation, K::Controller, 5, 3, 0),
      R("TransformContrastKnob", RGBContrast, Contrast, K::Controller, 4, 3, 0),
      R("TransformPivotKnob", RGBContrast, Pivot, K::Controller, 56, 3, 0),
      CHROMLET_PRESET_ROW("ColorModelComboBox", ColorModelParameter, "ColorModel", K::Controller, 6, 0, 0),
      CHROMLET_PRESET_ROW("TransformHueTwistKnob", HueTwist, "HueTwist", K::Controller, 70, 3, 0),
  };
  return table;
}

#undef R
#undef CHROMLET_STEP_ROW
#undef CHROMLET_PRESET_ROW

}  // namespace

// A view of the static table and not a copy, so a caller may keep pointers to its rows.
std::span<const TBindingRow> BindingTable() { return Table(); }

// Adds up Bindings and not rows. The row of the master and RGB curves counts 4 and every other row
// 1, so the result is 3 more than the number of rows.
int32_t BindingCount() {
  int32_t n = 0;
  for (const TBindingRow& row : Table()) n += row.Bindings;
  return n;
}

// Linear search for the exact, case-sensitive name. Where several rows carry one name only the
// first comes back: "PagesRadioGroup" gives the ChannelMixer switch with Index 0 and not the six
// after it. A caller that wants a particular switch has to walk BindingTable() and compare Index
// as well.
const TBindingRow* FindBindingRow(std::string_view control) {
  for (const TBindingRow& row : Table())
    if (row.Control == control) return &row;
  return nullptr;
}

// An unknown control and a page switch both give 0, so the -1 marker does not leave the table
// through this function. 0 is also a real Tag, for example of DoubleCheckBox, and StageDropOf
// reads it as the widest drop. A caller that must tell these cases apart should use
// FindBindingRow.
int32_t ControlTag(std::string_view control) {
  const TBindingRow* row = FindBindingRow(control);
  return row == nullptr || row->Tag == kNoStageTag ? 0 : row->Tag;
}

// Tests the same pointers as the row resolvers, so when this is true the resolvers of that step
// get past their null check. A new step type needs its case here too, or it will be reported as
// absent.
bool StepExists(const TChromletPreset& p, TBindingStep step) {
  switch (step) {
    // These parameters are reached without a step in between, so there is no pointer to test.
    case S::Preset: return true;
    case S::ChannelMixer: return p.ChannelMixer != nullptr;
    case S::Volume: return p.Volume != nullptr;
    case S::ABGrid: return p.ABGrid != nullptr;
    case S::CLGrid: return p.CLGrid != nullptr;
    case S::ModelCurves: return p.ModelCurves != nullptr;
    case S::Curves: return p.Curves != nullptr;
    case S::Curves2D: return p.Curves2D != nullptr;
    case S::Mask: return p.Mask != nullptr;
    case S::ExternalLUT: return p.ExternalLUT != nullptr;
    case S::Master: return p.Master != nullptr;
    case S::Basic: return p.Basic != nullptr;
    case S::LogDecoder: return p.LogDecoder != nullptr;
    case S::LogEncoder: return p.LogEncoder != nullptr;
    case S::Clipping: return p.Clipping != nullptr;
    case S::FilmCurve: return p.FilmCurve != nullptr;
    case S::ModelSaturation: return p.ModelSaturation != nullptr;
    case S::RGBContrast: return p.RGBContrast != nullptr;
  }
  // Reached only by a value outside the enumeration, since each enumerator has a case that
  // returns.
  return false;
}

// Translates a stage number that counts from 1 into what has to be computed again. LUTs count from
// 0, so stage n starts at LUT n - 1, and later stages leave more page backgrounds standing. 2
// gives FirstStage 1 and raises all three flag groups. 4 gives FirstStage 3, leaves the A/B group
// alone and raises the other two. 6 gives FirstStage 5 and raises none.
TStageDrop StageDropOf(int32_t fromStage) {
  TStageDrop drop;
  // Zero and below add the mask key to the full drop and then count as stage 1. Without that step
  // 0 would give a FirstStage of -1, which is no LUT index.
  if (fromStage <= 0) {
    drop.MaskKey = true;
    fromStage = 1;
  }
  // Capped at 6, the value for no LUT at all: 7 and 20 both end there.
  drop.FirstStage = std::min(fromStage - 1, 6);
  // The three limits nest. A stage low enough for this group is also below the limits of the two
  // after it, so a stale page background makes the pages behind it stale as well.
  drop.AB = fromStage <= 3;
  drop.SatLumRGB = fromStage <= 4;
  drop.Curves2DMask = fromStage <= 5;
  return drop;
}

// Only raises flags, so drops applied one after another add up: the drop of stage 5 followed by
// that of stage 2 leaves all six flags raised. FirstStage and MaskKey are not used here; the
// caller has to act on them itself. Each bool stands for two pages that go stale together.
void TStageDrop::Apply(TChromletDistributionCalculator& flags) const {
  if (AB) flags.ABDirty = flags.CLDirty = true;
  if (SatLumRGB) flags.SatLumDirty = flags.RGBDirty = true;
  if (Curves2DMask) flags.Curves2DDirty = flags.MaskDirty = true;
}

}  // namespace chromlet
