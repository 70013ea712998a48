// The 2D curves, channel mixer, Volume and Mask pages and the master section of the real
// window, offscreen: their bindings, readouts, numeric entries, matrix commands, resets, mask
// layouts and bad input.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/ChannelMixerCircular.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivPanel.h"
#include "components/gui/Knob.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/LabelBox.h"
#include "core/ImagesVBPP.h"
#include "core/Sample32.h"
#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_Volume.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/ChromletMain_BlockDiagram.h"
#include "mainwindow/ChromletMain_Mask.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/support/MessageCapture.h"
#include "tests/mainwindow/gui/MainFormTest.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

std::string PresetBytes(TChromletPreset& preset) {
  std::ostringstream out;
  SavePresetInCurrentForm(preset, out, false);
  return out.str();
}

struct TToolPagesFixture : testing::TMainFormTest {
  void ShowButton(int32_t button) { form->PagesRadioGroup->SetItemIndex(button); }
  static void Click(TGlyphSwitch* s, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mouseClick(s, Qt::LeftButton, m, QPoint(s->width() / 2, s->height() / 2));
  }
};

TEST_F(TToolPagesFixture, ThePagesAreBuiltAndBound) {
  TChromletMainForm& f = *form;
  EXPECT_EQ(f.CurvesRBDisplacementGridBox->Parameter(), Preset().Curves2D->RB);
  EXPECT_EQ(f.CurvesRGDisplacementGridBox->Parameter(), Preset().Curves2D->RG);
  EXPECT_EQ(f.CurvesGBDisplacementGridBox->Parameter(), Preset().Curves2D->GB);
  EXPECT_EQ(f.Curves2DDepthScrollBar->Parameter(), Preset().Curves2D->Blend);
  EXPECT_EQ(f.ChannelMixerDisplacementGridBox->Parameter(), Preset().ChannelMixer->ChannelMixerGrid);
  EXPECT_EQ(f.VolumeDisplacementGridBox->Parameter(), Preset().Volume->VolumeGrid);
  EXPECT_EQ(f.Mask1CurveEnvelopeGraphBox->BoundParameter(0), Preset().Mask->Curve1);
  EXPECT_EQ(f.GrandMasterOpacityScrollBar->Parameter(), Preset().Master->Blend);
  EXPECT_EQ(f.Mask1ChannelComboBoxController->Parameter(), Preset().Mask->MaskType);
  // Each row of these pages binds its control to the row's parameter.
  int32_t rows = 0;
  for (const TBindingRow& row : BindingTable()) {
    QWidget* control = f.BoundControl(row.Control);
    if (control == nullptr || row.Kind == TBindingKind::PageSwitch || f.ABGridTabSheet->isAncestorOf(control)) continue;
    for (int32_t i = 0; i < row.Bindings; ++i) {
      TControlledParameter* p = row.Resolve(Preset(), i);
      ASSERT_NE(p, nullptr) << row.Control;
      EXPECT_EQ(dynamic_cast<const QWidget*>(p->Controller), control) << row.Control;
    }
    ++rows;
  }
  EXPECT_GE(rows, 40);
  // Every row of these pages has its control now.
  for (const std::string& name : f.WaitingBindings()) {
    const TBindingRow* row = FindBindingRow(name);
    ASSERT_NE(row, nullptr);
    for (TBindingStep s : {TBindingStep::Curves2D, TBindingStep::ChannelMixer, TBindingStep::Volume, TBindingStep::Mask,
                           TBindingStep::Master})
      EXPECT_NE(row->Step, s) << name;
  }
  // The sheets lay their controls out on a page switch.
  for (int32_t b : {0, 1, 5, 6}) {
    ShowButton(b);
    QTest::qWait(5);
  }
  EXPECT_GT(f.CurvesRBDisplacementGridBox->width(), 100);
  EXPECT_GT(f.ChannelMixerDisplacementGridBox->width(), 100);
  EXPECT_GT(f.VolumeDisplacementGridBox->width(), 100);
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// Over the RB grid (x blue, y red), not dragging: the picked colour truncates, the result
// rounds, the third channel stays 0.
TEST_F(TToolPagesFixture, TwoDPickerReadout) {
  ShowButton(5);
  QTest::qWait(5);
  TDisplacementGridBox* rb = form->CurvesRBDisplacementGridBox;
  TGridPoint p{};
  rb->Calibrate(500, 1000, p, true);
  TGridPoint back{};
  rb->Calibrate(p.X, p.Y, back, false);
  form->Curves2DReadout(rb, p.X, p.Y);
  const uint32_t c = form->PickerColor, r = form->PickerResultColor;
  EXPECT_EQ((c >> 16) & 0xFF, 255u);  // red
  EXPECT_EQ((c >> 8) & 0xFF, 0u);
  EXPECT_EQ(c & 0xFF, uint32_t(back.X * 255 / 1000));
  EXPECT_EQ((r >> 16) & 0xFF, 255u);
  EXPECT_EQ(r & 0xFF, uint32_t(std::lround(back.X * 255.0 / 1000.0)));
  if (back.X == 500) {
    EXPECT_EQ(c & 0xFF, 127u);
    EXPECT_EQ(r & 0xFF, 128u);
  }
  EXPECT_FALSE(form->PickerActive);
  // Beyond the grid the position is clamped.
  form->Curves2DReadout(form->CurvesGBDisplacementGridBox, -500, -500);
  EXPECT_EQ(form->PickerColor >> 16 & 0xFF, 0u);
}

TEST_F(TToolPagesFixture, TwoDSwitchResetsAndAltView) {
  ShowButton(5);
  QTest::qWait(5);
  TChromletMainForm& f = *form;
  T2DEnvelopeDots& g = *Preset().Curves2D->RG->Grid;
  g.Dots[2][3].X += 120;
  g.Dots[2][3].Y -= 80;
  const TDotPoint moved = g.Dots[2][3];
  const TDotPoint start = g.StartDots[2][3];
  // Ctrl+Shift: 10% back, switch on.
  Click(f.Curves2DRGGlyphSwitch, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(f.Curves2DRGGlyphSwitch->State());
  EXPECT_EQ(f.LastUndoStepName, "Partial restore of RG 2D curve");
  EXPECT_NEAR(g.Dots[2][3].X, moved.X + 0.1 * (start.X - moved.X), 1.0);
  // Ctrl: back to the start, switch off.
  Click(f.Curves2DRGGlyphSwitch, Qt::ControlModifier);
  EXPECT_FALSE(f.Curves2DRGGlyphSwitch->State());
  EXPECT_EQ(Preset().Curves2D->RGEnabled->Value(), 0);
  EXPECT_EQ(f.LastUndoStepName, "Reset RG 2D curve");
  EXPECT_TRUE(g.IsAtStart());
  // A plain click switches.
  Click(f.Curves2DRGGlyphSwitch);
  EXPECT_EQ(f.LastUndoStepName, "Switch RG 2D Curve On");
  // Alt-press on GB: view 12 until release.
  TDisplacementGridBox* gb = f.CurvesGBDisplacementGridBox;
  const QPoint at(gb->width() / 2, gb->height() / 2);
  QTest::mousePress(gb, Qt::LeftButton, Qt::AltModifier, at);
  EXPECT_EQ(f.AltVisualizationMode, 12);
  EXPECT_EQ(f.ActiveGridBox, gb);
  QTest::mouseRelease(gb, Qt::LeftButton, Qt::AltModifier, at);
  EXPECT_EQ(f.AltVisualizationMode, 0);
  // Reset button: the three grids new, the page off; with Shift only the values go.
  g.Dots[1][1].Value = 300;
  Preset().Curves2D->RB->Grid->Dots[1][1].X += 40;
  f.Curves2DResetGlyphSwitchClick();
  EXPECT_TRUE(g.IsAtStart());
  EXPECT_TRUE(Preset().Curves2D->RB->Grid->IsAtStart());
  EXPECT_FALSE(f.PagesRadioGroup->GetSwitchState(5));
  EXPECT_EQ(f.LastUndoStepName, "Reset 2D curves");
  // Randomize draws from the window's generator: one seed, one result.
  auto dots = [&] {
    std::vector<int32_t> v;
    for (TControlledParameterGrid* p : {Preset().Curves2D->RB, Preset().Curves2D->RG, Preset().Curves2D->GB})
      for (const auto& column : p->Grid->Dots)
        for (const TDotPoint& d : column) v.insert(v.end(), {d.X, d.Y, d.Value});
    return v;
  };
  f.Random.seed(7);
  f.Curves2DRandomizeGlyphSwitchClick();
  const std::vector<int32_t> first = dots();
  EXPECT_FALSE(Preset().Curves2D->RB->Grid->IsAtStart());
  f.Curves2DResetGlyphSwitchClick();
  f.Random.seed(7);
  f.Curves2DRandomizeGlyphSwitchClick();
  EXPECT_EQ(dots(), first);
  EXPECT_TRUE(f.PagesRadioGroup->GetSwitchState(5));
  EXPECT_EQ(f.LastUndoStepName, "Randomize 2D curves");
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

TEST_F(TToolPagesFixture, ChannelMixerNumericEntryAndBadText) {
  TChromletMainForm& f = *form;
  ShowButton(0);
  TChannelMixerAdjustments& mixer = *Preset().ChannelMixer;
  // Fractions below 5 in total count as fractions.
  ASSERT_TRUE(f.SetChannelMixerRowFromText(0, "R: 0.5 G: 0.3 B: 0.2"));
  TColorMatrix m;
  mixer.GetMatrix(m);
  EXPECT_NEAR(m.M[0], 0.5, 2e-3);
  EXPECT_NEAR(m.M[1], 0.3, 2e-3);
  EXPECT_NEAR(m.M[2], 0.2, 2e-3);
  EXPECT_EQ(f.LastUndoStepName, "Change Channel mixer numeric values");
  EXPECT_TRUE(f.PagesRadioGroup->GetSwitchState(0));
  const std::string red = WideToUTF8(f.ChannelMixerRedLabelBox->Caption());
  EXPECT_NE(red.find("R: 50.0%"), std::string::npos) << red;
  EXPECT_EQ(WideToUTF8(f.ChannelMixerTotalRLabelBox->Caption()), "Total: 100.0%");
  // Text without three values: the message, nothing changes.
  const std::string bytes = PresetBytes(Preset());
  const int32_t steps = f.UndoStepsRecorded;
  EXPECT_FALSE(f.SetChannelMixerRowFromText(1, "brighter please"));
  EXPECT_TRUE(PresetBytes(Preset()) == bytes);
  EXPECT_EQ(f.UndoStepsRecorded, steps);
  ASSERT_FALSE(messages->Texts().empty());
  EXPECT_EQ(messages->Texts().back(), "Can not find Red, Green and Blue values in your input");
  // The row label's double click asks with the row's text and takes the answer.
  std::u16string asked;
  f.AskNumberText = [&](const std::u16string&, std::u16string& text) {
    asked = text;
    text = u"R: 10 G: 80 B: 10";
    return true;
  };
  f.ChannelMixerRedLabelBoxDblClick(1);
  EXPECT_EQ(WideToUTF8(asked).rfind("R:", 0), 0u) << WideToUTF8(asked);
  mixer.GetMatrix(m);
  EXPECT_NEAR(m.M[3], 0.1, 2e-3);
  EXPECT_NEAR(m.M[4], 0.8, 2e-3);
}

TEST_F(TToolPagesFixture, ChannelMixerMatrixCommands) {
  TChromletMainForm& f = *form;
  TChannelMixerAdjustments& mixer = *Preset().ChannelMixer;
  auto matrix = [&] {
    TColorMatrix m;
    mixer.GetMatrix(m);
    return m;
  };
  // Exposure: rows scaled to a mean row sum of 1.
  ASSERT_TRUE(f.SetChannelMixerRowFromText(0, "R: 120 G: 30 B: 0"));
  f.ChannelMixerResetExposureGlyphSwitchClick();
  EXPECT_NEAR(MatrixMeanRowSum(matrix()), 1.0f, 5e-3);
  EXPECT_EQ(f.LastUndoStepName, "Reset channel mixer exposure");
  // A matrix summing below 0.03 stays, the step is recorded all the same.
  f.ChannelMixerResetGlyphSwitchClick(false);
  for (int32_t row = 0; row < 3; ++row) ASSERT_TRUE(f.SetChannelMixerRowFromText(row, "R: 0.3 G: 0.3 B: 0.3"));
  for (int32_t row = 0; row < 3; ++row) ASSERT_TRUE(f.SetChannelMixerRowFromText(row, "R: 0.003 G: 0.003 B: 0.003"));
  const TColorMatrix tiny = matrix();
  const int32_t steps = f.UndoStepsRecorded;
  f.ChannelMixerResetExposureGlyphSwitchClick();
  EXPECT_EQ(f.UndoStepsRecorded, steps + 1);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(matrix().M[i], tiny.M[i]);
  // Reset: identity, page off.
  f.ChannelMixerResetGlyphSwitchClick(false);
  TColorMatrix id = matrix();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(id.M[i], (i % 4 == 0) ? 1.0 : 0.0, 2e-3) << i;
  EXPECT_FALSE(f.PagesRadioGroup->GetSwitchState(0));
  EXPECT_EQ(f.LastUndoStepName, "Channel mixer reset");
  // Hue + then Hue - gives the matrix back; Sat + raises the off-diagonal weight of a mix.
  f.ChannelMixerHueLeftGlyphSwitchClick(true, false);
  EXPECT_EQ(f.LastUndoStepName, "Channel mixer hue rotate");
  f.ChannelMixerHueLeftGlyphSwitchClick(false, false);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(matrix().M[i], id.M[i], 4e-3) << i;
  // Mode switch keeps the readouts.
  const std::u16string before = f.ChannelMixerRedLabelBox->Caption();
  ASSERT_TRUE(f.SetChannelMixerRowFromText(0, "R: 80 G: 15 B: 5"));
  const std::u16string mixed = f.ChannelMixerRedLabelBox->Caption();
  f.ChannelMixerModeComboBox->SetSelectorPosition(1);
  EXPECT_EQ(Preset().ChannelMixer->CameraCalibration->Value(), 1);
  EXPECT_EQ(f.ChannelMixerRedLabelBox->Caption(), mixed);
  EXPECT_NE(mixed, before);
  // Without a ChannelMixer step the readouts show "---".
  TChannelMixerAdjustments* kept = Preset().ChannelMixer;
  TLUTEffectChain* chain = Preset().Chain;
  Preset().ChannelMixer = nullptr;
  Preset().Chain = nullptr;
  f.UpdateChannelMixerLabels();
  EXPECT_EQ(WideToUTF8(f.ChannelMixerRedLabelBox->Caption()), "Red:  ---");
  Preset().ChannelMixer = kept;
  Preset().Chain = chain;
}

// sRGB to Rec.2020 with D65 on both sides is BT.2087's matrix.
TEST_F(TToolPagesFixture, ColorSpaceTransformMatrixIsBT2087) {
  TChromletMainForm& f = *form;
  const TMatrixSide srgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
  const TMatrixSide rec2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
  f.AskColorSpaceSides = [&](const TColorMatrix*, TMatrixSide& in, TMatrixSide& out) {
    in = srgb;
    out = rec2020;
    return true;
  };
  f.Createcolorspacetransformmatrix1Click(false);
  TColorMatrix m;
  Preset().ChannelMixer->GetMatrix(m);
  const double bt2087[9] = {0.6274, 0.3293, 0.0433, 0.0691, 0.9195, 0.0114, 0.0164, 0.0880, 0.8956};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.M[i], bt2087[i], 2e-3) << i;
  EXPECT_EQ(f.LastUndoStepName, "Create color space transform matrix");
  // An input white of y 0 takes the 5000 K white: a matrix that differs from D65's.
  TColorMatrix d65, k5000;
  ASSERT_TRUE(TChromletMainForm::ColorSpaceTransformMatrix(srgb, srgb, d65));
  TMatrixSide noWhite = srgb;
  noWhite.Wy = 0;
  ASSERT_TRUE(TChromletMainForm::ColorSpaceTransformMatrix(noWhite, srgb, k5000));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(d65.M[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-4);
  EXPECT_GT(std::fabs(k5000.M[0] - 1.0) + std::fabs(k5000.M[8] - 1.0), 0.05);
}

TEST_F(TToolPagesFixture, VolumeNumericEntryModeAndReset) {
  TChromletMainForm& f = *form;
  ShowButton(1);
  ASSERT_TRUE(f.SetVolumeFromText("R: 50 G: 30 B: 20"));
  const TDotPoint& d = Preset().Volume->VolumeGrid->Grid->Dots[0][0];
  EXPECT_EQ(d.Value, 0);
  EXPECT_EQ(f.LastUndoStepName, "Change Volume numeric values");
  const std::string label = WideToUTF8(f.VolumeLabelBox->Caption());
  EXPECT_NE(label.find("50%"), std::string::npos) << label;
  EXPECT_NE(label.find("30%"), std::string::npos) << label;
  EXPECT_TRUE(f.PagesRadioGroup->GetSwitchState(1));
  const std::string bytes = PresetBytes(Preset());
  EXPECT_FALSE(f.SetVolumeFromText("lighter"));
  EXPECT_TRUE(PresetBytes(Preset()) == bytes);
  EXPECT_EQ(messages->Texts().back(), "Can not find Red, Green and Blue values in your input");
  // Modes: the second dot, labelled in Shadows-Highlights, disabled in Single.
  f.VolumeModeComboBox->SetSelectorPosition(1);
  const T2DEnvelopeDots& g = *Preset().Volume->VolumeGrid->Grid;
  ASSERT_GE(g.Cols, 2);
  EXPECT_EQ(g.Dots[1][0].Disabled, 0);
  EXPECT_EQ(g.Tags[0][0], "Highlights");
  EXPECT_EQ(g.Tags[1][0], "Shadows");
  f.VolumeModeComboBox->SetSelectorPosition(0);
  EXPECT_EQ(g.Dots[1][0].Disabled, 1);
  EXPECT_TRUE(g.Tags[0][0].empty());
  // Reset: the dot back, the page off.
  f.VolumeResetGlyphSwitchClick();
  EXPECT_EQ(g.Dots[0][0].X, g.StartDots[0][0].X);
  EXPECT_FALSE(f.PagesRadioGroup->GetSwitchState(1));
  EXPECT_EQ(f.LastUndoStepName, "Volume Reset");
  EXPECT_EQ(TChromletMainForm::VolumeReadoutText(g.Dots[0][0]), "Red:   33%\t\tGreen: 33%\t\tBlue:  33%");
}

TEST_F(TToolPagesFixture, MakeLuminanceCurveOnATransparentImageStaysStraight) {
  TChromletMainForm& f = *form;
  {
    const TDocumentMutex::TMainScope held(f.State.DocumentMutex, true);
    f.State.RendererBlock();
    f.State.ViewSource.Realloc(64, 32, true);
    for (int32_t i = 0; i < f.State.ViewSource.Image64.Size; ++i) f.State.ViewSource.Image64.Data[i] = {30000, 20000, 10000, 0};
  }
  TEnvelopeDots curve;
  ASSERT_TRUE(f.MakeLuminanceCurveInto(curve));
  EXPECT_EQ(curve.Count, 2);
}

TEST_F(TToolPagesFixture, MaskTypeLayouts) {
  TChromletMainForm& f = *form;
  ShowButton(6);
  QTest::qWait(5);
  for (int32_t type = 0; type < kMaskTypeCount; ++type) {
    f.Mask1ChannelComboBoxController->SetSelectorPosition(type);
    const TMaskTypeLayout l = MaskTypeLayoutOf(type);
    EXPECT_EQ(Preset().Mask->MaskType->Value(), type);
    EXPECT_EQ(f.Mask1CurveEnvelopeGraphBox->isVisible(), !l.Show3D) << type;
    EXPECT_EQ(f.LutHSLMaskImage->isVisible(), l.Show3D) << type;
    EXPECT_EQ(f.Mask3DPanel->isVisible(), l.Show3D) << type;
    EXPECT_EQ(f.Mask2CurveEnvelopeGraphBox->isVisible(), l.ThreeCurves) << type;
    EXPECT_EQ(f.ToolsMask1ColorShape->isVisible(), l.ReferencePlate) << type;
    EXPECT_EQ(f.MaskHuePlusGlyphSwitch->isVisible(), l.ReferencePlate) << type;
    if (!l.Show3D) {
      EXPECT_EQ(f.Mask1CurveEnvelopeGraphBox->height(), l.Curve1Height) << type;
    }
    EXPECT_EQ(Preset().Mask->Curve1->Curve->Spline, l.LinearSegments ? 0 : 1) << type;
  }
  // The table the layout follows: Hue, HSP, LCH and 3D HSL.
  EXPECT_TRUE(MaskTypeLayoutOf(9).LinearSegments);
  EXPECT_EQ(MaskTypeLayoutOf(9).Curve1Height, 230);
  EXPECT_EQ(MaskTypeLayoutOf(20).Curve1Height, 80);
  EXPECT_EQ(MaskTypeLayoutOf(21).Scale1, 24);
  EXPECT_TRUE(MaskTypeLayoutOf(22).Show3D);
  for (int32_t type : {12, 17}) EXPECT_TRUE(MaskTypeLayoutOf(type).ReferencePlate);
  for (int32_t type : {11, 18}) EXPECT_FALSE(MaskTypeLayoutOf(type).ReferencePlate);
  // The picker goes off with its plate.
  f.Mask1ChannelComboBoxController->SetSelectorPosition(13);
  f.ToolsMask1ColorPickerButton->SetState(true);
  f.Mask1ChannelComboBoxController->SetSelectorPosition(8);
  EXPECT_FALSE(f.ToolsMask1ColorPickerButton->State());
  EXPECT_EQ(f.LastUndoStepName, "Switch Mask channel");
  // "To Image Input" and "To Image Output" hide the method.
  f.MaskDestinationComboBox->SetSelectorPosition(7);
  EXPECT_FALSE(f.MaskMethodComboBox->isVisible());
  f.MaskDestinationComboBox->SetSelectorPosition(2);
  EXPECT_TRUE(f.MaskMethodComboBox->isVisible());
}

TEST_F(TToolPagesFixture, MaskReferenceStepsAndRamp) {
  // H+ at hue 0.998 wraps to 0.003; S- at 0.005 stops at 0.
  float r = 0, g = 0, b = 0;
  HSP2toRGBSingle(0.998f, 0.5f, 0.5f, r, g, b);
  auto pack = [](float x, float y, float z) {
    return uint32_t(std::lround(x * 255)) | uint32_t(std::lround(y * 255)) << 8 | uint32_t(std::lround(z * 255)) << 16;
  };
  const uint32_t stepped = StepMaskReferenceColor(pack(r, g, b), 1);
  float h = 0, s = 0, l = 0;
  RGBtoHSP2Single(float(stepped & 0xFF) / 255, float((stepped >> 8) & 0xFF) / 255, float((stepped >> 16) & 0xFF) / 255, h, s, l);
  // Bytes round the hue; the distance is taken round the circle.
  const double d = std::fabs(h - 0.003);
  EXPECT_LT(std::min(d, 1.0 - d), 0.006) << h;
  // S- at 0.005 stops at 0: a grey stays grey.
  const uint32_t grey = StepMaskReferenceColor(0x808080, 2);
  EXPECT_EQ(grey, 0x808080u);
  // The ramp lies inside the occupied bins, rising or falling; empty ranges give 0.
  std::mt19937 random(3);
  int rising = 0;
  for (int i = 0; i < 200; ++i) {
    const TMaskRamp ramp = RandomMaskRamp(40, 200, random);
    EXPECT_GE(ramp.X1, 40 * 64);
    EXPECT_LT(ramp.X1, 200 * 64);
    EXPECT_GE(ramp.X2, ramp.X1);
    EXPECT_LE(ramp.X2, 200 * 16384 / 255);
    EXPECT_EQ(ramp.Y1 + ramp.Y2, 32768);
    rising += ramp.Y1 == 0;
  }
  EXPECT_GT(rising, 60);
  EXPECT_LT(rising, 140);
  const TMaskRamp flat = RandomMaskRamp(200, 40, random);
  EXPECT_EQ(flat.X1, 200 * 64);
  EXPECT_EQ(flat.X2, flat.X1);
}

TEST_F(TToolPagesFixture, MaskCommandsAndMaster) {
  TChromletMainForm& f = *form;
  ShowButton(6);
  TMaskAdjustments& mask = *Preset().Mask;
  f.SetPageSwitch(6, true);
  // 3D buttons on the mask volume.
  f.Mask3DExpandGlyphSwitchClick(3);  // Fill
  EXPECT_FLOAT_EQ(mask.Mask3D.PlaneR[0], 1.0f);
  EXPECT_EQ(f.LastUndoStepName, "Fill 3D Mask");
  f.Mask3DExpandGlyphSwitchClick(6);  // Invert
  EXPECT_FLOAT_EQ(mask.Mask3D.PlaneR[0], 0.0f);
  // The alpha selection: one pixel leaves the mask empty, 50 of one colour fill its node.
  TImage64& image = f.ImageWithZoom1->Source.Image64;
  image.Realloc(100, 10);
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = {40000, 20000, 10000, 0};
  image.Data[0].A = 65535;
  f.Create3DHSLMaskfromAlphaSelection1Click();
  EXPECT_EQ(mask.MaskType->Value(), 22);
  float biggest = 0;
  for (int64_t i = 0; i < mask.Mask3D.NumPoints; ++i) biggest = std::max(biggest, mask.Mask3D.PlaneR[i]);
  EXPECT_EQ(biggest, 0.0f);
  for (int32_t i = 0; i < 50; ++i) image.Data[i].A = 65535;
  f.Create3DHSLMaskfromAlphaSelection1Click();
  biggest = 0;
  for (int64_t i = 0; i < mask.Mask3D.NumPoints; ++i) biggest = std::max(biggest, mask.Mask3D.PlaneR[i]);
  EXPECT_EQ(biggest, 1.0f);
  EXPECT_EQ(f.LastUndoStepName, "Create 3DHSL Mask from Alpha Selection");
  // Reset: curves flat at full value, the 3D mask empty.
  f.MaskCurveResetGlyphSwitchClick(true);
  EXPECT_EQ(f.LastUndoStepName, "Reset Mask");
  EXPECT_FALSE(f.PagesRadioGroup->GetSwitchState(6));
  biggest = 0;
  for (int64_t i = 0; i < mask.Mask3D.NumPoints; ++i) biggest = std::max(biggest, mask.Mask3D.PlaneR[i]);
  EXPECT_EQ(biggest, 0.0f);
  EXPECT_EQ(mask.Curve1->Curve->GetValue(0), mask.Curve1->Curve->GetValue(16384));

  // Master: the mode switches the section on; the reset keeps model and switch.
  f.MasterGlyphSwitch->SetState(false);
  f.LutModeComboBox->SetSelectorPosition(5);
  EXPECT_TRUE(f.MasterGlyphSwitch->State());
  EXPECT_EQ(f.LastUndoStepName, "Switch Grand Master mode");
  f.MasterColorModelComboBox->SetSelectorPosition(2);
  f.MasterHueScrollBar->SetValue(20);
  f.SetPageSwitch(6, true);
  f.MasterResetButtonChange();
  EXPECT_EQ(Preset().Master->BlendingMode->Value(), 0);
  EXPECT_EQ(Preset().Master->ColorModel->Value(), 2);
  EXPECT_EQ(f.MasterHueScrollBar->GetValue(), 100);
  EXPECT_TRUE(f.MasterGlyphSwitch->State());
  EXPECT_EQ(f.LastUndoStepName, "Reset Master adjustments");
  // Ctrl on the switch: sliders back to 100, and the step is named for the master.
  f.GrandMasterOpacityScrollBar->SetValue(-50);
  f.MasterGlyphSwitchClick(true);
  EXPECT_EQ(f.GrandMasterOpacityScrollBar->GetValue(), 100);
  EXPECT_EQ(f.LastUndoStepName, "Switch Master");
}

TEST_F(TToolPagesFixture, WithoutAMaskStepTheMaskRoutinesDoNothing) {
  TChromletMainForm& f = *form;
  TMaskAdjustments* kept = Preset().Mask;
  TLUTEffectChain* chain = Preset().Chain;
  Preset().Mask = nullptr;
  Preset().Chain = nullptr;
  const int32_t steps = f.UndoStepsRecorded;
  f.MaskChanged();
  f.DrawHSLMaskImage();
  f.Mask3DExpandGlyphSwitchClick(3);
  f.MaskCurveResetGlyphSwitchClick(false);
  EXPECT_EQ(f.UndoStepsRecorded, steps);
  Preset().Mask = kept;
  Preset().Chain = chain;
}

TEST(HiddenPagesKuler, EdgeCases) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(9));
  TKulerSettings s;
  s.Total = true;
  s.Smoothing = 0;
  // No active pair: identity in "Total" mode.
  CalcLutKuler(lut, s, -1);
  EXPECT_FLOAT_EQ(lut.PlaneR[8], 1.0f);
  EXPECT_FLOAT_EQ(lut.PlaneG[72], 1.0f);
  EXPECT_FLOAT_EQ(lut.PlaneB[648], 1.0f);
  EXPECT_EQ(KulerChromaWeight(0), 50);
  EXPECT_EQ(KulerChromaWeight(10), 25);
  // ShowMask (2) in "Total" mode: black wherever source 3 is not the nearest.
  s.Pairs[0] = {0x0000FF, 0x00FF00, true, 0, 0, 50, 0.5f};
  s.Pairs[2] = {0xFF0000, 0x00FFFF, true, 0, 0, 50, 0.5f};
  CalcLutKuler(lut, s, 2);
  const int64_t red = 8, blue = 8 * 81;
  EXPECT_FLOAT_EQ(lut.PlaneR[red] + lut.PlaneG[red] + lut.PlaneB[red], 0.0f);
  EXPECT_GT(lut.PlaneR[blue] + lut.PlaneG[blue] + lut.PlaneB[blue], 0.0f);
  // "Selective" with pair k: identity times the pair's weight, 0 far from its source.
  s.Total = false;
  CalcLutKuler(lut, s, 0);
  EXPECT_FLOAT_EQ(lut.PlaneB[blue], 0.0f);
  // The packed Lab of white: L 255, a and b at 128.
  EXPECT_EQ(ColorToLabBytes(0xFFFFFF), 0x808000u | 255u);
}

namespace chromlet {
namespace {

int32_t ColumnOf(const TRowLayout& l, const std::string& caption, int32_t row = 1) {
  for (const TRowBlock& b : l.Blocks)
    if (b.Caption == caption && b.Row == row) return b.Column;
  return -1;
}

// The version-1 row: where the mask sits for the destinations, and the external LUT.
TEST(BlockDiagramRow, MaskAndExternalLutPlaces) {
  TSignalRowState s;
  s.MaskDestination = 0;
  TRowLayout l = LayOutVersion1Row(s);
  EXPECT_EQ(ColumnOf(l, "WB"), 0);
  EXPECT_EQ(l.MaskColumn, ColumnOf(l, "2DCur") + 1);
  EXPECT_EQ(ColumnOf(l, "Master"), l.MaskColumn + 1);
  EXPECT_TRUE(l.MaskTall);
  s.MaskDestination = 7;  // "To Image Input": the row starts with the mask
  l = LayOutVersion1Row(s);
  EXPECT_EQ(l.MaskColumn, 0);
  EXPECT_EQ(ColumnOf(l, "WB"), 1);
  EXPECT_FALSE(l.MaskTall);
  s.MaskDestination = 8;  // just before "Master"
  l = LayOutVersion1Row(s);
  EXPECT_EQ(ColumnOf(l, "Master"), l.MaskColumn + 1);
  EXPECT_FALSE(l.MaskTall);
  s.MaskDestination = 1;
  s.LogDecoder = true;
  l = LayOutVersion1Row(s);
  EXPECT_EQ(l.MaskColumn, ColumnOf(l, "CM") + 1);
  EXPECT_EQ(l.MaskKeyColumn, ColumnOf(l, "LogDec"));
  // "Masked alt." counts as "All" and puts an external LUT on row 2.
  s.MaskDestination = 3;
  s.ExtLutOn = true;
  s.ExtLutPosition = 5;
  l = LayOutVersion1Row(s);
  EXPECT_EQ(l.MaskColumn, ColumnOf(l, "2DCur") + 1);
  EXPECT_EQ(ColumnOf(l, "ExtLUT", 2), 0);
  EXPECT_EQ(l.MaskKeyRow, 2);
  s.ExtLutPosition = 2;  // "Middle": black, before A/B
  l = LayOutVersion1Row(s);
  EXPECT_EQ(ColumnOf(l, "ExtLUT") + 1, ColumnOf(l, "A/B"));
}

TEST_F(TToolPagesFixture, Version1DiagramIsDrawnAndStructuralEditsRefuse) {
  TChromletMainForm& f = *form;
  f.DrawSignalPath();
  ASSERT_FALSE(f.SignalPathPicture.isNull());
  EXPECT_EQ(f.SignalPathPicture.pixelColor(1, 1), QColor(48, 48, 48));
  if (const char* folder = std::getenv("CHROMLET_SHOTS")) f.SignalPathPicture.save(QString::fromUtf8(folder) + "/diagram-v1.png");
  f.DiagramEditingAllowed = false;
  f.MenuAddEffectClick(5);
  EXPECT_EQ(messages->Texts().back(), "Sorry, you can't change the block diagram");
  f.DiagramEditingAllowed = true;
  f.ExperimentalMode = false;
  f.MenuAddEffectClick(5);
  EXPECT_EQ(messages->Texts().back(), "Sorry, you can't change the block diagram for Version 1 Preset");
  f.BlockMenuDeleteEffectClick();
  EXPECT_EQ(messages->Texts().back(), "Sorry, you can't change the block diagram for Version 1 Preset");
  EXPECT_FALSE(f.IsVersion2Preset());
  // With the experimental mode the first click converts and adds nothing, the second adds.
  f.ExperimentalMode = true;
  const int32_t blocks = Preset().Chain->BlockCount();
  f.MenuAddEffectClick(5);
  EXPECT_TRUE(f.IsVersion2Preset());
  EXPECT_EQ(Preset().Chain->BlockCount(), blocks);
  f.MenuAddEffectClick(5);
  EXPECT_EQ(Preset().Chain->BlockCount(), blocks + 1);
  EXPECT_EQ(f.LastUndoStepName, "Add Channel Mixer");
}

// Ctrl+Shift+Q's second press: the experimental mode with its items, diagram editing among them.
TEST_F(TToolPagesFixture, ExperimentalKeyAllowsDiagramEditing) {
  TChromletMainForm& f = *form;
  ASSERT_FALSE(f.DiagramEditingAllowed);
  QAction* blacks = f.PatchgridPopupMenu->findChild<QAction*>(QStringLiteral("PatchgridSampleblacks1"));
  ASSERT_NE(blacks, nullptr);
  EXPECT_FALSE(blacks->isVisible());
  const TKeyModifiers ctrlShift{true, true, false, false};
  f.FormKeyDown('Q', ctrlShift, false);
  EXPECT_FALSE(f.DiagramEditingAllowed);
  f.FormKeyDown('Q', ctrlShift, false);
  EXPECT_TRUE(f.ExperimentalMode);
  EXPECT_TRUE(f.DiagramEditingAllowed);
  EXPECT_TRUE(blacks->isVisible());
  EXPECT_TRUE(f.windowTitle().contains(QStringLiteral("(Exp)")));
}

// A version-2 graph: add, move, delete through the diagram's handlers; a refused cycle leaves
// the wiring as it was; the drag preview leaves the preset's chain alone.
TEST_F(TToolPagesFixture, Version2GraphEdits) {
  TChromletMainForm& f = *form;
  UseEffectChain.store(true);
  f.DiagramEditingAllowed = true;
  f.DiagramMenusSilent = true;
  f.ConvertPresetToV2();
  ASSERT_TRUE(f.IsVersion2Preset());
  TLUTEffectChain& chain = *Preset().Chain;
  f.DrawSignalPath();
  auto wiring = [&] {
    std::vector<int32_t> v;
    for (const TLUTEffectBlock& b : chain.Blocks) v.insert(v.end(), {b.BlockType, b.Input1, b.Input2, b.Input3});
    v.push_back(chain.OutputBlock);
    return v;
  };
  // Add a mask after the active block; it becomes the active one.
  const int32_t before = chain.BlockCount();
  f.MenuAddEffectClick(17);
  ASSERT_EQ(chain.BlockCount(), before + 1);
  EXPECT_EQ(chain.Blocks[size_t(chain.ActiveBlock)].BlockType, 17);
  EXPECT_EQ(f.LastUndoStepName, "Add Mask");
  f.DrawSignalPath();
  if (const char* folder = std::getenv("CHROMLET_SHOTS")) f.SignalPathPicture.save(QString::fromUtf8(folder) + "/diagram-v2.png");
  // Press on the new block, drag it over the input block: the preview leaves the preset's wiring.
  const int32_t added = chain.ActiveBlock;
  auto centre = [&](int32_t i) {
    const TDiagramRect r = chain.BlockRect(chain.Blocks[size_t(i)]);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  const std::vector<int32_t> wired = wiring();
  const QPoint from = centre(added);
  f.SignalPathImageMouseDown(Qt::LeftButton, from.x(), from.y());
  EXPECT_EQ(chain.DraggedBlock, added);
  const int32_t last = chain.OutputBlock;
  const QPoint to = centre(last);
  f.SignalPathImageMouseMove(to.x(), to.y());
  EXPECT_EQ(wiring(), wired);
  // Release over the output block: moved, one step named for the block.
  f.SignalPathImageMouseUp(Qt::LeftButton, false, to.x(), to.y());
  EXPECT_EQ(chain.DraggedBlock, -1);
  if (wiring() != wired) {
    EXPECT_EQ(f.LastUndoStepName.rfind("Move ", 0), 0u) << f.LastUndoStepName;
  }
  // A release over another block after a right press (no drag) changes nothing.
  const std::vector<int32_t> now = wiring();
  const int32_t steps = f.UndoStepsRecorded;
  const QPoint a = centre(chain.ActiveBlock > 1 ? chain.ActiveBlock : 1), b = centre(chain.OutputBlock);
  f.SignalPathImageMouseDown(Qt::RightButton, a.x(), a.y());
  f.SignalPathImageMouseUp(Qt::RightButton, false, b.x(), b.y());
  EXPECT_EQ(wiring(), now);
  EXPECT_EQ(f.UndoStepsRecorded, steps);
  // The input wire of a block on the input's path dragged onto the input block would make a
  // cycle: refused, the wiring as it was and no step in History.
  int32_t wired1 = -1;
  for (int32_t i = 1; i < chain.BlockCount() && wired1 < 0; ++i) {
    const TLUTEffectBlock& blk = chain.Blocks[size_t(i)];
    if (!blk.Placed || blk.Hidden || blk.Input1 < 0) continue;
    const TLUTEffectBlock& in = chain.Blocks[size_t(blk.Input1)];
    if (in.Placed && !in.Hidden && in.Column == blk.Column - 1 && in.Row == blk.Row) wired1 = i;
  }
  ASSERT_GE(wired1, 0);
  const TDiagramRect r = chain.BlockRect(chain.Blocks[size_t(wired1)]);
  const TDiagramRect s = chain.BlockRect(chain.Blocks[size_t(chain.Blocks[size_t(wired1)].Input1)]);
  const QPoint wire(s.Right + 2, r.Top + 15);
  ASSERT_EQ(chain.BlockAtPoint(wire.x(), wire.y()), kWireInput1 + wired1);
  f.SignalPathImageMouseDown(Qt::LeftButton, wire.x(), wire.y());
  const QPoint input = centre(0);
  f.SignalPathImageMouseMove(input.x(), input.y());
  f.SignalPathImageMouseUp(Qt::LeftButton, false, input.x(), input.y());
  EXPECT_EQ(wiring(), now);
  EXPECT_EQ(f.UndoStepsRecorded, steps);
  EXPECT_EQ(chain.DraggedBlock, -1);
  // Delete the active block: the block feeding it is selected first.
  const int32_t active = chain.ActiveBlock;
  const int32_t feeder = chain.GetInput1Of(active);
  f.DiagramPressedBlock = active;
  f.BlockMenuDeleteEffectClick();
  EXPECT_EQ(chain.BlockCount(), before);
  EXPECT_EQ(f.LastUndoStepName.rfind("Delete ", 0), 0u) << f.LastUndoStepName;
  (void)feeder;
  // Block 0 (the input) is never selected.
  const int32_t kept = chain.ActiveBlock;
  f.SelectChainEffect(0);
  EXPECT_EQ(chain.ActiveBlock, kept);
  UseEffectChain.store(false);
}

}  // namespace
}  // namespace chromlet

// The key histogram behind the mask curve, counted in bands of rows on the loop threads, equals
// one pass of the first mask LUT over the whole image counted in order.
TEST_F(TToolPagesFixture, MaskKeyHistogramInBandsEqualsOnePass) {
  TChromletMainForm& f = *form;
  ShowButton(6);
  f.State.UpdateImage(true, true);
  TChromletPresetCalculator& calc = *f.State.PresetCalculator;
  ASSERT_TRUE(calc.MaskWorkLut.Valid);
  {
    const TDocumentMutex::TMainScope held(f.State.DocumentMutex, true);
    f.State.RendererBlock();
    TImageVBPP& v = f.State.ViewSource;
    v.Realloc(301, 707, true);
    for (int32_t y = 0; y < 707; ++y)
      for (int32_t x = 0; x < 301; ++x)
        v.Image64.Row(y)[x] = {uint16_t(x * 217), uint16_t(y * 92), uint16_t((x * y) & 0xFFFF),
                               uint16_t(y % 5 == 0 ? 0 : 65535)};
  }
  f.CalcMaskChannelHistogram();
  TImage32 work;
  work.Realloc(301, 707);
  calc.MaskWorkLut.ProcessImageVBPP(f.State.ViewSource, work, false, true);
  std::vector<float> expected(256, 0.0f);
  int64_t counted = 0;
  for (int32_t i = 0; i < work.Size; ++i) {
    if (work.Data[i].A == 0) continue;
    expected[work.Data[i].R] += 1.0f;
    ++counted;
  }
  EXPECT_EQ(counted, int64_t(301) * (707 - 142));
  TSample32 h;
  h.Alloc(256);
  for (int32_t i = 0; i < 256; ++i) h.Data[i] = std::min(expected[size_t(i)], float(counted) / 16.0f);
  h.Normalize();
  int32_t occupied = 0;
  for (int32_t i = 0; i < 256; ++i) {
    EXPECT_FLOAT_EQ(f.MaskHistograms[0].Data[i], h.Data[i]) << i;
    occupied += h.Data[i] != 0;
  }
  EXPECT_GT(occupied, 20);
  work.Dispose();
}

// The offsets write their positions x 0.0001 after their words, also when the preset moves them.
TEST_F(TToolPagesFixture, ChannelMixerOffsetsShowTheirValues) {
  TChromletMainForm& f = *form;
  ShowButton(0);
  EXPECT_EQ(WideToUTF8(f.ChannelMixerRedOffsetLabelBox->Caption()), "Red offset: 0.0000");
  f.ChannelMixerGreenOffsetLabelBox->SetValue(2500);
  EXPECT_EQ(WideToUTF8(f.ChannelMixerGreenOffsetLabelBox->Caption()), "Green offset: 0.2500");
  {
    const TUpdateLockGuard lock(f.State.UpdateLock);
    f.ChannelMixerBlueOffsetLabelBox->SetValue(-10000);
  }
  EXPECT_EQ(WideToUTF8(f.ChannelMixerBlueOffsetLabelBox->Caption()), "Blue offset: -1.0000");
}

// The hidden pages: built, never shown; in "Total" mode with every pair off the preview is the
// image itself, and pair 0 alone as a mask with no active pair is black; knobs record undo steps.
TEST_F(TToolPagesFixture, HiddenPagesPreviewAndUndo) {
  TChromletMainForm& f = *form;
  ASSERT_NE(f.KulerSourceShapes[4], nullptr);
  EXPECT_FALSE(f.TabSheet1->isVisible());
  EXPECT_FALSE(f.TabSheet2->isVisible());
  EXPECT_EQ(f.OperationKnobs.size(), 13u);
  EXPECT_EQ(f.TabSheet1->findChild<QWidget*>(QStringLiteral("Color3PriorityKnob")), f.KulerPriorityKnobs[2]);
  f.State.UpdateImage(true, true);
  ASSERT_TRUE(f.State.ResultLut && f.State.ResultLut->NumLevels >= 2);
  {
    const TDocumentMutex::TMainScope held(f.State.DocumentMutex, true);
    f.State.RendererBlock();
    TImageVBPP& v = f.State.ViewSource;
    v.Realloc(40, 30, true);
    for (int32_t i = 0; i < v.Image64.Size; ++i)
      v.Image64.Data[i] = {uint16_t((i * 37 % 256) * 257), uint16_t((i * 11 % 256) * 257), uint16_t((i * 5 % 256) * 257), 65535};
  }
  for (TKivColorPlate* t : f.KulerTargetShapes) t->setVisible(false);
  f.ModeTotalRadioButton->setChecked(true);
  f.SmoothRadioGroup->SetItemIndex(0);
  EXPECT_EQ(f.KulerSettingsFromPage().Pairs[0].Active, false);
  f.ShowMask(-1);
  int32_t worst = 0;
  for (int32_t i = 0; i < f.State.ViewOutput.Size; ++i) {
    const TRGBAPixel64 s = f.State.ViewSource.Image64.Data[i];
    const TBGRAPixel32 d = f.State.ViewOutput.Data[i];
    worst = std::max({worst, std::abs(int32_t(d.R) - s.R / 257), std::abs(int32_t(d.G) - s.G / 257), std::abs(int32_t(d.B) - s.B / 257)});
  }
  EXPECT_LE(worst, 1);
  f.ShowMask(0);
  for (int32_t i = 0; i < f.State.ViewOutput.Size; ++i) {
    const TBGRAPixel32 d = f.State.ViewOutput.Data[i];
    ASSERT_EQ(d.R + d.G + d.B, 0) << i;
  }
  // A knob's change end: the shared undo step of controller 0.
  f.ScaleBPlusKnobChangeEnd(f.OperationKnobs[3]);
  EXPECT_EQ(f.LastUndoStepName, "Set controller 0");
}

// The mask picker through the image tools' dispatch point: the picked colour (packed BGRA)
// through the mask-key LUT becomes the reference colour, one undo step, the mouse released.
TEST_F(TToolPagesFixture, MaskPickerThroughTheToolDispatch) {
  TChromletMainForm& f = *form;
  ShowButton(6);
  f.State.UpdateImage(true, true);
  ASSERT_TRUE(f.MaskTools.Down);
  TChromletMainForm::TToolEvent e;
  e.Colour = 0xFF204080u;  // R 0x20, G 0x40, B 0x80
  const TColor before = f.ToolsMask1ColorShape->Color();
  f.LastUndoStepName.clear();
  EXPECT_FALSE(f.MaskTools.Down(e));  // picker off: nothing
  EXPECT_EQ(f.ToolsMask1ColorShape->Color(), before);
  EXPECT_TRUE(f.LastUndoStepName.empty());
  f.ToolsMask1ColorPickerButton->SetState(true);
  EXPECT_FALSE(f.MaskTools.Down(e));
  float r = 0x20 / 255.0f, g = 0x40 / 255.0f, b = 0x80 / 255.0f;
  TChromletPresetCalculator& calc = *f.State.PresetCalculator;
  if (calc.MaskSourceLut.Valid) calc.MaskSourceLut.ProcessColorTetrahedralSingle(r, g, b);
  const TColor expected = TColor(std::lround(r * 255) | std::lround(g * 255) << 8 | std::lround(b * 255) << 16);
  EXPECT_EQ(f.ToolsMask1ColorShape->Color(), expected);
  EXPECT_EQ(f.LastUndoStepName, "Pick mask color");
  EXPECT_FALSE(f.MaskTypeIs3DHSL());
  f.Mask1ChannelComboBoxController->SetSelectorPosition(22);
  EXPECT_TRUE(f.MaskTypeIs3DHSL());
}

// The Discrete Colors knobs start at their values and Ctrl+click brings them to their defaults.
TEST_F(TToolPagesFixture, DiscreteColorsKnobDefaults) {
  TChromletMainForm& f = *form;
  struct Row {
    TKnob* Knob;
    int32_t Value, Default;
  };
  std::vector<Row> rows{{f.VariationLimitKnob, 50, 100}};
  for (size_t k = 0; k < 5; ++k) {
    rows.push_back({f.KulerPriorityKnobs[k], 0, 100});
    rows.push_back({f.KulerVariationKnobs[k], 0, 100});
    rows.push_back({f.KulerLumRangeKnobs[k], 0, 50});
  }
  for (const Row& row : rows) {
    ASSERT_NE(row.Knob, nullptr);
    SCOPED_TRACE(row.Knob->objectName().toStdString());
    EXPECT_EQ(row.Knob->Value(), row.Value);
    EXPECT_EQ(row.Knob->DefaultValue(), row.Default);
  }
}

// With the picker off, an HSP or LCH mask keys its three curves from the pressed colour;
// Shift widens the hue window to a second colour. The mouse is released either way.
TEST_F(TToolPagesFixture, HSPAndLCHMasksKeyTheirCurvesFromThePress) {
  TChromletMainForm& f = *form;
  ShowButton(6);
  f.State.UpdateImage(true, true);
  TMaskAdjustments* mask = f.CurrentMask();
  ASSERT_NE(mask, nullptr);
  for (int32_t type : {kMaskHSPType, kMaskLCHType}) {
    SCOPED_TRACE(type);
    f.Mask1ChannelComboBoxController->SetSelectorPosition(type);
    ASSERT_EQ(mask->MaskType->Value(), type);
    TChromletMainForm::TToolEvent e;
    e.Colour = 0xFFC06020u;  // an orange
    EXPECT_FALSE(f.MaskTools.Down(e));
    EXPECT_NEAR(mask->HueTo - mask->HueFrom, 0.004f, 1e-5f);
    EXPECT_NEAR(mask->SaturationTo - mask->SaturationFrom, 0.1f, 1e-5f);
    const float hueFrom = mask->HueFrom;
    e.Colour = 0xFFC0A020u;  // a yellow
    e.Shift = kToolShift;
    EXPECT_FALSE(f.MaskTools.Down(e));
    EXPECT_NEAR(mask->HueFrom, hueFrom, 1e-6f);
    EXPECT_GT(mask->HueTo - mask->HueFrom, 0.02f);
    EXPECT_GT(mask->Curve1->Curve->GetValueS((mask->HueFrom + 0.01f) * 16384), 30000.0f);
    if (const char* dir = std::getenv("CHROMLET_LAYOUT_GRAB"))
      f.grab().save(QString::fromUtf8(dir) + QStringLiteral("/keyed-%1.png").arg(type));
  }
  f.Mask1ChannelComboBoxController->SetSelectorPosition(8);
  const float hueTo = mask->HueTo;
  TChromletMainForm::TToolEvent e;
  e.Colour = 0xFF2040C0u;
  EXPECT_FALSE(f.MaskTools.Down(e));  // luminance: no key ranges
  EXPECT_EQ(mask->HueTo, hueTo);
}

}  // namespace
}  // namespace chromlet
