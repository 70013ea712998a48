/*
 * Draws the pictures and histograms behind the grid and curve editors from the view picture. The
 * picture is first taken through a stage's input LUT, then either converted to the grid's colour
 * model and plotted as hits on the A/B or C/L planes, or kept at 8 bits for the histograms and the
 * 2D-curves planes. The grid plots store a finished copy before the swatches go on, and a plain
 * redraw stretches that copy and draws the swatches again. Dirty flags are set by MarkPageDirty,
 * cleared by the drawing routines and read by UpdateCurrentHistogramPlan, which itself changes
 * nothing.
 */
#include "mainwindow/ChromletMain_Distributions.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "colour/LibColorSpaces.h"
#include "colour/RGBLabXYZ.h"
#include "components/Histograms.h"
#include "components/Images_Letters.h"
#include "core/Images128.h"
#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "lut/LUTProcessing.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

namespace {

// Lightness of the colour planes drawn here; the second A/B grid takes two thirds of it, about
// 26.7, to look darker than the first.
constexpr float kPlaneLightness = 40.0f;
// Hit counts brighten the plane up to four times, with 20 levels of lift at the densest.
constexpr int32_t kShadeBase = 64;
constexpr int32_t kShadeGain = 20;

// The null test must come first, since the other two look into the LUT. The bound is exclusive:
// with minNodes 2 a LUT of 2 nodes per axis is passed over, with minNodes 1 it is used.
bool LutUsable(const T3DLut* lut, int32_t minNodes) {
  return lut != nullptr && !IsLutEmpty(lut) && lut->NumLevels > minNodes;
}

void Fill(TImage32& image, int32_t width, int32_t height, bool plane, bool border, TColor grey, float lightness) {
  image.Realloc(width, height);
  if (plane)
    DrawModelPlane32(image, border, lightness);
  else
    image.FillColor(grey);
}

// Alpha holds hit counts while the C/L distribution is gathered, so finished pictures get it set
// back to full here.
void Opaque(TImage32& image) {
  if (image.Data) image.SetAlpha(255);
}

void CopyInto(TImage32& dest, const TImage32& src) {
  // A source without pixels empties the destination too. This is how the cached second A/B picture
  // goes away once the double grid is switched off.
  if (!src.Data) return dest.Dispose();
  dest.Realloc(src.Width, src.Height);
  dest.Copy(src, false);
}

void StretchCached(const TImage32& cached, TImage32& target, int32_t width, int32_t height) {
  // Without a cached picture the target stays as it was, whatever its size, so callers can't count
  // on width and height afterwards.
  if (!cached.Data || width <= 0 || height <= 0) return;
  if (cached.Width == width && cached.Height == height) {
    CopyInto(target, cached);
    return;
  }
  target.Realloc(width, height);
  target.ResizeFrom(cached, width, height);
  // The resampling copies the colours only.
  Opaque(target);
}

void Cross(TImage32& image, int32_t x, int32_t y, TBGRAPixel32 colour, int32_t before, int32_t after) {
  for (int32_t k = -before; k <= after; ++k) {
    // Each arm pixel is tested on its own, so a cross at the border is cut off rather than written
    // outside the image. With before 3 and after 4 an arm is 8 pixels long.
    if (x + k >= 0 && x + k < image.Width && y >= 0 && y < image.Height) image.Pixel(x + k, y) = colour;
    if (y + k >= 0 && y + k < image.Height && x >= 0 && x < image.Width) image.Pixel(x, y + k) = colour;
  }
}

// Model values count ten grid units each, and the zoom is the number of grid units across the
// picture. For width 402 and zoom 2000 the scale is 10 × 400 / 2000 = 2 pixels per unit around
// column 200, so -100 falls on column 0 and +100 on column 400. A zoom of zero or less counts as
// 2000, which also avoids the division by zero.
TPlotTransform ABTransform(const TDistributionSettings& s, int32_t width, int32_t height) {
  TPlotTransform t;
  const float zx = s.ZoomX > 0 ? s.ZoomX : 2000.0f;
  const float zy = s.ZoomY > 0 ? s.ZoomY : 2000.0f;
  t.ScaleX = 10.0f * float(width - 2) / zx;
  t.ScaleY = 10.0f * float(height - 2) / zy;
  t.OffsetX = float(width / 2 - 1);
  t.OffsetY = float(height / 2 - 1);
  return t;
}

bool ABPosition(const TPlotTransform& t, const TImage32& image, float x, float y, int32_t& column, int32_t& row) {
  if (!image.Data) return false;
  // Colours beyond the visible span are held at the edge instead of being dropped. Rows grow
  // downward, so y is subtracted.
  column = std::clamp(int32_t(std::nearbyint(t.OffsetX + t.ScaleX * x)), 0, image.Width - 2);
  row = std::clamp(int32_t(std::nearbyint(t.OffsetY - t.ScaleY * y)), 0, image.Height - 1);
  return true;
}

void AddHit(TImage32& image, int32_t column, int32_t row) {
  uint8_t& a = image.Pixel(column, row).A;
  // The count stops at 255; one more hit would wrap the byte to 0 and turn the densest spot into
  // an empty one.
  if (a < 255) ++a;
}

}  // namespace

// The pixels are released by hand here. Copying is deleted in the header, so two pairs can't end
// up disposing the same pictures.
TGridPairPictures::~TGridPairPictures() {
  First.Dispose();
  Second.Dispose();
  CachedFirst.Dispose();
  CachedSecond.Dispose();
}

T2DCurvesPictures::~T2DCurvesPictures() {
  RG.Dispose();
  RB.Dispose();
  GB.Dispose();
}

bool ViewSourceToModelColors(const TImageVBPP& viewSource, const T3DLut* inputLut, int32_t minNodes, float hueTwist,
                             TImage128& colors) {
  if (viewSource.IsEmpty()) return false;
  colors.CopyFromImageVBPP(viewSource, false);
  if (!colors.Data) return false;
  TColorModelPreferences prefs{};
  // Without a usable LUT the picture is taken as profile RGB; otherwise the values are in the
  // LUT's own colour space and the conversion has to start from there.
  uint8_t kind = lcsProfileRGB;
  const bool throughLut = LutUsable(inputLut, minNodes);
  if (throughLut) {
    kind = inputLut->ColorSpace;
    prefs = inputLut->ColorModelPreferences;
  }
  // Set after the LUT's preferences are copied, so the hue twist wins over the strength stored in
  // the LUT.
  prefs.Strength = hueTwist;
  // The model conversion is most of a page switch's time: row blocks on the loop threads,
  // each through a block-sized copy (every pixel is converted on its own).
  ParallelFor(colors.Size, int64_t(colors.Width) * 16, [&](int64_t begin, int64_t end) {
    // The block belongs to one call of the lambda, so threads share no scratch memory; each writes
    // back only its own range of the picture. The LUT must run before the model conversion,
    // because it works on the values in its own colour space.
    TImage128 block;
    const TDisposeAtEnd dispose(block);
    block.Alloc(int32_t(end - begin), 1);
    TBGRAPixel128* rows = colors.Data + begin;
    std::copy(rows, rows + block.Size, block.Data);
    if (throughLut) inputLut->ProcessImage128(block, block, 1.0f, true);
    ProcessColorModelConversionImage128(block, block, kind, lcsCustom, prefs);
    std::copy(block.Data, block.Data + block.Size, rows);
  });
  return true;
}

bool PlotABDistribution(bool recalculate, const TImageVBPP& viewSource, const T3DLut* inputLut,
                        const TDistributionSettings& s, int32_t width, int32_t height,
                        TChromletDistributionCalculator& flags, TGridPairPictures& p) {
  if (width <= 0 || height <= 0) return false;
  try {
    if (recalculate) {
      // Tells the message below how far the drawing got: 0 planes, 1 distribution, 2 chart points,
      // 3 alpha and cache. A failure in here is reported and the swatches are still drawn, so the
      // function can return true after it.
      int step = 0;
      try {
        Fill(p.First, width, height, s.ColorPlane, s.BorderColorPlanes, kPlaneGrey1, kPlaneLightness);
        if (s.DoubleGrid)
          Fill(p.Second, width, height, s.ColorPlane, s.BorderColorPlanes, kPlaneGrey2,
               kPlaneLightness * 2.0f / 3.0f);
        else
          p.Second.Dispose();
        step = 1;
        const TPlotTransform t = ABTransform(s, width, height);
        const float threshold = DoubleGridThreshold(s.Balance);
        if (s.ShowDistribution && !viewSource.IsEmpty()) {
          // Cleared only when there is a distribution to draw; with the option off or an empty
          // view the page stays marked.
          flags.ABDirty = false;
          TImage128 colors;
          const TDisposeAtEnd dispose(colors);
          ViewSourceToModelColors(viewSource, inputLut, 2, s.HueTwist, colors);
          if (s.DoubleGrid)
            PlotChromaFromColorsSplit(colors, p.First, p.Second, threshold, t);
          else
            PlotChromaFromColors(colors, p.First, t);
          Image32ShadeByDensity(p.First, kShadeBase, kShadeGain, 0);
          if (p.Second.Data) Image32ShadeByDensity(p.Second, kShadeBase, kShadeGain, 0);
        }
        step = 2;
        if (s.ChartPoints)
          for (const TModelPoint& c : s.ChartPatches) {
            // On the double grid a patch darker than the threshold goes to the second picture:
            // balance 20 gives (20 + 100) / 2 = 60, so a patch with L 55 lands there and one with
            // L 60 on the first.
            TImage32& target = (s.DoubleGrid && c.L < threshold) ? p.Second : p.First;
            int32_t column, row;
            if (ABPosition(t, target, c.X, c.Y, column, row)) Cross(target, column, row, {255, 255, 255, 255}, 1, 1);
          }
        step = 3;
        Opaque(p.First);
        Opaque(p.Second);
        // The copies are taken before the swatches, so a redraw can place those afresh at the
        // current positions and a stretch doesn't distort their crosses.
        CopyInto(p.CachedFirst, p.First);
        CopyInto(p.CachedSecond, p.Second);
      } catch (const std::exception&) {
        ShowMessageProc("Exception in distribution plotting " + std::to_string(step));
      }
    } else {
      StretchCached(p.CachedFirst, p.First, width, height);
      StretchCached(p.CachedSecond, p.Second, width, height);
    }
    const TPlotTransform t = ABTransform(s, width, height);
    for (const TModelPoint& c : s.GlobalSwatches) {
      int32_t column, row;
      if (ABPosition(t, p.First, c.X, c.Y, column, row)) Cross(p.First, column, row, {0, 0, 0, 255}, 3, 4);
    }
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in distribution plotting total");
    return false;
  }
}

namespace {

// Holds the sine, cosine and zoom once per drawing, so the loop over every pixel doesn't compute
// them again. PlotCLDistribution and CLPlotPosition both place colours through it, which keeps
// hits, patches and swatches aligned.
struct TCLMapping {
  float Sin, Cos, Scale;
  int32_t ZoomX, ZoomY;
  explicit TCLMapping(const TDistributionSettings& s)
      : Sin(std::sin(s.AxisAngle)), Cos(std::cos(s.AxisAngle)), Scale(s.AxisScale),
        ZoomX(s.ZoomX >= 1 ? int32_t(s.ZoomX) : 2000), ZoomY(s.ZoomY >= 1 ? int32_t(s.ZoomY) : 1000) {}
  float Horizontal(float first, float second, bool lb) const {
    // As the C/L step projects: the plane's colours and the grids' dots are placed so too.
    return lb ? (first * Sin + second * Cos) * Scale : (first * Cos - second * Sin) * Scale;
  }
  void Position(const TModelPoint& c, bool lb, int32_t width, int32_t height, int32_t& column, int32_t& row) const {
    const float v = Horizontal(c.X, c.Y, lb);
    // Shifts the value so that -100 becomes 0 grid units and scales it to the width. With width
    // 402 and zoom 2000, v = 50 gives 1500 × 400 / 2000 = column 300. The product is formed in 64
    // bits so that it can't overflow. Rows run from L 100 at the top down to L 0.
    const int64_t x = int64_t(std::nearbyint(v * 10.0f + 1000.0f)) * (width - 2) / ZoomX;
    const int64_t y = int64_t(std::nearbyint(1000.0f - c.L * 10.0f)) * (height - 2) / ZoomY;
    column = int32_t(std::clamp<int64_t>(x, 0, width - 2));
    row = int32_t(std::clamp<int64_t>(y, 0, height - 1));
  }
};

}  // namespace

float CLHorizontalValue(float first, float second, bool lb, float angle, float scale) {
  TDistributionSettings s;
  s.AxisAngle = angle;
  s.AxisScale = scale;
  return TCLMapping(s).Horizontal(first, second, lb);
}

bool CLPlotPosition(const TModelPoint& c, bool second, const TDistributionSettings& s, int32_t width, int32_t height,
                    int32_t& column, int32_t& row) {
  // Position clamps the column to width - 2, which needs a width of at least 2 for a valid range.
  if (width < 2 || height < 1) return false;
  TCLMapping(s).Position(c, second, width, height, column, row);
  return true;
}

bool PlotCLDistribution(bool recalculate, const TImageVBPP& viewSource, const T3DLut* inputLut,
                        const TDistributionSettings& s, int32_t width, int32_t height,
                        TChromletDistributionCalculator& flags, TGridPairPictures& p) {
  if (width <= 0 || height <= 0) return false;
  try {
    if (recalculate) {
      p.First.Realloc(width, height);
      p.Second.Realloc(width, height);
      if (s.ColorPlane) {
        DrawABLDistribution(p.First, p.Second, s.BorderColorPlanes, s.AxisScale, s.AxisAngle);
        // AddHit counts in alpha, so the planes must start from zero or their opacity would be
        // taken for hits.
        p.First.SetAlpha(0);
        p.Second.SetAlpha(0);
      } else {
        p.First.FillColor(kPlaneGrey1);
        p.Second.FillColor(kPlaneGrey1);
      }
      if (s.ShowDistribution && !viewSource.IsEmpty()) {
        TImage128 colors;
        const TDisposeAtEnd dispose(colors);
        ViewSourceToModelColors(viewSource, inputLut, 2, s.HueTwist, colors);
        const TCLMapping mapping(s);
        for (int32_t i = 0; i < colors.Size; ++i) {
          const TBGRAPixel128& c = colors.Data[i];
          // Pixels with no selection weight don't count; written this way, the test also drops a
          // weight that is not a number.
          if (!(c.A > 0)) continue;
          // The converted picture carries L in red, X in green and Y in blue, hence the order.
          const TModelPoint m{c.R, c.G, c.B};
          int32_t column, row;
          mapping.Position(m, false, width, height, column, row);
          AddHit(p.First, column, row);
          mapping.Position(m, true, width, height, column, row);
          AddHit(p.Second, column, row);
        }
        Image32ShadeByDensity(p.First, kShadeBase, kShadeGain, 0);
        Image32ShadeByDensity(p.Second, kShadeBase, kShadeGain, 0);
      }
      if (s.ChartPoints)
        for (const TModelPoint& c : s.ChartPatches)
          for (int k = 0; k < 2; ++k) {
            int32_t column, row;
            TImage32& target = k == 0 ? p.First : p.Second;
            if (CLPlotPosition(c, k == 1, s, width, height, column, row))
              Cross(target, column, row, {255, 255, 255, 255}, 1, 1);
          }
      Opaque(p.First);
      Opaque(p.Second);
      CopyInto(p.CachedFirst, p.First);
      CopyInto(p.CachedSecond, p.Second);
      // Cleared last, so an exception on the way leaves the page marked for another try. Unlike
      // the A/B flag, it is cleared even when no distribution was drawn.
      flags.CLDirty = false;
    } else {
      StretchCached(p.CachedFirst, p.First, width, height);
      StretchCached(p.CachedSecond, p.Second, width, height);
    }
    for (const TModelPoint& c : s.GlobalSwatches)
      for (int k = 0; k < 2; ++k) {
        int32_t column, row;
        TImage32& target = k == 0 ? p.First : p.Second;
        // Uses the picture's own size rather than the size asked for, because StretchCached may
        // have left the picture alone or without pixels.
        if (target.Data && CLPlotPosition(c, k == 1, s, target.Width, target.Height, column, row))
          Cross(target, column, row, {0, 0, 0, 255}, 3, 4);
      }
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in distribution plotting total");
    return false;
  }
}

namespace {

// The view picture as 8 bits through the stage's input LUT (when it has more than minNodes).
bool ViewSourceThroughLut(const TImageVBPP& viewSource, const T3DLut* inputLut, int32_t minNodes, TImage32& image) {
  // On false the callers must not read the image: the histogram routines then keep their old
  // samples, and the 2D-curves planes turn plain grey.
  if (viewSource.IsEmpty()) return false;
  image.Realloc(viewSource.GetWidth(), viewSource.GetHeight());
  viewSource.CopyToImage32(image);
  if (!image.Data) return false;
  if (LutUsable(inputLut, minNodes)) inputLut->ProcessImage(image, image, false);
  return true;
}

}  // namespace

bool Draw2DCurvesDistribution(bool recalculate, const TImageVBPP& viewSource, const T3DLut* inputLut,
                              const T3DLut* lut1, const T3DLut* lut2, int32_t width, int32_t height,
                              TChromletDistributionCalculator& flags, T2DCurvesPictures& p) {
  // Cleared before the early returns, so even a call without recalculation or with an empty size
  // counts as handled.
  flags.Curves2DDirty = false;
  if (width <= 0 || height <= 0) return false;
  if (!recalculate) return true;
  try {
    p.RG.Realloc(width, height);
    p.RB.Realloc(width, height);
    p.GB.Realloc(width, height);
    TImage32 image{};
    const TDisposeAtEnd dispose(image);
    if (!ViewSourceThroughLut(viewSource, inputLut, 2, image)) {
      p.RG.FillColor(kPlaneGrey1);
      p.RB.FillColor(kPlaneGrey1);
      p.GB.FillColor(kPlaneGrey1);
    } else {
      // The planes are passed with RB before RG and GB last; all three are the same type, so a
      // swap would compile unnoticed.
      Draw2DCurvesPlanes(image, p.RB, p.RG, lut1, lut2, kPlaneGrey1, p.GB);
    }
    Opaque(p.RG);
    Opaque(p.RB);
    Opaque(p.GB);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in Draw2DCurvesDistribution");
    return false;
  }
}

namespace {

void SatLumFromImage(const TImage32& image, TCurvesHistograms& h) {
  TImage64 strip{};
  const TDisposeAtEnd dispose(strip);
  // One scratch strip of 256 × 1 serves both luma calculations.
  strip.Realloc(256, 1);
  CalcLumaHistogram(image, strip, h.Luminance);
  CalcSaturationHistogram(image, h.SatLuma);
  CalcLumaSaturationHistogram(image, strip, h.LumaSat);
}

}  // namespace

void CalcSatLumHistograms(const TImageVBPP& viewSource, const T3DLut* inputLut, TChromletDistributionCalculator& flags,
                          TCurvesHistograms& h) {
  flags.SatLumDirty = false;
  TImage32 image{};
  const TDisposeAtEnd dispose(image);
  if (!ViewSourceThroughLut(viewSource, inputLut, 1, image)) return;
  SatLumFromImage(image, h);
}

void CalcMasterRGBHistograms(const TImageVBPP& viewSource, const T3DLut* inputLut, int32_t masterMode,
                             TChromletDistributionCalculator& flags, TCurvesHistograms& h) {
  flags.RGBDirty = false;
  TImage32 image{};
  const TDisposeAtEnd dispose(image);
  if (!ViewSourceThroughLut(viewSource, inputLut, 1, image)) return;
  CalcRGBHistograms(image, &h.Master, h.Red, h.Green, h.Blue, masterMode);
}

void CalcCurvesHistograms(const TImageVBPP& viewSource, const T3DLut* satLumInput, const T3DLut* rgbInput,
                          int32_t masterMode, bool satLum, bool rgb, TChromletDistributionCalculator& flags,
                          TCurvesHistograms& h) {
  // The shared path is taken only when both editors are asked for and point to the same LUT
  // object; two equal LUTs at different addresses still go through separately. Sharing saves the
  // second 8-bit copy and LUT pass over the picture.
  if (!(satLum && rgb && satLumInput == rgbInput)) {
    if (satLum) CalcSatLumHistograms(viewSource, satLumInput, flags, h);
    if (rgb) CalcMasterRGBHistograms(viewSource, rgbInput, masterMode, flags, h);
    return;
  }
  flags.SatLumDirty = flags.RGBDirty = false;
  TImage32 image{};
  const TDisposeAtEnd dispose(image);
  if (!ViewSourceThroughLut(viewSource, satLumInput, 1, image)) return;
  SatLumFromImage(image, h);
  CalcRGBHistograms(image, &h.Master, h.Red, h.Green, h.Blue, masterMode);
}

const TSample32& SatLumHistogramFor(const TCurvesHistograms& h, int32_t item) {
  if (item == 0) return h.Luminance;
  if (item == 1) return h.SatLuma;
  return h.LumaSat;
}

const TSample32& MasterRGBHistogramFor(const TCurvesHistograms& h, int32_t item) {
  switch (item) {
    case 1: return h.Red;
    case 2: return h.Green;
    case 3: return h.Blue;
    default: return h.Master;
  }
}

void DrawVolumePlane(TImage32& image, int32_t width, int32_t height, bool border) {
  if (width <= 0 || height <= 0) return;
  image.Realloc(width, height);
  DrawModelPlane32(image, border, kPlaneLightness);
  Opaque(image);
}

void DrawCLAxisPlane(TImage32& image, int32_t width, int32_t height, bool border, const TImage32* abBackground,
                     float angle, float pickedA, float pickedB) {
  if (width <= 0 || height <= 0) return;
  image.Realloc(width, height);
  DrawModelPlane32(image, border, kPlaneLightness);
  // The cached A/B picture replaces the plane just drawn, which remains only when there is no such
  // picture.
  if (abBackground && abBackground->Data) image.ResizeFrom(*abBackground, width, height);
  const int32_t cx = width / 2, cy = height / 2;
  const float sn = std::sin(angle), cs = std::cos(angle);
  const uint32_t black = 0xFF000000u;
  // Gives the pixel at a distance along a direction from the centre; the vertical part is
  // subtracted because rows grow downward. At angle 0 the first axis below, labelled 2, points
  // straight up and the second, labelled 1, points right. Each reaches 100 pixels both ways
  // whatever the picture's size.
  auto at = [&](float along, float dx, float dy, int32_t& x, int32_t& y) {
    x = cx + int32_t(std::nearbyint(dx * along));
    y = cy - int32_t(std::nearbyint(dy * along));
  };
  int32_t x1, y1, x2, y2;
  at(100, sn, cs, x1, y1);
  at(-100, sn, cs, x2, y2);
  image.DrawLine(x2, y2, x1, y1, black);
  at(100, cs, -sn, x1, y1);
  at(-100, cs, -sn, x2, y2);
  image.DrawLine(x2, y2, x1, y1, black);
  int32_t lx, ly;
  // The scope letters have digits only: the "+" is a small cross after the digit.
  auto label = [&](char digit, int32_t x, int32_t y) {
    Image_DrawLetter(digit, image, x, y, ScopeColor(0, 0, 0));
    Cross(image, x + 7, y + 2, {0, 0, 0, 255}, 1, 1);
  };
  at(35, sn, cs, lx, ly);
  label('2', lx + 2, ly - 2);
  at(35, cs, -sn, lx, ly);
  label('1', lx + 2, ly - 2);
  // Maps -100..100 onto the picture, with B growing upward: at width 201, A = 0 gives column 100
  // and A = 50 gives column 150.
  const int32_t px = int32_t(std::nearbyint((pickedA + 100.0f) / 200.0f * float(width - 1)));
  const int32_t py = int32_t(std::nearbyint((100.0f - pickedB) / 200.0f * float(height - 1)));
  Cross(image, px, py, {0, 0, 255, 255}, 3, 3);
  Opaque(image);
}

float ABGradientGrid1Weight(float c, int32_t balance) {
  // The lower bound keeps the base of the power positive, because a negative base with a
  // fractional exponent is not a number.
  const double b = std::clamp(double(balance) / 100.0, 1e-6, 1e6);
  const double kPi = 3.14159265358979323846;
  // The power runs through a cosine and then a sine to give a smooth step between 1 and 0. For
  // balance 50, c = 0 gives power 1 and weight 1, c = 0.25 gives power 0.5 and weight 0.5, and c =
  // 1 gives power 0.0625 and a weight close to 0.
  return float(std::sin(-std::cos(kPi * std::pow(b, 4.0 * c)) * kPi / 2.0) / 2.0 + 0.5);
}

int32_t ABGradientMarkerRow(float l, int32_t height) {
  // Inverts the row-to-lightness step of DrawABGradient, so the marker meets the strip's own row:
  // at height 101, L = 25 gives row 75.
  return int32_t(std::nearbyint((1.0f - l / 100.0f) * float(height - 1)));
}

uint32_t ABGradientMarkerColor(float l) { return l >= 50 ? 0xFF000000u : 0xFFFFFFFFu; }

void DrawABGradient(TImage32& strip, int32_t height, float pickedA, float pickedB, const TABDisplacer& displace,
                    bool doubleGrid, int32_t balance) {
  // A single row would make the division by height - 1 below a division by zero.
  if (height <= 1) return;
  strip.Realloc(22, height);
  const TColorModelRecord& model = CurrentColorModel();
  auto rgb = [&](float l, float a, float b) {
    float r, g, bl;
    model.ModelToRGB(l, a, b, r, g, bl);
    // Model colours can fall outside RGB, so the channels are clamped; a plain cast would wrap
    // them to an unrelated shade.
    auto byte = [](float v) { return uint8_t(std::clamp(int32_t(std::nearbyint(v * 255.0f)), 0, 255)); };
    return TBGRAPixel32{byte(bl), byte(g), byte(r), 255};
  };
  for (int32_t i = 0; i < height; ++i) {
    const float c = 1.0f - float(i) / float(height - 1);
    const float l = 100.0f * c;
    const TBGRAPixel32 left = rgb(l, pickedA, pickedB);
    // The displacer works in grid units, ten per model unit, so the values are scaled up here and
    // back down before the conversion to RGB.
    float a = pickedA * 10.0f, b = pickedB * 10.0f;
    if (displace) {
      if (doubleGrid) {
        // Grid 2 gets its own copy of the picked colour. Both grids must start from the
        // undisplaced values, as they are blended side by side and not applied one after the
        // other.
        float a2 = a, b2 = b;
        displace(1, l, a, b);
        displace(2, l, a2, b2);
        const float t = ABGradientGrid1Weight(c, balance);
        a = t * a + (1 - t) * a2;
        b = t * b + (1 - t) * b2;
      } else {
        displace(1, l, a, b);
      }
    }
    const TBGRAPixel32 right = rgb(l, a / 10.0f, b / 10.0f);
    // Columns 0 to 10 show the picked colour and 11 to 21 the displaced one; without a displacer
    // both halves are equal.
    for (int32_t x = 0; x < 22; ++x) strip.Pixel(x, i) = x < 11 ? left : right;
  }
}

void MarkPageDirty(TChromletDistributionCalculator& f, TDistributionPage page) {
  switch (page) {
    case TDistributionPage::AB: f.ABDirty = true; break;
    case TDistributionPage::CL: f.CLDirty = true; break;
    case TDistributionPage::Curves: f.SatLumDirty = f.RGBDirty = true; break;
    case TDistributionPage::Curves2D: f.Curves2DDirty = true; break;
    case TDistributionPage::Tools: f.MaskDirty = f.ExtLutDirty = true; break;
    default: break;
  }
}

TDistributionRedraws UpdateCurrentHistogramPlan(const TChromletDistributionCalculator& f, TDistributionPage page,
                                                const TRedrawContext& c) {
  TDistributionRedraws r;
  switch (page) {
    // A change of the active block redraws the A/B page even with a clean flag, while the C/L page
    // goes by its flag alone.
    case TDistributionPage::AB: r.AB = f.ABDirty || c.ActiveBlockChanged; break;
    case TDistributionPage::CL: r.CL = f.CLDirty; break;
    case TDistributionPage::Curves:
      // With a V1 preset both editors may redraw; otherwise only the one whose block type is
      // active. The other's flag stays set, so its histogram is still due when that block becomes
      // active.
      r.SatLum = (c.V1Preset || c.ActiveBlockType == 9) && (f.SatLumDirty || c.ActiveBlockChanged);
      r.MasterRGB = (c.V1Preset || c.ActiveBlockType == 13) && (f.RGBDirty || c.ActiveBlockChanged);
      break;
    case TDistributionPage::Curves2D: r.Curves2D = f.Curves2DDirty; break;
    case TDistributionPage::Tools:
      r.Mask = f.MaskDirty;
      r.ExtLut = f.ExtLutDirty;
      // Has no flag of its own, so it is redrawn at every update of the tools page.
      r.HSLMask = true;
      break;
    case TDistributionPage::Volume: r.VolumePlane = !c.VolumeHasBackground; break;
    default: break;
  }
  return r;
}

}  // namespace chromlet
