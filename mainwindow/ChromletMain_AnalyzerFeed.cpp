#include "mainwindow/ChromletMain_AnalyzerFeed.h"

#include <exception>

#include "components/Histograms.h"
#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "mainwindow/ChromletMain_ImageRecords.h"

namespace chromlet {

namespace {

void Sized(TImage32& image, int32_t width, int32_t height) {
  if (image.Data == nullptr || image.Width != width || image.Height != height) image.Realloc(width, height);
}

void CopyRows(const TImage32& from, TImage32& to, int32_t firstRow, int32_t rows) {
  for (int32_t y = firstRow; y < firstRow + rows && y < to.Height; ++y)
    for (int32_t x = 0; x < to.Width && x < from.Width; ++x) to.Pixel(x, y) = from.Pixel(x, 0);
}

}  // namespace

TAnalyzerBuffers::TAnalyzerBuffers() {
  for (TSample32& h : Histograms) {
    h.Alloc(256);
    h.Clear();
  }
  Vectorscope.Realloc(512, 512);
  Curves.Realloc(258, 278);
  CurveRamp.Realloc(256, 1);
  ColorSort.Realloc(256, 50);
  WheelCopy.Realloc(256, 256);
  WheelCopy.DrawHSLWheel(128);
  ProcessedWheel.Realloc(256, 256);
}

TAnalyzerBuffers::~TAnalyzerBuffers() {
  for (TImage32* image : {&Waveform, &Vectorscope, &Curves, &CurveRamp, &ColorSort, &WheelCopy, &ProcessedWheel})
    image->Dispose();
}

void CalcLutCurves(const TAnalyzerSettings& s, const T3DLut* resultLut, TAnalyzerBuffers& b) {
  if (resultLut == nullptr) return;
  const TColor reference = s.CurvesLockToNeutral ? kNeutralCurvesColor : s.PickerColor;
  Sized(b.CurveRamp, 256, 1);
  Sized(b.Curves, 258, 278);
  if (s.CurvesGrayscaleOppositeColors)
    FillGradientSaturated(b.CurveRamp, reference);
  else
    FillGradient(b.CurveRamp, reference);
  for (int32_t i = 0; i < b.CurveRamp.Size; ++i) b.CurveRamp.Data[i].A = 255;
  BuildCurveImage(b.CurveRamp, b.Curves, true, -1, -1, -1, 80, true);
  CopyRows(b.CurveRamp, b.Curves, 266, 10);
  TImage32 processed{};
  const TDisposeAtEnd dispose(processed);
  processed.Realloc(256, 1);
  processed.Copy(b.CurveRamp, false);
  if (!s.ShowBefore && !IsLutEmpty(resultLut)) resultLut->ProcessImage(processed, processed, false);
  CopyRows(processed, b.Curves, 256, 10);
  const int32_t red = int32_t(reference & 0xFF), green = int32_t(reference >> 8 & 0xFF),
                blue = int32_t(reference >> 16 & 0xFF);
  BuildCurveImage(processed, b.Curves, false, red, green, blue, 255, false);
}

bool CalcAnalyzer(bool vectorscopeOnly, const TAnalyzerSettings& s, const TAnalyzerInputs& in, TAnalyzerBuffers& b) {
  if (!s.FormShown || in.ResultLut == nullptr || !s.AnalyzerVisible || s.UpdateLock > 0) return true;
  DebugLogAdd("Calc analyzer");
  try {
    const TImage32* picture = nullptr;
    const TImage64* picture16 = nullptr;
    TImage32 before{}, masked{};
    const TDisposeAtEnd dispose(before, masked);
    if (s.Source == 1) {
      picture = in.Reference;
      picture16 = in.Reference16;
      if (picture == nullptr || picture->Data == nullptr) {
        DebugLogAdd("CalcAnalyzer Image=nil src");
        return true;
      }
    } else {
      if (s.ShowBefore && in.ViewSource != nullptr && !in.ViewSource->IsEmpty()) {
        before.Realloc(in.ViewSource->GetWidth(), in.ViewSource->GetHeight());
        in.ViewSource->CopyToImage32(before);
        picture = &before;
      } else {
        picture = in.ViewOutput;
      }
      picture16 = in.ViewSource ? &in.ViewSource->Image64 : nullptr;
      if (picture == nullptr || picture->Data == nullptr) {
        DebugLogAdd("CalcAnalyzer Image=nil secondary");
        return true;
      }
    }
    if (s.Mode != 0 && in.SecondMaskLut != nullptr && !IsLutEmpty(in.SecondMaskLut) && picture16 != nullptr &&
        picture16->Data != nullptr && picture16->Width == picture->Width && picture16->Height == picture->Height) {
      masked.Realloc(picture->Width, picture->Height);
      if (s.Mode == 1)
        in.SecondMaskLut->ProcessMaskAlpha64(*picture16, *picture, masked);
      else
        in.SecondMaskLut->ProcessMaskAlphaInverted64(*picture16, *picture, masked);
      picture = &masked;
    }
    const TImage32& image = *picture;
    ++b.Computations;
    if (!vectorscopeOnly) {
      if (s.Histogram) {
        TImage64 strip{};
        const TDisposeAtEnd disposeStrip(strip);
        strip.Realloc(256, 1);
        switch (s.HistogramKind) {
          case TAnalyzerHistogramKind::RGB:
            try {
              CalcRGBHistograms(image, nullptr, b.Histograms[0], b.Histograms[1], b.Histograms[2], s.RGBHistogramMode);
            } catch (const std::exception&) {
              ShowMessageThreadSafe("Exception in CalcAnalyzer MRGBHistogram");
            }
            break;
          case TAnalyzerHistogramKind::Saturation:
            CalcSaturationHistogram(image, b.Histograms[0]);
            b.Histograms[1].CopyFrom(b.Histograms[0]);
            b.Histograms[2].CopyFrom(b.Histograms[0]);
            break;
          case TAnalyzerHistogramKind::Luminance: CalcLumaHistogram(image, strip, b.Histograms[0]); break;
          case TAnalyzerHistogramKind::SaturationLuminance:
            CalcLumaSaturationHistogram(image, strip, b.Histograms[0]);
            break;
          case TAnalyzerHistogramKind::Hue: CalcHueHistogram(image, strip, b.Histograms[0]); break;
        }
      }
      if (s.Waveform && s.WaveformWidth > 0 && s.WaveformHeight > 1) {
        b.Waveform.Realloc(s.WaveformWidth, s.WaveformHeight - 1);
        b.Waveform.Clear();
        if (s.Parade)
          BuildRGBParade(image, b.Waveform, true);
        else
          BuildWaveform(image, b.Waveform, true);
      }
      if (s.ColorSort) {
        Sized(b.ColorSort, 256, 50);
        BuildColorSortStrip(image, b.ColorSort, s.ColorSortByHue);
      }
      if (s.LutStatistics && !IsLutEmpty(in.ResultLut)) {
        T3DLUTWithStatistics measured;
        measured.CopyFrom(in.ResultLut);
        CalcLutStatistics(b.Statistics, measured);
        b.StatisticsValid = true;
      }
      if (s.LutCurves) CalcLutCurves(s, in.ResultLut, b);
    }
    if (s.Vectorscope) {
      Sized(b.Vectorscope, 512, 512);
      b.Vectorscope.Clear();
      BuildVectorscope(image, b.Vectorscope, s.VectorscopeSideView, s.VectorscopeYUVCube, s.VectorscopeDrag / 200.0f,
                       float(s.VectorscopeMagnify + 1));
    }
    if (!vectorscopeOnly) {
      b.Average = CalcAverageColor(image, true, b.Darkest, b.Brightest);
      if (s.ColorCircle) {
        Sized(b.ProcessedWheel, 256, 256);
        b.ProcessedWheel.Copy(b.WheelCopy, false);
        if (s.Mode == 1 && in.SecondMaskLut != nullptr && !IsLutEmpty(in.SecondMaskLut)) {
          TImage64 wheel16{};
          const TDisposeAtEnd disposeWheel(wheel16);
          wheel16.Realloc(256, 256);
          wheel16.CopyFromImage32(b.WheelCopy);
          in.SecondMaskLut->ProcessMaskAlpha64(wheel16, b.WheelCopy, b.ProcessedWheel);
        }
        if (!s.ShowBefore) in.ResultLut->ProcessImage(b.ProcessedWheel, b.ProcessedWheel, false);
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TAnalyzerFeed::TakeSnapshot(const TAnalyzerSettings& settings) {
  std::lock_guard<std::mutex> hold(settingsLock_);
  settings_ = settings;
}

TAnalyzerSettings TAnalyzerFeed::Snapshot() const {
  std::lock_guard<std::mutex> hold(settingsLock_);
  return settings_;
}

bool TAnalyzerFeed::Calc(bool vectorscopeOnly, const TAnalyzerInputs& inputs) {
  const TAnalyzerSettings settings = Snapshot();
  std::lock_guard<std::mutex> hold(buffersLock_);
  return CalcAnalyzer(vectorscopeOnly, settings, inputs, buffers_);
}

void TAnalyzerFeed::Publish(TAnalyzerSink& sink, bool closing) {
  const TAnalyzerSettings settings = Snapshot();
  if (!settings.FormShown || settings.UpdateLock > 0 || closing) return;
  std::lock_guard<std::mutex> hold(buffersLock_);
  sink.ShowAnalyzerData(settings, buffers_);
}

void TAnalyzerFeed::Inspect(const std::function<void(const TAnalyzerBuffers&)>& look) {
  std::lock_guard<std::mutex> hold(buffersLock_);
  look(buffers_);
}

}  // namespace chromlet
