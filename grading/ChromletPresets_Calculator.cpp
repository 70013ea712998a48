/*
 * Turns a preset's settings into one result LUT, either through the effect chain or, when
 * UseEffectChain is off, through a fixed order of stages 0 to 5 in which a stage starts from the
 * one before it. CalcLutMaskKey makes the key that masks are measured against and that, under log
 * input, masked stages are blended with. The key, the mask and stages 0 and 1 are kept between
 * calls by their Valid flags; later stages are rebuilt whenever a call reaches them. Both the key
 * and the stages run the preset's own Basic step, so CalcLutTransform sets that step's fields
 * again before using it.
 */
#include <ostream>

#include "core/DebugShowMessage.h"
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
#include "lut/LUTProcessing.h"
#include "platform/MainThread.h"

namespace chromlet {

namespace {

// A null parameter counts as off, so callers only have to check the step that holds it.
bool On(const TControlledParameterInteger* p) { return p != nullptr && p->GetBoolean(); }

// Comparing PlaneR alone decides it. The null test matters: two LUTs without arrays would
// otherwise compare equal and count as shared.
bool SharesData(const T3DLut* a, const T3DLut* b) {
  return a != nullptr && b != nullptr && a->PlaneR != nullptr && a->PlaneR == b->PlaneR;
}

// Converts in place. A LUT without arrays is passed over, so optional stages can be handed in
// unchecked.
void ToProfileRGB(T3DLut* lut, const TColorModelPreferences& preferences) {
  if (lut != nullptr && lut->PlaneR != nullptr) ProcessColorModelConversion(lut, lut, lcsProfileRGB, &preferences);
}

}  // namespace

// The engine switch picks the format, so withEmbeddedPreset has an effect only while the effect
// chain is off.
bool SavePresetInCurrentForm(TChromletPreset& preset, std::ostream& stream, bool withEmbeddedPreset) {
  if (UseEffectChain.load(std::memory_order_relaxed)) return preset.SaveV2PresetToStream(stream);
  return preset.SavePresetToStream(stream, withEmbeddedPreset);
}

// Both shared objects exist for the closure SyncCurvesEnabled posts, which may run after this
// calculator is gone: alive_ lets it find that out, and syncPosted_ stays valid for it to clear.
TChromletPresetCalculator::TChromletPresetCalculator()
    : alive_(std::make_shared<TChromletPresetCalculator*>(this)),
      syncPosted_(std::make_shared<std::atomic<bool>>(false)) {
  static const char16_t* const kStageNames[6] = {u"", u"Channel Mixer", u"Transform A/B", u"Transform All",
                                                 u"Curves", u""};
  for (size_t i = 0; i < StageLuts.size(); ++i) StageLuts[i].Name = kStageNames[i];
  MaskLut.Name = u"LUT Mask";
}

TChromletPresetCalculator::~TChromletPresetCalculator() = default;

// Arrays are freed before the new size is set. The chain gets the same size, so both engines work
// with equal node counts.
void TChromletPresetCalculator::SetStageLutSize(int32_t n) {
  auto resize = [n](T3DLut& lut) {
    lut.FreeArrays();
    lut.SetSize(n);
  };
  for (T3DLut& lut : StageLuts) resize(lut);
  resize(MaskSourceLut);
  resize(MaskWorkLut);
  resize(MaskLut);
  if (Preset != nullptr && Preset->Chain != nullptr) Preset->Chain->SetLUTSize(n);
}

// A snapshot of the settings the key depends on. CalcLutMaskKey stores it and CalcLutTransform
// compares it with a fresh one, so a setting that changes the key has to be listed here to cause a
// rebuild. Slots of absent steps stay 0, and without a preset the whole array does; slot 8 tells
// that apart from a preset whose inputs are all 0.
TChromletPresetCalculator::TKeyInputs TChromletPresetCalculator::KeyInputs() const {
  const TChromletPreset* p = Preset;
  TKeyInputs inputs{};
  if (p == nullptr) return inputs;
  if (p->LogDecoder != nullptr) {
    inputs[0] = static_cast<float>(p->LogDecoder->InputLog->Value());
    inputs[1] = static_cast<float>(p->LogDecoder->MaxColor->Value());
  }
  if (p->Basic != nullptr) {
    inputs[2] = p->Basic->Exposure->Value();
    inputs[3] = p->Basic->Temperature->Value();
    inputs[4] = p->Basic->Tint->Value();
    inputs[5] = p->Basic->Blacks->Value();
    inputs[6] = p->Basic->DynamicRange->Value();
  }
  inputs[7] = p->FilmCurve != nullptr ? p->FilmCurve->GetExposureCompensation() : 0.0f;
  inputs[8] = 1.0f;  // a key was made
  return inputs;
}

// Starts from the default LUT and takes it through the optional external LUT, the log decoder and
// Basic, then to profile RGB. Valid, the generation and the stored inputs are updated only at the
// end, so an exception on the way leaves the old generation and inputs in place.
void TChromletPresetCalculator::CalcLutMaskKey(T3DLut* key, const TColorModelPreferences& preferences) {
  TChromletPreset* p = Preset;
  if (p == nullptr || key == nullptr) return;
  try {
    key->SetDefault();
    if (p->ExternalLUTPosition->Value() == 0 && p->MaskDestination->Value() == 6 && p->Mask != nullptr &&
        On(p->Mask->Enabled) && p->ExternalLUT != nullptr && On(p->ExternalLUT->ExtLUTSwitch))
      p->ExternalLUT->Process(key, key, preferences);
    if (p->LogDecoder != nullptr) p->LogDecoder->Process(key, key, preferences);
    if (p->Basic != nullptr) {
      // These fields belong to the Basic step that stage 0 also uses. The key is made without
      // mixer offsets and white balance; CalcLutTransform restores its own settings afterwards.
      p->Basic->ChannelOffsetR = p->Basic->ChannelOffsetG = p->Basic->ChannelOffsetB = 0.0f;
      p->Basic->SkipWhiteBalance = true;
      p->Basic->SkipExposure = p->LogDecoder == nullptr || p->LogDecoder->InputLog->Value() == 0;
      // The exposure stage 0 gets: the key is the source as the grade starts from it.
      p->Basic->ExposureOffset = p->FilmCurve != nullptr ? p->FilmCurve->GetExposureCompensation() : 0.0f;
      p->Basic->Process(key, key, preferences);
    }
    ToProfileRGB(key, preferences);
    key->Valid = true;
    // The key is rebuilt in the same buffer, so its address does not show that its contents
    // changed. The generation does, and CalcLutTransform passes it on in TLent.
    ++keyGeneration_;
    keyInputs_ = KeyInputs();
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutMaskKey");
  }
}

// Measures the mask for the fixed order; under the effect chain it returns at once and leaves mask
// untouched. stageSource and stage are null for masks that do not depend on a stage.
void TChromletPresetCalculator::CalcLutMask(T3DLut* source, T3DLut* work, T3DLut* mask, T3DLut* stageSource,
                                            T3DLut* stage, const TColorModelPreferences& preferences) {
  if (UseEffectChain.load(std::memory_order_relaxed)) return;
  if (Preset == nullptr || Preset->Mask == nullptr || mask == nullptr) return;
  Preset->Mask->ProcessMask1(source, work, mask, stageSource, stage, preferences);
  mask->Valid = true;
}

// Brings the two curve steps in line with CurvesEnabled for Mode 1 presets. ModelCurves takes the
// value itself and Curves only on or off: a value of 2 gives 2 and 1, a value of 0 gives 0 and 0.
void TChromletPresetCalculator::SyncCurvesEnabled() {
  TChromletPreset* p = Preset;
  if (p == nullptr || p->Mode != 1 || p->CurvesEnabled == nullptr) return;
  const int32_t wanted = p->CurvesEnabled->Value();
  const bool modelDiffers = p->ModelCurves != nullptr && p->ModelCurves->Enabled->Value() != wanted;
  const bool rgbDiffers = p->Curves != nullptr && p->Curves->Enabled->Value() != (wanted > 0 ? 1 : 0);
  if (!modelDiffers && !rgbDiffers) return;
  // exchange returns the earlier flag, so while one change is waiting, further calculations post
  // nothing more.
  if (syncPosted_->exchange(true)) return;
  // The parameters' events reach bound controls, which live on the main thread: the change is
  // made there, from the values as they stand when it runs.
  std::weak_ptr<TChromletPresetCalculator*> alive = alive_;
  PostToMainThread([alive, posted = syncPosted_] {
    // Cleared before the values are read: a change that arrives after the reading can then post
    // again. Clearing it last could lose such a change.
    posted->store(false);
    const std::shared_ptr<TChromletPresetCalculator*> self = alive.lock();
    if (!self) return;
    // The preset is looked up again because it may have been replaced between posting and running;
    // the tests made before posting are repeated for the same reason.
    TChromletPreset* q = (*self)->Preset;
    if (q == nullptr || q->Mode != 1 || q->CurvesEnabled == nullptr) return;
    const int32_t value = q->CurvesEnabled->Value();
    if (q->ModelCurves != nullptr) q->ModelCurves->Enabled->SetValue(value);
    if (q->Curves != nullptr) q->Curves->Enabled->SetValue(value > 0 ? 1 : 0);
  });
}

// Checks the buffers, hands this call's settings to the steps, then runs one of the two engines.
// The blocks of the fixed order catch their own exceptions, so after a failure the later blocks
// still run on whatever the stages hold. Some view modes return early with an intermediate stage
// as the result.
void TChromletPresetCalculator::CalcLutTransform(T3DLut* result, T3DLut* stage0, T3DLut* stage1, T3DLut* stage2,
                                                 T3DLut* stage3, T3DLut* stage4, T3DLut* stage5,
                                                 T3DLut* maskSource, T3DLut* maskWork, T3DLut* mask, int32_t n,
                                                 TColorModelPreferences& preferences, uint8_t viewMode,
                                                 const TGridBoxState* gridBox) {
  TChromletPreset* const p = Preset;
  int32_t logKind = 0;
  int32_t destination = 0;
  try {
    if (p == nullptr || result == nullptr || stage0 == nullptr || stage1 == nullptr || stage5 == nullptr)
      throw 1;
    // preferences is the caller's object, so the new Strength is still there after the call.
    preferences.Strength = p->HueTwist->Value();
    if (SharesData(maskSource, mask)) ShowMessageThreadSafe("Error in CalcLutTransform: ALutMaskSource.Data=ALutMask.Data");
    logKind = p->LogDecoder != nullptr ? p->LogDecoder->InputLog->Value() : 0;
    // Position 5 overrides the chosen destination. With destination 3 and position 5 the mask is
    // skipped at stage 3 and applied to stage 5 at the end, where the external LUT, if switched
    // on, is what it blends against.
    destination = p->ExternalLUTPosition->Value() == 5 ? 0 : p->MaskDestination->Value();
    for (T3DLut* lut : {result, stage0, stage1, stage2, stage3, stage4, stage5})
      if (lut != nullptr) lut->SetSizeIfChanged(n);
    if (stage4 == nullptr) {
      ShowMessageThreadSafe("Error in CalcLutTransform ALutStep4 is nil");
      return;
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 1");
    return;
  }

  T2DEnvelopeDots* const selection = gridBox != nullptr ? gridBox->Grid : nullptr;
  bool runStage0 = true;
  try {
    // A slider of the input side moves without the window dropping the key; the key made
    // again is read by the mask and the master, and in the fixed order by stages 0 and 1.
    if (maskSource != nullptr && maskSource->Valid && maskSource->NumLevels == n && KeyInputs() != keyInputs_) {
      // Has to come before Basic is set up below, because making the key turns white balance off
      // and zeroes the channel offsets in that same step.
      CalcLutMaskKey(maskSource, preferences);
      for (T3DLut* lut : {maskWork, mask, stage0, stage1})
        if (lut != nullptr) lut->Valid = false;
    }
    if (p->ChannelMixer != nullptr && p->Basic != nullptr) {
      // With the mixer off, k makes the three offsets 0. With it on, a slider value from 0 to 1
      // becomes -1 to 1: 0.5 gives 0 and 0.75 gives 0.5.
      const float k = On(p->ChannelMixer->Enabled) ? 1.0f : 0.0f;
      p->Basic->ChannelOffsetR = k * (p->ChannelMixer->OffsetR->Value() * 2.0f - 1.0f);
      p->Basic->ChannelOffsetG = k * (p->ChannelMixer->OffsetG->Value() * 2.0f - 1.0f);
      p->Basic->ChannelOffsetB = k * (p->ChannelMixer->OffsetB->Value() * 2.0f - 1.0f);
    }
    if (p->Basic != nullptr) {
      p->Basic->SkipWhiteBalance = false;
      p->Basic->SkipExposure = logKind == 0;
      p->Basic->ExposureOffset = p->FilmCurve != nullptr ? p->FilmCurve->GetExposureCompensation() : 0.0f;
      const std::array<float, 5> inputs{p->Basic->ChannelOffsetR, p->Basic->ChannelOffsetG, p->Basic->ChannelOffsetB,
                                        p->Basic->ExposureOffset, p->Basic->SkipExposure ? 1.0f : 0.0f};
      // These inputs come from other steps: the film curve's exposure compensation, for one,
      // changes stage 0 although the curve itself runs at stage 3. A difference therefore drops
      // stages 0 and 1 and the chain's cache for Basic. The first call has nothing to compare with
      // and only records them.
      if (basicInputsSet_ && inputs != basicInputs_) {
        stage0->Valid = stage1->Valid = false;
        if (p->Chain != nullptr) p->Chain->ResetCache(p->Basic);
      }
      basicInputs_ = inputs;
      basicInputsSet_ = true;
    }
    if (p->ChannelMixer != nullptr) p->ChannelMixer->LogInput = logKind != 0;
    // The chain's clipping finds the white level in its own source, as stage 0 gets it below.
    if (p->Clipping != nullptr) {
      // Emptied first, so that a preset without a log decoder does not keep the level of an
      // earlier call.
      p->Clipping->WhiteColor.reset();
      if (p->LogDecoder != nullptr) p->Clipping->WhiteColor = p->LogDecoder->MaxColor->Value();
    }
    // The external LUT at positions 4 and 5 of a version-1 preset, in either engine; a free
    // graph applies it where it is wired.
    if (p->ExternalLUT != nullptr) {
      TExternalLUT& ext = *p->ExternalLUT;
      const int32_t position = p->ExternalLUTPosition->Value();
      const bool v1 = p->Mode == 1 || !UseEffectChain.load(std::memory_order_relaxed);
      ext.Role = !v1 ? TExternalLUT::TRole::Lut
                 : position == 4 ? TExternalLUT::TRole::Mask
                 : position == 5 ? TExternalLUT::TRole::Original
                                 : TExternalLUT::TRole::Lut;
      ext.MaskMethod = p->Mask != nullptr ? p->Mask->MaskMethod->Value() : 0;
      ext.Original = logKind > 0 ? maskSource : nullptr;
    }
    // A difference mask of a version-1 preset measures what it masks against the mask key.
    if (p->Mask != nullptr) p->Mask->DifferenceFromSource = p->Mode == 1;
    if (p->Volume != nullptr) p->Volume->ShowModeWeight = viewMode == 1;
    // View 2 needs a dot in hand; without one it becomes the normal view. This has to stand before
    // the grids are given viewMode and before a step is forced by it.
    if (viewMode == 2 && (gridBox == nullptr || !gridBox->DotInHand)) viewMode = 0;
    if (p->ABGrid != nullptr) {
      p->ABGrid->ViewMode = viewMode;
      p->ABGrid->SelectionGrid = selection;
      p->ABGrid->NoLogInput = logKind == 0;
    }
    if (p->CLGrid != nullptr) {
      p->CLGrid->ViewMode = viewMode;
      p->CLGrid->SelectionGrid = selection;
    }
    if (p->ModelCurves != nullptr) p->ModelCurves->ShowLumaBand = viewMode == 15;
    if (p->Curves2D != nullptr) {
      p->Curves2D->ViewMode = viewMode;
      p->Curves2D->SelectionGrid = selection;
    }
    SyncCurvesEnabled();
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 2");
    // Setup may have stopped halfway, so the fixed order does not recompute stage 0 from partly
    // set steps.
    runStage0 = false;
  }

  if (UseEffectChain.load(std::memory_order_relaxed)) {
    TLUTEffectChain* chain = p->Chain;
    const TLUTProcessingUnit* forced = nullptr;
    // Picks the step whose output the view shows; forced stays null when no case applies. View 2
    // without a dot has become 0 by now, so it can still reach the mask preview.
    if (viewMode == 1)
      forced = p->Volume;
    else if (viewMode == 2 || viewMode == 5 || viewMode == 14)
      forced = p->ABGrid;
    else if ((viewMode >= 3 && viewMode <= 4) || (viewMode >= 6 && viewMode <= 7))
      forced = p->CLGrid;
    else if (viewMode >= 8 && viewMode <= 13)
      forced = p->Curves2D;
    else if (viewMode == 15)
      forced = p->ModelCurves;
    // The fixed order shows the mask itself as the result.
    else if (p->Mode == 1 && p->Mask != nullptr && On(p->Mask->Enabled) && On(p->Mask->Preview))
      forced = p->Mask;
    const int32_t block = chain->IndexOfEffect(forced);
    if (block != chain->ForcedBlock) {
      // A block's cache holds what it gave with or without the view; either changes it.
      chain->InvalidateBlock(chain->ForcedBlock);
      chain->InvalidateBlock(block);
      chain->ForcedBlock = block;
    }
    chain->SetLUTSize(n);
    // A key of another size is treated as absent, since its nodes would not match those of the
    // chain.
    T3DLut* const key = maskSource != nullptr && maskSource->NumLevels == n ? maskSource : nullptr;
    chain->CombineKey = logKind > 0 ? key : nullptr;
    chain->MaskOriginal = chain->MaskKey = nullptr;
    if (p->Mode == 1) {
      // What the fixed order measures the mask on and blends it against: the key, under log
      // input or for "All except ExtLUT" (there the source after an external LUT at the input).
      chain->MaskKey = key;
      chain->MaskOriginal = logKind > 0 ? key : nullptr;
      // With the external LUT switched on at position 0 or 1, the mask blends against that LUT's
      // own output. At position 2, or with the LUT off, it is the key, here even without log
      // input.
      if (destination == 6) {
        TExternalLUT* ext = p->ExternalLUT;
        TLUTEffectBlock* extBlock = ext != nullptr ? chain->GetBlockOf(ext) : nullptr;
        chain->MaskOriginal = extBlock != nullptr && On(ext->ExtLUTSwitch) && p->ExternalLUTPosition->Value() <= 1
                                  ? extBlock->OutputLut.get()
                                  : key;
      }
    }
    // Records what this call lends to the steps. The generation stands beside the pointers because
    // a rebuilt key keeps its address; without it the steps would go on using results cached from
    // the old key.
    TLent lent{keyGeneration_, {chain->CombineKey, chain->MaskOriginal, chain->MaskKey, nullptr}, 0, 0};
    if (p->ExternalLUT != nullptr) {
      lent.Lent[3] = p->ExternalLUT->Original;
      lent.Role = static_cast<int32_t>(p->ExternalLUT->Role);
      lent.MaskMethod = p->ExternalLUT->MaskMethod;
    }
    if (!(lent == chainLent_))
      for (const TLUTProcessingUnit* step : {static_cast<TLUTProcessingUnit*>(p->Mask),
                                             static_cast<TLUTProcessingUnit*>(p->Master),
                                             static_cast<TLUTProcessingUnit*>(p->ExternalLUT)})
        if (step != nullptr) chain->ResetCache(step);
    chainLent_ = lent;
    chain->Process(result, preferences);
    // The lent LUTs belong to the caller, so the chain does not keep them past the call.
    // chainLent_ holds their addresses only to compare with the next call.
    chain->CombineKey = chain->MaskOriginal = chain->MaskKey = nullptr;
    return;
  }

  TMaskAdjustments* const maskStep = p->Mask;
  // Without a mask buffer the mask counts as off, which lets applyMask dereference mask unchecked.
  const bool maskOn = maskStep != nullptr && On(maskStep->Enabled) && mask != nullptr;
  const int32_t maskType = maskStep != nullptr ? maskStep->MaskType->Value() : 0;
  const int32_t method = maskStep != nullptr ? maskStep->MaskMethod->Value() : 0;
  const bool preview = maskStep != nullptr && On(maskStep->Preview);
  // Types 18 and 19 are measured on a stage and so are calculated again at the point of use. The
  // other types are calculated once, before stage 0, and kept while mask is Valid.
  const bool stageMask = maskType == 18 || maskType == 19;
  TExternalLUT* const ext = p->ExternalLUT;
  const bool extOn = ext != nullptr && On(ext->ExtLUTSwitch);
  const int32_t position = p->ExternalLUTPosition->Value();
  // What a masked stage is blended against: the external LUT itself at position 5, otherwise the
  // key under log input, otherwise null.
  const T3DLut* alternative = position == 5 && extOn ? &ext->ExternalLUT : logKind > 0 ? maskSource : nullptr;
  T3DLut* const key = logKind > 0 ? maskSource : nullptr;

  // A stage is masked in the colour space of what it is blended against and measured on: the
  // film curve leaves stage 3 and those copied from it linear.
  auto rebuild = [&](T3DLut* stage) {
    ToProfileRGB(stage, preferences);
    if (stageMask) CalcLutMask(maskSource, maskWork, mask, maskSource, stage, preferences);
  };
  auto applyMask = [&](T3DLut* x, const T3DLut* other) { x->ApplyMask(*x, *mask, method, other); };
  // "All except ExtLUT" keeps the source after an external LUT at the input where the mask is
  // off; it is held apart from the mask key, which the mask is measured on (a difference mask
  // against stage 5, not this source against itself) and the master step takes.
  const bool keepExtSource = destination == 6 && maskOn && extOn && position <= 1;
  // Called for positions 0, 1 and 2 at their places in the order; it acts only where the preset
  // puts the LUT. For positions 0 and 1 it also keeps the copy that destination 6 blends against.
  auto externalAt = [&](int32_t at, T3DLut* x) {
    if (position != at || !extOn) return;
    ext->Process(x, x, preferences);
    if (keepExtSource && at <= 1) {
      extSource_.CopyFrom(x);
      extSource_.Valid = true;
    }
  };

  try {
    if (stageMask) {
      if (maskWork != nullptr) maskWork->Valid = false;
    } else if (mask != nullptr && !mask->Valid) {
      CalcLutMask(maskSource, maskWork, mask, nullptr, nullptr, preferences);
      // CalcLutMask returns without setting the flag when the preset has no mask step; setting it
      // here keeps that case from being tried again in each call.
      mask->Valid = true;
    }

    // When both stages use the same planes, stage 1 has written over stage 0, so its Valid flag
    // alone says nothing about the contents.
    if (runStage0 && (!stage0->Valid || SharesData(stage0, stage1))) {
      stage0->SetDefault();
      stage0->ColorModelPreferences = preferences;
      // A copy from an earlier run no longer fits; externalAt sets the flag again if the LUT runs
      // in this one.
      extSource_.Valid = false;
      if (destination == 7 && maskOn) {
        // Nothing is processed yet: a difference mask measures the key against itself rather
        // than keeping what an earlier calculation left.
        if (stageMask) CalcLutMask(maskSource, maskWork, mask, maskSource, maskSource, preferences);
        // The mask takes the place of the source image, and the steps below process it like one.
        stage0->CopyFrom(mask);
      }
      externalAt(0, stage0);
      if (p->LogDecoder != nullptr) p->LogDecoder->Process(stage0, stage0, preferences);
      if (p->Basic != nullptr) p->Basic->Process(stage0, stage0, preferences);
      externalAt(1, stage0);
      if (p->ChannelMixer != nullptr && On(p->ChannelMixer->Enabled))
        p->ChannelMixer->Process(stage0, stage0, preferences);
      // Stands before the log encoder because rebuild and the blending work in profile RGB.
      if (maskOn && destination == 1) {
        rebuild(stage0);
        applyMask(stage0, alternative);
      }
      if (p->LogEncoder != nullptr) p->LogEncoder->Process(stage0, stage0, preferences);
      stage0->Valid = true;
    }
    // Outside the Valid test, so a kept stage 0 also gets its white level from the current
    // MaxColor before clipping takes it as its source.
    if (p->LogDecoder != nullptr)
      WhiteLevelOfColour(*stage0, p->LogDecoder->MaxColor->Value(), stage0->WhiteR, stage0->WhiteG, stage0->WhiteB);
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 2");
  }

  try {
    // Only stage 1's own flag is tested, so whoever clears stage 0 has to clear stage 1 too, as
    // both places above do.
    if (!stage1->Valid) {
      if (p->Clipping != nullptr)
        p->Clipping->Process(stage0, stage1, preferences);
      else
        stage1->CopyFrom(stage0);
      if (p->Volume != nullptr && On(p->Volume->Enabled)) {
        p->Volume->Process(stage1, stage1, preferences);
        // Reached only while stage 1 is being rebuilt, so switching to this view needs its flag
        // cleared. The return comes before the stage is marked Valid below.
        if (viewMode == 1) {
          result->CopyFrom(stage1);
          return;
        }
      }
      if (maskOn && destination == 2) {
        rebuild(stage1);
        applyMask(stage1, alternative);
      }
      stage1->Valid = true;
      // Comes after the mask of destination 2, so the external LUT acts on the masked and the
      // unmasked part alike.
      externalAt(2, stage1);
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 3");
  }

  // Without stage 2 and stage 3 the grids have nowhere to go: stage 4 starts from stage 1.
  T3DLut* const s3 = stage3 != nullptr ? stage3 : stage2;
  // With only one of the two buffers given, s2 and s3 are the same LUT and the grids work in
  // place. With neither, both are null and the grid block is skipped.
  T3DLut* const s2 = stage2 != nullptr ? stage2 : s3;
  try {
    if (s3 != nullptr) {
      // The two have to be separate: stage 4 goes on through the curves while destination 5 still
      // needs s3 as it was before them.
      if (SharesData(s3, stage4)) ShowMessageThreadSafe("Error in CalcLutTransform: ALutStep3.Data=ALutStep4.Data");
      // A neutral grid step would only take the nodes through the grid colour model and back,
      // which moves gamut-edge nodes: a neutral preset stays the identity, as in the chain.
      const bool abView = viewMode == 2 || viewMode == 5 || viewMode == 14;
      if (p->ABGrid != nullptr && (p->ABGrid->IsActive() || abView))
        p->ABGrid->Process(stage1, s2, preferences);
      else
        s2->CopyFrom(stage1);
      if (p->CLGrid != nullptr)
        p->CLGrid->Process(s2, s3, preferences);
      else
        s3->CopyFrom(s2);
      if (p->ModelCurves != nullptr) p->ModelCurves->Process(s3, s3, preferences);
      if (p->ModelSaturation != nullptr && p->ModelSaturation->IsActive())
        p->ModelSaturation->Process(s3, s3, preferences);
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 4");
  }

  try {
    if (s3 != nullptr) {
      // Converted before the views return, because they skip the final conversion at the end. The
      // grid views thus show the stage before contrast, film curve and mask.
      ToProfileRGB(s3, preferences);
      if ((viewMode >= 2 && viewMode <= 7) || viewMode == 14) {
        result->CopyFrom(s3);
        return;
      }
      if (p->RGBContrast != nullptr) p->RGBContrast->Process(s3, s3, preferences);
      if (p->FilmCurve != nullptr && p->FilmCurve->FilmCurve->Value() > 0) p->FilmCurve->Process(s3, s3, preferences);
      if (maskOn && destination == 3) {
        rebuild(s3);
        applyMask(s3, alternative);
      }
      stage4->CopyFrom(s3);
    } else {
      stage4->CopyFrom(stage1);
    }
    // The switch read here is CurvesEnabled itself; Curves->Enabled follows it only once the
    // change posted by SyncCurvesEnabled has run.
    if (On(p->CurvesEnabled) && p->Curves != nullptr) p->Curves->Process(stage4, stage4, preferences);
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 5");
  }

  try {
    if (maskOn && destination == 4) {
      rebuild(stage4);
      applyMask(stage4, alternative);
    }
    // Blends against stage 3, the state before the curves, so the mask limits the curves step
    // alone. s3 is converted too, since the film curve may have left it linear.
    if (maskOn && destination == 5) {
      rebuild(stage4);
      if (s3 != nullptr) ToProfileRGB(s3, preferences);
      applyMask(stage4, s3);
    }
    // Views 8 to 13 need this step's output even when it is switched off. Unlike the grid views
    // they do not return here but pass through the remaining steps.
    if (p->Curves2D != nullptr && (On(p->Curves2D->Enabled) || (viewMode >= 8 && viewMode <= 13)))
      p->Curves2D->Process2i(stage4, nullptr, nullptr, stage5, preferences);
    else
      stage5->CopyFrom(stage4);
    // Stands before the external LUT of positions 3 and 4, which therefore acts on the whole
    // image, masked or not.
    if (maskOn && destination == 6) {
      rebuild(stage5);
      applyMask(stage5, keepExtSource && extSource_.Valid ? &extSource_ : maskSource);
    }
    // Positions 3 and 4 share this place in the order; what differs is the Role given to the step
    // earlier, Lut for 3 and Mask for 4.
    if (position == 3 && extOn) ext->Process(stage5, stage5, preferences);
    if (position == 4 && extOn) ext->Process(stage5, stage5, preferences);
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 6");
  }

  try {
    // A preview comes here for destinations other than 8, whichever stage the mask was applied to,
    // so masks of types 18 and 19 are shown as measured on stage 5.
    if (maskOn && (destination == 0 || (preview && destination != 8))) {
      rebuild(stage5);
      if (preview)
        result->CopyFrom(mask);
      else
        applyMask(stage5, alternative);
    }
    // Measured on stage 5 itself: the mask key stays what the master step and the next
    // calculation take.
    if (destination == 8 && maskOn) {
      if (maskWork != nullptr) maskWork->Valid = false;
      // Runs for each mask type, not only 18 and 19, with stage 5 as source, stage source and
      // stage.
      CalcLutMask(stage5, maskWork, mask, stage5, stage5, preferences);
      stage5->CopyFrom(mask);
      if (preview) result->CopyFrom(mask);
    }
    // In a preview the result already holds the mask, and the master step would change it.
    if (!maskOn || !preview) {
      if (p->Master != nullptr && On(p->Master->MasterSwitch)) {
        ToProfileRGB(stage5, preferences);
        // key is null without log input, so the master step gets a second LUT only when the source
        // was log.
        p->Master->ProcessCombine(stage5, key, result, preferences);
      } else {
        result->CopyFrom(stage5);
      }
    }
    ToProfileRGB(result, preferences);
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcLutTransform 7");
  }
}

}  // namespace chromlet
