// The analyzer feed: the scope data of the picture the user looks at, computed on the renderer
// thread after each pass (CalcAnalyzer) and handed to the analyzer window on the main thread
// (UpdateAnalyzerWindow). The window's menu checks and the analyzer's settings reach the
// renderer as one snapshot taken on the main thread when a pass starts; the buffers have one
// writer at a time (the feed's lock), so a view change on the main thread cannot race a pass.
// The analyzer window implements TAnalyzerSink; tests fake it. No toolkit here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/Images.h"
#include "core/Images64.h"
#include "core/ImagesVBPP.h"
#include "core/Sample32.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

inline constexpr TColor kNeutralCurvesColor = 0x646464;

enum class TAnalyzerHistogramKind : uint8_t { RGB, Saturation, Luminance, SaturationLuminance, Hue };

// What a computation reads of the window: the ten scope checks of the Window menu, the
// analyzer's selectors and options, the picker. Taken on the main thread.
struct TAnalyzerSettings {
  bool FormShown = false;
  bool AnalyzerVisible = false;
  int32_t UpdateLock = 0;
  bool Histogram = false, Waveform = false, Vectorscope = false, Averages = false, ColorSwatches = false,
       LutStatistics = false, LutCurves = false, ColorSort = false, ColorCircle = false, GradientAnalyzer = false;
  int32_t Source = 0;  // AnalyzerSourceRadioGroup: 1 the reference
  int32_t Mode = 0;    // AnalyzerModeRadioGroup: 0 all, 1 masked, other inverted mask
  bool ShowBefore = false;
  TAnalyzerHistogramKind HistogramKind = TAnalyzerHistogramKind::RGB;
  int32_t RGBHistogramMode = 0;
  bool Parade = false;
  int32_t WaveformWidth = 256, WaveformHeight = 201;  // the analyzer's waveform image
  bool ColorSortByHue = true;
  bool VectorscopeSideView = false, VectorscopeYUVCube = false;
  float VectorscopeDrag = 0;  // horizontal pixels dragged over the vectorscope
  int32_t VectorscopeMagnify = 0;
  bool CurvesLockToNeutral = false, CurvesGrayscaleOppositeColors = false;
  TColor PickerColor = 0;  // TColor (red low)
};

// What a computation reads of the document. The renderer fills it from its own pass.
struct TAnalyzerInputs {
  const TImage32* ViewOutput = nullptr;
  const TImageVBPP* ViewSource = nullptr;
  const TImage32* Reference = nullptr;      // the image view's reference work picture
  const TImage64* Reference16 = nullptr;
  const T3DLut* ResultLut = nullptr;
  const T3DLut* SecondMaskLut = nullptr;    // the preset calculator's second mask LUT
};

// The buffers of the analyzer window's pictures.
struct TAnalyzerBuffers {
  TAnalyzerBuffers();
  ~TAnalyzerBuffers();
  TAnalyzerBuffers(const TAnalyzerBuffers&) = delete;
  TAnalyzerBuffers& operator=(const TAnalyzerBuffers&) = delete;
  std::array<TSample32, 3> Histograms;
  TImage32 Waveform{}, Vectorscope{}, Curves{}, CurveRamp{}, ColorSort{}, WheelCopy{}, ProcessedWheel{};
  TColor Average = 0, Darkest = 0, Brightest = 0;
  TLutStatistics Statistics{};
  bool StatisticsValid = false;
  int32_t Computations = 0;  // calls that did work (tests and the debug log)
};

// Computes the scopes into buffers; false only when a step failed. Nothing happens (true)
// unless the form is shown, a result LUT exists, the analyzer is visible and the lock is 0.
bool CalcAnalyzer(bool vectorscopeOnly, const TAnalyzerSettings& settings, const TAnalyzerInputs& inputs,
                  TAnalyzerBuffers& buffers);

// The LUT curves: the ramp through the picked colour (or $646464), the unprocessed and the
// processed curves, the two ramps in rows 256..265 and 266..275.
void CalcLutCurves(const TAnalyzerSettings& settings, const T3DLut* resultLut, TAnalyzerBuffers& buffers);

// How much the LUT's effect changes around a colour (TColor): over the six neighbours one node
// step away along R, G and B, the spread of the hue shift (turns), of the saturation change
// (HSL, 0..1) and of the luma slope; 0 for a LUT that does the same everywhere around it.
struct TLutVariability {
  float Hue = 0, Saturation = 0, Contrast = 0;
};
TLutVariability MeasureLutVariability(const T3DLut& lut, TColor at);
// "Variability Hue: %4s%%\tSat: %4s%%\tContr: %4s%%" with the values times 100, rounded.
std::string LutVariabilityText(const TLutVariability& v);

// The analyzer window's side.
class TAnalyzerSink {
 public:
  virtual ~TAnalyzerSink() = default;
  // Main thread, the buffers locked for the call: copy what is shown.
  virtual void ShowAnalyzerData(const TAnalyzerSettings& settings, const TAnalyzerBuffers& buffers) = 0;
};

class TAnalyzerFeed {
 public:
  // Main thread, when a pass starts (ProcessImageStart) and when a view changes.
  void TakeSnapshot(const TAnalyzerSettings& settings);
  TAnalyzerSettings Snapshot() const;
  // Any thread; the buffers have one writer at a time.
  bool Calc(bool vectorscopeOnly, const TAnalyzerInputs& inputs);
  // Main thread: UpdateAnalyzerWindow (only while shown, the lock at 0 and not closing).
  void Publish(TAnalyzerSink& sink, bool closing);
  // Tests: the buffers under the lock.
  void Inspect(const std::function<void(const TAnalyzerBuffers&)>& look);

 private:
  mutable std::mutex settingsLock_;
  TAnalyzerSettings settings_;
  std::mutex buffersLock_;
  TAnalyzerBuffers buffers_;
};

}  // namespace chromlet
