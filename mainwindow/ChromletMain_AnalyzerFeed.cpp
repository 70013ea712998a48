/*
 * Measures the displayed picture and the result LUT into one set of buffers that a sink then
 * shows. TakeSnapshot stores the settings; Calc works from a copy of them and fills the buffers
 * through CalcAnalyzer, and Publish passes settings and buffers on together. One mutex guards the
 * settings and another the buffers, and no method here holds both, so storing new settings does
 * not wait for a running computation. The LUT variability functions stand apart: they use no
 * buffers, measure how unevenly a LUT treats the neighbourhood of one colour, and format the
 * result as text.
 */
#include "mainwindow/ChromletMain_AnalyzerFeed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "components/Histograms.h"
#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"
#include "core/ShowMessageUniversal.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// A buffer that already has the right size keeps its old pixels, so a caller that draws over part
// of it must clear it first.
void Sized(TImage32& image, int32_t width, int32_t height) {
  if (image.Data == nullptr || image.Width != width || image.Height != height) image.Realloc(width, height);
}

// Repeats row 0 of the source over a band of rows, clipped to both widths and to the target
// height. With a ramp 256 wide and a target 258 wide, the last two columns stay as they were.
void CopyRows(const TImage32& from, TImage32& to, int32_t firstRow, int32_t rows) {
  for (int32_t y = firstRow; y < firstRow + rows && y < to.Height; ++y)
    for (int32_t x = 0; x < to.Width && x < from.Width; ++x) to.Pixel(x, y) = from.Pixel(x, 0);
}

}  // namespace

// The wheel is drawn once here and serves as the unchanged source from which each analysis starts
// its processed copy.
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

// Runs a one-row colour ramp through the LUT and plots it before and after. The ramps also appear
// as strips below the plot: the processed one in rows 256 to 265, the original in rows 266 to 275.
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
  // With "before" shown or an empty LUT the copy stays unprocessed, so both strips show the same
  // ramp.
  if (!s.ShowBefore && !IsLutEmpty(resultLut)) resultLut->ProcessImage(processed, processed, false);
  CopyRows(processed, b.Curves, 256, 10);
  // Red sits in the lowest byte: 0x0000FF gives 255, 0, 0.
  const int32_t red = int32_t(reference & 0xFF), green = int32_t(reference >> 8 & 0xFF),
                blue = int32_t(reference >> 16 & 0xFF);
  BuildCurveImage(processed, b.Curves, false, red, green, blue, 255, false);
}

// True also covers having nothing to do, in which case the buffers keep their earlier contents.
// False means an exception ended the work, and whatever was finished before it stays in the
// buffers.
bool CalcAnalyzer(bool vectorscopeOnly, const TAnalyzerSettings& s, const TAnalyzerInputs& in, TAnalyzerBuffers& b) {
  if (!s.FormShown || in.ResultLut == nullptr || !s.AnalyzerVisible || s.UpdateLock > 0) return true;
  DebugLogAdd("Calc analyzer");
  try {
    const TImage32* picture = nullptr;
    const TImage64* picture16 = nullptr;
    TImage32 before{}, masked{};
    // Set up while both images are still empty, so the early returns and exceptions below pass
    // through it too.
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
      // The mask is keyed on the 16-bit source even when the picture is the processed output, so
      // it selects by the colours before grading.
      picture16 = in.ViewSource ? &in.ViewSource->Image64 : nullptr;
      if (picture == nullptr || picture->Data == nullptr) {
        DebugLogAdd("CalcAnalyzer Image=nil secondary");
        return true;
      }
    }
    // Both pictures must match in size, since the mask pairs their pixels. Otherwise the whole
    // picture is analysed unmasked.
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
            // A failure here costs only this histogram: it is reported and the remaining
            // measurements go on. An exception from the other kinds reaches the outer handler and
            // ends the analysis.
            try {
              CalcRGBHistograms(image, nullptr, b.Histograms[0], b.Histograms[1], b.Histograms[2], s.RGBHistogramMode);
            } catch (const std::exception&) {
              ShowMessageThreadSafe("Exception in CalcAnalyzer MRGBHistogram");
            }
            break;
          case TAnalyzerHistogramKind::Saturation:
            CalcSaturationHistogram(image, b.Histograms[0]);
            // One curve fills all three slots; the luminance and hue kinds write slot 0 only,
            // leaving older data in the other two.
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
      // One row less than the given height is allocated, so a height of 2 is the smallest that
      // leaves a row to draw in.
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
        // Nothing in this function resets the flag, so with an empty LUT the last statistics
        // remain marked valid.
        b.StatisticsValid = true;
      }
      if (s.LutCurves) CalcLutCurves(s, in.ResultLut, b);
    }
    if (s.Vectorscope) {
      Sized(b.Vectorscope, 512, 512);
      b.Vectorscope.Clear();
      // A drag of 100 is passed as 0.5, and a magnify setting of 0 as a factor of 1.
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

// Looks at the six neighbours one LUT step away along each channel, and returns the spread
// (largest minus smallest) of their hue shift, saturation change and luma slope. A LUT that shifts
// all six alike scores near 0, however strong the shift.
TLutVariability MeasureLutVariability(const T3DLut& lut, TColor at) {
  TLutVariability v;
  if (IsLutEmpty(&lut)) return v;
  // One grid cell: 25 levels give 1/24, about 0.042. The lower bound of 1 avoids dividing by zero
  // for a single level.
  const float step = 1.0f / float(std::max(lut.NumLevelsRH - 1, 1));
  const float c[3] = {float(at & 0xFF) / 255, float(at >> 8 & 0xFF) / 255, float(at >> 16 & 0xFF) / 255};
  auto luma = [](const float* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; };
  float hueMin = 1e9f, hueMax = -1e9f, satMin = 1e9f, satMax = -1e9f, slopeMin = 1e9f, slopeMax = -1e9f;
  float firstHueShift = 0;
  bool first = true;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = -1; side <= 1; side += 2) {
      float in[3] = {c[0], c[1], c[2]};
      in[axis] = std::clamp(in[axis] + float(side) * step, 0.0f, 1.0f);
      float out[3] = {in[0], in[1], in[2]};
      lut.ProcessColorTetrahedralSingle(out[0], out[1], out[2]);
      float hi, si, li, ho, so, lo;
      RGBToHSL(in[0], in[1], in[2], hi, si, li);
      RGBToHSL(std::clamp(out[0], 0.0f, 1.0f), std::clamp(out[1], 0.0f, 1.0f), std::clamp(out[2], 0.0f, 1.0f), ho,
               so, lo);
      // Hue shifts are only meaningful where there is colour; kept within half a turn of the first.
      if (si > 0.02f && so > 0.02f) {
        float shift = ho - hi;
        // Hue is measured in turns, so this takes the short way round: from 0.02 to 0.98 is -0.04,
        // not 0.96.
        shift -= std::round(shift);
        if (first) {
          firstHueShift = shift;
          first = false;
        }
        // Moves the shift to the turn nearest the first one, so values either side of half a turn
        // do not look far apart. With a first shift of 0.45, -0.48 becomes 0.52 and the spread is
        // 0.07 instead of 0.93.
        shift = firstHueShift + (shift - firstHueShift - std::round(shift - firstHueShift));
        hueMin = std::min(hueMin, shift);
        hueMax = std::max(hueMax, shift);
      }
      satMin = std::min(satMin, so - si);
      satMax = std::max(satMax, so - si);
      // The luma slope from the colour to this neighbour.
      float centre[3] = {c[0], c[1], c[2]};
      lut.ProcessColorTetrahedralSingle(centre[0], centre[1], centre[2]);
      const float dIn = luma(in) - luma(c);
      // A neighbour clamped at 0 or 1 can coincide with the colour itself; its luma difference is
      // then 0 and gives no slope.
      if (std::fabs(dIn) > 1e-4f) {
        const float slope = (luma(out) - luma(centre)) / dIn;
        slopeMin = std::min(slopeMin, slope);
        slopeMax = std::max(slopeMax, slope);
      }
    }
  // The limits start crossed, so a measure without a single sample, such as the hue of a grey,
  // keeps its default.
  if (hueMax >= hueMin) v.Hue = hueMax - hueMin;
  if (satMax >= satMin) v.Saturation = satMax - satMin;
  if (slopeMax >= slopeMin) v.Contrast = slopeMax - slopeMin;
  return v;
}

std::string LutVariabilityText(const TLutVariability& v) {
  auto number = [](float value) {
    char text[16];
    // Whole percent, padded to four places: 0.07 becomes three spaces and a 7.
    std::snprintf(text, sizeof text, "%4ld", std::lround(value * 100));
    return std::string(text);
  };
  std::string format = _("Variability Hue: %4s%%\tSat: %4s%%\tContr: %4s%%");
  std::string out;
  const std::string values[3] = {number(v.Hue), number(v.Saturation), number(v.Contrast)};
  int next = 0;
  // The translated format is expanded by hand, not given to printf, so a translation with too many
  // or too few placeholders cannot read missing arguments. A fourth placeholder is copied as plain
  // text.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format.compare(i, 3, "%4s") == 0 && next < 3) {
      out += values[next++];
      i += 2;
    } else if (format.compare(i, 2, "%%") == 0) {
      out += '%';
      i += 1;
    } else {
      out += format[i];
    }
  }
  return out;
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
  // Copied before the buffers are locked, so this run keeps one consistent set of settings even if
  // a new snapshot arrives meanwhile.
  const TAnalyzerSettings settings = Snapshot();
  std::lock_guard<std::mutex> hold(buffersLock_);
  return CalcAnalyzer(vectorscopeOnly, settings, inputs, buffers_);
}

// The sink runs with the buffers locked: it must not call Calc, Publish or Inspect on this feed,
// as the mutex is not recursive, and a slow sink holds up the next Calc.
void TAnalyzerFeed::Publish(TAnalyzerSink& sink, bool closing) {
  const TAnalyzerSettings settings = Snapshot();
  if (!settings.FormShown || settings.UpdateLock > 0 || closing) return;
  std::lock_guard<std::mutex> hold(buffersLock_);
  sink.ShowAnalyzerData(settings, buffers_);
}

// The reference is protected only during the call, so the callback must copy whatever it wants to
// keep.
void TAnalyzerFeed::Inspect(const std::function<void(const TAnalyzerBuffers&)>& look) {
  std::lock_guard<std::mutex> hold(buffersLock_);
  look(buffers_);
}

}  // namespace chromlet
