// The View menu offscreen: view modes by item, comparison switches (not behind a modal dialog,
// the right click for stacked), Show Before and Show Result, the Before picture with the
// reference shown, the picker's format cycle, its marks on the editors and the A/B grids'
// overlay.
#include <QDialog>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/KivPanel.h"
#include "components/gui/GSwitch.h"
#include "components/gui/ImageWithZoom.h"
#include "colour/LibColorSpaces.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Masks.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_Distributions.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "mainwindow/ChromletMain_View.h"
#include "matching/ColorChecker.h"
#include "tests/mainwindow/presets/MainFormFixture.h"

namespace chromlet {
namespace {

using TViewFixture = TMainFormFixture;

TEST(ViewModes, ByTag) {
  // Tag 9 (false colours) is mode 9 and Tag 10 (CMYK black) mode 8, not the other way round.
  const uint8_t expected[] = {0, 1, 0, 2, 3, 4, 5, 6, 7, 9, 8, 0};
  for (int32_t tag = 0; tag < 12; ++tag) EXPECT_EQ(ViewModeOfTag(tag), expected[tag]) << tag;
  EXPECT_EQ(NextPickerMode(0, false), 7);
  EXPECT_EQ(NextPickerMode(7, true), 0);
  EXPECT_EQ(NextPickerMode(-1, true), 0);
}

TEST_F(TViewFixture, ChannelItemsSetTheViewMode) {
  form->Action("SingleChannelFalseColors")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 9);
  EXPECT_TRUE(form->Action("SingleChannelFalseColors")->isChecked());
  QAction* copy = form->ImagePopupMenu->findChild<QAction*>(QStringLiteral("SingleChannelFalseColorsCopy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isChecked());
  form->Action("SingleChannelCMYKBlack")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 8);
  EXPECT_FALSE(form->Action("SingleChannelFalseColors")->isChecked());
  EXPECT_FALSE(copy->isChecked());
  form->Action("Showclipwarnings1")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 1);
  EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("(Clip warnings)")));
  form->Action("SingleChannelRGB")->trigger();
  EXPECT_EQ(form->ImageWithZoom1->ViewMode, 0);
  EXPECT_FALSE(form->Action("Showclipwarnings1")->isChecked());
  form->SingleChannelRGBClick(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "SingleChannelRGBClick error = sender=nil");
}

TEST_F(TViewFixture, CompareSwitches) {
  ASSERT_NE(form->CompareCheckBox, nullptr);
  // With comparing off from the start the view carries no caption.
  EXPECT_FALSE(form->CompareCheckBox->State());
  EXPECT_EQ(form->ImageWithZoom1->ViewZoomMain.Caption, u"");
  // C behind a modal dialog does nothing.
  QDialog dialog(form.get());
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 2000));
  form->Action("Compare1")->trigger();
  EXPECT_FALSE(form->Action("Compare1")->isChecked());
  EXPECT_FALSE(form->CompareCheckBox->State());
  EXPECT_FALSE(form->ImageWithZoom1->Compare);
  dialog.hide();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 2000));

  form->Action("Compare1")->trigger();
  EXPECT_TRUE(form->CompareCheckBox->State());
  EXPECT_TRUE(form->ImageWithZoom1->Compare);
  EXPECT_EQ(form->ImageWithZoom1->ViewZoomMain.Caption, u"After");
  // A right click on the switch stacks the comparison and leaves it on.
  QTest::mouseClick(form->CompareCheckBox, Qt::RightButton);
  EXPECT_TRUE(form->CompareVertical);
  EXPECT_TRUE(form->ImageWithZoom1->VerticalCompare());
  EXPECT_TRUE(form->Action("Comparevertical1")->isChecked());
  EXPECT_TRUE(form->CompareCheckBox->State());
  // A left click switches comparing off; the menu follows.
  QTest::mouseClick(form->CompareCheckBox, Qt::LeftButton);
  EXPECT_FALSE(form->CompareCheckBox->State());
  EXPECT_FALSE(form->Action("Compare1")->isChecked());
  EXPECT_EQ(form->ImageWithZoom1->ViewZoomMain.Caption, u"");
  form->Action("Splitcompare1")->trigger();
  EXPECT_TRUE(form->ImageWithZoom1->Compare);
  EXPECT_TRUE(form->ImageWithZoom1->SplitCompare);
}

TEST_F(TViewFixture, BeforeResultAndTheReferenceAsBefore) {
  form->Action("MenuViewShowBefore1")->trigger();
  EXPECT_TRUE(form->ImageWithZoom1->ShowBefore());
  EXPECT_FALSE(form->Action("ShowResult1")->isChecked());
  form->Action("MenuViewShowBefore1")->trigger();
  EXPECT_FALSE(form->ImageWithZoom1->ShowBefore());
  EXPECT_TRUE(form->Action("ShowResult1")->isChecked());

  ASSERT_TRUE(form->LoadWorkingImage(QStringLiteral(CHROMLET_TEST_DATA "/components/coffee.png").toStdU16String()));
  form->Action("Compare1")->trigger();
  TImageWithZoom& view = *form->ImageWithZoom1;
  ASSERT_NE(view.ViewZoomBefore.Pane, nullptr);
  QImage reference(64, 48, QImage::Format_BGR888);
  reference.fill(QColor(200, 30, 40));
  view.SetShowReference(true);
  view.ViewZoomReference.Bitmap = reference;
  form->RenderBefore();
  EXPECT_EQ(view.ViewZoomBefore.Bitmap, reference);
  EXPECT_FALSE(form->Action("Zoomreferencein1")->isEnabled());
}

TEST_F(TViewFixture, StartPointsOnTheGrids) {
  ASSERT_NE(form->DisplacementGridBox1, nullptr);
  form->Action("Showstartpoints1")->trigger();
  EXPECT_TRUE(form->DisplacementGridBox1->ShowStartDotsPos());
  EXPECT_TRUE(form->DisplacementGridBox2->ShowStartDotsPos());
  form->Action("Startpointsonlyforpinnedpoints1")->trigger();
  EXPECT_TRUE(form->DisplacementGridBox1->ShowStartDotsPosOnlyTouched());
  form->Action("Showstartpoints1")->trigger();
  EXPECT_FALSE(form->DisplacementGridBox1->ShowStartDotsPos());
}

TEST_F(TViewFixture, PickerFormatCycle) {
  ASSERT_NE(form->PickerLabelOld, nullptr);
  form->PickerColor = 0xFF804020;  // BGRA: red 0x80, green 0x40, blue 0x20
  form->PickerMode = 0;
  for (int i = 0; i < 8; ++i) QTest::mouseClick(form->PickerLabelOld, Qt::LeftButton);
  EXPECT_EQ(form->PickerMode, 0);
  EXPECT_TRUE(form->PickerLabelOld->text().contains(QStringLiteral("128"))) << form->PickerLabelOld->text().toStdString();
  EXPECT_EQ(form->PickerLabelOld->text().count(QLatin1Char('\n')), 1);
  QTest::mouseClick(form->PickerLabelOld, Qt::RightButton);
  EXPECT_EQ(form->PickerMode, 7);
  form->PickerUndisplaced = true;
  form->UpdatePicker();
  EXPECT_EQ(form->PickerResultColor, form->PickerColor);
  EXPECT_EQ(form->PickerLabelOld->text().count(QLatin1Char('\n')), 0);
}

// The A/B highlights grid pulled to half its radius, the step on and baked: the A/B stage
// then changes every colour's chroma, so the stage a picker reading follows shows.
void HalveTheABGrid(TChromletMainForm& form) {
  T2DEnvelopeDots& g = *form.State.Preset->ABGrid->Highlights->Grid;
  for (int32_t k = 0; k < g.DotCount(); ++k) {
    TDotPoint& d = g.DotAt(k);
    d.X /= 2;
    d.Y /= 2;
    d.Pinned = 1;
  }
  form.SetPageSwitch(2, true);
  form.State.InvalidateStages(0);
  form.State.UpdateImage(true, true);
}

void ShowButton(TChromletMainForm& form, int32_t button) {
  form.PagesRadioGroup->SetItemIndex(button);
  form.ShowPage(button);
}

// A cached stage's colour in the picture's gamma (the stages after log decoding end in linear
// light).
uint32_t ThroughStage(TChromletMainForm& form, int32_t stage, uint32_t colour) {
  const T3DLut& lut = form.State.PresetCalculator->StageLuts[size_t(stage)];
  if (!lut.Valid) return colour;
  const uint32_t out = lut.ColorSpace == lcsProfileRGB ? lut.ProcessColorBGRA32Unchecked(colour)
                                                       : lut.ProcessColorBGRA32InGammaProfile(colour);
  return (out & 0x00FFFFFFu) | (colour & 0xFF000000u);
}

std::array<float, 3> ModelOf(TChromletMainForm& form, uint32_t colour) {
  float l = 0, a = 0, b = 0;
  form.ColorToGridModel(colour, l, a, b);
  return {a, b, l};
}

// The grid model colour follows the A/B grid's input on the A/B page and the stage after it
// elsewhere; the curves mark the colour on the Curves page only, and only while picking.
TEST_F(TViewFixture, PickerReadingFollowsThePageAndMarksTheCurves) {
  HalveTheABGrid(*form);
  constexpr uint32_t kColour = 0xFF2A8AD8;  // a saturated blue
  form->PickerColor = kColour;
  form->PickerActive = true;
  form->PickerUndisplaced = false;
  const std::array<float, 3> input = ModelOf(*form, ThroughStage(*form, 1, kColour));
  ASSERT_TRUE(form->State.PresetCalculator->StageLuts[1].Valid);

  ShowButton(*form, 2);
  form->UpdatePicker();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(form->PickerModelColor[size_t(i)], input[size_t(i)], 1e-4f) << i;
  EXPECT_EQ(form->CurvesMRGBGraphBox->GetEnvelope(0).MarkerX, -1);

  ShowButton(*form, 4);
  form->UpdatePicker();
  // (A stage the calculator has not kept is read as the picked colour itself.)
  const std::array<float, 3> elsewhere = ModelOf(*form, ThroughStage(*form, 2, kColour));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(form->PickerModelColor[size_t(i)], elsewhere[size_t(i)], 1e-4f) << i;
  // Normal mode: R, G and B curves at the colour's channels after the stage before the curves.
  const uint32_t curvesIn = ThroughStage(*form, 3, kColour);
  const int32_t shifts[3] = {16, 8, 0};
  for (int i = 1; i < 4; ++i)
    EXPECT_NEAR(form->CurvesMRGBGraphBox->GetEnvelope(i).MarkerX,
                double((curvesIn >> shifts[i - 1]) & 0xFF) / 255.0 * TEnvelopeDots::kMaxX, 1.0)
        << i;
  float l = 0, a = 0, b = 0;
  form->ColorToGridModel(ThroughStage(*form, 2, kColour), l, a, b);
  EXPECT_NEAR(form->CurvesSaturationLuminanceGraphBox->GetEnvelope(0).MarkerX, l / 100.0 * TEnvelopeDots::kMaxX, 1.0);
  EXPECT_NEAR(form->CurvesSaturationLuminanceGraphBox->GetEnvelope(3).MarkerX,
              std::min(1.0, std::hypot(a, b) / 130.0) * TEnvelopeDots::kMaxX, 1.0);

  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) {
    QTest::qWait(20);
    form->CurvesMRGBGraphBox->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/curves_marks.png"));
  }
  // A stage that ends in linear light (log decoding, a linear mix) is read in the picture's
  // gamma, without the lookup's colour-space warning (a box that re-entered the picker).
  messages.clear();
  form->State.PresetCalculator->StageLuts[0].ColorSpace = lcsLinearRGB;
  form->ExperimentalG = true;
  form->UpdatePicker();
  form->ExperimentalG = false;
  form->State.PresetCalculator->StageLuts[0].ColorSpace = lcsProfileRGB;
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Leaving the picture clears the marks and keeps the last reading.
  form->ImageWithZoom1MouseLeave();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form->CurvesMRGBGraphBox->GetEnvelope(i).MarkerX, -1) << i;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(form->PickerModelColor[size_t(i)], elsewhere[size_t(i)], 1e-4f) << i;
}

// On the Tools page the mask curves mark the picked colour as the mask keys it (the key's red
// on curve 1; red, green and blue on the three curves of HSP and LCH), not the colour itself;
// the 3D mask, another page and leaving the picture clear the marks.
TEST_F(TViewFixture, PickerMarksTheMaskCurvesByTheKey) {
  TMaskAdjustments* mask = form->CurrentMask();
  ASSERT_NE(mask, nullptr);
  TEnvelopeGraphBox* const boxes[3] = {form->Mask1CurveEnvelopeGraphBox, form->Mask2CurveEnvelopeGraphBox,
                                       form->Mask3CurveEnvelopeGraphBox};
  for (TEnvelopeGraphBox* box : boxes) ASSERT_NE(box, nullptr);
  constexpr uint32_t kColour = 0xFF2A8AD8;  // red 0x2A, green 0x8A, blue 0xD8
  // The key inverts every channel: a mark at the colour's own channels would be wrong.
  const auto invertedKey = [&] {
    const TDocumentMutex::TMainScope held(form->State.DocumentMutex, true);
    T3DLut& key = form->State.PresetCalculator->MaskWorkLut;
    ASSERT_TRUE(key.SetSize(2));
    key.SetDefault();
    for (float* plane : {key.PlaneR, key.PlaneG, key.PlaneB})
      for (int i = 0; i < 8; ++i) plane[i] = 1.0f - plane[i];
    key.Valid = true;
  };
  const auto at = [](int32_t byte) { return int32_t(std::lround(double(255 - byte) / 255.0 * TEnvelopeDots::kMaxX)); };
  const int32_t kR = at(0x2A), kG = at(0x8A), kB = at(0xD8);
  struct TCase {
    int32_t Type, Page;
    bool Active;
    int32_t Marks[3];
  };
  const TCase cases[] = {
      {8, 6, true, {kR, -1, -1}},   // luminance: one curve
      {20, 6, true, {kR, kG, kB}},  // HSP: three curves
      {21, 6, true, {kR, kG, kB}},  // LCH
      {22, 6, true, {-1, -1, -1}},  // the 3D mask has no curve
      {8, 4, true, {-1, -1, -1}},   // another page
      {20, 6, false, {-1, -1, -1}}, // not picking
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type * 100 + c.Page);
    mask->MaskType->SetValue(c.Type);
    ShowButton(*form, c.Page);
    invertedKey();
    form->PickerColor = kColour;
    form->PickerUndisplaced = false;
    form->PickerActive = c.Active;
    form->UpdatePicker();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(boxes[i]->CurrentCurve().MarkerX, c.Marks[i], c.Marks[i] < 0 ? 0 : 1) << i;
  }
  mask->MaskType->SetValue(20);
  ShowButton(*form, 6);
  invertedKey();
  form->PickerActive = true;
  form->UpdatePicker();
  ASSERT_GE(form->Mask1CurveEnvelopeGraphBox->CurrentCurve().MarkerX, 0);
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) {
    QTest::qWait(20);
    form->MaskPanel->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/mask_marks.png"));
  }
  form->ImageWithZoom1MouseLeave();
  for (TEnvelopeGraphBox* box : boxes) EXPECT_EQ(box->CurrentCurve().MarkerX, -1);
}

// On the A/B page the strip beside the balance slider shows the picked A/B left and where the
// grid moves it right, from white at the top; its line sits at the picked lightness. The C/L
// page's axis picture moves its red cross to the picked colour.
TEST_F(TViewFixture, PickerRedrawsTheGradientStripAndTheAxisPicture) {
  HalveTheABGrid(*form);
  ShowButton(*form, 2);
  QTest::qWait(20);
  TKivImage* strip = form->ABGradientImage;
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->geometry(), QRect(form->DisplacementGridBox1->width() + 6, 51, 22, form->ABPanel->height() - 104 -
                                                                                      (form->ABPanel->width() < 600 ? 26 : 0)));
  form->PickerColor = 0xFF2A8AD8;
  form->PickerUndisplaced = false;
  form->PickerActive = true;
  form->UpdatePicker();
  const QImage picture = strip->Background();
  ASSERT_EQ(picture.width(), 22);
  ASSERT_EQ(picture.height(), strip->height());
  const int mid = picture.height() / 2;
  // The halved grid pulls the colour toward grey: the right half is less saturated.
  const auto chroma = [](QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}); };
  EXPECT_GT(chroma(picture.pixel(0, mid)), chroma(picture.pixel(21, mid)) + 10);
  EXPECT_EQ(picture.pixel(0, mid), picture.pixel(10, mid));
  EXPECT_GT(qGray(picture.pixel(0, 0)), qGray(picture.pixel(0, picture.height() - 1)));
  const QImage shot = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) {
    form->ABPanel->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/ab_gradient.png"));
  }
  const float l = form->PickerModelColor[2];
  const int row = ABGradientMarkerRow(l, strip->height());
  const QRgb line = l >= 50 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
  for (int x : {0, 11, 21}) EXPECT_EQ(shot.pixel(x, row) & 0xFFFFFFu, line & 0xFFFFFFu) << x;
  // Picked without the LUT: nothing is displaced.
  form->PickerUndisplaced = true;
  form->UpdatePicker();
  EXPECT_EQ(strip->Background().pixel(0, mid), strip->Background().pixel(21, mid));

  form->PickerUndisplaced = false;
  ShowButton(*form, 3);
  QTest::qWait(20);
  TKivImage* axis = form->CLAxisPositionImage;
  ASSERT_NE(axis, nullptr);
  for (uint32_t colour : {0xFF2A8AD8u, 0xFFD88A2Au}) {
    form->PickerColor = colour;
    form->UpdatePicker();
    const QImage a = axis->Background();
    ASSERT_FALSE(a.isNull());
    const int px = int(std::nearbyint((form->PickerModelColor[0] + 100.0f) / 200.0f * float(a.width() - 1)));
    const int py = int(std::nearbyint((100.0f - form->PickerModelColor[1]) / 200.0f * float(a.height() - 1)));
    ASSERT_TRUE(a.valid(px, py)) << px << "," << py;
    EXPECT_EQ(a.pixel(px, py) & 0xFFFFFFu, 0xFF0000u) << std::hex << colour;
  }
}

// Over the active A/B grid: a cross where the picked colour is, a white line to where the
// grid moves it, and the frame around the nearest dot; nothing on a grid that is not active.
TEST_F(TViewFixture, OverlayShowsThePickedColourAndWhereTheGridMovesIt) {
  HalveTheABGrid(*form);
  ShowButton(*form, 2);
  QTest::qWait(20);
  TDisplacementGridBox& box = *form->DisplacementGridBox1;
  form->ActiveGridBox = &box;
  form->Action("ViewABandCLcolorchangearrow1")->setChecked(true);
  form->PickerModelColor = {48.0f, 36.0f, 50.0f};
  form->PickerActive = true;
  form->PickerUndisplaced = false;
  const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/ab_overlay.png"));
  TGridPoint p{}, d{};
  box.Calibrate(480, 360, p, true);
  float dx = 480, dy = 360;
  box.EditedGrid()->Interpolation(dx, dy);
  box.Calibrate(int32_t(std::lround(dx)), int32_t(std::lround(dy)), d, true);
  ASSERT_GT(std::hypot(p.X - d.X, p.Y - d.Y), 20.0);
  EXPECT_EQ(shot.pixel(p.X, p.Y) & 0xFFFFFFu, 0xFFFFFFu);
  // The line halfway between them.
  int32_t white = 0;
  for (int dy2 = -1; dy2 <= 1; ++dy2)
    for (int dx2 = -1; dx2 <= 1; ++dx2)
      white += (shot.pixel((p.X + d.X) / 2 + dx2, (p.Y + d.Y) / 2 + dy2) & 0xFFFFFFu) == 0xFFFFFFu;
  EXPECT_GE(white, 1);
  // The frame: 14 x 14 pixels around the nearest dot's pixel, in $D0D0D0.
  int32_t col = 0, row = 0;
  box.EditedGrid()->PositionToCell(480, 360, col, row);
  const TDotPoint& dot = box.EditedGrid()->Dots[size_t(col)][size_t(row)];
  TGridPoint at{};
  box.Calibrate(dot.X, dot.Y, at, true);
  int32_t framed = 0;
  for (int y = at.Y - 7; y < at.Y + 7; ++y) framed += (shot.pixel(at.X - 7, y) & 0xFFFFFFu) == 0xD0D0D0u;
  EXPECT_GE(framed, 12);

  form->PickerActive = false;
  form->ActiveGridBox = form->DisplacementGridBox2;
  const QImage plain = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_NE(plain.pixel(p.X, p.Y) & 0xFFFFFFu, 0xFFFFFFu);
  framed = 0;
  for (int y = at.Y - 7; y < at.Y + 7; ++y) framed += (plain.pixel(at.X - 7, y) & 0xFFFFFFu) == 0xD0D0D0u;
  EXPECT_LT(framed, 4);
}


// With "Color Chart points" checked the active A/B grid shows a white line from each kept
// patch's reference to its photographed colour; a patch whose chart entry has no lightness gets
// none.
TEST_F(TViewFixture, OverlayDrawsTheChartPatchesLines) {
  HalveTheABGrid(*form);
  ShowButton(*form, 2);
  QTest::qWait(20);
  TDisplacementGridBox& box = *form->DisplacementGridBox1;
  form->ActiveGridBox = &box;
  form->PickerActive = false;
  form->Action("ViewABandCLcolorchangearrow1")->setChecked(false);
  form->Action("ColorCheckerpoints1")->setChecked(true);
  TChartTool& chart = *form->ChartTool;
  chart.Table.Columns = 2;
  ASSERT_TRUE(chart.Table.SetCount(2));
  chart.Table.Patches[0].L = 50;
  chart.Table.Patches[1].L = 0;
  chart.Kept.Source.Realloc(2, 1);
  chart.Kept.Reference.Realloc(2, 1);
  // B, G, R, weight.
  chart.Kept.Reference.Data[0] = {0.2f, 0.2f, 0.8f, 1};
  chart.Kept.Source.Data[0] = {0.8f, 0.3f, 0.3f, 1};
  chart.Kept.Reference.Data[1] = {0.2f, 0.8f, 0.2f, 1};
  chart.Kept.Source.Data[1] = {0.6f, 0.2f, 0.6f, 1};
  const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/ab_chart_lines.png"));
  const auto pixelOf = [&](uint32_t packed) {
    float l = 0, a = 0, b = 0;
    form->ColorToGridModel(packed, l, a, b);
    TGridPoint p{};
    box.Calibrate(int32_t(std::lround(a * 10)), int32_t(std::lround(b * 10)), p, true);
    return p;
  };
  const auto whiteNear = [&](int32_t x, int32_t y) {
    int32_t white = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) white += (shot.pixel(x + dx, y + dy) & 0xFFFFFFu) == 0xFFFFFFu;
    return white;
  };
  // The photographed colour as the A/B step receives it.
  const TGridPoint r0 = pixelOf(0xFFCC3333u), s0 = pixelOf(form->ColorThroughStage(1, 0xFF4D4DCCu));
  ASSERT_GT(std::hypot(r0.X - s0.X, r0.Y - s0.Y), 20.0) << r0.X << "," << r0.Y << " " << s0.X << "," << s0.Y;
  EXPECT_GE(whiteNear((r0.X + s0.X) / 2, (r0.Y + s0.Y) / 2), 1);
  const TGridPoint r1 = pixelOf(0xFF33CC33u), s1 = pixelOf(form->ColorThroughStage(1, 0xFF993399u));
  EXPECT_EQ(whiteNear((r1.X + s1.X) / 2, (r1.Y + s1.Y) / 2), 0);
  form->Action("ColorCheckerpoints1")->setChecked(false);
}

}  // namespace
}  // namespace chromlet
