/*
 * Renders preview passes on one thread that hands the pixel work to eight strip workers. Start
 * stores the inputs and raises request_; Execute picks them up and Render copies the LUT, applies
 * it on the card or in the strips, and passes the finished picture to the owner before asking the
 * main thread to repaint. Two locks divide the state: lock_ guards the request and busy flags,
 * stripLock_ the strip windows and counters. Block and Unstop bracket changes to the buffers that
 * a pass reads without a lock.
 */
#include "mainwindow/LutRenderer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "components/Images_ViewChannels.h"
#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "platform/MainThread.h"

namespace chromlet {

// Neighbouring strips share their boundary formula, so the rows are covered without gap or overlap
// even when the height is not a multiple of 8. Height 10 gives the starts 0, 1, 2, 3, 5, 6, 7, 8,
// so strips 3 and 7 have two rows and the others one. A height below 8 leaves some strips empty,
// and a negative one counts as 0. The products are formed in 64 bits.
void RendererStripRows(int32_t strip, int32_t height, int32_t& first, int32_t& count) {
  const int64_t h = height > 0 ? height : 0;
  first = static_cast<int32_t>(strip * h / kRendererStrips);
  count = static_cast<int32_t>((strip + 1) * h / kRendererStrips) - first;
}

TLutRenderer::TLutRenderer(TLutRendererOwner& owner, bool useOpenCL) : owner_(owner) {
  if (DebugMode) DebugLogAdd("LR.Create start", 0);
  UseOpenCL = useOpenCL;
  picture_.Init();
  for (size_t i = 0; i < Workers.size(); ++i) {
    Workers[i].Dest.Init();
    Workers[i].Display.Init();
    // The workers go to sleep at once, because stripPass_ and their own seen both start at 0.
    Workers[i].Thread = std::thread([this, i] { WorkerLoop(i); });
  }
  // Done before the renderer thread starts, so the two threads do not touch OpenCLProcessor at the
  // same time.
  EnsureOpenCLProcessor();
  PublishOpenCLStatus();
  thread_ = std::thread([this] { Execute(); });
  if (DebugMode) DebugLogAdd("LR.Create end", 0);
}

TLutRenderer::~TLutRenderer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    terminated_ = true;
  }
  changed_.notify_all();
  // A pass may be waiting for its refresh on the main thread, or for the document.
  WaitLettingGo(owner_.Document(), lock_, changed_, [this] { return ended_; }, "TLutRenderer.Destroy");
  // The renderer thread has to end before the strip workers do: a pass still inside RunStrips
  // waits for all eight strips to be counted, and would wait for ever if the workers had already
  // left.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> hold(stripLock_);
    stripsEnd_ = true;
  }
  stripWake_.notify_all();
  for (TImageLutProcessorWorker& w : Workers)
    if (w.Thread.joinable()) w.Thread.join();
  OpenCLProcessor.reset();
  picture_.Dispose();
  if (DebugMode) DebugLogAdd("TLutRenderer.Destroy", 0);
}

void TLutRenderer::EnsureOpenCLProcessor() {
  if (!UseOpenCL.load() || OpenCLProcessor || !OpenCLAvailable.load()) return;
  try {
    auto processor = std::make_unique<TCLLUTProcessor>();
    if (processor->Context != nullptr && processor->Queue != nullptr) OpenCLProcessor = std::move(processor);
  } catch (...) {
    OpenCLProcessor.reset();
  }
}

void TLutRenderer::PublishOpenCLStatus() {
  TRendererOpenCLStatus status;
  if (const TCLLUTProcessor* p = OpenCLProcessor.get()) {
    status.HasProcessor = true;
    status.PlatformName = p->PlatformName;
    status.PlatformVersion = p->PlatformVersion;
    status.DeviceName = p->DeviceName;
    // A reset that the main thread has asked for but the renderer has not yet carried out is shown
    // as 0 already.
    status.LastError = resetOpenCLError_.load() ? 0 : p->LastError;
  }
  std::lock_guard<std::mutex> hold(lock_);
  openCLStatus_ = std::move(status);
}

TRendererOpenCLStatus TLutRenderer::OpenCLStatus() const {
  std::lock_guard<std::mutex> hold(lock_);
  return openCLStatus_;
}

void TLutRenderer::ResetOpenCLError() {
  resetOpenCLError_ = true;
  std::lock_guard<std::mutex> hold(lock_);
  openCLStatus_.LastError = 0;
}

void TLutRenderer::Start(const TRenderPass& pass) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The newest inputs replace those of a request not yet served, so a burst of calls renders
    // only the last state.
    pending_ = pass;
    request_ = true;
  }
  changed_.notify_all();
}

void TLutRenderer::Block() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    // During PassRefresh the renderer waits for the main thread, so waiting here for busy_ to fall
    // would lock both up. stop_ is set all the same and keeps the next pass from starting.
    if (inRefresh_ && IsMainThread()) return;
  }
  WaitLettingGo(owner_.Document(), lock_, changed_, [this] { return !busy_; }, "TLutRenderer.Block");
}

void TLutRenderer::Unstop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = false;
  }
  changed_.notify_all();
}

bool TLutRenderer::WaitWhileBusy(int timeoutMs) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!busy_ || (inRefresh_ && IsMainThread())) return !busy_;
  }
  changed_.notify_all();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool idle = false;
  WaitLettingGo(owner_.Document(), lock_, changed_,
                [&] {
                  // The test also succeeds when the time is up, so idle records which of the two
                  // reasons ended the wait. The timeout needs no notification, as WaitLettingGo
                  // tests again about every millisecond on the main thread.
                  idle = !busy_;
                  return idle || std::chrono::steady_clock::now() >= end;
                },
                "TLutRenderer.WaitWhileBusy");
  return idle;
}

bool TLutRenderer::Busy() const {
  std::lock_guard<std::mutex> hold(lock_);
  return busy_;
}

bool TLutRenderer::Stopped() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stop_;
}

bool TLutRenderer::Requested() const {
  std::lock_guard<std::mutex> hold(lock_);
  return request_;
}

int TLutRenderer::Passes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return passes_;
}

void TLutRenderer::Execute() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return terminated_ || (request_ && !stop_); });
    if (terminated_) break;
    request_ = false;
    busy_ = true;
    // Copied while lock_ is held, since Start may overwrite pending_ as soon as the pass runs
    // unlocked.
    const TRenderPass pass = pending_;
    hold.unlock();
    Render(pass);
    hold.lock();
    busy_ = false;
    ++passes_;
    changed_.notify_all();
  }
  ended_ = true;
  hold.unlock();
  changed_.notify_all();
  if (DebugMode) DebugLogAdd("TLutRenderer Finished", 0);
}

void TLutRenderer::ShowRenderError() {
  const std::string text = ErrorText;
  RunOnMainThreadBlocking([&text] { ShowMessage(text); });
}

void TLutRenderer::Render(const TRenderPass& pass) {
  if (!owner_.PassWanted()) return;
  TImage32& output = owner_.PassOutput();
  if (DebugMode)
    DebugLogAdd("TLutRenderer.Render start, ChromletMainForm.ImageWithZoom1.ViewZoomMain.Bitmap.Width=" +
                    std::to_string(output.Width),
                0);
  // step_ marks how far a pass has come and is added to the error text: 3 covers the LUT copy, 4
  // the card, the strips and the analyzer, 5 handing over the picture, 6 the refresh. An exception
  // reported with 4 therefore happened after the LUT was copied and before the picture went out.
  step_ = 0;
  step_ = 3;
  try {
    {
      std::lock_guard<TDocumentMutex> document(owner_.Document());
      // The pass works on its own copy, so the document is held only for the copying and the
      // calculator can bake the next LUT while the strips run.
      LutCopy.CopyFrom(&owner_.ResultLutToCopy());
    }
    if (LutCopy.ColorSpace != lcsProfileRGB) ShowMessageThreadSafe("Error in LUTRenderer.Render: Wrong LUT colorspace");
    step_ = 4;
    const TImageVBPP& source = owner_.PassSource();
    bool onCard = false;
    UseOpenCL = pass.UseOpenCL;
    if (pass.UseOpenCL && OpenCLAvailable.load()) {
      EnsureOpenCLProcessor();
      if (OpenCLProcessor && resetOpenCLError_.exchange(false)) OpenCLProcessor->LastError = 0;
      // The card needs a 16-bit source of exactly the output's size. Otherwise, or when the card
      // reports failure, onCard stays false and the strip workers apply the LUT.
      if (OpenCLProcessor && source.Image64.Data != nullptr && source.Image64.Width == output.Width &&
          source.Image64.Height == output.Height)
        onCard = OpenCLProcessor->ProcessImage32WithLUT(source.Image64, output, LutCopy);
      PublishOpenCLStatus();
    }
    lastOnCard_ = onCard;
    if (picture_.Width != output.Width || picture_.Height != output.Height) {
      picture_.Dispose();
      if (output.Width > 0 && output.Height > 0) picture_.Alloc(output.Width, output.Height);
    }
    const TCMSTransforms* transforms = owner_.PassTransforms();
    cmsHTRANSFORM transform = nullptr;
    if (transforms != nullptr) transform = pass.Proofing ? transforms->Proof : transforms->BGRA8;
    // Runs after a pass on the card too, then without a LUT, because the strips also make the
    // display picture from the output.
    RunStrips(source, output, !onCard, transform, pass.ViewMode);
    auto takeMargins = [&output](const auto& allocated) {
      output.MarginLeft = allocated.MarginLeft;
      output.MarginRight = allocated.MarginRight;
      output.MarginTop = allocated.MarginTop;
      output.MarginBottom = allocated.MarginBottom;
    };
    if (source.Image32.Data != nullptr)
      takeMargins(source.Image32);
    else
      takeMargins(source.Image64);
    if (pass.Analyzer && !owner_.CalcAnalyzer()) {
      ErrorText = "TLutRenderer.Render Exception in CalcAnalyzer - " + std::to_string(step_.load());
      ShowRenderError();
    }
    step_ = 5;
    bool terminating = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      terminating = terminated_;
    }
    // A stopped pass still hands over its picture and skips only the refresh below; a terminating
    // one does neither.
    if (!terminating && picture_.Data != nullptr) owner_.PassPicture(picture_);
    step_ = 6;
    bool refresh = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      refresh = !terminated_ && !stop_;
    }
    if (refresh && owner_.PassWanted()) {
      RunOnMainThreadBlocking([this] {
        {
          std::lock_guard<std::mutex> hold(lock_);
          // Tells Block and WaitWhileBusy, when called from inside the refresh, that this pass
          // cannot end before they return.
          inRefresh_ = true;
        }
        owner_.PassRefresh();
        std::lock_guard<std::mutex> hold(lock_);
        inRefresh_ = false;
      });
    }
    step_ = 7;
  } catch (...) {
    const std::string text = "TLutRenderer.Render Exception " + std::to_string(step_.load());
    RunOnMainThreadBlocking([&text] { MessageBoxProc("Error", text); });
  }
}

void TLutRenderer::RunStrips(const TImageVBPP& source, TImage32& output, bool applyLut, cmsHTRANSFORM transform,
                             uint8_t viewMode) {
  // Held while the windows are set up, so no worker sees a half-filled one; the wait at the end
  // releases it and lets the workers in.
  std::unique_lock<std::mutex> hold(stripLock_);
  const int32_t h = source.GetHeight();
  for (int32_t i = 0; i < kRendererStrips; ++i) {
    TImageLutProcessorWorker& w = Workers[static_cast<size_t>(i)];
    int32_t first = 0, count = 0, firstOut = 0, countOut = 0;
    RendererStripRows(i, h, first, count);
    RendererStripRows(i, output.Height, firstOut, countOut);
    source.ViewRows(w.View, first, count);
    w.Dest.ViewRows(output, firstOut, countOut);
    if (picture_.Data != nullptr) {
      w.Display.ViewRows(picture_, firstOut, countOut);
      // The strip's share of the picture's margins (the view's background around the image),
      // which the false-colour mode keeps.
      auto shareMargins = [&](const auto& whole) {
        w.Display.MarginLeft = whole.MarginLeft;
        w.Display.MarginRight = whole.MarginRight;
        // Converts a margin of the whole picture into this strip's share. With 100 rows and a top
        // margin of 30, strip 1 (rows 12 to 24) gets 18 clamped to its 13 rows, strip 2 (rows 25
        // to 36) gets 5, and strip 3 gets -7 clamped to 0. The bottom margin works the same way
        // from the rows below the strip.
        w.Display.MarginTop = std::clamp(whole.MarginTop - firstOut, 0, countOut);
        w.Display.MarginBottom = std::clamp(whole.MarginBottom - (output.Height - firstOut - countOut), 0, countOut);
      };
      if (source.Image32.Data != nullptr)
        shareMargins(source.Image32);
      else
        shareMargins(source.Image64);
    } else {
      w.Display.Init();
    }
    w.Lut = applyLut ? &LutCopy : nullptr;
    w.Transform = transform;
    w.ViewMode = viewMode;
  }
  // The count goes back to 0 before the new pass number is published, both under stripLock_, so a
  // strip of this pass cannot be counted towards the previous one.
  stripsDone_ = 0;
  ++stripPass_;
  stripWake_.notify_all();
  stripDone_.wait(hold, [this] { return stripsDone_ >= kRendererStrips; });
}

void TLutRenderer::WorkerLoop(size_t index) {
  TImageLutProcessorWorker& w = Workers[index];
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(stripLock_);
  for (;;) {
    // Comparing pass numbers lets a worker do each pass once: a stray wake-up finds the number
    // unchanged, and a worker that was not yet waiting when the notification came still sees the
    // new one.
    stripWake_.wait(hold, [&] { return stripsEnd_ || stripPass_ != seen; });
    if (stripsEnd_) return;
    seen = stripPass_;
    // Unlocked so that the strips run side by side. The fields of w stay as they are meanwhile,
    // because RunStrips returns, and can set them anew, only after all eight strips are counted.
    hold.unlock();
    // A strip that fails still counts as done, or the join would never end.
    try {
      if (w.Dest.Height > 0 && w.Dest.Data != nullptr) {
        if (w.Lut != nullptr) w.Lut->ProcessImageVBPP(w.View, w.Dest, false, true);
        if (w.Display.Data != nullptr) {
          // Mode 0 needs no recolouring, so the copy and the display conversion are done in one
          // step.
          if (w.ViewMode == 0) {
            Image32CMSCopyToImage32(w.Dest, w.Display, w.Transform);
          } else {
            // The view mode recolours the graded strip before the display conversion; the
            // graded output itself stays as it is for the analyzer.
            Image32CMSCopyToImage32(w.Dest, w.Display, nullptr);
            ImageApplyViewMode(w.Display, w.ViewMode);
            if (w.Transform != nullptr) Image32CMSCopyToImage32(w.Display, w.Display, w.Transform);
          }
        }
      }
    } catch (...) {
    }
    hold.lock();
    ++stripsDone_;
    if (stripsDone_ >= kRendererStrips) stripDone_.notify_all();
  }
}

}  // namespace chromlet
