// The preview renderer: one thread that, pass by pass, copies the result LUT, applies it to the
// view-sized source (ViewSource, 16 bits) into ViewOutput (8 bits) on eight strip workers or on
// the graphics card, feeds the analyzer, and turns ViewOutput into the picture the image view
// shows (view mode, display colour transform: in the strips too, since one thread spent most
// of a pass there). The picture goes to its owner on this thread; the main thread then
// repaints. What it reads of the window comes with each pass request (TRenderPass) or through
// TLutRendererOwner. No toolkit here.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "colour/ImagesCMS.h"
#include "core/Images.h"
#include "core/ImagesVBPP.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "mainwindow/DocumentMutex.h"

namespace chromlet {

// What one pass reads of the window, taken on the main thread when the pass is asked for.
struct TRenderPass {
  bool UseOpenCL = false;  // the preference "Enable OpenCL"
  uint8_t ViewMode = 0;    // the image view's view mode
  bool Proofing = false;   // "Soft proofing" or "Gamut warning" checked
  bool Analyzer = false;   // the analyzer wants this pass's data
};

// The main window's side of a pass. ViewSource, ViewOutput and the display transforms change
// only while the renderer is held (Block), so a pass reads them without a lock.
class TLutRendererOwner {
 public:
  virtual ~TLutRendererOwner() = default;
  virtual TDocumentMutex& Document() = 0;
  // Read with the document held.
  virtual const T3DLut& ResultLutToCopy() = 0;
  virtual const TImageVBPP& PassSource() = 0;
  virtual TImage32& PassOutput() = 0;
  virtual const TCMSTransforms* PassTransforms() = 0;
  // FormShown: false stops a pass before it starts and keeps a running one from refreshing.
  virtual bool PassWanted() = 0;
  // Renderer thread: the analyzer data of ViewOutput; false is reported.
  virtual bool CalcAnalyzer() = 0;
  // Renderer thread: the pass's picture (ViewOutput's size, B, G, R, 255), to be copied.
  virtual void PassPicture(const TImage32& picture) = 0;
  // Main thread, the renderer waiting: RepaintImageView, UpdateAnalyzerWindow, UpdatePicker.
  virtual void PassRefresh() = 0;
};

inline constexpr int kRendererStrips = 8;

// Rows first … first + count − 1 of strip i of a height: i·h/8 up to (i+1)·h/8, truncating.
void RendererStripRows(int32_t strip, int32_t height, int32_t& first, int32_t& count);

// One strip's work: row windows onto ViewSource, ViewOutput and the picture, sharing their
// pixels. The renderer sets them for each pass under its strip lock.
struct TImageLutProcessorWorker {
  TImageVBPP View;
  TImage32 Dest{};
  TImage32 Display{};
  const T3DLut* Lut = nullptr;  // the renderer's LutCopy; nullptr: the card applied it
  cmsHTRANSFORM Transform = nullptr;
  uint8_t ViewMode = 0;
  std::thread Thread;
};

// What the renderer thread last published about its graphics-card processor.
struct TRendererOpenCLStatus {
  bool HasProcessor = false;
  std::string PlatformName, PlatformVersion, DeviceName;
  int32_t LastError = 0;
};

class TLutRenderer {
 public:
  TLutRenderer(TLutRendererOwner& owner, bool useOpenCL);
  // Stops and joins the workers and the thread (main thread: it lets the document go).
  ~TLutRenderer();
  TLutRenderer(const TLutRenderer&) = delete;
  TLutRenderer& operator=(const TLutRenderer&) = delete;

  // Asks for a pass with these inputs; requests during a pass merge into one more.
  void Start(const TRenderPass& pass);
  // Main thread: Stop := true, then returns once no pass runs, however long that takes.
  void Block();
  // Stop := false; a request held meanwhile is served now.
  void Unstop();
  // Main thread: wakes the thread when busy and waits up to timeoutMs for the pass to end;
  // false when it is still running.
  bool WaitWhileBusy(int timeoutMs);

  bool Busy() const;
  bool Stopped() const;
  bool Requested() const;
  int32_t Step() const { return step_.load(); }
  int Passes() const;
  bool LastPassOnCard() const { return lastOnCard_.load(); }

  T3DLut LutCopy;
  std::string ErrorText;
  std::unique_ptr<TCLLUTProcessor> OpenCLProcessor;
  std::atomic<bool> UseOpenCL{false};

  void EnsureOpenCLProcessor();
  // Main thread. The processor belongs to the renderer thread: the status is its last copy,
  // and the reset of its error code is done by that thread before its next pass.
  TRendererOpenCLStatus OpenCLStatus() const;
  void ResetOpenCLError();

 private:
  void Execute();
  void Render(const TRenderPass& pass);
  void RunStrips(const TImageVBPP& source, TImage32& output, bool applyLut, cmsHTRANSFORM transform,
                 uint8_t viewMode);
  void WorkerLoop(size_t index);
  void ShowRenderError();

  TLutRendererOwner& owner_;
  TImage32 picture_{};

  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool request_ = false;
  bool stop_ = false;
  bool busy_ = false;
  bool terminated_ = false;
  bool ended_ = false;
  bool inRefresh_ = false;
  int passes_ = 0;
  TRenderPass pending_;
  std::atomic<int32_t> step_{0};
  std::atomic<bool> lastOnCard_{false};
  TRendererOpenCLStatus openCLStatus_;  // under lock_
  std::atomic<bool> resetOpenCLError_{false};
  void PublishOpenCLStatus();

  // The strips: their row windows, the pass number and the done count, under stripLock_.
  std::mutex stripLock_;
  std::condition_variable stripWake_;
  std::condition_variable stripDone_;
  uint64_t stripPass_ = 0;
  int stripsDone_ = 0;
  bool stripsEnd_ = false;
  std::array<TImageLutProcessorWorker, kRendererStrips> Workers;

  std::thread thread_;
};

}  // namespace chromlet
