// The on-image tools, the Curves page and its files in the real window, offscreen: presses on
// a tinted grey patch routed to the white-balance pick, the pull and push, the replace tools
// and the curve targets; the mouse capture; the zooms; curve files read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QColorDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/ColorChooser.h"
#include "components/gui/ColorWheelController.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivRadioGroup.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "grading/ChromletPresets.h"
#include "colour/RGBLabXYZ.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_Clipping.h"
#include "components/gui/MultiRangeScrollbar.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"
#include "tests/mainwindow/gui/MainFormTest.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

// A grey patch under a warm tint (R 150, G 128, B 100) on a darker surround.
constexpr uint32_t kPatch = 0xFF968064u;

std::string ReadBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TToolsFixture : testing::TMainFormTest {
  void SetUp() override {
    TMainFormTest::SetUp();
    if (HasFatalFailure()) return;
    QImage tint(400, 300, QImage::Format_RGB32);
    tint.fill(QColor(60, 50, 40));
    for (int y = 75; y < 225; ++y)
      for (int x = 100; x < 300; ++x) tint.setPixel(x, y, kPatch);
    const QString file = folder.filePath(QStringLiteral("tint.png"));
    ASSERT_TRUE(tint.save(file));
    ASSERT_TRUE(form->LoadWorkingImage(file.toStdU16String()));
    Settle();
  }
  // A synchronous bake, the view's work image made again and the events run.
  void Settle() {
    form->State.UpdateImage(true, true);
    QCoreApplication::processEvents();
    form->State.UpdateImage(true, true);
  }
  QPoint Centre() const { return form->ImageWithZoom1->rect().center(); }
  void Press(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), form->ImageWithZoom1->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, m);
    form->Image1MouseDown(&e);
  }
  void Move(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), form->ImageWithZoom1->mapToGlobal(QPointF(at)), Qt::NoButton,
                  Qt::LeftButton, m);
    form->Image1MouseMove(&e);
  }
  void Release(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(at), form->ImageWithZoom1->mapToGlobal(QPointF(at)),
                  Qt::LeftButton, Qt::NoButton, m);
    form->Image1MouseUp(&e);
  }
  uint32_t Result(uint32_t c) { return form->State.ResultLut->ProcessColorBGRA32(c); }
  static int Spread(uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b});
  }
  // Switching the picker off gives the palette its tool back.
  int32_t ShownToolAfterRelease() {
    form->WhiteBalancePickerGlyphSwitch->SetState(false);
    return form->ToolCode();
  }
  void ShowPage(int button) {
    form->PagesRadioGroup->SetItemIndex(button);
    QCoreApplication::processEvents();
  }
};

TEST_F(TToolsFixture, WhiteBalancePickerNeutralisesThePatchAndReleasesTheMouse) {
  bool fromReference = false;
  const QPoint at = Centre();
  const uint32_t shown = form->ImageWithZoom1->GetColorAt(at.x(), at.y(), fromReference, 1);
  for (int shift : {0, 8, 16}) ASSERT_NEAR(int((shown >> shift) & 0xFF), int((kPatch >> shift) & 0xFF), 2) << shift;
  ASSERT_GT(Spread(Result(shown)), 40);
  ASSERT_LE(Spread(Result(0xFF808080u)), 1);
  form->WhiteBalancePickerGlyphSwitch->SetState(true);
  EXPECT_LT(form->ToolKivRadioGroup->ItemIndex(), 0);  // the tools are suspended
  const int32_t steps = form->UndoStepsRecorded;
  Press(at);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Release(at);
  Settle();
  EXPECT_EQ(form->UndoStepsRecorded, steps + 1);
  EXPECT_EQ(form->LastUndoStepName, "White balance pick");
  // The working image holds the patch as loaded (profile conversion included). The Basic step
  // eases its gains toward 1 at both ends of display-referred input, so one pick on this strong
  // mid-grey tint leaves a few levels: from 49 down to at most 6.
  EXPECT_LE(Spread(Result(shown)), 6) << std::hex << Result(shown);
  EXPECT_EQ(ShownToolAfterRelease(), 0);
}

TEST_F(TToolsFixture, WhiteBalanceRefusalsLeaveThePresetAndHistory) {
  const float temperature = form->State.Preset->Basic->Temperature->Value();
  const int32_t steps = form->UndoStepsRecorded;
  EXPECT_FALSE(form->WhiteBalancePick(0xFF030303u, true));
  EXPECT_TRUE(messages->Contains("color is too dark for white balance: "));
  EXPECT_FALSE(form->WhiteBalancePick(0xFF0378C8u, true));
  EXPECT_TRUE(messages->Contains("color is too saturated for white balance"));
  EXPECT_EQ(form->State.Preset->Basic->Temperature->Value(), temperature);
  EXPECT_EQ(form->UndoStepsRecorded, steps);
}

TEST_F(TToolsFixture, PullInFromTheImageMovesTheGridOnceAndNotWithCtrl) {
  form->ToolKivRadioGroup->SetItemIndex(2);
  ASSERT_EQ(form->ToolCode(), kToolPullIn);
  const std::string before = [&] {
    std::ostringstream s;
    form->DisplacementGridBox1->EditedGrid()->SaveToStream(s);
    return s.str();
  }();
  auto grid = [&] {
    std::ostringstream s;
    form->DisplacementGridBox1->EditedGrid()->SaveToStream(s);
    return s.str();
  };
  Press(Centre(), Qt::ControlModifier);
  Release(Centre(), Qt::ControlModifier);
  EXPECT_EQ(grid(), before);
  const int32_t steps = form->UndoStepsRecorded;
  Press(Centre());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Release(Centre());
  EXPECT_NE(grid(), before);
  EXPECT_EQ(form->UndoStepsRecorded, steps + 1);
  EXPECT_EQ(form->LastUndoStepName, "Pull In tool");
}

TEST_F(TToolsFixture, NoToolSelectedOnTheTransformPage) {
  form->ToolKivRadioGroup->SetItemIndex(-1);
  form->ABGridTATTypeRadioGroup->SetItemIndex(-1);
  Press(Centre());
  EXPECT_TRUE(messages->Contains("No tool selected"));
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Release(Centre());
}

TEST_F(TToolsFixture, ZoomToolsScaleTheViewAtThePress) {
  form->ToolKivRadioGroup->SetItemIndex(5);
  ASSERT_EQ(form->ToolCode(), kToolZoomIn);
  const float zoom = form->ImageWithZoom1->ViewZoomMain.Zoom;
  Press(Centre());
  Release(Centre());
  EXPECT_LT(form->ImageWithZoom1->ViewZoomMain.Zoom, zoom);
  const float in = form->ImageWithZoom1->ViewZoomMain.Zoom;
  Press(Centre(), Qt::AltModifier);
  Release(Centre(), Qt::AltModifier);
  EXPECT_GT(form->ImageWithZoom1->ViewZoomMain.Zoom, in);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(TToolsFixture, GreyTargetNeutralisesAndModes7And8ChangeNoCurve) {
  ShowPage(4);
  ASSERT_TRUE(form->PageShown(form->CurvesTabSheet));
  auto curves = [&] {
    std::string s;
    for (TEnvelopeDots* c : {form->State.Preset->Curves->Red->Curve.get(), form->State.Preset->Curves->Green->Curve.get(),
                             form->State.Preset->Curves->Blue->Curve.get()})
      s += c->DotsText();
    return s;
  };
  const std::string untouched = curves();
  for (int mode : {7, 8}) {
    form->CurvesMasterModeGlyphSwitch->SetSelectorPosition(mode);
    form->CurvesTATTypeRadioGroup->SetItemIndex(0);
    Press(Centre());
    Release(Centre());
    EXPECT_EQ(curves(), untouched) << mode;
  }
  form->CurvesMasterModeGlyphSwitch->SetSelectorPosition(0);
  form->CurvesTATTypeRadioGroup->SetItemIndex(0);
  ASSERT_EQ(form->CurvesTATTypeRadioGroup->ItemIndex(), 0);
  Press(Centre());
  Release(Centre());
  Settle();
  EXPECT_NE(curves(), untouched);
  EXPECT_EQ(form->LastUndoStepName, "Change RGB curves Grey");
  EXPECT_LE(Spread(Result(kPatch)), 3) << std::hex << Result(kPatch);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(TToolsFixture, AcvSavedLoadedAndSavedAgainGivesTheSameBytes) {
  ShowPage(4);
  TEnvelopeDots& red = form->CurvesMRGBGraphBox->GetEnvelope(1);
  red.AddDot(8000, 20000, 100);
  red.Recalc();
  const QString a = folder.filePath(QStringLiteral("a.acv")), b = folder.filePath(QStringLiteral("b.acv"));
  ASSERT_TRUE(form->SaveRGBCurves(a.toStdU16String()));
  red.ResetDots(2);
  red.Recalc();
  ASSERT_TRUE(form->LoadRGBCurves(a.toStdU16String()));
  EXPECT_EQ(form->LastUndoStepName, "Load RGB curves");
  ASSERT_TRUE(form->SaveRGBCurves(b.toStdU16String()));
  EXPECT_EQ(ReadBytes(a), ReadBytes(b));
  EXPECT_FALSE(ReadBytes(a).empty());
}

TEST_F(TToolsFixture, AFailedSaveKeepsTheOldFileAndABrokenLoadKeepsTheCurves) {
  ShowPage(4);
  const QString name = folder.filePath(QStringLiteral("keep.acv"));
  ASSERT_TRUE(form->SaveRGBCurves(name.toStdU16String()));
  const std::string old = ReadBytes(name);
  // A folder that does not exist cannot be written.
  const QString blocked = folder.filePath(QStringLiteral("missing/dir/x.acv"));
  EXPECT_FALSE(form->SaveRGBCurves(blocked.toStdU16String()));
  EXPECT_TRUE(messages->Contains("Failed to save RGB curves to " + blocked.toStdString()));
  EXPECT_EQ(ReadBytes(name), old);

  std::ofstream(folder.filePath(QStringLiteral("bad.acv")).toStdString(), std::ios::binary) << "garbage";
  const std::string before = form->CurvesMRGBGraphBox->GetEnvelope(1).DotsText();
  const int32_t steps = form->UndoStepsRecorded;
  EXPECT_FALSE(form->LoadRGBCurves(folder.filePath(QStringLiteral("bad.acv")).toStdU16String()));
  EXPECT_EQ(form->CurvesMRGBGraphBox->GetEnvelope(1).DotsText(), before);
  EXPECT_EQ(form->UndoStepsRecorded, steps);
}

TEST_F(TToolsFixture, GradeWithoutAReferenceShowsTheMessage) {
  ShowPage(4);
  const std::string before = form->CurvesMRGBGraphBox->GetEnvelope(1).DotsText();
  form->CurvesGradeGlyphSwitchClick();
  EXPECT_TRUE(messages->Contains("To copy grading curves from reference image, please load the reference image first."));
  EXPECT_EQ(form->CurvesMRGBGraphBox->GetEnvelope(1).DotsText(), before);
}

// Found on the real window: the histogram pictures were copied into a QImage of no format, so the
// page stopped on "TImage32.CopyTo - wrong PixelFormat" and drew no histogram.
TEST_F(TToolsFixture, CurvesPageDrawsItsHistogramsWithoutAMessage) {
  ShowPage(4);
  ASSERT_TRUE(form->PageShown(form->CurvesTabSheet));
  form->resize(1300, 860);
  QCoreApplication::processEvents();
  form->DrawCurvesHistograms(true);
  EXPECT_FALSE(testing::MessageCapture::Contains("wrong PixelFormat"));
  EXPECT_FALSE(testing::MessageCapture::Contains("Exception in DrawCurvesHistograms"));
  EXPECT_FALSE(form->CurvesMRGBGraphBox->Background().isNull());
  EXPECT_FALSE(form->CurvesSaturationLuminanceGraphBox->Background().isNull());
}

// Pixels of a widget as it draws on screen, by colour.
int CountColour(QWidget* w, QRgb colour) {
  const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) n += (shot.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
  return n;
}

// The histogram picture keeps its alpha bytes clear; it used to be drawn as transparent, so the
// editors showed no histogram on screen.
TEST_F(TToolsFixture, CurvesHistogramsShowOnScreen) {
  ShowPage(4);
  form->DrawCurvesHistograms(true);
  for (TEnvelopeGraphBox* box : {form->CurvesMRGBGraphBox, form->CurvesSaturationLuminanceGraphBox}) {
    EXPECT_GT(CountColour(box, qRgb(40, 40, 40)), 1000) << box->objectName().toStdString();
    EXPECT_GT(CountColour(box, qRgb(80, 80, 80)), 10) << box->objectName().toStdString();
  }
}

// The column of a C/L picture where the most pixels landed (the brightest over the grey).
int DensestColumn(const QImage& picture) {
  int best = -1, bestColumn = -1;
  for (int x = 0; x < picture.width(); ++x)
    for (int y = 0; y < picture.height(); ++y) {
      const int v = qGray(picture.pixel(x, y));
      if (v > best) best = v, bestColumn = x;
    }
  return bestColumn;
}

// The warm patch (far more yellow than red) lies on grid 2's plane at 0 degrees, right of the
// neutral axis, and near the axis on grid 1; at 90 degrees grid 1 carries it, on the left.
TEST_F(TToolsFixture, CLDistributionShowsWhereThePatchLies) {
  ShowPage(3);
  QAction* show = form->Action("ColordistributiononABandCLCheckBox");
  ASSERT_NE(show, nullptr);
  show->setChecked(true);
  QCoreApplication::processEvents();
  ASSERT_FALSE(form->DisplacementGridBoxLB->Background().isNull());
  EXPECT_FALSE(form->Distributions.CLDirty);
  const int centre = form->DisplacementGridBoxLA->width() / 2;
  const int shift = 10 * 10 * (form->DisplacementGridBoxLA->width() - 2) / 2000;  // 10 chroma units
  // Both planes through the axis: the patch is far off the axis on one, near it on the other.
  auto offAxis = [&](TDisplacementGridBox* box) { return DensestColumn(box->Background()) - centre; };
  EXPECT_GT(offAxis(form->DisplacementGridBoxLB), shift);
  EXPECT_LT(std::abs(offAxis(form->DisplacementGridBoxLA)) + shift, offAxis(form->DisplacementGridBoxLB));

  // The change end records the angle and draws the pictures again.
  form->CLGridRotationGlyphScrollBar->SetValue(90);
  form->Distributions.CLDirty = true;
  form->CLGridRotationGlyphScrollBarChangeEnd(form->CLGridRotationGlyphScrollBar);
  EXPECT_EQ(form->LastUndoStepName.rfind("Change Axis angle to ", 0), 0u) << form->LastUndoStepName;
  EXPECT_FALSE(form->Distributions.CLDirty);
  EXPECT_LT(offAxis(form->DisplacementGridBoxLA), -shift);
  EXPECT_LT(std::abs(offAxis(form->DisplacementGridBoxLB)) + shift, -offAxis(form->DisplacementGridBoxLA));
}

// Without the distribution the grids sit on grey $606060; with "Color plane" on the plane's colours.
TEST_F(TToolsFixture, CLBackgroundIsGreyOrTheColourPlane) {
  ShowPage(3);
  const QImage grey = form->DisplacementGridBoxLA->Background();
  ASSERT_FALSE(grey.isNull());
  EXPECT_EQ(grey.pixel(grey.width() / 3, grey.height() / 3) & 0xFFFFFFu, 0x606060u);
  form->Action("MenuViewColorPlane")->setChecked(true);
  QCoreApplication::processEvents();
  const QImage plane = form->DisplacementGridBoxLA->Background();
  const QRgb left = plane.pixel(plane.width() / 8, plane.height() / 2), right = plane.pixel(plane.width() * 7 / 8, plane.height() / 2);
  EXPECT_NE(left & 0xFFFFFFu, right & 0xFFFFFFu);
  EXPECT_NE(left & 0xFFFFFFu, 0x606060u);
}

// The axis picture: the two black axes and the red cross at the picked colour.
TEST_F(TToolsFixture, CLAxisPictureShowsTheAxesAndThePickedColour) {
  ShowPage(3);
  form->PickerModelColor = {50, -50, 60};
  form->CLGridRotationGlyphScrollBar->SetValue(30);
  QCoreApplication::processEvents();
  const QImage axis = form->CLAxisPositionImage->Background();
  ASSERT_FALSE(axis.isNull());
  EXPECT_EQ(axis.width(), form->CLAxisPositionImage->width());
  int black = 0, red = 0;
  for (int y = 0; y < axis.height(); ++y)
    for (int x = 0; x < axis.width(); ++x) {
      const QRgb c = axis.pixel(x, y) & 0xFFFFFFu;
      black += c == 0;
      red += c == 0xFF0000u;
    }
  EXPECT_GT(black, axis.width());
  EXPECT_GE(red, 5);
  // The cross sits in the lower right quarter (a +50, b -50).
  EXPECT_EQ(axis.pixel(axis.width() * 3 / 4, axis.height() * 3 / 4) & 0xFFFFFFu, 0xFF0000u);
}

// The picker's arrow is drawn over both C/L grids in blue.
TEST_F(TToolsFixture, CLGridsShowThePickerArrow) {
  ShowPage(3);
  form->PickerModelColor = {30, 10, 50};
  EXPECT_GT(CountColour(form->DisplacementGridBoxLA, qRgb(0, 0, 255)), 8);
  EXPECT_GT(CountColour(form->DisplacementGridBoxLB, qRgb(0, 0, 255)), 8);
}

QAction* MenuItem(QMenu* menu, const char* caption) {
  for (QAction* a : menu->actions())
    if (a->text() == QString::fromUtf8(caption)) return a;
  return nullptr;
}

TEST_F(TToolsFixture, CLMenuSelectsPinnedDotsAndSavesTheGridPreset) {
  ShowPage(3);
  form->GridCLPinNeutralsButtonClick();
  QAction* select = MenuItem(form->CLPopupMenu, "Select all pinned dots");
  ASSERT_NE(select, nullptr);
  select->trigger();
  const T2DEnvelopeDots& g1 = *form->DisplacementGridBoxLA->EditedGrid();
  int32_t pinned = 0;
  for (int32_t c = 0; c < g1.Cols; ++c)
    for (int32_t r = 0; r < g1.Rows; ++r) pinned += g1.Dots[size_t(c)][size_t(r)].Pinned != 0;
  EXPECT_EQ(g1.SelectedCount(), pinned);
  EXPECT_GE(pinned, g1.Rows);
  ASSERT_NE(MenuItem(form->CLPopupMenu, "Select all moved dots"), nullptr);
  ASSERT_NE(MenuItem(form->CLPopupMenu, "Expand selection"), nullptr);

  form->DisplacementGridBoxLA->EditedGrid()->Dots[1][1].X += 25;
  const QString file = folder.filePath(QStringLiteral("cl.lux"));
  form->AskCLPresetFileName = [&] { return file.toStdU16String(); };
  QAction* save = MenuItem(form->CLPopupMenu, "Save C/L grid preset to file...");
  ASSERT_NE(save, nullptr);
  save->trigger();
  EXPECT_TRUE(messages->Contains("Tab preset is saved.") || QFileInfo::exists(file));
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("CLGrid"), std::string::npos);
  EXPECT_EQ(text.find("ABGrid"), std::string::npos);
}


// The C/L page.
TEST_F(TToolsFixture, CLResetsRestoreTheGridsWithTheirUndoNames) {
  ShowPage(3);
  ASSERT_TRUE(form->PageShown(form->CLGridTabSheet));
  T2DEnvelopeDots& g1 = *form->DisplacementGridBoxLA->EditedGrid();
  T2DEnvelopeDots& g2 = *form->DisplacementGridBoxLB->EditedGrid();
  ASSERT_GE(g1.Cols, 3);
  const int32_t c = g1.Cols / 2, r = g1.Rows / 2;
  const TDotPoint start1 = g1.Dots[size_t(c)][size_t(r)], start2 = g2.Dots[size_t(c)][size_t(r)];
  auto disturb = [&] {
    g1.Dots[size_t(c)][size_t(r)].X += 40;
    g1.Dots[size_t(c)][size_t(r)].Y += 30;
    g2.Dots[size_t(c)][size_t(r)].X -= 50;
    g2.Dots[size_t(c)][size_t(r)].Value = 7;
  };
  disturb();
  form->MenuCLResetAllMenuItemClick(6);  // "Reset Grid 2 Chroma"
  EXPECT_EQ(form->LastUndoStepName, "Reset C/L grid 2 chroma");
  EXPECT_EQ(g2.Dots[size_t(c)][size_t(r)].X, start2.X);
  EXPECT_EQ(g2.Dots[size_t(c)][size_t(r)].Value, 7);
  EXPECT_EQ(g1.Dots[size_t(c)][size_t(r)].X, start1.X + 40);
  form->TransformLCResetLGlyphSwitchClick();
  EXPECT_EQ(form->LastUndoStepName, "Reset C/L luminance");
  EXPECT_EQ(g1.Dots[size_t(c)][size_t(r)].Y, start1.Y);
  EXPECT_EQ(g1.Dots[size_t(c)][size_t(r)].X, start1.X + 40);
  form->TransformLCResetAGlyphSwitchClick();
  EXPECT_EQ(form->LastUndoStepName, "Reset C/L A");
  EXPECT_EQ(g1.Dots[size_t(c)][size_t(r)].X, start1.X);
  disturb();
  form->TransformLCResetGlyphSwitchClick();
  EXPECT_EQ(form->LastUndoStepName, "Reset C/L grid");
  EXPECT_TRUE(g1.IsAtStart());
  EXPECT_TRUE(g2.IsAtStart());
  EXPECT_EQ(g2.Dots[size_t(c)][size_t(r)].Value, 0);
}

TEST_F(TToolsFixture, CLPinNeutralPinsTheCentreColumnOfBothGridsOnly) {
  ShowPage(3);
  T2DEnvelopeDots& g1 = *form->DisplacementGridBoxLA->EditedGrid();
  T2DEnvelopeDots& g2 = *form->DisplacementGridBoxLB->EditedGrid();
  const int32_t centre = (g1.Cols - 1) / 2;
  const T2DEnvelopeDots before1 = g1, before2 = g2;
  form->GridCLPinNeutralsButtonClick();
  EXPECT_EQ(form->LastUndoStepName, "C/L Pin Neutrals");
  int32_t newlyPinned = 0;
  for (auto [g, before] : {std::pair{&g1, &before1}, std::pair{&g2, &before2}})
    for (int32_t col = 0; col < g->Cols; ++col)
      for (int32_t row = 0; row < g->Rows; ++row) {
        const bool was = before->Dots[size_t(col)][size_t(row)].Pinned != 0;
        const bool is = g->Dots[size_t(col)][size_t(row)].Pinned != 0;
        EXPECT_EQ(is, was || col == centre) << col << "," << row;
        newlyPinned += is && !was;
      }
  EXPECT_GT(newlyPinned, 0);
}

TEST_F(TToolsFixture, CLDivisionResamplesBothGridsAndKeepsTheirBounds) {
  ShowPage(3);
  T2DEnvelopeDots& g1 = *form->DisplacementGridBoxLA->EditedGrid();
  T2DEnvelopeDots& g2 = *form->DisplacementGridBoxLB->EditedGrid();
  const int32_t minX = g1.MinX, maxX = g1.MaxX, maxY = g1.MaxY;
  form->GridCLSizeComboBox->SetSelectorPosition(4);  // 16
  form->GridCLSizeComboBoxClick();
  EXPECT_EQ(form->LastUndoStepName, "Switch C/L grid size");
  for (T2DEnvelopeDots* g : {&g1, &g2}) {
    EXPECT_EQ(g->Cols, 17);
    EXPECT_EQ(g->Rows, 17);
  }
  EXPECT_EQ(g1.MinX, minX);
  EXPECT_EQ(g1.MaxX, maxX);
  EXPECT_EQ(g1.MaxY, maxY);
}

TEST_F(TToolsFixture, CLAxisFollowsTheAngleSlider) {
  ShowPage(3);
  form->CLGridRotationGlyphScrollBar->SetValue(45);
  QCoreApplication::processEvents();
  EXPECT_NEAR(form->CLAxis.Angle, std::numbers::pi / 4, 1e-3);
  EXPECT_NEAR(form->CLAxis.Sin, std::sin(std::numbers::pi / 4), 1e-3);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}


// The picker readout over a C/L grid turns its horizontal position back through the axis angle.
TEST_F(TToolsFixture, CLGridReadoutFollowsTheAxisAngle) {
  ShowPage(3);
  form->CLGridRotationGlyphScrollBar->SetValue(45);
  QCoreApplication::processEvents();
  TDisplacementGridBox* box = form->DisplacementGridBoxLA;
  const QPoint at(box->width() * 3 / 4, box->height() / 2);
  QMouseEvent e(QEvent::MouseMove, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  form->DisplacementGridBox1MouseMove(box, &e);
  const std::array<float, 3> m = form->GridPickerModelColor;
  EXPECT_GT(std::fabs(m[0]), 1.0f);
  EXPECT_NEAR(m[0], -m[1], 0.01f + 0.01f * std::fabs(m[0]));  // grid 1 at 45 degrees: b = -a
}

// The Basic panel's raw row is bound to its steps and changes the grade.
TEST_F(TToolsFixture, RawRowSlidersEditTheirSteps) {
  TChromletPreset& p = *form->State.Preset;
  struct Case {
    TGlyphScrollBarWithCaption* slider;
    TControlledParameterSingle* parameter;
    int32_t value;
  } cases[] = {
      {form->LogRecoveryGlyphScrollBar, p.Clipping->HighlightRecovery, 40},
      {form->ColorRecoveryGlyphScrollBar, p.Clipping->ColorRecovery, 60},
      {form->BlacksGlyphScrollBar, p.Basic->Blacks, 500},
      {form->DynamicRangeScrollBar, p.Basic->DynamicRange, -60},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.slider, nullptr);
    EXPECT_TRUE(c.slider->isVisible()) << c.slider->objectName().toStdString();
    EXPECT_EQ(c.slider->GetControllerNumber() > 0, true);
    const float before = c.parameter->Value();
    c.slider->SetValue(c.value);
    EXPECT_NE(c.parameter->Value(), before) << c.slider->objectName().toStdString();
  }
  const uint32_t graded = (Settle(), Result(kPatch));
  form->BlacksGlyphScrollBar->SetValue(0);
  Settle();
  EXPECT_NE(Result(kPatch), graded);
}

// A new grid colour model re-lays the A/B grids and is recorded; the same model again still
// records its step.
TEST_F(TToolsFixture, ColorModelSelectorSwitchesTheGridModel) {
  ASSERT_NE(form->ColorModelComboBox, nullptr);
  EXPECT_EQ(form->ColorModelComboBox->SelectorPosition(), 10);
  const auto before = CurrentColorModel().RGBToModel;
  form->ColorModelComboBox->SetSelectorPosition(0);  // LAB
  EXPECT_EQ(form->LastUndoStepName, "Set Color model to LAB");
  EXPECT_NE(CurrentColorModel().RGBToModel, before);
  EXPECT_TRUE(form->DisplacementGridBox1->EditedGrid()->IsAtStart());
  const int32_t steps = form->UndoStepsRecorded;
  form->ColorModelRadioGroupClick();
  EXPECT_EQ(form->UndoStepsRecorded, steps + 1);
  EXPECT_EQ(form->LastUndoStepName, "Set Color model to LAB");
  // The C/L axis scale follows the model: 45 degrees scales LAB by 1 / (sin + cos).
  form->CLGridRotationGlyphScrollBar->SetValue(45);
  EXPECT_NEAR(form->CLAxis.Scale, 0.7071f, 1e-3f);
  form->ColorModelComboBox->SetSelectorPosition(10);  // HSPe
  EXPECT_NEAR(form->CLAxis.Scale, 1.0f, 1e-5f);
}

// The clipping colour's dialog offers the "G" swatches as its custom colours, in swatch order.
TEST_F(TToolsFixture, ClippingColourDialogOffersTheGlobalSwatches) {
  if (form->AnalyzerForm == nullptr) form->CreateMatchingForms();
  ASSERT_NE(form->AnalyzerForm, nullptr);
  form->AnalyzerForm->SetSwatchStates({{0x00112233u, 0, true, 0}, {0x00A0B0C0u, 0, false, 0}, {0x00010203u, 0, false, 0}});
  QColor offered0, offered1;
  InstallColorChooser([&](QWidget*, TColor, TColor& chosen) {
    offered0 = QColorDialog::customColor(0);
    offered1 = QColorDialog::customColor(1);
    chosen = 0x00F0F0F0u;
    return true;
  });
  form->LogMaximumColorShapeEdit();
  InstallColorChooser(nullptr);
  EXPECT_EQ(offered0, QColor(0xC0, 0xB0, 0xA0));
  EXPECT_EQ(offered1, QColor(0x03, 0x02, 0x01));
  EXPECT_EQ(form->LogMaximumColorShape->Color(), 0x00F0F0F0u);
  EXPECT_EQ(form->LastUndoStepName, "Set LOG clipping color");
}

// Alt+1..Alt+5 open the Curves page on the curve of their tag.
TEST_F(TToolsFixture, EditCurveItemsSelectTheirCurve) {
  struct Case {
    const char* item;
    bool model;
    int32_t index;
  } cases[] = {{"EditRedcurve1", false, 1}, {"EditLuminancecurve1", true, 0}, {"EditSaturationcurve1", false, 0},
               {"EditBluecurve1", false, 3}, {"EditGreencurve1", false, 2}};
  for (const Case& c : cases) {
    ShowPage(2);
    QAction* a = form->Action(c.item);
    ASSERT_NE(a, nullptr) << c.item;
    a->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->PageShown(form->CurvesTabSheet)) << c.item;
    if (c.model) {
      EXPECT_EQ(form->ActiveCurveBox, form->CurvesSaturationLuminanceGraphBox) << c.item;
      EXPECT_EQ(form->SatLumRadioGroup->ItemIndex(), c.index) << c.item;
    } else {
      EXPECT_EQ(form->ActiveCurveBox, form->CurvesMRGBGraphBox) << c.item;
      EXPECT_EQ(form->CurvesMRGBRadioGroup->ItemIndex(), c.index) << c.item;
    }
  }
}

// The ring rail shows the greys through the wheels: neutral at rest, tinted by a pushed gain.
TEST_F(TToolsFixture, RingRailShowsTheWheelsCast) {
  ShowPage(4);
  form->CurvesMasterModeGlyphSwitch->SetSelectorPosition(7);
  form->CurvesMRGBRadioGroup->SetItemIndex(1);
  QCoreApplication::processEvents();
  ASSERT_TRUE(form->RingsMultiRangeScrollBar->isVisible());
  // The wheels carry the hue picture: red straight up, as the wheel points push it.
  const QImage wheel = form->ColorWheelOffset->Background();
  ASSERT_FALSE(wheel.isNull());
  const QRgb top = wheel.pixel(wheel.width() / 2, wheel.height() / 2 - std::min(wheel.width(), wheel.height()) / 3);
  EXPECT_GT(qRed(top), qGreen(top) + 40) << std::hex << top;
  EXPECT_EQ(form->ColorWheelGain->Background().pixel(5, wheel.height() / 2), wheel.pixel(5, wheel.height() / 2));
  form->DrawRingRail();
  const QImage rest = form->RingsMultiRangeScrollBar->PicRail();
  ASSERT_FALSE(rest.isNull());
  const int y = rest.height() / 2, x = rest.width() * 3 / 4;
  const QRgb neutral = rest.pixel(x, y);
  EXPECT_EQ(qRed(neutral), qBlue(neutral));
  EXPECT_GT(qRed(neutral), qRed(rest.pixel(rest.width() / 4, y)));  // dark to light
  form->State.Preset->Curves->Gain->Point = {80, 0, 0};
  form->ColorWheelOffsetChange();
  const QImage cast = form->RingsMultiRangeScrollBar->PicRail();
  const QRgb tinted = cast.pixel(x, y);
  EXPECT_GT(std::abs(qRed(tinted) - qBlue(tinted)), 8) << std::hex << tinted << " mode " << std::dec << form->State.Preset->Curves->CurveMode->Value();
}

// A grid point dragged from the image on the Transform page records "Move A/B grid point".
TEST_F(TToolsFixture, ImageDragOfAnABPointHasItsUndoName) {
  ShowPage(2);
  ASSERT_EQ(form->ToolCode(), kToolMovePoint);
  QWidget* view = form->ImageWithZoom1;
  const QPoint from = Centre(), to = Centre() + QPoint(40, 15);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
  // The press may turn the page on (a step of its own); the release records the move.
  const int32_t steps = form->UndoStepsRecorded;
  QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->UndoStepsRecorded, steps + 1);
  EXPECT_EQ(form->LastUndoStepName, "Move A/B grid point");
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// "Masked" extracts from the masked pixels only: a mask of nothing leaves the curves alone.
TEST_F(TToolsFixture, MaskedDegradeReadsOnlyTheMaskedPixels) {
  ShowPage(4);
  TChromletPresetCalculator& calc = *form->State.PresetCalculator;
  auto maskNothing = [&] {
    const TDocumentMutex::TMainScope held(form->State.DocumentMutex, true);
    calc.MaskLut.SetSize(9);
    calc.MaskLut.SetDefault();
    for (int32_t i = 0; i < calc.MaskLut.NumPoints; ++i) calc.MaskLut.PlaneR[i] = 0;
    calc.MaskLut.Valid = true;
  };
  // The curve's own points (the guard points before them are the editor's).
  auto redPoints = [&] {
    std::istringstream all(form->CurvesMRGBGraphBox->GetEnvelope(1).DotsText());
    std::string line, points;
    while (std::getline(all, line))
      if (!line.empty() && line[0] != '-') points += line + "\n";
    return points;
  };
  maskNothing();
  const std::string before = redPoints();
  form->DegradeMaskedSwitch->SetState(true);
  form->CurvesRGBInvertGlyphSwitchClick();
  EXPECT_EQ(redPoints(), before);
  form->DegradeMaskedSwitch->SetState(false);
  maskNothing();
  form->CurvesRGBInvertGlyphSwitchClick();
  EXPECT_NE(redPoints(), before);
  EXPECT_EQ(form->LastUndoStepName, "Calculate De-grade curve");
}

// The curve targets read the colour as it reaches the curves: after a white-balance pick the
// Grey target leaves the balanced patch neutral. They used to read the untouched image colour
// (the later stage LUTs carry no valid flag) and cast the patch the other way.
TEST_F(TToolsFixture, GreyTargetAfterAWhiteBalancePickKeepsThePatchNeutral) {
  form->WhiteBalancePickerGlyphSwitch->SetState(true);
  Press(Centre());
  Release(Centre());
  Settle();
  ASSERT_EQ(form->LastUndoStepName, "White balance pick");
  const int balanced = Spread(Result(kPatch));
  ASSERT_LE(balanced, 8);
  ShowPage(4);
  form->CurvesTATTypeRadioGroup->SetItemIndex(0);
  Press(Centre());
  Release(Centre());
  Settle();
  EXPECT_EQ(form->LastUndoStepName, "Change RGB curves Grey");
  EXPECT_LE(Spread(Result(kPatch)), std::max(balanced, 3)) << std::hex << Result(kPatch);
}

void SaveShot(const QImage& image, const char* name) {
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) image.save(QString::fromUtf8(shots) + "/" + name + ".png");
}

// The wheels' points lie about their centres (x and y -100..100, as the step reads them): at rest
// the point's silver marker sits on the wheel picture's centre, and a drag reaches the far left.
TEST_F(TToolsFixture, WheelPointRestsOnTheWheelsCentre) {
  ShowPage(4);
  form->CurvesMasterModeGlyphSwitch->SetSelectorPosition(7);
  form->CurvesMRGBRadioGroup->SetItemIndex(1);
  QCoreApplication::processEvents();
  TColorWheelController* wheel = form->ColorWheelOffset;
  ASSERT_TRUE(wheel->isVisible());
  ASSERT_TRUE(wheel->IsNeutral());
  const QImage shot = wheel->grab().toImage().convertToFormat(QImage::Format_RGB32);
  SaveShot(shot, "wheel-offset-at-rest");
  int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
  for (int y = 0; y < shot.height() - kWheelCaptionHeight; ++y)
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFFu) == 0xC0C0C0u) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "no marker";
  const QImage& picture = wheel->Background();
  EXPECT_NEAR((left + right) / 2.0, (picture.width() - 1) / 2.0, 1.5);
  EXPECT_NEAR((top + bottom) / 2.0, (picture.height() - 1) / 2.0, 1.5);

  const QPoint from = shot.rect().center(), to(1, from.y());
  QTest::mousePress(wheel, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), wheel->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(wheel, &move);
  QTest::mouseRelease(wheel, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_LT(form->State.Preset->Curves->Offset->Point.X, -90);
  EXPECT_EQ(form->LastUndoStepName, "Change Offset ring");
}

// The ring slider holds the step's three splits as three thumbs in the mode's colours (3-Way:
// the middle one hidden); "Reset" puts them back at 0, 500 and 1000.
TEST_F(TToolsFixture, RingSliderShowsTheThreeSplitsInTheModesColours) {
  ShowPage(4);
  auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return TColor(r | (g << 8) | (b << 16)); };
  const struct {
    int32_t mode;
    TColor colours[3];
    const char* shot;
  } cases[] = {{7, {rgb(192, 192, 192), TColor(-1), rgb(192, 192, 192)}, "rings-3way"},
               {8, {rgb(22, 77, 228), rgb(231, 170, 0), rgb(224, 64, 42)}, "rings-smh"}};
  TMultiRangeScrollBar& bar = *form->RingsMultiRangeScrollBar;
  TControlledParameterIntegerArray& splits = *form->State.Preset->Curves->Ranges;
  for (const auto& c : cases) {
    form->CurvesMasterModeGlyphSwitch->SetSelectorPosition(c.mode);
    form->CurvesMRGBRadioGroup->SetItemIndex(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar.isVisible()) << c.mode;
    EXPECT_EQ(bar.DotCount(), 3);
    EXPECT_EQ(bar.Max(), 1000);
    const QImage shot = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(form->CurvesTabSheet->grab().toImage(), c.shot);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(bar.DotColor(i), c.colours[i]) << c.mode << " thumb " << i;
      EXPECT_EQ(bar.GetDotPosition(i), splits.GetValue(i));
      if (c.colours[i] == TColor(-1)) continue;
      // Each shown thumb is drawn in its colour about its place on the rail.
      const QColor want = ColorToQColor(c.colours[i]);
      const TBarRect r = bar.GetThumbRect(i).Rect;
      int found = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = std::max(0, r.Left - 2); x <= std::min(shot.width() - 1, r.Right + 2); ++x)
          found += (shot.pixel(x, y) & 0xFFFFFFu) == (want.rgb() & 0xFFFFFFu);
      EXPECT_GT(found, 5) << c.mode << " thumb " << i;
    }
  }
  bar.SetDotPosition(1, 300);
  EXPECT_EQ(splits.GetValue(1), 300);
  form->CurvesResetLumaGlyphSwitchClick(false);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(splits.GetValue(i), 500 * i);
  EXPECT_EQ(form->LastUndoStepName, "Reset Master & RGB curves");
}

// "G" swatches are crossed in black on A/B grid 1 and on both C/L grids; "L" swatches are not.
TEST_F(TToolsFixture, GlobalSwatchesAreMarkedOnTheABAndCLPlots) {
  const TColor colour = 0x283CC8;  // R 200, G 60, B 40
  auto blackChange = [](const QImage& before, const QImage& after) {
    int black = 0, other = 0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
      for (int x = 0; x < std::min(before.width(), after.width()); ++x)
        if (before.pixel(x, y) != after.pixel(x, y)) ((after.pixel(x, y) & 0xFFFFFFu) == 0 ? black : other) += 1;
    return std::pair{black, other};
  };
  ShowPage(2);
  form->Updatehistograms1Click();
  const QImage plain = form->DisplacementGridBox1->Background();
  ASSERT_FALSE(plain.isNull());
  form->AddSwatchColor(colour, false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->ABDistributionSettings().GlobalSwatches.empty());
  form->AddSwatchColor(colour, true);
  QCoreApplication::processEvents();
  const std::vector<TModelPoint> marks = form->ABDistributionSettings().GlobalSwatches;
  ASSERT_EQ(marks.size(), 1u);
  float l = 0, a = 0, b = 0;
  form->ColorToGridModel(0xC83C28, l, a, b);
  EXPECT_NEAR(marks[0].X, a, 1e-4);
  EXPECT_NEAR(marks[0].Y, b, 1e-4);
  const auto [abBlack, abOther] = blackChange(plain, form->DisplacementGridBox1->Background());
  EXPECT_GE(abBlack, 12);  // two strokes of 8 pixels, a few on black already
  EXPECT_EQ(abOther, 0);

  ShowPage(3);
  form->Updatehistograms1Click();
  EXPECT_EQ(form->CLDistributionSettings().GlobalSwatches.size(), 1u);
  const QImage la = form->DisplacementGridBoxLA->Background(), lb = form->DisplacementGridBoxLB->Background();
  SaveShot(lb, "cl-grid-lb-global-swatch");
  form->ClearReferencecolorwatches1Click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->CLDistributionSettings().GlobalSwatches.empty());
  for (const auto& [marked, box] : {std::pair{la, form->DisplacementGridBoxLA}, std::pair{lb, form->DisplacementGridBoxLB}}) {
    const auto [black, other] = blackChange(box->Background(), marked);
    EXPECT_GE(black, 12) << box->objectName().toStdString();
    EXPECT_EQ(other, 0) << box->objectName().toStdString();
  }
}

// F6 is "Color plane": the A/B grid's grey background becomes the plane and back. F5 redraws
// the shown page's pictures.
TEST_F(TToolsFixture, F6TogglesTheColourPlaneOfTheShownGrid) {
  ShowPage(2);
  QAction* plane = form->Action("MenuViewColorPlane");
  ASSERT_NE(plane, nullptr);
  ASSERT_TRUE(plane->isEnabled());
  ASSERT_FALSE(plane->isChecked());
  form->Updatehistograms1Click();
  const QImage grey = form->DisplacementGridBox1->Background();
  const QPoint inner(grey.width() / 2 + grey.width() / 5, grey.height() / 2);
  EXPECT_EQ(grey.pixel(inner) & 0xFFFFFFu, 0x606060u);
  form->activateWindow();
  form->ImageWithZoom1->setFocus();
  QCoreApplication::processEvents();
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form.get();
  QTest::keyClick(target, Qt::Key_F6);
  QCoreApplication::processEvents();
  EXPECT_TRUE(plane->isChecked());
  EXPECT_NE(form->DisplacementGridBox1->Background().pixel(inner) & 0xFFFFFFu, 0x606060u);
  QTest::keyClick(target, Qt::Key_F6);
  QCoreApplication::processEvents();
  EXPECT_FALSE(plane->isChecked());
  EXPECT_EQ(form->DisplacementGridBox1->Background().pixel(inner) & 0xFFFFFFu, 0x606060u);

  // A check set without its handler draws nothing until F5 redraws the page.
  ASSERT_TRUE(form->Action("Updatehistograms1")->isEnabled());
  plane->setChecked(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->DisplacementGridBox1->Background().pixel(inner) & 0xFFFFFFu, 0x606060u);
  QTest::keyClick(target, Qt::Key_F5);
  QCoreApplication::processEvents();
  EXPECT_NE(form->DisplacementGridBox1->Background().pixel(inner) & 0xFFFFFFu, 0x606060u);
}

// The hidden model-curve target panel: its colour and lightness steps show with the group's
// items above 0, and each step moves the colour 2 lightness units in SXYe, held to 0..100.
TEST_F(TToolsFixture, ModelCurveTargetLightnessSteps) {
  TKivColorPlate* shape = form->CurvesPickerColorShape;
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(form->CurvesColorLPlusGlyphSwitch, nullptr);
  form->ModelCurvesTATTypeRadioGroup->SetItemIndex(2);
  EXPECT_FALSE(shape->isHidden());
  EXPECT_FALSE(form->CurvesColorLMinusGlyphSwitch->isHidden());
  form->ModelCurvesTATTypeRadioGroup->SetItemIndex(0);
  EXPECT_TRUE(shape->isHidden());
  EXPECT_TRUE(form->CurvesColorLPlusGlyphSwitch->isHidden());

  const TColorModelRecord* sxye = ColorModelRecordOf(gcmSXYe);
  ASSERT_NE(sxye, nullptr);
  auto lightness = [&](TColor c) {
    float l = 0, x = 0, y = 0;
    sxye->RGBToModel(float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255, l, x, y);
    return l;
  };
  struct TCase {
    TColor start;
    bool minus;
    float change;  // expected, within the 8-bit rounding
  } cases[] = {{0x406080, false, 2}, {0x406080, true, -2}, {0xFFFFFF, false, 0}, {0x000000, true, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.start << (c.minus ? " L-" : " L+"));
    shape->SetColor(c.start);
    form->CurvesColorLMinusGlyphSwitchChange(c.minus);
    EXPECT_NEAR(lightness(shape->Color()) - lightness(c.start), c.change, 0.3);
  }
  // The buttons reach the same handler.
  shape->SetColor(0x406080);
  form->ModelCurvesTATTypeRadioGroup->SetItemIndex(1);
  QTest::mouseClick(form->CurvesColorLPlusGlyphSwitch, Qt::LeftButton);
  EXPECT_NEAR(lightness(shape->Color()) - lightness(0x406080), 2, 0.3);
}

}  // namespace
}  // namespace chromlet
