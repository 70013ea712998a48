/*
 * Lets the user match the colours of the working image to a reference image, with sliders, combo
 * boxes and switches that Settings gathers into one record. StartMatching redoes the analysis and
 * its pictures, and DoMatching then works out the match from it; a handler runs both in that
 * order, or only the second when the analysis still holds. Undo steps are snapshots of the
 * registered controls, and loading one reruns both stages. While reentry_ is above zero the
 * control handlers do nothing, so code can set many controls and match once. FormShow does not
 * prepare the source images itself; PrepareSourceImages does that.
 */
#include "windows/gui/ChromletMatchDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPixmap>
#include <QShowEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <sstream>

#include "colour/LibColorModels.h"
#include "colour/RGBLabXYZ.h"
#include "components/Histograms.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/LabelBox.h"
#include "components/gui/QuickStartTip.h"
#include "components/gui/StyleGUI.h"
#include "components/gui/WaveWindow.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// The right column in Build starts at 340 and is 311 wide, so it ends at 651 and leaves a margin
// of 8; a new width here needs new column numbers there.
constexpr int32_t kDialogWidth = 659, kDialogHeight = 522;
// Equals 0x282828, the grey that MakePicture sets in its style sheet, so a histogram blends with
// its label. Change both together.
constexpr TColor kHistogramBackground = 2631720;
constexpr TColor kExcludedRange = 63;

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

// An empty image gives one black pixel instead of an invalid QImage. The result holds its own
// copy, so callers may dispose or reuse the source at once.
QImage ToQImage(const TImage32& image) {
  QImage q(std::max(image.Width, 1), std::max(image.Height, 1), QImage::Format_RGB32);
  q.fill(Qt::black);
  if (image.Data) Image32CopyTo(image, q);
  return q;
}

// A distribution plane for display: square-rooted counts shading the model plane, centre axes.
QImage PlaneImage(const TImage96& plane) {
  // A null image results, which leaves the label without a picture.
  if (!plane.Data) return {};
  // Works on a copy because the steps below change counts and colours, while the plane belongs to
  // the analysis and is drawn again later.
  TImage96 p{};
  p.Alloc(plane.Width, plane.Height);
  std::copy(plane.Data, plane.Data + plane.Size, p.Data);
  // The square root narrows the gap between rare and frequent colours, which would otherwise
  // vanish next to the peak: counts of 4 and 400 become 2 and 20.
  p.CountSqrt();
  // Starting at 1 keeps the division below valid for a plane whose counts are all zero.
  uint16_t top = 1;
  for (int32_t i = 0; i < p.Size; ++i) top = std::max(top, p.Data[i].Count);
  DrawModelPlane96(p, true, 50);
  // The factor brings the largest count close to the 16-bit limit without passing it: a top of 20
  // gives 65535 / 20 = 3276, and 20 * 3276 = 65520. The axes are drawn afterwards, so the shading
  // does not touch them.
  p.ShadeByCount(std::max(1, 65535 / top));
  Image96DrawCenterAxes(p);
  QImage q(p.Width, p.Height, QImage::Format_RGB32);
  for (int32_t y = 0; y < p.Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(q.scanLine(y));
    for (int32_t x = 0; x < p.Width; ++x) {
      const TPixel96& c = p.Pixel(x, y);
      // Keeps the high byte of each 16-bit channel, so 65535 becomes 255.
      line[x] = qRgb(c.R >> 8, c.G >> 8, c.B >> 8);
    }
  }
  p.Dispose();
  return q;
}

// Without a hint the caption also serves as the tooltip. Both go through the translation, while
// the object name stays fixed for lookups and does not vary with the language.
TGlyphSwitch* MakeSwitch(QWidget* parent, const char* name, const char* caption, TSwitchKind kind, int x, int y,
                         int w, const char* hint = nullptr) {
  auto* s = new TGlyphSwitch(parent);
  s->setObjectName(name);
  s->SetKind(kind);
  s->setGeometry(x, y, w, 22);
  s->SetCaption(UTF8ToWide(_(caption)));
  s->setToolTip(Tr(hint ? hint : caption));
  return s;
}

// The items arrive as one string separated by semicolons and are not translated here. Settings
// passes on selector positions as numbers, so reordering a list changes what a position means.
TKivComboBoxController* MakeCombo(QWidget* parent, const char* name, const std::string& items, int x, int y, int w,
                                  const char* hint) {
  auto* c = new TKivComboBoxController(parent);
  c->setObjectName(name);
  c->setGeometry(x, y, w, 22);
  c->SetCaption(UTF8ToWide(items));
  c->setToolTip(Tr(hint));
  return c;
}

QLabel* MakePicture(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  l->setStyleSheet("background: #282828");
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

TChromletColorMatchDlg::TChromletColorMatchDlg(TMatchDialogOwner* owner, QWidget* parent)
    : QDialog(parent), Owner(owner) {
  setObjectName("ChromletColorMatchDlg");
  setWindowTitle(Tr("Color Match Dialog"));
  setFixedSize(kDialogWidth, kDialogHeight);
  try {
    Build();
    Notifier = std::make_unique<TPopupNotifier>(this);
    // Comes after Build, which registers the controllers: this snapshot holds their initial values
    // and gives Undo a state to return to.
    AddMatchUndoStep("Start");
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TChromletColorMatchDlg.FormCreate");
  }
}

// Qt deletes the child widgets in the base class destructor, when the members of this class,
// Controllers among them, are already gone. A control that was still registered could then reach
// into a dead array.
TChromletColorMatchDlg::~TChromletColorMatchDlg() {
  // The controls leave the array before it goes.
  for (QObject* child : findChildren<QObject*>())
    if (auto* c = dynamic_cast<TController*>(child)) c->SetControllersArray(nullptr);
}

// Places the controls at fixed coordinates, registers those that take part in undo, and only then
// binds the handlers outside the slider loop, as these use controls from all over the dialog.
void TChromletColorMatchDlg::Build() {
  StyleGui1 = new TStyleGui(this);
  StyleGui1->hide();
  // Left: the reference, the two distributions with their hue scales, the luminance histograms.
  MatchingReferenceImage = MakePicture(this, "MatchingReferenceImage", 8, 8, 318, 170);
  MatchingReferenceImage->setToolTip(Tr("Hold the mouse button to see the reference without de-grading"));
  auto caption = [&](const char* text, int x, int y, int w) {
    auto* box = new TLabelBox(this);
    box->setGeometry(x, y, w, 18);
    box->SetCaption(UTF8ToWide(_(text)));
  };
  caption("Source", 8, 184, 150);
  caption("Reference", 170, 184, 150);
  MatchingSourceDistributionImage = MakePicture(this, "MatchingSourceDistributionImage", 8, 204, 128, 128);
  MatchingSourceHuesImage = MakePicture(this, "MatchingSourceHuesImage", 138, 204, 25, 128);
  MatchingReferenceDistributionImage = MakePicture(this, "MatchingReferenceDistributionImage", 170, 204, 128, 128);
  MatchingReferenceHuesImage = MakePicture(this, "MatchingReferenceHuesImage", 300, 204, 25, 128);
  SourceHistogramImage = MakePicture(this, "SourceHistogramImage", 8, 338, 155, 60);
  ReferenceHistogramImage = MakePicture(this, "ReferenceHistogramImage", 170, 338, 155, 60);
  // A QLabel has no click signal, so mouse presses and double clicks on the pictures are picked up
  // in eventFilter.
  for (QLabel* l : {MatchingSourceDistributionImage, MatchingReferenceDistributionImage, MatchingSourceHuesImage,
                    MatchingReferenceHuesImage, SourceHistogramImage, ReferenceHistogramImage, MatchingReferenceImage})
    l->installEventFilter(this);

  MatchingDoubleCheckBox = new TKivCheckBox(this);
  MatchingDoubleCheckBox->setObjectName("MatchingDoubleCheckBox");
  MatchingDoubleCheckBox->setGeometry(8, 408, 100, 22);
  MatchingDoubleCheckBox->SetCaption(UTF8ToWide(_("Double")));
  MatchingDoubleCheckBox->setToolTip(Tr("Enable separate A/B grids for highlights and shadows"));
  SimilarImagesGlyphSwitch = MakeSwitch(this, "SimilarImagesGlyphSwitch", "Similar images", TSwitchKind::skTumbler, 112,
                                        408, 120,
                                        "If enabled, de-grade curves are created to match the reference image to the "
                                        "source image");
  ShowEffectCheckBox = new TKivCheckBox(this);
  ShowEffectCheckBox->setObjectName("ShowEffectCheckBox");
  ShowEffectCheckBox->setGeometry(8, 438, 110, 22);
  ShowEffectCheckBox->SetCaption(UTF8ToWide(_("Show effect")));
  ShowEffectCheckBox->SetChecked(true);
  MatchCompareCheckBox = MakeSwitch(this, "MatchCompareCheckBox", "Compare", TSwitchKind::skTumbler, 112, 438, 120,
                                    "Compare Reference and Processed image");
  PrevReferenceGlyphSwitch = MakeSwitch(this, "PrevReferenceGlyphSwitch", "<", TSwitchKind::skButton, 240, 408, 40,
                                        "Previous reference image (Alt+Shift+Left)");
  NextReferenceGlyphSwitch = MakeSwitch(this, "NextReferenceGlyphSwitch", ">", TSwitchKind::skButton, 286, 408, 40,
                                        "Next reference image (Alt+Shift+Right)");
  UndoGlyphSwitch = MakeSwitch(this, "UndoGlyphSwitch", "Undo", TSwitchKind::skButton, 240, 438, 40, "Undo (Ctrl+Z)");
  RedoGlyphSwitch = MakeSwitch(this, "RedoGlyphSwitch", "Redo", TSwitchKind::skButton, 286, 438, 40,
                               "Redo (Ctrl+Shift+Z)");

  // Right: the analysis and matching controls.
  const int x = 340, w = 311;
  ColorModelComboBox = MakeCombo(this, "ColorModelComboBox", kGridColorModelCaptions, x, 8, 150,
                                 "Color model of the analysis and of the A/B grids");
  MatchingCurvesExtractorMethodComboBox =
      MakeCombo(this, "MatchingCurvesExtractorMethodComboBox",
                "Average;MinMaxMid;MinMaxMid 2;MinMax;MinMaxAvg;Red;Green;Blue;Equalize", x + 161, 8, 150,
                "Method of de-grading curves calculation");
  // Indexed by control number, like kMatchControls, Sliders and the undo names in OnSlider; a new
  // or moved control has to be changed in all of them.
  const char* hints[kMatchControlCount] = {
      "Strength of de-grading the reference",
      "Luminance range around middle luminance value. Blacks and white areas can be discarded.",
      "Take areas of colors into account",
      "White balance matching strength",
      "Hue on A/B plane that will not change it's hue.",
      "Range of locked hues",
      "Hue matching depth",
      "Saturation matching depth",
      "Luminance matching depth",
      "Depth of the RGB curves in the preset"};
  int y = 40;
  for (int32_t i = 0; i < kMatchControlCount; ++i) {
    const TMatchControl& c = kMatchControls[i];
    // The hue controls break the even spacing. With four sliders before it, y is 40 + 4 * 26 = 144
    // for this combo row, 174 for the locked hue slider, 192 for the hue strip and 206 for the
    // next slider.
    if (i == mcLockedHue) {
      HueMatchingMethodComboBox = MakeCombo(this, "HueMatchingMethodComboBox", "Hue Redistribute;Nearest", x, y, 150,
                                            "Hue matching method");
      PreviewLockedHuesGlyphSwitch = MakeSwitch(this, "PreviewLockedHuesGlyphSwitch", "Preview locked",
                                                TSwitchKind::skTumbler, x + 161, y, 150, "Preview locked hues");
      y += 30;
    }
    auto* s = new TGlyphScrollBarWithCaption(this);
    // Built from the untranslated caption without spaces and dots, so the name is the same in each
    // language.
    s->setObjectName(QString::fromLatin1(c.Caption).remove(' ').remove('.') + "ScrollBar");
    s->setGeometry(x, y, w, 17);
    // Loading stays set while the slider gets its range and values, and the handlers are attached
    // only after that, so the set-up starts no matching.
    s->Loading = true;
    s->SetMin(c.Min);
    s->SetMax(c.Max);
    s->SetValue(c.Initial);
    // The starting value and the default are separate table columns; Reset goes back to this one,
    // not to Initial.
    s->SetDefaultValue(c.Reset);
    // Whole slider steps stand for tenths here: 1805 reads as 180.5.
    if (i == mcLockedHue || i == mcLockedRange) s->SetValueScale(0.1f);
    s->SetCaption(UTF8ToWide(_(c.Caption)));
    s->setToolTip(Tr(hints[i]));
    s->Loading = false;
    // Dragging reruns the matching for each change, but only the end of the change records an undo
    // step, so one drag is one step.
    s->OnChange = [this, i](TController*) { OnSlider(i, false); };
    s->OnChangeEnd = [this, i](TController*) { OnSlider(i, true); };
    Sliders[size_t(i)] = s;
    y += i == mcLockedHue ? 18 : 26;
    if (i == mcLockedHue) {
      HuesImage = MakePicture(this, "HuesImage", x, y, w, 8);
      y += 14;
    }
  }
  ColorMatchResetButton = MakeSwitch(this, "ColorMatchResetButton", "Reset", TSwitchKind::skButton, x, 408, 70);
  MatchingToZeroGlyphSwitch = MakeSwitch(this, "MatchingToZeroGlyphSwitch", "To zero", TSwitchKind::skButton, x + 78,
                                         408, 70, "White balance, Hue, Saturation, Luminance and Curves Grading to 0");
  MatchOKButton = MakeSwitch(this, "MatchOKButton", "OK", TSwitchKind::skButton, x + w - 156, kDialogHeight - 34, 74);
  MatchCancelButton = MakeSwitch(this, "MatchCancelButton", "Cancel", TSwitchKind::skButton, x + w - 74,
                                 kDialogHeight - 34, 74);

  // Controllers and their undo steps.
  int32_t number = 1;
  for (TGlyphScrollBarWithCaption* s : Sliders) {
    s->SetControllerNumber(number++);
    s->SetControllersArray(&Controllers);
  }
  // Numbered on from the sliders. Show effect, Compare and Preview locked are not registered, so
  // undo snapshots leave them out and their handlers add no step.
  for (TController* c : std::initializer_list<TController*>{MatchingDoubleCheckBox, SimilarImagesGlyphSwitch,
                                                             ColorModelComboBox, MatchingCurvesExtractorMethodComboBox,
                                                             HueMatchingMethodComboBox}) {
    c->SetControllerNumber(number++);
    c->SetControllersArray(&Controllers);
  }

  // Wraps a handler so that it does nothing while LoadUndoState, Reset, ToZero or FormShow is
  // setting controls. Without it each control set there could start a matching of its own and add
  // undo steps.
  auto guarded = [this](auto body) {
    return [this, body](TController*) {
      if (reentry_ > 0) return;
      body();
    };
  };
  // The model must be selected before MakeHueScale, which reads it through CurrentColorModel; the
  // selection in StartMatching would come too late for the strip.
  ColorModelComboBox->OnChange = guarded([this] {
    Owner->SetMainColorModel(ColorModelComboBox->SelectorPosition());
    SelectColorModel(uint8_t(ColorModelComboBox->SelectorPosition()));
    MakeHueScale();
    StartMatching();
    DoMatching();
    AddMatchUndoStep("Switch color model");
  });
  MatchingDoubleCheckBox->OnClick = guarded([this] {
    StartMatching();
    DoMatching();
    AddMatchUndoStep("Switch");
  });
  SimilarImagesGlyphSwitch->OnClick = guarded([this] {
    StartMatching();
    DoMatching();
    AddMatchUndoStep("Switch");
  });
  MatchingCurvesExtractorMethodComboBox->OnChange = guarded([this] {
    StartMatching();
    DoMatching();
    AddMatchUndoStep("Set degrading method");
  });
  // The hue method belongs to the matching stage alone, so the existing analysis is kept.
  HueMatchingMethodComboBox->OnChange = guarded([this] {
    DoMatching();
    AddMatchUndoStep("Set Hue Matching method");
  });
  PreviewLockedHuesGlyphSwitch->OnClick = guarded([this] { DoMatching(); });
  // The owner's flag means the opposite of the box: a checked box shows the effect, so "show
  // before" is false.
  ShowEffectCheckBox->OnClick = guarded([this] { Owner->SetMainShowBefore(!ShowEffectCheckBox->Checked()); });
  MatchCompareCheckBox->OnClick = guarded([this] { Owner->SetMainShowReference(MatchCompareCheckBox->State()); });
  ColorMatchResetButton->OnClick = guarded([this] { Reset(); });
  MatchingToZeroGlyphSwitch->OnClick = guarded([this] { ToZero(); });
  PrevReferenceGlyphSwitch->OnClick = guarded([this] { StepReference(-1); });
  NextReferenceGlyphSwitch->OnClick = guarded([this] { StepReference(1); });
  UndoGlyphSwitch->OnClick = guarded([this] { Undo(); });
  RedoGlyphSwitch->OnClick = guarded([this] { Redo(); });
  MatchOKButton->OnClick = guarded([this] {
    // The locked hue preview must not end up in the accepted result, so it is switched off and the
    // matching repeated before the dialog closes. The silent setter is used because DoMatching is
    // called right here.
    PreviewLockedHuesGlyphSwitch->SetStateSilent(false);
    DoMatching();
    accept();
  });
  MatchCancelButton->OnClick = guarded([this] { reject(); });
  StyleGui1->SetStyleType(TStyleType::stBlack);
}

// Reads the controls afresh for each run, so there is no second copy to keep in step. Without an
// owner, fixed values stand in for the number of points and the split.
TColorMatchSettings TChromletColorMatchDlg::Settings() const {
  TColorMatchSettings s;
  for (int32_t i = 0; i < kMatchControlCount; ++i) s.Values[i] = Sliders[size_t(i)]->GetValue();
  s.Double = MatchingDoubleCheckBox->Checked();
  s.SimilarImages = SimilarImagesGlyphSwitch->State();
  s.DegradeMethod = MatchingCurvesExtractorMethodComboBox->SelectorPosition();
  s.HueMethod = HueMatchingMethodComboBox->SelectorPosition();
  s.PreviewLockedHues = PreviewLockedHuesGlyphSwitch->State();
  s.Smoothing = SmoothingOn;
  s.FrozenSource = FrozenSource;
  s.DegradePoints = Owner ? Owner->DegradePoints() : 10;
  // The owner gives the split as a fraction and the settings take a percentage: 0.5 becomes 50,
  // the same as the fallback.
  s.Split = Owner ? Owner->ShadowsHighlightsSplit() * 100 : 50;
  return s;
}

// Returns an empty string when both images are at least 2 by 2 pixels, else the message to show. A
// missing working image is reported before a missing reference.
std::string TChromletColorMatchDlg::CheckImages() {
  // Starting them empty lets both be disposed below even when the owner is null or gave no image.
  TImage32 w{}, r{};
  const bool hasWorking = Owner && Owner->WorkingImage32(w) && w.Width >= 2 && w.Height >= 2;
  const bool hasReference = Owner && Owner->ReferenceImage32(r) && r.Width > 1 && r.Height > 1;
  w.Dispose();
  r.Dispose();
  if (!hasWorking) return _("To use color match function, please load the image first.");
  if (!hasReference) return _("To match colors to the reference image, please load the reference image first.");
  return {};
}

// Fetches both images and lets the analysis prepare its own data from them. The result is false
// when there is no owner, an image is missing, the preparation fails or an exception was reported.
bool TChromletColorMatchDlg::PrepareSourceImages() {
  TImage32 w{}, r{};
  bool ok = false;
  try {
    ok = Owner && Owner->WorkingImage32(w) && Owner->ReferenceImage32(r) && Analysis.PrepareSourceImages(w, r);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in PrepareSourceImages");
  }
  // Placed after the catch, so both images are released on failure as well. The analysis therefore
  // cannot go on using these two.
  w.Dispose();
  r.Dispose();
  return ok;
}

void TChromletColorMatchDlg::ReleaseSourceImages() { Analysis.ReleaseSourceImages(); }

// Selects the model of the combo box first, so that the analysis and the pictures drawn after it
// work with the same model.
void TChromletColorMatchDlg::StartMatching() {
  if (!Owner) return;
  SelectColorModel(uint8_t(ColorModelComboBox->SelectorPosition()));
  Analysis.StartMatching(*Owner, Settings());
  DrawPictures();
}

void TChromletColorMatchDlg::DoMatching() {
  if (!Owner) return;
  // A control moved while the effect is hidden would seem to do nothing, so the effect is switched
  // on again, in the box and in the owner.
  if (!ShowEffectCheckBox->Checked()) {
    ShowEffectCheckBox->SetChecked(true);
    Owner->SetMainShowBefore(false);
  }
  Analysis.DoMatching(*Owner, Settings());
  // DrawPictures leaves the source plane alone while the source is frozen, so it is drawn here,
  // after the matching.
  if (FrozenSource) MatchingSourceDistributionImage->setPixmap(QPixmap::fromImage(PlaneImage(Analysis.SourcePlane)));
  // The hue scales of pass 0 follow every matching.
  TImage32 scale{};
  // The same size as the two hue labels made in Build, so the scale fills them without scaling.
  scale.Alloc(25, 128);
  for (int32_t side = 0; side < 2; ++side) {
    TColorMatchingProfile& p = side == 0 ? Analysis.Source.Highlights : Analysis.Reference.Highlights;
    // Gives the profile its kMatchHueBins entries before the scale is drawn from its arrays. p is
    // a reference, so this changes the analysis's own profile.
    p.SetLength(kMatchHueBins);
    DrawHuesScale(scale, p.HueAmount, p.Saturation, p.Lightness);
    (side == 0 ? MatchingSourceHuesImage : MatchingReferenceHuesImage)->setPixmap(QPixmap::fromImage(ToQImage(scale)));
  }
  scale.Dispose();
}

void TChromletColorMatchDlg::DrawPictures() {
  // With no de-graded reference the label keeps the picture it had.
  if (Analysis.DegradedReference.Data) {
    const QImage ref = ToQImage(Analysis.DegradedReference);
    MatchingReferenceImage->setPixmap(QPixmap::fromImage(
        ref.scaled(MatchingReferenceImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  if (!FrozenSource)
    MatchingSourceDistributionImage->setPixmap(QPixmap::fromImage(PlaneImage(Analysis.SourcePlane)));
  MatchingReferenceDistributionImage->setPixmap(QPixmap::fromImage(PlaneImage(Analysis.ReferencePlane)));
  // The kept range lies evenly around the middle: a setting of 80 gives 10 to 90. Integer division
  // favours the kept part for odd rests, so 75 gives 12 to 88.
  const int32_t lower = (100 - Sliders[mcLumRange]->GetValue()) / 2, upper = 100 - lower;
  for (int32_t side = 0; side < 2; ++side) {
    QLabel* target = side == 0 ? SourceHistogramImage : ReferenceHistogramImage;
    TImage32 h{};
    h.Alloc(target->width(), target->height());
    h.FillColor(kHistogramBackground);
    for (int32_t yy = 0; yy < h.Height; ++yy)
      for (int32_t xx = 0; xx < h.Width; ++xx) {
        // Maps the columns to 0 to 100 inclusive: at a width of 155, column 154 gives 100. The max
        // avoids a division by zero for a single column.
        const int32_t percent = xx * 100 / std::max(h.Width - 1, 1);
        // Pixels are written blue first, so this is a dark red that marks luminances outside the
        // range. It is painted before the histogram, which then lies on top.
        if (percent < lower || percent > upper) h.Pixel(xx, yy) = {0, 0, 63, 255};
      }
    (void)kExcludedRange;
    DrawSampleHistogram(side == 0 ? Analysis.SourceLum : Analysis.ReferenceLum, h, true);
    target->setPixmap(QPixmap::fromImage(ToQImage(h)));
    h.Dispose();
  }
}

// Paints the strip under the locked hue slider with the hues of the current colour model, so it
// has to run again after the model changes.
void TChromletColorMatchDlg::MakeHueScale() {
  try {
    TImage32 strip{};
    strip.Alloc(HuesImage->width(), HuesImage->height());
    const TColorModelRecord& m = CurrentColorModel();
    for (int32_t i = 0; i < strip.Width; ++i) {
      // Dividing by the width less one makes the last column a full turn, equal in hue to the
      // first. At a width of 311, column 155 is half a turn, the point (-100, 0) on the model
      // plane.
      const double a = 6.283185307179586 * i / std::max(strip.Width - 1, 1);
      float r, g, b;
      m.ModelToRGB(50, float(100 * std::cos(a)), float(100 * std::sin(a)), r, g, b);
      // Points this far from the centre can lie outside RGB, and a plain cast would wrap them
      // round. 1.2 gives 306 and is held at 255, and negative values become 0.
      auto c = [](float v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
      for (int32_t y = 0; y < strip.Height; ++y) strip.Pixel(i, y) = {c(b), c(g), c(r), 255};
    }
    HuesImage->setPixmap(QPixmap::fromImage(ToQImage(strip)));
    strip.Dispose();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in MakeHueScale");
  }
}

// Serves all sliders, both during a change and at its end. It checks reentry_ itself, since the
// slider callbacks are not wrapped by guarded.
void TChromletColorMatchDlg::OnSlider(int32_t control, bool end) {
  if (reentry_ > 0) return;
  static const char* kUndoNames[kMatchControlCount] = {"Set Reference Degrade",
                                                       "Set Lum Range",
                                                       "Set Area",
                                                       "Set white balance",
                                                       "Set Locked Hue",
                                                       "Set Locked Hue Range",
                                                       "Set Hue matching depth",
                                                       "Set Saturation matching depth",
                                                       "Set Luminance matching depth",
                                                       "Set RGB curves grading depth"};
  const auto started = std::chrono::steady_clock::now();
  // Only these three controls alter what the analysis measures; the others reuse it, which spares
  // StartMatching on each move. A control that feeds the analysis must be added here, or its
  // change would work on old data.
  const bool analysis = control == mcDegradeReference || control == mcLumRange || control == mcWhiteBalance;
  if (analysis) StartMatching();
  DoMatching();
  // The time in milliseconds covers the analysis too where one ran, which among the controls
  // reported here is only the reference de-grade.
  if (control != mcLumRange && control != mcWhiteBalance && Owner)
    Owner->SetLastCalculationTime(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  if (end) AddMatchUndoStep(kUndoNames[control]);
}

// Saves the values of the registered controllers. Callers do this after the change has been made,
// so a step holds the state that its name led to. The size is passed along, so zero bytes in the
// data do no harm.
void TChromletColorMatchDlg::AddMatchUndoStep(const std::string& name) {
  std::ostringstream stream;
  Controllers.SaveControllerValues(stream);
  const std::string bytes = stream.str();
  UndoList.AddState(bytes.data(), bytes.size(), name);
}

void TChromletColorMatchDlg::LoadUndoState(const std::vector<uint8_t>& state) {
  // Loading sets several controls; with the handlers silenced, undoing cannot add new steps to the
  // list it is walking through, and one matching below covers them all.
  ++reentry_;
  std::istringstream stream(std::string(state.begin(), state.end()));
  Controllers.LoadControllerValues(stream);
  --reentry_;
  SelectColorModel(uint8_t(ColorModelComboBox->SelectorPosition()));
  StartMatching();
  DoMatching();
}

void TChromletColorMatchDlg::Undo() {
  std::vector<uint8_t> state;
  std::string caption;
  if (!UndoList.Undo(state, caption)) {
    const QRect f = frameGeometry();
    // bottom() is the last row inside the frame, so one more puts the notice directly beneath the
    // window: top 100 and height 550 give bottom 649 and a notice at 650.
    Notifier->Popup(f.left(), f.bottom() + 1, f.width(), u"No undo steps available");
    return;
  }
  LoadUndoState(state);
}

// The counterpart of Undo: it loads the next state through the same LoadUndoState, or shows a
// notice below the window when there is none.
void TChromletColorMatchDlg::Redo() {
  std::vector<uint8_t> state;
  std::string caption;
  if (!UndoList.Redo(state, caption)) {
    const QRect f = frameGeometry();
    Notifier->Popup(f.left(), f.bottom() + 1, f.width(), u"No redo steps available");
    return;
  }
  LoadUndoState(state);
}

// Puts the sliders back to the Reset column of the table, the two method lists to their first
// entry and Double to off, then matches once. The colour model and Similar images keep their
// settings.
void TChromletColorMatchDlg::Reset() {
  try {
    ++reentry_;
    MatchingDoubleCheckBox->SetChecked(false);
    HueMatchingMethodComboBox->SetSelectorPosition(0);
    MatchingCurvesExtractorMethodComboBox->SetSelectorPosition(0);
    for (int32_t i = 0; i < kMatchControlCount; ++i) Sliders[size_t(i)]->SetValue(kMatchControls[i].Reset);
    --reentry_;
    StartMatching();
    DoMatching();
  } catch (const std::exception&) {
    // The exception may have come before or after the decrement, so the counter is set to zero
    // outright; left above zero it would silence the controls for good.
    reentry_ = 0;
    ShowMessageProc("Exception in ColorMatchResetButtonClick");
  }
}

// Clears the five depth sliders and leaves the de-grade, range, area and locked hue settings
// alone. One matching and one undo step cover the whole group.
void TChromletColorMatchDlg::ToZero() {
  ++reentry_;
  for (int32_t i : {mcWhiteBalance, mcHue, mcSaturation, mcLuminance, mcCurvesGrading}) Sliders[size_t(i)]->SetValue(0);
  --reentry_;
  StartMatching();
  DoMatching();
  AddMatchUndoStep("Reset to zero");
}

// Moves to the previous (-1) or next (1) reference. The old prepared images are released before
// the owner loads another reference, and the new ones must be prepared before StartMatching can
// measure them.
void TChromletColorMatchDlg::StepReference(int32_t direction) {
  if (!Owner) return;
  ReleaseSourceImages();
  Owner->LoadNeighbourReference(direction);
  PrepareSourceImages();
  StartMatching();
  DoMatching();
}

void TChromletColorMatchDlg::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored; only a show requested by the program sets the dialog up again.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TChromletColorMatchDlg::FormShow() {
  try {
    // Takes over the owner's colour model and compare state without letting the handlers send them
    // back or start a matching for each.
    ++reentry_;
    ShowEffectCheckBox->SetChecked(true);
    if (Owner) {
      ColorModelComboBox->SetSelectorPosition(Owner->MainColorModel());
      MatchCompareCheckBox->SetStateSilent(Owner->MainShowReference());
    }
    --reentry_;
    SelectColorModel(uint8_t(ColorModelComboBox->SelectorPosition()));
    MakeHueScale();
    StartMatching();
    DoMatching();
  } catch (const std::exception&) {
    reentry_ = 0;
    ShowMessageProc("Exception in FormShow");
  }
}

// Handles the shortcuts before QDialog sees them; other keys go on to it, which keeps Escape and
// Enter working.
void TChromletColorMatchDlg::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
  if (ctrl && event->key() == Qt::Key_Z) {
    shift ? Redo() : Undo();
    return;
  }
  if (alt && shift && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    StepReference(event->key() == Qt::Key_Left ? -1 : 1);
    return;
  }
  if (alt && shift && event->key() == Qt::Key_S) {
    // Smoothing has no control in the dialog. It reaches the analysis only through Settings, so
    // both stages are rerun.
    SmoothingOn = !SmoothingOn;
    StartMatching();
    DoMatching();
    return;
  }
  if (event->key() == Qt::Key_Backslash) {
    ShowEffectCheckBox->SetChecked(!ShowEffectCheckBox->Checked());
    // Passes the new state on directly, inverted as in the click handler.
    if (Owner) Owner->SetMainShowBefore(!ShowEffectCheckBox->Checked());
    return;
  }
  if (event->key() == Qt::Key_Equal) {
    MatchCompareCheckBox->SetState(!MatchCompareCheckBox->State());
    if (Owner) Owner->SetMainShowReference(MatchCompareCheckBox->State());
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TChromletColorMatchDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MatchingReferenceImage &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    // Pressing shows the reference before de-grading and releasing brings the de-graded one back;
    // if the wanted image does not exist, the picture stays as it is.
    const TImage32& shown =
        event->type() == QEvent::MouseButtonPress ? Analysis.ReducedReference : Analysis.DegradedReference;
    if (shown.Data)
      MatchingReferenceImage->setPixmap(QPixmap::fromImage(
          ToQImage(shown).scaled(MatchingReferenceImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return true;
  }
  // Double clicks on the other pictures freeze or release the source distribution. With Shift and
  // Alt held they open a distribution window instead, and Ctrl then selects saturation rather than
  // hue amount.
  if (event->type() == QEvent::MouseButtonDblClick && watched != MatchingReferenceImage) {
    const Qt::KeyboardModifiers keys = static_cast<QMouseEvent*>(event)->modifiers();
    if ((keys & Qt::ShiftModifier) && (keys & Qt::AltModifier)) {
      ShowDistributionWave(watched == MatchingSourceDistributionImage, (keys & Qt::ControlModifier) != 0);
      return true;
    }
    FrozenSource = !FrozenSource;
    StartMatching();
    DoMatching();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TChromletColorMatchDlg::ShowDistributionWave(bool fromSource, bool saturation) {
  try {
    const TColorMatchingProfile& profile = (fromSource ? Analysis.Source : Analysis.Reference).Highlights;
    TSample32 values;
    // Normalize changes the samples, so it works on a copy and the profile used for matching stays
    // as it is.
    values.CopyFrom(saturation ? profile.Saturation : profile.HueAmount);
    if (saturation) values.Normalize();
    TWaveWindowForm wave(this);
    wave.setWindowTitle(Tr(saturation ? "Avg saturation distribution" : "Hue amount distribution"));
    wave.SetSamples(values);
    // Blocks until the window is closed. The window lives on the stack and is destroyed at the end
    // of this block, ahead of its parent, so Qt does not delete it a second time.
    wave.exec();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TChromletColorMatchDlg.ShowDistributionWave");
  }
}

}  // namespace chromlet
