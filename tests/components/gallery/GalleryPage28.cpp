// Gallery page 28: the scopes and histograms of a photo, the image view comparing side by side
// and split, the clip warning, false colour and the other view modes, and the colour plane of
// every grid model.
#include <QFile>
#include <QLabel>
#include <QPointer>

#include <array>
#include <cmath>
#include <memory>

#include "colour/RGBLabXYZ.h"
#include "colour/gui/ImagesCMS_Qt.h"
#include "components/Histograms.h"
#include "components/ImagesClipWarning.h"
#include "components/Images_ViewChannels.h"
#include "components/gui/ImageWithZoom.h"
#include "components/gui/KivPanel.h"
#include "core/gui/Images_Qt.h"
#include "tests/components/gallery/Gallery.h"

namespace chromlet::gallery {

namespace {

constexpr TColor kViewBackground = 0x1C1C1C;

// The unnamed namespace keeps this helper local to the file, so it does not clash with the helper
// of the same name behind page 27. A change to label fonts has to be made in both.
QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w, bool heading = false) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, 18);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(heading ? 13 : 11);
  f.setBold(heading);
  label->setFont(f);
  return label;
}

TKivPanel* Panel(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* panel = new TKivPanel(parent);
  panel->setObjectName(name);
  panel->setGeometry(x, y, w, h);
  return panel;
}

// A test photo as an opaque 8-bit image, empty when the file is missing.
struct TPhoto {
  // Owned by this object: Init comes before any early return in the constructor, so the destructor
  // can dispose of the image even when nothing was loaded.
  TImage32 image;
  explicit TPhoto(const char* name) {
    image.Init();
    QImage file(QStringLiteral(CHROMLET_TEST_DATA "/components/") + QString::fromLatin1(name));
    // Leaves the image as Init made it. Code that reads photo pixels directly tests Data first.
    if (file.isNull()) return;
    file = file.convertToFormat(QImage::Format_RGB32);
    Image32CopyFrom(image, file);
    // Sets alpha explicitly, so the photo is opaque whatever the copy put there.
    for (int32_t i = 0; i < image.Size; ++i) image.Data[i].A = 255;
  }
  ~TPhoto() { image.Dispose(); }
  // Two copies would dispose of the same pixels, so copying is ruled out.
  TPhoto(const TPhoto&) = delete;
  TPhoto& operator=(const TPhoto&) = delete;
};

// Loaded on the first call and kept until the program ends, so the reference stays valid for the
// scopes, the histograms and the views, which all read this one photo.
const TImage32& Coffee() {
  static TPhoto photo("coffee.png");
  return photo.image;
}
// Only the comparison view uses this one, as its reference picture.
const TImage32& Chelsea() {
  static TPhoto photo("chelsea.png");
  return photo.image;
}

// An image record shown as a picture, with its caption below.
void Show(QWidget* parent, const QString& name, const TImage32& image, int x, int y, const QString& caption,
          int captionWidth = 0) {
  // An empty image has no size, so at least one pixel is asked for each way; the result is then a
  // valid black dot instead of a null picture.
  QImage picture(std::max(1, image.Width), std::max(1, image.Height), QImage::Format_RGB32);
  picture.fill(Qt::black);
  Image32CopyTo(image, picture);
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(x, y, picture.width(), picture.height());
  // The pixmap is made from the local picture and not from the image record, so callers may free
  // their scratch image as soon as Show returns. The blocks below depend on that.
  label->setPixmap(QPixmap::fromImage(picture));
  // Without a width the caption is as wide as its picture and a longer one is cut off; an empty
  // caption adds no label at all.
  if (!caption.isEmpty()) Label(parent, caption, x, y + picture.height() + 3, captionWidth > 0 ? captionWidth : picture.width());
}

// A drawing buffer that lives for one block: allocated and cleared on entry, disposed of on exit.
// Pass it by reference, as the pixels have a single owner.
struct TScratch {
  TImage32 image;
  TScratch(int32_t w, int32_t h) {
    image.Init();
    image.Alloc(w, h);
    image.Clear();
  }
  ~TScratch() { image.Dispose(); }
};

// A strip one pixel high that carries the colour for each histogram column from the calculation to
// the drawing.
struct TStrip64 {
  TImage64 image;
  explicit TStrip64(int32_t w) {
    image.Init();
    image.Alloc(w, 1);
  }
  ~TStrip64() { image.Dispose(); }
};

// The scopes row: waveform and parade with their scales, the vectorscope in colour and by luma.
void Scopes(QWidget* page, int y) {
  const TImage32& photo = Coffee();
  // The four pictures stand 10 pixels apart: 8 + 420 + 10 = 438, then 868, and 868 + 290 + 10 =
  // 1168. Each has its own block, so one buffer is freed before the next is allocated.
  auto* panel = Panel(page, QStringLiteral("ScopesPanel"), 10, y, 1470, 292);
  {
    TScratch s(420, 259);
    BuildWaveform(photo, s.image, true);
    Show(panel, QStringLiteral("Waveform"), s.image, 8, 8, QStringLiteral("Waveform, with its scale"));
  }
  {
    TScratch s(420, 259);
    BuildRGBParade(photo, s.image, true);
    Show(panel, QStringLiteral("Parade"), s.image, 438, 8, QStringLiteral("RGB parade"));
  }
  {
    TScratch s(290, 259);
    BuildVectorscope(photo, s.image, false, false, 0, 1);
    // Marks are drawn onto the finished plot, so they come after the build. They take the same
    // closing 0 and 1 as the build call, and the two should be changed together.
    VectorscopeDrawMark(s.image, false, 217, 153, 115, 0x40C0FF, 0, 1);  // a skin tone
    VectorscopeDrawMark(s.image, false, 40, 120, 200, 0xFFC040, 0, 1);   // a sky blue
    Show(panel, QStringLiteral("Vectorscope"), s.image, 868, 8, QStringLiteral("Vectorscope, two colours marked"));
  }
  {
    TScratch s(290, 259);
    BuildVectorscope(photo, s.image, true, false, 0, 1);
    Show(panel, QStringLiteral("LumaVectorscope"), s.image, 1168, 8, QStringLiteral("Vectorscope by luma"));
  }
}

// The histograms row: RGB, luma and hue with their colour strips, saturation, the colour sort.
void Histograms(QWidget* page, int y) {
  const TImage32& photo = Coffee();
  auto* panel = Panel(page, QStringLiteral("HistogramsPanel"), 10, y, 1470, 150);
  // Five columns with a gap of 10: the last starts at 8 + 4 × 292 = 1176 and ends at 1458, inside
  // the 1470 pixel panel.
  constexpr int w = 282, h = 112, step = 292;
  {
    TSample32 luma(256), r(256), g(256), b(256);
    CalcRGBHistograms(photo, &luma, r, g, b, 0);
    TScratch s(w, h);
    DrawRGBHistogram(r, g, b, -1, -1, -1, true, s.image);
    Show(panel, QStringLiteral("RGBHistogram"), s.image, 8, 8, QStringLiteral("RGB histogram, with its grid"));
  }
  {
    TSample32 hist(256);
    TStrip64 strip(256);
    // Fills the counts and the colour strip in one pass over the photo, so it has to run before
    // the drawing that reads both.
    CalcLumaHistogram(photo, strip.image, hist);
    TScratch s(w, h);
    // The 128 is the marker named in the caption; the hue histogram passes -1 there instead.
    DrawLHistogramColored(hist, s.image, strip.image, 128, true);
    Show(panel, QStringLiteral("LumaHistogram"), s.image, 8 + step, 8, QStringLiteral("Luma histogram, marker at 128"));
  }
  {
    TSample32 hist(256);
    TStrip64 strip(256);
    CalcHueHistogram(photo, strip.image, hist);
    TScratch s(w, h);
    DrawLHistogramColored(hist, s.image, strip.image, -1, false);
    Show(panel, QStringLiteral("HueHistogram"), s.image, 8 + 2 * step, 8, QStringLiteral("Hue histogram"));
  }
  {
    TSample32 hist(256);
    CalcSaturationHistogram(photo, hist);
    TScratch s(w, h);
    DrawSampleHistogram(hist, s.image, false);
    Show(panel, QStringLiteral("SaturationHistogram"), s.image, 8 + 3 * step, 8, QStringLiteral("Saturation histogram"));
  }
  {
    // Lower than the other pictures, to leave room in the column: the caption starts at 75, the
    // ramps at 94 and 108, and their common label at 123.
    TScratch s(w, 64);
    BuildColorSortStrip(photo, s.image, true);
    Show(panel, QStringLiteral("ColorSort"), s.image, 8 + 4 * step, 8, QStringLiteral("Colours sorted by hue"));
    // The ramps fill one row of a 256-pixel strip; shown 12 rows high.
    for (int k = 0; k < 2; ++k) {
      TScratch ramp(256, 12);
      if (k == 0)
        FillGradient(ramp.image, 0x3070C0);
      else
        FillGradientSaturated(ramp.image, 0x3070C0);
      // Starts at row 1, because row 0 is the source for the 11 rows below it.
      for (int32_t r = 1; r < ramp.image.Height; ++r)
        for (int32_t x = 0; x < ramp.image.Width; ++x) ramp.image.Pixel(x, r) = ramp.image.Pixel(x, 0);
      Show(panel, QStringLiteral("Ramp%1").arg(k), ramp.image, 8 + 4 * step, 94 + 14 * k, QString());
    }
    Label(panel, QStringLiteral("Ramp to a colour, and saturated"), 8 + 4 * step, 123, w);
  }
}

// What the main window's renderer does, here on the main thread: the work image graded (a cooler
// look with more contrast), the view mode, the display copy, handed back under its generation.
void StandInRenderer(TImageWithZoom* view) {
  // Three lookup tables, one for each channel, worked out on the first call and reused for each
  // later frame.
  static const std::array<std::array<uint8_t, 256>, 3> grade = [] {
    std::array<std::array<uint8_t, 256>, 3> t{};
    const double gain[3] = {0.88, 1.0, 1.18};  // R, G, B: a cooler look
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) {
        // An S-shaped curve that leaves 0, 0.5 and 1 in place, darkens what is below the middle
        // and lightens what is above. With v = 192 it gives about 213.6, which the gains turn into
        // 188 for red, 214 for green and 252 for blue.
        const double x = v / 255.0, s = x + 0.9 * x * (1 - x) * (2 * x - 1);
        // Clamped before rounding, since the blue gain of 1.18 lifts bright values past 1 and the
        // cast to a byte would wrap them.
        t[size_t(c)][size_t(v)] = uint8_t(std::lround(std::clamp(s * gain[c], 0.0, 1.0) * 255));
      }
    return t;
  }();
  const TImageWithZoom::TMainWorkFrame frame = view->MainWorkFrame();
  // With no picture to work on, nothing is delivered and the view keeps what it has.
  if (!frame.Image || !frame.Image->Data) return;
  TImage32 work;
  work.Init();
  // Works on a copy, so the grade never reaches the view's own image and cannot build up from one
  // call to the next.
  frame.Image->CopyToImage32(work);
  // The strips around the picture hold the view's background and stay as they are.
  const TImage64& source = *frame.Image;
  for (int32_t y = source.MarginTop; y < work.Height - source.MarginBottom; ++y)
    for (int32_t x = source.MarginLeft; x < work.Width - source.MarginRight; ++x) {
      TBGRAPixel32& p = work.Pixel(x, y);
      // The braces follow the pixel's B, G, R, A order, while the tables are ordered R, G, B,
      // hence index 2 for blue. The new pixel is complete before it is assigned, so each channel
      // is read before it is overwritten.
      p = {grade[2][p.B], grade[1][p.G], grade[0][p.R], p.A};
    }
  // Runs after the grade, so the mode shows the graded colours, and over the whole image, strips
  // included.
  ImageApplyViewMode(work, view->ViewMode);
  QImage bitmap(work.Width, work.Height, QImage::Format_BGR888);
  Image32CMSCopyToDisplay(work, bitmap, nullptr, false);
  work.Dispose();
  view->DeliverMainBitmap(bitmap, frame.Generation);
  view->InvalidateBefore();  // the "Before" side follows the new position at the next paint
}

TImageWithZoom* View(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* view = new TImageWithZoom(parent);
  view->setObjectName(name);
  view->setGeometry(x, y, w, h);
  view->SetBackgroundColor(kViewBackground);
  view->TextColor = 0xD8D8D8;
  view->OnChange = StandInRenderer;
  // Supplies the "Before" side by cutting a piece of the pane's size from the top left of the
  // visible part. Without a pane there is nothing to fill.
  view->OnRenderBefore = [](TImageWithZoom* v) {
    if (v->ViewZoomBefore.Pane)
      v->ViewZoomBefore.Bitmap = v->VisiblePartBitmap.copy(0, 0, v->ViewZoomBefore.Pane->Width, v->ViewZoomBefore.Pane->Height);
  };
  const TImage32& photo = Coffee();
  if (photo.Data) {
    // Storage first, then the pixels, then the notice of change, so the view is told only once the
    // picture is complete. Both callbacks are already set by then. If the photo is missing, the
    // view stays without a source.
    view->Source.Realloc(photo.Width, photo.Height, true);
    view->Source.Image64.CopyFromImage32(photo);
    view->SourceImageChanged();
  }
  return view;
}

// The image view twice: "After" beside the reference photo, and "After" split against "Before"
// at one to one; then the view modes of the photo.
void Views(QWidget* page, int y) {
  auto* panel = Panel(page, QStringLiteral("ViewsPanel"), 10, y, 1470, 326);
  Label(panel, QStringLiteral("Compare side by side, with a reference"), 8, 5, 480);
  auto* compare = View(panel, QStringLiteral("CompareView"), 8, 24, 480, 290);
  const TImage32& reference = Chelsea();
  if (reference.Data) {
    // The view already holds a reference image, so that one is disposed of and set up afresh
    // before the copy.
    compare->ReferenceImage.Dispose();
    compare->ReferenceImage.Init();
    compare->ReferenceImage.CopyFromImage32(reference);
  }
  // The compare flags come first, then the layout, then the zooms, so that fitting works with the
  // panes of the chosen comparison.
  compare->Compare = true;
  compare->SetShowReference(true);
  compare->LayoutPanes();
  compare->ZoomToFit();
  compare->MakeVisiblePartReference();
  compare->ZoomReferenceToFit();

  Label(panel, QStringLiteral("Split compare at one to one"), 498, 5, 480);
  auto* split = View(panel, QStringLiteral("SplitView"), 498, 24, 480, 290);
  // Both flags are set: SplitCompare selects the form of the comparison that Compare turns on.
  split->Compare = true;
  split->SplitCompare = true;
  split->LayoutPanes();
  split->ZoomActualSize();

  const TImage32& photo = Coffee();
  // Both views stay on the page without a photo; only the mode pictures are left out.
  if (!photo.Data) return;
  // Each mode on a half-size copy of the photo; the clip warning of a brightened one.
  TScratch small(photo.Width / 2, photo.Height / 2);
  // Takes the top left pixel of each 2 × 2 group. Sizes are halved rounding down, so twice the
  // index stays inside the photo even for an odd width.
  for (int32_t y2 = 0; y2 < small.image.Height; ++y2)
    for (int32_t x2 = 0; x2 < small.image.Width; ++x2) small.image.Pixel(x2, y2) = photo.Pixel(2 * x2, 2 * y2);
  constexpr int tw = 236, th = 128;
  // Scales to 236 × 128 by picking the nearest lower source pixel, without keeping the
  // proportions. From a width of 300, column 235 reads 235 × 300 / 236 = 298, so the index never
  // reaches the width. The result comes back in a unique_ptr, which hands over the buffer without
  // copying it.
  auto fitted = [&](const TImage32& image) {
    auto out = std::make_unique<TScratch>(tw, th);
    for (int32_t yy = 0; yy < th; ++yy)
      for (int32_t xx = 0; xx < tw; ++xx)
        out->image.Pixel(xx, yy) = image.Pixel(xx * image.Width / tw, yy * image.Height / th);
    return out;
  };
  {
    TScratch bright(small.image.Width, small.image.Height);
    for (int32_t i = 0; i < bright.image.Size; ++i) {
      const TBGRAPixel32 p = small.image.Data[i];
      // The product is computed as an int, so it cannot wrap before the cap: 100 becomes 170, and
      // values from 150 up become 255, which gives the warning clipped areas to show.
      auto up = [](uint8_t v) { return uint8_t(std::min(255, v * 17 / 10)); };
      bright.image.Data[i] = {up(p.B), up(p.G), up(p.R), 255};
    }
    TScratch warned(bright.image.Width, bright.image.Height);
    ProcessImage32ClipWarning(bright.image, warned.image);
    // The temporary from fitted lives until the end of this statement, long enough for Show to
    // copy its pixels.
    Show(panel, QStringLiteral("ClipWarning"), fitted(warned.image)->image, 988, 24,
         QStringLiteral("Clip warning, photo × 1.7"));
  }
  {
    TScratch f(small.image.Width, small.image.Height);
    Image32FalseColorView(small.image, f.image);
    Show(panel, QStringLiteral("FalseColor"), fitted(f.image)->image, 1228, 24, QStringLiteral("False colour"));
  }
  {
    TScratch l(small.image.Width, small.image.Height);
    Image32LumaView(small.image, l.image);
    Show(panel, QStringLiteral("LumaView"), fitted(l.image)->image, 988, 172, QStringLiteral("Luma"));
  }
  {
    TScratch bw(small.image.Width, small.image.Height);
    Image32BlacksWhitesView(small.image, bw.image);
    Show(panel, QStringLiteral("BlacksWhites"), fitted(bw.image)->image, 1228, 172, QStringLiteral("Blacks and whites"));
  }
}

// The colour plane of every grid model at mid lightness, with the model's caption.
void Planes(QWidget* page, int y) {
  auto* panel = Panel(page, QStringLiteral("PlanesPanel"), 10, y, 1470, 116);
  // Captions are matched to models by position. If there are fewer captions than models, value()
  // returns an empty string and the plane has no label.
  const QStringList captions = QString::fromLatin1(kGridColorModelCaptions).split(QLatin1Char(';'));
  // The model is selected for the whole program and not passed to the drawing call, so the current
  // one is remembered here and put back after the loop.
  const uint8_t saved = CurrentColorModel().Model;
  for (int m = 0; m < kGridColorModelCount; ++m) {
    SelectColorModel(uint8_t(m));
    TScratch plane(84, 84);
    DrawModelPlane32(plane.image, false, 50);
    // Sixteen planes 91 pixels apart end at 8 + 15 × 91 + 84 = 1457. The caption may be 88 wide,
    // slightly more than the plane but less than the step.
    Show(panel, QStringLiteral("Plane%1").arg(m), plane.image, 8 + m * 91, 8, captions.value(m), 88);
  }
  SelectColorModel(saved);
}

void BuildPage28(QWidget* page) {
  page->resize(1490, 1000);
  int y = 8;
  Label(page, QStringLiteral("Scopes of a photo (600 × 400)"), 12, y, 400, true);
  // Each section moves y down to its own top and the next title adds the section's height. The
  // steps are written out by hand, so a taller panel needs the following step raised too. The last
  // panel starts at 880 and ends at 996 of the 1000 pixels.
  Scopes(page, y += 20);
  Label(page, QStringLiteral("Histograms"), 12, y += 300, 400, true);
  Histograms(page, y += 20);
  Label(page, QStringLiteral("Image view and view modes"), 12, y += 158, 400, true);
  Views(page, y += 20);
  Label(page, QStringLiteral("Colour planes of the 16 grid models, lightness 50"), 12, y += 334, 500, true);
  Planes(page, y += 20);
}

}  // namespace

// The window puts the number in front of this title on the tab, so the title does not repeat it.
CHROMLET_GALLERY_PAGE(28, "Scopes, image view, planes", BuildPage28);

}  // namespace chromlet::gallery
