// The table that binds the tool pages' controls to the preset's parameters, and the stage
// arithmetic behind the change handlers: which cached stage LUTs a control's Tag drops and
// which page backgrounds it makes stale. No toolkit: the window walks the table with its widgets.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "components/ChromletDistributionCalculator.h"

namespace chromlet {

class TChromletPreset;
class TControlledParameter;

// How a row's control binds: a TController (slider, knob, selector, switch, colour plate), the
// i-th inner switch of a radio group, or an editor that edits the parameter's own data.
enum class TBindingKind : uint8_t { Controller, PageSwitch, Grid, Curve, Wheel, Range };

// The step types, in the order of their binders.
enum class TBindingStep : uint8_t {
  Preset, ChannelMixer, Volume, ABGrid, CLGrid, ModelCurves, Curves, Curves2D, Mask, ExternalLUT,
  Master, Basic, LogDecoder, LogEncoder, Clipping, FilmCurve, ModelSaturation, RGBContrast
};

inline constexpr int32_t kNoStageTag = -1;  // page switches: their handler chooses what to drop

struct TBindingRow {
  std::string_view Control;    // the widget's object name
  TBindingStep Step;
  std::string_view Parameter;  // the member's name (the MRGB row: its four curves)
  TBindingKind Kind;
  int32_t Number;    // controller number, 0 none
  int32_t Tag;       // first stage its change drops, kNoStageTag for page switches
  int32_t Index;     // radio-group switch or first curve index, else 0
  int32_t Bindings;  // parameters bound through this row (4 for the master/R/G/B curves)
  // The row's i-th parameter in the preset; nullptr when the preset has no such step.
  TControlledParameter* (*Resolve)(TChromletPreset& preset, int32_t i);
};

// Every row, in the order BindControlsToPreset binds them.
std::span<const TBindingRow> BindingTable();
int32_t BindingCount();  // parameters over all rows
// The row of a control's name; nullptr for a control the table does not hold.
const TBindingRow* FindBindingRow(std::string_view control);
// The control's Tag (0 when it has none in the table).
int32_t ControlTag(std::string_view control);
// Whether the preset holds the step of that type (the preset-level parameters always exist).
bool StepExists(const TChromletPreset& preset, TBindingStep step);

// What one FromStage drops: stage LUTs [FirstStage, 6) (none when FirstStage is 6), the mask
// key, and the dirty flags it raises (flags already set stay set).
struct TStageDrop {
  int32_t FirstStage = 6;
  bool MaskKey = false;
  void Apply(TChromletDistributionCalculator& flags) const;
  bool AB = false, SatLumRGB = false, Curves2DMask = false;
};
TStageDrop StageDropOf(int32_t fromStage);

}  // namespace chromlet
