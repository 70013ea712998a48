/*
 * Builds, wires, saves and loads a grading preset held as a chain of effect blocks. In mode 1 the
 * chain has a fixed set of steps, wired by ConfigureEffectChain from a few position parameters; in
 * mode 2 the wiring is itself the data and is stored with the chain. Both loads go through
 * LoadTriedFirst, which reads into a scratch preset before touching this one. Older mode 1 files
 * are brought up to date by the ApplyGroup methods, run at set points between the stream's blocks.
 * The step pointers are only lookups into the chain and must be refreshed by FindStepsByType
 * whenever its blocks change.
 */
#include "grading/ChromletPresets.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <cstring>
#include <functional>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "colour/ChannelMixerCircular.h"
#include "core/DebugLog.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/TextParsing.h"
#include "grading/Controller.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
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
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

using lutdetail::ReadLE32;
using lutdetail::WriteLE32;

// Effect types in block order, appended after the input block of type 0. FindStepsByType ties each
// number to its class; the order differs from the numbers, for example type 2 (LogDecoder) stands
// before type 1 (Basic).
constexpr int32_t kV1Order[] = {2, 1, 5, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 15};

// The two-point curve from (0, y0) to (16384, y1) that older files stand for.
void SetStraightCurve(TEnvelopeDots& c, int32_t y0, int32_t y1) {
  c.Count = 2;
  c.Dots[0].X = 0;
  c.Dots[0].Y = y0;
  c.Dots[1].X = 16384;
  c.Dots[1].Y = y1;
  // Recalc follows the direct edits because they bypass whatever the curve derives from its dots.
  c.Recalc();
}

// Peeking at the end sets the stream's end-of-file state, so later calls return false at once.
// Code that needs the position afterwards must clear the stream first, as LoadTriedFirst does.
bool BytesLeft(std::istream& s) {
  if (!s.good()) return false;
  return s.peek() != std::char_traits<char>::eof();
}

// The LUT records' readers put the identity in place of a broken record and report it: any
// report means the record was not read whole. The reports go on to whoever listens.
bool ReadWholeRecord(const std::function<bool()>& read) {
  bool ok = false;
  std::vector<std::string> reports;
  {
    TReportCollector held;
    ok = read();
    reports = held.Texts();
  }
  // Sent on only after the collector's scope has closed; inside it they would be collected again
  // instead of reaching the outer listener.
  for (const std::string& text : reports) ShowMessage(text);
  return ok && reports.empty();
}

// Gives null for a missing section or an unknown name. The helpers below build on that: setters do
// nothing and GetI returns 0, so an upgrade step can name a parameter without checking for it
// first.
TControlledParameter* FindByName(TSectionPreset* section, std::string_view name) {
  if (!section) return nullptr;
  for (int i = 0; i < section->ParameterCount(); ++i)
    if (section->GetParameter(i)->Name == name) return section->GetParameter(i);
  return nullptr;
}

TControlledParameterInteger* IntOf(TSectionPreset* s, std::string_view n) {
  // A parameter of another type counts as not found, so a wrong type is skipped in silence.
  return dynamic_cast<TControlledParameterInteger*>(FindByName(s, n));
}
TControlledParameterSingle* FloatOf(TSectionPreset* s, std::string_view n) {
  return dynamic_cast<TControlledParameterSingle*>(FindByName(s, n));
}

int32_t GetI(TSectionPreset* s, std::string_view n) {
  auto* p = IntOf(s, n);
  return p ? p->Value() : 0;
}
void SetI(TSectionPreset* s, std::string_view n, int32_t v) {
  if (auto* p = IntOf(s, n)) p->SetValue(v);
}
// Adds step to an integer above the threshold.
void BumpAbove(TSectionPreset* s, std::string_view n, int32_t threshold, int32_t step) {
  // The comparison is strict: with threshold 10 and step 2, the value 10 stays and 11 becomes 13.
  // This opens a gap in a numbered list where later versions added entries.
  if (auto* p = IntOf(s, n); p && p->Value() > threshold) p->SetValue(p->Value() + step);
}
void MapI(TSectionPreset* s, std::string_view n, int32_t from, int32_t to) {
  if (auto* p = IntOf(s, n); p && p->Value() == from) p->SetValue(to);
}
void SetF(TSectionPreset* s, std::string_view n, float v) {
  if (auto* p = FloatOf(s, n)) p->SetValue(v);
}
void ResetF(TSectionPreset* s, std::string_view n) {
  // Returns the parameter to its own default, for settings that an older file could not have held.
  if (auto* p = FloatOf(s, n)) p->SetValue(p->InitialValue);
}

// Both binary forms begin alike: magic, a reserved 0, the format version, a second reserved 0.
void WritePresetHeader(std::ostream& stream, const char (&magic)[5]) {
  // The array reference admits four-letter literals with their terminator, of which four
  // characters are written. The header comes to 4 + 3 * 4 = 16 bytes.
  stream.write(magic, 4);
  WriteLE32(stream, 0);
  WriteLE32(stream, kChromletPresetVersion);
  WriteLE32(stream, 0);
}

// A dot outside the grid is ignored. Only X and Y are scaled, Value stays: (-87, 5) times 10 gives
// (-870, 50).
void ScaleDot(T2DDotsArray& dots, size_t col, size_t row, int32_t k) {
  if (col < dots.size() && row < dots[col].size()) {
    TDotPoint d = dots[col][row];
    d.X *= k;
    d.Y *= k;
    dots[col][row] = d;
  }
}

}  // namespace

// The controllers are kept as a bare pointer and not deleted by this class, so they must outlive
// the preset. The new preset starts in mode 1 with a complete fixed chain.
TChromletPreset::TChromletPreset(TControllersArray* controllers)
    : TSectionPreset(nullptr, nullptr, "ChromletPreset", "ChromletPreset"), ControllersArray(controllers) {
  Chain = new TLUTEffectChain(ParameterList.get());
  CreateV1Preset();
}

TChromletPreset::~TChromletPreset() {
  // Done in the destructor's body, while the parameter list that the chain was given still exists.
  delete Chain;
  Chain = nullptr;
}

std::string TChromletPreset::ClassName() const { return "TChromletPreset"; }

// Also called on a preset in use, when a mode 1 file is loaded into a mode 2 preset, so it drops
// the old blocks and parameters before making new ones. Pointers to steps or parameters taken
// earlier are invalid afterwards.
void TChromletPreset::CreateV1Preset() {
  try {
    Chain->DeleteAll();
    Mode = 1;
    Chain->InsertEffect(0, 0);
    for (const int32_t type : kV1Order) Chain->InsertEffect(type, Chain->BlockCount());
    InputStep = Chain->BlockCount() > 0 && Chain->GetEffect(0)->EffectType == 0 ? Chain->GetEffect(0) : nullptr;
    FindStepsByType();

    for (TControlledParameter* old : std::initializer_list<TControlledParameter*>{
             TabSwitches, ExternalLUTPosition, ColorModelParameter, HueTwist, MaskDestination, CurvesEnabled})
      delete old;
    TParameterList* list = ParameterList.get();
    TabSwitches = new TControlledParameterSwitchesArray(this, list, "TabSwitches", 7, false);
    ExternalLUTPosition = new TControlledParameterInteger(this, list, "ExternalLUTPosition", 0);
    ColorModelParameter = new TControlledParameterInteger(this, list, "ColorModel", 10);
    HueTwist = new TControlledParameterSingle(this, list, "HueTwist", 0.0f);
    MaskDestination = new TControlledParameterInteger(this, list, "MaskDestination", 0);
    CurvesEnabled = new TControlledParameterInteger(this, list, "CurvesEnabled", 0);
    for (TControlledParameter* p : std::initializer_list<TControlledParameter*>{
             TabSwitches, ExternalLUTPosition, ColorModelParameter, HueTwist, MaskDestination, CurvesEnabled})
      p->Owner = Chain;
    // Comes last because the wiring reads the parameters created just above, and because Mode is
    // already 1 it takes the branch that wires the chain.
    UpdateChain();
  } catch (...) {
    ShowMessage(_("Exception in CreateV1Preset"));
  }
}

// A type absent from the chain leaves its pointer null, which is normal in mode 2, so users of
// these pointers must check them or be sure of mode 1.
void TChromletPreset::FindStepsByType() {
  // The first of the type, not the selected one: a second A/B grid the user has selected is
  // not the preset's A/B grid.
  auto first = [this](int32_t type) { return Chain->GetFirstEffectOfType(type, nullptr); };
  LogDecoder = dynamic_cast<TLogDecoderAdjustments*>(first(2));
  LogEncoder = dynamic_cast<TLogEncoderAdjustments*>(first(3));
  FilmCurve = dynamic_cast<TFilmCurveAdjustments*>(first(12));
  Basic = dynamic_cast<TBasicAdjustments*>(first(1));
  Clipping = dynamic_cast<TClippingAdjustments*>(first(4));
  ChannelMixer = dynamic_cast<TChannelMixerAdjustments*>(first(5));
  Volume = dynamic_cast<TVolumeAdjustments*>(first(6));
  ABGrid = dynamic_cast<TABGridAdjustments*>(first(7));
  CLGrid = dynamic_cast<TCLGridAdjustments*>(first(8));
  RGBContrast = dynamic_cast<TRGBContrastAdjustments*>(first(11));
  Mask = dynamic_cast<TMaskAdjustments*>(first(17));
  ModelCurves = dynamic_cast<TModelCurvesAdjustments*>(first(9));
  Curves = dynamic_cast<TRGBCurvesAdjustments*>(first(13));
  Curves2D = dynamic_cast<T2DCurvesAdjustments*>(first(14));
  ModelSaturation = dynamic_cast<TModelSaturationAdjustments*>(first(10));
  ExternalLUT = dynamic_cast<TExternalLUT*>(first(16));
  Master = dynamic_cast<TMasterAdjustments*>(first(15));
}

// In mode 1 the wiring is rebuilt from the parameters each time. In mode 2 it must be left alone,
// so only the pointers are renewed.
void TChromletPreset::UpdateChain() {
  if (Mode == 1)
    ConfigureEffectChain(true);
  else
    FindStepsByType();
}

// Lays the main path first, then inserts the external LUT, then the mask, since each insertion
// builds on the wiring before it. Any exception ends the wiring where it stands and is reported.
void TChromletPreset::ConfigureEffectChain(bool hide) {
  try {
    FindStepsByType();
    // The preset's own parameter is the master here; the step's switch is overwritten at each
    // wiring.
    if (ModelCurves && CurvesEnabled) ModelCurves->Enabled->SetValue(CurvesEnabled->Value());
    Chain->ClearWiring();
    InputStep = Chain->GetFirstEffectOfType(0, nullptr);
    TLUTProcessingUnit* path[] = {InputStep, LogDecoder, Basic, ChannelMixer, LogEncoder, Clipping, Volume, ABGrid,
                                  CLGrid, ModelCurves, ModelSaturation, RGBContrast, FilmCurve, Curves, Curves2D,
                                  Master};
    // The external LUT and the mask are not on this path and may be absent; a missing step on the
    // path itself stops the wiring.
    for (TLUTProcessingUnit* step : path)
      if (!step) throw std::runtime_error("step missing");
    // Each step reads the one before it. In the chain CreateV1Preset lays out, LogDecoder is block
    // 1 and reads block 0, while Master is block 17 and reads block 14, so blocks 15 and 16
    // (external LUT and mask) stay out until inserted below.
    for (size_t i = 1; i < std::size(path); ++i)
      Chain->Blocks[static_cast<size_t>(Chain->IndexOfEffect(path[i]))].Input1 = Chain->IndexOfEffect(path[i - 1]);
    Chain->OutputBlock = Chain->IndexOfEffect(Master);
    const int32_t position = ExternalLUTPosition->Value();
    // Position 5 is left for later, because there the LUT goes in front of the mask and the mask
    // is not wired yet.
    if (ExternalLUT && position != 5) {
      TLUTProcessingUnit* before = position == 0 ? static_cast<TLUTProcessingUnit*>(LogDecoder)
                                   : position == 1 ? static_cast<TLUTProcessingUnit*>(ChannelMixer)
                                   : position == 2 ? static_cast<TLUTProcessingUnit*>(ABGrid)
                                                   : static_cast<TLUTProcessingUnit*>(Master);
      Chain->InsertBlockBefore(ExternalLUT, before, false);
    }
    // The mask sits where the fixed order of the calculator applies it: input 1 what it masks,
    // input 2 what it blends against, input 3 the colours it measures (the calculator lends
    // its mask key for the image input there).
    if (Mask) {
      // Read after the external LUT went in, so a LUT placed before Master is the step found here.
      const int32_t masterInput = Chain->Blocks[static_cast<size_t>(Chain->OutputBlock)].Input1;
      TLUTProcessingUnit* beforeMaster = Chain->GetEffect(masterInput);
      auto before = [this](TLUTProcessingUnit* step) { return Chain->GetUnitBefore(step); };
      // With the LUT at position 5 the mask's destination is forced to 0, whatever is stored.
      // Destinations 4 and 5 differ only in what the mask blends against: the input step, or the
      // step just before the curves. A value outside 0 to 8 inserts no mask.
      switch (position == 5 ? 0 : MaskDestination->Value()) {
        case 0: Chain->InsertMask(Mask, beforeMaster, InputStep, InputStep); break;
        case 1: Chain->InsertMask(Mask, ChannelMixer, InputStep, InputStep); break;
        case 2: Chain->InsertMask(Mask, Volume, InputStep, InputStep); break;
        case 3: Chain->InsertMask(Mask, FilmCurve, InputStep, InputStep); break;
        case 4: Chain->InsertMask(Mask, Curves, InputStep, InputStep); break;
        case 5: Chain->InsertMask(Mask, Curves, before(Curves), InputStep); break;
        // After the 2D curves, so an external LUT at the output comes after the mask; one at the
        // input is what the calculator lends as the image input's stand-in on input 2.
        case 6: Chain->InsertMask(Mask, Curves2D, InputStep, InputStep); break;
        case 7: Chain->InsertMask(Mask, nullptr, InputStep, InputStep); break;
        case 8: {
          Chain->InsertMask(Mask, nullptr, beforeMaster, beforeMaster);
          // No following step was named for the mask, so Master is pointed at it by hand.
          Chain->Blocks[static_cast<size_t>(Chain->OutputBlock)].Input1 = Chain->IndexOfEffect(Mask);
          break;
        }
        default: break;
      }
    }
    if (ExternalLUT && Mask && position == 5) Chain->InsertBlockBefore(ExternalLUT, Mask, true);
    // Set again after the insertions, so the chain ends in Master whichever destination was
    // chosen.
    Chain->OutputBlock = Chain->IndexOfEffect(Master);
    // Only the fixed layout hides blocks; ConvertToV2 passes false, as the user then edits the
    // chain directly.
    if (hide) {
      for (TLUTProcessingUnit* step : {InputStep, static_cast<TLUTProcessingUnit*>(Clipping)})
        if (TLUTEffectBlock* b = Chain->GetBlockOf(step)) b->AlwaysHidden = true;
      for (TLUTProcessingUnit* step : std::initializer_list<TLUTProcessingUnit*>{
               LogEncoder, LogDecoder, ModelSaturation, RGBContrast, FilmCurve, ExternalLUT})
        if (TLUTEffectBlock* b = Chain->GetBlockOf(step)) b->HideWhenInactive = true;
    }
    if (TLUTEffectBlock* b = Chain->GetBlockOf(Mask)) b->Height = 2;
    for (int32_t i = 0; i < Chain->BlockCount(); ++i) Chain->InvalidateBlock(i);
  } catch (...) {
    ShowMessage(_("Exception in TChromletPreset.ConfigureEffectChain"));
  }
}

// Turns the fixed order into explicit wiring. The chain is wired from the parameters one last
// time, and from then on Mode 2 keeps UpdateChain from rebuilding it, so the position parameters
// no longer steer it.
void TChromletPreset::ConvertToV2() {
  ConfigureEffectChain(false);
  Mode = 2;
  for (TLUTEffectBlock& b : Chain->Blocks) b.HideWhenInactive = b.AlwaysHidden = false;
  // Type 7 is the A/B grid, chosen only when no block is active.
  if (Chain->ActiveBlock < 0) Chain->ActiveBlock = Chain->FindFirstBlockOfType(7);
  if (Chain->OnStructureChange) Chain->OnStructureChange(Chain);
}

bool TChromletPreset::SaveV2PresetToStream(std::ostream& stream) {
  try {
    WritePresetHeader(stream, "CHP2");
    Chain->SaveToStream(stream);
    // Stream writes fail quietly by default, so one test at the end catches a failure in any write
    // before it.
    if (!stream) throw std::runtime_error("write failed");
    return true;
  } catch (...) {
    ShowMessage(_("Exception in SaveV2PresetToStream"));
    return false;
  }
}

// The unnamed bool is ignored in this form. The reading itself is in ReadV2Preset, which
// LoadTriedFirst runs once on a scratch preset and once on this one.
bool TChromletPreset::LoadV2PresetFromStream(std::istream& stream, const std::u16string& fileName, bool,
                                             int32_t& version) {
  if (DebugMode) DebugLogAdd("LoadV2PresetFromStream Start", 1);
  const bool ok = LoadTriedFirst(stream, fileName, version, [&fileName](TChromletPreset& preset, std::istream& in,
                                                                        int32_t& v) {
    return preset.ReadV2Preset(in, fileName, v);
  });
  if (DebugMode) DebugLogAdd(ok ? "LoadV2PresetFromStream End" : "LoadV2PresetFromStream Quit", -1);
  return ok;
}

bool TChromletPreset::ReadV2Preset(std::istream& stream, const std::u16string& fileName, int32_t& version) {
  try {
    char magic[4];
    stream.read(magic, 4);
    if (stream.gcount() == 0) {
      ShowMessage(FillPlaceholder(_("Can not load preset: file %s is empty"), "%s", WideToUTF8(fileName)));
      return false;
    }
    if (stream.gcount() < 4 || std::memcmp(magic, "CHP2", 4) != 0) {
      ShowMessage(FillPlaceholder(_("Error: not a %s V2 preset."), "%s", "Chromlet"));
      return false;
    }
    int32_t reserved = 0;
    int32_t v = 0;
    // A cut-off header returns without a message of its own; LoadTriedFirst then reports the file
    // as corrupt.
    if (!ReadLE32(stream, reserved) || !ReadLE32(stream, v) || !ReadLE32(stream, reserved)) return false;
    version = v;
    const bool ok = Chain->LoadFromStream(stream);
    if (ok) Mode = 2;
    // Runs after a failure too, since a partial load may already have replaced blocks the step
    // pointers refer to.
    FindStepsByType();
    return ok;
  } catch (...) {
    return false;
  }
}

bool TChromletPreset::LoadTriedFirst(std::istream& stream, const std::u16string& fileName, int32_t& version,
                                     const TPresetRead& read) {
  // A stream that cannot tell its position gives -1, and then no seek is attempted anywhere below.
  const std::streampos start = stream.tellg();
  auto backToStart = [&] {
    stream.clear();
    if (start != std::streampos(-1)) stream.seekg(start);
  };
  std::istringstream bytes;
  try {
    // Takes all that is left of the stream, since the preset's length is unknown until it has been
    // read. Both passes then work on the same bytes.
    bytes.str(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()));
  } catch (...) {
    backToStart();
    ShowMessage(_("Exception in Preset.LoadPresetFromStream"));
    return false;
  }
  // A scratch preset reads first, its reports held back: only a file that loads whole there
  // reaches this preset, and a refused one leaves it as it was with one report.
  bool ok = false;
  std::vector<std::string> reports;
  {
    TReportCollector held;
    try {
      // Declared before the scratch preset so that it is destroyed after it; the preset keeps a
      // pointer to it.
      TControllersArray controllers;
      TChromletPreset scratch(&controllers);
      // A separate version variable keeps the caller's value unchanged when the file is refused.
      int32_t scratchVersion = 0;
      ok = read(scratch, bytes, scratchVersion);
    } catch (...) {
      ok = false;
    }
    reports = held.Texts();
  }
  if (!ok) {
    backToStart();
    // Only the first held report is shown, being the nearest to the cause. After a good trial the
    // held reports are dropped, because the second pass makes them again.
    ShowMessage(reports.empty()
                    ? FillPlaceholder(_("Can not load preset: file %s is corrupt"), "%s", WideToUTF8(fileName))
                    : reports.front());
    return false;
  }
  // The trial usually ends at the end of the data, and that state must be cleared before seeking
  // back.
  bytes.clear();
  bytes.seekg(0);
  ok = read(*this, bytes, version);
  // Cleared again because tellg gives -1 on a stream that has failed or reached its end.
  bytes.clear();
  const std::streamoff used = bytes.tellg();
  stream.clear();
  // Puts the caller's stream just behind the preset, not at its end: with the start at 100 and 40
  // bytes used it goes to 140, so data stored after the preset can still be read.
  if (start != std::streampos(-1) && used >= 0) stream.seekg(start + used);
  return ok;
}

bool TChromletPreset::LoadPresetXMLFromFile(const std::u16string& fileName) {
  const bool ok = LoadXMLFromFile(fileName);
  // Loading the text form can change the chain, so the step pointers are looked up again even when
  // it failed.
  FindStepsByType();
  return ok;
}

bool TChromletPreset::SaveTabPresetToFile(const std::u16string& fileName, const TControlledParameter* parameter) {
  return SaveStringToFile(fileName, GetXMLFor(parameter), ShowMessage);
}

bool TChromletPreset::SavePresetToStream(std::ostream& stream, bool withEmbeddedPreset) {
  try {
    // Checked before the header, so an incomplete preset writes nothing. A mode 2 chain that lacks
    // one of these steps ends here.
    if (!ControllersArray || !ABGrid || !ModelCurves || !Curves || !Curves2D || !Volume || !ChannelMixer ||
        !CLGrid || !Mask || !LogDecoder || !ExternalLUT)
      throw std::runtime_error("incomplete preset");
    // The order of the writes below is the file format. ReadV1Preset and LoadV1Body read the
    // blocks in the same order, so a new block belongs at the end, with a version test on the
    // reading side.
    WritePresetHeader(stream, "CHRP");
    ControllersArray->SaveControllerValues(stream);
    ABGrid->Highlights->Grid->SaveToStream(stream);
    ABGrid->Shadows->Grid->SaveToStream(stream);
    for (auto* c : {ModelCurves->Luminance, ModelCurves->SatLuma, ModelCurves->Saturation, ModelCurves->LumaSat,
                    Curves->Master, Curves->Red, Curves->Green, Curves->Blue})
      c->Curve->SaveToStream(stream);
    for (auto* g : {Curves2D->RG, Curves2D->RB, Curves2D->GB, Volume->VolumeGrid, ChannelMixer->ChannelMixerGrid,
                    CLGrid->AL, CLGrid->BL})
      g->Grid->SaveToStream(stream);
    for (auto* c : {Mask->Curve1, Mask->Curve2, Mask->Curve3}) c->Curve->SaveToStream(stream);
    WriteLE32(stream, Mask->ReferenceColor->Value());
    WriteLE32(stream, LogDecoder->MaxColor->Value());
    ExternalLUT->ExternalLUT.SaveToStream(stream, withEmbeddedPreset);
    Mask->Mask3D.SaveToStreamSingleChannel(stream);
    LogDecoder->CustomLog.SaveToStream(stream);
    if (!stream) throw std::runtime_error("write failed");
    return true;
  } catch (...) {
    ShowMessage(_("Exception in SavePresetToStream"));
    return false;
  }
}

// Marks the mask's settings so that a load can leave them as they are; LoadV1Body tests this flag
// before it sets the reference colour.
void TChromletPreset::SetMaskIsolation(bool flag) {
  if (!Mask) return;
  for (TControlledParameter* p : std::initializer_list<TControlledParameter*>{
           Mask->MaskType, Mask->Invert, Mask->Curve1, Mask->Curve2, Mask->Curve3, Mask->ReferenceColor})
    p->SetIsolate(flag);
}

bool TChromletPreset::LoadPresetFromStream(std::istream& stream, const std::u16string& fileName, bool keepMask,
                                           int32_t& version) {
  if (DebugMode) DebugLogAdd("LoadPresetFromStream Start", 1);
  const bool ok =
      LoadTriedFirst(stream, fileName, version, [&fileName, keepMask](TChromletPreset& preset, std::istream& in,
                                                                       int32_t& v) {
        return preset.ReadV1Preset(in, fileName, keepMask, v);
      });
  if (DebugMode) DebugLogAdd(ok ? "LoadPresetFromStream End" : "LoadPresetFromStream Quit", -1);
  return ok;
}

// A file may end where older versions ended (the reader looks for bytes left there) but not
// inside a block or between blocks that belong together: that ends the load with false.
bool TChromletPreset::ReadV1Preset(std::istream& stream, const std::u16string& fileName, bool keepMask,
                                   int32_t& version) {
  // Released on every way out, so a failed load cannot leave the mask isolated for the next.
  struct TIsolation {
    // Stays null until the mask has really been isolated, so a load without keepMask does not
    // touch the flags on leaving.
    TChromletPreset* preset = nullptr;
    ~TIsolation() {
      if (preset) preset->SetMaskIsolation(false);
    }
  } isolation;
  try {
    char magic[4];
    stream.read(magic, 4);
    if (stream.gcount() == 0) {
      ShowMessage(FillPlaceholder(_("Can not load preset: file %s is empty"), "%s", WideToUTF8(fileName)));
      return false;
    }
    if (stream.gcount() < 4 || std::memcmp(magic, "CHRP", 4) != 0) {
      ShowMessage(FillPlaceholder(_("Error: not a %s preset."), "%s", "Chromlet"));
      return false;
    }
    int32_t reserved = 0;
    int32_t v = 0;
    if (!ReadLE32(stream, reserved) || !ReadLE32(stream, v)) return false;
    version = v;
    // A mode 1 file addresses fixed steps, so a mode 2 preset gets its fixed chain back before any
    // block is read.
    if (Mode != 1) CreateV1Preset();
    if (!Mask || !ControllersArray) return false;
    TabSwitches->SetSwitch(6, keepMask);
    if (keepMask) {
      SetMaskIsolation(true);
      isolation.preset = this;
    }
    // The second reserved number came with version 40: the header is 12 bytes up to version 39 and
    // 16 from there on.
    if (v > 39 && !ReadLE32(stream, reserved)) return false;
    if (!ControllersArray->LoadControllerValues(stream)) return false;
    // Needs the controller values just loaded, and must run before the grids. The groups also
    // build on each other's results, so their order matters as much as their content.
    ApplyGroupA(v);
    // An A/B grid that fails without the file ending there is passed over, as older files need.
    if (BytesLeft(stream) && !ABGrid->Highlights->Grid->LoadFromStream(stream, true) && !BytesLeft(stream))
      return false;
    ApplyGroupB(v);
    if (BytesLeft(stream) && !ABGrid->Shadows->Grid->LoadFromStream(stream, false) && !BytesLeft(stream))
      return false;
    if (BytesLeft(stream)) {
      // LoadV1Body applies group D itself when it succeeds, so each of the two branches runs it
      // once.
      if (!LoadV1Body(stream, v)) return false;
    } else {
      // Files that end early get what a file without the external LUT implies.
      NoExternalLUT();
      ApplyGroupD(v);
    }
    if (v > 43 && BytesLeft(stream)) {
      bool changed = false;
      if (keepMask) {
        // The record must be read even when the mask is kept, or the custom log after it would
        // start at the wrong byte. It goes into a scratch table that is then dropped.
        T3DLut scratch;
        if (!ReadWholeRecord([&] { return scratch.LoadFromStreamSingleChannel(stream, changed); })) return false;
      } else {
        if (!ReadWholeRecord([&] { return Mask->Mask3D.LoadFromStreamSingleChannel(stream, changed); }))
          return false;
        if (changed && OnLutLoaded) OnLutLoaded(this, 0);
      }
    }
    if (v > 44 && BytesLeft(stream)) {
      bool changed = false;
      if (!ReadWholeRecord([&] { return LogDecoder->CustomLog.LoadFromStream(stream, changed); })) return false;
      if (changed && OnLutLoaded) OnLutLoaded(this, 0);
    }
    // Runs after the last block, on log numbers that groups B and D have already moved.
    ApplyGroupE(v);
    return true;
  } catch (...) {
    ShowMessage(_("Exception in Preset.LoadPresetFromStream"));
    return false;
  }
}

// From the model curves to the external LUT and group D; false ends the load. Each part is read
// only while bytes are left, so a file that ends between blocks loads like one without them.
bool TChromletPreset::LoadV1Body(std::istream& stream, int32_t v) {
  if (!ModelCurves->Luminance->Curve->LoadFromStream(stream)) return false;
  if (!ModelCurves->SatLuma->Curve->LoadFromStream(stream)) return false;
  // The file has no such curve, so nothing may be read here or every later block would be out of
  // step. A straight line from 0 to 32767 takes its place.
  if (v < 24) {
    SetStraightCurve(*ModelCurves->Saturation->Curve, 0, 32767);
    TabSwitches->SetSwitch(4, true);
  } else if (!ModelCurves->Saturation->Curve->LoadFromStream(stream)) {
    return false;
  }
  if (v < 31) {
    // The same for files before version 31, this time with a flat line at 16384.
    SetStraightCurve(*ModelCurves->LumaSat->Curve, 16384, 16384);
  } else if (!ModelCurves->LumaSat->Curve->LoadFromStream(stream)) {
    return false;
  }
  for (auto* c : {Curves->Master, Curves->Red, Curves->Green, Curves->Blue})
    if (!c->Curve->LoadFromStream(stream)) return false;

  // The blocks from here on are nested by version: a version 4 file has the three grids but no
  // volume grid, which starts with version 5.
  if (v >= 4 && BytesLeft(stream)) {
    for (auto* g : {Curves2D->RG, Curves2D->RB, Curves2D->GB})
      if (!g->Grid->LoadFromStream(stream, true)) return false;
    if (v > 4 && BytesLeft(stream)) {
      T2DEnvelopeDots& grid = *Volume->VolumeGrid->Grid;
      if (!grid.LoadFromStream(stream, true)) return false;
      // Older files stored this dot at a tenth of today's scale. Its starting position is scaled
      // too, so the two stay comparable.
      if (v < 22) {
        ScaleDot(grid.Dots, 0, 0, 10);
        ScaleDot(grid.StartDots, 0, 0, 10);
      }
      // Files before version 14 held twice the present Value: 40 becomes 20.
      if (v < 14 && !grid.Dots.empty() && !grid.Dots[0].empty()) {
        TDotPoint d = grid.Dots[0][0];
        d.Value /= 2;
        grid.Dots[0][0] = d;
      }
    }
    if (v > 6 && BytesLeft(stream)) {
      T2DEnvelopeDots& grid = *ChannelMixer->ChannelMixerGrid->Grid;
      if (!grid.LoadFromStream(stream, true)) return false;
      if (v < 17) {
        for (size_t i = 0; i < 3; ++i) {
          ScaleDot(grid.Dots, i, 0, 10);
          ScaleDot(grid.StartDots, i, 0, 10);
        }
        // Changes X only when it is exactly the old number, so a dot that was moved elsewhere
        // keeps its place. It must follow the scaling: a stored -87 is first -870 and only then
        // matches and becomes -866.
        auto fix = [&grid](size_t col, int32_t from, int32_t to) {
          if (col < grid.Dots.size() && !grid.Dots[col].empty() && grid.Dots[col][0].X == from) {
            TDotPoint d = grid.Dots[col][0];
            d.X = to;
            grid.Dots[col][0] = d;
          }
        };
        fix(1, -870, -866);
        fix(2, 870, 866);
      }
      if (v < 20) {
        // Older files stored the wheels warped onto the primaries' triangle.
        const bool calibration = ChannelMixer->CameraCalibration->Value() == 1;
        TColorMatrix m;
        // Goes through the matrix: the old dots are read as a mixer matrix, and SetMatrix writes
        // that back into the step in today's layout.
        GridBoxToChannelMixer(&grid, m, ChannelMixer->LumaMode->Value() == 1, false, calibration);
        ChannelMixer->SetMatrix(m);
        T2DEnvelopeDots& volume = *Volume->VolumeGrid->Grid;
        if (!volume.Dots.empty() && !volume.Dots[0].empty()) {
          TDotPoint d = volume.Dots[0][0];
          float w0 = 0, w1 = 0, w2 = 0, x = 0, y = 0, b = 0;
          // Converts the dot to three weights by the old rule and back by the new one. The scaling
          // by 10 above has already run, so a stored X of 30 is 300 by now and enters as 0.3.
          CircularDotToRGB(w0, w1, w2, static_cast<float>(d.X) / 1000.0f, static_cast<float>(d.Y) / 1000.0f,
                           static_cast<float>(d.Value) / 25.0f, false, true, false);
          RGBToCircularDot(x, y, b, w0, w1, w2, true);
          // False for NaN and infinity as well, and then the dot stays as it was. The limit also
          // keeps the casts in range: 10000 * 1000 is ten million, far below the int32 maximum.
          if (std::fabs(x) < 1e4f && std::fabs(y) < 1e4f && std::fabs(b) < 1e4f) {
            d.X = static_cast<int32_t>(std::nearbyint(x * 1000.0f));
            d.Y = static_cast<int32_t>(std::nearbyint(y * 1000.0f));
            d.Value = static_cast<int32_t>(std::nearbyint(b * 25.0f));
            volume.Dots[0][0] = d;
          }
        }
      }
    }
    if (v >= 9 && BytesLeft(stream)) {
      if (!CLGrid->AL->Grid->LoadFromStream(stream, true)) return false;
      if (!CLGrid->BL->Grid->LoadFromStream(stream, true)) return false;
      if (v > 9 && BytesLeft(stream)) {
        if (!Mask->Curve1->Curve->LoadFromStream(stream)) return false;
        if (v > 14 && (!Mask->Curve2->Curve->LoadFromStream(stream) || !Mask->Curve3->Curve->LoadFromStream(stream)))
          return false;
        int32_t reference = 0;
        if (!ReadLE32(stream, reference)) return false;
        // The number is read in any case to keep the stream in step, but an isolated mask keeps
        // its own colour.
        if (!Mask->ReferenceColor->Isolate) Mask->ReferenceColor->SetValue(reference);
      }
      if (v > 18 && BytesLeft(stream)) {
        int32_t maxColor = 0;
        if (!ReadLE32(stream, maxColor)) return false;
        LogDecoder->MaxColor->SetValue(maxColor);
      }
    }
  }
  if (v >= 12 && BytesLeft(stream)) {
    bool changed = false;
    if (!ReadWholeRecord([&] { return ExternalLUT->ExternalLUT.LoadFromStream(stream, changed); })) return false;
    if (changed && OnLutLoaded) OnLutLoaded(this, 0);
  } else {
    NoExternalLUT();
  }
  ApplyGroupD(v);
  return true;
}

// Leaves the LUT switched off, empty and at position 0. Group D runs afterwards and keeps it off,
// since it derives the switch from a position above 0.
void TChromletPreset::NoExternalLUT() {
  MaskDestination->SetValue(0);
  ExternalLUTPosition->SetValue(0);
  ExternalLUT->ExtLUTSwitch->SetValue(0);
  ExternalLUT->ExternalLUT.Clear();
}

// Upgrades for what the controller block holds, from old versions to new. Each test describes the
// numbering left by the tests before it, so lines must not be reordered and new ones go where
// their version falls.
void TChromletPreset::ApplyGroupA(int32_t v) {
  TControllersArray& c = *ControllersArray;
  auto set = [&c](int32_t n, float x) { c.SetControllerValueSByNumber(n, x); };
  if (v < 2) set(7, 1.0f), set(8, 1.0f);
  if (v < 3) set(9, 0.0f), SetF(Clipping, "HighlightRecovery", 1.0f);
  if (v < 6) set(18, 0.5f), set(19, 0.5f);
  if (v < 7) set(21, 0.0f);
  if (v < 8) set(25, 0.0f);
  if (v < 9) set(33, 0.0f);
  // This and the next two tests exclude one another, so controller 36 is rescaled once at most: a
  // value of 16 becomes 6 up to version 12, 6.5 for version 13 and 9 for version 14.
  if (v <= 12) set(36, c.GetControllerValueSByNumber(36) / 32.0f * 12.0f);
  if (v == 13) set(36, c.GetControllerValueSByNumber(36) / 32.0f * 13.0f);
  if (v == 14) {
    // Takes LoadedValue here and not the current value as the two lines above do; a missing
    // controller counts as 0.
    TController* k = c.Controllers[36];
    set(36, (k ? k->LoadedValue : 0.0f) / 32.0f * 18.0f);
  }
  // Later tests move the same number again. For a version 13 file, type 5 becomes 8 here, is
  // untouched by the test for version 21, and becomes 9 in group D.
  if (v < 14) BumpAbove(Mask, "MaskType", 2, 3), SetI(Mask, "Preview", 0);
  if (v < 15) {
    SetI(Master, "MasterSwitch", 0);
    for (auto n : {"Blend", "Luminance", "Hue", "Saturation"}) ResetF(Master, n);
    SetI(ChannelMixer, "CameraCalibration", 0);
  }
  if (v < 13) set(42, 0.0f), set(43, 1.0f), set(48, 0.0f);
  if (v < 14) {
    for (int32_t n : {46, 49, 50, 51}) set(n, 0.75f);
    set(47, 0.0f);
  }
  // Several tests work on this number in turn. In a version 12 file, 7 becomes 8 here, 9 on the
  // next line, 11 through the mapping for version 17 and 13 through the step for version 25.
  if (v < 13) ColorModelParameter->SetValue(ColorModelParameter->Value() + 1);
  if (v < 14) BumpAbove(this, "ColorModel", 0, 1), SetF(ExternalLUT, "Blend", 0.75f);
  if (v < 16) SetI(Mask, "Invert", 0);
  if (v < 17) {
    // Any mode other than 0 becomes 1. Group B then moves only modes above 1, so this result
    // stays.
    if (GetI(Curves, "CurveMode") != 0) SetI(Curves, "CurveMode", 1);
    MapI(this, "ColorModel", 9, 11);
  }
  if (v < 25) BumpAbove(this, "ColorModel", 10, 2);
  if (v < 21) BumpAbove(Mask, "MaskType", 17, 1);
  if (v < 23) {
    for (auto n : {"Curve1Enable", "Curve2Enable", "Curve3Enable"}) SetI(Mask, n, 1);
    ResetF(ChannelMixer, "SaturationLimit");
  }
  if (v < 25) TabSwitches->SetSwitch(2, true);
  if (v < 26) {
    for (auto n : {"OffsetR", "OffsetG", "OffsetB"}) ResetF(ChannelMixer, n);
    ResetF(Curves, "RGBGamutExtension");
  }
}

void TChromletPreset::ApplyGroupB(int32_t v) {
  if (v < 16) {
    // Rescales controller 25 from a range of 31 to one of 5: 31 becomes 5 and 15.5 becomes 2.5.
    ControllersArray->SetControllerValueSByNumber(25, ControllersArray->GetControllerValueSByNumber(25) / 31.0f * 5.0f);
    MapI(LogDecoder, "InputLog", 2, 6);
    ResetF(Basic, "Blacks");
    ResetF(Clipping, "ColorRecovery");
  }
  if (v < 20) BumpAbove(Curves, "CurveMode", 1, 1), ResetF(Curves, "HueRotation");
  if (v < 26) {
    // Read before the renumbering below, as 1, 7 and 8 are numbers of the old list. The lowered
    // Brightness is also what group E later copies into Exposure.
    const int32_t log = GetI(LogDecoder, "InputLog");
    if (log == 1 || log == 7 || log == 8)
      if (auto* b = FloatOf(ABGrid, "Brightness")) b->SetValue(b->Value() - 0.1f);
    BumpAbove(LogDecoder, "InputLog", 8, 3);
  }
  if (v < 27) SetI(LogEncoder, "OutputLog", 0);
  // These mappings run as a chain. In a version 20 file, log 9 is moved to 12 by the step above,
  // then to 13, 14 and 15 here; in another order it would stop halfway.
  if (v < 27) MapI(LogDecoder, "InputLog", 12, 13);
  if (v < 28) MapI(LogDecoder, "InputLog", 13, 14);
  if (v < 30) MapI(LogDecoder, "InputLog", 14, 15);
  if (v < 23) BumpAbove(this, "ExternalLUTPosition", 1, 1);
  if (v < 27) SetI(Master, "BlendingMode", 0), SetI(Volume, "Mode", 0);
  if (v < 34) BumpAbove(Master, "BlendingMode", 6, 1);
  if (v < 30) SetI(Master, "ColorModel", 0);
}

void TChromletPreset::ApplyGroupD(int32_t v) {
  if (v < 35) {
    // The switch is taken from the position before it is shifted, because position 1 then becomes
    // 0 and could no longer be told from off. In a version 22 file, position 2 is 3 after group B,
    // turns the switch on, drops to 2 and rises to 3 again below.
    ExternalLUT->ExtLUTSwitch->SetValue(ExternalLUTPosition->Value() > 0 ? 1 : 0);
    BumpAbove(this, "ExternalLUTPosition", 0, -1);
  }
  if (v < 36) {
    for (auto n : {"RBEnabled", "RGEnabled", "GBEnabled"}) SetI(Curves2D, n, 1);
    BumpAbove(Mask, "MaskType", 7, 1);
  }
  if (v < 37) BumpAbove(this, "ExternalLUTPosition", 0, 1);
  // The three steps act on each other's results: in a file before version 38, log 13 becomes 14,
  // 15 and then 16, while 11 becomes 12 and 13 and stops there.
  if (v < 38) RenumberLogs(10, 1);
  if (v < 39) RenumberLogs(3, 1);
  if (v < 41) RenumberLogs(13, 1), ResetF(Basic, "DynamicRange");
  if (v < 42) {
    auto* contrast = FloatOf(RGBContrast, "Contrast");
    auto* pivot = FloatOf(RGBContrast, "Pivot");
    // Skipped when Contrast is exactly 0.5. A pivot of 0.25 becomes 0.5, and the lower bound of 0
    // keeps the square root from giving NaN.
    if (contrast && pivot && contrast->Value() != 0.5f) pivot->SetValue(std::sqrt(std::max(pivot->Value(), 0.0f)));
  }
  if (v < 44) SetI(FilmCurve, "FilmCurve", 0);
}

void TChromletPreset::ApplyGroupE(int32_t v) {
  if (v < 46) RenumberLogs(1, 2);
  if (v < 47)
    if (auto* b = FloatOf(ABGrid, "Brightness")) SetF(Basic, "Exposure", b->Value());
  // Each row is a version and a threshold; files below that version move the logs above the
  // threshold up by one. For version 50 the last four rows apply: log 24 is left by 26, becomes 25
  // by 19, 26 by 24, and is left by 26.
  constexpr int32_t kThresholds[][2] = {{48, 22}, {49, 23}, {50, 24}, {51, 26}, {52, 19}, {53, 24}, {54, 26}};
  for (const auto& [below, threshold] : kThresholds)
    if (v < below) RenumberLogs(threshold, 1);
}

// Input and output logs are shifted by the same rule, so the two lists must keep the same
// numbering.
void TChromletPreset::RenumberLogs(int32_t threshold, int32_t step) {
  BumpAbove(LogDecoder, "InputLog", threshold, step);
  BumpAbove(LogEncoder, "OutputLog", threshold, step);
}

}  // namespace chromlet
