// The 2D curves backgrounds and image tools, the page menus' tab presets and the LUT buttons
// beside the version-2 diagram, offscreen; the saved LUT is read back by ffmpeg and ImageMagick.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "core/ColorMatrix.h"
#include "core/ImagesColorModels.h"
#include "core/ImagesVBPP.h"
#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Master.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "mainwindow/ChromletMain_BasicPanel.h"
#include "mainwindow/gui/ChromletMain.h"
#include "windows/ChromletColorMatrixDialog.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "tests/mainwindow/gui/MainFormTest.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

struct TToolPagesOutputsFixture : testing::TMainFormTest {
  void ShowButton(int32_t button) {
    form->PagesRadioGroup->SetItemIndex(button);
    QTest::qWait(5);
  }
  // A view picture of one colour (16 bits a channel, opaque).
  void ViewOfOneColour(uint16_t r, uint16_t g, uint16_t b) {
    const TDocumentMutex::TMainScope held(form->State.DocumentMutex, true);
    form->State.RendererBlock();
    TImageVBPP& v = form->State.ViewSource;
    v.Realloc(64, 48, true);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) v.Image64.Row(y)[x] = {r, g, b, 65535};
  }
  std::array<QImage, 3> Backgrounds() const {
    return {form->CurvesRBDisplacementGridBox->Background(), form->CurvesRGDisplacementGridBox->Background(),
            form->CurvesGBDisplacementGridBox->Background()};
  }
  static double DistanceOfDots(const T2DEnvelopeDots& g, double x, double y) {
    double sum = 0;
    for (const auto& column : g.Dots)
      for (const TDotPoint& d : column) sum += std::hypot(d.X - x, d.Y - y);
    return sum;
  }
};

// Each plane shows the colours its grid gets: an edit of one grid moves the spots of the
// planes after it and leaves the planes before it.
TEST_F(TToolPagesOutputsFixture, TwoDBackgroundsShowTheColoursEachPlaneGets) {
  TChromletMainForm& f = *form;
  ShowButton(5);
  ViewOfOneColour(52000, 30000, 12000);
  f.State.UpdateImage(true, true);
  f.Distributions.Curves2DDirty = true;
  ShowButton(0);
  ShowButton(5);
  EXPECT_FALSE(f.Distributions.Curves2DDirty);
  const std::array<QImage, 3> start = Backgrounds();
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_FALSE(start[i].isNull()) << i;
    EXPECT_EQ(start[i].size(), f.Curves2DGrids()[i]->size()) << i;
  }
  // Another image redraws on the next showing of the page.
  ViewOfOneColour(9000, 50000, 40000);
  f.State.UpdateImage(true, true);
  f.Distributions.Curves2DDirty = true;
  ShowButton(0);
  ShowButton(5);
  EXPECT_NE(Backgrounds()[0], start[0]);
  ViewOfOneColour(52000, 30000, 12000);

  struct TCase {
    TDisplacementGridBox* Box;
    float X, Y;
    bool RGMoves;
  };
  // The colour sits at (blue 183, red 793) on RB and (red 793, green 458) on RG: each grid is
  // pulled beside it.
  for (const TCase& c : {TCase{f.CurvesRBDisplacementGridBox, 300, 680, true},
                         TCase{f.CurvesRGDisplacementGridBox, 680, 340, false}}) {
    SCOPED_TRACE(f.Curves2DGridName(c.Box));
    f.Curves2DResetGlyphSwitchClick();
    // The planes come from the baked stages: each drawing after a bake, the page on.
    f.SetPageSwitch(5, true);
    f.State.UpdateImage(true, true);
    ASSERT_NE(f.State.PresetCalculator->StageLuts[4].PlaneR, nullptr);
    f.Draw2DCurvesDistribution(true);
    const std::array<QImage, 3> before = Backgrounds();
    f.Curves2DPullPush(c.Box, c.X, c.Y, false);
    f.Curves2DPullPush(c.Box, c.X, c.Y, false);
    f.State.UpdateImage(true, true);
    ASSERT_NE(f.State.PresetCalculator->StageLuts[4].PlaneR, nullptr);
    EXPECT_TRUE(f.UpdateDistributionsGlyphSwitch->isVisibleTo(f.Curves2DButtonsPanel));
    f.UpdateDistributionsGlyphSwitch->OnClick(f.UpdateDistributionsGlyphSwitch);
    EXPECT_FALSE(f.UpdateDistributionsGlyphSwitch->isVisibleTo(f.Curves2DButtonsPanel));
    const std::array<QImage, 3> after = Backgrounds();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1] != before[1], c.RGMoves);
    EXPECT_NE(after[2], before[2]);
  }
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) f.grab().save(QString::fromUtf8(shots) + "/curves2d-planes.png");
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// Pull from the image draws the focused (else the RB) grid toward the colour's position; Alt
// pushes; a press on a grid pulls at the pressed position.
TEST_F(TToolPagesOutputsFixture, TwoDPullAndPushFromTheImageAndOverAGrid) {
  TChromletMainForm& f = *form;
  ShowButton(5);
  f.ToolKivRadioGroup->SetItemIndex(2);
  ASSERT_EQ(f.ToolCode(), kToolPullIn);
  f.SetPageSwitch(5, false);
  T2DEnvelopeDots& rb = *Preset().Curves2D->RB->Grid;
  // Red 230, green 64, blue 32: the RB point (blue 125, red 902).
  const uint32_t colour = 0xFFE64020u;
  const double x = 32 * 1000.0 / 255, y = 230 * 1000.0 / 255;
  const double start = DistanceOfDots(rb, x, y);
  f.ColorSourceMouseDown(colour, Qt::LeftButton, 10, 10, false, 0);
  const double pulled = DistanceOfDots(rb, x, y);
  EXPECT_LT(pulled, start - 20);
  EXPECT_EQ(f.LastUndoStepName, "Pull in 2D curves");
  EXPECT_TRUE(f.PagesRadioGroup->GetSwitchState(5));
  f.ColorSourceMouseDown(colour, Qt::LeftButton, 10, 10, false, kToolAlt);
  EXPECT_GT(DistanceOfDots(rb, x, y), pulled + 20);
  EXPECT_EQ(f.LastUndoStepName, "Push out 2D curves");
  // The focused grid takes the tool.
  T2DEnvelopeDots& gb = *Preset().Curves2D->GB->Grid;
  f.CurvesGBDisplacementGridBox->SetManualFocus(true);
  const double gbStart = DistanceOfDots(gb, x, 64 * 1000.0 / 255);
  f.ColorSourceMouseDown(colour, Qt::LeftButton, 10, 10, false, 0);
  EXPECT_LT(DistanceOfDots(gb, x, 64 * 1000.0 / 255), gbStart - 20);
  f.CurvesGBDisplacementGridBox->SetManualFocus(false);
  // Over the RG grid: toward the pressed grid position; the grid's own drag stays off.
  TDisplacementGridBox* rgBox = f.CurvesRGDisplacementGridBox;
  T2DEnvelopeDots& rg = *Preset().Curves2D->RG->Grid;
  TGridPoint at{};
  rgBox->Calibrate(800, 300, at, true);
  const double rgStart = DistanceOfDots(rg, 800, 300);
  QTest::mousePress(rgBox, Qt::LeftButton, Qt::NoModifier, QPoint(at.X, at.Y));
  QTest::mouseRelease(rgBox, Qt::LeftButton, Qt::NoModifier, QPoint(at.X, at.Y));
  EXPECT_LT(DistanceOfDots(rg, 800, 300), rgStart - 20);
  EXPECT_EQ(f.LastUndoStepName, "Pull in 2D curves");
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// "Save Tab preset to file..." of the Volume and Mask menus writes that step's section only.
TEST_F(TToolPagesOutputsFixture, VolumeAndMaskTabPresets) {
  TChromletMainForm& f = *form;
  for (const auto& [item, own, other] : {std::tuple{"mnuVolumeSavePagePresetToFile", "Volume", "Mask"},
                                         std::tuple{"MenuMaskSavePagePresetToFile", "Mask", "Volume"}}) {
    SCOPED_TRACE(item);
    const QString file = folder.filePath(QString::fromLatin1(item) + ".lux");
    f.AskTabPresetFileName = [&](const std::string& filter) {
      EXPECT_EQ(filter, "Chromlet XML Preset (*.lux)|*.lux|*.*|*.*");
      return UTF8ToWide(file.toStdString());
    };
    QAction* action = f.findChild<QAction*>(QString::fromLatin1(item));
    ASSERT_NE(action, nullptr);
    action->trigger();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains(QByteArray("section=\"") + own + "\"")) << text.left(200).toStdString();
    EXPECT_FALSE(text.contains(QByteArray("section=\"") + other + "\""));
    EXPECT_EQ(messages->Texts().size(), 0u);
  }
  // Nothing chosen: nothing written, nothing said.
  f.AskTabPresetFileName = [](const std::string&) { return std::u16string(); };
  f.findChild<QAction*>(QStringLiteral("MenuMaskSavePagePresetToFile"))->trigger();
  EXPECT_TRUE(messages->Texts().empty());
}

// The offsets become minus the dark level: decoded by the image's gamma with the input log
// off, through the log decoder (as a picked colour) with it on.
TEST_F(TToolPagesOutputsFixture, AutoOffsetThroughTheLogDecoderWhenTheInputLogIsOn) {
  TChromletMainForm& f = *form;
  {
    const TDocumentMutex::TMainScope held(f.State.DocumentMutex, true);
    TImageVBPP& source = f.ImageWithZoom1->Source;
    source.Realloc(40, 30, true);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) source.Image64.Row(y)[x] = {uint16_t(6 * 257), uint16_t(13 * 257), uint16_t(26 * 257), 65535};
  }
  TChannelMixerAdjustments& mixer = *Preset().ChannelMixer;
  const auto offsets = [&] {
    return std::array<float, 3>{mixer.OffsetR->Value(), mixer.OffsetG->Value(), mixer.OffsetB->Value()};
  };
  f.Autooffset1Click();
  const std::array<float, 3> plain = offsets();
  EXPECT_NEAR(plain[0], 0.5f - 0.5f * f.LinearOfPickedChannel(6 / 255.0f), 1e-4f);
  EXPECT_EQ(f.LastUndoStepName, "Channel Mixer Auto Offset");
  f.InputLogComboBox->SetSelectorPosition(1);
  ASSERT_NE(Preset().LogDecoder->InputLog->Value(), 0);
  f.Autooffset1Click();
  const std::array<float, 3> log = offsets();
  float r = 0, g = 0, b = 0;
  ASSERT_TRUE(f.PickedColorToLinear(0xFF060D1Au, r, g, b, true));
  EXPECT_NEAR(log[0], std::clamp(0.5f - 0.5f * r, 0.0f, 1.0f), 1e-4f);
  EXPECT_NEAR(log[1], std::clamp(0.5f - 0.5f * g, 0.0f, 1.0f), 1e-4f);
  EXPECT_NEAR(log[2], std::clamp(0.5f - 0.5f * b, 0.0f, 1.0f), 1e-4f);
  EXPECT_GT(std::abs(log[0] - plain[0]) + std::abs(log[2] - plain[2]), 1e-3f);
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// The channel-mixer image tools: tool 1 randomises the matrix and keeps the picked colour, pull
// and push follow the rule selectors (shown for them only), tool 0 drags the colour.
TEST_F(TToolPagesOutputsFixture, ChannelMixerImageTools) {
  TChromletMainForm& f = *form;
  ShowButton(0);
  TChannelMixerAdjustments& mixer = *Preset().ChannelMixer;
  const uint32_t colour = 0xFFC08040u;
  float c[3];
  f.ChannelMixerDecodePicked(colour, c);
  auto apply = [&](const TColorMatrix& m, int row) {
    return m.M[row * 3] * c[0] + m.M[row * 3 + 1] * c[1] + m.M[row * 3 + 2] * c[2];
  };
  TColorMatrix before, after;
  mixer.GetMatrix(before);
  f.ToolKivRadioGroup->SetItemIndex(1);
  f.ColorSourceMouseDown(colour, Qt::LeftButton, 10, 10, false, 0);
  mixer.GetMatrix(after);
  double moved = 0;
  for (int i = 0; i < 9; ++i) moved += std::abs(after.M[i] - before.M[i]);
  EXPECT_GT(moved, 0.05);
  for (int row = 0; row < 3; ++row) EXPECT_NEAR(apply(after, row), apply(before, row), 0.01) << row;
  EXPECT_EQ(f.LastUndoStepName, "Channel mixer hue rotate");
  EXPECT_FALSE(f.CMRedRuleRadioGroup->isVisibleTo(f.ChannelMixerTabSheet));

  // Pull with "R^" on the red row: its red element goes down, push takes it up.
  f.ToolKivRadioGroup->SetItemIndex(2);
  EXPECT_TRUE(f.CMRedRuleRadioGroup->isVisibleTo(f.ChannelMixerTabSheet));
  f.CMRedRuleRadioGroup->SetItemIndex(1);
  f.CMGreenRuleRadioGroup->SetItemIndex(0);
  f.CMBlueRuleRadioGroup->SetItemIndex(0);
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) f.grab().save(QString::fromUtf8(shots) + "/mixer-rules.png");
  mixer.GetMatrix(before);
  f.ColorSourceMouseDown(colour, Qt::LeftButton, 10, 10, false, 0);
  mixer.GetMatrix(after);
  EXPECT_LT(after.M[0], before.M[0] - 0.003);
  for (int i = 3; i < 9; ++i) EXPECT_NEAR(after.M[i], before.M[i], 2e-3) << i;
  f.ColorSourceMouseDown(colour, Qt::LeftButton, 10, 10, false, kToolAlt);
  TColorMatrix back;
  mixer.GetMatrix(back);
  EXPECT_GT(back.M[0], after.M[0] + 0.003);

  // Tool 0: a drag upwards saturates, the release records it.
  f.ToolKivRadioGroup->SetItemIndex(0);
  mixer.GetMatrix(before);
  f.ColorSourceMouseDown(colour, Qt::LeftButton, 200, 100, false, 0);
  ASSERT_TRUE(f.ImageMouse.ChannelMixerDrag);
  f.ChannelMixerColorDragMove(100, 50);
  mixer.GetMatrix(after);
  moved = 0;
  for (int i = 0; i < 9; ++i) moved += std::abs(after.M[i] - before.M[i]);
  EXPECT_GT(moved, 0.05);
  f.ColorSourceMouseUp(colour, 0);
  EXPECT_FALSE(f.ImageMouse.ChannelMixerDrag);
  EXPECT_EQ(f.LastUndoStepName, "Change color hue/saturation with Channel Mixer");
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// "Create 3DHLS Mask from Local Swatches": orange swatches from dark to light select orange
// nodes of every level between and no blue ones; swatches of one lightness give the message.
TEST_F(TToolPagesOutputsFixture, SwatchMaskFromLocalSwatches) {
  TChromletMainForm& f = *form;
  f.CreateMatchingForms();
  ASSERT_NE(f.AnalyzerForm, nullptr);
  auto swatch = [](int r, int g, int b) {
    TSwatchState s;
    s.Color1 = uint32_t(r | g << 8 | b << 16);
    s.Local = true;
    return s;
  };
  const int32_t steps = f.UndoStepsRecorded;
  f.AnalyzerForm->SetSwatchStates({swatch(120, 60, 20), swatch(122, 61, 21)});
  f.Create3DHLSmaskfromLocalswatches1Click();
  EXPECT_TRUE(messages->Contains("Swatches luminance range is too low to create the mask. Please add more swatches."));
  EXPECT_EQ(f.UndoStepsRecorded, steps);
  messages->Clear();
  f.AnalyzerForm->SetSwatchStates({swatch(80, 40, 10), swatch(150, 80, 30), swatch(230, 150, 90)});
  f.findChild<QAction*>(QStringLiteral("Create3DHLSMaskfromLocalSwatches1"))->trigger();
  EXPECT_EQ(f.LastUndoStepName, "Create 3DHLS Mask from Local Swatches");
  TMaskAdjustments& mask = *Preset().Mask;
  EXPECT_EQ(mask.MaskType->Value(), 22);
  const T3DLut& m = mask.Mask3D;
  const int32_t nH = m.NumLevelsRH, nS = m.NumLevelsGS, nL = m.NumLevelsBL;
  auto at = [&](float h, float s, float l) {
    const int32_t i = int32_t(std::lround(h * (nH - 1))), j = int32_t(std::lround(s * (nS - 1))),
                  k = int32_t(std::lround(l * (nL - 1)));
    return m.PlaneR[i + int64_t(nH) * (j + int64_t(nS) * k)];
  };
  float h = 0, s = 0, l = 0;
  RGBToHSL(150 / 255.0f, 80 / 255.0f, 30 / 255.0f, h, s, l);
  EXPECT_EQ(at(h, s, l), 1.0f);
  EXPECT_EQ(at(0.62f, s, l), 0.0f);  // blue
  EXPECT_EQ(at(h, s, 0.98f), 0.0f);  // beyond the lightest swatch
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// "3D HSL": a press paints the colour's cell into the 3D mask (Alt takes it out), a drag goes
// on painting, the release records one step.
TEST_F(TToolPagesOutputsFixture, Mask3DPaintFromTheImage) {
  TChromletMainForm& f = *form;
  ShowButton(6);
  f.Mask1ChannelComboBoxController->SetSelectorPosition(22);
  f.ToolKivRadioGroup->SetItemIndex(0);
  const T3DLut& m = Preset().Mask->Mask3D;
  const int32_t nH = m.NumLevelsRH, nS = m.NumLevelsGS, nL = m.NumLevelsBL;
  auto cell = [&](uint32_t colour) {
    float h = 0, s = 0, l = 0;
    RGBToHSL(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f,
             h, s, l);
    const auto index = [](float v, int32_t n) { return std::clamp(int32_t(v * float(n - 1)), 0, n - 1); };
    return m.PlaneR[index(h, nH) + int64_t(nH) * (index(s, nS) + int64_t(nS) * index(l, nL))];
  };
  const uint32_t orange = 0xFFC06020u, teal = 0xFF20A0A0u;
  ASSERT_EQ(cell(orange), 0.0f);
  const int32_t steps = f.UndoStepsRecorded;
  f.ColorSourceMouseDown(orange, Qt::LeftButton, 10, 10, false, 0);
  EXPECT_EQ(cell(orange), 1.0f);
  ASSERT_TRUE(f.ImageMouse.Mask3DPaintDrag);
  f.ColorSourceMouseMove(teal, 0, 12, 12, false);
  EXPECT_EQ(cell(teal), 1.0f);
  f.ColorSourceMouseUp(teal, 0);
  EXPECT_EQ(f.UndoStepsRecorded, steps + 1);
  EXPECT_EQ(f.LastUndoStepName, "Change 3D Mask");
  f.ColorSourceMouseDown(orange, Qt::LeftButton, 10, 10, false, kToolAlt);
  f.ColorSourceMouseUp(orange, kToolAlt);
  EXPECT_EQ(cell(orange), 0.0f);
  EXPECT_EQ(cell(teal), 1.0f);
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// sRGB to Rec.2020 primaries, D65 on both sides: the window's matrix is Little CMS's transform
// between linear profiles built from the same primaries (its columns are the unit colours).
TEST_F(TToolPagesOutputsFixture, ColorSpaceTransformMatrixAgreesWithLittleCms) {
  TChromletMainForm& f = *form;
  const TMatrixSide srgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
  const TMatrixSide rec2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
  f.AskColorSpaceSides = [&](const TColorMatrix*, TMatrixSide& in, TMatrixSide& out) {
    in = srgb;
    out = rec2020;
    return true;
  };
  f.Createcolorspacetransformmatrix1Click(false);
  TColorMatrix exact, shown;
  ASSERT_TRUE(TChromletMainForm::ColorSpaceTransformMatrix(srgb, rec2020, exact));
  Preset().ChannelMixer->GetMatrix(shown);
  auto profile = [](const TMatrixSide& s) {
    const cmsCIExyY white{s.Wx, s.Wy, 1.0};
    const cmsCIExyYTRIPLE primaries{{s.Rx, s.Ry, 1.0}, {s.Gx, s.Gy, 1.0}, {s.Bx, s.By, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    return p;
  };
  cmsHPROFILE in = profile(srgb), out = profile(rec2020);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(t, nullptr);
  for (int column = 0; column < 3; ++column) {
    double unit[3] = {0, 0, 0}, mapped[3] = {0, 0, 0};
    unit[column] = 1;
    cmsDoTransform(t, unit, mapped, 1);
    for (int row = 0; row < 3; ++row) {
      EXPECT_NEAR(exact.M[row * 3 + column], mapped[row], 1e-3) << row << "," << column;
      EXPECT_NEAR(shown.M[row * 3 + column], mapped[row], 3e-3) << row << "," << column;
    }
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
}

bool RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arguments);
  if (!p.waitForFinished(120000)) return false;
  if (output != nullptr) *output = p.readAll();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// ImageMagick's peak channel difference of two pictures as a fraction; -1 when it fails.
double PeakDifference(const QString& a, const QString& b) {
  QByteArray text;
  RunTool("compare", {"-metric", "PAE", a, b, "null:"}, &text);
  const int open = text.indexOf('('), close = text.indexOf(')');
  if (open < 0 || close < open) return -1;
  bool ok = false;
  const double v = text.mid(open + 1, close - open - 1).toDouble(&ok);
  return ok ? v : -1;
}

// A level-8 Hald picture (16 bits) through ffmpeg's lut3d with a saved LUT.
bool HaldThroughLut(const QString& cube, const QString& hald, const QString& out) {
  const QString filter = QStringLiteral("lut3d=file=") + cube + QStringLiteral(":interp=tetrahedral");
  return RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "haldclutsrc=8", "-frames:v", "1", "-pix_fmt",
                            "rgb48be", hald}) &&
         RunTool("ffmpeg", {"-v", "error", "-y", "-i", hald, "-vf", filter, "-pix_fmt", "rgb48be", out});
}

// ImageMagick draws the alpha selection: a 10 x 5 red rectangle opaque in a transparent blue
// field fills the red node of the 3D HSL mask and nothing else; a single opaque pixel leaves
// the mask empty.
TEST_F(TToolPagesOutputsFixture, MaskFromAnImageMagickAlphaRectangle) {
  TChromletMainForm& f = *form;
  ShowButton(6);
  TMaskAdjustments* mask = f.CurrentMask();
  ASSERT_NE(mask, nullptr);
  struct Case {
    const char* Draw;
    int Lit;
  } cases[] = {{"rectangle 0,0 9,4", 1}, {"point 3,3", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Draw);
    const QString png = folder.filePath(QStringLiteral("selection.png"));
    ASSERT_TRUE(RunTool("convert", {"-size", "20x20", "xc:rgba(0,0,255,0)", "+antialias", "-fill", "rgba(255,0,0,1)",
                                    "-draw", QString::fromLatin1(c.Draw), "-depth", "16", "PNG64:" + png}));
    const QImage picture = QImage(png).convertToFormat(QImage::Format_RGBA64);
    ASSERT_EQ(picture.size(), QSize(20, 20));
    TImage64& image = f.ImageWithZoom1->Source.Image64;
    image.Realloc(20, 20);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        const QRgba64 p = picture.pixelColor(x, y).rgba64();
        image.Row(y)[x] = {p.red(), p.green(), p.blue(), p.alpha()};
      }
    f.Create3DHSLMaskfromAlphaSelection1Click();
    EXPECT_EQ(mask->MaskType->Value(), 22);
    int lit = 0;
    for (int64_t i = 0; i < mask->Mask3D.NumPoints; ++i) lit += mask->Mask3D.PlaneR[i] > 0 ? 1 : 0;
    EXPECT_EQ(lit, c.Lit);
    float biggest = 0;
    for (int64_t i = 0; i < mask->Mask3D.NumPoints; ++i) biggest = std::max(biggest, mask->Mask3D.PlaneR[i]);
    EXPECT_EQ(biggest, c.Lit > 0 ? 1.0f : 0.0f);
  }
}

// The version-2 layout takes the Basic panel off the Transform sheet to the tools panel under
// the pages row, starts the pages below it, and gives the A/B panel the sheet.
TEST_F(TToolPagesOutputsFixture, Version2LayoutMovesTheBasicPanelAboveThePages) {
  TChromletMainForm& f = *form;
  ASSERT_EQ(f.BasicPanel->parentWidget(), f.ABGridTabSheet);
  f.ArrangeV2Layout();
  QTest::qWait(5);
  EXPECT_EQ(f.BasicPanel->parentWidget(), f.ToolsPanel);
  EXPECT_TRUE(f.BasicPanel->isVisibleTo(f.ToolsPanel));
  EXPECT_EQ(f.BasicPanel->geometry(), QRect(5, 41, f.ToolsPanel->width() - 10, kBasicPanelHeight));
  EXPECT_EQ(f.PageControl1->y(), f.BasicPanel->geometry().bottom() + 1 + 4);
  EXPECT_EQ(f.BottomPanelHeight, 120);
  EXPECT_EQ(f.BottomToolsPanel->height(), 120);
  // The bottom panel is the window's, under the tools and the image, the diagram as wide.
  EXPECT_EQ(f.BottomToolsPanel->parentWidget(), &f);
  EXPECT_EQ(f.BottomToolsPanel->geometry(), QRect(0, f.height() - 120, f.width(), 120));
  EXPECT_EQ(f.SignalPathImage->width(), f.width() - 100);
  EXPECT_LE(f.ToolsPanel->mapTo(&f, f.ToolsPanel->rect().bottomLeft()).y(), f.BottomToolsPanel->y());
  // The on-image tools row between the pages and the panel.
  EXPECT_LE(f.PageControl1->geometry().bottom(), f.ToolKivRadioGroup->y());
  EXPECT_LE(f.ToolKivRadioGroup->geometry().bottom(), f.ToolsPanel->height());
  EXPECT_EQ(f.ABPanel->height(), f.ABGridTabSheet->height() - 10);
  f.ToolsPanel->resize(f.ToolsPanel->width() + 40, f.ToolsPanel->height());
  QTest::qWait(5);
  EXPECT_EQ(f.BasicPanel->width(), f.ToolsPanel->width() - 10);
  f.ArrangeV2Layout();  // again: nothing moves twice
  EXPECT_EQ(f.BasicPanel->y(), 41);
  if (const char* dir = std::getenv("CHROMLET_LAYOUT_GRAB")) f.grab().save(QString::fromUtf8(dir) + "/v2layout.png");
  // Back: the panel in the tools panel's bottom, the window without a margin.
  f.ArrangeV1Layout();
  QTest::qWait(5);
  EXPECT_EQ(f.BottomToolsPanel->parentWidget(), f.ToolsPanel);
  EXPECT_EQ(f.contentsMargins().bottom(), 0);
  EXPECT_EQ(f.BottomToolsPanel->geometry().bottom(), f.ToolsPanel->height() - 1);
}

// The version-2 layout shows one Tools panel for the selected block, External LUT and master at
// the top; the way back shows all three.
TEST_F(TToolPagesOutputsFixture, Version2ToolsSheetShowsTheSelectedBlocksPanel) {
  TChromletMainForm& f = *form;
  f.ArrangeV2Layout();
  QTest::qWait(5);
  TLUTEffectChain& chain = *Preset().Chain;
  const struct {
    int32_t Type;
    bool ExternalLut, Mask, Master;
  } cases[] = {{17, false, true, false}, {15, false, false, true}, {16, true, false, false}};
  for (const auto& c : cases) {
    const int32_t block = chain.FindFirstBlockOfType(c.Type);
    ASSERT_GT(block, 0) << c.Type;
    f.SelectChainEffect(block);
    EXPECT_TRUE(f.PageShown(f.ToolsTabSheet)) << c.Type;
    EXPECT_EQ(f.ExternalLutKivPanel->isVisibleTo(f.ToolsTabSheet), c.ExternalLut) << c.Type;
    EXPECT_EQ(f.MaskPanel->isVisibleTo(f.ToolsTabSheet), c.Mask) << c.Type;
    EXPECT_EQ(f.MasterPanel->isVisibleTo(f.ToolsTabSheet), c.Master) << c.Type;
  }
  EXPECT_EQ(f.ExternalLutKivPanel->y(), 0);
  EXPECT_EQ(f.MasterPanel->y(), 0);
  f.ArrangeV1Layout();
  for (QWidget* w : std::initializer_list<QWidget*>{f.ExternalLutKivPanel, f.MaskPanel, f.MasterPanel})
    EXPECT_TRUE(w->isVisibleTo(f.ToolsTabSheet)) << w->objectName().toStdString();
  EXPECT_GT(f.MasterPanel->y(), f.MaskPanel->y());
  EXPECT_EQ(f.ExternalLutKivPanel->y(), 4);
}

// The version-2 layout stacks Compare and the three buttons beside the diagram; "Save 3DLUT"
// with the master blend at 0 writes a LUT that ffmpeg applies to a Hald image as the identity.
TEST_F(TToolPagesOutputsFixture, DiagramButtonsAndTheSavedLutIsTheIdentityAtBlendZero) {
  TChromletMainForm& f = *form;
  EXPECT_FALSE(f.SaveTo3dLutButton->isVisibleTo(f.BottomToolsPanel));
  f.ArrangeV2Layout();
  QTest::qWait(5);
  const int32_t left = f.SignalPathImage->width() + 4;
  int32_t top = 2;
  for (TGlyphSwitch* s : {f.CompareCheckBox, f.SaveTo3dLutButton, f.ImageFromPhotoshopGlyphSwitch,
                          f.LutToPhotoshopGlyphSwitch}) {
    EXPECT_TRUE(s->isVisibleTo(f.BottomToolsPanel)) << s->objectName().toStdString();
    EXPECT_EQ(s->geometry().topLeft(), QPoint(left, top)) << s->objectName().toStdString();
    EXPECT_LE(s->geometry().right(), f.BottomToolsPanel->width());
    top += 24;
  }
  EXPECT_EQ(f.AddEffectGlyphSwitch->geometry().topLeft(), QPoint(10, 10));
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) f.grab().save(QString::fromUtf8(shots) + "/diagram-buttons.png");

  // A strong grade, then the master blend at 0.
  Preset().Curves2D->Enabled->SetValue(1);
  Preset().Curves2D->RBEnabled->SetValue(1);
  Preset().Curves2D->RB->Grid->PullInPushOut(900, 100, 0.8f, false, true, false, true, true);
  // The slider's 0 (-200..200): the parameter's middle.
  Preset().Master->Blend->SetValue(0.5f);
  const QString cube = folder.filePath(QStringLiteral("blend0.cube"));
  f.SaveToGiven = true;
  f.SaveToFileName = UTF8ToWide(cube.toStdString());
  QTest::mouseClick(f.SaveTo3dLutButton, Qt::LeftButton, Qt::NoModifier,
                    QPoint(f.SaveTo3dLutButton->width() / 2, f.SaveTo3dLutButton->height() / 2));
  ASSERT_TRUE(QFile::exists(cube)) << (messages->Texts().empty() ? "" : messages->Texts().back());
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) QFile::copy(cube, QString::fromUtf8(shots) + "/blend0.cube");
  const QString hald = folder.filePath(QStringLiteral("hald.png")), out = folder.filePath(QStringLiteral("out.png"));
  ASSERT_TRUE(HaldThroughLut(cube, hald, out));
  const double peak = PeakDifference(hald, out);
  EXPECT_GE(peak, 0.0);
  EXPECT_LE(peak, 1.0 / 255.0);
}

// The mixer set by the numeric entry, saved by "Save 3DLUT" and applied by ffmpeg, equals
// ffmpeg's colorchannelmixer with the same matrix within one level (linear mixing off).
TEST_F(TToolPagesOutputsFixture, SavedMixerLutEqualsFfmpegColorChannelMixer) {
  TChromletMainForm& f = *form;
  ShowButton(0);
  TChannelMixerAdjustments& mixer = *Preset().ChannelMixer;
  mixer.AutoGamma->SetValue(0);
  mixer.ChannelMixerGamma->SetValue(1.0f / 7.0f);
  ASSERT_TRUE(f.SetChannelMixerRowFromText(0, "R: 80 G: 30 B: -10"));
  ASSERT_TRUE(f.SetChannelMixerRowFromText(1, "R: 10 G: 70 B: 20"));
  ASSERT_TRUE(f.SetChannelMixerRowFromText(2, "R: -5 G: 25 B: 80"));
  TColorMatrix m;
  mixer.GetMatrix(m);
  EXPECT_NEAR(m.M[2], -0.1, 3e-3);
  const QString cube = folder.filePath(QStringLiteral("mixer.cube"));
  f.SaveToGiven = true;
  f.SaveToFileName = UTF8ToWide(cube.toStdString());
  f.SaveTo3dLutButtonClick();
  ASSERT_TRUE(QFile::exists(cube)) << (messages->Texts().empty() ? "" : messages->Texts().back());
  const QString hald = folder.filePath(QStringLiteral("hald.png")), ours = folder.filePath(QStringLiteral("ours.png")),
                theirs = folder.filePath(QStringLiteral("theirs.png"));
  ASSERT_TRUE(HaldThroughLut(cube, hald, ours));
  QString mix = QStringLiteral("colorchannelmixer=");
  const char* names[9] = {"rr", "rg", "rb", "gr", "gg", "gb", "br", "bg", "bb"};
  for (int i = 0; i < 9; ++i)
    mix += QString::fromLatin1(names[i]) + "=" + QString::number(m.M[i], 'f', 9) + (i < 8 ? ":" : "");
  ASSERT_TRUE(RunTool("ffmpeg", {"-v", "error", "-y", "-i", hald, "-vf", mix, "-pix_fmt", "rgb48be", theirs}));
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) {
    QFile::copy(ours, QString::fromUtf8(shots) + "/mixer-ours.png");
    QFile::copy(theirs, QString::fromUtf8(shots) + "/mixer-theirs.png");
  }
  // Within a level, but for the few LUT cells where a channel crosses the clip at 1: there the
  // LUT interpolates between a clipped node and an unclipped one (measured 1.06 levels).
  const double peak = PeakDifference(ours, theirs);
  EXPECT_GE(peak, 0.0);
  EXPECT_LE(peak, 1.1 / 255.0);
}

// ImageMagick's alpha rectangle over the red half selects the red hues: the saved LUT, applied
// by ffmpeg, grades the red half and leaves the blue, green and grey quarters as they were.
TEST_F(TToolPagesOutputsFixture, AlphaRectangleMaskLeavesTheOtherHuesUnchangedInFfmpeg) {
  TChromletMainForm& f = *form;
  const QString photo = folder.filePath(QStringLiteral("photo.png")), selection = folder.filePath(QStringLiteral("sel.png")),
                graded = folder.filePath(QStringLiteral("graded.png")), cube = folder.filePath(QStringLiteral("mask.cube"));
  ASSERT_TRUE(RunTool("convert", {"-size", "40x20", "xc:rgb(20%,30%,80%)", "+antialias", "-fill", "rgb(20%,75%,30%)",
                                  "-draw", "rectangle 20,10 39,19", "-fill", "rgb(50%,50%,50%)", "-draw",
                                  "rectangle 30,0 39,9", "-fill", "rgb(80%,20%,15%)", "-draw", "rectangle 0,0 19,19",
                                  "-depth", "16", "PNG48:" + photo}));
  ASSERT_TRUE(RunTool("convert", {photo, "(", "-size", "40x20", "xc:black", "+antialias", "-fill", "white", "-draw",
                                  "rectangle 2,2 11,6", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                                  "-depth", "16", "PNG64:" + selection}));
  const QImage picture = QImage(selection).convertToFormat(QImage::Format_RGBA64);
  ASSERT_EQ(picture.size(), QSize(40, 20));
  TImage64& image = f.ImageWithZoom1->Source.Image64;
  image.Realloc(40, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const QRgba64 c = picture.pixelColor(x, y).rgba64();
      image.Row(y)[x] = {c.red(), c.green(), c.blue(), c.alpha()};
    }
  ShowButton(6);
  f.Create3DHSLMaskfromAlphaSelection1Click();
  TMaskAdjustments* mask = f.CurrentMask();
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(mask->MaskType->Value(), 22);
  f.SetPageSwitch(6, true);
  ASSERT_NE(mask->Enabled->Value(), 0);
  ASSERT_EQ(Preset().MaskDestination->Value(), 0);  // "All"
  // A strong grade: red and blue swapped.
  ShowButton(0);
  ASSERT_TRUE(f.SetChannelMixerRowFromText(0, "R: 0 G: 0 B: 100"));
  ASSERT_TRUE(f.SetChannelMixerRowFromText(2, "R: 100 G: 0 B: 0"));
  f.SaveToGiven = true;
  f.SaveToFileName = UTF8ToWide(cube.toStdString());
  f.SaveTo3dLutButtonClick();
  ASSERT_TRUE(QFile::exists(cube)) << (messages->Texts().empty() ? "" : messages->Texts().back());
  ASSERT_TRUE(RunTool("ffmpeg", {"-v", "error", "-y", "-i", photo, "-vf",
                                 "lut3d=file=" + cube + ":interp=tetrahedral", "-pix_fmt", "rgb48be", graded}));
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) {
    QFile::copy(photo, QString::fromUtf8(shots) + "/mask-photo.png");
    QFile::copy(graded, QString::fromUtf8(shots) + "/mask-graded.png");
  }
  const auto crop = [](const QString& file, const char* region) { return file + QString::fromLatin1(region); };
  for (const char* outside : {"[10x10+20+0]", "[10x10+30+0]", "[20x10+20+10]"}) {
    const double peak = PeakDifference(crop(photo, outside), crop(graded, outside));
    EXPECT_GE(peak, 0.0) << outside;
    EXPECT_LE(peak, 1.0 / 255.0) << outside;
  }
  EXPECT_GT(PeakDifference(crop(photo, "[20x20+0+0]"), crop(graded, "[20x20+0+0]")), 0.3);
}

// Ctrl+Shift+N acts on its second press: the chain engine on arranges the version-2 layout
// with the diagram's buttons; W then N (the counter is shared) turns it off and back.
TEST_F(TToolPagesOutputsFixture, ChainEngineKeyArrangesTheVersion2LayoutAndBack) {
  TChromletMainForm& f = *form;
  struct TEngineOff {
    ~TEngineOff() { UseEffectChain.store(false); }
  } engineOff;
  ASSERT_FALSE(UseEffectChain.load());
  const QRect basic = f.BasicPanel->geometry(), pages = f.PageControl1->geometry();
  const QRect diagram = f.SignalPathImage->geometry(), compare = f.CompareCheckBox->geometry();
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) f.grab().save(QString::fromUtf8(shots) + "/chain-engine-before.png");
  const QImage row = f.SignalPathPicture.copy(0, 0, std::min(f.SignalPathPicture.width(), 300), 95);
  f.ImageWithZoom1->setFocus();
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form.get();
  const auto press = [target](Qt::Key key) {
    QTest::keyClick(target, key, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(5);
  };
  press(Qt::Key_N);
  EXPECT_FALSE(UseEffectChain.load());
  EXPECT_FALSE(f.SaveTo3dLutButton->isVisibleTo(f.BottomToolsPanel));
  press(Qt::Key_N);
  ASSERT_TRUE(UseEffectChain.load());
  EXPECT_EQ(f.HiddenKeyCounter.Count, 0);
  EXPECT_TRUE(f.windowTitle().contains(QStringLiteral("(EngineV2)"))) << f.windowTitle().toStdString();
  EXPECT_TRUE(f.DiagramV2Layout);
  EXPECT_EQ(Preset().Mode, 2);
  EXPECT_EQ(Preset().Chain->ActiveBlock, Preset().Chain->FindFirstBlockOfType(7));
  EXPECT_EQ(f.BasicPanel->parentWidget(), f.ToolsPanel);
  EXPECT_EQ(f.BottomToolsPanel->height(), 120);
  EXPECT_FALSE(f.PagesRadioGroup->isVisibleTo(f.ToolsPanel));
  for (QWidget* w : std::initializer_list<QWidget*>{f.SaveTo3dLutButton, f.ImageFromPhotoshopGlyphSwitch,
                                                    f.LutToPhotoshopGlyphSwitch, f.AddEffectGlyphSwitch})
    EXPECT_TRUE(w->isVisibleTo(f.BottomToolsPanel)) << w->objectName().toStdString();
  EXPECT_EQ(f.SignalPathImage->geometry().topLeft(), QPoint(0, 2));
  // The chain's graph, not the version-1 row.
  EXPECT_NE(f.SignalPathPicture.copy(0, 0, row.width(), row.height()), row);
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) f.grab().save(QString::fromUtf8(shots) + "/chain-engine-on.png");

  press(Qt::Key_W);
  EXPECT_TRUE(UseEffectChain.load());
  press(Qt::Key_N);
  EXPECT_FALSE(UseEffectChain.load());
  EXPECT_FALSE(f.windowTitle().contains(QStringLiteral("(EngineV2)")));
  EXPECT_FALSE(f.DiagramV2Layout);
  EXPECT_EQ(f.BasicPanel->parentWidget(), f.ABGridTabSheet);
  EXPECT_EQ(f.BasicPanel->geometry(), basic);
  EXPECT_EQ(f.PageControl1->geometry(), pages);
  EXPECT_EQ(f.SignalPathImage->geometry(), diagram);
  EXPECT_EQ(f.CompareCheckBox->geometry(), compare);
  EXPECT_EQ(f.BottomToolsPanel->height(), 32);
  EXPECT_TRUE(f.PagesRadioGroup->isVisibleTo(f.ToolsPanel));
  for (QWidget* w : std::initializer_list<QWidget*>{f.SaveTo3dLutButton, f.AddEffectGlyphSwitch})
    EXPECT_FALSE(w->isVisibleTo(f.BottomToolsPanel)) << w->objectName().toStdString();
  // The pages row, not the chain's selected block, says which step is edited.
  ShowButton(3);
  EXPECT_EQ(f.CurrentEffect(), static_cast<TLUTProcessingUnit*>(Preset().CLGrid));
  EXPECT_EQ(f.EffectInputLut(), &f.State.PresetCalculator->StageLuts[2]);
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) f.grab().save(QString::fromUtf8(shots) + "/chain-engine-off.png");
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

}  // namespace
}  // namespace chromlet
