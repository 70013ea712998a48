/*
 * Recalculates the result LUT and starts the redraw with it. UpdateImage bakes the host's inputs
 * into request_, then triggers the calculator or runs CalcLut itself; CalcLut refreshes the masks
 * that are no longer Valid and fills ResultLut, and LUTCalculationFinished publishes it and starts
 * the renderer. DocumentMutex and blocking the calculator together protect changes to the
 * document. SetLutSize shows the order such a change needs: block, change, invalidate, unblock,
 * update.
 */
#include "mainwindow/ChromletMain.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "colour/RGBLabXYZ.h"
#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_Volume.h"

namespace chromlet {

namespace {

void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

// Mask destination "To Image Output": its first mask LUT is not the one shown.
constexpr int32_t kMaskToImageOutput = 8;

}  // namespace

TChromletMainState::TChromletMainState(TChromletMainHost& host, std::string idleEventName)
    : Host(host), idleEventName_(std::move(idleEventName)) {
  ViewOutput.Init();
}

TChromletMainState::~TChromletMainState() {
  // The calculator and the renderer can both reach this object, so they have to be gone before the
  // view buffers are released.
  StopThreads();
  DocumentMutex.MainAboutToBlock();
  ViewSource.Dispose();
  ViewOutput.Dispose();
}

void TChromletMainState::CreateCalculator() {
  // Both callbacks capture this, so the calculator must not outlive the state; the destructor ends
  // it through StopThreads.
  LutCalculator = std::make_unique<TLUTCalculator>(
      DocumentMutex, [this] { CalcLut(); }, [this] { LUTCalculationFinished(); }, idleEventName_);
}

void TChromletMainState::CreateDocument() {
  const TDocumentMutex::TMainScope held(DocumentMutex, true);
  if (!Controllers) Controllers = std::make_unique<TControllersArray>();
  ResultLut = std::make_unique<T3DLUTWithStatistics>();
  // The order follows the raw pointers: Preset gets one to Controllers, PresetCalculator one to
  // Preset. A repeated call keeps Controllers and replaces the rest.
  Preset = std::make_unique<TChromletPreset>(Controllers.get());
  PresetCalculator = std::make_unique<TChromletPresetCalculator>();
  PresetCalculator->Preset = Preset.get();
  ResultLut->SetSize(2);
  ResultLut->SetDefault();
  PresetCalculator->SetStageLutSize(2);
  for (T3DLut& stage : PresetCalculator->StageLuts) stage.SetDefault();
}

const T3DLut& TChromletMainState::ResultLutToCopy() {
  return ResultLut ? static_cast<const T3DLut&>(*ResultLut) : emptyLut_;
}

void TChromletMainState::UpdateImage(bool showResult, bool sync) {
  // A call made while one of these conditions holds is dropped, not queued, so an update wanted
  // after UpdateLock falls to 0 has to be asked for again.
  if (!FormShown.load() || !LutRendererThread || UpdateLock.load() > 0) return;
  if (!LutCalculator && !sync) {
    Debug("UpdateImage Cancel, thread nil");
    return;
  }
  const TDocumentMutex::TMainScope held(DocumentMutex, true);
  Debug(std::string("UpdateImage Start, Sync=") + (sync ? "True" : "False"));
  if (showResult) {
    try {
      Host.ShowResult();
    } catch (...) {
      ShowMessageProc("Chromlet: Exception in Do");
    }
  }
  try {
    // Baked before the calculation starts, so CalcLut does not have to ask the host. If this
    // throws, no calculation is started.
    request_ = Host.BakeInputs();
    if (sync) {
      Debug("UpdateImage Start1", 1);
      // CalcLut runs on the calling thread here, so the calculator is held back: both would write
      // calcPreferences_ and ResultLut. The braces end the report hold before
      // LUTCalculationFinished.
      if (LutCalculator) LutCalculator->Block();
      {
        TThreadSafeReportHold reports;
        CalcLut();
      }
      LUTCalculationFinished();
      Debug("UpdateImage Finish", -1);
      if (LutCalculator) LutCalculator->Unblock();
    } else {
      LutCalculator->Trigger();
    }
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in Do 2");
  }
}

void TChromletMainState::CalcLut() {
  Debug("MainForm.CalcLut Start", 0);
  TChromletPresetCalculator* calc = PresetCalculator.get();
  TChromletPreset* preset = Preset.get();
  if (calc == nullptr || preset == nullptr || !ResultLut) {
    Debug("MainForm.CalcLut Start", -1);
    return;
  }
  // A copy of its own, so that the steps below work from one set of inputs even if request_ is
  // replaced meanwhile.
  const TCalcRequest request = request_;
  try {
    calcPreferences_.GammaKind = request.ImageGammaKind;
    const auto model = static_cast<uint8_t>(preset->ColorModelParameter->Value());
    SelectColorModel(model);
    // A model without a record keeps the conversions left by the previous calculation, since
    // calcPreferences_ is a member.
    if (const TColorModelRecord* record = ColorModelRecordOf(model)) {
      calcPreferences_.ToModel = record->RGBToModel;
      calcPreferences_.FromModel = record->ModelToRGB;
    }
    // The masks are calculated from this key LUT, so renewing it marks them as stale and the next
    // step recalculates them.
    if (!calc->MaskSourceLut.Valid) {
      calc->CalcLutMaskKey(&calc->MaskSourceLut, calcPreferences_);
      calc->MaskWorkLut.Valid = calc->MaskLut.Valid = false;
    }
  } catch (...) {
    ShowMessageProc("Exception in CalcLut 1");
  }
  try {
    // With this destination an invalid MaskWorkLut alone causes no recalculation; an invalid
    // MaskLut still does.
    const bool toImageOutput = preset->MaskDestination->Value() == kMaskToImageOutput;
    if (!calc->MaskLut.Valid || (!calc->MaskWorkLut.Valid && !toImageOutput))
      calc->CalcLutMask(&calc->MaskSourceLut, &calc->MaskWorkLut, &calc->MaskLut, nullptr, nullptr,
                        calcPreferences_);
  } catch (...) {
    ShowMessageProc("Exception in CalcLut 2");
  }
  try {
    // Calculated apart and copied afterwards, so an exception in the calculation leaves the former
    // ResultLut in place. The throw for a failed SetSize ends in the handler of this same block.
    T3DLut result;
    if (!result.SetSize(std::max(2, ResultLut->NumLevels))) throw 1;
    CalcLutTransform(&result, request);
    ResultLut->CopyFrom(&result);
  } catch (...) {
    ShowMessageProc("Exception in CalcLut 3");
  }
  Debug("MainForm.CalcLut Start", -1);
}

void TChromletMainState::CalcLutTransform(T3DLut* dest, const TCalcRequest& request) {
  if (!FormShown.load()) return;
  TChromletPresetCalculator* calc = PresetCalculator.get();
  TChromletPreset* p = Preset.get();
  if (calc == nullptr || p == nullptr || dest == nullptr) return;
  const auto start = std::chrono::steady_clock::now();
  calcPreferences_.GammaKind = request.ImageGammaKind;
  // These three inputs live in the preset's own processing objects, not in calcPreferences_, so
  // they must be set before the calculator is called.
  if (p->Volume != nullptr) p->Volume->ClipToWhite = request.ClipToWhite;
  if (p->CLGrid != nullptr) p->CLGrid->AxisScale = request.AxisScale;
  if (p->ModelCurves != nullptr) p->ModelCurves->LumaBandCentre = request.LumaBandCentre;
  auto& s = calc->StageLuts;
  calc->CalcLutTransform(dest, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &calc->MaskSourceLut, &calc->MaskWorkLut,
                         &calc->MaskLut, LutSize, calcPreferences_, request.ViewMode, &request.GridBox);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Only whole milliseconds are added: a run of 0.9 ms adds 0 to the total but still counts as 1
  // in CalcCount.
  CalcTimeTotal += static_cast<int32_t>(ms);
  CalcCount += 1;
}

void TChromletMainState::LUTCalculationFinished() {
  if (!FormShown.load()) return;
  // The synchronous path of UpdateImage already holds this scope when it gets here, so the mutex
  // has to allow nesting.
  const TDocumentMutex::TMainScope held(DocumentMutex, true);
  try {
    // Publishing comes before ProcessImageStart, so the pass inputs are collected once the new
    // result is out. AfterCalculation runs even if either of them throws.
    Host.PublishResultLut();
    ProcessImageStart();
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in LutCalcFinished 1");
  }
  Host.AfterCalculation();
}

void TChromletMainState::RecalcMaskKeyLut(T3DLut& maskKey) {
  if (UseEffectChain.load() || !PresetCalculator) return;
  const TDocumentMutex::TMainScope held(DocumentMutex, true);
  // The key is calculated with calcPreferences_ as the last calculation left them; blocking keeps
  // CalcLut from changing them meanwhile.
  if (LutCalculator) LutCalculator->Block();
  {
    TThreadSafeReportHold reports;
    PresetCalculator->CalcLutMaskKey(&maskKey, calcPreferences_);
  }
  if (LutCalculator) LutCalculator->Unblock();
}

void TChromletMainState::ProcessImageStart() {
  // Tested again although UpdateImage did so, because the form or the lock may have changed while
  // the calculation ran.
  if (!FormShown.load() || !LutRendererThread || UpdateLock.load() > 0) return;
  try {
    Debug("ProcessImageStart");
    LutRendererThread->Start(Host.PassInputs());
  } catch (...) {
    ShowMessageProc("Exception in ProcessImageStart");
  }
}

void TChromletMainState::RendererCreate() {
  Debug("RendererCreate start");
  if (!FormShown.load()) return;
  // Under the lock the request is only noted in RendererDeferred. Otherwise an existing renderer
  // is reused, and Unstop ends an earlier RendererBlock.
  if (UpdateLock.load() > 0) {
    RendererDeferred = true;
    return;
  }
  RendererDeferred = false;
  if (!LutRendererThread) LutRendererThread = std::make_unique<TLutRenderer>(*this, Host.OpenCLEnabled());
  LutRendererThread->Unstop();
  Debug("RendererCreate end");
}

// True only when this call did the blocking. The caller restarts the renderer just in that case,
// so a block set further out stays in force.
bool TChromletMainState::RendererBlock() {
  bool held = false;
  if (!LutRendererThread) {
    Debug("RendererBlock Not needed - thread=nil");
  } else if (LutRendererThread->Stopped()) {
    Debug("RendererBlock start - already blocked");
  } else {
    Debug("RendererBlock start");
    try {
      LutRendererThread->Block();
    } catch (...) {
      ShowMessageProc("Chromlet: RendererBlock - Exception 1");
    }
    Debug("RendererBlock Done waiting");
    held = true;
  }
  Debug("RendererBlock Finished");
  return held;
}

void TChromletMainState::WaitForRenderer() {
  if (!LutRendererThread) return;
  // A timeout is only reported: the renderer may still be busy when this returns.
  if (!LutRendererThread->WaitWhileBusy(1000))
    ShowMessageProc("LutImageRenderer thread error: " + std::to_string(LutRendererThread->Step()));
}

void TChromletMainState::InvalidateStages(int32_t stage) {
  TChromletPresetCalculator* calc = PresetCalculator.get();
  if (calc == nullptr) return;
  const TDocumentMutex::TMainScope held(DocumentMutex, true);
  // Stage 3 marks StageLuts from 3 on and keeps 0 to 2. Zero or less marks them all, and the masks
  // and the chain's cache as well.
  for (int32_t i = std::max(0, stage); i < static_cast<int32_t>(calc->StageLuts.size()); ++i)
    calc->StageLuts[static_cast<size_t>(i)].Valid = false;
  if (stage <= 0) {
    calc->MaskSourceLut.Valid = calc->MaskWorkLut.Valid = calc->MaskLut.Valid = false;
    if (Preset && Preset->Chain != nullptr) Preset->Chain->ResetCache(nullptr);
  }
}

void TChromletMainState::SetLutSize(int32_t n) {
  n = std::max(3, n);
  {
    const TDocumentMutex::TMainScope held(DocumentMutex, true);
    // The calculator must not run while arrays are freed and resized. Stages are invalidated
    // before Unblock, so the next calculation does not take resized LUTs for finished ones. A
    // request for 2 levels gives 3.
    if (LutCalculator) LutCalculator->Block();
    LutSize = n;
    if (PresetCalculator) PresetCalculator->SetStageLutSize(n);
    if (ResultLut && ResultLut->NumLevels != n) {
      ResultLut->FreeArrays();
      ResultLut->SetSize(n);
      ResultLut->SetDefault();
    }
    InvalidateStages(0);
    if (LutCalculator) LutCalculator->Unblock();
  }
  UpdateImage(false, false);
}

// Returns with the calculator still blocked; EndStructureChange has to follow to release it.
void TChromletMainState::BeginStructureChange() {
  DocumentMutex.MainAwake();
  if (LutCalculator) LutCalculator->Block();
}

void TChromletMainState::EndStructureChange() {
  // request_ still holds inputs baked before the change. The box is reset before Unblock, so a
  // calculation cannot use the old one even if UpdateImage returns early.
  request_.GridBox = {};
  if (LutCalculator) LutCalculator->Unblock();
  UpdateImage(false, false);
}

bool TChromletMainState::ReallocViewBuffers(int32_t width, int32_t height) {
  if (ViewSource.Image64.Width == width && ViewSource.Image64.Height == height && ViewOutput.Width == width &&
      ViewOutput.Height == height && ViewOutput.Data != nullptr)
    return false;
  // The renderer is held while the buffers are replaced, and started again only if it was running
  // before.
  const bool held = RendererBlock();
  ViewSource.Realloc(width, height, true);
  ViewOutput.Realloc(width, height);
  if (held) RendererCreate();
  return true;
}

void TChromletMainState::StopThreads() {
  if (!LutCalculator && !LutRendererThread) return;
  RendererBlock();
  Debug("CHMF.FormClose Destroying threads");
  // Trigger after Terminate wakes a calculator that is waiting for work, so that it can notice the
  // end and WaitFor can return. The calculator goes before the renderer because its completion
  // callback uses LutRendererThread.
  if (LutCalculator) {
    LutCalculator->Terminate();
    LutCalculator->Trigger();
    LutCalculator->WaitFor();
    LutCalculator.reset();
  }
  LutRendererThread.reset();
}

}  // namespace chromlet
